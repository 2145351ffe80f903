#include "fiscal/nfConversao.h"

#include "CodeTableTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

using namespace fiscal;
using namespace fiscal::testing;

namespace
{

enum TTestCor : std::uint8_t { corAzul, corVerde, corRoxo };

TEST(CodeMatchers, TextToValueLaterRowWinsAndFallsBackToFirstRow)
{
    // "B" stands twice: the later row counts. The first row is what a miss gives.
    constexpr std::array<std::string_view, 4> codes{"x", "B", "", "b"};
    constexpr std::array<TTestCor, 4> values{corVerde, corAzul, corRoxo, corVerde};
    struct Case {
        std::string_view text;
        TTestCor value;
        bool ok;
    };
    for (const Case &c :
         {Case{"b", corVerde, true}, Case{"B", corVerde, true}, Case{"", corRoxo, true},
          Case{"X", corVerde, true}, Case{" x", corVerde, false}, Case{"y", corVerde, false}}) {
        bool ok = !c.ok;
        EXPECT_EQ(StrToEnumerado(ok, c.text, codes, values), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    }
}

TEST(CodeMatchers, ValueToTextLaterRowWinsAndMissIsEmpty)
{
    constexpr std::array<std::string_view, 3> codes{"", "1", "3"};
    constexpr std::array<TTestCor, 3> values{corRoxo, corAzul, corRoxo};
    EXPECT_EQ(EnumeradoToStr(corRoxo, codes, values), "3");
    EXPECT_EQ(EnumeradoToStr(corAzul, codes, values), "1");
    EXPECT_EQ(EnumeradoToStr(corVerde, codes, values), "");
}

TEST(CodeMatchers, OrdinalListFirstRowWins)
{
    constexpr std::array<std::string_view, 3> codes{"a1", "b2", "A1"};
    bool ok = false;
    EXPECT_EQ(StrToEnumerado2(ok, "a1", codes), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToEnumerado2(ok, "B2", codes), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToEnumerado2(ok, "c3", codes), 0);
    EXPECT_FALSE(ok);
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
    for (const Case &c : {Case{35, "SP"}, Case{12, "AC"}, Case{17, "TO"}, Case{53, "DF"}, Case{43, "RS"},
                          Case{0, ""}, Case{90, ""}, Case{91, ""}, Case{-35, ""}, Case{350, ""}})
        EXPECT_EQ(CUFtoUF(c.code), c.uf) << c.code;
}

TEST(PaymentCodes, CodeToValue)
{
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
    expectRoundTrips<TnfFormaPagamento>(FormaPagamentoToStr, StrToFormaPagamento);
    expectRoundTrips<TnfBandeiraCartao>(BandeiraCartaoToStr, StrToBandeiraCartao);
    expectRoundTrips<TtpIntegra>(tpIntegraToStr, StrTotpIntegra);
    expectRoundTrips<TnfIndicadorPagamento>(IndpagToStr, StrToIndpag);
}

TEST(PaymentCodes, EveryValueHasADescription)
{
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
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>("fpValeRefeicao"), fpValeRefeicao);
    EXPECT_EQ(enumFromIdentifier<TnfBandeiraCartao>("bcElo"), bcElo);
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>("fpNada"), std::nullopt);
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>(""), std::nullopt);
    // A card brand's name is not a payment form.
    EXPECT_EQ(enumFromIdentifier<TnfFormaPagamento>("bcElo"), std::nullopt);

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
