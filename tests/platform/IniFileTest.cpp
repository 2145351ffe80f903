/*
 * Tests IniFile, which holds the lines of an INI text and changes only those a write touches:
 * names match without regard to case, the first of repeated names wins, an absent key yields the
 * caller's default, and a write replaces a value in place or appends it to its section or to a new
 * one. fromText and text() work on strings, while load and save go through files, so those tests
 * run in TempFolder, a fresh folder per test. They cover UTF-8 with or without BOM, a Windows-1252
 * fallback, line ends, the mode a save leaves, and failures that keep the old file.
 */
#include "platform/IniFile.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

// CR LF lines with a comment before the first section, blanks around one value, an empty value and
// a blank line before the second section.
const char *const kSettings = "; configuração da loja\r\n"
                              "[Default]\r\n"
                              "Host = dados.exemplo.com.br \r\n"
                              "Port=4300\r\n"
                              "Printer=\r\n"
                              "\r\n"
                              "; impressora da frente de caixa\r\n"
                              "[Outra]\r\n"
                              "Host=outra\r\n";

// Gives each test a folder named after the process id and the test name, emptied before use and
// removed after.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("pdv-ini-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same id and name left there.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // One test takes write permission off the folder; it is given back first so remove_all can
        // delete the files inside.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }
    std::string path(const std::string &name) const { return (m_dir / name).string(); }
    void put(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string get(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path m_dir;
};

} // namespace

TEST(IniFile, ReadsWithDefaultsAndWithoutRegardToCase)
{
    const IniFile ini = IniFile::fromText(kSettings);
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"Default", "Host", "dados.exemplo.com.br"}, // blanks around the value are not part of it
        {"DEFAULT", "host", "dados.exemplo.com.br"},
        {"default", "PORT", "4300"},
        {"Default", "Printer", ""},          // present but empty: empty, not the default
        {"Default", "Customer", "(padrão)"}, // absent: the default
        {"Outra", "Host", "outra"},
        {"Nenhuma", "Host", "(padrão)"},
        {"", "Host", "(padrão)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "(padrão)"), c.expected) << c.section << "/" << c.key;
    EXPECT_TRUE(ini.valueExists("default", "printer"));
    EXPECT_FALSE(ini.valueExists("Default", "Customer"));
    EXPECT_TRUE(ini.sectionExists("OUTRA"));
    // Sections and keys come in file order, with the file's own spelling.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Default", "Outra"}));
    EXPECT_EQ(ini.keys("default"), (std::vector<std::string>{"Host", "Port", "Printer"}));
}

TEST(IniFile, WritesInPlaceAndAppendsKeepingEveryOtherLine)
{
    IniFile ini = IniFile::fromText(kSettings);
    ini.writeString("default", "HOST", "novo.host"); // replaced in place, the file's spelling kept
    ini.writeString("Default", "User", "JOAO");      // appended after the section's last key
    // A new section goes at the end, after a blank line, with the file's CR LF.
    ini.writeString("Terceira", "Chave", "valor com espaço");
    // Written after Terceira exists, yet it lands under Outra, before the blank line that leads to
    // [Terceira].
    ini.writeString("Outra", "Printer", "");
    EXPECT_EQ(ini.text(), "; configuração da loja\r\n"
                          "[Default]\r\n"
                          "Host=novo.host\r\n"
                          "Port=4300\r\n"
                          "Printer=\r\n"
                          "User=JOAO\r\n"
                          "\r\n"
                          "; impressora da frente de caixa\r\n"
                          "[Outra]\r\n"
                          "Host=outra\r\n"
                          "Printer=\r\n"
                          "\r\n"
                          "[Terceira]\r\n"
                          "Chave=valor com espaço\r\n");
    EXPECT_EQ(ini.readString("Default", "user", "x"), "JOAO");
    EXPECT_EQ(ini.readString("terceira", "chave", "x"), "valor com espaço");
}

TEST(IniFile, KeepsLineEndsAndUsesTheFirstOfRepeatedNames)
{
    // [a] and [A] are one section, and k and K one key; reads take the first occurrence.
    IniFile ini = IniFile::fromText("[a]\nk=1\nK=2\n[A]\nk=3\nz=4\n");
    EXPECT_EQ(ini.readString("A", "k", ""), "1");
    EXPECT_EQ(ini.readString("a", "z", ""), "4"); // a repeated section still lends its keys
    ini.writeString("a", "k", "9");
    ini.writeString("a", "new", "n");
    // Only the first k changes, and new lands after the first [a] block's last key, ahead of [A].
    EXPECT_EQ(ini.text(), "[a]\nk=9\nK=2\nnew=n\n[A]\nk=3\nz=4\n");
    EXPECT_EQ(IniFile().text(), "");
}

TEST(IniFile, ToleratesHalfWrittenAndForeignText)
{
    // A file cut in the middle of a header, lines without "=", stray keys before any section.
    const IniFile ini = IniFile::fromText("solta=1\n[Default]\nHost=h\nlixo sem igual\n=sem nome\n[Defa");
    EXPECT_EQ(ini.readString("Default", "Host", "d"), "h");
    // A line without = holds no key.
    EXPECT_EQ(ini.readString("Default", "lixo sem igual", "d"), "d");
    // Keys above every section cannot be read, not even with an empty section name.
    EXPECT_EQ(ini.readString("", "solta", "d"), "d");
    EXPECT_EQ(ini.readString("Defa", "Host", "d"), "d");
    // A header cut short still names a section, though it holds no keys.
    EXPECT_TRUE(ini.sectionExists("Defa"));
    // The length of 9 keeps the leading zero byte; such text must load and simply find nothing.
    const IniFile binary = IniFile::fromText(std::string("\0\x01\xff[\n=\n[]\n", 9));
    EXPECT_EQ(binary.readString("Default", "Host", "d"), "d");
}

TEST(IniFile, RefusesNamesAndValuesALineCannotHold)
{
    IniFile ini;
    const std::pair<std::string, std::string> bad[] = {
        {"", "k"}, {"a]b", "k"}, {"linha\nnova", "k"}, {"s", ""}, {"s", "a=b"}, {"s", "[k"}, {"s", ";k"},
    };
    // Refused: an empty section, ] or a line break in a section, and a key that is empty, holds =
    // or starts with [ or ;.
    for (const auto &[section, key] : bad)
        EXPECT_THROW(ini.writeString(section, key, "v"), platform::Exception) << section << "/" << key;
    EXPECT_THROW(ini.writeString("s", "k", "duas\r\nlinhas"), platform::Exception);
    // Every refused write left the text untouched.
    EXPECT_EQ(ini.text(), "");
}

TEST_F(TempFolder, ReadsUtf8AndFallsBackToWindows1252)
{
    put("utf8.ini", "\xEF\xBB\xBF[Default]\r\nTEF=NÃO INTEGRADO\r\n");
    put("ansi.ini", "[Default]\r\nTEF=N\xC3O INTEGRADO\r\nStore=Mori\xC7"
                    "ava\r\n");
    const IniFile utf8 = IniFile::load(path("utf8.ini"));
    const IniFile ansi = IniFile::load(path("ansi.ini"));
    EXPECT_EQ(utf8.readString("Default", "TEF", ""), "NÃO INTEGRADO");
    // The second file is not valid UTF-8, so it is read as Windows-1252 and comes out as UTF-8.
    EXPECT_EQ(ansi.readString("Default", "TEF", ""), "NÃO INTEGRADO");
    EXPECT_EQ(ansi.readString("Default", "Store", ""), "MoriÇava");

    // Saved back as UTF-8, a BOM kept where there was one.
    utf8.save(path("utf8.ini"));
    ansi.save(path("ansi.ini"));
    EXPECT_EQ(get("utf8.ini"), "\xEF\xBB\xBF[Default]\r\nTEF=NÃO INTEGRADO\r\n");
    EXPECT_EQ(get("ansi.ini"), "[Default]\r\nTEF=NÃO INTEGRADO\r\nStore=MoriÇava\r\n");
}

TEST_F(TempFolder, SavesAtomicallyAndKeepsPermissions)
{
    put("Config.ini", kSettings);
    ::chmod(path("Config.ini").c_str(), 0640);
    IniFile ini = IniFile::load(path("Config.ini"));
    ini.writeString("Default", "User", "MARIA");
    ini.save(path("Config.ini"));
    EXPECT_EQ(IniFile::load(path("Config.ini")).readString("Default", "User", ""), "MARIA");
    EXPECT_EQ(fs::status(path("Config.ini")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(TempFolder, FailuresNameTheFileAndLeaveTheOldOneWhole)
{
    try {
        IniFile::load(path("nao-existe.ini"));
        FAIL() << "a missing file must raise";
    } catch (const platform::Exception &e) {
        EXPECT_NE(std::string(e.what()).find("nao-existe.ini"), std::string::npos) << e.what();
    }
    EXPECT_THROW(IniFile::load(m_dir.string()), platform::Exception); // a folder is no file

    // A save that cannot put the file in place leaves no temporary file behind.
    fs::create_directories(m_dir / "ocupado" / "dentro");
    EXPECT_THROW(IniFile::fromText("[a]\nk=v\n").save(path("ocupado")), platform::Exception);
    // The folder of the target does not exist.
    EXPECT_THROW(IniFile().save(path("sem-pasta/Config.ini")), platform::Exception);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);

    // Folder permissions do not stop root, so the failing save could not be shown.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    put("Config.ini", kSettings);
    IniFile ini = IniFile::load(path("Config.ini"));
    ini.writeString("Default", "User", "X");
    // With the folder not writable, no file can be created in it; the save must fail and the old
    // content must stay.
    fs::permissions(m_dir, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_THROW(ini.save(path("Config.ini")), platform::Exception);
    fs::permissions(m_dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(get("Config.ini"), kSettings);

    ::chmod(path("Config.ini").c_str(), 0);
    EXPECT_THROW(IniFile::load(path("Config.ini")), platform::Exception);
}

TEST(IniFile, ReadsEveryKindOfLineEndAndWritesBackTheFirst)
{
    struct Case {
        const char *text;
        const char *afterWrite;
    } cases[] = {
        {"[Default]\rHost=h\rPort=1\r", "[Default]\rHost=h\rPort=1\rUser=u\r"},
        {"[Default]\nHost=h\r\nPort=1\r", "[Default]\nHost=h\nPort=1\nUser=u\n"},
        {"[Default]\r\nHost=h\rPort=1", "[Default]\r\nHost=h\r\nPort=1\r\nUser=u\r\n"},
        // A lone CR right before a CR LF is a blank line of its own.
        {"[Default]\r\nHost=h\r\r\nPort=1\r\n", "[Default]\r\nHost=h\r\n\r\nPort=1\r\nUser=u\r\n"},
    };
    for (const Case &c : cases) {
        IniFile ini = IniFile::fromText(c.text);
        EXPECT_EQ(ini.readString("Default", "Host", "d"), "h") << c.text;
        EXPECT_EQ(ini.readString("Default", "Port", "d"), "1") << c.text;
        EXPECT_EQ(ini.keys("Default"), (std::vector<std::string>{"Host", "Port"})) << c.text;
        ini.writeString("Default", "User", "u");
        // After the write every line end follows the file's first one: in the second case the \r\n
        // and the lone \r both become \n, and a last line with no end gains one.
        EXPECT_EQ(ini.text(), c.afterWrite);
    }
}

TEST_F(TempFolder, OldEditorFilesKeepTheirFirstSectionThroughAWrite)
{
    struct Case {
        const char *fixture;
        const char *lineEnd;
        bool bom;
    } cases[] = {
        {"config-bom-duplo.ini", "\r\n", true},
        {"config-cr.ini", "\r", false},
    };
    for (const Case &c : cases) {
        // Each case copies its file from PDV_TEST_DATA_DIR into the temp folder, so the save never
        // touches the copy in the data folder.
        fs::copy_file(std::string(PDV_TEST_DATA_DIR) + "/" + c.fixture, path(c.fixture));
        IniFile ini = IniFile::load(path(c.fixture));
        EXPECT_EQ(ini.readString("Default", "Host", ""), "dados.loja.com.br") << c.fixture;
        EXPECT_EQ(ini.readString("Outra", "Host", ""), "outra") << c.fixture;
        EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Default", "Outra"})) << c.fixture;

        ini.writeString("Default", "User", "maria");
        ini.writeString("Default", "Password", "817DBB620833CA83C7E023DD08E9D302");
        ini.save(path(c.fixture));
        const std::string saved = get(c.fixture);
        const std::string end = c.lineEnd;
        // The first and last matches are at the same place, so [Default] occurs once.
        EXPECT_EQ(saved.find("[Default]"), saved.rfind("[Default]")) << c.fixture;
        // A BOM is kept only where the case expects one, and is never doubled.
        EXPECT_EQ(saved.starts_with("\xEF\xBB\xBF"), c.bom) << c.fixture;
        EXPECT_FALSE(saved.starts_with("\xEF\xBB\xBF\xEF\xBB\xBF")) << c.fixture;
        // The two new keys follow Host in the order written, then comes the blank line before
        // [Outra], all with the case's line end.
        EXPECT_NE(saved.find("[Default]" + end + "Host=dados.loja.com.br" + end + "User=maria" + end +
                             "Password=817DBB620833CA83C7E023DD08E9D302" + end + end + "[Outra]"),
                  std::string::npos)
            << saved;
        EXPECT_EQ(IniFile::load(path(c.fixture)).readString("Default", "User", ""), "maria") << c.fixture;
    }
}

TEST_F(TempFolder, ANewSettingsFileIsTheOwnersAloneAndARewriteKeepsTheMode)
{
    // Even with a permissive umask, nobody else may read the password digest of a new file.
    const mode_t before = ::umask(0);
    IniFile ini;
    ini.writeString("Default", "Password", "817DBB620833CA83C7E023DD08E9D302");
    ini.save(path("Config.ini"));
    ::umask(before);
    EXPECT_EQ(fs::status(path("Config.ini")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A file the shop made readable to its group on purpose stays so.
    for (const mode_t mode : {0600, 0640, 0644}) {
        ::chmod(path("Config.ini").c_str(), mode);
        ini.writeString("Default", "User", std::to_string(mode));
        ini.save(path("Config.ini"));
        struct stat st {
        };
        ASSERT_EQ(::stat(path("Config.ini").c_str(), &st), 0);
        // 07777 drops the file-type bits from st_mode.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}
