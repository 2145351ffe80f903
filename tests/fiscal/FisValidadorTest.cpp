/*
 * Exercises the fiscal document checks through their free functions and through a TFisValidador
 * object. Table cases compare the exact message each check returns, and an empty message means the
 * document passed. The TFisValidador tests depend on call order, because setters change state that
 * later Validar calls read: the kind, the document, and options such as padding short documents,
 * allowing empty input, showing the computed digit and raising exceptions. Further tables cover
 * the weighted check-digit calculator and the masks for documents, CEP, IE, cheques and phones.
 */
#include "fiscal/FisValidador.h"
#include "fiscal/TFisValidador.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace fiscal;
using namespace fiscal::FisValidador;

TEST(FisValidador, CpfAndCnpjChecks)
{
    // Each row pairs a kind and a text with the exact message ValidarDocumento must return, so
    // wording and punctuation differences between the failure paths are all pinned.
    struct Case {
        TFisValTipoDocto kind;
        const char *document;
        const char *message;
    } cases[] = {
        {docCPF, "111.444.777-35", ""},
        {docCPF, "11144477735", ""},
        {docCPF, "529.982.247-25", ""},
        {docCPF, "111.444.777-30", "CPF inválido."},
        {docCPF, "111.444.777-05", "CPF inválido."},
        {docCPF, "222.222.222-22", "CPF inválido !"},
        {docCPF, "000.000.000-00", "CPF inválido !"},
        {docCPF, "9876543210", "CPF deve ter 11 dígitos. (Apenas números)"},
        {docCPF, "111444777350", "CPF deve ter 11 dígitos. (Apenas números)"},
        {docCPF, "111 444 777 35", "CPF deve ter 11 dígitos. (Apenas números)"},
        {docCPF, "1114447773a", "CPF deve ter 11 dígitos. (Apenas números)"},
        {docCPF, "", "CPF não pode ser vazio."},
        {docCPF, " ./- ", "CPF não pode ser vazio."},
        {docCNPJ, "11.222.333/0001-81", ""},
        {docCNPJ, "11222333000181", ""},
        {docCNPJ, "11.222.333/0001-80", "CNPJ inválido."},
        {docCNPJ, "00000000000000", "CNPJ inválido."},
        {docCNPJ, "11111111111111", "CNPJ inválido."},
        {docCNPJ, "11 222 333 0001 81", "CNPJ deve ter 14 dígitos. (Apenas números)"},
        {docCNPJ, "1222333000181", "CNPJ deve ter 14 dígitos. (Apenas números)"},
        {docCNPJ, "", "CNPJ não pode ser vazio."},
        {docInscEst, "", "Inscrição Estadual não pode ser vazio."},
    };
    // Streaming the document names the failing row, since several rows share one expected message.
    for (const auto &c : cases)
        EXPECT_EQ(ValidarDocumento(c.kind, c.document), c.message) << c.document;
    EXPECT_EQ(ValidarCPF("111.444.777-35"), "");
    EXPECT_EQ(ValidarCNPJ("11.222.333/0001-81"), "");
}

// Each listed kind gets the same text and UF and must return some non-empty message, so none of
// them may report this input as valid.
TEST(FisValidador, KindsWithoutACheckNeverReportValid)
{
    for (auto kind : {docUF, docInscEst, docPIS, docCEP, docCartaoCredito, docSuframa, docGTIN, docRenavam,
                      docEmail, docCNH, docPrefixoGTIN})
        EXPECT_NE(ValidarDocumento(kind, "7891234567895", "SP"), "") << kind;
    EXPECT_EQ(ValidarGTIN("7891234567895"), "Validação de GTIN não suportada.");
    EXPECT_NE(ValidarIE("110042490114", "SP"), "");
    EXPECT_NE(ValidarPrefixoGTIN("789"), "");
}

TEST(FisValidador, ValidatorOptionsAndMessages)
{
    // A new validator starts as CPF and ignores '.', '/' and '-', so DoctoValidado shows the
    // stripped digits even before Validar has run.
    TFisValidador v;
    EXPECT_EQ(v.TipoDocto(), docCPF);
    EXPECT_EQ(v.IgnorarChar(), "./-");
    v.setDocumento("111.444.777-30");
    EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
    EXPECT_EQ(v.DoctoValidado(), "11144477730");

    // With ExibeDigitoCorreto on, the failure message carries the computed check digits, and the
    // OnMsgErro callback receives that same text once for the failing call.
    v.setExibeDigitoCorreto(true);
    std::vector<std::string> seen;
    v.setOnMsgErro([&](const std::string &m) { seen.push_back(m); });
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "CPF inválido... Dígito calculado: 35");
    EXPECT_EQ(v.DigitoCalculado(), "35");
    EXPECT_EQ(seen, std::vector<std::string>{"CPF inválido... Dígito calculado: 35"});

    v.setTipoDocto(docCNPJ);
    v.setDocumento("11.222.333/0001-80");
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "CNPJ inválido... Digito calculado: 81");

    // With RaiseExcept on, the failure is thrown as platform::Exception holding the message. The
    // option is turned off again so the later calls return normally.
    v.setRaiseExcept(true);
    try {
        v.Validar();
        FAIL() << "no exception with RaiseExcept";
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "CNPJ inválido... Digito calculado: 81");
    }
    v.setRaiseExcept(false);

    // Short documents only pass when asked to fill them.
    v.setDocumento("11222333000181"); // back to a valid value, then a short one
    // Thirteen digits fail as a CNPJ while AjustarTamanho is off.
    v.setDocumento("1222333000181");
    EXPECT_FALSE(v.Validar());
    // With AjustarTamanho on, "191" is padded to 00000000191, whose check digits 91 are right, so
    // it passes and the message is cleared.
    v.setAjustarTamanho(true);
    v.setDocumento("191");
    v.setTipoDocto(docCPF);
    EXPECT_TRUE(v.Validar()) << v.MsgErro(); // 000.000.001-91
    EXPECT_EQ(v.MsgErro(), "");

    // An empty document passes only once PermiteVazio is set.
    v.setDocumento("");
    v.setPermiteVazio(true);
    EXPECT_TRUE(v.Validar());

    v.setPermiteVazio(false);
    v.setDocumento("123");
    // Kind 99 lies outside the enumeration, and the exception is expected even with RaiseExcept
    // off, so an unknown kind throws whatever that option says.
    v.setTipoDocto(static_cast<TFisValTipoDocto>(99));
    v.setRaiseExcept(false);
    try {
        v.Validar();
        FAIL() << "no exception for an unknown kind";
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "Tipo de documento informado inválido!");
    }
}

TEST(FisValidador, ChequeNumbers)
{
    TFisValidador v;
    // The last digit is checked against the digit computed from the ones before it; non-digit
    // input gets its own message.
    v.setTipoDocto(docNumCheque);
    v.setExibeDigitoCorreto(true);
    // 123456 weighed 2..7 from the right: 6*2+5*3+4*4+3*5+2*6+1*7 = 77, 77 mod 11 = 0 -> digit 0.
    v.setDocumento("1234560");
    EXPECT_TRUE(v.Validar()) << v.MsgErro();
    v.setDocumento("1234561");
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "Número de Cheque inválido... Dígito correto: 0");
    v.setDocumento("12a");
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "Digite apenas os números do Cheque");
}

TEST(FisValidador, DigitCalculator)
{
    // Weights run from the first multiplier up to the last, starting at the rightmost digit, and
    // cycle back after the last. For "111444777" with weights 2..11:
    // 7*2+7*3+7*4+4*5+4*6+4*7+1*8+1*9+1*10 = 162, 162 mod 11 = 8, 11 - 8 = 3. For "112223330001"
    // with weights 2..9, the weights restart at 2 after 9, giving 102, remainder 3, digit 8.
    struct Case {
        const char *document;
        int first, last, current;
        TFisCalcDigFormula formula;
        int digit;
    } cases[] = {
        {"111444777", 2, 11, 0, frModulo11, 3},   {"1114447773", 2, 11, 0, frModulo11, 5},
        {"112223330001", 2, 9, 0, frModulo11, 8}, {"0", 2, 9, 0, frModulo11, 0},
        {"7992739871", 2, 1, 0, frModulo10, 3}, // Luhn: weights 2,1 from the right
        {"1a", 2, 9, 0, frModulo11, 8},         // 'a' counts 0: 0*2 + 1*3 = 3 -> 11 - 3
        {"12", 2, 9, 3, frModulo11, 1},         // starts at weight 3: 2*3 + 1*4 = 10 -> 11 - 10
        {"1201", 2, 9, 0, frModulo10PIS, 7},    // 1*2 + 0*3 + 2*4 + 1*5 = 15 -> 11 - 4
        {"5", 2, 9, 0, frModulo10PIS, 1},       // 10 mod 11 = 10 -> 11 - 10
        {"0", 2, 9, 0, frModulo10PIS, 0},       // remainder 0 -> 11 -> 0
    };
    // A fresh calculator per case keeps one case's multiplier state from leaking into the next.
    for (const auto &c : cases) {
        TFisCalcDigito calc;
        calc.setDocumento(c.document);
        calc.setMultiplicadorInicial(c.first);
        calc.setMultiplicadorFinal(c.last);
        calc.setMultiplicadorAtual(c.current);
        calc.setFormulaDigito(c.formula);
        calc.Calcular();
        EXPECT_EQ(calc.DigitoFinal(), c.digit) << c.document;
    }
    // Modulo11 returns the same digit as the calculator, as a string.
    EXPECT_EQ(Modulo11("3519051122233300018165001000000456187654321", 2, 9), "0");
    EXPECT_EQ(Modulo11("111444777", 2, 11), "3");
}

TEST(FisValidador, DocumentMasks)
{
    struct Case {
        std::string got, expected;
    } cases[] = {
        {FormatarCNPJouCPF("11222333000181"), "11.222.333/0001-81"},
        {FormatarCNPJouCPF("98765432100"), "987.654.321-00"},
        {FormatarCNPJouCPF(""), ""},
        {FormatarCNPJouCPF("abc"), ""},
        {FormatarCNPJouCPF("1222333000181"), "01.222.333/0001-81"},
        {FormatarCNPJouCPF("123456789012"), "00.123.456/7890-12"},
        {FormatarCNPJouCPF("112223330001810"), "11.222.333/0001-81"},
        {FormatarCNPJouCPF("191"), "000.000.001-91"},
        {FormatarCPF("45"), "000.000.000-45"},
        {FormatarCPF("111.444.777-35"), "111.444.777-35"},
        {FormatarCPF("1114447773599"), "111.444.777-35"},
        {FormatarCNPJ("11222333000181"), "11.222.333/0001-81"},
        {FormatarCEP(1310100), "01310-100"},
        {FormatarCEP("13101"), "13101-000"},
        {FormatarCEP("456"), "00456-000"},
        {FormatarCEP("987654321"), "98765-432"},
        {FormatarCEP("01310-100"), "01310-100"},
        {FormatarCEP(""), "00000-000"},
        {FormatarCheque("12345"), "001234-5"},
        {FormatarPIS("12345678901"), "12.34567.890.1"},
        {FormatarSUFRAMA(" 123 "), " 123 "},
        {FormatarMascaraNumerica("12", "***-*"), "001-2"},
        {FormatarMascaraNumerica("123456", "**-*"), "45-6"},
        {FormatarMascaraNumerica("ab", "*/*"), "a/b"},
        {FormatarMascaraNumerica("12", ""), ""},
        {FormatarIE("110.042.490.114", "SP"), "110.042.490.114"},
        {FormatarIE("P011004243002", "sp"), "P-01100424.3/002"},
        {FormatarIE("isento", "SP"), "isento"},
        {FormatarIE("0623079040081", "MG"), "062.307.904/0081"},
        {FormatarIE("123", "XX"), "123"},
        {MascaraIE("1234567890", "PE"), "**.*.***.*******-*"},
        {MascaraIE("123456789", "PE"), "*******-**"},
        {MascaraIE("12345678901", "TO"), "**.**.******-*"},
        {MascaraIE("12345678901234", "RO"), "*************-*"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected);

    // Formatar applies the mask of the current kind; for docEmail it only trims the blanks.
    TFisValidador v;
    v.setTipoDocto(docCNPJ);
    v.setDocumento("11222333000181");
    EXPECT_EQ(v.Formatar(), "11.222.333/0001-81");
    v.setTipoDocto(docEmail);
    v.setDocumento(" a.b@c.com ");
    EXPECT_EQ(v.Formatar(), "a.b@c.com");
}

TEST(FisValidador, PhoneMasks)
{
    // The DDD argument is used only when the phone has no area code of its own, so "1133334444"
    // with "21" keeps 11. A leading 0 before the area code is dropped, and 55 or 0055 becomes
    // "+55". Seven digits are zero-padded to eight, and all-zero input gives "".
    struct Case {
        const char *phone, *ddd, *expected;
    } cases[] = {
        {"(11) 98765-4321", "", "(11)98765-4321"},
        {"0800 765 4321", "", "0800-765-4321"},
        {"011 3333-4444", "", "(11)3333-4444"},
        {"55 11 98765 4321", "", "+55(11)98765-4321"},
        {"0055 11 3333 4444", "", "+55(11)3333-4444"},
        {"55 011 98765 4321", "", "+55(11)98765-4321"},
        {"3333-4444", "", "3333-4444"},
        {"98765-4321", "", "98765-4321"},
        {"7654321", "", "0765-4321"},
        {"0", "", ""},
        {"", "", ""},
        {"000", "", ""},
        {"3333-4444", "11", "(11)3333-4444"},
        {"98765-4321", "11", "(11)98765-4321"},
        {"1133334444", "21", "(11)3333-4444"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatarFone(c.phone, c.ddd), c.expected) << c.phone << " / " << c.ddd;
}
