// Small well-formed NFC-e documents, written the ways XML allows (references in numbers and keys,
// comments, instructions and CDATA sections holding elements of their own, quoted values holding
// ">" and quotes, a namespace declaration inside a text, a document type whose internal subset
// hides another sale, attributes before an item's number), read through every road a document
// takes in the till: the emission's reconciliation, the document collection and the DANFE's
// datasets. Each road must give the values a standard XML parser gives. The same documents cut
// short at an element's boundary, or with their markup broken, which no standard parser reads,
// are refused on every road.

#include "DocumentCuts.h"
#include "IllFormedTags.h"
#include "PreviewCloser.h"
#include "StandardReading.h"

#include "app/emission/SaleAmounts.h"
#include "app/emission/SaleNFCeMatch.h"
#include "danfe/ModuleDFe.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "danfe/TFisNFeFRClass.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfNFeR.h"
#include "platform/Currency.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "tests/support/PlatformSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{

using fiscal::testing::FieldValues;
namespace fs = std::filesystem;

constexpr const char *Chave = "35250311222333000181650010000012341123456786";

const std::string Documento = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><NFe xmlns="http://www.portalfiscal.inf.br/nfe">)") +
                              R"(<infNFe Id="NFe)" + Chave + R"(" versao="4.00">
<ide><cUF>35</cUF><mod>65</mod><serie>1</serie><nNF>1234</nNF><dhEmi>2025-03-14T15:42:07-03:00</dhEmi><tpNF>1</tpNF><tpImp>4</tpImp><tpEmis>1</tpEmis><tpAmb>1</tpAmb><NFref><refNFe>35250311222333000181650010000011111123456786</refNFe></NFref></ide>
<emit><CNPJ>11222333000181</CNPJ><xNome>MERCEARIA SÃO JOÃO</xNome></emit>
<dest><CPF>71460238001</CPF><xNome>JOSÉ</xNome></dest>
<det nItem="1"><prod><cProd>1</cProd><xProd>CAFÉ 500G</xProd><CFOP>5102</CFOP><qCom>2.0000</qCom><vUnCom>25.40</vUnCom><vProd>50.80</vProd></prod></det>
<total><ICMSTot><vProd>50.80</vProd><vNF>50.80</vNF></ICMSTot></total>
<pag><detPag><tPag>01</tPag><vPag>50.80</vPag></detPag></pag>
<infAdic><infCpl>Obrigado</infCpl></infAdic>
</infNFe></NFe>
<protNFe versao="4.00"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFCE</verAplic><chNFe>)" +
                              Chave + R"(</chNFe><nProt>135250000123456</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>
</nfeProc>
)";

// Another sale, as a comment would hide it: no "--" in it.
const std::string CopiaEscondida = std::string("<nfeProc><NFe><infNFe Id=\"NFe") + Chave +
                                   "\" versao=\"4.00\"><ide><nNF>999</nNF></ide><det nItem=\"1\"><prod><qCom>9</qCom>"
                                   "<vProd>99.99</vProd></prod></det><total><ICMSTot><vNF>99.99</vNF></ICMSTot></total>"
                                   "</infNFe></NFe><protNFe><infProt><cStat>110</cStat></infProt></protNFe></nfeProc>";

struct Caso {
    const char *nome;
    std::vector<std::pair<std::string, std::string>> trocas; // what is written instead of what
};

const Caso Casos[] = {
    {"as written", {}},
    {"references in numbers",
     {{"<cStat>100", "<cStat>&#49;00"},
      {"<nNF>1234", "<nNF>&#x31;234"},
      {"<qCom>2.0000", "<qCom>&#50;&#46;0000"},
      {"<vUnCom>25.40", "<vUnCom>2&#x35;.40"},
      {"<vNF>50.80", "<vNF>&#53;0.80"},
      {"<vPag>50.80", "<vPag>50&#x2E;80"},
      {"<tPag>01", "<tPag>&#48;1"},
      {"T15:42", "T15&#58;42"}}},
    {"references in keys and codes",
     {{"Id=\"NFe3525", "Id=\"NFe&#51;525"},
      {"<chNFe>3525", "<chNFe>&#x33;525"},
      {"<refNFe>3525", "<refNFe>&#51;525"},
      {"<CPF>7146", "<CPF>&#55;146"}}},
    {"a comment holding elements",
     {{"<vNF>50.80", "<!-- nota &#45;&#45;><vNF>99.99</vNF> --><vNF>50.80"},
      {"<det nItem=\"1\">", "<!-- <det nItem=\"1\"><prod><qCom>9</qCom></prod></det> --><det nItem=\"1\">"}}},
    {"an instruction holding elements",
     {{"<qCom>2.0000", "<?pdv &#63;><qCom>9.0000</qCom>?><qCom>2.0000"},
      {"<cStat>100", "<?pdv <cStat>110</cStat> ?><cStat>100"}}},
    {"CDATA holding a value's blanks at its ends",
     {{"<xNome>MERCEARIA SÃO JOÃO</xNome>",
       "<xNome> <![CDATA[ MERCEARIA ]]>SÃO JOÃO<![CDATA[ ]]>\n</xNome>"}}},
    {"CDATA holding elements",
     {{"<verAplic>SP_NFCE</verAplic>", "<verAplic><![CDATA[SP &#93;]><cStat>110</cStat><![CDATA[]]></verAplic>"},
      {"<xProd>CAFÉ 500G</xProd>", "<xProd><![CDATA[CAFÉ <vProd>1.00</vProd> 500G]]></xProd>"}}},
    {"quoted values holding > and quotes",
     {{"<infNFe Id=", "<infNFe nota='&apos; Id=\"NFe35999999999999999999999999999999999999999999\" &apos;' Id="},
      {"<ide>", "<ide obs=\"a > b &quot;c&quot; 'd'\">"},
      {"<total>", "<total obs='&lt;/total>&lt;vNF>1.00&lt;/vNF>'>"}}},
    {"the layout's namespace inside a text and on an item",
     {{"<xProd>CAFÉ 500G", "<xProd>CABO xmlns=\"http://www.portalfiscal.inf.br/nfe\" 2M"},
      {"<infCpl>Obrigado", "<infCpl>Volte sempre xmlns=\"http://www.portalfiscal.inf.br/nfe\" "},
      {"<det nItem=\"1\">", "<det xmlns=\"http://www.portalfiscal.inf.br/nfe\" nItem=\"1\">"}}},
    {"a document type whose internal subset hides another sale behind short comments",
     {{"\n<nfeProc xmlns", "\n<!DOCTYPE nfeProc [<!ENTITY e '>'><!--> ]>" + CopiaEscondida +
                              " --><!---> ]><nfeProc> -->]>\n<nfeProc xmlns"}}},
    {"attributes before the item's number",
     {{"<det nItem=\"1\">",
       "<det xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\" obs='nItem=\"9\" >' nItem=\"1\">"}}},
};

std::string escrito(const Caso &c)
{
    std::string xml = Documento;
    for (const auto &[de, para] : c.trocas) {
        EXPECT_NE(xml.find(de), std::string::npos) << de;
        xml = platform::replaceAll(xml, de, para);
    }
    return xml;
}

std::int64_t numero(const FieldValues &v, const std::string &campo)
{
    const auto it = v.find(campo);
    EXPECT_NE(it, v.end()) << campo;
    return it == v.end() ? -1 : std::stoll(it->second);
}

double real(const FieldValues &v, const std::string &campo)
{
    const auto it = v.find(campo);
    EXPECT_NE(it, v.end()) << campo;
    return it == v.end() ? NAN : std::stod(it->second);
}

double dadoReal(const platform::report::Dataset &ds, std::string_view campo, int linha = 0)
{
    const auto *v = std::get_if<double>(&ds.value(linha, campo));
    return v == nullptr ? NAN : *v;
}

std::string dadoTexto(const platform::report::Dataset &ds, std::string_view campo, int linha = 0)
{
    const auto *v = std::get_if<std::string>(&ds.value(linha, campo));
    return v == nullptr ? "<sem texto>" : *v;
}

// One document through every road; a road that fails stops only this document.
void confere(const Caso &c)
{
    const std::string xml = escrito(c);
    const std::optional<FieldValues> padrao = fiscal::testing::standardValues(xml);
    ASSERT_TRUE(padrao.has_value()) << "not a well-formed document";
    const FieldValues &p = *padrao;
    ASSERT_EQ(p.at("protNFe.cStat"), "100");
    ASSERT_EQ(p.at("det.count"), "1");
    ASSERT_EQ(p.at("pag.count"), "1");

    // The emission's reconciliation.
    fiscal::TNFe lido;
    fiscal::TNFeR leitor(lido);
    leitor.Leitor().Arquivo = xml;
    ASSERT_NO_THROW(leitor.LerXml()) << "the NF-e reader";
    const FieldValues arvore = fiscal::testing::treeValues(lido);
    // Every field of the comparison is settled for these documents.
    ASSERT_EQ(p.size(), arvore.size());
    EXPECT_EQ(fiscal::testing::differences(p, arvore), "") << "the NF-e reader";
    const app::NFCeFacts fatos = app::readNFCe(xml);
    EXPECT_TRUE(fatos.authorised());
    EXPECT_EQ(fatos.totalCents, app::roundedCents(platform::Currency::fromUnits(numero(p, "total.vNF"))));
    EXPECT_DOUBLE_EQ(fatos.emitted, real(p, "ide.dEmi"));
    EXPECT_EQ(fatos.content.document, fiscal::FisUtil::OnlyNumber(p.at("dest.CNPJCPF")));
    ASSERT_EQ(fatos.content.items.size(), 1u);
    EXPECT_EQ(fatos.content.items[0].quantity, numero(p, "det[0].qCom"));
    EXPECT_EQ(fatos.content.items[0].unitCents, app::roundedCents(real(p, "det[0].vUnCom")));
    EXPECT_EQ(fatos.content.items[0].totalCents,
              app::roundedCents(platform::Currency::fromUnits(numero(p, "det[0].vProd"))));
    ASSERT_EQ(fatos.content.payments.size(), 1u);
    EXPECT_EQ(static_cast<int>(fatos.content.payments[0].kind), numero(p, "pag[0].tPag"));
    EXPECT_EQ(fatos.content.payments[0].cents,
              app::roundedCents(platform::Currency::fromUnits(numero(p, "pag[0].vPag"))));

    // The document collection.
    danfe::TFisNFe componente;
    ASSERT_NO_THROW(componente.NotasFiscais().LoadFromString(xml)) << "the collection";
    ASSERT_EQ(componente.NotasFiscais().Count(), 1);
    const fiscal::TNFe &doc = componente.NotasFiscais()[0].NFe();
    EXPECT_EQ(fiscal::testing::differences(p, fiscal::testing::treeValues(doc)), "") << "the collection";

    // The DANFE: the key the receipt shows and its PDF is named after, the amount to pay,
    // the quantity and the protocol's line.
    danfe::TFisNFeDANFEFR danfe;
    danfe.dmDanfe().setNFe(&doc);
    danfe.dmDanfe().CarregaDadosNFe();
    EXPECT_EQ(dadoTexto(danfe.dmDanfe().DataSet("Identificacao"), "Id"),
              fiscal::FisUtil::OnlyNumber(p.at("infNFe.ID")));
    EXPECT_DOUBLE_EQ(dadoReal(danfe.dmDanfe().DataSet("CalculoImposto"), "VNF"),
                     static_cast<double>(numero(p, "total.vNF")) / 10000);
    ASSERT_EQ(danfe.dmDanfe().DataSet("DadosProdutos").rowCount(), 1);
    EXPECT_DOUBLE_EQ(dadoReal(danfe.dmDanfe().DataSet("DadosProdutos"), "QCom"),
                     static_cast<double>(numero(p, "det[0].qCom")) / 10000);
    EXPECT_EQ(dadoTexto(danfe.dmDanfe().DataSet("Parametros"), "Contingencia_Descricao"),
              "PROTOCOLO DE AUTORIZAÇÃO DE USO");
}

// The reading error of a road, "" when it reads the text.
std::string erroDe(const std::function<void()> &estrada)
{
    try {
        estrada();
    } catch (const platform::Exception &e) {
        return e.what();
    }
    return "";
}

// The NF-e reader's reading error; "" when it reads the text.
std::string erroDoLeitor(const std::string &xml)
{
    fiscal::TNFe lido;
    fiscal::TNFeR leitor(lido);
    leitor.Leitor().Arquivo = xml;
    return erroDe([&] { leitor.LerXml(); });
}

// A text that is not one whole, well-formed document through the roads that read it: each refuses
// it with a reading error that says what is wrong, never a value. The collection's error.
std::string recusadoAoLer(const std::string &xml)
{
    const auto diz = [](const std::string &erro) {
        return erro.starts_with("XML incompleto: ") || erro.starts_with("XML malformado: ");
    };
    fiscal::TNFe lido;
    fiscal::TNFeR leitor(lido);
    leitor.Leitor().Arquivo = xml;
    const std::string erro = erroDe([&] { leitor.LerXml(); });
    EXPECT_TRUE(diz(erro)) << "the reader: " << erro;

    // The emission's lookup: its reading raises, and the emission takes it for a failed download.
    EXPECT_EQ(erroDe([&] { app::readNFCe(xml); }), erro) << "the emission's lookup";

    danfe::TFisNFe componente;
    const std::string daColecao = erroDe([&] { componente.NotasFiscais().LoadFromString(xml); });
    EXPECT_TRUE(diz(daColecao)) << "the collection: " << daColecao;
    EXPECT_EQ(componente.NotasFiscais().Count(), 0) << "the collection";
    return daColecao;
}

// The receipt and F7's print of `xml`: nothing reaches the printer, and the operator reads why, as
// the collection says it. `pasta` holds the file the print module is given.
void naoImpresso(const std::string &xml, const fs::path &pasta, const std::string &daColecao)
{
    const fs::path arquivo = pasta / "nfce.xml";
    const fs::path saida = pasta / "recibo.pdf";
    std::ofstream(arquivo, std::ios::binary) << xml;
    EXPECT_EQ(erroDe([&] { danfe::ImprimirDanfe(arquivo.string(), saida.string(), "loja", "DANFE"); }), daColecao)
        << "the print";
    EXPECT_FALSE(fs::exists(saida)) << "the print";
}

// A text that is not one whole document through every road, the print included.
void recusado(const std::string &xml, const fs::path &pasta)
{
    EXPECT_FALSE(fiscal::testing::standardValues(xml).has_value()) << "a standard parser reads it";
    naoImpresso(xml, pasta, recusadoAoLer(xml));
}

// Every cut of `xml` at an element's boundary, refused on every road.
void cadaCorteRecusado(const std::string &xml)
{
    const fs::path pasta = fs::temp_directory_path() / ("pdv-cortes-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const std::vector<std::size_t> cortes = fiscal::testing::elementBoundaries(xml);
    ASSERT_GT(cortes.size(), 100u);
    for (const std::size_t corte : cortes) {
        SCOPED_TRACE("cut before: " + xml.substr(corte, 40));
        recusado(xml.substr(0, corte), pasta);
    }
    fs::remove_all(pasta);
}

} // namespace

TEST(StandardXmlReading, EveryRoadReadsWhatAStandardParserReads)
{
    for (const Caso &c : Casos) {
        SCOPED_TRACE(c.nome);
        confere(c);
    }
}

// The comparison itself tells a wrong reading: a reference read as its digits, or a commented
// element taken for a field, is a difference, named.
TEST(StandardXmlReading, TheComparisonNamesWhatDiffers)
{
    const std::string xml = platform::replaceAll(Documento, "<cStat>100", "<cStat>&#49;00");
    const std::optional<FieldValues> padrao = fiscal::testing::standardValues(xml);
    ASSERT_TRUE(padrao.has_value());
    fiscal::TNFe lido;
    fiscal::TNFeR leitor(lido);
    leitor.Leitor().Arquivo = xml;
    leitor.LerXml();
    FieldValues arvore = fiscal::testing::treeValues(lido);
    arvore["protNFe.cStat"] = "4900";
    arvore["total.vNF"] = "999900";
    EXPECT_EQ(fiscal::testing::differences(*padrao, arvore),
              "protNFe.cStat: 4900, a standard parser reads 100\n"
              "total.vNF: 999900, a standard parser reads 508000\n");

    // Not well-formed, so no parser's reading to compare with.
    EXPECT_FALSE(fiscal::testing::standardValues(platform::replaceAll(Documento, "JOSÉ", "JOS&Eacute;")));
    EXPECT_FALSE(fiscal::testing::standardValues(platform::replaceAll(Documento, "JOSÉ", "JOS&#0;")));
    EXPECT_FALSE(fiscal::testing::standardValues(platform::replaceAll(Documento, "</dest>", "")));
}

// A document cut short at any element's boundary is a reading error on every road: the reader,
// the emission's lookup, the collection and the print never give a value from it.
TEST(StandardXmlReading, EveryCutAtAnElementBoundaryIsRefusedOnEveryRoad)
{
    cadaCorteRecusado(Documento);
}

// The NFC-e as the simulated fiscal-document service stores it, downloaded as the till downloads
// it, cut at every element's boundary.
TEST(StandardXmlReading, EveryCutOfTheServicesNFCeIsRefusedOnEveryRoad)
{
    const testsupport::PlatformSim &sim = testsupport::PlatformSim::shared();
    sim.reset();
    const nlohmann::ordered_json venda = {
        {"number", 4321},
        {"total", 50.80},
        {"customer", "71460238001"},
        {"products",
         {{{"id", 123}, {"name", "CAFÉ TORRADO 500G"}, {"ammount", 2}, {"price", 18.9}},
          {{"id", 457}, {"name", "AÇÚCAR & CIA 1KG"}, {"ammount", 3}, {"price", 4.59}, {"cST", "60"}}}},
        {"payment",
         {{{"payment", "fpDinheiro"}, {"value", 25.0}},
          {{"payment", "fpCartaoCredito"}, {"value", 27.57}, {"band", "bcMasterCard"}, {"aut", "A1B2C3"}}}},
        {"obs", "Volte sempre"},
    };
    ASSERT_EQ(sim.otherSale(venda)["stat"], 100);
    const nlohmann::ordered_json documentos = sim.documents();
    ASSERT_EQ(documentos.size(), 1u);
    const std::string chave = documentos[0]["key"];

    const fs::path pasta = fs::temp_directory_path() / ("pdv-nfce-servico-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const std::string arquivo = (pasta / "nfce.xml").string();
    ASSERT_TRUE(danfe::DownloadXML(sim.dfeBaseUrl(), chave, arquivo, chave.substr(6, 14), "20" + chave.substr(2, 4)));
    std::ifstream in(arquivo, std::ios::binary);
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove_all(pasta);

    // Whole, it reads on every road.
    const app::NFCeFacts fatos = app::readNFCe(xml);
    ASSERT_TRUE(fatos.authorised());
    ASSERT_EQ(fatos.content.items.size(), 2u);
    ASSERT_EQ(fatos.totalCents, 5157);
    danfe::TFisNFe componente;
    ASSERT_TRUE(componente.NotasFiscais().LoadFromString(xml));

    cadaCorteRecusado(xml);
}

// The document with each of its bytes up to the root's end written as another character that XML
// gives a meaning to, one at a time: what a standard parser refuses, no road that decides or prints
// reads; what the reader reads of the rest, it reads as the parser does. (Past the root's end the
// collection would keep the document before what it refuses, as it keeps every document before a
// cut one.)
TEST(StandardXmlReading, NoRoadReadsASpellingAStandardParserRefuses)
{
    std::size_t recusados = 0;
    for (std::size_t i = 0; i <= Documento.rfind('>'); ++i) {
        for (const char c : std::string_view("<>\"'=/!? x")) {
            if (Documento[i] == c)
                continue;
            std::string xml = Documento;
            xml[i] = c;
            SCOPED_TRACE("at " + std::to_string(i) + ": " + xml.substr(i < 30 ? 0 : i - 30, 60));
            if (fiscal::testing::standardRefuses(xml)) {
                ++recusados;
                recusadoAoLer(xml);
                continue;
            }
            fiscal::TNFe lido;
            fiscal::TNFeR leitor(lido);
            leitor.Leitor().Arquivo = xml;
            const std::optional<FieldValues> padrao = fiscal::testing::standardValues(xml);
            if (padrao && erroDe([&] { leitor.LerXml(); }).empty()) {
                EXPECT_EQ(fiscal::testing::differences(*padrao, fiscal::testing::treeValues(lido)), "");
            }
        }
    }
    // Most of them break the markup somewhere.
    EXPECT_GT(recusados, Documento.size() * 3);
}

// A character XML forbids, written in place of any byte of the document or after it, whatever it
// stands in (a text, a tag, an attribute's value, a comment, the declaration): no road reads the
// document, and each says which character and where; the print prints nothing. Read as it stood,
// a NUL in place of the total's first digit was 0,80 of 50,80, and one inside the status 100 read
// as 100.
TEST(StandardXmlReading, ACharacterXmlForbidsIsRefusedOnEveryRoad)
{
    using namespace std::literals;
    const PreviewCloser previews;
    const fs::path pasta = fs::temp_directory_path() / ("pdv-proibidos-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    for (const std::string_view proibido : {"\0"sv, "\x1b"sv, "\x01"sv, "\xEF\xBF\xBE"sv}) {
        for (std::size_t i = 0; i <= Documento.rfind('>'); ++i) {
            // A character beyond ASCII is one only in a text that stays UTF-8: not in place of a
            // byte of another such character, nor of the declaration that says the encoding.
            if (proibido.size() > 1 &&
                (i < Documento.find("?>") || static_cast<unsigned char>(Documento[i]) >= 0x80))
                continue;
            std::string xml = Documento;
            xml.replace(i, 1, proibido);
            SCOPED_TRACE("at " + std::to_string(i) + ": " + Documento.substr(i < 30 ? 0 : i - 30, 60));
            // The collection may cut the text before the character, and refuse the piece for what
            // it lacks; the reader, which reads the whole text, names the character.
            recusadoAoLer(xml);
            const std::string erro = erroDoLeitor(xml);
            EXPECT_NE(erro.find(" não permitido em XML (linha "), std::string::npos) << erro;
        }
        // After the document, it is no blank that ends the text: the collection raises, keeping
        // the document before it as it keeps every document before one it refuses, and the print
        // prints nothing.
        SCOPED_TRACE("after the document");
        const std::string depois = Documento + std::string(proibido) + "\n";
        EXPECT_NE(erroDoLeitor(depois).find(" não permitido em XML (linha "), std::string::npos);
        danfe::TFisNFe componente;
        const std::string daColecao = erroDe([&] { componente.NotasFiscais().LoadFromString(depois); });
        EXPECT_NE(daColecao.find(" não permitido em XML (linha 1, coluna 1)"), std::string::npos) << daColecao;
        naoImpresso(depois, pasta, daColecao);
    }
    fs::remove_all(pasta);
}

// Every spelling of the shared table of ill-formed shapes (a tag XML does not allow, a character it
// forbids in the total, the number, the status, the key) through every road, the print included:
// each refuses the sample's NFC-e saying what is wrong and where, as a standard parser that judges
// all of XML does (pugixml lets some of them pass).
TEST(StandardXmlReading, EveryIllFormedSpellingIsRefusedOnEveryRoad)
{
    const PreviewCloser previews;
    const std::string nfce = platform::loadTextFile(PDV_SOURCE_DIR "/tests/fiscal/data/nfce-autorizada.xml");
    const fs::path pasta = fs::temp_directory_path() / ("pdv-mal-formados-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    for (const fiscal::testing::IllFormedSpelling &c : fiscal::testing::illFormedSpellings()) {
        SCOPED_TRACE(c.name);
        const std::string xml = fiscal::testing::spelt(nfce, c);
        ASSERT_NE(xml, nfce);
        EXPECT_EQ(erroDoLeitor(xml), c.message);
        naoImpresso(xml, pasta, recusadoAoLer(xml));
    }
    fs::remove_all(pasta);
}
