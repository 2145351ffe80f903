/*
 * Checks that readAtPlaces agrees with the full tree reader TNFeR over sample files and generated
 * documents; readAtPlaces reads an NF-e's fields at fixed places of an XmlIndex built from the
 * text, and TNFeR fills a TNFe. It then edits one sample at a time. The edits show that each field
 * is taken only from its exact element path and letter case, that extra nesting moves a field out
 * of its place, and that an element inside a field throws. Last it checks the NFeKeys helpers:
 * splitting an access key into its numbering, the check digit, matching a key against an own NF-e,
 * padding a CPF, listing disagreements and classing protocol statuses.
 */
#include "fiscal/NFeAtPlaces.h"

#include "GeneratedDocuments.h"
#include "fiscal/FisUtil.h"
#include "fiscal/NFeKeys.h"
#include "fiscal/nfNFeR.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fiscal
{
namespace
{

// Loads a sample's whole text from the folder that the PDV_TEST_DATA_DIR macro names.
std::string amostra(const char *nome)
{
    return platform::loadTextFile(std::string(PDV_TEST_DATA_DIR) + "/" + nome);
}

// Replaces only the first occurrence of de. If de is missing, the test fails naming it and the
// text comes back unchanged, so the rest of the test still runs.
std::string trocado(std::string texto, const std::string &de, const std::string &para)
{
    const std::size_t p = texto.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    return p == std::string::npos ? texto : texto.replace(p, de.size(), para);
}

// A valid document reads at its places what the document tree reads: the two readings differ only
// on what no valid document holds.
TEST(NFeAtPlaces, AValidDocumentReadsAsTheTreeReadsIt)
{
    std::vector<std::pair<std::string, std::string>> documentos;
    for (const char *nome :
         {"nfce-autorizada.xml", "nfce-comentarios-cdata.xml", "nfce-referencias.xml",
          "nfce-v310-pagamentos.xml", "nfe-transporte-cobranca.xml", "nfe-v200-referencias.xml"})
        documentos.emplace_back(nome, amostra(nome));
    // The generated documents push the item and payment counts past those of the samples.
    documentos.emplace_back("100 items", testing::generatedNFCe(100));
    documentos.emplace_back("60 payments", testing::generatedPayments(60));
    for (const auto &[nome, xml] : documentos) {
        SCOPED_TRACE(nome);
        TNFe nfe;
        TNFeR leitor(nfe);
        // The tree reader reads from the text set on its Leitor, so the text must be set before
        // LerXml.
        leitor.Leitor().Arquivo = xml;
        ASSERT_NO_THROW(leitor.LerXml());
        const NFeAtPlaces lido = readAtPlaces(XmlIndex(xml));
        // The tree keeps the ID attribute with its letters; OnlyNumber strips them, so both sides
        // are bare digits.
        EXPECT_EQ(lido.key, FisUtil::OnlyNumber(nfe.infNFe.ID));
        EXPECT_EQ(lido.numbering, numberingOf(nfe));
        EXPECT_DOUBLE_EQ(lido.emitted, nfe.Ide.dEmi);
        EXPECT_EQ(lido.recipient, FisUtil::OnlyNumber(nfe.Dest.CNPJCPF));
        EXPECT_EQ(lido.additionalInformation, nfe.InfAdic.infCpl);
        // ASSERT rather than EXPECT: with unequal sizes the loop below would index past the end of
        // lido.items.
        ASSERT_EQ(lido.items.size(), static_cast<std::size_t>(nfe.Det.Count()));
        for (int i = 0; i < nfe.Det.Count(); ++i) {
            EXPECT_EQ(lido.items[i].quantity, nfe.Det[i].Prod.qCom) << i;
            EXPECT_DOUBLE_EQ(lido.items[i].unitPrice, nfe.Det[i].Prod.vUnCom) << i;
            EXPECT_EQ(lido.items[i].total, nfe.Det[i].Prod.vProd) << i;
        }
        ASSERT_EQ(lido.payments.size(), static_cast<std::size_t>(nfe.pag.Count()));
        for (int i = 0; i < nfe.pag.Count(); ++i) {
            EXPECT_EQ(lido.payments[i].kind, nfe.pag[i].tPag) << i;
            EXPECT_EQ(lido.payments[i].amount, nfe.pag[i].vPag) << i;
        }
        EXPECT_EQ(lido.total, nfe.Total.ICMSTot.vNF);
        // The protocol side of the tree is compared through keysOf, which derives hasProtocol and
        // protocolKey from the read TNFe.
        const NFeKeys chaves = keysOf(nfe);
        EXPECT_EQ(lido.hasProtocol, chaves.hasProtocol);
        EXPECT_EQ(lido.protocolKey, chaves.protocolKey);
        EXPECT_EQ(lido.protocolStatus, nfe.procNFe.cStat);
    }
}

// Each field is the one at its place, by its exact name: what stands elsewhere, or is spelt in
// another letter case, is not it, though the tree takes the first it finds.
TEST(NFeAtPlaces, EachFieldIsTheOneAtItsPlace)
{
    const std::string xml = amostra("nfce-autorizada.xml");
    const NFeAtPlaces original = readAtPlaces(XmlIndex(xml));
    ASSERT_EQ(original.numbering.number, 1234);
    ASSERT_EQ(original.protocolStatus, 100);
    const std::string chave = original.key;
    // A second well-formed key, planted as a decoy that must not be picked up.
    const std::string outra = "35250311222333000181650010000012351123456781";

    const auto le = [](const std::string &texto) { return readAtPlaces(XmlIndex(texto)); };
    // Each edit plants a decoy of the same name in another letter case just before the real
    // element, and the result must stay the sample's. Here the number stays 1234 although NNF
    // holds 9000.
    EXPECT_EQ(le(trocado(xml, "<nNF>", "<NNF>9000</NNF><nNF>")).numbering.number, 1234);
    EXPECT_EQ(le(trocado(xml, "<cUF>", "<CUF>33</CUF><cUF>")).numbering.cUF, 35);
    EXPECT_EQ(le(trocado(xml, "<CNPJ>11222333000181", "<cnpj>44555666000181</cnpj><CNPJ>11222333000181"))
                  .numbering.cnpj,
              "11222333000181");
    EXPECT_EQ(le(trocado(xml, "<chNFe>", "<CHNFE>" + outra + "</CHNFE><chNFe>")).protocolKey, chave);
    EXPECT_EQ(le(trocado(xml, "<cStat>100", "<CSTAT>539</CSTAT><cStat>100")).protocolStatus, 100);
    EXPECT_EQ(le(trocado(xml, "<vNF>50.80", "<VNF>9.99</VNF><vNF>50.80")).total, original.total);
    EXPECT_EQ(le(trocado(xml, "<infAdic>", "<infAdic><INFCPL>outra</INFCPL>")).additionalInformation,
              original.additionalInformation);
    // A field of the right name one level too deep is not at its place, and neither is a group: a
    // referenced document's series is not the document's own.
    EXPECT_EQ(le(amostra("nfe-brancos-nas-tags.xml")).numbering.series, 0);
    // Wrapping nNF in an extra element leaves no nNF at its place, so the number reads as 0 rather
    // than 1234.
    EXPECT_EQ(le(trocado(xml, "<nNF>1234</nNF>", "<x><nNF>1234</nNF></x>")).numbering.number, 0);
    EXPECT_FALSE(
        le(trocado(trocado(xml, "<protNFe", "<x><protNFe"), "</protNFe>", "</protNFe></x>")).hasProtocol);
    // A protocol is there when its element is, whatever it holds.
    const NFeAtPlaces semSituacao =
        le(trocado(trocado(xml, "<cStat>100</cStat>", ""), "<chNFe>" + chave, "<chNFe>x"));
    EXPECT_TRUE(semSituacao.hasProtocol);
    // A chNFe holding x reads as an empty protocolKey, and the missing cStat reads as 0.
    EXPECT_EQ(semSituacao.protocolKey, "");
    EXPECT_EQ(semSituacao.protocolStatus, 0);
    // A field holding elements is no field.
    EXPECT_THROW(le(trocado(xml, "<nNF>1234</nNF>", "<nNF>12<b/>34</nNF>")), platform::EConvertError);
}

// Which NF-e an access key names, and which one a document's own numbering is.
TEST(NFeKeys, AKeyNamesItsStateIssuerModelSeriesAndNumber)
{
    // Read left to right, 35 is the state, and four digits later come the fourteen of the CNPJ.
    // Then come model 65, series 001 and number 000001234, as the expected numbering below shows;
    // the final 6 is the check digit.
    const std::string chave = "35250311222333000181650010000012341123456786";
    const std::optional<NFeNumbering> n = numberingOfKey(chave);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, (NFeNumbering{35, "11222333000181", 65, 1, 1234}));
    EXPECT_TRUE(checkDigitRight(chave));
    // Rejected inputs: empty, a letter, the key with its last digit dropped (43 digits), with a
    // digit added (45), and with its check digit replaced by a letter.
    for (const char *naoChave :
         {"", "x", "3525031122233300018165001000001234112345678",
          "352503112223330001816500100000123411234567860", "3525031122233300018165001000001234112345678a"}) {
        SCOPED_TRACE(naoChave);
        EXPECT_FALSE(numberingOfKey(naoChave).has_value());
        EXPECT_FALSE(checkDigitRight(naoChave));
    }

    // The CNPJ is given with punctuation, yet the own-key case below still names the key.
    const OwnNFe propria{35, "11.222.333/0001-81", 65, 1, 1234};
    // A series not yet known (nullopt) or a state of 0 still names the key. Any other differing
    // part, a wrong check digit, an empty or non-key text, or the NFe prefix makes keyNames false.
    const struct Caso {
        const char *nome;
        std::string chave;
        OwnNFe propria;
        bool nomeia;
    } casos[] = {
        {"its own key", chave, propria, true},
        {"its series not known yet", chave, {35, "11222333000181", 65, std::nullopt, 1234}, true},
        {"its state not known", chave, {0, "11222333000181", 65, 1, 1234}, true},
        {"another number", chave, {35, "11222333000181", 65, 1, 1235}, false},
        {"another issuer", chave, {35, "44555666000181", 65, 1, 1234}, false},
        {"another state", chave, {33, "11222333000181", 65, 1, 1234}, false},
        {"another model", chave, {35, "11222333000181", 55, 1, 1234}, false},
        {"another series", chave, {35, "11222333000181", 65, 2, 1234}, false},
        {"a wrong check digit", "35250311222333000181650010000012341123456787", propria, false},
        {"no key", "", propria, false},
        {"a text that is no key", "x", propria, false},
        {"a key with its prefix", "NFe" + chave, propria, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(keyNames(c.chave, c.propria), c.nomeia);
    }

    // A CPF stands in the key after three zeros.
    EXPECT_EQ(keyCnpj("529.982.247-25"), "00052998224725");
    // An empty document number gives an empty result, not fourteen zeros.
    EXPECT_EQ(keyCnpj(""), "");

    EXPECT_EQ(disagreements(*n, *n), std::vector<std::string>{});
    // One message per differing field, in the order UF, CNPJ, model, series, number, each giving
    // the document's value and then the key's.
    EXPECT_EQ(disagreements({33, "44555666000181", 55, 2, 9000}, *n),
              (std::vector<std::string>{"UF 33 (a chave diz 35)",
                                        "CNPJ do emitente 44555666000181 (a chave diz 11222333000181)",
                                        "modelo 55 (a chave diz 65)", "série 2 (a chave diz 1)",
                                        "número 9000 (a chave diz 1234)"}));
    // An empty CNPJ is reported as nenhum and still counts as a disagreement.
    EXPECT_EQ(disagreements({35, "", 65, 1, 1234}, *n),
              std::vector<std::string>{"CNPJ do emitente nenhum (a chave diz 11222333000181)"});

    // 100 and 150 authorise; 101, 135, 151 and 155 cancel; the other statuses tested are neither,
    // and none of these is both.
    for (const int situacao : {100, 150})
        EXPECT_TRUE(authorisingStatus(situacao) && !cancellingStatus(situacao)) << situacao;
    for (const int situacao : {101, 135, 151, 155})
        EXPECT_TRUE(cancellingStatus(situacao) && !authorisingStatus(situacao)) << situacao;
    for (const int situacao : {0, 110, 204, 301, 539})
        EXPECT_FALSE(authorisingStatus(situacao) || cancellingStatus(situacao)) << situacao;
}

} // namespace
} // namespace fiscal
