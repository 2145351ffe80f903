/*
 * Tests how GetConfig turns the Config.ini in the test's folder into connection settings. It
 * covers mapping store names to database names, defaults for missing keys, the service URL built
 * from the host, Windows-1252 input, and a missing or unreadable file, which must leave the fields
 * unchanged. It also checks the password hash and the captions of the warning and confirmation
 * boxes. Each GetConfig case writes the file first and then reads it into a fresh
 * FakeConnectionSettings.
 */
#include "ExeFolderTest.h"

#include "app/TdmPrincipalSettings.h"
#include "platform/Crypto.h"
#include "platform/Exception.h"

#include <filesystem>

using app::TdmPrincipalSettings;

using GetConfig = ExeFolderTest;

// The store names match without regard to ASCII case, and upper-case Ç reads as c. Any other name
// is only lower-cased, so "LojaX" gives "lojax" and an empty name gives an empty database.
TEST_F(GetConfig, MapsTheStoreName)
{
    struct Case {
        const char *store, *database;
    } cases[] = {
        {"kelvora", "lojanova"},   {"KelVoRA", "lojanova"},  {"valdoraq", "valdora"},
        {"VALDORAQ", "valdora"},   {"MORIÇAVA", "moricava"}, {"moriÇava", "moricava"},
        {"moriçava", "moriçava"},  // the lower-case cedilla is no ASCII letter: only lower-cased
        {"MORIÇAVA ", "moricava"}, // blanks around a value are no part of it
        {"LojaX", "lojax"},        {"lojanova", "lojanova"}, {"", ""},
    };
    for (const auto &c : cases) {
        // Each case rewrites the whole file and reads it into a new object, so no value carries
        // over from the case before.
        writeConfig(std::string("[Default]\r\nStore=") + c.store + "\r\n");
        FakeConnectionSettings dm;
        ASSERT_TRUE(dm.GetConfig());
        EXPECT_EQ(dm.FEnterprise, c.database) << c.store;
    }
}

TEST_F(GetConfig, TakesDefaultsForMissingKeysAndKeepsEmptyOnes)
{
    // The section and key names are in lower case and still match. A key that is present but empty
    // keeps "", and only the absent Port takes its default of "4300".
    writeConfig("[default]\r\nhost=\r\nPrinter=\r\nTEF=\r\n");
    FakeConnectionSettings dm;
    ASSERT_TRUE(dm.GetConfig());
    EXPECT_EQ(dm.FHost, "");
    EXPECT_EQ(dm.FTEF, "");
    EXPECT_EQ(dm.FPrinter, "");
    EXPECT_EQ(dm.FPort, "4300");

    // A file holding only a comment has no keys, so every field takes its default, and the URL
    // list is built from the default host.
    writeConfig("; nada além de um comentário\r\n");
    FakeConnectionSettings defaults;
    ASSERT_TRUE(defaults.GetConfig());
    EXPECT_EQ(defaults.FHost, TdmPrincipalSettings::kDefaultHost);
    EXPECT_EQ(defaults.FPort, "4300");
    EXPECT_EQ(defaults.FTEF, "NÃO INTEGRADO");
    for (const std::string *field :
         {&defaults.FPrinter, &defaults.FCustomer, &defaults.FEnterprise, &defaults.FUser,
          &defaults.FPassword, &defaults.FHostDFe, &defaults.FPortDFe})
        EXPECT_EQ(*field, "");
    EXPECT_EQ(defaults.urls, std::vector<std::string>{"https://dados.kelvora.com.br/corvale/v2/kelvora"});
}

TEST_F(GetConfig, ReadsEveryKeyAndConnectsWithoutThePort)
{
    // Host carries its own port 8443, while Port says 9999. The URL at the end uses Host as
    // written and never appends Port.
    writeConfig(
        "[Default]\r\nHost=10.0.0.5:8443\r\nPort=9999\r\nTEF=INTEGRADO\r\nPrinter=Bematech MP-4200\r\n"
        "Customer=1\r\nStore=Kelvora\r\nUser=MARIA\r\nPassword=0C9A8074F8640985DA6ABE73BA57ACCD\r\n"
        "HostDFe=dfe.local\r\nPortDFe=8080\r\nCAFile=/etc/pdv/ca.pem\r\n");
    FakeConnectionSettings dm;
    ASSERT_TRUE(dm.GetConfig());
    EXPECT_EQ(dm.FHost, "10.0.0.5:8443");
    EXPECT_EQ(dm.FPort, "9999");
    EXPECT_EQ(dm.FTEF, "INTEGRADO");
    EXPECT_EQ(dm.FPrinter, "Bematech MP-4200");
    EXPECT_EQ(dm.FCustomer, "1");
    EXPECT_EQ(dm.FEnterprise, "lojanova");
    // "MARIA" is stored lower-cased, while the password hash keeps its case.
    EXPECT_EQ(dm.FUser, "maria");
    EXPECT_EQ(dm.FPassword, "0C9A8074F8640985DA6ABE73BA57ACCD");
    EXPECT_EQ(dm.FHostDFe, "dfe.local");
    EXPECT_EQ(dm.FPortDFe, "8080");
    EXPECT_EQ(dm.FCAFile, "/etc/pdv/ca.pem");
    EXPECT_EQ(dm.urls, std::vector<std::string>{"https://10.0.0.5:8443/corvale/v2/kelvora"});
    EXPECT_FALSE(dm.FOnLine); // only the login sets the mode
}

TEST_F(GetConfig, ReadsAFileWrittenInWindows1252)
{
    // The bytes 0xC3 and 0xC7 are single Windows-1252 characters, not UTF-8. They must come back
    // as the UTF-8 text "NÃO" and a Ç that then maps like the upper-case case above.
    writeConfig("[Default]\r\nTEF=N\xC3O INTEGRADO\r\nStore=MORI\xC7"
                "AVA\r\n");
    FakeConnectionSettings dm;
    ASSERT_TRUE(dm.GetConfig());
    EXPECT_EQ(dm.FTEF, "NÃO INTEGRADO");
    EXPECT_EQ(dm.FEnterprise, "moricava");
}

TEST_F(GetConfig, WithoutAFileChangesNothing)
{
    FakeConnectionSettings dm;
    dm.FHost = "antes";
    EXPECT_FALSE(dm.GetConfig());
    // Creating a directory with the file's name shows that GetConfig still returns false without
    // touching FHost or urls.
    std::filesystem::create_directory(m_folder / "Config.ini"); // a folder of that name is no file
    EXPECT_FALSE(dm.GetConfig());
    EXPECT_EQ(dm.FHost, "antes");
    EXPECT_TRUE(dm.urls.empty());
}

TEST_F(GetConfig, AnUnreadableFileIsAClearErrorAndChangesNothing)
{
    // A file that exists but fails when read (this process's memory reads fail at offset 0,
    // whoever runs the test; file permissions would not bind root).
    std::filesystem::create_symlink("/proc/self/mem", configPath());
    FakeConnectionSettings dm;
    try {
        // The exception must name Config.ini and start with the fixed Portuguese message, and the
        // fields must stay empty afterwards.
        dm.GetConfig();
        FAIL() << "an unreadable file must raise";
    } catch (const platform::Exception &e) {
        EXPECT_NE(std::string(e.what()).find("Config.ini"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("O arquivo de configurações não pôde ser lido.\r", 0), 0u) << e.what();
    }
    EXPECT_EQ(dm.FHost, "");
    EXPECT_TRUE(dm.urls.empty());
}

TEST(PasswordHash, IsTheUpperCaseMd5OfTheAsciiText)
{
    // Each UTF-16 unit outside ASCII is hashed as one "?". The expected lower-case hex from md5Hex
    // is upper-cased before comparing.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"580", platform::md5Hex("580")},
        {"Senha1", platform::md5Hex("Senha1")},
        {"açaí", platform::md5Hex("a?a?")},             // characters outside ASCII count as "?"
        {"€5", platform::md5Hex("?5")},                 // one "?" per character, not per byte
        {"x\xF0\x9F\x98\x80", platform::md5Hex("x??")}, // beyond U+FFFF: two UTF-16 units, two "?"
    };
    for (const auto &[text, lower] : cases) {
        std::string upper = lower;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(TdmPrincipalSettings::MD5(text), upper) << text;
    }
    // A fixed published MD5 test vector, independent of md5Hex.
    EXPECT_EQ(TdmPrincipalSettings::MD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(MessageBoxes, AvisoAndConfirmaUseTheirCaptions)
{
    // ScriptedMessageBoxes records every box shown and answers questions from the queue. An
    // unscripted question answers No and is counted by unscripted().
    app::ScriptedMessageBoxes boxes;
    TdmPrincipalSettings dm;
    dm.Aviso("Olá");
    boxes.answerQuestion(true);
    EXPECT_TRUE(dm.Confirma("Continuar?"));
    boxes.answerQuestion(false);
    EXPECT_FALSE(dm.Confirma("De novo?"));
    EXPECT_FALSE(dm.Confirma("Sem resposta?")); // unscripted: No
    // Four boxes: the one Aviso followed by the three Confirma calls.
    ASSERT_EQ(boxes.boxes().size(), 4u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Aviso...");
    EXPECT_EQ(boxes.boxes()[0].icon, app::MessageBoxes::Icon::Information);
    EXPECT_EQ(boxes.boxes()[1].caption, "Confirmação");
    EXPECT_EQ(boxes.boxes()[1].kind, app::ScriptedMessageBoxes::Kind::Question);
    EXPECT_EQ(boxes.unscripted(), 1);
}
