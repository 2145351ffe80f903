/*
 * Exercises MemTable, an in-memory table of typed fields, through the cycle the program uses. A
 * table is built from FieldDef lists and opened; rows are added with Append or changed with Edit,
 * fields are set as text or values, and the change ends with Post or Cancel. Tests also cover
 * navigation with First, Next, Prior and Last, filtering, Locate, and saving to or loading from a
 * binary copy. Helpers in the anonymous namespace build a five-field product layout, add rows from
 * text, read a column by walking the visible rows, and manage temporary folders and files. A
 * current copy ends with a checksum of the bytes before it, and each cut, flipped, forged or
 * out-of-range copy must be refused while the target table stays as it was.
 */
#include "platform/MemTable.h"
#include "platform/Checksum.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace platform;
namespace fs = std::filesystem;

namespace
{

// The layout most tests share: a 10-character text field, a float with a thousands mask, a date
// and a currency value. The order fixes the column indexes DisplayTextAt uses, so 2 is preco and 3
// is data.
std::vector<FieldDef> productDefs()
{
    return {
        {"id", FieldType::Integer},
        {"descricao", FieldType::String, 10},
        {"preco", FieldType::Float, 0, "###,###,##0.00"},
        {"data", FieldType::Date},
        {"valor", FieldType::Currency},
    };
}

// Appends one row and posts it, setting every field through SetAsString, so an empty string leaves
// the non-text fields null. The defaults let a test give only the leading fields.
void addRow(MemTable &t, const char *id, const char *descricao, const char *preco = "", const char *data = "",
            const char *valor = "")
{
    t.Append();
    t.FieldByName("id").SetAsString(id);
    t.FieldByName("descricao").SetAsString(descricao);
    t.FieldByName("preco").SetAsString(preco);
    t.FieldByName("data").SetAsString(data);
    t.FieldByName("valor").SetAsString(valor);
    t.Post();
}

// Walks from First until Eof, so it reads only the rows the current filter shows. It leaves the
// table on its last visible row, since Next past the end stays there.
std::vector<std::string> column(MemTable &t, const char *field)
{
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.FieldByName(field).AsString());
    return out;
}

// A unique folder made by mkdtemp under /tmp, removed with everything in it when the object goes
// out of scope.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array,
        // not a string literal.
        char tmpl[] = "/tmp/memtable-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const char *name) const { return (path / name).string(); }
};

std::string fileBytes(const std::string &path)
{
    // Binary mode keeps every byte as stored, which the checksum and offset tricks below depend
    // on.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Into a new file: ext4 flushes a file cut to nothing and written again as it is closed, which
// a test writing a thousand copies would wait for.
void writeBytes(const std::string &path, const std::string &bytes)
{
    fs::remove(path);
    // The temporary ofstream closes at the end of this statement, so the bytes are on disk before
    // the next LoadFromFile.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A copy as the program writes it ends with the checksum of everything before it. The same
// bytes with a checksum made anew: what a faulty program, not damage, would have written.
std::string resealed(std::string bytes)
{
    // A copy of n bytes keeps its first n - ChecksumBytes and gets a fresh checksum of exactly
    // those bytes, so a change made before this call passes the checksum and must be caught by the
    // reader's other checks.
    bytes.resize(bytes.size() - ChecksumBytes);
    return bytes + checksum(bytes);
}

// A copy of two products saved at `path`, and its bytes.
std::string twoProductCopy(const std::string &path)
{
    MemTable t(productDefs());
    t.Open();
    // The first row fills every type, with a non-ASCII description and a leap day; the second
    // leaves all but id and descricao empty, so the copy holds both values and nulls.
    addRow(t, "1", "PÃO", "111.07", "2024-02-29", "1.5");
    addRow(t, "2", "7891000100", "", "", "");
    t.SaveToFile(path);
    return fileBytes(path);
}

// One row of the table's own, to show that a refused file leaves the table as it was.
void holdOneRow(MemTable &table)
{
    table.Open();
    table.Append();
    table.FieldByName("keep").SetAsInteger(1);
    table.Post();
}

// A copy of three products written before copies carried a checksum: "PÃO FRANCÊS" at 111,07,
// an empty row, "AÇÚCAR 1 KG" at 4,99.
std::string versionOneCopy()
{
    // The file is only read by these tests; SaveToFile always writes into a TempDir.
    return std::string(PDV_TEST_DATA_DIR) + "/produtos-versao-1.dat";
}

} // namespace

TEST(MemTable, AppendPostCancelAndEdit)
{
    MemTable t(productDefs());
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());

    addRow(t, "1", "ARROZ", "10.5");
    addRow(t, "2", "FEIJÃO", "8,25");
    // Cancel on an appended row drops it entirely, so the count stays 2 and the last posted row
    // becomes current.
    t.Append();
    t.FieldByName("id").SetAsInteger(3);
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.RecNo(), 2) << "the appended row is the current one";

    t.First();
    t.Edit();
    t.FieldByName("descricao").SetAsString("ARROZ 5KG");
    EXPECT_EQ(t.FieldByName("descricao").AsString(), "ARROZ 5KG") << "the pending value is what reads back";
    t.Cancel();
    EXPECT_EQ(t.FieldByName("descricao").AsString(), "ARROZ");

    t.Edit();
    t.FieldByName("preco").SetAsFloat(11);
    t.Next(); // moving on posts the pending change
    EXPECT_EQ(t.State(), DataSetState::Browse);
    t.First();
    EXPECT_DOUBLE_EQ(t.FieldByName("preco").AsFloat(), 11);

    EXPECT_THROW(t.FieldByName("id").SetAsInteger(9), Exception) << "writing needs Edit or Insert";

    // EmptyDataSet removes every row but keeps the table open with its fields; reading a field
    // with no current row gives empty text.
    t.EmptyDataSet();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.FieldByName("id").AsString(), "");
}

TEST(MemTable, NavigationFlags)
{
    MemTable t(productDefs());
    t.Open();
    for (const char *id : {"1", "2", "3"})
        addRow(t, id, "X");
    EXPECT_EQ(column(t, "id"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 3) << "Next past the last row stays on it";

    t.First();
    EXPECT_TRUE(t.Bof());
    // Prior on the first row stays there and keeps Bof set.
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    // Last sets Eof directly, without a Next past the end.
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_FALSE(t.Bof());
    t.Prior();
    EXPECT_EQ(t.FieldByName("id").AsInteger(), 2);
    EXPECT_FALSE(t.Eof());
}

TEST(MemTable, FieldLookupIgnoresCaseAndNamesTheMissingField)
{
    MemTable t(productDefs());
    t.Open();
    addRow(t, "7", "SABÃO");
    EXPECT_EQ(t.FieldByName("DESCRICAO").AsString(), "SABÃO");
    // FindField answers nullptr for an unknown name, while FieldByName throws Exception with the
    // name quoted in the message.
    EXPECT_EQ(t.FindField("Nope"), nullptr);
    try {
        t.FieldByName("ean");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "Field 'ean' not found");
    }
}

TEST(MemTable, TextConversionsByFieldType)
{
    MemTable t(productDefs());
    t.Open();
    // One appended row is left unposted for all cases; each SetAsString overwrites the value the
    // previous case read back.
    t.Append();
    // Each case gives the text set and what AsString shows. Floats and currency accept either
    // decimal mark and show a comma, dates accept ISO text with or without a time or d/m/yyyy and
    // show dd/mm/yyyy, integers are trimmed, and text is cut to the field size.
    struct Case {
        const char *field, *text, *stored;
    } cases[] = {
        {"id", " 42 ", "42"},
        {"id", "-7", "-7"},
        {"preco", "12.5", "12,5"},
        {"preco", "12,5", "12,5"},
        {"preco", "1e3", "1000"},
        {"data", "2024-03-15", "15/03/2024"},
        {"data", "2024-03-15T10:20:30.000Z", "15/03/2024"},
        {"data", "5/3/2024", "05/03/2024"},
        {"valor", "1234.5678", "1234,5678"},
        {"valor", "0,10", "0,1"},
        {"descricao", "123456789012", "1234567890"},
        {"descricao", "AÇÚCAR ÉÉÉÉÉÉ", "AÇÚCAR ÉÉÉ"}, // ten characters, not ten bytes
    };
    for (const auto &c : cases) {
        t.FieldByName(c.field).SetAsString(c.text);
        EXPECT_EQ(t.FieldByName(c.field).AsString(), c.stored) << c.field << " <- " << c.text;
        EXPECT_FALSE(t.FieldByName(c.field).IsNull());
    }
    // Empty text makes each of these non-text fields null rather than zero.
    for (const char *field : {"id", "preco", "data", "valor"}) {
        t.FieldByName(field).SetAsString("");
        EXPECT_TRUE(t.FieldByName(field).IsNull()) << field << ": empty text leaves the field empty";
    }
    // Each text must throw EConvertError: a fraction or a value past 32 bits in an Integer, a dot
    // used as a thousands mark or a word in a Float, and an impossible day, an impossible month or
    // a word in a Date.
    struct Bad {
        const char *field, *text;
    } bad[] = {
        {"id", "12.5"}, {"id", "abc"},          {"id", "99999999999"},  {"preco", "1.234,5"},
        {"preco", "x"}, {"data", "31/02/2024"}, {"data", "2024-13-01"}, {"data", "hoje"},
    };
    for (const auto &b : bad)
        EXPECT_THROW(t.FieldByName(b.field).SetAsString(b.text), EConvertError)
            << b.field << " <- " << b.text;
}

TEST(MemTable, DisplayFormats)
{
    // formatFloat rounds the decimal value half away from zero. So 2.675 and 1.005, which a double
    // holds just below the half, still round up, 999.995 carries into a new thousands group, and a
    // negative value that rounds to zero shows no minus sign.
    struct Case {
        double value;
        const char *mask, *shown;
    } cases[] = {
        {1234.5, "###,###,##0.00", "1.234,50"},
        {2.675, "###,###,##0.00", "2,68"},
        {1.005, "###,###,##0.00", "1,01"},
        {-1234567.891, "###,###,##0.00", "-1.234.567,89"},
        {0.004, "###,###,##0.00", "0,00"},
        {-0.004, "###,###,##0.00", "0,00"},
        {999.995, "###,###,##0.00", "1.000,00"},
        {0.5, "0.##", "0,5"},
        {12, "#,##0", "12"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatFloat(c.value, c.mask), c.shown) << c.value << " " << c.mask;
    // formatMoney adds R$ and a space, and puts the minus before the symbol.
    EXPECT_EQ(formatMoney(1234.5), "R$ 1.234,50");
    EXPECT_EQ(formatMoney(-0.5), "-R$ 0,50");

    // The true in total's FieldDef makes its DisplayText a money amount, 10 shown as R$ 10,00,
    // while preco's mask groups thousands. AsString keeps the plain value with no grouping or
    // padding, 1999,9.
    MemTable t({{"total", FieldType::Float, 0, "", true}, {"preco", FieldType::Float, 0, "###,###,##0.00"}});
    t.Open();
    t.Append();
    t.FieldByName("total").SetAsFloat(10);
    t.FieldByName("preco").SetAsFloat(1999.9);
    t.Post();
    EXPECT_EQ(t.FieldByName("total").DisplayText(), "R$ 10,00");
    EXPECT_EQ(t.FieldByName("preco").DisplayText(), "1.999,90");
    EXPECT_EQ(t.FieldByName("preco").AsString(), "1999,9");
    // DisplayTextAt takes a 1-based row number and a 0-based field index.
    EXPECT_EQ(t.DisplayTextAt(1, 0), "R$ 10,00");
    EXPECT_EQ(t.DisplayTextAt(1, 1), "1.999,90");
}

TEST(MemTable, FilterByFieldValue)
{
    MemTable t({{"id", FieldType::Integer}, {"pedido", FieldType::Integer}, {"uf", FieldType::String, 2}});
    t.Open();
    const int rows[][2] = {{1, 10}, {2, 11}, {3, 10}, {4, 12}};
    for (const auto &r : rows) {
        t.Append();
        t.FieldByName("id").SetAsInteger(r[0]);
        t.FieldByName("pedido").SetAsInteger(r[1]);
        // Odd ids get SP and even ids MG.
        t.FieldByName("uf").SetAsString(r[0] % 2 ? "SP" : "MG");
        t.Post();
    }
    t.Append();
    t.FieldByName("id").SetAsInteger(5); // pedido null: never matches
    t.Post();

    // Field names ignore case, quoted text compares with case, = <> >= and 'and' combine, and a
    // null field never matches. While filtered, RecordCount counts only the visible rows.
    struct Case {
        const char *filter;
        std::vector<std::string> ids;
    } cases[] = {
        {"pedido = 10", {"1", "3"}},
        {"PEDIDO=11", {"2"}},
        {"pedido <> 10", {"2", "4"}},
        {"pedido >= 11 and uf = 'MG'", {"2", "4"}},
        {"uf = 'sp'", {}},
        {"pedido = 99", {}},
    };
    for (const auto &c : cases) {
        t.SetFilter(c.filter);
        t.SetFiltered(true);
        EXPECT_EQ(column(t, "id"), c.ids) << c.filter;
        EXPECT_EQ(t.RecordCount(), static_cast<int>(c.ids.size())) << c.filter;
    }

    // A row posted while filtered shows only if it matches.
    t.SetFilter("pedido = 10");
    // Filtering stays on across SetFilter, so the new text applies at once to the row about to be
    // posted.
    t.Append();
    t.FieldByName("id").SetAsInteger(6);
    t.FieldByName("pedido").SetAsInteger(10);
    t.Post();
    EXPECT_EQ(column(t, "id"), (std::vector<std::string>{"1", "3", "6"}));

    // A grid reads the visible rows by number without moving the current row.
    t.First();
    // The current row is id 3, the second visible row, and the DisplayTextAt reads below must
    // leave it there.
    t.Next();
    // Row 3 of the visible rows is the new id 6; row 2, field 2 is uf of id 3.
    EXPECT_EQ(t.DisplayTextAt(3, 0), "6");
    EXPECT_EQ(t.DisplayTextAt(2, 2), "SP");
    // Rows 0 and 4 fall outside the three visible rows and give empty text, as does field 3 of
    // this three-field table.
    for (int outside : {0, 4})
        EXPECT_EQ(t.DisplayTextAt(outside, 0), "") << outside;
    EXPECT_EQ(t.DisplayTextAt(1, 3), "");
    EXPECT_EQ(t.FieldByName("id").AsInteger(), 3);

    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 6);
    // A missing value, a missing operator, an unknown field, text for an integer field and an
    // unclosed quote each throw when filtering is switched on, and Filtered stays false.
    for (const char *bad : {"pedido = ", "pedido 10", "nada = 1", "pedido = 'x'", "uf = 'SP"}) {
        t.SetFilter(bad);
        EXPECT_THROW(t.SetFiltered(true), Exception) << bad;
        EXPECT_FALSE(t.Filtered());
    }
}

TEST(MemTable, LocateByValues)
{
    MemTable t(productDefs());
    t.Open();
    addRow(t, "10", "Arroz", "1");
    addRow(t, "20", "Feijão", "2");
    addRow(t, "30", "feijão", "3");

    // Locate converts the given text for the field before comparing, so "3.0" matches preco 3. By
    // default it compares text exactly, with case, so "feijão" finds id 30, not 20.
    EXPECT_TRUE(t.Locate("id", {"20"}));
    EXPECT_EQ(t.FieldByName("descricao").AsString(), "Feijão");
    EXPECT_TRUE(t.Locate("descricao", {"feijão"}));
    EXPECT_EQ(t.FieldByName("id").AsInteger(), 30);
    EXPECT_TRUE(t.Locate("DESCRICAO", {"ARR"}, {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(t.FieldByName("id").AsInteger(), 10);
    // Several fields are joined with ';' and matched against values in the same order.
    EXPECT_TRUE(t.Locate("id;preco", {"30", "3.0"}));
    EXPECT_EQ(t.RecNo(), 3);

    EXPECT_FALSE(t.Locate("id", {"40"}));
    EXPECT_FALSE(t.Locate("id", {"abc"})) << "a value the field cannot hold finds nothing";
    EXPECT_EQ(t.RecNo(), 3) << "a failed locate does not move";
    EXPECT_TRUE(t.Locate("data", {""})) << "an empty value finds a null field";
}

TEST(MemTable, ListenersWaitWhileControlsAreDisabled)
{
    MemTable t(productDefs());
    t.Open();
    int data = 0, scroll = 0;
    // Counts DataChanged events in data and every other event in scroll.
    t.AddListener([&](TableEvent e) { ++(e == TableEvent::DataChanged ? data : scroll); });
    t.DisableControls();
    for (int i = 0; i < 50; ++i)
        addRow(t, "1", "X");
    t.First();
    // While controls are disabled no listener runs, however many rows change or the position
    // moves.
    EXPECT_EQ(data + scroll, 0);
    // EnableControls then sends a single event of each kind, one DataChanged and one for the move,
    // not one per row.
    t.EnableControls();
    EXPECT_EQ(data, 1);
    EXPECT_EQ(scroll, 1);
}

TEST(MemTable, SaveAndLoadKeepEveryTypeNullsAndAccents)
{
    TempDir dir;
    const std::string path = dir.file("produtos.dat");
    {
        MemTable t(productDefs());
        t.Open();
        addRow(t, "1", "PÃO DOCE", "3.5", "2024-02-29", "12.3456");
        // The extreme 32-bit integers and a row of nulls check that both values and null flags
        // survive the copy.
        addRow(t, "-2147483648", "", "", "", "");
        addRow(t, "2147483647", "€ ő 日本", "-0.1", "1899-12-30", "-0.0001");
        t.SaveToFile(path);
    }
    // A table built with no fields takes its layout, sizes and masks from the file.
    MemTable u;
    u.LoadFromFile(path);
    ASSERT_EQ(u.FieldCount(), 5u);
    EXPECT_EQ(u.FieldDefs()[1].size, 10);
    EXPECT_EQ(u.FieldDefs()[2].displayFormat, "###,###,##0.00");
    EXPECT_EQ(column(u, "id"), (std::vector<std::string>{"1", "-2147483648", "2147483647"}));
    EXPECT_EQ(column(u, "descricao"), (std::vector<std::string>{"PÃO DOCE", "", "€ ő 日本"}));
    EXPECT_EQ(column(u, "data"), (std::vector<std::string>{"29/02/2024", "", "30/12/1899"}));
    EXPECT_EQ(column(u, "valor"), (std::vector<std::string>{"12,3456", "", "-0,0001"}));
    u.First();
    EXPECT_EQ(u.FieldByName("preco").DisplayText(), "3,50");
    u.Next();
    for (const char *f : {"preco", "data", "valor"})
        EXPECT_TRUE(u.FieldByName(f).IsNull()) << f;
    u.Next();
    EXPECT_DOUBLE_EQ(u.FieldByName("preco").AsFloat(), -0.1);
    // units() counts ten-thousandths, so -0.0001 comes back as exactly -1 unit.
    EXPECT_EQ(u.FieldByName("valor").AsCurrency().units(), -1);

    // A table without rows (a list the service answered empty) comes back empty.
    {
        TempDir other;
        MemTable empty(productDefs());
        empty.Open();
        empty.SaveToFile(other.file("vazio.dat"));
        MemTable back;
        back.LoadFromFile(other.file("vazio.dat"));
        EXPECT_EQ(back.FieldCount(), 5u);
        EXPECT_EQ(back.RecordCount(), 0);
    }

    // Loading takes the file's structure, as a lookup table loading the list's copy needs.
    MemTable other({{"x", FieldType::Integer}});
    other.LoadFromFile(path);
    EXPECT_EQ(other.RecordCount(), 3);
    EXPECT_NE(other.FindField("descricao"), nullptr);

    std::error_code ec;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path, ec), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST(MemTable, TruncatedOrForeignFilesAreRefused)
{
    TempDir dir;
    const std::string bad = dir.file("bad.dat");
    MemTable target({{"keep", FieldType::Integer}});
    holdOneRow(target);
    // A copy as written now, and one written before copies carried a checksum, which only the
    // reader's own checks guard.
    struct Source {
        const char *what;
        std::string bytes;
        std::uint64_t rows;
    } sources[] = {{"current", twoProductCopy(dir.file("good.dat")), 2},
                   {"version 1", fileBytes(versionOneCopy()), 3}};
    for (const auto &source : sources) {
        const std::string &bytes = source.bytes;
        // Every cut of the file, from empty to one byte short, and one byte too many.
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            // When n equals the size, the whole copy is written with one extra byte.
            writeBytes(bad, n == bytes.size() ? bytes + 'x' : bytes.substr(0, n));
            try {
                target.LoadFromFile(bad);
                ADD_FAILURE() << source.what << ": a file cut at " << n << " bytes was loaded";
            } catch (const Exception &e) {
                // Every refusal names the file's path in its message.
                EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
            }
        }
        // One field and one row remain after every refused load, so a load replaces the table only
        // after the file passes.
        EXPECT_EQ(target.FieldCount(), 1u) << "a refused file leaves the table as it was";
        EXPECT_EQ(target.RecordCount(), 1);

        // A huge row count in a short file must not be believed.
        std::string forged = bytes;
        // Overwrites the first 8-byte window equal to the row count with 2^60, a count the
        // remaining bytes cannot hold.
        for (std::size_t i = 0; i + 8 <= forged.size(); ++i) {
            std::uint64_t v;
            std::memcpy(&v, forged.data() + i, 8);
            if (v == source.rows) {
                const std::uint64_t huge = 1ull << 60;
                std::memcpy(forged.data() + i, &huge, 8);
                break;
            }
        }
        writeBytes(bad, forged);
        EXPECT_THROW(target.LoadFromFile(bad), Exception) << source.what;
    }

    // A file of another kind is refused with the foreign-file message, not the damaged one.
    std::ofstream(bad, std::ios::binary) << "<?xml version=\"1.0\"?><nfeProc/>";
    try {
        target.LoadFromFile(bad);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_NE(std::string(e.what()).find("não é uma cópia de tabela deste programa"), std::string::npos);
    }
    // A missing file throws too.
    EXPECT_THROW(target.LoadFromFile(dir.file("missing.dat")), Exception);
}

// A flipped bit anywhere in a copy, in its values, its structure or its checksum, makes it a
// damaged copy: never a table with a changed price, EAN or name.
TEST(MemTable, EveryFlippedBitOfACopyIsRefused)
{
    TempDir dir;
    const std::string bad = dir.file("bad.dat");
    const std::string bytes = twoProductCopy(dir.file("good.dat"));
    MemTable target({{"keep", FieldType::Integer}});
    holdOneRow(target);
    constexpr std::size_t Header = 12; // the mark of this program's copies and the format version
    // Flips each bit in turn, one file per flip, so a copy of n bytes makes 8n loads.
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::string damaged = bytes;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        writeBytes(bad, damaged);
        try {
            target.LoadFromFile(bad);
            ADD_FAILURE() << "byte " << bit / 8 << " bit " << bit % 8 << " flipped: the copy loaded";
        } catch (const Exception &e) {
            // Past the header, every flip must give exactly the damaged-file message with the
            // path; inside the header, only the path is required.
            if (bit / 8 >= Header)
                EXPECT_EQ(std::string(e.what()), "O arquivo \"" + bad + "\" está danificado e não pode ser carregado")
                    << "byte " << bit / 8;
            else
                EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(target.FieldCount(), 1u) << "a refused copy leaves the table as it was";
    EXPECT_EQ(target.RecordCount(), 1);
}

TEST(MemTable, ACopyWrittenBeforeTheChecksumStillLoads)
{
    MemTable t;
    t.LoadFromFile(versionOneCopy());
    // Six fields, unlike productDefs, with a 12-character descricao and the currency flag set on
    // field 4.
    ASSERT_EQ(t.FieldCount(), 6u);
    EXPECT_EQ(t.FieldDefs()[1].size, 12);
    EXPECT_EQ(t.FieldDefs()[2].displayFormat, "###,###,##0.00");
    EXPECT_TRUE(t.FieldDefs()[4].currency);
    EXPECT_EQ(column(t, "id"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column(t, "descricao"), (std::vector<std::string>{"PÃO FRANCÊS", "", "AÇÚCAR 1 KG"}));
    EXPECT_EQ(column(t, "preco"), (std::vector<std::string>{"111,07", "", "4,99"}));
    EXPECT_EQ(column(t, "validade"), (std::vector<std::string>{"29/02/2024", "", "31/12/2025"}));
    EXPECT_EQ(column(t, "custo"), (std::vector<std::string>{"0,4321", "", "3,5"}));
    EXPECT_EQ(column(t, "ean"), (std::vector<std::string>{"7891000100103", "", "7896005800010"}));

    // Saved again, it is written with its checksum and loads the same.
    TempDir dir;
    t.SaveToFile(dir.file("again.dat"));
    // The sizes differ, showing the copy was rewritten in the current format rather than kept byte
    // for byte.
    EXPECT_NE(fileBytes(dir.file("again.dat")).size(), fileBytes(versionOneCopy()).size());
    MemTable u;
    u.LoadFromFile(dir.file("again.dat"));
    for (const char *f : {"id", "descricao", "preco", "validade", "custo", "ean"})
        EXPECT_EQ(column(u, f), column(t, f)) << f;
}

// A text cell longer than its field (a copy made by hand, or damage the old format could not
// see) is cut to the field's size in characters, never inside a character.
TEST(MemTable, TextCellsAreHeldToTheirFieldSizeOnLoad)
{
    TempDir dir;
    MemTable source;
    source.LoadFromFile(versionOneCopy());
    source.SaveToFile(dir.file("current.dat"));
    // The size of "descricao" (12) made 2: it sits before the field's currency flag and name.
    const auto narrowed = [](std::string bytes) {
        const std::string name("\x09\0\0\0descricao", 13);
        const std::size_t at = bytes.find(name);
        EXPECT_NE(at, std::string::npos);
        const std::uint32_t size = 2;
        // at - 5 steps back over the one-byte currency flag to the four-byte size, which is
        // overwritten in place with 2.
        std::memcpy(bytes.data() + at - 5, &size, sizeof size);
        return bytes;
    };
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"a copy written before the checksum", narrowed(fileBytes(versionOneCopy()))},
        {"a copy with its checksum", resealed(narrowed(fileBytes(dir.file("current.dat"))))},
    };
    for (const auto &c : cases) {
        writeBytes(dir.file("narrow.dat"), c.bytes);
        MemTable t;
        t.LoadFromFile(dir.file("narrow.dat"));
        EXPECT_EQ(t.FieldDefs()[1].size, 2) << c.what;
        // Cut to 2 characters, "PÃO FRANCÊS" keeps "PÃ" and "AÇÚCAR 1 KG" keeps "AÇ", each
        // multi-byte letter whole; ean, after descricao, reads intact.
        EXPECT_EQ(column(t, "descricao"), (std::vector<std::string>{"PÃ", "", "AÇ"})) << c.what;
        EXPECT_EQ(column(t, "ean"), (std::vector<std::string>{"7891000100103", "", "7896005800010"})) << c.what;
        t.Last();
        t.Edit();
        // Text set after loading is held to the narrowed size as well.
        t.FieldByName("descricao").SetAsString("ÓLEO");
        t.Post();
        EXPECT_EQ(column(t, "descricao"), (std::vector<std::string>{"PÃ", "", "ÓL"})) << c.what;
    }
}

TEST(MemTable, SaveIntoAMissingFolderFailsCleanly)
{
    MemTable t(productDefs());
    t.Open();
    EXPECT_THROW(t.SaveToFile("/nonexistent-folder/produtos.dat"), Exception);
}

TEST(MemTable, FormatsIgnoreTheMachineLocale)
{
    // The locale name is copied before setlocale changes it, since the next call may overwrite the
    // string returned.
    const char *old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8"))
        GTEST_SKIP() << "pt_BR.UTF-8 locale not installed";
    MemTable t(productDefs());
    t.Open();
    addRow(t, "1", "X", "1234.5", "2024-01-02", "2.5");
    t.First();
    // Under a comma-decimal locale the table still reads the dot in 1234.5 and shows its own comma
    // and thousands marks.
    EXPECT_EQ(t.FieldByName("preco").AsString(), "1234,5");
    EXPECT_EQ(t.FieldByName("preco").DisplayText(), "1.234,50");
    EXPECT_DOUBLE_EQ(t.FieldByName("preco").AsFloat(), 1234.5);
    std::setlocale(LC_ALL, saved.c_str());
}

// An offline copy whose Float or Date cell holds what no field can be given (damage, or a file
// made by hand) is refused when it loads, like any damaged copy: it must not load and then fail
// when a grid paints it.
TEST(MemTable, CopiesWithCellsNoFieldCanHoldAreRefused)
{
    TempDir dir;
    const std::string bad = dir.file("bad.dat");
    MemTable t(productDefs());
    t.Open();
    addRow(t, "1", "PÃO", "3.5", "2024-02-29", "1");
    // The good price and date are later found in the saved bytes by their exact 8-byte double, so
    // each must occur there.
    const double goodPrice = 3.5, goodDate = encodeDate(2024, 2, 29);
    t.SaveToFile(dir.file("good.dat"));
    std::ifstream in(dir.file("good.dat"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = [&](double v) {
        const std::size_t p = bytes.find(std::string(reinterpret_cast<const char *>(&v), sizeof v));
        EXPECT_NE(p, std::string::npos);
        return p;
    };

    struct Case {
        const char *what;
        double good, bad;
    } cases[] = {
        {"price NaN", goodPrice, std::nan("")},
        {"price infinite", goodPrice, HUGE_VAL},
        {"price minus infinite", goodPrice, -HUGE_VAL},
        {"date NaN", goodDate, std::nan("")},
        {"date infinite", goodDate, HUGE_VAL},
        {"date 1e300", goodDate, 1e300},
        {"date -1e300", goodDate, -1e300},
        {"date in the year 10000", goodDate, encodeDate(9999, 12, 31) + 1},
        {"date before the year 1", goodDate, encodeDate(1, 1, 1) - 1},
    };
    MemTable target({{"keep", FieldType::Integer}});
    target.Open();
    for (const auto &c : cases) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + at(c.good), &c.bad, sizeof c.bad);
        // With a checksum that matches, so that the cell itself is what is refused.
        writeBytes(bad, resealed(damaged));
        try {
            target.LoadFromFile(bad);
            ADD_FAILURE() << c.what << " was loaded";
        } catch (const Exception &e) {
            EXPECT_NE(std::string(e.what()).find("danificado"), std::string::npos)
                << c.what << ": " << e.what();
        }
        EXPECT_EQ(target.FieldCount(), 1u) << c.what;
    }

    // The copy of the product list that loaded before and stopped the program when the list was
    // painted: a date of 1e300 days.
    try {
        target.LoadFromFile(std::string(PDV_TEST_DATA_DIR) + "/produtos-validade-1e300.dat");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_NE(std::string(e.what()).find("danificado"), std::string::npos) << e.what();
    }
}

TEST(MemTable, DatesStayInTheCalendarAndDisplayTextNeverThrows)
{
    MemTable t(productDefs());
    t.Open();
    t.Append();
    // SetAsDateTime refuses NaN, infinities and any day past 31/12/9999.
    for (const double bad : {1e300, -1e300, std::nan(""), HUGE_VAL, encodeDate(9999, 12, 31) + 1})
        EXPECT_THROW(t.FieldByName("data").SetAsDateTime(bad), EConvertError) << bad;
    // The last day with a time of day is still accepted.
    t.FieldByName("data").SetAsDateTime(encodeDate(9999, 12, 31) + 0.75);
    // Floats have no calendar range, so 1e300 and -1.7e308 are stored and must still display.
    t.FieldByName("preco").SetAsFloat(1e300);
    t.Post();
    t.Append();
    t.FieldByName("data").SetAsDateTime(encodeDate(1, 1, 1));
    t.FieldByName("preco").SetAsFloat(-1.7e308);
    t.Post();

    const std::vector<std::string> dates{"31/12/9999", "01/01/0001"};
    for (int row = 1; row <= 2; ++row) {
        // DisplayTextAt must not throw for any field of either row, huge floats included.
        for (std::size_t f = 0; f < t.FieldCount(); ++f)
            EXPECT_NO_THROW(t.DisplayTextAt(row, f)) << row << " " << f;
        EXPECT_EQ(t.DisplayTextAt(row, 3), dates[static_cast<std::size_t>(row - 1)]);
    }
    EXPECT_EQ(t.DisplayTextAt(1, 2).substr(0, 10), "1.000.000.") << "a huge price still shows";
    t.First();
    // AsInteger on the date gives a whole number despite its 0.75 fraction, while a float of 1e300
    // cannot fit and throws EConvertError.
    EXPECT_EQ(t.FieldByName("data").AsInteger(), 2958465);
    EXPECT_THROW(t.FieldByName("preco").AsInteger(), EConvertError);
    t.Last();
    EXPECT_EQ(t.FieldByName("data").AsInteger(), -693593);
}
