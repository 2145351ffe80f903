/*
 * Checks the NF-e code tables: readers and writers of layout codes, model prefixes, layout version
 * numbers, and freight and vehicle labels. Most checks go through helpers from CodeTableTesting.h.
 * expectReadings takes rows of reader name, reader, input code, and the expected value identifier
 * with the expected success flag. expectRoundTrips takes a writer and a reader for one
 * enumeration. expectTexts takes labelled lambdas with their expected text.
 * expectIdentifiersRoundTrip takes only the enumeration type. Ordinals cast past an enumeration's
 * end are expected to give empty text or 0.0.
 */
#include "fiscal/nfConversaoNFe.h"

#include "CodeTableTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

using namespace fiscal;
using namespace fiscal::testing;

namespace
{

TEST(DocumentModelCodes, CodeToValue)
{
    // A miss returns a fallback value with the flag false: "59" is no model here and gives moNFe.
    // StrToIndEscala accepts lower-case "n" and maps empty text to ieNenhum with ok true, while
    // "X" fails.
    expectReadings({
        {"StrToModeloDF", read<StrToModeloDF>, "65", {"moNFCe", true}},
        {"StrToModeloDF", read<StrToModeloDF>, "59", {"moNFe", false}},
        {"StrToFinNFe", read<StrToFinNFe>, "4", {"fnDevolucao", true}},
        {"StrToFinNFe", read<StrToFinNFe>, "5", {"fnNormal", false}},
        {"StrToIndEscala", read<StrToIndEscala>, "n", {"ieNaoRelevante", true}},
        {"StrToIndEscala", read<StrToIndEscala>, "", {"ieNenhum", true}},
        {"StrToIndEscala", read<StrToIndEscala>, "X", {"ieRelevante", false}},
    });
    expectRoundTrips<TnfModeloDF>(ModeloDFToStr, StrToModeloDF);
    expectRoundTrips<TnfFinalidadeNFe>(FinNFeToStr, StrToFinNFe);
    expectRoundTrips<TnfIndEscala>(IndEscalaToStr, StrToIndEscala);
}

TEST(DocumentModelCodes, ModelPrefixAndVersions)
{
    // An ordinal outside TnfModeloDF gets the "NFe" prefix instead of empty text, unlike the other
    // writers in this file.
    expectTexts({
        {"ModeloDFToPrefixo(moNFe)", [] { return ModeloDFToPrefixo(moNFe); }, "NFe"},
        {"ModeloDFToPrefixo(moNFCe)", [] { return ModeloDFToPrefixo(moNFCe); }, "NFCe"},
        {"ModeloDFToPrefixo(out of range)", [] { return ModeloDFToPrefixo(static_cast<TnfModeloDF>(9)); },
         "NFe"},
        {"VersaoDFToStr(ve310)", [] { return VersaoDFToStr(ve310); }, "3.10"},
        {"VersaoDFToStr(ve200)", [] { return VersaoDFToStr(ve200); }, "2.00"},
        {"VersaoQrCodeToStr(veqr000)", [] { return VersaoQrCodeToStr(veqr000); }, "0"},
        {"VersaoQrCodeToStr(veqr200)", [] { return VersaoQrCodeToStr(veqr200); }, "2"},
    });
    // EXPECT_DOUBLE_EQ allows a few units of rounding, which matters for 3.1, a value binary
    // floating point cannot hold exactly.
    EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.1);
    EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve400), 4.0);
    EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr100), 1.0);
    EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr200), 2.0);
}

TEST(DocumentModelCodes, LayoutVersionByRange)
{
    // DblToVersaoDF picks the highest layout whose number does not exceed the input, with ve200 as
    // the floor. So 3.09 gives ve300, 3.99 gives ve310, 4.01 gives ve400, and 1.1, 0 and -1 all
    // give ve200.
    struct Case {
        double number;
        TnfVersaoDF version;
    };
    // 3.1 is what the text "3.10" reads as; it must land on its own layout, not below it.
    for (const Case &c : {Case{3.1, ve310}, Case{3.10, ve310}, Case{3.0, ve300}, Case{3.09, ve300},
                          Case{2.0, ve200}, Case{1.1, ve200}, Case{0.0, ve200}, Case{-1.0, ve200},
                          Case{3.99, ve310}, Case{4.0, ve400}, Case{4.01, ve400}}) {
        // ok starts false, so the expectation below proves the call sets it on every row.
        bool ok = false;
        EXPECT_EQ(DblToVersaoDF(ok, c.number), c.version) << c.number;
        EXPECT_TRUE(ok) << c.number;
    }
    // Every layout's own number maps back to it.
    for (std::size_t i = 0; i < enumCount<TnfVersaoDF>(); ++i) {
        const auto version = static_cast<TnfVersaoDF>(i);
        bool ok = false;
        EXPECT_EQ(DblToVersaoDF(ok, VersaoDFToDbl(version)), version) << enumIdentifier(version);
    }
}

TEST(FreightCodes, CodeToValueAndRoundTrips)
{
    // Each reader gets one known and one unknown code. The unknown one returns a fallback value
    // with ok false.
    expectReadings({
        {"StrTomodFrete", read<StrTomodFrete>, "9", {"mfSemFrete", true}},
        {"StrTomodFrete", read<StrTomodFrete>, "5", {"mfContaEmitente", false}},
        {"StrTotpOP", read<StrTotpOP>, "0", {"toOutros", true}},
        {"StrTotpOP", read<StrTotpOP>, "4", {"toVendaConcessionaria", false}},
        {"StrTocondVeic", read<StrTocondVeic>, "3", {"cvSemiAcabado", true}},
        {"StrTocondVeic", read<StrTocondVeic>, "0", {"cvAcabado", false}},
        {"StrTotpArma", read<StrTotpArma>, "1", {"taUsoRestrito", true}},
        {"StrTotpArma", read<StrTotpArma>, "2", {"taUsoPermitido", false}},
    });
    expectRoundTrips<TnfModalidadeFrete>(modFreteToStr, StrTomodFrete);
    expectRoundTrips<TnfTipoOperacao>(tpOPToStr, StrTotpOP);
    expectRoundTrips<TnfCondicaoVeiculo>(condVeicToStr, StrTocondVeic);
    expectRoundTrips<TnfTipoArma>(tpArmaToStr, StrTotpArma);
}

TEST(FreightCodes, FreightModeTextByLayout)
{
    struct Case {
        TnfModalidadeFrete mode;
        TnfVersaoDF version;
        std::string_view text;
    };
    // The label depends on the layout. Mode 0 reads "REMETENTE" from ve400 and "EMITENTE" in ve310
    // and ve200. Mode 1 reads "DESTINATARIO" in ve400 and "DEST/REM" in ve300. Ordinal 6 gives
    // empty text.
    for (const Case &c :
         {Case{mfContaEmitente, ve400, "0 - REMETENTE"}, Case{mfContaEmitente, ve310, "0 - EMITENTE"},
          Case{mfContaEmitente, ve200, "0 - EMITENTE"}, Case{mfContaDestinatario, ve400, "1 - DESTINATARIO"},
          Case{mfContaDestinatario, ve300, "1 - DEST/REM"}, Case{mfProprioRemetente, ve400, "3 - PROP/REMT"},
          Case{mfSemFrete, ve200, "9 - SEM FRETE"}, Case{mfSemFrete, ve400, "9 - SEM FRETE"},
          Case{static_cast<TnfModalidadeFrete>(6), ve400, ""}})
        EXPECT_EQ(modFreteToDesStr(c.mode, c.version), c.text)
            << enumIdentifier(c.mode) << ", " << enumIdentifier(c.version);
}

TEST(VehicleTexts, ByValueAndByRawCode)
{
    // The enumeration-based labels are code, hyphen and text. The integer- and text-coded labels
    // write two-digit codes, so 7 prints "07-". For an unknown input they append "NÃO DEFINIDO" or
    // "NÃO DEFINIDA" to the raw input with no hyphen: 5 gives "5NÃO DEFINIDO". Text codes are read
    // as numbers, so "7", "0002" and "010" find 07, 02 and 10. The VIN letter must be upper case.
    expectTexts({
        {"VeiculosTipoOperStr(toFaturamentoDireto)", [] { return VeiculosTipoOperStr(toFaturamentoDireto); },
         "2-FAT. DIRETO CONS. FINAL"},
        {"VeiculosTipoOperStr(toVendaConcessionaria)",
         [] { return VeiculosTipoOperStr(toVendaConcessionaria); }, "1-VENDA CONCESSIONÁRIA"},
        {"VeiculosTipoOperStr(toOutros)", [] { return VeiculosTipoOperStr(toOutros); }, "0-OUTROS"},
        {"VeiculosCondicaoStr(cvSemiAcabado)", [] { return VeiculosCondicaoStr(cvSemiAcabado); },
         "3-SEMI-ACABADO"},
        {"ArmaTipoStr(taUsoRestrito)", [] { return ArmaTipoStr(taUsoRestrito); }, "1-USO RESTRITO"},
        {"ArmaTipoStr(taUsoPermitido)", [] { return ArmaTipoStr(taUsoPermitido); }, "0-USO PERMITIDO"},
        {"VeiculosRestricaoStr(9)", [] { return VeiculosRestricaoStr(9); }, "9-OUTRAS"},
        {"VeiculosRestricaoStr(0)", [] { return VeiculosRestricaoStr(0); }, "0-NÃO HÁ"},
        {"VeiculosRestricaoStr(1)", [] { return VeiculosRestricaoStr(1); }, "1-ALIENAÇÃO FIDUCIÁRIA"},
        {"VeiculosRestricaoStr(5)", [] { return VeiculosRestricaoStr(5); }, "5NÃO DEFINIDO"},
        {"VeiculosRestricaoStr(-1)", [] { return VeiculosRestricaoStr(-1); }, "-1NÃO DEFINIDO"},
        {"VeiculosEspecieStr(7)", [] { return VeiculosEspecieStr(7); }, "07-COLEÇÃO"},
        {"VeiculosEspecieStr(0)", [] { return VeiculosEspecieStr(0); }, "0NÃO DEFINIDA"},
        {"VeiculosTipoStr(26)", [] { return VeiculosTipoStr(26); }, "26-MOTOR-CASA"},
        {"VeiculosTipoStr(6)", [] { return VeiculosTipoStr(6); }, "06-AUTOMÓVEL"},
        {"VeiculosTipoStr(0)", [] { return VeiculosTipoStr(0); }, "0NÃO DEFINIDO"},
        {"VeiculosTipoStr(27)", [] { return VeiculosTipoStr(27); }, "27NÃO DEFINIDO"},
        {"VeiculosTipoStr(INT32_MIN)", [] { return VeiculosTipoStr(INT32_MIN); }, "-2147483648NÃO DEFINIDO"},
        {"VeiculosCorDENATRANStr(\"01\")", [] { return VeiculosCorDENATRANStr("01"); }, "01-AMARELO"},
        {"VeiculosCorDENATRANStr(\"7\")", [] { return VeiculosCorDENATRANStr("7"); }, "07-GRENÁ"},
        {"VeiculosCorDENATRANStr(\"16\")", [] { return VeiculosCorDENATRANStr("16"); }, "16-FANTASIA"},
        {"VeiculosCorDENATRANStr(\"17\")", [] { return VeiculosCorDENATRANStr("17"); }, "17NÃO DEFINIDA"},
        {"VeiculosCorDENATRANStr(\"\")", [] { return VeiculosCorDENATRANStr(""); }, "NÃO DEFINIDA"},
        {"VeiculosCorDENATRANStr(\"AZUL\")", [] { return VeiculosCorDENATRANStr("AZUL"); },
         "AZULNÃO DEFINIDA"},
        {"VeiculosCorDENATRANStr(\"0002\")", [] { return VeiculosCorDENATRANStr("0002"); }, "02-AZUL"},
        {"VeiculosCombustivelStr(\"18\")", [] { return VeiculosCombustivelStr("18"); },
         "18-GASOLINA/ELÉTRICO"},
        {"VeiculosCombustivelStr(\"010\")", [] { return VeiculosCombustivelStr("010"); }, "10-DIESEL / GNC"},
        {"VeiculosCombustivelStr(\"19\")", [] { return VeiculosCombustivelStr("19"); }, "19NÃO DEFINIDO"},
        {"VeiculosCombustivelStr(\"99999999999\")", [] { return VeiculosCombustivelStr("99999999999"); },
         "99999999999NÃO DEFINIDO"},
        {"VeiculosVinStr(\"R\")", [] { return VeiculosVinStr("R"); }, "R-REMARCADO"},
        {"VeiculosVinStr(\"N\")", [] { return VeiculosVinStr("N"); }, "N-NORMAL"},
        {"VeiculosVinStr(\"r\")", [] { return VeiculosVinStr("r"); }, "NÃO DEFINIDA"},
        {"VeiculosVinStr(\"\")", [] { return VeiculosVinStr(""); }, "NÃO DEFINIDA"},
    });
}

TEST(NFeCodeTables, EveryIdentifierFindsItsValue)
{
    // Each enumeration's identifiers from enumIdentifier must map back to their own values.
    expectIdentifiersRoundTrip<TnfFormatoGravacao>();
    expectIdentifiersRoundTrip<TnfTagAssinatura>();
    expectIdentifiersRoundTrip<TnfPercentualTributos>();
    expectIdentifiersRoundTrip<TPosRecibo>();
    expectIdentifiersRoundTrip<TImprimirUnidQtdeValor>();
    expectIdentifiersRoundTrip<TDetFormato>();
    expectIdentifiersRoundTrip<TnfindISSRet>();
    expectIdentifiersRoundTrip<TLayOut>();
    expectIdentifiersRoundTrip<TSchemaNFe>();
    expectIdentifiersRoundTrip<TStatusFisNFe>();
    expectIdentifiersRoundTrip<TnfFinalidadeNFe>();
    expectIdentifiersRoundTrip<TnfModeloDF>();
    expectIdentifiersRoundTrip<TnfVersaoDF>();
    expectIdentifiersRoundTrip<TnfVersaoQrCode>();
    expectIdentifiersRoundTrip<TnfIndEscala>();
    expectIdentifiersRoundTrip<TnfModalidadeFrete>();
    expectIdentifiersRoundTrip<TnfTipoOperacao>();
    expectIdentifiersRoundTrip<TnfCondicaoVeiculo>();
    expectIdentifiersRoundTrip<TnfTipoArma>();
}

TEST(NFeCodeTables, OrdinalOutsideTheEnumerationGivesEmptyTexts)
{
    // Ordinals 6, 54 and 255 lie outside these enumerations. Every text must be empty, the version
    // numbers 0.0, and the identifier empty.
    for (const int ordinal : {6, 54, 255}) {
        EXPECT_EQ(modFreteToStr(static_cast<TnfModalidadeFrete>(ordinal)), "");
        EXPECT_EQ(modFreteToDesStr(static_cast<TnfModalidadeFrete>(ordinal), ve310), "");
        EXPECT_EQ(VersaoDFToStr(static_cast<TnfVersaoDF>(ordinal)), "");
        EXPECT_EQ(VersaoDFToDbl(static_cast<TnfVersaoDF>(ordinal)), 0.0);
        EXPECT_EQ(VersaoQrCodeToDbl(static_cast<TnfVersaoQrCode>(ordinal)), 0.0);
        EXPECT_EQ(VeiculosTipoOperStr(static_cast<TnfTipoOperacao>(ordinal)), "");
        EXPECT_EQ(VeiculosCondicaoStr(static_cast<TnfCondicaoVeiculo>(ordinal)), "");
        EXPECT_EQ(ArmaTipoStr(static_cast<TnfTipoArma>(ordinal)), "");
        EXPECT_EQ(enumIdentifier(static_cast<TnfModalidadeFrete>(ordinal)), "");
    }
}

} // namespace
