/*
 * Checks that Report turns bad templates into ReportError messages that name the template and,
 * where they can, the band, object, dataset, field or variable at fault. Syntax and structure are
 * checked by loading; references to datasets, fields and variables are checked only by prepare
 * after binding. The tests also cover having no template or no file, the limits on nesting depth,
 * number size and total height, and randomly damaged copies of a real template. Templates are
 * built by splicing strings into a fixed page block.
 */
#include "ReportTestSupport.h"

#include "platform/report/ReportError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace reporttest;

namespace
{

// extra goes right after the page object and before "bands", so it must start with a comma; R"(,
// "paper": "A4")" becomes an extra top-level key. These pages set no margins.
std::string withBands(const std::string &bands, const std::string &extra = "")
{
    return R"({"format": "pdv-report", "version": 1, "page": {"width": 80, "continuous": true})" + extra +
           R"(, "bands": )" + bands + "}";
}

// Builds one band "Corpo" holding one text object "Memo1". text is placed inside the quoted "text"
// value unescaped, and more follows the closing quote, so oneText("x", R"(, "left": -1)") yields
// "text": "x", "left": -1.
std::string oneText(const std::string &text, const std::string &more = "")
{
    return withBands(R"([{"type": "data", "name": "Corpo", "height": 5, "objects": [
        {"type": "text", "name": "Memo1", "width": 10, "height": 5, "text": ")" +
                     text + "\"" + more + "}]}]");
}

} // namespace

TEST(TemplateErrors, ReadingNamesTheTemplateAndWhatIsWrong)
{
    // Each message is the part after the prefix naming the template. The first input is 38 bytes
    // and fails at byte 39, where more JSON was due, while the XML fails at byte 1, so offsets
    // count from 1. Names clash regardless of case, even between a band and an object, and an
    // unnamed band or object is named by its type.
    struct Case {
        std::string text, message;
    } cases[] = {
        {"{\"format\": \"pdv-report\", \"version\": 1,", "o texto não é JSON válido (byte 39)"},
        {R"(<?xml version="1.0"?><TfrxReport/>)", "o texto não é JSON válido (byte 1)"},
        {"{\"format\": \"pdv-report\", \"name\": \"Recibo S\xE3o Jo\xE3o\"}",
         "o texto não está em UTF-8 (byte 44)"},
        {R"({"format": "outro", "version": 1, "bands": []})", "não é um modelo no formato \"pdv-report\""},
        {R"({"format": "pdv-report", "version": 2, "bands": []})",
         "versão do formato não suportada (esperada 1)"},
        {R"({"format": "pdv-report", "bands": []})", "falta a chave \"version\""},
        {R"({"format": "pdv-report", "version": 1})", "falta a lista \"bands\""},
        {withBands("[]", R"(, "paper": "A4")"), "chave desconhecida \"paper\""},
        {withBands(R"([{"type": "group", "height": 5}])"), "tipo de faixa desconhecido \"group\""},
        {withBands(R"([{"type": "summary", "height": 5}, {"type": "summary", "height": 5}])"),
         "mais de uma faixa do tipo \"summary\""},
        {withBands(R"([{"type": "data", "name": "D"}])"), "faixa \"D\": falta a chave \"height\""},
        {oneText("x", R"(, "align": "justify")"),
         "faixa \"Corpo\", objeto \"Memo1\": \"align\" deve ser \"left\", \"center\" ou \"right\""},
        {oneText("x", R"(, "fonte": {})"), "faixa \"Corpo\", objeto \"Memo1\": chave desconhecida \"fonte\""},
        {oneText("x", R"(, "color": "red")"),
         "faixa \"Corpo\", objeto \"Memo1\": \"color\" deve ser uma cor \"#RRGGBB\""},
        {oneText("x", R"(, "left": -1)"),
         "faixa \"Corpo\", objeto \"Memo1\": \"left\" fora do intervalo permitido"},
        {withBands(R"([{"type": "data", "name": "Memo1", "height": 5, "objects": [
            {"type": "text", "name": "memo1", "width": 10, "height": 5}]}])"),
         "faixa \"Memo1\", objeto \"memo1\": o nome \"memo1\" já é usado por outro objeto do relatório"},
        {withBands(
             R"([{"type": "data", "height": 5, "objects": [{"type": "barcode", "width": 1, "height": 1}]}])"),
         "faixa \"data\", objeto \"barcode\": tipo de objeto desconhecido \"barcode\""},
        {R"({"format": "pdv-report", "version": 1, "page": {"width": 10, "margins": {"left": 5, "right": 5}},
            "bands": []})",
         "página: a largura não cabe nas margens"},
    };
    // A fresh Report per case; ADD_FAILURE is reached only when loading did not throw.
    for (const auto &c : cases) {
        Report report;
        try {
            report.loadFromText(c.text, "EVENTOS.fr3");
            ADD_FAILURE() << c.message << ": no error";
        } catch (const ReportError &e) {
            EXPECT_EQ(std::string(e.what()), "Modelo de relatório \"EVENTOS.fr3\": " + c.message);
        }
        // After a failed load the report counts as not loaded.
        EXPECT_FALSE(report.loaded());
    }
}

// These templates load without error; the faults surface only when prepare resolves them against
// the bound datasets. A self-referring cycle is reported at the first variable in it, "A".
TEST(TemplateErrors, PreparingNamesTheDatasetAndTheField)
{
    struct Case {
        std::string text, message;
    } cases[] = {
        {oneText("[Eventos.cStat]"),
         "objeto \"Memo1\": o conjunto de dados \"Eventos\" não está ligado ao relatório"},
        {oneText("[Emitente.Telefone]"),
         "objeto \"Memo1\": o campo \"Telefone\" não existe no conjunto de dados \"Emitente\""},
        {oneText("[Emitente.XNome|#,##0.00]"),
         "objeto \"Memo1\": a máscara de \"[Emitente.XNome]\" só se aplica a campos numéricos ou de data"},
        {oneText("[Desconhecida]"), "objeto \"Memo1\": a variável \"Desconhecida\" não existe"},
        {oneText("[Emitente.XNome"), "objeto \"Memo1\": \"[\" sem \"]\" no texto \"[Emitente.XNome\""},
        {oneText("x", R"(, "visibleIf": "[Parametros.Falta] = 'S'")"),
         "objeto \"Memo1\": o campo \"Falta\" não existe no conjunto de dados \"Parametros\""},
        {oneText("x", R"(, "visibleIf": "[Parametros.Imagem] = S")"),
         "objeto \"Memo1\": expressão inválida \" S\" (use [Conjunto.Campo], [Variável], 'texto' ou um "
         "número)"},
        {withBands(R"([{"type": "data", "name": "Itens", "dataset": "Itens", "height": 5}])"),
         "faixa \"Itens\": o conjunto de dados \"Itens\" não está ligado ao relatório"},
        {withBands(R"([{"type": "data", "height": 5, "objects": [
            {"type": "picture", "name": "ImgLogo", "width": 5, "height": 5, "field": "Parametros.Imagem"}]}])"),
         "objeto \"ImgLogo\": o campo \"Imagem\" não é uma imagem (blob ou graphic)"},
        {withBands("[]", R"(, "variables": {"PossuiNFe": "S"})"),
         "variável \"PossuiNFe\": expressão inválida \"S\" (use [Conjunto.Campo], [Variável], 'texto' ou um "
         "número)"},
        {withBands("[]", R"(, "variables": {"A": "[B]", "B": "[A]"})"),
         "variável \"A\": a variável \"A\" refere-se a si mesma"},
    };
    // One set of datasets is bound to each fresh report in turn.
    Datasets data;
    for (const auto &c : cases) {
        Report report;
        report.loadFromText(c.text, "DANFeNFCe2.fr3");
        data.bind(report);
        try {
            report.prepare();
            ADD_FAILURE() << c.message << ": no error";
        } catch (const ReportError &e) {
            EXPECT_EQ(std::string(e.what()), "Modelo de relatório \"DANFeNFCe2.fr3\": " + c.message);
        }
    }
}

// With nothing loaded the message carries no template prefix; an open failure names the full path.
TEST(TemplateErrors, NoTemplateOrNoFile)
{
    Report report;
    try {
        report.prepare();
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_STREQ(e.what(), "Nenhum modelo de relatório carregado");
    }
    const std::string missing = dataPath("nao-existe.fr3");
    try {
        report.loadFromFile(missing);
        ADD_FAILURE();
    } catch (const ReportError &e) {
        EXPECT_EQ(std::string(e.what()), "Não foi possível abrir o modelo de relatório \"" + missing + "\"");
    }
    // A failed load keeps the template that was there.
    report.loadFromFile(dataPath("receipt.fr3"));
    // "{}" is refused, yet the earlier template and its file name stay in place, as the next two
    // checks show.
    EXPECT_THROW(report.loadFromText("{}"), ReportError);
    EXPECT_TRUE(report.loaded());
    EXPECT_EQ(report.fileName(), dataPath("receipt.fr3"));
}

// Each case expects the template's name in the prefix; the file case further down expects the
// file's path there.
TEST(TemplateErrors, HostileTemplatesGiveTheEnginesOwnErrorWithTheFileName)
{
    // Bands nested through "child" far deeper than any receipt: refused before anything recurses.
    const auto nested = [](int depth) {
        // Built from the innermost band "Fim" outward, so depth wrappers plus "Corpo" and "Fim"
        // make depth + 2 levels: nested(31) is 33 and is refused, and nested(30) is 32 and
        // allowed.
        std::string bands = R"({"name": "Fim", "height": 1})";
        for (int i = 0; i < depth; ++i)
            bands = R"({"height": 1, "child": )" + bands + "}";
        return withBands(R"([{"type": "data", "name": "Corpo", "height": 1, "child": )" + bands + "}]");
    };
    struct Case {
        const char *name;
        std::string text;
        std::string message;
    } cases[] = {
        {"20,000 levels", nested(20000), "faixas aninhadas em mais de 32 níveis"},
        {"33 levels", nested(31), "faixas aninhadas em mais de 32 níveis"},
        {"a number no double holds", withBands(R"([{"type": "data", "height": 1e400}])"),
         "o texto tem um número fora do intervalo permitido"},
        {"a negative one", oneText("x", R"(, "top": -1e400)"),
         "o texto tem um número fora do intervalo permitido"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Report report;
        try {
            report.loadFromText(c.text, "DANFeNFCe2.fr3");
            ADD_FAILURE() << "no error";
        } catch (const ReportError &e) {
            EXPECT_EQ(std::string(e.what()), "Modelo de relatório \"DANFeNFCe2.fr3\": " + c.message);
        }
    }

    // The deepest nesting allowed still prints every level.
    Report report;
    report.loadFromText(nested(30), "DANFeNFCe2.fr3");
    Datasets data;
    data.bind(report);
    ASSERT_TRUE(report.prepare());
    // 32 levels of height 1 come to 3200, that is 100 per unit of band height.
    EXPECT_EQ(report.preparedPages().at(0).contentHeight, 3200);

    // Read from a file: the file is named.
    const std::string file = dataPath("numero-enorme.fr3");
    try {
        report.loadFromFile(file);
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Modelo de relatório \"" + file + "\": o texto tem um número fora do intervalo permitido");
    }
}

// 3000 product rows of a band 10000 high add up to 30,000,000 units of height, which prepare
// refuses with the page-height message.
TEST(TemplateErrors, AReportTallerThanTheEngineCanMeasureIsRefused)
{
    // Bands of the largest height over many rows would overflow the page's lengths.
    Report report;
    report.loadFromText(
        withBands(R"([{"type": "data", "name": "Itens", "dataset": "DadosProdutos", "height": 10000}])"),
        "DANFeNFCe2.fr3");
    Datasets data;
    data.fill(3000);
    data.bind(report);
    try {
        report.prepare();
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_STREQ(e.what(), "Modelo de relatório \"DANFeNFCe2.fr3\": página: o conteúdo passa da altura "
                               "máxima de uma página");
    }
}

TEST(TemplateErrors, DamagedTemplatesFailCleanly)
{
    // Truncated and mutated copies of a good template: each one either prints or raises the
    // engine's error; nothing crashes, hangs or raises anything else.
    std::string good;
    {
        // Read in binary so the bytes reach loadFromText unchanged.
        std::ifstream in(dataPath("receipt.fr3"), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(good.empty());
    std::vector<std::string> damaged;
    // Prefixes cut every 7 bytes, starting with the empty text.
    for (std::size_t cut = 0; cut < good.size(); cut += 7)
        damaged.push_back(good.substr(0, cut));
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run makes the same damaged
    // copies.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const char replacements[] = "[]{}\":,.|'0-9eE \\\xC3\xFF";
    for (int i = 0; i < 1500; ++i) {
        std::string copy = good;
        // Each copy has 1 to 3 bytes replaced; sizeof - 1 leaves out the array's terminating NUL,
        // and the same position may be hit twice.
        for (int n = 1 + next() % 3; n > 0; --n)
            copy[next() % copy.size()] = replacements[next() % (sizeof replacements - 1)];
        damaged.push_back(std::move(copy));
    }
    Datasets data;
    data.fill(2);
    int printed = 0;
    // Any platform::Exception counts as a clean failure; any other exception escapes and fails the
    // test.
    for (const auto &text : damaged) {
        Report report;
        data.bind(report);
        try {
            report.loadFromText(text);
            report.prepare();
            // Counted only when both load and prepare succeed.
            ++printed;
        } catch (const platform::Exception &) {
        }
    }
    // Many mutations land in texts and still print; the whole file always did.
    EXPECT_GT(printed, 0);
}
