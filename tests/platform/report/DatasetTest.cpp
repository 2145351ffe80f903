/*
 * Tests the in-memory Dataset used to feed reports. Fields are defined while it is closed,
 * createDataSet opens it empty, and rows are built with append, set calls and post, or dropped
 * with cancel. value reads any cell as a variant and returns std::monostate for null. Field names
 * match in any letter case. Misuse throws ReportError with an exact message that names the dataset
 * and field.
 */
#include "platform/report/Dataset.h"
#include "platform/report/ReportError.h"

#include <gtest/gtest.h>

using namespace platform::report;

namespace
{

// One field of each type. Only the text field has a size, 10 characters.
Dataset sample()
{
    Dataset d("Emitente");
    d.addField("XLgr", FieldType::Text, 10);
    d.addField("Valor", FieldType::Float);
    d.addField("Qtde", FieldType::Integer);
    d.addField("Data", FieldType::DateTime);
    d.addField("Logo", FieldType::Blob);
    return d;
}

} // namespace

// The size counts characters, not bytes: "Avenida São João" keeps 10 characters, ending in the
// whole two-byte "ã".
TEST(Dataset, TextIsCutToItsSizeInCharactersNeverInsideOne)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Rua curta", "Rua curta"},
        {"Rua das Palmeiras", "Rua das Pa"},
        {"Avenida São João", "Avenida Sã"}, // two-byte "ã" kept whole at the cut
        {"ÇÃÕÉÍÓÚÂÊÔ€", "ÇÃÕÉÍÓÚÂÊÔ"},      // ten characters of two bytes, then a three-byte one
        {"", ""},
    };
    Dataset d = sample();
    d.createDataSet();
    for (const auto &c : cases) {
        d.append();
        // Lower-case "xlgr" and the "XLGR" below both reach "XLgr", as lookups ignore case.
        d.setText("xlgr", c.in);
        d.post();
        // rowCount() - 1 is the row just posted.
        EXPECT_EQ(std::get<std::string>(d.value(d.rowCount() - 1, "XLGR")), c.out) << c.in;
    }
}

TEST(Dataset, BlobsKeepEveryByte)
{
    Dataset d = sample();
    d.createDataSet();
    d.append();
    // An embedded NUL and high bytes. A Blob stores them through setText with no size cut and no
    // UTF-8 check.
    std::string bytes("\x89PNG\0\x01\xff", 7);
    d.setText("Logo", bytes);
    d.post();
    EXPECT_EQ(std::get<std::string>(d.value(0, "Logo")), bytes);
}

TEST(Dataset, RowsComeBackInOrderAndRecreatingEmptiesIt)
{
    Dataset d = sample();
    d.createDataSet();
    for (int i = 0; i < 3; ++i) {
        d.append();
        d.setInteger("Qtde", i);
        d.setFloat("Valor", i * 1.5);
        d.setDateTime("Data", 45000.5);
        d.post();
    }
    ASSERT_EQ(d.rowCount(), 3);
    // value returns the variant alternative of the field's type: int32 for Integer and double for
    // Float.
    EXPECT_EQ(std::get<std::int32_t>(d.value(2, "qtde")), 2);
    EXPECT_DOUBLE_EQ(std::get<double>(d.value(1, "Valor")), 1.5);
    // A field never set stays null; a row outside the table reads as null too.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(d.value(0, "XLgr")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(d.value(7, "XLgr")));
    // A second createDataSet drops the rows but leaves the dataset open; only close makes it
    // inactive.
    d.createDataSet();
    EXPECT_EQ(d.rowCount(), 0);
    EXPECT_TRUE(d.active());
    d.close();
    EXPECT_FALSE(d.active());
}

TEST(Dataset, CancelledRowIsNotKeptAndAppendPostsThePendingOne)
{
    Dataset d = sample();
    d.createDataSet();
    d.append();
    d.setInteger("Qtde", 1);
    // cancel discards the row being built, so nothing was added.
    d.cancel();
    EXPECT_EQ(d.rowCount(), 0);
    d.append();
    d.setInteger("Qtde", 2);
    // Calling append while a row is pending posts it first. The row with 2 is kept and becomes row
    // 0.
    d.append();
    d.setInteger("Qtde", 3);
    d.post();
    ASSERT_EQ(d.rowCount(), 2);
    EXPECT_EQ(std::get<std::int32_t>(d.value(0, "Qtde")), 2);
}

TEST(Dataset, MisuseIsAClearError)
{
    struct Case {
        const char *what;
        std::function<void(Dataset &)> action;
        std::string message;
    } cases[] = {
        {"unknown field",
         [](Dataset &d) {
             d.createDataSet();
             d.append();
             d.setText("Nada", "x");
         },
         "Campo \"Nada\" não encontrado no conjunto de dados \"Emitente\""},
        {"set before append",
         [](Dataset &d) {
             d.createDataSet();
             d.setText("XLgr", "x");
         },
         "Conjunto de dados \"Emitente\" não está em inclusão (campo \"XLgr\")"},
        {"append while closed", [](Dataset &d) { d.append(); }, "Conjunto de dados \"Emitente\" fechado"},
        {"text into a number",
         [](Dataset &d) {
             d.createDataSet();
             d.append();
             d.setText("Valor", "1");
         },
         "Campo \"Valor\" do conjunto de dados \"Emitente\" não é texto"},
        {"number into a text",
         [](Dataset &d) {
             d.createDataSet();
             d.append();
             d.setFloat("XLgr", 1);
         },
         "Campo \"XLgr\" do conjunto de dados \"Emitente\" não é numérico"},
        {"field defined while open",
         [](Dataset &d) {
             d.createDataSet();
             d.addField("Novo", FieldType::Text, 1);
         },
         "Conjunto de dados \"Emitente\" aberto: não é possível definir campos"},
        {"field defined twice", [](Dataset &d) { d.addField("xlgr", FieldType::Text, 1); },
         "Conjunto de dados \"Emitente\": campo \"xlgr\" duplicado"},
    };
    // Each case starts from a fresh sample, so the open or closed state left by one case never
    // reaches the next.
    for (const auto &c : cases) {
        Dataset d = sample();
        try {
            c.action(d);
            // Reached only when the action did not throw.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ReportError &e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(Dataset, FieldsCanBeRedefinedWhileClosed)
{
    // The events table gets its fields each time events are loaded.
    Dataset d("Eventos");
    // A new dataset has no fields and is closed, so addField is allowed right away.
    EXPECT_TRUE(d.fields().empty());
    EXPECT_FALSE(d.active());
    d.addField("xJust", FieldType::Blob);
    // clearFields is what lets the same closed dataset be given a different field list.
    d.clearFields();
    d.addField("cStat", FieldType::Integer);
    ASSERT_EQ(d.fields().size(), 1u);
    // fieldIndex ignores case and returns -1 for a name no longer defined.
    EXPECT_EQ(d.fieldIndex("CSTAT"), 0);
    EXPECT_EQ(d.fieldIndex("xJust"), -1);
}
