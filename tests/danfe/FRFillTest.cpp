/*
 * Checks that the DANFE data module turns a parsed NF-e or NFC-e into named datasets, whose rows
 * and fields the print template reads. Most tests use the PreenchimentoNFCe fixture. SetUp parses
 * an authorised NFC-e XML into a TNFe. A test then changes that document or the TFisNFeDANFEFR
 * settings, and carregar points the data module at the document and refills every dataset. Helpers
 * read one field back as text, as a number or as null. Other tests build a bare TNFe and call a
 * single loader such as CarregaIdentificacao or CarregaFatura directly, which shows that each
 * loader can run on its own. Calling carregar again within one test depends on a refill replacing
 * the earlier rows, and one test checks exactly that.
 */
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "danfe/TFisNFeFRClass.h"

#include "fiscal/EFisDFeException.h"
#include "fiscal/FisDFeUtil.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfNFe.h"
#include "fiscal/nfNFeR.h"
#include "platform/DateTime.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace danfe;
using platform::report::Dataset;

namespace
{

// Reads a fixture XML from the source tree's tests/fiscal/data folder into a new TNFe and hands
// ownership to the caller. A failed parse is only a non-fatal expectation tagged with the file
// name. The document is still returned, so later mismatches show what was not read.
std::unique_ptr<fiscal::TNFe> lerNFe(const std::string &arquivo)
{
    auto nfe = std::make_unique<fiscal::TNFe>();
    // The reader is bound to *nfe and fills it in place. The file bytes go into its Leitor before
    // LerXml parses them, so both steps must happen in this order.
    fiscal::TNFeR leitor(*nfe);
    leitor.Leitor().Arquivo =
        platform::readFileBytes(std::string(PDV_SOURCE_DIR) + "/tests/fiscal/data/" + arquivo);
    EXPECT_TRUE(leitor.LerXml()) << arquivo;
    return nfe;
}

// The authorised NFC-e of the shop's sale: customer with CPF, coffee and sugar (with a
// discount), cash and card with change.
class PreenchimentoNFCe : public ::testing::Test
{
protected:
    // Every test parses its own copy, so changes one test makes to nfe never reach another.
    void SetUp() override { nfe = lerNFe("nfce-autorizada.xml"); }

    // The data module belongs to danfe, and the tests show that settings changed on danfe take
    // effect on the next load.
    TFisNFeFRClass &dm() { return danfe.dmDanfe(); }

    // Call this again after every change to nfe or to danfe's settings, because fields are
    // computed only when CarregaDadosNFe runs. setNFe comes first so the loader reads the current
    // document.
    void carregar()
    {
        dm().setNFe(nfe.get());
        dm().CarregaDadosNFe();
    }

    // Returns a field as a string. It returns markers instead when the value is not text, so a
    // failing EXPECT_EQ shows the cause: "<sem linha>" for a missing row, "<nulo>" for a monostate
    // value, "<não é texto>" for a number. Tests compare against "<nulo>" to assert that a field
    // was left null.
    std::string texto(std::string_view dataset, std::string_view campo, int linha = 0)
    {
        const Dataset &ds = dm().DataSet(dataset);
        // This expectation only records the failure. The early return below is still needed
        // because nothing here stops a read past rowCount.
        EXPECT_LT(linha, ds.rowCount()) << dataset;
        if (linha >= ds.rowCount())
            return "<sem linha>";
        const auto &v = ds.value(linha, campo);
        if (std::holds_alternative<std::monostate>(v))
            return "<nulo>";
        if (const auto *s = std::get_if<std::string>(&v))
            return *s;
        return "<não é texto>";
    }

    // Accepts both double and int32 fields and widens ints, so counters like LinhasOBS compare
    // with plain numbers. A missing row, null or text yields NaN, which equals nothing, so the
    // check fails instead of matching a default zero.
    double numero(std::string_view dataset, std::string_view campo, int linha = 0)
    {
        const Dataset &ds = dm().DataSet(dataset);
        if (linha >= ds.rowCount())
            return NAN;
        const auto &v = ds.value(linha, campo);
        if (const auto *d = std::get_if<double>(&v))
            return *d;
        if (const auto *i = std::get_if<std::int32_t>(&v))
            return *i;
        return NAN;
    }

    // Unlike the other helpers it does not check rowCount first, so callers ask only about rows
    // known to exist.
    bool nulo(std::string_view dataset, std::string_view campo, int linha = 0)
    {
        return std::holds_alternative<std::monostate>(dm().DataSet(dataset).value(linha, campo));
    }

    // Holds the data module under test. Tests change its public settings (Site, ImprimeValor,
    // Protocolo and others) before calling carregar.
    TFisNFeDANFEFR danfe;
    // The parsed document. Tests edit its fields directly to reach cases the fixture XML does not
    // contain.
    std::unique_ptr<fiscal::TNFe> nfe;
};

// One expected text field. valor is a std::string so cases can build it by concatenation, as the
// protocol rows below do.
struct Esperado {
    const char *campo;
    std::string valor;
};

} // namespace

// Checks the single identification row. Id keeps the bare 44 digits while Chave groups them in
// fours, NNF is padded to nine digits with dots, and fields absent from this document come back as
// empty text rather than null.
TEST_F(PreenchimentoNFCe, Identificacao)
{
    carregar();
    const Esperado casos[] = {
        {"Id", "35250311222333000181650010000012341123456786"},
        {"Chave", "3525 0311 2223 3300 0181 6500 1000 0012 3411 2345 6786"},
        {"cUF", "35"},
        {"cNF", "12345678"},
        {"NatOp", "VENDA"},
        // Layout 4.00 carries the payment indicator in each payment, not in the identification.
        {"IndPag", ""},
        {"Mod_", "65"},
        {"Serie", "1"},
        {"NNF", "000.001.234"},
        {"DEmi", "14/03/2025 15:42:07"},
        {"DSaiEnt", ""},
        {"TpNF", "1"},
        {"CMunFG", "3550308"},
        {"TpImp", "4"},
        {"TpEmis", "1"},
        {"CDV", "6"},
        {"TpAmb", "1"},
        {"FinNFe", "1"},
        {"ProcEmi", "0"},
        {"VerProc", "PDV 1."},
        {"HoraSaida", ""},
        {"MensagemFiscal", "ÁREA DE MENSAGEM FISCAL"},
        {"URL", "https://www.nfce.fazenda.sp.gov.br/consulta"},
    };
    // The field name streamed after each expectation says which case failed, since all cases share
    // one line.
    for (const auto &c : casos)
        EXPECT_EQ(texto("Identificacao", c.campo), c.valor) << c.campo;
    EXPECT_DOUBLE_EQ(numero("Identificacao", "Versao"), 4.0);
    EXPECT_EQ(dm().DataSet("Identificacao").rowCount(), 1);
}

// When the XML has no lookup address, the module asks the attached TFisNFe for one. The arguments
// 35, production and 4.0 match the fixture's cUF, TpAmb and Versao.
TEST_F(PreenchimentoNFCe, LookupAddressComesFromTheComponentWhenTheXmlHasNone)
{
    TFisNFe fisNFe;
    danfe.setFisNFe(&fisNFe);
    // Clearing urlChave is what forces the fallback to the component.
    nfe->infNFeSupl.urlChave.clear();
    carregar();
    // The expected text comes from the same component, so no address is hard-coded. The non-empty
    // check stops two empty strings from matching trivially.
    const std::string esperado = fisNFe.GetURLConsultaNFCe(35, fiscal::taProducao, 4.0);
    EXPECT_FALSE(esperado.empty());
    EXPECT_EQ(texto("Identificacao", "URL"), esperado);
    // Detaches the component before the local fisNFe is destroyed, so danfe never points at a dead
    // object.
    danfe.setFisNFe(nullptr);
}

// The emitter's CNPJ is masked and its CEP hyphenated, while accents and the ampersand in names
// pass through unchanged. DADOS_ENDERECO joins street, number, complement, district, city, UF and
// CEP with separators, then adds the phone and the Site setting as lines separated by \r.
TEST_F(PreenchimentoNFCe, EmitenteWithAccentsAndAmpersand)
{
    // Site appears only as the last line of DADOS_ENDERECO.
    danfe.Site = "www.emporio.com.br";
    carregar();
    const Esperado casos[] = {
        {"CNPJ", "11.222.333/0001-81"},
        {"XNome", "MERCEARIA SÃO JOÃO & FILHOS LTDA"},
        {"XFant", "EMPÓRIO SÃO JOÃO"},
        {"XLgr", "RUA DAS ACÁCIAS"},
        {"Nro", "120"},
        {"XCpl", "LOJA 2"},
        {"XBairro", "VILA MARIANA"},
        {"CMun", "3550308"},
        {"XMun", "SAO PAULO"},
        {"UF", "SP"},
        {"CEP", "04101-000"},
        {"CPais", "1058"},
        {"XPais", "BRASIL"},
        {"Fone", "(11)3333-4444"},
        {"IE", "111222333444"},
        {"CRT", "3"},
        {"DESCR_CST", "CST"},
        {"DADOS_ENDERECO", "RUA DAS ACÁCIAS, 120, LOJA 2 - VILA MARIANA - SAO PAULO - SP - CEP: 04101-000\r"
                           " Fone: (11)3333-4444\rwww.emporio.com.br"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(texto("Emitente", c.campo), c.valor) << c.campo;

    // Second pass: ImprimeNomeFantasia puts the trade name in XNome, and the Simples Nacional
    // regime changes the tax code heading from CST to CSOSN.
    danfe.ImprimeNomeFantasia = true;
    nfe->Emit.CRT = fiscal::crtSimplesNacional;
    carregar();
    EXPECT_EQ(texto("Emitente", "XNome"), "EMPÓRIO SÃO JOÃO");
    EXPECT_EQ(texto("Emitente", "DESCR_CST"), "CSOSN");
}

// The consumer line's prefix follows which identifier is filled: CPF (11 digits, masked), CNPJ (14
// digits, masked), the foreign id as is, or none. An address is added only when xLgr is set, and
// its city is upper-cased without accents.
TEST_F(PreenchimentoNFCe, ConsumerLine)
{
    struct Caso {
        const char *nome;
        const char *cnpjcpf;
        const char *estrangeiro;
        const char *xLgr;
        const char *xMun;
        const char *consumidor;
        const char *documento;
    };
    const Caso casos[] = {
        {"CPF", "71460238001", "", "", "", "CPF: 714.602.380-01 JOSÉ DA CONCEIÇÃO", "714.602.380-01"},
        {"CNPJ", "33445566000186", "", "", "", "CNPJ: 33.445.566/0001-86 JOSÉ DA CONCEIÇÃO",
         "33.445.566/0001-86"},
        {"estrangeiro", "", "AB123456", "", "", "ESTRANGEIRO: AB123456 JOSÉ DA CONCEIÇÃO", "AB123456"},
        {"sem destinatário", "", "", "", "", "CONSUMIDOR NÃO IDENTIFICADO", ""},
        {"com endereço", "71460238001", "", "RUA XV", "São José d'Oeste",
         "CPF: 714.602.380-01 JOSÉ DA CONCEIÇÃO\rRUA XV, 10\rCENTRO - SAO JOSE D'OESTE/SP", "714.602.380-01"},
    };
    // Every destination field is set in each case, empty ones included, so nothing carries over
    // from the previous case. nro, xBairro and UF are fixed and show only in the case that sets
    // xLgr.
    for (const Caso &c : casos) {
        nfe->Dest.CNPJCPF = c.cnpjcpf;
        nfe->Dest.idEstrangeiro = c.estrangeiro;
        nfe->Dest.EnderDest.xLgr = c.xLgr;
        nfe->Dest.EnderDest.nro = "10";
        nfe->Dest.EnderDest.xBairro = "CENTRO";
        nfe->Dest.EnderDest.xMun = c.xMun;
        nfe->Dest.EnderDest.UF = "SP";
        carregar();
        EXPECT_EQ(texto("Destinatario", "Consumidor"), c.consumidor) << c.nome;
        EXPECT_EQ(texto("Destinatario", "CNPJCPF"), c.documento) << c.nome;
    }

    // Only an NFC-e prints the consumer line.
    nfe->Ide.modelo = 55;
    // Same document with model 55: the Consumidor field stays empty.
    carregar();
    EXPECT_EQ(texto("Destinatario", "Consumidor"), "");
}

TEST_F(PreenchimentoNFCe, ItemsWithAccentsDiscountAndDetails)
{
    carregar();
    // Rows follow Det order. ChaveNFe keeps the "NFe" prefix that Id drops, and money fields are
    // text with a comma and two decimals.
    const Dataset &ds = dm().DataSet("DadosProdutos");
    ASSERT_EQ(ds.rowCount(), 2);
    const std::string chave = "NFe35250311222333000181650010000012341123456786";
    // Coffee has no discount: 2 × 18,90 = 37,80 for VProd, vBC and both totals. vICMS 6,80 is
    // 37,80 × 18% = 6,804 rounded. infAdProd is printed after XProd on new lines.
    const Esperado cafe[] = {
        {"ChaveNFe", chave},
        {"CProd", "000123"},
        {"cEAN", "7891000100103"},
        {"XProd", "CAFÉ TORRADO E MOÍDO 500G"},
        {"infAdProd", "\r\nLote 0325\r\n validade 09/2025"},
        {"DescricaoProduto", "CAFÉ TORRADO E MOÍDO 500G\r\nLote 0325\r\n validade 09/2025"},
        {"NCM", "09012100"},
        {"CFOP", "5102"},
        {"UCom", "UN"},
        {"VProd", "37,80"},
        {"VTotTrib", "0,00"},
        {"Unidade", "UN"},
        {"Quantidade", "2,00"},
        {"ValorUnitario", "18,90"},
        {"vDesc", "0,00"},
        {"ORIGEM", "0"},
        {"CST", "00"},
        {"vBC", "37,80"},
        {"pICMS", "18,00"},
        {"vICMS", "6,80"},
        {"Valorliquido", "37,80"},
        {"ValorAcrescimos", "37,80"},
        {"genero", ""},
    };
    for (const auto &c : cafe)
        EXPECT_EQ(texto("DadosProdutos", c.campo, 0), c.valor) << c.campo;
    // Sugar: 3 × 4,59 = 13,77 gross (ValorAcrescimos), minus the 0,77 discount gives 13,00 net,
    // which is what VProd and Valorliquido show by default.
    const Esperado acucar[] = {
        {"CProd", "000457"},       {"XProd", "AÇÚCAR CRISTAL 1KG"}, {"infAdProd", ""}, {"VProd", "13,00"},
        {"Quantidade", "3,00"},    {"ValorUnitario", "4,59"},       {"vDesc", "0,77"}, {"CST", "60"},
        {"Valorliquido", "13,00"}, {"ValorAcrescimos", "13,77"},
    };
    for (const auto &c : acucar)
        EXPECT_EQ(texto("DadosProdutos", c.campo, 1), c.valor) << c.campo;
    // QCom and VUnCom are kept as numbers, beside their formatted text counterparts.
    EXPECT_DOUBLE_EQ(numero("DadosProdutos", "QCom", 1), 3.0);
    EXPECT_DOUBLE_EQ(numero("DadosProdutos", "VUnCom", 1), 4.59);
    // An item with no batch leaves the batch number and expiry date null, so the template prints
    // nothing for them.
    EXPECT_TRUE(nulo("DadosProdutos", "nLote", 1));
    EXPECT_TRUE(nulo("DadosProdutos", "dVal", 1));

    // A name joined by a semicolon prints on two lines; the gross value without net totals.
    nfe->Det[1].Prod.xProd = "AÇÚCAR;CRISTAL";
    // With net totals off, VProd shows the gross 13,77 instead of 13,00.
    danfe.ImprimeTotalLiquido = false;
    // With this setting the item's own tax estimate appears, 2,35 for the sugar.
    danfe.ExibeTotalTributosItem = true;
    carregar();
    // A semicolon in the product name becomes a \r line break.
    EXPECT_EQ(texto("DadosProdutos", "XProd", 1), "AÇÚCAR\rCRISTAL");
    EXPECT_EQ(texto("DadosProdutos", "VProd", 1), "13,77");
    EXPECT_EQ(texto("DadosProdutos", "VTotTrib", 1), "2,35");
}

TEST_F(PreenchimentoNFCe, UnitQuantityAndValueByPrintSetting)
{
    // The reference binds to the fixture's first item, so each case below changes the parsed
    // document.
    auto &prod = nfe->Det[0].Prod;
    prod.uTrib = "KG";
    // Currency stores units of 1/10000, so 10000 units is 1.
    prod.qTrib = platform::Currency::fromUnits(10000); // 1 kg
    prod.vUnTrib = 37.8;
    struct Caso {
        fiscal::TImprimirUnidQtdeValor opcao;
        const char *uTrib;
        const char *unidade;
        const char *quantidade;
        const char *valor;
    };
    // Commercial gives UN, 2 and 18,90, and taxable gives KG, 1 and 37,80. Both joins each pair
    // with \r\n, but when the units are equal (compared case by case) only the commercial line
    // prints.
    const Caso casos[] = {
        {fiscal::iuComercial, "KG", "UN", "2,00", "18,90"},
        {fiscal::iuTributavel, "KG", "KG", "1,00", "37,80"},
        {fiscal::iuComercialETributavel, "KG", "UN\r\nKG", "2,00\r\n1,00", "18,90\r\n37,80"},
        // Units compared with their letter case.
        {fiscal::iuComercialETributavel, "un", "UN\r\nun", "2,00\r\n1,00", "18,90\r\n37,80"},
        {fiscal::iuComercialETributavel, "UN", "UN", "2,00", "18,90"},
    };
    // Only the print option and uTrib change per case. qTrib and vUnTrib stay as set above.
    for (const Caso &c : casos) {
        danfe.ImprimeValor = c.opcao;
        prod.uTrib = c.uTrib;
        carregar();
        EXPECT_EQ(texto("DadosProdutos", "Unidade"), c.unidade) << c.opcao << c.uTrib;
        EXPECT_EQ(texto("DadosProdutos", "Quantidade"), c.quantidade) << c.opcao << c.uTrib;
        EXPECT_EQ(texto("DadosProdutos", "ValorUnitario"), c.valor) << c.opcao << c.uTrib;
    }
}

TEST_F(PreenchimentoNFCe, TotalsWithDiscountAndChange)
{
    // The tax source name is printed wrapped as "(Fonte: …)".
    danfe.FonteTributos = "IBPT";
    carregar();
    // VProd 51,57 is the gross sum 37,80 + 13,77. VNF 50,80 = 51,57 − 0,77, and vTotPago 55,80 =
    // 50,80 + 5,00 change.
    const struct {
        const char *campo;
        double valor;
    } casos[] = {
        {"VBC", 37.80},
        {"VICMS", 6.80},
        {"VProd", 51.57},
        {"VDesc", 0.77},
        {"VNF", 50.80},
        {"VPIS", 0.62},
        {"VCOFINS", 2.87},
        {"VTotTrib", 12.56},
        {"ValorApagar", 50.80},
        {"vTroco", 5.00},
        // Paid: the invoice total plus the change, which is what the two payments add up to.
        {"vTotPago", 55.80},
    };
    for (const auto &c : casos)
        EXPECT_NEAR(numero("CalculoImposto", c.campo), c.valor, 1e-9) << c.campo;
    // Tax share of the gross products: 12,56 × 100 / 51,57 ≈ 24,36.
    EXPECT_NEAR(numero("CalculoImposto", "VTribPerc"), 12.56 * 100 / 51.57, 1e-9);
    EXPECT_EQ(texto("CalculoImposto", "VTribFonte"), "(Fonte: IBPT)");

    // The payment rows, 25,00 + 30,80, must add up to the same 55,80.
    double pagos = 0;
    for (int i = 0; i < dm().DataSet("Pagamento").rowCount(); ++i)
        pagos += numero("Pagamento", "vPag", i);
    EXPECT_NEAR(pagos, numero("CalculoImposto", "vTotPago"), 1e-9);

    // No change: both stay null for the template to print nothing.
    nfe->pag.vTroco = platform::Currency();
    // An empty source name makes VTribFonte null as well.
    danfe.FonteTributos.clear();
    carregar();
    EXPECT_TRUE(nulo("CalculoImposto", "vTroco"));
    EXPECT_TRUE(nulo("CalculoImposto", "vTotPago"));
    EXPECT_TRUE(nulo("CalculoImposto", "VTribFonte"));
}

TEST_F(PreenchimentoNFCe, CashAndCardPayments)
{
    carregar();
    const Dataset &ds = dm().DataSet("Pagamento");
    ASSERT_EQ(ds.rowCount(), 2);
    // The expected descriptions come from the fiscal helpers, so the test follows their wording.
    EXPECT_EQ(texto("Pagamento", "tPag", 0), fiscal::FormaPagamentoToDescricao(fiscal::fpDinheiro));
    EXPECT_DOUBLE_EQ(numero("Pagamento", "vPag", 0), 25.0);
    // Cash names no card acquirer: nothing to print rather than a CNPJ of zeros.
    EXPECT_EQ(texto("Pagamento", "CNPJ", 0), "");
    EXPECT_EQ(texto("Pagamento", "tPag", 1), fiscal::FormaPagamentoToDescricao(fiscal::fpCartaoCredito));
    EXPECT_DOUBLE_EQ(numero("Pagamento", "vPag", 1), 30.80);
    EXPECT_EQ(texto("Pagamento", "CNPJ", 1), "33.445.566/0001-86");
    EXPECT_EQ(texto("Pagamento", "tBand", 1), fiscal::BandeiraCartaoToDescStr(fiscal::bcMasterCard));
    EXPECT_EQ(texto("Pagamento", "cAut", 1), "A1B2C3");
    // The change is not repeated on the card row. It lives in the totals dataset.
    EXPECT_TRUE(nulo("Pagamento", "vTroco", 1));
}

// The first OBS line comes from other InfAdic content in the fixture and is gone once InfAdic is
// reset. Each semicolon starts a new \r\n line and keeps the space that followed it, and & and €
// pass through unchanged.
TEST_F(PreenchimentoNFCe, AdditionalInformationSplitIntoLines)
{
    nfe->InfAdic.infCpl = "Troca em até 7 dias & só com nota; Total em € não aceito";
    carregar();
    EXPECT_EQ(texto("InformacoesAdicionais", "OBS"),
              "Caixa: 01 - MARIA JOSÉ\r\n Troca em até 7 dias & só com nota\r\n Total em € não aceito\r\n");
    EXPECT_EQ(numero("InformacoesAdicionais", "LinhasOBS"), 1);

    // Resetting the whole struct clears the fixture's other fields, so only infCpl remains.
    nfe->InfAdic = fiscal::TInfAdic();
    nfe->InfAdic.infCpl = "PRIMEIRA;SEGUNDA";
    carregar();
    EXPECT_EQ(texto("InformacoesAdicionais", "OBS"), "PRIMEIRA\r\nSEGUNDA\r\n");

    // Text of blanks only counts as no information: OBS is empty and LinhasOBS is 0.
    nfe->InfAdic.infCpl = "   ";
    carregar();
    EXPECT_EQ(texto("InformacoesAdicionais", "OBS"), "");
    EXPECT_EQ(numero("InformacoesAdicionais", "LinhasOBS"), 0);
}

// The contingency note printed under the additional information is a line of its own, whatever
// the text before it ends with.
TEST_F(PreenchimentoNFCe, ContingencyNoteOnALineOfItsOwn)
{
    // Off-line emission appends this note. A trailing semicolon in infCpl is dropped rather than
    // doubled, infAdFisco alone also precedes the note, and with no text the note stands alone.
    const std::string nota = "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS\r\n";
    struct Caso {
        const char *nome;
        const char *infAdFisco;
        const char *infCpl;
        std::string obs;
    } casos[] = {
        {"complementar sem ponto e vírgula", "", "Obrigado pela preferência!",
         "Obrigado pela preferência!\r\n" + nota},
        {"complementar já terminada em ponto e vírgula", "", "Volte sempre;", "Volte sempre\r\n" + nota},
        {"só o fisco", "Regime especial 123", "", "Regime especial 123\r\n" + nota},
        {"nada antes", "", "", nota},
    };
    for (const Caso &c : casos) {
        // SCOPED_TRACE labels every failure inside the loop with the case name.
        SCOPED_TRACE(c.nome);
        // InfAdic is reset in each case so nothing from the previous case survives.
        nfe->InfAdic = fiscal::TInfAdic();
        nfe->InfAdic.infAdFisco = c.infAdFisco;
        nfe->InfAdic.infCpl = c.infCpl;
        nfe->Ide.tpEmis = fiscal::teOffLine;
        carregar();
        // The note ends with its own separator: the last line is an empty one.
        EXPECT_EQ(texto("InformacoesAdicionais", "OBS"), c.obs + "\r\n");
    }
}

// Defaults for an authorised receipt. Contingencia_Valor is nProt, a space and the receipt time.
// Usuario gets a " - " prefix, an unset Fax stays empty, and the discount and total labels read
// VALOR and LÍQUIDO when the percentage and net options are off.
TEST_F(PreenchimentoNFCe, ParametersOfAnAuthorisedReceipt)
{
    // A file name that does not exist, to reach the fallback checked by LogoCarregado.
    danfe.Logo = "logo-que-nao-existe.bmp";
    danfe.Usuario = "ANA";
    carregar();
    const Esperado casos[] = {
        {"poscanhoto", "0"},
        {"ResumoCanhoto", "Emissão: 14/03/2025  Dest/Reme: JOSÉ DA CONCEIÇÃO  Valor Total: 50,80"},
        {"Mensagem0", ""},
        {"ChaveAcesso_Descricao", "CHAVE DE ACESSO"},
        {"Contingencia_ID", ""},
        {"Contingencia_Descricao", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
        {"Contingencia_Valor", "135250000123456 " + fiscal::FisUtil::FormatDateTimeBr(nfe->procNFe.dhRecbto)},
        {"nProt", "135250000123456"},
        {"ConsultaAutenticidade", "Consulta de autenticidade no portal nacional da NF-e\r"
                                  "www.nfe.fazenda.gov.br/portal ou no site da Sefaz autorizadora"},
        {"LogoExpandido", "0"},
        {"Usuario", " - ANA"},
        {"Fax", ""},
        {"Desconto", "VALOR"},
        {"TotalLiquido", "LÍQUIDO"},
        {"ExpandirDadosAdicionaisAuto", "N"},
        {"sDisplayFormat", "###,###,###,##0.%.*d"},
        {"Mask_qCom", ",0.00"},
        {"Imagem", "logo-que-nao-existe.bmp"},
        // No such file: the setting's text itself stands for the picture.
        {"LogoCarregado", "logo-que-nao-existe.bmp"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(texto("Parametros", c.campo), c.valor) << c.campo;
    // QtdeItens counts the two items, and Casas_qCom matches the two decimals in Mask_qCom.
    EXPECT_EQ(numero("Parametros", "QtdeItens"), 2);
    EXPECT_EQ(numero("Parametros", "LinhasPorPagina"), 0);
    EXPECT_EQ(numero("Parametros", "Casas_qCom"), 2);
    EXPECT_DOUBLE_EQ(numero("Parametros", "dhRecbto"), nfe->procNFe.dhRecbto);
    EXPECT_NE(texto("Parametros", "Sistema"), "");
    // QrCodeCarregado stays null after carregar.
    EXPECT_TRUE(nulo("Parametros", "QrCodeCarregado"));
}

// A protocol given by the caller is printed verbatim. nProt is the text before " - " with spaces
// trimmed, and dhRecbto is parsed from the rest: 0 when there is no date or it cannot be read,
// while nProt is still extracted.
TEST_F(PreenchimentoNFCe, ProtocolTextGivenByTheCaller)
{
    struct Caso {
        const char *protocolo;
        const char *nProt;
        double dhRecbto;
    };
    const Caso casos[] = {
        {"135250000999999 - 14/03/2025 15:42:09", "135250000999999",
         platform::encodeDateTime(2025, 3, 14, 15, 42, 9, 0)},
        {" 135250000999999 ", "135250000999999", 0},
        {"135250000999999 - data ruim", "135250000999999", 0},
    };
    for (const Caso &c : casos) {
        danfe.Protocolo = c.protocolo;
        carregar();
        EXPECT_EQ(texto("Parametros", "Contingencia_Valor"), c.protocolo);
        EXPECT_EQ(texto("Parametros", "nProt"), c.nProt) << c.protocolo;
        EXPECT_DOUBLE_EQ(numero("Parametros", "dhRecbto"), c.dhRecbto) << c.protocolo;
    }
}

// Mensagem0 stacks lines joined by "\n\r" and ends with the watermark text, then is cut to 60
// characters. Homologation adds a no-fiscal-value line, contingency types other than off-line add
// a contingency line, cancel statuses 101, 135, 151, 155 or the Cancelada flag add a cancelled
// line, and 302 a denied line.
TEST_F(PreenchimentoNFCe, EnvironmentEmissionTypeAndProtocolStatus)
{
    struct Caso {
        const char *nome;
        fiscal::TnfTipoAmbiente amb;
        fiscal::TnfTipoEmissao emis;
        int cStat;
        bool comProtocolo;
        bool cancelada;
        std::string mensagem0;
        const char *mensagemFiscal;
        const char *descricao;
    };
    // The separator is LF then CR, in that order.
    const std::string lfcr = "\n\r";
    // Off-line cases leave Contingencia_Descricao null. An off-line document in production without
    // a protocol also gets the pending-authorisation text in MensagemFiscal.
    const Caso casos[] = {
        {"homologação", fiscal::taHomologacao, fiscal::teNormal, 100, true, false,
         "NFe sem Valor Fiscal - HOMOLOGAÇÃO" + lfcr + "MARCA",
         "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
        {"homologação off-line", fiscal::taHomologacao, fiscal::teOffLine, 100, true, false,
         "NFe sem Valor Fiscal - HOMOLOGAÇÃO" + lfcr + "MARCA",
         "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", "<nulo>"},
        {"homologação em contingência", fiscal::taHomologacao, fiscal::teSVCAN, 100, true, false,
         platform::utf8Left(
             "NFe sem Valor Fiscal - HOMOLOGAÇÃO" + lfcr + "NFe em Contingência" + lfcr + "MARCA", 60),
         "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
        // Longer than the field: the template receives its first 60 characters.
        {"homologação em contingência cancelada", fiscal::taHomologacao, fiscal::teSVCAN, 101, true, false,
         platform::utf8Left("NFe sem Valor Fiscal - HOMOLOGAÇÃO " + lfcr + "NFe em Contingência - CANCELADA" +
                                lfcr + "MARCA",
                            60),
         "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
        {"off-line pendente", fiscal::taProducao, fiscal::teOffLine, 0, false, false,
         "NFe sem Autorização de Uso da SEFAZ" + lfcr + "MARCA",
         "EMITIDA EM CONTINGÊNCIA\r\nPendente de autorização", "<nulo>"},
        {"off-line autorizada", fiscal::taProducao, fiscal::teOffLine, 100, true, false, "MARCA",
         "ÁREA DE MENSAGEM FISCAL", "<nulo>"},
        {"autorizada", fiscal::taProducao, fiscal::teNormal, 100, true, false, "MARCA",
         "ÁREA DE MENSAGEM FISCAL", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
        {"protocolo 101", fiscal::taProducao, fiscal::teNormal, 101, true, false,
         "NFe Cancelada" + lfcr + "MARCA", "ÁREA DE MENSAGEM FISCAL",
         "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
        {"protocolo 135", fiscal::taProducao, fiscal::teNormal, 135, true, false,
         "NFe Cancelada" + lfcr + "MARCA", "ÁREA DE MENSAGEM FISCAL",
         "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
        {"protocolo 151", fiscal::taProducao, fiscal::teNormal, 151, true, false,
         "NFe Cancelada" + lfcr + "MARCA", "ÁREA DE MENSAGEM FISCAL",
         "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
        {"protocolo 155", fiscal::taProducao, fiscal::teNormal, 155, true, false,
         "NFe Cancelada" + lfcr + "MARCA", "ÁREA DE MENSAGEM FISCAL",
         "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
        {"impressa como cancelada", fiscal::taProducao, fiscal::teNormal, 100, true, true,
         "NFe Cancelada" + lfcr + "MARCA", "ÁREA DE MENSAGEM FISCAL",
         "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO"},
        {"denegada", fiscal::taProducao, fiscal::teNormal, 302, true, false,
         "NFe denegada pelo Fisco" + lfcr + "MARCA", "ÁREA DE MENSAGEM FISCAL",
         "PROTOCOLO DE DENEGAÇÃO DE USO"},
        {"contingência de produção", fiscal::taProducao, fiscal::teSVCRS, 100, true, false, "MARCA",
         "ÁREA DE MENSAGEM FISCAL", "PROTOCOLO DE AUTORIZAÇÃO DE USO"},
    };
    // The watermark text ends every expected Mensagem0.
    danfe.MarcaDaguaMSG = "MARCA";
    // Keeps the fixture's protocol so that cases with a protocol restore it after cases that
    // cleared it.
    const fiscal::TProcNFe original = nfe->procNFe;
    // Every varying field is set in each case, so the cases can run in any order.
    for (const Caso &c : casos) {
        nfe->Ide.tpAmb = c.amb;
        nfe->Ide.tpEmis = c.emis;
        nfe->procNFe.cStat = c.cStat;
        nfe->procNFe.nProt = c.comProtocolo ? original.nProt : std::string();
        nfe->procNFe.dhRecbto = c.comProtocolo ? original.dhRecbto : 0;
        danfe.Cancelada = c.cancelada;
        carregar();
        EXPECT_EQ(texto("Parametros", "Mensagem0"), c.mensagem0) << c.nome;
        EXPECT_EQ(texto("Identificacao", "MensagemFiscal"), c.mensagemFiscal) << c.nome;
        EXPECT_EQ(texto("Parametros", "Contingencia_Descricao"), c.descricao) << c.nome;
    }
}

// In off-line contingency the authorisation protocol is still shown when present, in the same form
// as for a normal receipt.
TEST_F(PreenchimentoNFCe, OfflineContingencyShowsTheProtocolWhenThereIsOne)
{
    nfe->Ide.tpEmis = fiscal::teOffLine;
    carregar();
    EXPECT_EQ(texto("Parametros", "Contingencia_Valor"),
              "135250000123456 " + fiscal::FisUtil::FormatDateTimeBr(nfe->procNFe.dhRecbto));
    EXPECT_EQ(texto("Parametros", "nProt"), "135250000123456");

    nfe->procNFe.nProt.clear();
    nfe->procNFe.dhRecbto = 0;
    carregar();
    // With neither number nor time, only the separating space remains.
    EXPECT_EQ(texto("Parametros", "Contingencia_Valor"), " ");
}

// Loading a second document must replace rows, not append them: row counts equal the new
// document's items and payments, and Identificacao still has one row.
TEST_F(PreenchimentoNFCe, RefillReplacesTheRowsOfTheEarlierDocument)
{
    carregar();
    auto outra = lerNFe("nfce-v310-pagamentos.xml");
    dm().setNFe(outra.get());
    dm().CarregaDadosNFe();
    EXPECT_EQ(dm().DataSet("DadosProdutos").rowCount(), outra->Det.Count());
    EXPECT_EQ(dm().DataSet("Pagamento").rowCount(), outra->pag.Count());
    EXPECT_EQ(dm().DataSet("Identificacao").rowCount(), 1);
    // Id is the digits of the new document's ID, so the identification row was rebuilt as well.
    EXPECT_EQ(texto("Identificacao", "Id"), fiscal::FisUtil::OnlyNumber(outra->infNFe.ID));
}

// CarregaParametros runs without any document. The settings still yield one row, and fields that
// need a document, such as QtdeItens, or a logo, such as Imagem, stay null.
TEST(TFisNFeFRClassParametros, WithoutDocumentOnlyTheSettingsAreFilled)
{
    TFisNFeDANFEFR danfe;
    // Sistema is cleared, yet the field is expected non-empty: the module supplies its own text
    // when the setting is empty.
    danfe.Sistema.clear();
    danfe.Fax = "1133334444";
    danfe.ExpandeLogoMarca = true;
    danfe.ImprimeDescPorPercentual = true;
    danfe.ImprimeTotalLiquido = false;
    danfe.ExpandirDadosAdicionaisAuto = true;
    danfe.MarcaDaguaMSG = "SEM VALOR";
    danfe.PosCanhoto = fiscal::prRodape;
    danfe.CasasDecimais().Formato = fiscal::tdetMascara;
    danfe.CasasDecimais().setvUnCom(4);
    danfe.dmDanfe().CarregaParametros();
    const Dataset &ds = danfe.dmDanfe().DataSet("Parametros");
    ASSERT_EQ(ds.rowCount(), 1);
    // std::get throws if the field is not a string, which fails the test with an exception instead
    // of a mismatch.
    auto txt = [&](const char *campo) { return std::get<std::string>(ds.value(0, campo)); };
    // Footer stub position gives "1", where the default gave "0". The mask format gives iFormato
    // 1.
    EXPECT_EQ(txt("poscanhoto"), "1");
    EXPECT_EQ(txt("Mensagem0"), "SEM VALOR");
    EXPECT_NE(txt("Sistema"), "");
    // A set fax gets a " - FAX " prefix.
    EXPECT_EQ(txt("Fax"), " - FAX 1133334444");
    EXPECT_EQ(txt("LogoExpandido"), "1");
    EXPECT_EQ(txt("Desconto"), "%");
    EXPECT_EQ(txt("TotalLiquido"), "TOTAL");
    EXPECT_EQ(txt("ExpandirDadosAdicionaisAuto"), "S");
    EXPECT_EQ(std::get<std::int32_t>(ds.value(0, "iFormato")), 1);
    EXPECT_EQ(std::get<std::int32_t>(ds.value(0, "Casas_vUnCom")), 4);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ds.value(0, "QtdeItens")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ds.value(0, "Imagem")));
}

TEST(TFisNFeFRClassParametros, LogoFileIsLoadedAsItsBytes)
{
    const std::string arquivo = std::string(PDV_BINARY_DIR) + "/logo-teste-danfe.bmp";
    // The length constructor keeps the embedded zero byte, where a plain literal constructor would
    // stop at it.
    const std::string bytes("BM\x00\x01\xff", 5);
    {
        // The file goes in the build tree. ASSERT ends the test early if it cannot be created.
        FILE *f = std::fopen(arquivo.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    TFisNFeDANFEFR danfe;
    danfe.Logo = arquivo;
    danfe.dmDanfe().CarregaParametros();
    // LogoCarregado holds the file's raw bytes. The EXPECT is non-fatal, so the file is still
    // removed after a mismatch.
    EXPECT_EQ(std::get<std::string>(danfe.dmDanfe().DataSet("Parametros").value(0, "LogoCarregado")), bytes);
    std::remove(arquivo.c_str());
}

// CollateBr upper-cases text and strips accents, including ÿ. It drops '.', '(', ')' and '/' but
// keeps '-', apostrophes and spaces. Characters with no base letter, such as Æ, × and Ø, become
// spaces, and an empty input stays empty.
TEST(TFisNFeFRClassCidade, CollateBr)
{
    const struct {
        const char *entrada;
        const char *saida;
    } casos[] = {
        {"São José d'Oeste", "SAO JOSE D'OESTE"},
        {"Sta. Luzia", "STA LUZIA"},
        {"Mogi-Guaçu", "MOGI-GUACU"},
        {"ÀÉÎÕÜ àéîõü Ññ Ýý ÿ y", "AEIOU AEIOU NN YY Y Y"},
        {"Æthel×Ø", " THEL  "},
        {"Rua 25 (centro)/SP", "RUA 25 CENTROSP"},
        {"", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TFisNFeFRClass::CollateBr(c.entrada), c.saida) << c.entrada;
}

// For layout 2.00 the exit time comes only from hSaiEnt, and the time part of dSaiEnt is ignored.
// From 3.10 on it comes from the fraction of dSaiEnt and hSaiEnt is ignored, as the 11:00 value
// shows. A bare date or a zero gives no time.
TEST(TFisNFeFRClassHora, ExitTimeByLayoutVersion)
{
    const double dia = platform::encodeDate(2025, 3, 14);
    const double hora = platform::encodeTime(9, 5, 30, 0);
    struct Caso {
        double versao;
        double dSaiEnt;
        double hSaiEnt;
        const char *esperado;
    };
    const Caso casos[] = {
        {2.00, dia + hora, 0, ""},
        {2.00, dia, hora, "09:05:30"},
        {3.10, dia + hora, 0, "09:05:30"},
        {4.00, dia + hora, platform::encodeTime(11, 0, 0, 0), "09:05:30"},
        {4.00, dia, 0, ""},
        {4.00, 0, 0, ""},
    };
    for (const Caso &c : casos) {
        // Each case uses a fresh danfe and document. CarregaIdentificacao alone fills
        // Identificacao.
        TFisNFeDANFEFR danfe;
        fiscal::TNFe nfe;
        nfe.infNFe.SetVersao(c.versao);
        nfe.Ide.modelo = 55;
        nfe.Ide.dSaiEnt = c.dSaiEnt;
        nfe.Ide.hSaiEnt = c.hSaiEnt;
        danfe.dmDanfe().setNFe(&nfe);
        danfe.dmDanfe().CarregaIdentificacao();
        const Dataset &ds = danfe.dmDanfe().DataSet("Identificacao");
        EXPECT_EQ(std::get<std::string>(ds.value(0, "HoraSaida")), c.esperado) << c.versao;
        EXPECT_EQ(std::get<std::string>(ds.value(0, "DSaiEnt")), c.dSaiEnt == 0 ? "" : "14/03/2025");
        // This bare model-55 document gets an empty MensagemFiscal.
        EXPECT_EQ(std::get<std::string>(ds.value(0, "MensagemFiscal")), "");
    }
}

// In layout 4.00 an invoice row appears only when nFat is set. In 3.10 cash and term payments
// always get a row, "other" only with nFat, and ExibeCampoFatura off suppresses the row. The one
// duplicate is listed in every case except 3.10 cash.
TEST(TFisNFeFRClassFatura, InvoiceAndDuplicatesByLayoutAndPayment)
{
    struct Caso {
        const char *nome;
        double versao;
        fiscal::TnfIndicadorPagamento indPag;
        const char *nFat;
        bool exibe;
        const char *pagamento; // nullptr: no invoice row
        int duplicatas;
    };
    const Caso casos[] = {
        {"4.00 sem fatura", 4.00, fiscal::ipVista, "", true, nullptr, 1},
        {"4.00 com fatura", 4.00, fiscal::ipVista, "F-1", true, "DADOS DA FATURA", 1},
        {"3.10 à vista", 3.10, fiscal::ipVista, "", true, "PAGAMENTO À VISTA", 0},
        {"3.10 a prazo", 3.10, fiscal::ipPrazo, "", true, "PAGAMENTO A PRAZO", 1},
        {"3.10 outros", 3.10, fiscal::ipOutras, "", true, nullptr, 1},
        {"3.10 outros com fatura", 3.10, fiscal::ipOutras, "F-1", true, "OUTROS", 1},
        {"sem o bloco", 3.10, fiscal::ipVista, "F-1", false, nullptr, 1},
    };
    for (const Caso &c : casos) {
        TFisNFeDANFEFR danfe;
        danfe.ExibeCampoFatura = c.exibe;
        fiscal::TNFe nfe;
        nfe.infNFe.ID = "NFe35250311222333000181550010000012341123456786";
        nfe.infNFe.SetVersao(c.versao);
        nfe.Ide.indPag = c.indPag;
        nfe.Cobr.Fat.nFat = c.nFat;
        // 1000000 units of 1/10000 is 100.0, as the vLiq check confirms.
        nfe.Cobr.Fat.vOrig = platform::Currency::fromUnits(1000000);
        nfe.Cobr.Fat.vLiq = platform::Currency::fromUnits(1000000);
        auto &dup = nfe.Cobr.Dup.New();
        dup.nDup = "001";
        dup.dVenc = platform::encodeDate(2025, 4, 14);
        dup.vDup = platform::Currency::fromUnits(1000000);
        danfe.dmDanfe().setNFe(&nfe);
        danfe.dmDanfe().CarregaFatura();
        danfe.dmDanfe().CarregaDuplicatas();

        const Dataset &fatura = danfe.dmDanfe().DataSet("Fatura");
        if (c.pagamento == nullptr) {
            EXPECT_EQ(fatura.rowCount(), 0) << c.nome;
        } else {
            ASSERT_EQ(fatura.rowCount(), 1) << c.nome;
            EXPECT_EQ(std::get<std::string>(fatura.value(0, "Pagamento")), c.pagamento) << c.nome;
            // iForma is the payment indicator's numeric value.
            EXPECT_EQ(std::get<std::int32_t>(fatura.value(0, "iForma")), static_cast<int>(c.indPag))
                << c.nome;
            // An empty nFat leaves the invoice number null.
            if (*c.nFat != '\0')
                EXPECT_DOUBLE_EQ(std::get<double>(fatura.value(0, "vLiq")), 100.0) << c.nome;
            else
                EXPECT_TRUE(std::holds_alternative<std::monostate>(fatura.value(0, "nFat"))) << c.nome;
        }
        const Dataset &dups = danfe.dmDanfe().DataSet("Duplicatas");
        ASSERT_EQ(dups.rowCount(), c.duplicatas) << c.nome;
        if (c.duplicatas == 1) {
            EXPECT_EQ(std::get<std::string>(dups.value(0, "DVenc")), "14/04/2025");
            // Duplicates carry the full ID with its prefix as ChaveNFe.
            EXPECT_EQ(std::get<std::string>(dups.value(0, "ChaveNFe")), nfe.infNFe.ID);
        }
    }
}

// A place gets a row only when its document number is set. Retirada is left blank and gets none,
// while Entrega gets one.
TEST(TFisNFeFRClassLocais, PickUpAndDeliveryPlacesOnlyWhenNamed)
{
    TFisNFeDANFEFR danfe;
    fiscal::TNFe nfe;
    nfe.Entrega.CNPJCPF = "71460238001";
    nfe.Entrega.xLgr = "RUA B";
    nfe.Entrega.xMun = "Jundiaí";
    nfe.Entrega.CEP = 1310100;
    nfe.Entrega.cMun = 3525904;
    nfe.Entrega.fone = "11999998888";
    danfe.dmDanfe().setNFe(&nfe);
    danfe.dmDanfe().CarregaLocalRetirada();
    danfe.dmDanfe().CarregaLocalEntrega();
    EXPECT_EQ(danfe.dmDanfe().DataSet("LocalRetirada").rowCount(), 0);
    const Dataset &entrega = danfe.dmDanfe().DataSet("LocalEntrega");
    ASSERT_EQ(entrega.rowCount(), 1);
    // The CPF is masked and the city upper-cased without accents. The numeric CEP is padded to
    // eight digits, so 1310100 becomes 01310-100, and the municipality code becomes text.
    EXPECT_EQ(std::get<std::string>(entrega.value(0, "CNPJ")), "714.602.380-01");
    EXPECT_EQ(std::get<std::string>(entrega.value(0, "XMun")), "JUNDIAI");
    EXPECT_EQ(std::get<std::string>(entrega.value(0, "CEP")), "01310-100");
    EXPECT_EQ(std::get<std::string>(entrega.value(0, "CMun")), "3525904");
    // The country code was never set, so it stays null.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(entrega.value(0, "CPais")));
}

TEST_F(PreenchimentoNFCe, QrCodeTextFromTheXmlElseBuiltByTheComponent)
{
    // qrCodeText needs only setNFe, not a full load.
    dm().setNFe(nfe.get());
    // The text in the XML is used as is when present.
    EXPECT_EQ(dm().qrCodeText(),
              "https://www.nfce.fazenda.sp.gov.br/qrcode?p=35250311222333000181650010000012341123456786"
              "|2|1|1|452FA1301CDA884033CF219F83E50355E9B42769");

    // A QR text of blanks counts as absent, and with no component attached the result is empty.
    nfe->infNFeSupl.qrCode = "  ";
    EXPECT_EQ(dm().qrCodeText(), "") << "no NF-e component to build it";

    TFisNFe fisNFe;
    danfe.setFisNFe(&fisNFe);
    // Without the shop's CSC no authority would accept the code: the print stops with the reason.
    EXPECT_THROW(dm().qrCodeText(), fiscal::EFisDFeException);

    // With a CSC id and value the component builds the code, which starts with "http" and contains
    // the access key.
    fisNFe.Configuracoes().Geral().setIdCSC("1");
    fisNFe.Configuracoes().Geral().setCSC("0123456789ABCDEF");
    const std::string qr = dm().qrCodeText();
    EXPECT_NE(qr.find("35250311222333000181650010000012341123456786"), std::string::npos) << qr;
    EXPECT_EQ(qr.rfind("http", 0), 0u) << qr;
    danfe.setFisNFe(nullptr);
}

// FSDA contingency needs the component to build the 36-character contingency key. Contingencia_ID
// holds it raw and Contingencia_Valor holds it formatted, and the authenticity text is empty.
TEST_F(PreenchimentoNFCe, ContingencyKeyAndDpecRegistration)
{
    TFisNFe fisNFe;
    danfe.setFisNFe(&fisNFe);
    nfe->Ide.tpEmis = fiscal::teFSDA;
    nfe->Dest.EnderDest.cMun = 3550308;
    carregar();
    const std::string chave = fisNFe.GerarChaveContingencia(*nfe);
    ASSERT_EQ(chave.size(), 36u);
    EXPECT_EQ(texto("Parametros", "ChaveAcesso_Descricao"), "CHAVE DE ACESSO");
    EXPECT_EQ(texto("Parametros", "Contingencia_ID"), chave);
    EXPECT_EQ(texto("Parametros", "Contingencia_Descricao"), "DADOS DA NF-E");
    EXPECT_EQ(texto("Parametros", "Contingencia_Valor"), fiscal::FisDFeUtil::FormatarChaveAcesso(chave));
    EXPECT_EQ(texto("Parametros", "ConsultaAutenticidade"), "");
    // The DPEC cases below run without the component.
    danfe.setFisNFe(nullptr);

    // DPEC with a protocol prints it like a normal authorisation.
    nfe->Ide.tpEmis = fiscal::teDPEC;
    carregar();
    EXPECT_EQ(texto("Parametros", "Contingencia_Descricao"), "PROTOCOLO DE AUTORIZAÇÃO DE USO");
    EXPECT_EQ(texto("Parametros", "Contingencia_Valor"),
              "135250000123456 " + fiscal::FisUtil::FormatDateTimeBr(nfe->procNFe.dhRecbto));

    // Without nProt, the caller's Protocolo is shown as the DPEC registration number, and
    // ChaveAcesso_Descricao becomes null.
    nfe->procNFe.nProt.clear();
    danfe.Protocolo = "DPEC-0001";
    carregar();
    EXPECT_EQ(texto("Parametros", "Contingencia_Descricao"), "NÚMERO DE REGISTRO DPEC");
    EXPECT_EQ(texto("Parametros", "Contingencia_Valor"), "DPEC-0001");
    EXPECT_EQ(texto("Parametros", "ChaveAcesso_Descricao"), "<nulo>");
}
