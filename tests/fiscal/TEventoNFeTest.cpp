/*
 * Tests reading NF-e events. TEventoNFe loads a file path or a text and appends one item per load;
 * each item holds the event as sent (InfEvento with its detEvento), its signature and the
 * authority's registration (RetInfEvento). TRetEventoNFe reads a return from the text set on
 * Leitor.Arquivo before LerXml and keeps every registration in retEvento. The cases cover a
 * processed cancellation, a correction letter from a Windows-1252 file, the fixed
 * conditions-of-use text, and batch returns from three registrations up to thousands. They also
 * cover fields derived from the key, the event type table, and texts that are cut, malformed or
 * not events, which must read as false.
 */
#include "fiscal/TEventoNFe.h"

#include "DocumentCuts.h"
#include "GeneratedDocuments.h"
#include "IllFormedTags.h"
#include "fiscal/TRetEventoNFe.h"
#include "fiscal/nfAuxiliar.h"
#include "platform/DateTime.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fiscal
{
namespace
{

using platform::encodeDateTime;

// A well-formed key whose leading 35 is the state that getcOrgao falls back to.
const std::string chave = "35240511222333000181650010000001231123456788";

// Gives a path, not the text, because LerXML takes a file name.
std::string dados(const char *nome)
{
    return std::string(PDV_TEST_DATA_DIR) + "/" + nome;
}

// An event as sent, built around the given infEvento content.
std::string evento(const std::string &infEvento)
{
    // The Id is fixed at ID1; only the infEvento body varies between cases.
    return "<evento versao=\"1.00\"><infEvento Id=\"ID1\">" + infEvento + "</infEvento></evento>";
}

TEST(TEventoNFe, ProcessedCancellation)
{
    TEventoNFe eventos;
    ASSERT_TRUE(eventos.LerXML(dados("procEventoNFe-cancelamento.xml")));
    ASSERT_EQ(eventos.Evento.Count(), 1);
    const auto &item = eventos.Evento.Items(0);

    const auto &inf = item.InfEvento;
    // The id is ID, then the event code 110111, the key and the sequence 01, joined.
    EXPECT_EQ(inf.id, "ID1101113524051122233300018165001000000123112345678801");
    EXPECT_EQ(inf.getcOrgao(), 35);
    EXPECT_EQ(inf.tpAmb, taHomologacao);
    EXPECT_EQ(inf.CNPJ, "11222333000181");
    EXPECT_EQ(inf.chNFe, chave);
    EXPECT_TRUE(nfAuxiliar::ValidarChave(inf.chNFe));
    EXPECT_EQ(inf.dhEvento, encodeDateTime(2024, 5, 14, 10, 20, 30, 0));
    EXPECT_EQ(inf.tpEvento, teCancelamento);
    EXPECT_EQ(inf.nSeqEvento, 1);
    // The version is kept as a number text, so 1.00 reads as 1.
    EXPECT_EQ(inf.versaoEvento, "1");
    EXPECT_EQ(inf.getDescEvento(), "Cancelamento");
    EXPECT_EQ(inf.getTipoEvento(), "110111");
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(inf.tpEvento), "CANCELAMENTO DE NF-e");

    // A UTF-8 file without a byte-order mark keeps its accents.
    EXPECT_EQ(inf.detEvento.xJust, "Cliente desistiu da compra após a emissão");
    EXPECT_EQ(inf.detEvento.nProt, "135240000012345");
    EXPECT_EQ(inf.detEvento.xCondUso(), TDetEvento::CondicaoUsoPadrao);
    EXPECT_EQ(inf.detEvento.descEvento, "");

    EXPECT_EQ(item.signature.URI, "#ID1101113524051122233300018165001000000123112345678801");
    EXPECT_EQ(item.signature.DigestValue, "Q2FuY2VsYW1lbnRvRGlnZXN0MDE=");
    EXPECT_EQ(item.signature.SignatureValue, "U2lnbmF0dXJlT2ZUaGVDYW5jZWxsYXRpb24=");
    EXPECT_EQ(item.signature.X509Certificate, "TUlJQ2VydGlmaWNhdGVPZlRoZVNob3A=");

    const auto &ret = item.RetInfEvento;
    EXPECT_EQ(ret.Id, "ID135240000067890");
    EXPECT_EQ(ret.tpAmb, taHomologacao);
    EXPECT_EQ(ret.verAplic, "SP_EVENTOS_PL_100");
    EXPECT_EQ(ret.cOrgao, 35);
    EXPECT_EQ(ret.cStat, 135);
    EXPECT_EQ(ret.xMotivo, "Evento registrado e vinculado a NF-e");
    EXPECT_EQ(ret.chNFe, chave);
    EXPECT_EQ(ret.tpEvento, teCancelamento);
    EXPECT_EQ(ret.xEvento, "Cancelamento registrado");
    EXPECT_EQ(ret.nSeqEvento, 1);
    EXPECT_EQ(ret.dhRegEvento, encodeDateTime(2024, 5, 14, 10, 20, 45, 0));
    EXPECT_EQ(ret.nProt, "135240000067890");
    // XML keeps only the registration's own infEvento element, from its opening tag to its closing
    // one, with nothing of the event as sent.
    EXPECT_EQ(ret.XML.rfind("<infEvento Id=\"ID135240000067890\">", 0), 0u);
    EXPECT_TRUE(ret.XML.ends_with("</infEvento>"));
    EXPECT_EQ(ret.XML.find("<evento"), std::string::npos);
}

TEST(TEventoNFe, CorrectionLetterFromWindows1252File)
{
    TEventoNFe eventos;
    // The file is in Windows-1252; the accented texts below must compare equal to the UTF-8
    // literals.
    ASSERT_TRUE(eventos.LerXML(dados("procEventoNFe-cce.xml")));
    ASSERT_EQ(eventos.Evento.Count(), 1);
    const auto &item = eventos.Evento.Items(0);

    EXPECT_EQ(item.InfEvento.tpEvento, teCCe);
    EXPECT_EQ(item.InfEvento.getDescEvento(), "Carta de Correcao");
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(item.InfEvento.tpEvento), "CARTA DE CORREÇÃO ELETRÔNICA");
    EXPECT_EQ(item.InfEvento.detEvento.xCorrecao, "Endereço do destinatário: Rua das Acácias, 45 & fundos");
    EXPECT_EQ(item.InfEvento.detEvento.xCondUso(), "Condições de uso acordadas com o destinatário");
    // No CNPJ in the registration: the CPF stands in its place.
    EXPECT_EQ(item.RetInfEvento.CNPJDest, "11144477735");
    EXPECT_EQ(item.RetInfEvento.emailDest, "cliente@example.com.br");
    EXPECT_EQ(item.RetInfEvento.xEvento, "Carta de Correção registrada");
}

TEST(TEventoNFe, ConditionsOfUseFallBackToTheFixedText)
{
    struct Caso {
        const char *detEvento;
        std::string esperado;
    } casos[] = {
        {"<xCorrecao>Troca do CFOP</xCorrecao><xCondUso>Texto proprio</xCondUso>", "Texto proprio"},
        {"<xCorrecao>Troca do CFOP</xCorrecao>", TDetEvento::CondicaoUsoPadrao},
        {"<xCorrecao>Troca do CFOP</xCorrecao><xCondUso>   </xCondUso>", TDetEvento::CondicaoUsoPadrao},
    };
    // Each case wraps a correction letter (110110) in a minimal event, and only xCondUso varies.
    // An event's own text is kept, while a missing or blank text gives the fixed default.
    for (const auto &c : casos) {
        TEventoNFe eventos;
        EXPECT_TRUE(eventos.LerXMLFromString(evento("<tpEvento>110110</tpEvento><detEvento versao=\"1.00\">" +
                                                    std::string(c.detEvento) + "</detEvento>")));
        ASSERT_EQ(eventos.Evento.Count(), 1);
        EXPECT_EQ(eventos.Evento.Items(0).InfEvento.detEvento.xCondUso(), c.esperado) << c.detEvento;
        EXPECT_EQ(eventos.Evento.Items(0).InfEvento.detEvento.xCorrecao, "Troca do CFOP");
    }

    // A TDetEvento never read has an empty xCondUso. Setting an empty text stores the long fixed
    // text instead, whose start and end are checked.
    TDetEvento novo;
    EXPECT_EQ(novo.xCondUso(), "");
    novo.setxCondUso("");
    EXPECT_EQ(novo.xCondUso().rfind("A Carta de Correcao e disciplinada pelo paragrafo 1o-A", 0), 0u);
    EXPECT_TRUE(novo.xCondUso().ends_with("III - a data de emissao ou de saida."));
}

TEST(TEventoNFe, BatchReturnKeepsOnlyTheFirstRegistration)
{
    TEventoNFe eventos;
    // A batch return: TEventoNFe makes one item from it, holding only the first registration.
    ASSERT_TRUE(eventos.LerXML(dados("retEnvEvento-lote.xml")));
    ASSERT_EQ(eventos.Evento.Count(), 1);
    const auto &item = eventos.Evento.Items(0);

    const auto &ret = item.RetInfEvento;
    EXPECT_EQ(ret.Id, "ID135240000070001");
    EXPECT_EQ(ret.cStat, 135);
    EXPECT_EQ(ret.nProt, "135240000070001");
    EXPECT_EQ(ret.CNPJDest, "44555666000172");
    EXPECT_EQ(ret.cOrgaoAutor, 35);
    EXPECT_EQ(ret.dhRegEvento, encodeDateTime(2024, 5, 16, 11, 0, 1, 0));
    EXPECT_EQ(ret.NomeArquivo, "");
    EXPECT_EQ(ret.chNFePend.Count(), 0);

    // No event as sent in a batch return: the event stays empty.
    EXPECT_EQ(item.InfEvento.chNFe, "");
    // With no key to derive it from, the organ code stays 0.
    EXPECT_EQ(item.InfEvento.getcOrgao(), 0);
    EXPECT_EQ(item.InfEvento.versaoEvento, "");
    EXPECT_EQ(item.InfEvento.tpEvento, teNaoMapeado);
    EXPECT_EQ(item.InfEvento.detEvento.xCondUso(), TDetEvento::CondicaoUsoPadrao);
    EXPECT_EQ(item.signature.DigestValue, "");
}

TEST(TRetEventoNFe, ReadsEveryRegistrationOfABatch)
{
    // TRetEventoNFe reads from the text put in Leitor.Arquivo, not from a path.
    TRetEventoNFe leitura;
    leitura.Leitor.Arquivo = platform::loadTextFile(dados("retEnvEvento-lote.xml"));
    ASSERT_TRUE(leitura.LerXml());

    // These batch-level fields come from the envelope, apart from the registrations.
    EXPECT_EQ(leitura.versao, "1.00");
    EXPECT_EQ(leitura.idLote, 42);
    EXPECT_EQ(leitura.tpAmb, taHomologacao);
    EXPECT_EQ(leitura.verAplic, "SP_EVENTOS_LOTE_200");
    EXPECT_EQ(leitura.cOrgao, 35);
    EXPECT_EQ(leitura.cStat, 128);
    EXPECT_EQ(leitura.xMotivo, "Lote de Evento Processado");

    // Three registrations in file order. The second, a correction letter, has no CNPJDest and two
    // pending keys. The third, with status 573, has no Id, no protocol and no pending keys.
    ASSERT_EQ(leitura.retEvento.Count(), 3);
    const auto &segundo = leitura.retEvento.Items(1).RetInfEvento;
    EXPECT_EQ(segundo.tpEvento, teCCe);
    EXPECT_EQ(segundo.cStat, 136);
    EXPECT_EQ(segundo.CNPJDest, "");
    ASSERT_EQ(segundo.chNFePend.Count(), 2);
    EXPECT_EQ(segundo.chNFePend.Items(0).ChavePend, "35240511222333000181650010000001251000000011");
    EXPECT_EQ(segundo.chNFePend.Items(1).ChavePend, "35240511222333000181650010000001261000000012");

    const auto &terceiro = leitura.retEvento.Items(2).RetInfEvento;
    EXPECT_EQ(terceiro.Id, "");
    EXPECT_EQ(terceiro.cStat, 573);
    EXPECT_EQ(terceiro.nProt, "");
    EXPECT_EQ(terceiro.chNFePend.Count(), 0);
}

// A batch of thousands of events comes back whole and in order, each with its own values.
TEST(TRetEventoNFe, LargeBatchReadWholeAndInOrder)
{
    constexpr int eventos = 4000;
    TRetEventoNFe leitura;
    leitura.Leitor.Arquivo = testing::generatedEventBatch(eventos);
    ASSERT_TRUE(leitura.LerXml());
    EXPECT_EQ(leitura.idLote, 42);
    EXPECT_EQ(leitura.cStat, 128);
    ASSERT_EQ(leitura.retEvento.Count(), eventos);
    for (int i = 0; i < eventos; ++i) {
        SCOPED_TRACE(i);
        const auto &ret = leitura.retEvento.Items(i).RetInfEvento;
        // 1000000 + i keeps seven digits for every i below 4000; for example, i = 0 gives the Id
        // ID135241000000.
        const std::string n = std::to_string(1000000 + i);
        ASSERT_EQ(ret.Id, "ID13524" + n);
        ASSERT_EQ(ret.nProt, "13524" + n);
        // The generator's pattern: i = 2, 5, ... have status 136 and sequence 3; even i carry a
        // CNPJDest; i = 4, 9, ... carry one pending key.
        ASSERT_EQ(ret.cStat, i % 3 != 2 ? 135 : 136);
        ASSERT_EQ(ret.nSeqEvento, 1 + i % 3);
        ASSERT_EQ(ret.CNPJDest, i % 2 == 0 ? "44555666000172" : "");
        ASSERT_EQ(ret.chNFePend.Count(), i % 5 == 4 ? 1 : 0);
        // 31 characters cover the opening tag exactly: 22 for the text up to ID13524, 7 for n, and
        // 2 for the closing quote and bracket.
        ASSERT_EQ(ret.XML.substr(0, 31), "<infEvento Id=\"ID13524" + n + "\">");
    }
}

TEST(TRetEventoNFe, SingleReturnGivesItsOwnValuesAtTheTop)
{
    TRetEventoNFe leitura;
    // A single retEvento without a batch envelope. LerXml lifts its tpAmb, cOrgao, cStat and
    // xMotivo to the top and still makes one registration; tpAmb 1 reads as taProducao.
    leitura.Leitor.Arquivo = "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><cOrgao>43</cOrgao>"
                             "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo>"
                             "<tpEvento>999999</tpEvento></infEvento></retEvento>";
    ASSERT_TRUE(leitura.LerXml());
    EXPECT_EQ(leitura.versao, "1.00");
    EXPECT_EQ(leitura.tpAmb, taProducao);
    EXPECT_EQ(leitura.cOrgao, 43);
    EXPECT_EQ(leitura.cStat, 135);
    EXPECT_EQ(leitura.xMotivo, "Evento registrado");
    ASSERT_EQ(leitura.retEvento.Count(), 1);
    // A code missing from the table takes the table's first value.
    EXPECT_EQ(leitura.retEvento.Items(0).RetInfEvento.tpEvento, teNaoMapeado);
}

TEST(TEventoNFe, DetailWithRecipientAndTotals)
{
    TEventoNFe eventos;
    // An EPEC event (110140) whose detEvento carries the author, issue date, recipient and totals.
    ASSERT_TRUE(eventos.LerXMLFromString(
        evento("<chNFe>" + chave +
               "</chNFe><tpEvento>110140</tpEvento><detEvento versao=\"1.00\"><cOrgaoAutor>35</cOrgaoAutor>"
               "<tpAutor>1</tpAutor><verAplic>PDV 1.0</verAplic><dhEmi>2024-05-14T09:00:00-03:00</dhEmi>"
               "<tpNF>1</tpNF><IE>110042490114</IE><dest><UF>RJ</UF><CPF>11144477735</CPF><IE>ISENTO</IE>"
               "<vNF>1234.56</vNF><vICMS>222.22</vICMS><vST>0</vST></dest></detEvento>")));
    const auto &det = eventos.Evento.Items(0).InfEvento.detEvento;
    EXPECT_EQ(det.cOrgaoAutor, 35);
    EXPECT_EQ(det.tpAutor, taEmpresaEmitente);
    EXPECT_EQ(det.verAplic, "PDV 1.0");
    // The clock time is kept as written; the -03:00 offset does not shift it.
    EXPECT_EQ(det.dhEmi, encodeDateTime(2024, 5, 14, 9, 0, 0, 0));
    EXPECT_EQ(det.tpNF, tnSaida);
    EXPECT_EQ(det.IE, "110042490114");
    EXPECT_EQ(det.dest.UF, "RJ");
    EXPECT_EQ(det.dest.CNPJCPF, "11144477735");
    EXPECT_EQ(det.dest.IE, "ISENTO");
    // Currency counts ten-thousandths: 1234.56 gives 12345600 units, and 222.22 gives 2222200.
    EXPECT_EQ(det.vNF, platform::Currency::fromUnits(12345600));
    EXPECT_EQ(det.vICMS, platform::Currency::fromUnits(2222200));
    // A zero vST equals a default Currency.
    EXPECT_EQ(det.vST, platform::Currency());
}

TEST(TEventoNFe, OrganCodeFromTheKeyWhenAbsent)
{
    // An absent cOrgao, or one of 0, comes from the key's first two digits (35). A nonzero cOrgao
    // such as 91 wins, and with no key it stays 0.
    struct Caso {
        std::string infEvento;
        int esperado;
    } casos[] = {
        {"<chNFe>" + chave + "</chNFe>", 35},
        {"<cOrgao>0</cOrgao><chNFe>" + chave + "</chNFe>", 35},
        {"<cOrgao>91</cOrgao><chNFe>" + chave + "</chNFe>", 91},
        {"<chNFe></chNFe>", 0},
        {"", 0},
    };
    for (const auto &c : casos) {
        TEventoNFe eventos;
        EXPECT_TRUE(eventos.LerXMLFromString(evento(c.infEvento)));
        EXPECT_EQ(eventos.Evento.Items(0).InfEvento.getcOrgao(), c.esperado) << c.infEvento;
    }
}

TEST(TEventoNFe, EventVersionTexts)
{
    // versaoEvento is verEvento written with a decimal comma and without trailing zeros: 1.00
    // gives 1 and 1.10 gives 1,1. A missing verEvento gives 0, and with no infEvento at all it
    // stays empty.
    struct Caso {
        std::string xml;
        const char *esperado;
    } casos[] = {
        {evento("<verEvento>1.00</verEvento>"), "1"},
        {evento("<verEvento>1.10</verEvento>"), "1,1"},
        {evento("<tpEvento>110111</tpEvento>"), "0"},
        {"<evento versao=\"1.00\"><detEvento><xJust>sem infEvento</xJust></detEvento></evento>", ""},
    };
    for (const auto &c : casos) {
        TEventoNFe eventos;
        EXPECT_TRUE(eventos.LerXMLFromString(c.xml));
        EXPECT_EQ(eventos.Evento.Items(0).InfEvento.versaoEvento, c.esperado) << c.xml;
    }
}

TEST(TInfEvento, TypeNamesAndCodes)
{
    // Each type's short description, long description and code. A type without a description gives
    // empty and Não Definido, and teNaoMapeado's code is -99999.
    struct Caso {
        TnfTpEvento tipo;
        const char *descEvento;
        const char *descricao;
        const char *codigo;
    } casos[] = {
        {teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA", "110110"},
        {teManifDestCiencia, "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO", "210210"},
        {teManifDestOperNaoRealizada, "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA", "210240"},
        {teEPECNFe, "EPEC", "EPEC", "110140"},
        {teMDFeCancelado2, "MDF-e Cancelado", "MDF-e Cancelado", "310611"},
        {teRegistroPassagemNFe, "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e", "610500"},
        {teCancSubst, "Cancelamento por substituicao", "Cancelamento por substituicao", "110112"},
        {teGTV, "", "Não Definido", "110170"},
        {tePrestDesacordo, "", "Não Definido", "610110"},
        {teNaoMapeado, "", "Não Definido", "-99999"},
    };
    for (const auto &c : casos) {
        TInfEvento inf;
        inf.tpEvento = c.tipo;
        // enumIdentifier names the failing type in the message.
        EXPECT_EQ(inf.getDescEvento(), c.descEvento) << enumIdentifier(c.tipo);
        EXPECT_EQ(TInfEvento::DescricaoTipoEvento(c.tipo), c.descricao) << enumIdentifier(c.tipo);
        EXPECT_EQ(inf.getTipoEvento(), c.codigo) << enumIdentifier(c.tipo);
    }
}

TEST(TEventoNFe, EachLoadAppendsAnItem)
{
    TEventoNFe eventos;
    ASSERT_TRUE(eventos.LerXML(dados("procEventoNFe-cancelamento.xml")));
    ASSERT_TRUE(eventos.LerXML(dados("procEventoNFe-cce.xml")));
    // Each successful load appends one item after those already there, in load order.
    ASSERT_EQ(eventos.Evento.Count(), 2);
    EXPECT_EQ(eventos.Evento.Items(0).InfEvento.tpEvento, teCancelamento);
    EXPECT_EQ(eventos.Evento.Items(1).InfEvento.tpEvento, teCCe);
    eventos.Evento.Clear();
    EXPECT_EQ(eventos.Evento.Count(), 0);
}

TEST(TEventoNFe, BadInputGivesFalseAndKeepsWhatWasLoaded)
{
    TEventoNFe eventos;
    ASSERT_TRUE(eventos.LerXML(dados("procEventoNFe-cancelamento.xml")));

    // A file that is not there, a folder, and a registration whose date is no date.
    EXPECT_FALSE(eventos.LerXML(dados("nao-existe.xml")));
    EXPECT_FALSE(eventos.LerXML(PDV_TEST_DATA_DIR));
    // A valid event followed by a registration whose dhRegEvento is no date.
    EXPECT_FALSE(eventos.LerXMLFromString(
        evento("<chNFe>" + chave + "</chNFe>") +
        "<retEvento><infEvento><cStat>135</cStat><dhRegEvento>ontem</dhRegEvento></infEvento></retEvento>"));
    // Month 13, day 45 in the event's own date.
    EXPECT_FALSE(eventos.LerXMLFromString(evento("<dhEvento>2024-13-45T10:00:00</dhEvento>")));

    // After the four failures, the first load's item is still the only one and unchanged.
    ASSERT_EQ(eventos.Evento.Count(), 1);
    EXPECT_EQ(eventos.Evento.Items(0).InfEvento.tpEvento, teCancelamento);
    EXPECT_EQ(eventos.Evento.Items(0).RetInfEvento.cStat, 135);
}

// A registration's field that is there but cannot be read fails the read; it never reads as empty.
TEST(TRetEventoNFe, PresentFieldThatCannotBeReadFailsTheRead)
{
    // An attribute, or a space before the closing bracket, still reads; the prefixed name ds:nProt
    // makes the read fail.
    struct Caso {
        const char *protocolo;
        bool leu;
    };
    const Caso casos[] = {
        {"<nProt>135240000000001</nProt>", true},
        {"<nProt a=\"1\">135240000000001</nProt >", true},
        {"<ds:nProt>135240000000001</ds:nProt>", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.protocolo);
        TRetEventoNFe retorno;
        retorno.Leitor.Arquivo =
            std::string("<retEvento><infEvento><cStat>135</cStat>") + c.protocolo + "</infEvento></retEvento>";
        EXPECT_EQ(retorno.LerXml(), c.leu);
        // Even a failed read leaves one registration, but its nProt is empty rather than partly
        // read.
        ASSERT_EQ(retorno.retEvento.Count(), 1);
        EXPECT_EQ(retorno.retEvento.Items(0).RetInfEvento.nProt, c.leu ? "135240000000001" : "");
    }
}

// A cut event file, or one whose markup XML does not allow, is no event: the reader reads nothing
// from it and the collection adds nothing. Never a cancellation of status 0 without its protocol,
// nor a batch with its first event's status.
TEST(TEventoNFe, ADocumentThatIsNotWholeIsRefused)
{
    std::vector<std::string> textos;
    // Every cut of the three sample files at element boundaries; each file must give more than 30.
    for (const char *nome :
         {"procEventoNFe-cancelamento.xml", "procEventoNFe-cce.xml", "retEnvEvento-lote.xml"}) {
        const std::vector<std::string> cortes =
            testing::cutsAtElementBoundaries(platform::loadTextFile(dados(nome)));
        ASSERT_GT(cortes.size(), 30u) << nome;
        textos.insert(textos.end(), cortes.begin(), cortes.end());
    }
    const std::string lote = platform::loadTextFile(dados("retEnvEvento-lote.xml"));
    // Six edits, each breaking one XML rule in the batch file: an unquoted attribute, a missing =,
    // an attribute on an end tag, an end tag closing nothing open, a NUL and an ESC.
    for (const auto &[de, para] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"<retEvento versao=\"1.00\">", "<retEvento versao=1.00>"},
             {"<infEvento Id=\"ID135240000070001\">", "<infEvento Id\"ID135240000070001\">"},
             {"<cStat>128</cStat>", "<cStat>128</cStat x>"},
             {"<nProt>135240000070001</nProt>", "<nProt>135240000070001</nProt></cStat>"},
             // Characters XML forbids, which the conversions would step over: 135 and the key.
             {"<cStat>135</cStat>", std::string_view("<cStat>1\0"
                                                     "35</cStat>",
                                                     17)},
             {"<infEvento Id=\"ID135240000070001\">", "<infEvento Id=\"ID1352\x1b"
                                                      "40000070001\">"},
         }) {
        textos.push_back(testing::spelt(lote, de, para));
        // Guards against a pattern that no longer matches, which would leave a valid text in the
        // list.
        ASSERT_NE(textos.back(), lote) << de;
    }
    for (const std::string &texto : textos) {
        // Only the last 60 characters are shown, enough to see where the cut falls.
        SCOPED_TRACE("ends with: " + texto.substr(texto.size() > 60 ? texto.size() - 60 : 0));
        TEventoNFe eventos;
        // Both readers must refuse each text and keep no item, no top-level status and no
        // registrations.
        EXPECT_FALSE(eventos.LerXMLFromString(texto));
        EXPECT_EQ(eventos.Evento.Count(), 0);
        TRetEventoNFe retorno;
        retorno.Leitor.Arquivo = texto;
        EXPECT_FALSE(retorno.LerXml());
        EXPECT_EQ(retorno.cStat, 0);
        EXPECT_EQ(retorno.retEvento.Count(), 0);
    }
}

// A registration that is not whole is read as nothing at all, not up to where it breaks.
TEST(TRetEventoNFe, AFieldNeverClosedFailsTheReadBeforeAnythingIsRead)
{
    TRetEventoNFe retorno;
    retorno.Leitor.Arquivo =
        "<retEvento><infEvento><cStat>135</cStat><nProt>135240000000001</infEvento></retEvento>";
    EXPECT_FALSE(retorno.LerXml());
    EXPECT_EQ(retorno.retEvento.Count(), 0);
    EXPECT_EQ(retorno.cStat, 0);
}

TEST(TEventoNFe, TextWithoutEventAppendsAnEmptyItem)
{
    TEventoNFe eventos;
    // These two texts hold no event: each returns false, yet each appends an empty item.
    EXPECT_FALSE(eventos.LerXMLFromString("<nfeProc><NFe/></nfeProc>"));
    EXPECT_FALSE(eventos.LerXMLFromString("<?xml version=\"1.0\"?><procEventoNFe/>"));
    // An empty text is a download cut before its first byte: no event, and nothing appended.
    EXPECT_FALSE(eventos.LerXMLFromString(""));
    // Two items, because the empty text appended none.
    ASSERT_EQ(eventos.Evento.Count(), 2);
    const auto &item = eventos.Evento.Items(0);
    EXPECT_EQ(item.InfEvento.id, "");
    EXPECT_EQ(item.InfEvento.getcOrgao(), 0);
    EXPECT_EQ(item.InfEvento.dhEvento, 0);
    // An empty item still gives the fixed default conditions of use.
    EXPECT_EQ(item.InfEvento.detEvento.xCondUso(), TDetEvento::CondicaoUsoPadrao);
    EXPECT_EQ(item.RetInfEvento.cStat, 0);
    EXPECT_EQ(item.RetInfEvento.XML, "");
}

TEST(TEventoNFe, TruncatedFilesNeverCrash)
{
    for (const char *nome : {"procEventoNFe-cancelamento.xml", "retEnvEvento-lote.xml"}) {
        const std::string texto = platform::loadTextFile(dados(nome));
        TEventoNFe eventos;
        // Every seventh length from empty to whole. The results are ignored; only that no read
        // crashes is tested.
        for (std::size_t n = 0; n <= texto.size(); n += 7)
            eventos.LerXMLFromString(texto.substr(0, n));
        // The whole file still reads after all the failed loads, and at least one item is there.
        EXPECT_TRUE(eventos.LerXMLFromString(texto)) << nome;
        EXPECT_GT(eventos.Evento.Count(), 0) << nome;
    }
}

} // namespace
} // namespace fiscal
