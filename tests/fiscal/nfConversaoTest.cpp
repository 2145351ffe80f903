/*
 * Checks the generic code matchers and the tables built on them for payment, identification, tax,
 * event, schema and import codes. StrToEnumerado and EnumeradoToStr match across parallel arrays
 * of codes and values. StrToEnumerado2 and EnumeradoToStr2 take the list position as the value.
 * Each table is checked four ways: reading sample codes, writing sample values, round-tripping
 * every ordinal through writer and reader, and round-tripping identifiers through enumIdentifier
 * and enumFromIdentifier. A value whose code another value shares is passed as an exclusion to the
 * round trip. Ordinals cast past an enumeration's end must give empty text.
 */
#include "fiscal/nfConversao.h"

#include "platform/Exception.h"

#include "CodeTableTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string_view>

using namespace fiscal;
using namespace fiscal::testing;

namespace
{

// Three values with no fiscal meaning, used only to drive the generic matchers.
enum TTestCor : std::uint8_t { corAzul, corVerde, corRoxo };

TEST(CodeMatchers, TextToValueLaterRowWinsAndFallsBackToFirstRow)
{
    // "B" stands twice: the later row counts. The first row is what a miss gives.
    constexpr std::array<std::string_view, 4> codes{"x", "B", "", "b"};
    // codes[i] maps to values[i]. Matching ignores case, so "B" and "b" both hit row 1 ("B",
    // corAzul) and row 3 ("b", corVerde), and the later row gives corVerde. "X" finds row 0. " x"
    // fails because nothing is trimmed. A miss returns values[0], corVerde.
    constexpr std::array<TTestCor, 4> values{corVerde, corAzul, corRoxo, corVerde};
    struct Case {
        std::string_view text;
        TTestCor value;
        bool ok;
    };
    for (const Case &c :
         {Case{"b", corVerde, true}, Case{"B", corVerde, true}, Case{"", corRoxo, true},
          Case{"X", corVerde, true}, Case{" x", corVerde, false}, Case{"y", corVerde, false}}) {
        // ok starts opposite to the expected flag, so each row proves the call writes it.
        bool ok = !c.ok;
        EXPECT_EQ(StrToEnumerado(ok, c.text, codes, values), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    }
}

TEST(CodeMatchers, ValueToTextLaterRowWinsAndMissIsEmpty)
{
    // corRoxo stands in rows 0 and 2, and its code comes from row 2, "3". corVerde is in no row
    // and gets empty text.
    constexpr std::array<std::string_view, 3> codes{"", "1", "3"};
    constexpr std::array<TTestCor, 3> values{corRoxo, corAzul, corRoxo};
    EXPECT_EQ(EnumeradoToStr(corRoxo, codes, values), "3");
    EXPECT_EQ(EnumeradoToStr(corAzul, codes, values), "1");
    EXPECT_EQ(EnumeradoToStr(corVerde, codes, values), "");
}

TEST(CodeMatchers, OrdinalListFirstRowWins)
{
    // "a1" and "A1" match without regard to case, and the first row wins, so "a1" gives 0, not 2.
    // A miss returns 0 with ok false, the same number as a match on the first row, so only ok
    // tells them apart.
    constexpr std::array<std::string_view, 3> codes{"a1", "b2", "A1"};
    bool ok = false;
    EXPECT_EQ(StrToEnumerado2(ok, "a1", codes), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToEnumerado2(ok, "B2", codes), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToEnumerado2(ok, "c3", codes), 0);
    EXPECT_FALSE(ok);
    // EnumeradoToStr2 indexes the list by the value's ordinal: corVerde is 1, giving "b2".
    EXPECT_EQ(EnumeradoToStr2(corVerde, std::span<const std::string_view>(codes)), "b2");
    // A list shorter than the enumeration gives nothing rather than reading past its end.
    EXPECT_EQ(EnumeradoToStr2(static_cast<TTestCor>(7), std::span<const std::string_view>(codes)), "");
}

TEST(CodeMatchers, FederativeUnitByIbgeCode)
{
    struct Case {
        std::int32_t code;
        std::string_view uf;
    };
    // Only plain state codes are known here. 90 and 91, which CodigoParaUF maps to DF, give empty
    // text, as do 0, negative and three-digit codes.
    for (const Case &c : {Case{35, "SP"}, Case{12, "AC"}, Case{17, "TO"}, Case{53, "DF"}, Case{43, "RS"},
                          Case{0, ""}, Case{90, ""}, Case{91, ""}, Case{-35, ""}, Case{350, ""}})
        EXPECT_EQ(CUFtoUF(c.code), c.uf) << c.code;
}

TEST(PaymentCodes, CodeToValue)
{
    // Payment form codes must match exactly two digits. "1", "3", "06", padded and empty text all
    // fail to fpDinheiro. StrTotpIntegra and StrToIndpag read empty text as a value of its own,
    // tiNaoInformado and ipNenhum, and "0" is not another name for it.
    expectReadings({
        {"StrToFormaPagamento", read<StrToFormaPagamento>, "03", {"fpCartaoCredito", true}},
        {"StrToFormaPagamento", read<StrToFormaPagamento>, "99", {"fpOutro", true}},
        {"StrToFormaPagamento", read<StrToFormaPagamento>, "1", {"fpDinheiro", false}},
        {"StrToFormaPagamento", read<StrToFormaPagamento>, "3", {"fpDinheiro", false}},
        {"StrToFormaPagamento", read<StrToFormaPagamento>, "06", {"fpDinheiro", false}},
        {"StrToFormaPagamento", read<StrToFormaPagamento>, " 03", {"fpDinheiro", false}},
        {"StrToFormaPagamento", read<StrToFormaPagamento>, "03 ", {"fpDinheiro", false}},
        {"StrToFormaPagamento", read<StrToFormaPagamento>, "", {"fpDinheiro", false}},
        {"StrToBandeiraCartao", read<StrToBandeiraCartao>, "99", {"bcOutros", true}},
        {"StrToBandeiraCartao", read<StrToBandeiraCartao>, "05", {"bcDinersClub", true}},
        {"StrToBandeiraCartao", read<StrToBandeiraCartao>, "10", {"bcVisa", false}},
        {"StrToBandeiraCartao", read<StrToBandeiraCartao>, "", {"bcVisa", false}},
        {"StrTotpIntegra", read<StrTotpIntegra>, "", {"tiNaoInformado", true}},
        {"StrTotpIntegra", read<StrTotpIntegra>, "2", {"tiPagNaoIntegrado", true}},
        {"StrTotpIntegra", read<StrTotpIntegra>, "0", {"tiNaoInformado", false}},
        {"StrToIndpag", read<StrToIndpag>, "", {"ipNenhum", true}},
        {"StrToIndpag", read<StrToIndpag>, "2", {"ipOutras", true}},
        {"StrToIndpag", read<StrToIndpag>, "9", {"ipVista", false}},
    });
}

TEST(PaymentCodes, ValueToCodeAndDescription)
{
    // The writers mirror those readers: tiNaoInformado and ipNenhum write empty text. The
    // descriptions are compared exactly, spacing included, so "AmericanExpress" and "Diners Club"
    // must keep their different forms.
    expectTexts({
        {"FormaPagamentoToStr(fpDinheiro)", [] { return FormaPagamentoToStr(fpDinheiro); }, "01"},
        {"FormaPagamentoToStr(fpSemPagamento)", [] { return FormaPagamentoToStr(fpSemPagamento); }, "90"},
        {"BandeiraCartaoToStr(bcCabal)", [] { return BandeiraCartaoToStr(bcCabal); }, "09"},
        {"tpIntegraToStr(tiNaoInformado)", [] { return tpIntegraToStr(tiNaoInformado); }, ""},
        {"tpIntegraToStr(tiPagIntegrado)", [] { return tpIntegraToStr(tiPagIntegrado); }, "1"},
        {"IndpagToStr(ipNenhum)", [] { return IndpagToStr(ipNenhum); }, ""},
        {"IndpagToStr(ipPrazo)", [] { return IndpagToStr(ipPrazo); }, "1"},
        // Printed on the receipt as they stand, accents included.
        {"FormaPagamentoToDescricao(fpSemPagamento)",
         [] { return FormaPagamentoToDescricao(fpSemPagamento); }, "Sem Pagamento"},
        {"FormaPagamentoToDescricao(fpCartaoCredito)",
         [] { return FormaPagamentoToDescricao(fpCartaoCredito); }, "Cartão de Crédito"},
        {"FormaPagamentoToDescricao(fpValeCombustivel)",
         [] { return FormaPagamentoToDescricao(fpValeCombustivel); }, "Vale Combustível"},
        {"FormaPagamentoToDescricao(fpBoletoBancario)",
         [] { return FormaPagamentoToDescricao(fpBoletoBancario); }, "Boleto Bancário"},
        {"BandeiraCartaoToDescStr(bcDinersClub)", [] { return BandeiraCartaoToDescStr(bcDinersClub); },
         "Diners Club"},
        {"BandeiraCartaoToDescStr(bcAmericanExpress)",
         [] { return BandeiraCartaoToDescStr(bcAmericanExpress); }, "AmericanExpress"},
        {"BandeiraCartaoToDescStr(bcOutros)", [] { return BandeiraCartaoToDescStr(bcOutros); }, "Outros"},
    });
}

TEST(PaymentCodes, EveryValueRoundTripsThroughItsCode)
{
    // No value is excluded, so in each of these tables no two values share a code.
    expectRoundTrips<TnfFormaPagamento>(FormaPagamentoToStr, StrToFormaPagamento);
    expectRoundTrips<TnfBandeiraCartao>(BandeiraCartaoToStr, StrToBandeiraCartao);
    expectRoundTrips<TtpIntegra>(tpIntegraToStr, StrTotpIntegra);
    expectRoundTrips<TnfIndicadorPagamento>(IndpagToStr, StrToIndpag);
}

TEST(PaymentCodes, EveryValueHasADescription)
{
    // A payment form or card brand added without a description fails here.
    for (std::size_t i = 0; i < enumCount<TnfFormaPagamento>(); ++i)
        EXPECT_NE(FormaPagamentoToDescricao(static_cast<TnfFormaPagamento>(i)), "") << i;
    for (std::size_t i = 0; i < enumCount<TnfBandeiraCartao>(); ++i)
        EXPECT_NE(BandeiraCartaoToDescStr(static_cast<TnfBandeiraCartao>(i)), "") << i;
}

// The fiscal-document service receives the payment values by these names.
TEST(PaymentCodes, IdentifiersAsTheServiceReceivesThem)
{
    EXPECT_EQ(enumIdentifier(fpDinheiro), "fpDinheiro");
    EXPECT_EQ(enumIdentifier(fpCartaoDebito), "fpCartaoDebito");
    EXPECT_EQ(enumIdentifier(fpOutro), "fpOutro");
    EXPECT_EQ(enumIdentifier(bcMasterCard), "bcMasterCard");
    EXPECT_EQ(enumIdentifier(bcOutros), "bcOutros");
    EXPECT_EQ(enumIdentifier(tiPagIntegrado), "tiPagIntegrado");
    EXPECT_EQ(enumIdentifier(ipNenhum), "ipNenhum");
    // enumFromIdentifier gives std::nullopt for unknown or empty names. A name from another
    // enumeration is also refused, so the lookup stays within the requested type.
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>("fpValeRefeicao"), fpValeRefeicao);
    EXPECT_EQ(enumFromIdentifier<TnfBandeiraCartao>("bcElo"), bcElo);
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>("fpNada"), std::nullopt);
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>(""), std::nullopt);
    // A card brand's name is not a payment form.
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>("bcElo"), std::nullopt);

    // These identifier round trips run over every ordinal, covering the names not spelled out
    // above.
    expectIdentifiersRoundTrip<TnfFormaPagamento>();
    expectIdentifiersRoundTrip<TnfBandeiraCartao>();
    expectIdentifiersRoundTrip<TtpIntegra>();
    expectIdentifiersRoundTrip<TnfIndicadorPagamento>();
    expectIdentifiersRoundTrip<TnfTipoCampo>();
}

// An integer cast into an enumeration (a corrupt field, a newer peer) must never index past a
// table: every text of such a value is empty. Run under the sanitizers, a read past a table
// fails here.
TEST(PaymentCodes, OrdinalOutsideTheEnumerationGivesEmptyTexts)
{
    // Both the writers and enumIdentifier are tried on each ordinal, including 13, close past the
    // end of the payment tables.
    for (const int ordinal : {13, 54, 200, 255}) {
        const auto forma = static_cast<TnfFormaPagamento>(ordinal);
        const auto bandeira = static_cast<TnfBandeiraCartao>(ordinal);
        EXPECT_EQ(FormaPagamentoToStr(forma), "");
        EXPECT_EQ(FormaPagamentoToDescricao(forma), "");
        EXPECT_EQ(enumIdentifier(forma), "");
        EXPECT_EQ(BandeiraCartaoToStr(bandeira), "");
        EXPECT_EQ(BandeiraCartaoToDescStr(bandeira), "");
        EXPECT_EQ(enumIdentifier(bandeira), "");
        EXPECT_EQ(tpIntegraToStr(static_cast<TtpIntegra>(ordinal)), "");
        EXPECT_EQ(IndpagToStr(static_cast<TnfIndicadorPagamento>(ordinal)), "");
    }
}

} // namespace

namespace
{

TEST(IdentificationCodes, CodeToValue)
{
    // ECFModRef reading ignores case ("2b" finds ECFModRef2B) and reads empty text as
    // ECFModRefVazio with ok true. StrToConsumidorFinal instead refuses empty text.
    expectReadings({
        {"StrToTpAmb", read<StrToTpAmb>, "2", {"taHomologacao", true}},
        {"StrToTpAmb", read<StrToTpAmb>, "3", {"taProducao", false}},
        {"StrToTpEmis", read<StrToTpEmis>, "9", {"teOffLine", true}},
        {"StrToTpEmis", read<StrToTpEmis>, "0", {"teNormal", false}},
        {"StrToTpImp", read<StrToTpImp>, "4", {"tiNFCe", true}},
        {"StrToTpImp", read<StrToTpImp>, "6", {"tiSemGeracao", false}},
        {"StrToprocEmi", read<StrToprocEmi>, "3", {"peContribuinteAplicativoFisco", true}},
        {"StrToprocEmi", read<StrToprocEmi>, "4", {"peAplicativoContribuinte", false}},
        {"StrToTpNF", read<StrToTpNF>, "1", {"tnSaida", true}},
        {"StrToTpNF", read<StrToTpNF>, "2", {"tnEntrada", false}},
        {"StrToDestinoOperacao", read<StrToDestinoOperacao>, "3", {"doExterior", true}},
        {"StrToDestinoOperacao", read<StrToDestinoOperacao>, "0", {"doInterna", false}},
        {"StrToConsumidorFinal", read<StrToConsumidorFinal>, "1", {"cfConsumidorFinal", true}},
        {"StrToConsumidorFinal", read<StrToConsumidorFinal>, "", {"cfNao", false}},
        {"StrToPresencaComprador", read<StrToPresencaComprador>, "9", {"pcOutros", true}},
        {"StrToPresencaComprador", read<StrToPresencaComprador>, "6", {"pcNao", false}},
        {"StrToindIEDest", read<StrToindIEDest>, "9", {"inNaoContribuinte", true}},
        {"StrToindIEDest", read<StrToindIEDest>, "3", {"inContribuinte", false}},
        {"StrToindProc", read<StrToindProc>, "9", {"ipOutros", true}},
        {"StrToindProc", read<StrToindProc>, "4", {"ipSEFAZ", false}},
        {"StrToECFModRef", read<StrToECFModRef>, "", {"ECFModRefVazio", true}},
        {"StrToECFModRef", read<StrToECFModRef>, "2b", {"ECFModRef2B", true}},
        {"StrToECFModRef", read<StrToECFModRef>, "2D", {"ECFModRef2D", true}},
        {"StrToECFModRef", read<StrToECFModRef>, "2E", {"ECFModRefVazio", false}},
    });
}

TEST(IdentificationCodes, ValueToCodeAndDescription)
{
    // ECFModRefVazio writes empty text, matching how it is read. The process labels are upper case
    // with accents kept.
    expectTexts({
        {"TpEmisToStr(teSVCAN)", [] { return TpEmisToStr(teSVCAN); }, "6"},
        {"ECFModRefToStr(ECFModRefVazio)", [] { return ECFModRefToStr(ECFModRefVazio); }, ""},
        {"ECFModRefToStr(ECFModRef2C)", [] { return ECFModRefToStr(ECFModRef2C); }, "2C"},
        {"PresencaCompradorToStr(pcOutros)", [] { return PresencaCompradorToStr(pcOutros); }, "9"},
        {"indProcToDescrStr(ipSecexRFB)", [] { return indProcToDescrStr(ipSecexRFB); }, "SECEX / RFB"},
        {"indProcToDescrStr(ipJusticaFederal)", [] { return indProcToDescrStr(ipJusticaFederal); },
         "JUSTIÇA FEDERAL"},
        {"indProcToDescrStr(ipJusticaEstadual)", [] { return indProcToDescrStr(ipJusticaEstadual); },
         "JUSTIÇA ESTADUAL"},
        {"indProcToDescrStr(ipOutros)", [] { return indProcToDescrStr(ipOutros); }, "OUTROS"},
    });
}

TEST(IdentificationCodes, EveryValueRoundTripsThroughItsCode)
{
    // No exclusions are given, so in each of these tables no two values share a code.
    expectRoundTrips<TnfTipoAmbiente>(TpAmbToStr, StrToTpAmb);
    expectRoundTrips<TnfTipoEmissao>(TpEmisToStr, StrToTpEmis);
    expectRoundTrips<TnfTipoImpressao>(TpImpToStr, StrToTpImp);
    expectRoundTrips<TnfProcessoEmissao>(procEmiToStr, StrToprocEmi);
    expectRoundTrips<TnfTipoNFe>(tpNFToStr, StrToTpNF);
    expectRoundTrips<TnfDestinoOperacao>(DestinoOperacaoToStr, StrToDestinoOperacao);
    expectRoundTrips<TnfConsumidorFinal>(ConsumidorFinalToStr, StrToConsumidorFinal);
    expectRoundTrips<TnfPresencaComprador>(PresencaCompradorToStr, StrToPresencaComprador);
    expectRoundTrips<TnfindIEDest>(indIEDestToStr, StrToindIEDest);
    expectRoundTrips<TnfIndicadorProcesso>(indProcToStr, StrToindProc);
    expectRoundTrips<TnfECFModRef>(ECFModRefToStr, StrToECFModRef);
}

TEST(TaxCodes, CodeToValue)
{
    // ICMS situation reading ignores case. The suffixes "part" and "rep" and the code "sn" select
    // values of their own. "91" reads as cstICMSOutraUF, while unknown, empty and one-digit codes
    // fall back to cst00. CSOSN reads empty text as csosnVazio but refuses "0", and a trailing
    // space fails. PIS needs the leading zero: "1" is not "01".
    expectReadings({
        // A document without CRT is under the normal regime; an unknown CRT also falls back to it,
        // but says so.
        {"StrToCRT", read<StrToCRT>, "", {"crtRegimeNormal", true}},
        {"StrToCRT", read<StrToCRT>, "3", {"crtRegimeNormal", true}},
        {"StrToCRT", read<StrToCRT>, "1", {"crtSimplesNacional", true}},
        {"StrToCRT", read<StrToCRT>, "4", {"crtRegimeNormal", false}},
        {"StrToOrig", read<StrToOrig>, "8", {"oeNacionalConteudoImportacaoSuperior70", true}},
        {"StrToOrig", read<StrToOrig>, "9", {"oeNacional", false}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "90", {"cst90", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "91", {"cstICMSOutraUF", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "10", {"cst10", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "10part", {"cstPart10", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "90PART", {"cstPart90", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "41rep", {"cstRep41", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "60rep", {"cstRep60", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "sn", {"cstICMSSN", true}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "45", {"cst00", false}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "", {"cst00", false}},
        {"StrToCSTICMS", read<StrToCSTICMS>, "0", {"cst00", false}},
        {"StrToCSOSNIcms", read<StrToCSOSNIcms>, "", {"csosnVazio", true}},
        {"StrToCSOSNIcms", read<StrToCSOSNIcms>, "0", {"csosnVazio", false}},
        {"StrToCSOSNIcms", read<StrToCSOSNIcms>, "900", {"csosn900", true}},
        {"StrToCSOSNIcms", read<StrToCSOSNIcms>, "102 ", {"csosnVazio", false}},
        {"StrTomodBC", read<StrTomodBC>, "", {"dbiNenhum", true}},
        {"StrTomodBC", read<StrTomodBC>, "4", {"dbiMargemValorAgregado", false}},
        {"StrTomodBCST", read<StrTomodBCST>, "5", {"dbisPauta", true}},
        {"StrTomodBCST", read<StrTomodBCST>, "6", {"dbisPrecoTabelado", false}},
        {"StrTomotDesICMS", read<StrTomotDesICMS>, "16", {"mdiOlimpiadaRio2016", true}},
        {"StrTomotDesICMS", read<StrTomotDesICMS>, "13", {"mdiTaxi", false}},
        {"StrToCSTIPI", read<StrToCSTIPI>, "49", {"ipi49", true}},
        {"StrToCSTIPI", read<StrToCSTIPI>, "0", {"ipi00", false}},
        {"StrToCSTPIS", read<StrToCSTPIS>, "01", {"pis01", true}},
        {"StrToCSTPIS", read<StrToCSTPIS>, "1", {"pis01", false}},
        {"StrToCSTCOFINS", read<StrToCSTCOFINS>, "98", {"cof98", true}},
        {"StrToCSTCOFINS", read<StrToCSTCOFINS>, "10", {"cof01", false}},
        {"StrToISSQNcSitTrib", read<StrToISSQNcSitTrib>, "r", {"ISSQNcSitTribRETIDA", true}},
        {"StrToISSQNcSitTrib", read<StrToISSQNcSitTrib>, "", {"ISSQNcSitTribVazio", true}},
        {"StrToISSQNcSitTrib", read<StrToISSQNcSitTrib>, "X", {"ISSQNcSitTribVazio", false}},
        {"StrToRegTribISSQN", read<StrToRegTribISSQN>, "0", {"RTISSNenhum", true}},
        {"StrToRegTribISSQN", read<StrToRegTribISSQN>, "1", {"RTISSMicroempresaMunicipal", true}},
        {"StrToRegTribISSQN", read<StrToRegTribISSQN>, "7", {"RTISSNenhum", false}},
        {"StrToindISS", read<StrToindISS>, "7", {"iiExigSuspProcessoAdm", true}},
        {"StrToindISS", read<StrToindISS>, "8", {"iiExigivel", false}},
        {"StrToindIncentivo", read<StrToindIncentivo>, "2", {"iiNao", true}},
        {"StrToindIncentivo", read<StrToindIncentivo>, "0", {"iiSim", false}},
        {"StrToindTot", read<StrToindTot>, "1", {"itSomaTotalNFe", true}},
        {"StrToindTot", read<StrToindTot>, "2", {"itNaoSomaTotalNFe", false}},
    });
}

TEST(TaxCodes, ValueToCodeAndGroupPositions)
{
    // Several ICMS values write a code that reads back as another value. cstICMSOutraUF writes
    // "90", and the "part" and "rep" values write their bare number. The group-position writers
    // return the position in the document layout. csosn400 writes the "102" group under id "10d"
    // and csosn203 the "202" group. The empty or unused values give empty text, but csosnVazio
    // writes "0".
    expectTexts({
        {"CRTToStr(crtRegimeNormal)", [] { return CRTToStr(crtRegimeNormal); }, "3"},
        {"CSTICMSToStr(cstICMSOutraUF)", [] { return CSTICMSToStr(cstICMSOutraUF); }, "90"},
        {"CSTICMSToStr(cstPart10)", [] { return CSTICMSToStr(cstPart10); }, "10"},
        {"CSTICMSToStr(cstRep60)", [] { return CSTICMSToStr(cstRep60); }, "60"},
        {"CSTICMSToStr(cstICMSSN)", [] { return CSTICMSToStr(cstICMSSN); }, "SN"},
        {"CSTICMSToStr(cst45)", [] { return CSTICMSToStr(cst45); }, ""},
        {"CSTICMSToStr(cstVazio)", [] { return CSTICMSToStr(cstVazio); }, ""},
        {"CSTICMSToStrTagPos(cst00)", [] { return CSTICMSToStrTagPos(cst00); }, "02"},
        {"CSTICMSToStrTagPos(cst50)", [] { return CSTICMSToStrTagPos(cst50); }, "06"},
        {"CSTICMSToStrTagPos(cstPart90)", [] { return CSTICMSToStrTagPos(cstPart90); }, "10a"},
        {"CSTICMSToStrTagPos(cstRep41)", [] { return CSTICMSToStrTagPos(cstRep41); }, "10b"},
        {"CSTICMSToStrTagPos(cst45)", [] { return CSTICMSToStrTagPos(cst45); }, ""},
        {"CSTICMSToStrTagPos(cstICMSOutraUF)", [] { return CSTICMSToStrTagPos(cstICMSOutraUF); }, ""},
        {"CSOSNIcmsToStr(csosnVazio)", [] { return CSOSNIcmsToStr(csosnVazio); }, "0"},
        {"CSOSNIcmsToStr(csosn203)", [] { return CSOSNIcmsToStr(csosn203); }, "203"},
        {"CSOSNToStrTagPos(csosn400)", [] { return CSOSNToStrTagPos(csosn400); }, "102"},
        {"CSOSNToStrID(csosn400)", [] { return CSOSNToStrID(csosn400); }, "10d"},
        {"CSOSNToStrTagPos(csosn203)", [] { return CSOSNToStrTagPos(csosn203); }, "202"},
        {"CSOSNToStrID(csosn900)", [] { return CSOSNToStrID(csosn900); }, "10h"},
        {"CSOSNToStrTagPos(csosnVazio)", [] { return CSOSNToStrTagPos(csosnVazio); }, ""},
        {"CSOSNToStrID(csosnVazio)", [] { return CSOSNToStrID(csosnVazio); }, ""},
        {"modBCToStr(dbiNenhum)", [] { return modBCToStr(dbiNenhum); }, ""},
        {"motDesICMSToStr(mdiSolicitadoFisco)", [] { return motDesICMSToStr(mdiSolicitadoFisco); }, "90"},
        {"RegTribISSQNToStr(RTISSNenhum)", [] { return RegTribISSQNToStr(RTISSNenhum); }, "0"},
        {"indTotToStr(itSomaTotalNFe)", [] { return indTotToStr(itSomaTotalNFe); }, "1"},
        {"ISSQNcSitTribToStr(ISSQNcSitTribISENTA)", [] { return ISSQNcSitTribToStr(ISSQNcSitTribISENTA); },
         "I"},
    });
}

TEST(TaxCodes, EveryValueRoundTripsThroughItsCode)
{
    expectRoundTrips<TnfCRT>(CRTToStr, StrToCRT);
    expectRoundTrips<TnfOrigemMercadoria>(OrigToStr, StrToOrig);
    // These write a code that belongs to another situation, or one that is never read.
    expectRoundTrips<TnfCSTIcms>(
        CSTICMSToStr, StrToCSTICMS,
        {"cst45", "cstPart10", "cstPart90", "cstRep41", "cstVazio", "cstICMSOutraUF", "cstRep60"});
    // csosnVazio writes "0", and "0" does not read back as csosnVazio, hence the exclusion.
    expectRoundTrips<TnfCSOSNIcms>(CSOSNIcmsToStr, StrToCSOSNIcms, {"csosnVazio"});
    expectRoundTrips<TnfDeterminacaoBaseIcms>(modBCToStr, StrTomodBC);
    expectRoundTrips<TnfDeterminacaoBaseIcmsST>(modBCSTToStr, StrTomodBCST);
    expectRoundTrips<TnfMotivoDesoneracaoICMS>(motDesICMSToStr, StrTomotDesICMS);
    expectRoundTrips<TnfCstIpi>(CSTIPIToStr, StrToCSTIPI);
    expectRoundTrips<TnfCstPis>(CSTPISToStr, StrToCSTPIS);
    expectRoundTrips<TnfCstCofins>(CSTCOFINSToStr, StrToCSTCOFINS);
    expectRoundTrips<TnfISSQNcSitTrib>(ISSQNcSitTribToStr, StrToISSQNcSitTrib);
    expectRoundTrips<TnfRegTribISSQN>(RegTribISSQNToStr, StrToRegTribISSQN);
    expectRoundTrips<TnfindISS>(indISSToStr, StrToindISS);
    expectRoundTrips<TnfindIncentivo>(indIncentivoToStr, StrToindIncentivo);
    expectRoundTrips<TnfIndicadorTotal>(indTotToStr, StrToindTot);
}

// The IPI, PIS and COFINS situations are named after their codes: ipi49 is "49".
template <typename E, typename ToStr> void expectCodeIsIdentifierDigits(ToStr toStr)
{
    // name.size() - 2 requires every identifier to have at least two characters. Otherwise substr
    // would throw std::out_of_range.
    for (std::size_t i = 0; i < enumCount<E>(); ++i) {
        const auto value = static_cast<E>(i);
        const auto name = enumIdentifier(value);
        EXPECT_EQ(toStr(value), name.substr(name.size() - 2)) << name;
    }
}

TEST(TaxCodes, FederalTaxSituationsAreTheDigitsOfTheirNames)
{
    expectCodeIsIdentifierDigits<TnfCstIpi>(CSTIPIToStr);
    expectCodeIsIdentifierDigits<TnfCstPis>(CSTPISToStr);
    expectCodeIsIdentifierDigits<TnfCstCofins>(CSTCOFINSToStr);
    // Pins ordinal 1 of TnfCstIpi to ipi49, and makes the PIS and COFINS lists equally long.
    EXPECT_EQ(enumIdentifier(static_cast<TnfCstIpi>(1)), "ipi49");
    EXPECT_EQ(enumCount<TnfCstPis>(), enumCount<TnfCstCofins>());
}

TEST(EventCodes, CodeToValue)
{
    // Event codes are six-character text. "0" does not find "000000", and "-99999" is a real code
    // that reads as teNaoMapeado with ok true. "999999" and empty text also give teNaoMapeado, but
    // with ok false.
    expectReadings({
        {"StrToTpEvento", read<StrToTpEvento>, "110111", {"teCancelamento", true}},
        {"StrToTpEvento", read<StrToTpEvento>, "110110", {"teCCe", true}},
        // Two event types share "110112": the earlier one is read.
        {"StrToTpEvento", read<StrToTpEvento>, "110112", {"teEncerramento", true}},
        {"StrToTpEvento", read<StrToTpEvento>, "000000", {"teCTeAutorizado", true}},
        {"StrToTpEvento", read<StrToTpEvento>, "-99999", {"teNaoMapeado", true}},
        {"StrToTpEvento", read<StrToTpEvento>, "999999", {"teNaoMapeado", false}},
        {"StrToTpEvento", read<StrToTpEvento>, "", {"teNaoMapeado", false}},
        {"StrToTpEvento", read<StrToTpEvento>, "0", {"teNaoMapeado", false}},
        {"StrToTipoAutor", read<StrToTipoAutor>, "9", {"taOutros", true}},
        {"StrToTipoAutor", read<StrToTipoAutor>, "4", {"taEmpresaEmitente", false}},
        {"StrToIndOperacao", read<StrToIndOperacao>, "3", {"ioRevogaCSC", true}},
        {"StrToIndOperacao", read<StrToIndOperacao>, "4", {"ioConsultaCSC", false}},
        {"StrToSituacaoDFe", read<StrToSituacaoDFe>, "4", {"snEncerrado", true}},
        {"StrToSituacaoDFe", read<StrToSituacaoDFe>, "5", {"snAutorizado", false}},
        {"StrToTpModal", read<StrToTpModal>, "06", {"mdMultimodal", true}},
        {"StrToTpModal", read<StrToTpModal>, "1", {"mdRodoviario", false}},
    });
}

TEST(EventCodes, ValueToCodeAndName)
{
    // teCancSubst writes "110112", the code that reads back as teEncerramento. teNaoMapeado writes
    // "-99999".
    expectTexts({
        {"TpEventoToStr(teCancSubst)", [] { return TpEventoToStr(teCancSubst); }, "110112"},
        {"TpEventoToStr(teNaoMapeado)", [] { return TpEventoToStr(teNaoMapeado); }, "-99999"},
        {"TpEventoToStr(teCTeAutorizado)", [] { return TpEventoToStr(teCTeAutorizado); }, "000000"},
        {"TpEventoToDescStr(teCCe)", [] { return TpEventoToDescStr(teCCe); }, "CCe"},
        {"TpEventoToDescStr(teautorizadoServMultimodal)",
         [] { return TpEventoToDescStr(teautorizadoServMultimodal); }, "AutorizadoServMultimodal"},
        {"TpEventoToDescStr(teCancSubst)", [] { return TpEventoToDescStr(teCancSubst); },
         "CancelamentoPorSubstituicao"},
        {"TipoAutorToStr(taRFB)", [] { return TipoAutorToStr(taRFB); }, "6"},
        {"IndOperacaoToStr(ioNovoCSC)", [] { return IndOperacaoToStr(ioNovoCSC); }, "2"},
    });
}

// Every event type is named after its identifier without "te", first letter raised, and has
// a six-character code of its own, but for the substitution cancellation, which is named in
// full and shares the closing event's code.
TEST(EventCodes, EventListAndNamingRule)
{
    // TnfTpEventoString holds one code per ordinal. A size mismatch stops the test before the loop
    // indexes it.
    ASSERT_EQ(enumCount<TnfTpEvento>(), TnfTpEventoString.size());
    for (std::size_t i = 0; i < enumCount<TnfTpEvento>(); ++i) {
        const auto value = static_cast<TnfTpEvento>(i);
        const std::string id(enumIdentifier(value));
        const std::string code = TpEventoToStr(value);
        EXPECT_EQ(code, TnfTpEventoString[i]) << id;
        EXPECT_EQ(code.size(), 6u) << id;
        if (value == teCancSubst)
            continue;
        ASSERT_TRUE(id.starts_with("te")) << id;
        std::string expected = id.substr(2);
        expected[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(expected[0])));
        EXPECT_EQ(TpEventoToDescStr(value), expected) << id;
        // Each code is compared with every earlier one. teCancSubst skipped the loop above, so a
        // shared code anywhere else fails here.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(TnfTpEventoString[j], code) << id << " shares its code with ordinal " << j;
    }
    expectRoundTrips<TnfTpEvento>(TpEventoToStr, StrToTpEvento, {"teCancSubst"});
    expectRoundTrips<TnfTipoAutor>(TipoAutorToStr, StrToTipoAutor);
    expectRoundTrips<TnfIndOperacao>(IndOperacaoToStr, StrToIndOperacao);
}

TEST(EventCodes, SchemaByFileName)
{
    struct Case {
        std::string_view name;
        TSchemaDFe schema;
    };
    // Everything from the first underscore on is dropped, and "sch" is put in front unless the
    // name already starts with lower-case "sch". The lookup then ignores case: "PROCCTEOS" finds
    // schprocCTeOS and "resEvento" finds schresEvento.
    for (const Case &c : {Case{"procNFe_v4.00", schprocNFe}, Case{"resNFe_v1.01", schresNFe},
                          Case{"procEventoNFe_v1.00", schprocEventoNFe}, Case{"schresEvento", schresEvento},
                          Case{"resEvento", schresEvento}, Case{"PROCCTEOS_v3.00", schprocCTeOS},
                          Case{"schprocBPe_v1.00_extra", schprocBPe}})
        EXPECT_EQ(StrToSchemaDFe(c.name), c.schema) << c.name;

    // The "sch" prefix test is exact: an upper-case prefix gets a second one.
    struct Failure {
        std::string_view name;
        std::string_view message;
    };
    for (const Failure &f : {Failure{"SCHresNFe_v1.01", "\"schSCHresNFe\" não é um valor TSchemaDFe válido."},
                             Failure{"", "\"sch\" não é um valor TSchemaDFe válido."},
                             Failure{"_v1.00", "\"sch\" não é um valor TSchemaDFe válido."},
                             Failure{"procXYZ_v1", "\"schprocXYZ\" não é um valor TSchemaDFe válido."}}) {
        // The message quotes the name after prefixing and cutting, so an empty name or one
        // starting with "_" reports "sch".
        try {
            StrToSchemaDFe(f.name);
            ADD_FAILURE() << f.name << " did not raise";
        } catch (const platform::Exception &e) {
            EXPECT_EQ(std::string_view(e.what()), f.message);
        }
    }
}

TEST(ImportCodes, CodeToValueAndRoundTrips)
{
    // Transport codes carry no leading zero: "10" and "12" are read, while "01" fails to
    // tvMaritima.
    expectReadings({
        {"StrToTipoViaTransp", read<StrToTipoViaTransp>, "10", {"tvEntradaSaidaFicta", true}},
        {"StrToTipoViaTransp", read<StrToTipoViaTransp>, "12", {"tvHandcarry", true}},
        {"StrToTipoViaTransp", read<StrToTipoViaTransp>, "01", {"tvMaritima", false}},
        {"StrToTipoIntermedio", read<StrToTipoIntermedio>, "3", {"tiEncomenda", true}},
        {"StrToTipoIntermedio", read<StrToTipoIntermedio>, "4", {"tiContaPropria", false}},
    });
    expectRoundTrips<TnfTipoViaTransp>(TipoViaTranspToStr, StrToTipoViaTransp);
    expectRoundTrips<TnfTipoIntermedio>(TipoIntermedioToStr, StrToTipoIntermedio);
}

// Covers the enumerations whose identifiers the payment test did not check. Two identifiers are
// pinned by exact spelling, including the lower-case letter after "te".
TEST(CodeTables, EveryIdentifierFindsItsValue)
{
    expectIdentifiersRoundTrip<TnfTipoAmbiente>();
    expectIdentifiersRoundTrip<TnfTipoEmissao>();
    expectIdentifiersRoundTrip<TnfTipoImpressao>();
    expectIdentifiersRoundTrip<TnfProcessoEmissao>();
    expectIdentifiersRoundTrip<TnfTipoNFe>();
    expectIdentifiersRoundTrip<TnfDestinoOperacao>();
    expectIdentifiersRoundTrip<TnfConsumidorFinal>();
    expectIdentifiersRoundTrip<TnfPresencaComprador>();
    expectIdentifiersRoundTrip<TnfindIEDest>();
    expectIdentifiersRoundTrip<TnfIndicadorProcesso>();
    expectIdentifiersRoundTrip<TnfECFModRef>();
    expectIdentifiersRoundTrip<TnfCRT>();
    expectIdentifiersRoundTrip<TnfOrigemMercadoria>();
    expectIdentifiersRoundTrip<TnfCSTIcms>();
    expectIdentifiersRoundTrip<TnfCSOSNIcms>();
    expectIdentifiersRoundTrip<TnfDeterminacaoBaseIcms>();
    expectIdentifiersRoundTrip<TnfDeterminacaoBaseIcmsST>();
    expectIdentifiersRoundTrip<TnfMotivoDesoneracaoICMS>();
    expectIdentifiersRoundTrip<TnfCstIpi>();
    expectIdentifiersRoundTrip<TnfCstPis>();
    expectIdentifiersRoundTrip<TnfCstCofins>();
    expectIdentifiersRoundTrip<TnfISSQNcSitTrib>();
    expectIdentifiersRoundTrip<TnfRegTribISSQN>();
    expectIdentifiersRoundTrip<TnfindISS>();
    expectIdentifiersRoundTrip<TnfindIncentivo>();
    expectIdentifiersRoundTrip<TnfIndicadorTotal>();
    expectIdentifiersRoundTrip<TnfTpEvento>();
    expectIdentifiersRoundTrip<TnfTipoAutor>();
    expectIdentifiersRoundTrip<TnfIndOperacao>();
    expectIdentifiersRoundTrip<TSituacaoDFe>();
    expectIdentifiersRoundTrip<TpcteModal>();
    expectIdentifiersRoundTrip<TSchemaDFe>();
    expectIdentifiersRoundTrip<TnfTipoViaTransp>();
    expectIdentifiersRoundTrip<TnfTipoIntermedio>();
    EXPECT_EQ(enumIdentifier(teautorizadoRedespIntermed), "teautorizadoRedespIntermed");
    EXPECT_EQ(enumIdentifier(cstICMSOutraUF), "cstICMSOutraUF");
}

TEST(CodeTables, OrdinalOutsideTheEnumerationGivesEmptyTexts)
{
    // Ordinals 54, 128 and 255 are expected past the end of every enumeration listed here, the
    // event and schema lists included.
    for (const int ordinal : {54, 128, 255}) {
        EXPECT_EQ(TpEventoToStr(static_cast<TnfTpEvento>(ordinal)), "");
        EXPECT_EQ(TpEventoToDescStr(static_cast<TnfTpEvento>(ordinal)), "");
        EXPECT_EQ(CSTICMSToStr(static_cast<TnfCSTIcms>(ordinal)), "");
        EXPECT_EQ(CSTICMSToStrTagPos(static_cast<TnfCSTIcms>(ordinal)), "");
        EXPECT_EQ(CSOSNToStrTagPos(static_cast<TnfCSOSNIcms>(ordinal)), "");
        EXPECT_EQ(CSOSNToStrID(static_cast<TnfCSOSNIcms>(ordinal)), "");
        EXPECT_EQ(CRTToStr(static_cast<TnfCRT>(ordinal)), "");
        EXPECT_EQ(indProcToDescrStr(static_cast<TnfIndicadorProcesso>(ordinal)), "");
        EXPECT_EQ(CSTCOFINSToStr(static_cast<TnfCstCofins>(ordinal)), "");
        EXPECT_EQ(enumIdentifier(static_cast<TnfTpEvento>(ordinal)), "");
        EXPECT_EQ(enumIdentifier(static_cast<TSchemaDFe>(ordinal)), "");
    }
}

} // namespace
