// Small well-formed NFC-e documents, written the ways XML allows (references in numbers and keys,
// comments, instructions and CDATA sections holding elements of their own, quoted values holding
// ">" and quotes, a namespace declaration inside a text), read through every road a document takes
// in the till: the emission's reconciliation, the document collection and the DANFE's datasets.
// Each road must give the values a standard XML parser gives.

#include "StandardReading.h"

#include "app/SaleAmounts.h"
#include "app/SaleNFCeMatch.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "danfe/TFisNFeFRClass.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfNFeR.h"
#include "platform/Currency.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using fiscal::testing::FieldValues;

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
    {"CDATA holding elements",
     {{"<verAplic>SP_NFCE</verAplic>", "<verAplic><![CDATA[SP &#93;]><cStat>110</cStat><![CDATA[]]></verAplic>"},
      {"<xProd>CAFÉ 500G</xProd>", "<xProd><![CDATA[CAFÉ <vProd>1.00</vProd> 500G]]></xProd>"}}},
    {"quoted values holding > and quotes",
     {{"<infNFe Id=", "<infNFe nota='&apos; Id=\"NFe35999999999999999999999999999999999999999999\" &apos;' Id="},
      {"<ide>", "<ide obs=\"a > b &quot;c&quot; 'd'\">"},
      {"<total>", "<total obs='</total><vNF>1.00</vNF>'>"}}},
    {"the layout's namespace inside a text and on an item",
     {{"<xProd>CAFÉ 500G", "<xProd>CABO xmlns=\"http://www.portalfiscal.inf.br/nfe\" 2M"},
      {"<infCpl>Obrigado", "<infCpl>Volte sempre xmlns=\"http://www.portalfiscal.inf.br/nfe\" "},
      {"<det nItem=\"1\">", "<det xmlns=\"http://www.portalfiscal.inf.br/nfe\" nItem=\"1\">"}}},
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
