/*
 * Tests the report engine end to end. A template is loaded from the receipt file or from JSON
 * text, datasets are bound, prepare lays out pages, and the checks read the prepared pages. They
 * cover text and variable resolution, value formatting with and without masks, visibility by
 * condition and by a before-print hook, and continuous and paged layout. Prepared coordinates are
 * in hundredths of a millimetre while templates give millimetres, so a 5 mm top reads as 500.
 */
#include "ReportTestSupport.h"

#include "platform/report/ReportError.h"

#include <gtest/gtest.h>

using namespace reporttest;

namespace
{

// Some tests fill the datasets after this call. The bound datasets are read when prepare runs, not
// when they are bound.
Report receipt(Datasets &data)
{
    Report report;
    report.loadFromFile(dataPath("receipt.fr3"));
    data.bind(report);
    return report;
}

} // namespace

TEST(ReportText, FieldsAndVariablesResolve)
{
    Datasets data;
    Report report;
    report.loadFromFile(dataPath("receipt.fr3"));
    data.bind(report);
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    auto lines = allLines(report);
    EXPECT_TRUE(contains(lines, "LOJA DO TESTE"));
    EXPECT_TRUE(contains(lines, "Mercado Boa Vista Ltda - CNPJ 12.345.678/0001-95"));
    EXPECT_TRUE(contains(lines, "Produto número 1"));
    EXPECT_TRUE(contains(lines, "Qtde. total de itens 1"));

    // A variable set by code replaces the template's default until the template is loaded again.
    report.setVariable("loja", "'Filial ''Centro'''");
    report.prepare();
    EXPECT_TRUE(contains(allLines(report), "Filial 'Centro'"));
    report.loadFromFile(dataPath("receipt.fr3"));
    // Reloading restores the template's default, and "Loja" reaches the variable set as "loja":
    // lookups ignore case.
    EXPECT_EQ(report.variable("Loja"), "'LOJA DO TESTE'");
}

TEST(ReportText, ValuesWithoutMaskAndTheirEdgeCases)
{
    // One dataset reused by every case, each of which sets at most one field, so all other fields
    // stay null.
    Dataset d("D");
    d.addField("T", FieldType::Text, 20);
    d.addField("F", FieldType::Float);
    d.addField("I", FieldType::Integer);
    d.addField("Dt", FieldType::DateTime);
    d.addField("G", FieldType::Graphic);
    struct Case {
        const char *what;
        std::function<void()> set;
        std::string text, expected;
    } cases[] = {
        {"float uses a decimal comma", [&] { d.setFloat("F", 1234.5); }, "[D.F]", "1234,5"},
        {"negative float", [&] { d.setFloat("F", -0.25); }, "[D.F]", "-0,25"},
        {"integer", [&] { d.setInteger("I", -42); }, "[D.I]", "-42"},
        {"date without time", [&] { d.setDateTime("Dt", 45292); }, "[D.Dt]", "01/01/2024"},
        {"date with time", [&] { d.setDateTime("Dt", 45292.75); }, "[D.Dt]", "01/01/2024 18:00:00"},
        {"zero date is none", [&] { d.setDateTime("Dt", 0); }, "<[D.Dt]>", "<>"},
        {"null field is empty", [] {}, "<[D.T]>", "<>"},
        {"graphic prints no bytes", [&] { d.setText("G", "\x89PNG"); }, "<[D.G]>", "<>"},
        {"literal bracket", [] {}, "[[x] [D.T]!", "[x] !"},
        {"page number", [] {}, "Página [Page]", "Página 1"},
        {"names in any case", [&] { d.setText("T", "ok"); }, "[d.t]", "ok"},
        {"money mask", [&] { d.setFloat("F", 1234567.891); }, "R$ [D.F|###,###,##0.00]", "R$ 1.234.567,89"},
        {"mask rounds the decimal value", [&] { d.setFloat("F", 2.675); }, "[D.F|0.00]", "2,68"},
        {"negative under a mask", [&] { d.setFloat("F", -1.005); }, "[D.F|,0.00]", "-1,01"},
        {"integer under a mask", [&] { d.setInteger("I", 1500); }, "[D.I|#,##0.000]", "1.500,000"},
        {"date mask", [&] { d.setDateTime("Dt", 45292.75); }, "[D.Dt|dd/mm/yyyy hh:nn]", "01/01/2024 18:00"},
        {"zero date under a mask", [&] { d.setDateTime("Dt", 0); }, "<[D.Dt|dd/mm/yyyy]>", "<>"},
        {"null number under a mask", [] {}, "<[D.F|0.00]>", "<>"},
    };
    for (const auto &c : cases) {
        // createDataSet empties the previous case's row, so each report sees exactly one row.
        d.createDataSet();
        d.append();
        c.set();
        d.post();
        Report report;
        report.loadFromText(singleBand(
            R"([{"type": "text", "name": "M", "width": 80, "height": 5, "text": ")" + c.text + "\"}]"));
        report.addDataset(d);
        report.prepare();
        auto lines = report.preparedPages()[0].textLines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], c.expected) << c.what;
    }
}

// fill(3, "AVISO") gives Mensagem0 "AVISO" and QtdeItens 3, and the template sets the variable
// PossuiNFe to 'N'. Both = and != appear, as well as <>. A bare value counts as true when it is
// non-empty text or 3.
TEST(ReportVisibility, ConditionsOverFieldsAndVariables)
{
    Datasets data;
    struct Case {
        std::string condition;
        bool shown;
    } cases[] = {
        {"[Parametros.Mensagem0] <> ''", true},
        {"[Parametros.Mensagem0] = 'AVISO'", true},
        {"[Parametros.Mensagem0] != 'AVISO'", false},
        {"[Parametros.Imagem]", false}, // a null text is false on its own
        {"[Parametros.Mensagem0]", true},
        {"[Parametros.QtdeItens] > 2", true},
        {"[Parametros.QtdeItens] >= 3", true},
        {"[Parametros.QtdeItens] < 3", false},
        {"[Parametros.QtdeItens] <= 10", true},
        {"[Parametros.QtdeItens] = 3", true},
        {"[PossuiNFe] = 'S'", false},
        {"[PossuiNFe] = 'N'", true},
        {"[Parametros.QtdeItens]", true},
    };
    data.fill(3, "AVISO");
    for (const auto &c : cases) {
        // A fresh report per case, so no earlier result carries over.
        Report report;
        report.loadFromText(singleBand(R"([{"type": "text", "name": "M", "width": 80, "height": 5,
            "text": "visível", "visibleIf": ")" +
                                           c.condition + "\"}]",
                                       R"({"PossuiNFe": "'N'"})"));
        data.bind(report);
        report.prepare();
        EXPECT_EQ(report.preparedPages()[0].textLines().size(), c.shown ? 1u : 0u) << c.condition;
    }
}

TEST(ReportVisibility, HookShowsAndHidesByNameOncePerObject)
{
    Datasets data;
    data.fill(3);
    Report report = receipt(data);
    std::vector<std::string> seen;
    // Called once per object before it prints. Hiding ItemCodigo removes the "P1" code line, and
    // hiding the title through findObject drops the store name.
    report.setOnBeforePrint([&](ReportObject &sender) {
        seen.push_back(sender.name);
        // Lookups are by name over the whole report, as the DANFE's handler does.
        if (ReportObject *title = report.findObject("reporttitle1"))
            title->visible = false;
        if (sender.name == "ItemCodigo")
            sender.visible = false;
    });
    report.prepare();
    auto lines = allLines(report);
    EXPECT_FALSE(contains(lines, "LOJA DO TESTE"));
    EXPECT_FALSE(contains(lines, "P1"));
    EXPECT_TRUE(contains(lines, "Produto número 3"));
    // A data band and its objects are offered once per row.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Itens"), 3);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "ItemDescricao"), 3);
    // A hidden band offers none of its objects.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Titulo"), 0);

    // The change stays on the template until it is loaded again.
    report.setOnBeforePrint(nullptr);
    // Visibility set by the hook was written into the loaded template, so the title stays hidden
    // even with no hook until the file is reloaded.
    report.prepare();
    EXPECT_FALSE(contains(allLines(report), "LOJA DO TESTE"));
    report.loadFromFile(dataPath("receipt.fr3"));
    report.prepare();
    EXPECT_TRUE(contains(allLines(report), "LOJA DO TESTE"));
    EXPECT_EQ(report.findObject("NoSuchObject"), nullptr);
}

TEST(ReportLayout, ContinuousReceiptGrowsWithItsRows)
{
    Datasets data;
    Unit previous = 0;
    // The same datasets are refilled for each row count, and the report is rebuilt from them.
    for (int rows : {1, 10, 100}) {
        data.fill(rows);
        Report report = receipt(data);
        report.prepare();
        ASSERT_EQ(report.pageCount(), 1) << rows;
        const PreparedPage &page = report.preparedPages()[0];
        EXPECT_EQ(page.width, 8000);
        // Title 12 + header 4 + rows × 4 + footer 4 + summary 26, in millimetres.
        EXPECT_EQ(page.contentHeight, (12 + 4 + 4 * rows + 4 + 26) * 100) << rows;
        // The page height adds a fixed 600 units to the content. With 10 rows, 12 + 4 + 40 + 4 +
        // 26 = 86 mm gives 8600 content and 9200 page.
        EXPECT_EQ(page.height(), page.contentHeight + 600);
        EXPECT_GT(page.height(), previous);
        previous = page.height();
        auto lines = page.textLines();
        EXPECT_TRUE(contains(lines, "Produto número " + std::to_string(rows)));
        EXPECT_TRUE(contains(lines, "Qtde. total de itens " + std::to_string(rows)));
        // Rows land one under the other in dataset order.
        Unit lastTop = -1;
        int count = 0;
        for (const auto &i : page.items)
            if (i.name == "ItemDescricao") {
                EXPECT_GT(i.top, lastTop);
                lastTop = i.top;
                ++count;
            }
        EXPECT_EQ(count, rows);
    }
}

TEST(ReportLayout, A4PaginationRepeatsPageHeaderAndFooter)
{
    const std::string a4 = R"({"format": "pdv-report", "version": 1,
      "page": {"width": 210, "height": 297, "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
      "bands": [
        {"type": "pageHeader", "name": "PageHeader1", "height": 10, "objects": [
          {"type": "text", "name": "Cab", "width": 190, "height": 5, "text": "RELAÇÃO DE PRODUTOS"}]},
        {"type": "data", "name": "Linhas", "dataset": "DadosProdutos", "height": 6,
         "header": {"name": "Colunas", "height": 5, "objects": [
           {"type": "text", "name": "Col", "width": 190, "height": 5, "text": "CÓDIGO"}]},
         "objects": [{"type": "text", "name": "Linha", "width": 190, "height": 6, "text": "[DadosProdutos.CProd]"}]},
        {"type": "pageFooter", "name": "Rodape", "height": 8, "objects": [
          {"type": "text", "name": "Pag", "width": 190, "height": 5, "align": "right",
           "text": "Página [Page] de [TotalPages]"}]}
      ]})";
    // The template's millimetres come back in hundredths, so the 210 × 297 mm sheet is 21000 ×
    // 29700.
    Datasets data;
    data.fill(200);
    Report report;
    report.loadFromText(a4, "a4");
    data.bind(report);
    report.prepare();
    // 277 mm of printable height less 10 header, 5 column header and 8 footer leaves 254 mm:
    // 42 rows of 6 mm a page, so 200 rows need 5 pages.
    ASSERT_EQ(report.pageCount(), 5);
    int row = 0;
    for (int p = 0; p < report.pageCount(); ++p) {
        const PreparedPage &page = report.preparedPages()[p];
        EXPECT_EQ(page.width, 21000);
        EXPECT_EQ(page.height(), 29700);
        auto lines = page.textLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "RELAÇÃO DE PRODUTOS") << p;
        EXPECT_EQ(lines[1], "CÓDIGO") << p;
        // [TotalPages] resolves to 5 on every page, so it is filled in only after pagination.
        EXPECT_EQ(lines.back(), "Página " + std::to_string(p + 1) + " de 5") << p;
        const PreparedItem *footer = item(page, "Pag");
        ASSERT_NE(footer, nullptr);
        // Item tops are measured from the top margin. The printable 277 mm less the 8 mm footer
        // puts the footer at 26900.
        EXPECT_EQ(footer->top, 27700 - 800) << p;
        for (const auto &i : page.items)
            if (i.name == "Linha") {
                EXPECT_EQ(i.lines[0].text, "P" + std::to_string(++row));
                // No row crosses into the footer's area.
                EXPECT_LE(i.top + i.height, 27700 - 800);
            }
    }
    EXPECT_EQ(row, 200);
}

TEST(ReportLayout, StretchingTextPushesWhatIsBelow)
{
    // Obs stretches. Lado sits beside it at 40 mm, past Obs's 30 mm width. Abaixo sits 5 mm down,
    // and Traco is a line at 10 mm.
    const std::string objects = R"([
      {"type": "text", "name": "Obs", "top": 0, "width": 30, "height": 4, "stretch": true, "text": "[Emitente.XLgr]"},
      {"type": "text", "name": "Lado", "left": 40, "top": 0, "width": 30, "height": 4, "text": "ao lado"},
      {"type": "text", "name": "Abaixo", "top": 5, "width": 30, "height": 4, "text": "abaixo"},
      {"type": "line", "name": "Traco", "top": 10, "width": 30, "height": 0}])";
    Datasets data;
    Report report;
    report.loadFromText(singleBand(objects));
    data.bind(report);

    data.emitente.createDataSet();
    data.emitente.append();
    data.emitente.setText("XLgr", "curto");
    data.emitente.post();
    report.prepare();
    // Copied, since the next prepare replaces the prepared pages.
    const PreparedPage shortPage = report.preparedPages()[0];
    EXPECT_EQ(item(shortPage, "Abaixo")->top, 500);
    EXPECT_EQ(shortPage.contentHeight, 500);

    data.emitente.createDataSet();
    data.emitente.append();
    data.emitente.setText("XLgr", "uma rua de nome comprido que não cabe numa linha só");
    data.emitente.post();
    report.prepare();
    const PreparedPage &longPage = report.preparedPages()[0];
    const PreparedItem *obs = item(longPage, "Obs");
    ASSERT_GT(obs->lines.size(), 2u);
    // The 400 units are Obs's 4 mm template height. Everything below it shifts by whatever it
    // grew.
    Unit growth = obs->height - 400;
    EXPECT_GT(growth, 0);
    EXPECT_EQ(item(longPage, "Abaixo")->top, 500 + growth);
    EXPECT_EQ(item(longPage, "Traco")->top, 1000 + growth);
    EXPECT_EQ(item(longPage, "Lado")->top, 0); // beside it, not below: stays
    EXPECT_EQ(longPage.contentHeight, 1000 + growth);
    // Wrapped lines keep every word, in order.
    std::string joined;
    for (const auto &line : obs->lines)
        joined += (joined.empty() ? "" : " ") + line.text;
    EXPECT_EQ(joined, "uma rua de nome comprido que não cabe numa linha só");
}

TEST(ReportLayout, TextWithoutStretchIsCutToItsBoxAndLineBreaksCount)
{
    Datasets data;
    // The breaks are CRLF, LF then CR, and LF. Each pair counts as one break, giving exactly four
    // lines.
    data.fill(1, "linha 1\r\nlinha 2\n\rlinha 3\nlinha 4");
    for (bool stretch : {false, true}) {
        Report report;
        report.loadFromText(singleBand(std::string(R"([{"type": "text", "name": "M", "width": 70, "height": 7,
            "stretch": )") + (stretch ? "true" : "false") +
                                       R"(, "text": "[Parametros.Mensagem0]"}])"));
        data.bind(report);
        report.prepare();
        auto lines = report.preparedPages()[0].textLines();
        // Without stretch the 7 mm box keeps only the first two lines; with stretch all four
        // appear.
        if (stretch)
            EXPECT_EQ(lines, (std::vector<std::string>{"linha 1", "linha 2", "linha 3", "linha 4"}));
        else
            EXPECT_EQ(lines, (std::vector<std::string>{"linha 1", "linha 2"}));
    }
}

TEST(ReportLayout, AppendingPreparesKeepsEarlierPages)
{
    Datasets data;
    Report report = receipt(data);
    data.fill(2);
    report.prepare();
    data.fill(5);
    // false keeps the pages already prepared and appends the new document's pages.
    report.prepare(false);
    ASSERT_EQ(report.pageCount(), 2);
    EXPECT_TRUE(contains(report.preparedPages()[0].textLines(), "Qtde. total de itens 2"));
    EXPECT_TRUE(contains(report.preparedPages()[1].textLines(), "Qtde. total de itens 5"));
    // Each document's pages number from one.
    data.fill(1);
    // The default prepare discards earlier pages.
    report.prepare();
    EXPECT_EQ(report.pageCount(), 1);
}

TEST(ReportLayout, ChangedMarginsMoveTheContent)
{
    Datasets data;
    Report report = receipt(data);
    report.prepare();
    PreparedPage &page = report.preparedPages()[0];
    const PreparedItem *title = item(page, "Titulo");
    ASSERT_NE(title, nullptr);
    // sheetLeft and sheetTop add the page margins to an item's position, so here the title sits at
    // the 2 mm left and 3 mm top margins.
    EXPECT_EQ(page.sheetLeft(*title), 200);
    EXPECT_EQ(page.sheetTop(*title), 300);
    Unit height = page.height();
    // Changing the margins after prepare moves the sheet coordinates without another prepare.
    page.marginTop = 800;
    page.marginLeft = 500;
    EXPECT_EQ(page.sheetLeft(*title), 500);
    EXPECT_EQ(page.sheetTop(*title), 800);
    // A receipt grows by what its top margin grew.
    EXPECT_EQ(page.height(), height + 500);
}

TEST(ReportLayout, ChildBandsFollowTheirBandAndHideWithIt)
{
    const std::string t = R"({"format": "pdv-report", "version": 1, "page": {"width": 80, "continuous": true},
      "bands": [{"type": "data", "name": "Pai", "height": 4, "visibleIf": "[Parametros.QtdeItens] > 1",
        "objects": [{"type": "text", "name": "A", "width": 60, "height": 4, "text": "pai"}],
        "child": {"name": "Filho", "height": 4, "objects": [
          {"type": "text", "name": "B", "width": 60, "height": 4, "text": "filho"}]}},
       {"type": "data", "name": "Fim", "height": 4, "objects": [
         {"type": "text", "name": "C", "width": 60, "height": 4, "text": "fim"}]}]})";
    Datasets data;
    for (int items : {1, 2}) {
        data.fill(items);
        Report report;
        report.loadFromText(t);
        data.bind(report);
        report.prepare();
        // With one item the condition 1 > 1 is false. The parent and its child band are both
        // hidden, and the following band still prints.
        auto expected =
            items > 1 ? std::vector<std::string>{"pai", "filho", "fim"} : std::vector<std::string>{"fim"};
        EXPECT_EQ(report.preparedPages()[0].textLines(), expected);
    }
}

// Every named band and object, however deep, is found by its name in any letter case.
TEST(ReportVisibility, EveryNamedPartIsFoundByName)
{
    Report report;
    report.loadFromFile(dataPath("receipt.fr3"));
    int named = 0;
    // all() yields every band and object of the loaded template. Only ASCII letters are
    // upper-cased, matching how names are compared.
    for (ReportObject *object : report.reportTemplate()->all()) {
        if (object->name.empty())
            continue;
        ++named;
        std::string upper = object->name;
        for (char &c : upper)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        EXPECT_EQ(report.findObject(upper), object) << object->name;
        EXPECT_EQ(report.findObject(object->name), object) << object->name;
    }
    EXPECT_GT(named, 10);
    EXPECT_EQ(report.findObject(""), nullptr);
    // Names match whole: a prefix of a name, or a name with an extra digit, is not found.
    EXPECT_EQ(report.findObject("ReportTitle"), nullptr);
    EXPECT_EQ(report.findObject("ReportTitle12"), nullptr);
}
