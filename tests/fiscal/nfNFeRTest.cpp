/*
 * Checks TNFeR, the reader that fills a TNFe tree from NF-e and NFC-e XML text, against fixture
 * files and small documents built in place. Every test follows the same path: a TNFeR is built
 * over the TNFe it writes into, the text goes into Leitor().Arquivo, LerXml runs, and then either
 * the tree's fields or the text of the exception are compared. The TNFe outlives each read, so
 * values set before a read, or left by an earlier one, show which groups a read clears, replaces
 * or keeps. carregar, documento, item, prod and Total supply the text; ler, erroAoLer and
 * erroDeConversao run the read and gather its outcome.
 */
#include "fiscal/nfNFeR.h"

#include "GeneratedDocuments.h"
#include "IllFormedTags.h"
#include "fiscal/nfAuxiliar.h"
#include "platform/Text.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal
{
namespace
{

using platform::Currency;
using platform::encodeDate;
using platform::encodeDateTime;
using platform::encodeTime;

// Reads a fixture from PDV_TEST_DATA_DIR whole, byte for byte; a file that cannot be opened
// records a failure naming it and yields an empty text, so the test goes on and its read then
// fails on the empty text.
std::string carregar(const std::string &nome)
{
    // Binary mode keeps CR LF pairs and the UTF-8 bytes of accented names as written, which the
    // line and column numbers in the reading errors and the byte-for-byte comparison of Arquivo
    // rely on.
    std::ifstream in(std::string(PDV_TEST_DATA_DIR) + "/" + nome, std::ios::binary);
    EXPECT_TRUE(in) << nome;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads xml into nfe through a reader that lives only for this call; a false return is recorded as
// a failure, while an exception leaves the function and fails the calling test. Whatever nfe held
// before the call is left for the reader to clear or keep.
void ler(TNFe &nfe, const std::string &xml)
{
    TNFeR leitor(nfe);
    leitor.Leitor().Arquivo = xml;
    EXPECT_TRUE(leitor.LerXml());
}

// What a code table gives for a text, whether or not it knows it.
template <typename F> auto codigo(F converter, std::string_view texto)
{
    // ok starts false and is never looked at afterwards: only the returned value reaches the
    // comparison.
    bool ok = false;
    return converter(ok, texto);
}

Currency reais(double valor)
{
    // Amounts read from the text are Currency values; the expected ones are built from doubles,
    // e.g. reais(37.80) for a vProd written 37.80.
    return Currency::fromDouble(valor);
}

// The access key shared by documento and the fixture tests: Id is "NFe" followed by it, and the
// protocol's chNFe and the signature's URI are compared with it.
constexpr const char *ChaveNFCe = "35250311222333000181650010000012341123456786";

// A bare document of the given layout around `corpo`.
std::string documento(std::string_view versao, std::string_view corpo)
{
    // Only NFe and infNFe wrap the body: no nfeProc and no protNFe, so the protocol fields stay as
    // the TNFe had them. versao is written as given, letting tests pass 2.00, 3.10, 4.00 or 0.
    return std::string("<NFe><infNFe Id=\"NFe") + ChaveNFCe + "\" versao=\"" + std::string(versao) + "\">" +
           std::string(corpo) + "</infNFe></NFe>";
}

std::string item(std::string_view nItem, std::string_view corpo)
{
    // nItem is pasted in unescaped, so callers can hand over 01, a character reference or a
    // non-number and see how the reader takes it.
    return "<det nItem=\"" + std::string(nItem) + "\">" + std::string(corpo) + "</det>";
}

std::string prod(std::string_view xProd, std::string_view extra = {})
{
    // cProd is always 1; extra follows xProd inside prod, and a caller may open a group of its own
    // in it and close it there, as the fuel test does with comb.
    return "<prod><cProd>1</cProd><xProd>" + std::string(xProd) + "</xProd>" + std::string(extra) + "</prod>";
}

// A minimal totals group; items are kept only when such a group follows them, as the no-total case
// of ItemNumbering shows.
constexpr std::string_view Total = "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>";

// --- The authorised NFC-e -------------------------------------------------------------------

class NFCeAutorizada : public ::testing::Test
{
protected:
    // Runs before each test of the fixture, so every test sees a freshly read tree; ASSERT stops
    // the test before its checks when the read reports failure.
    void SetUp() override
    {
        // The text is kept in xml so that ReaderKeepsTheWholeText can compare it with what the
        // reader holds afterwards.
        xml = carregar("nfce-autorizada.xml");
        leitor.Leitor().Arquivo = xml;
        ASSERT_TRUE(leitor.LerXml());
    }

    std::string xml;
    TNFe nfe;
    // Built from nfe, so nfe must be declared above it: members are constructed in declaration
    // order, and otherwise the reader would receive a tree not yet constructed.
    TNFeR leitor{nfe};
};

TEST_F(NFCeAutorizada, Identification)
{
    EXPECT_EQ(nfe.infNFe.ID, std::string("NFe") + ChaveNFCe);
    // The attribute 4.00 comes back from GetVersao as the number 4.0.
    EXPECT_EQ(nfe.infNFe.GetVersao(), 4.0);
    const TIde &ide = nfe.Ide;
    EXPECT_EQ(ide.cUF, 35);
    EXPECT_EQ(ide.cNF, 12345678);
    EXPECT_EQ(ide.natOp, "VENDA");
    EXPECT_EQ(ide.modelo, 65);
    EXPECT_EQ(ide.serie, 1);
    EXPECT_EQ(ide.nNF, 1234);
    // dEmi holds date and time in one value; dSaiEnt and hSaiEnt stay zero, as no exit date was
    // read into them.
    EXPECT_DOUBLE_EQ(ide.dEmi, encodeDateTime(2025, 3, 14, 15, 42, 7));
    EXPECT_EQ(ide.dSaiEnt, 0.0);
    EXPECT_EQ(ide.hSaiEnt, 0.0);
    EXPECT_EQ(ide.tpNF, tnSaida);
    EXPECT_EQ(ide.idDest, doInterna);
    EXPECT_EQ(ide.cMunFG, 3550308);
    EXPECT_EQ(ide.tpImp, tiNFCe);
    EXPECT_EQ(ide.tpEmis, teNormal);
    EXPECT_EQ(ide.cDV, 6);
    EXPECT_EQ(ide.tpAmb, taProducao);
    EXPECT_EQ(ide.finNFe, fnNormal);
    EXPECT_EQ(ide.indFinal, cfConsumidorFinal);
    EXPECT_EQ(ide.indPres, pcPresencial);
    EXPECT_EQ(ide.procEmi, peAplicativoContribuinte);
    EXPECT_EQ(ide.verProc, "PDV 1.0.0");
    // An NFC-e without referenced documents leaves NFref empty.
    EXPECT_EQ(ide.NFref.Count(), 0);
}

TEST_F(NFCeAutorizada, IssuerAndCustomer)
{
    const TEmit &emit = nfe.Emit;
    EXPECT_EQ(emit.CNPJCPF, "11222333000181");
    EXPECT_EQ(emit.xNome, "MERCEARIA SÃO JOÃO & FILHOS LTDA");
    EXPECT_EQ(emit.xFant, "EMPÓRIO SÃO JOÃO");
    EXPECT_EQ(emit.IE, "111222333444");
    EXPECT_EQ(emit.CRT, crtRegimeNormal);
    EXPECT_EQ(emit.EnderEmit.xLgr, "RUA DAS ACÁCIAS");
    EXPECT_EQ(emit.EnderEmit.nro, "120");
    EXPECT_EQ(emit.EnderEmit.xCpl, "LOJA 2");
    EXPECT_EQ(emit.EnderEmit.xBairro, "VILA MARIANA");
    EXPECT_EQ(emit.EnderEmit.cMun, 3550308);
    EXPECT_EQ(emit.EnderEmit.xMun, "SÃO PAULO");
    EXPECT_EQ(emit.EnderEmit.UF, "SP");
    // CEP is held as an integer, so any leading zero of the written code is lost: this one has
    // seven digits where the NF-e test's has eight.
    EXPECT_EQ(emit.EnderEmit.CEP, 4101000);
    EXPECT_EQ(emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(emit.EnderEmit.fone, "1133334444");

    EXPECT_EQ(nfe.Dest.CNPJCPF, "71460238001");
    EXPECT_EQ(nfe.Dest.xNome, "JOSÉ DA CONCEIÇÃO");
    EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
    // Dest carries no address here, so its address fields stay empty.
    EXPECT_EQ(nfe.Dest.EnderDest.xLgr, "");

    // The fixture is shared by other tests: its numbers must stay valid.
    EXPECT_TRUE(nfAuxiliar::ValidarCNPJ(emit.CNPJCPF));
    EXPECT_TRUE(nfAuxiliar::ValidarCPF(nfe.Dest.CNPJCPF));
    // pag[1] is the card payment checked in CashAndCardPaymentsWithChange; its CNPJ goes through
    // the same validator as the issuer's.
    EXPECT_TRUE(nfAuxiliar::ValidarCNPJ(nfe.pag[1].CNPJ));
    EXPECT_TRUE(nfAuxiliar::ValidarChave(nfe.procNFe.chNFe));
}

TEST_F(NFCeAutorizada, ItemsWithAccentedNames)
{
    // ASSERT first, since the checks below index Det[0] and Det[1].
    ASSERT_EQ(nfe.Det.Count(), 2);
    const TProd &cafe = nfe.Det[0].Prod;
    EXPECT_EQ(cafe.nItem, 1);
    // cProd is compared as text, so its leading zeros must survive the read.
    EXPECT_EQ(cafe.cProd, "000123");
    EXPECT_EQ(cafe.cEAN, "7891000100103");
    EXPECT_EQ(cafe.xProd, "CAFÉ TORRADO E MOÍDO 500G");
    EXPECT_EQ(cafe.NCM, "09012100");
    EXPECT_EQ(cafe.CEST, "1709600");
    EXPECT_EQ(cafe.CFOP, "5102");
    EXPECT_EQ(cafe.uCom, "UN");
    EXPECT_EQ(cafe.qCom, reais(2));
    // vProd 37.80 over qCom 2 is 18.90, the unit price, which is a double and so compared with
    // EXPECT_DOUBLE_EQ while quantities and amounts are Currency.
    EXPECT_DOUBLE_EQ(cafe.vUnCom, 18.9);
    EXPECT_EQ(cafe.vProd, reais(37.80));
    EXPECT_EQ(cafe.cEANTrib, "7891000100103");
    EXPECT_EQ(cafe.qTrib, reais(2));
    EXPECT_DOUBLE_EQ(cafe.vUnTrib, 18.9);
    // A discount the item does not carry reads as a zero Currency, the value Currency() builds.
    EXPECT_EQ(cafe.vDesc, Currency());
    EXPECT_EQ(cafe.IndTot, itSomaTotalNFe);
    EXPECT_EQ(cafe.indEscala, ieNenhum);
    // infAdProd sits in the item beside Prod, and keeps its semicolon and slash as written.
    EXPECT_EQ(nfe.Det[0].infAdProd, "Lote 0325; validade 09/2025");

    const TProd &acucar = nfe.Det[1].Prod;
    EXPECT_EQ(acucar.nItem, 2);
    EXPECT_EQ(acucar.xProd, "AÇÚCAR CRISTAL 1KG");
    // The no-barcode text is kept as written, not cleared.
    EXPECT_EQ(acucar.cEAN, "SEM GTIN");
    EXPECT_EQ(acucar.CEST, "");
    EXPECT_EQ(acucar.CFOP, "5405");
    EXPECT_EQ(acucar.qCom, reais(3));
    EXPECT_DOUBLE_EQ(acucar.vUnCom, 4.59);
    // 3 × 4.59 = 13.77; the 0.77 discount is what brings the totals' vNF below vProd.
    EXPECT_EQ(acucar.vProd, reais(13.77));
    EXPECT_EQ(acucar.vDesc, reais(0.77));
    EXPECT_EQ(nfe.Det[1].infAdProd, "");
}

TEST_F(NFCeAutorizada, Taxes)
{
    const TImposto &cafe = nfe.Det[0].Imposto;
    // The items' vTotTrib, 10.21 + 2.35, add up to the 12.56 checked in Totals.
    EXPECT_EQ(cafe.vTotTrib, reais(10.21));
    EXPECT_EQ(cafe.ICMS.orig, oeNacional);
    EXPECT_EQ(cafe.ICMS.CST, cst00);
    // The modBC, PIS and COFINS codes are compared by the text they convert back to, here 3 and
    // 01.
    EXPECT_EQ(modBCToStr(cafe.ICMS.modBC), "3");
    EXPECT_EQ(cafe.ICMS.vBC, reais(37.80));
    EXPECT_EQ(cafe.ICMS.pICMS, reais(18));
    // 18% of 37.80 is 6.804, written as 6.80.
    EXPECT_EQ(cafe.ICMS.vICMS, reais(6.80));
    EXPECT_EQ(CSTPISToStr(cafe.PIS.CST), "01");
    EXPECT_EQ(cafe.PIS.vBC, reais(37.80));
    EXPECT_EQ(cafe.PIS.pPIS, reais(1.65));
    // 1.65% of 37.80 is 0.6237, written 0.62; COFINS at 7.60% gives 2.8728, written 2.87.
    EXPECT_EQ(cafe.PIS.vPIS, reais(0.62));
    EXPECT_EQ(CSTCOFINSToStr(cafe.COFINS.CST), "01");
    EXPECT_EQ(cafe.COFINS.pCOFINS, reais(7.60));
    EXPECT_EQ(cafe.COFINS.vCOFINS, reais(2.87));

    const TImposto &acucar = nfe.Det[1].Imposto;
    EXPECT_EQ(acucar.vTotTrib, reais(2.35));
    EXPECT_EQ(acucar.ICMS.CST, cst60); // the plain ICMS60 element: no retained-ST remap
    // ICMS60 has no own-operation base, so vBC stays zero while the retained-ST amounts are read.
    EXPECT_EQ(acucar.ICMS.vBC, Currency());
    EXPECT_EQ(acucar.ICMS.vBCSTRet, reais(12.60));
    EXPECT_EQ(acucar.ICMS.pST, reais(18));
    EXPECT_EQ(acucar.ICMS.vICMSSubstituto, reais(0.45));
    EXPECT_EQ(acucar.ICMS.vICMSSTRet, reais(1.82));
    EXPECT_EQ(CSTPISToStr(acucar.PIS.CST), "06");
    // CST 06 carries no PIS amount, so vPIS stays zero.
    EXPECT_EQ(acucar.PIS.vPIS, Currency());
    EXPECT_EQ(CSTCOFINSToStr(acucar.COFINS.CST), "06");
}

TEST_F(NFCeAutorizada, Totals)
{
    const TICMSTot &t = nfe.Total.ICMSTot;
    // vBC and vICMS equal the first item's alone, the second item's ICMS60 group adding no base.
    EXPECT_EQ(t.vBC, reais(37.80));
    EXPECT_EQ(t.vICMS, reais(6.80));
    // vProd 37.80 + 13.77 = 51.57, and vNF below is 51.57 − 0.77 of discount = 50.80.
    EXPECT_EQ(t.vProd, reais(51.57));
    EXPECT_EQ(t.vDesc, reais(0.77));
    EXPECT_EQ(t.vPIS, reais(0.62));
    EXPECT_EQ(t.vCOFINS, reais(2.87));
    EXPECT_EQ(t.vNF, reais(50.80));
    EXPECT_EQ(t.vTotTrib, reais(12.56));
    // No freight in this NFC-e: vFrete is zero and modFrete says there is none.
    EXPECT_EQ(t.vFrete, Currency());
    EXPECT_EQ(nfe.Transp.modFrete, mfSemFrete);
}

TEST_F(NFCeAutorizada, CashAndCardPaymentsWithChange)
{
    ASSERT_EQ(nfe.pag.Count(), 2);
    const TpagCollectionItem &dinheiro = nfe.pag[0];
    EXPECT_EQ(dinheiro.indPag, ipVista);
    EXPECT_EQ(dinheiro.tPag, fpDinheiro);
    // Cash 25 + card 30.80 = 55.80 paid against a vNF of 50.80, which is the 5 of change checked
    // last.
    EXPECT_EQ(dinheiro.vPag, reais(25));
    // A cash payment has no card group, so CNPJ and cAut stay empty.
    EXPECT_EQ(dinheiro.CNPJ, "");
    EXPECT_EQ(dinheiro.cAut, "");

    const TpagCollectionItem &cartao = nfe.pag[1];
    EXPECT_EQ(cartao.tPag, fpCartaoCredito);
    EXPECT_EQ(cartao.vPag, reais(30.80));
    EXPECT_EQ(cartao.tpIntegra, tiPagNaoIntegrado);
    EXPECT_EQ(cartao.CNPJ, "33445566000186");
    EXPECT_EQ(cartao.tBand, bcMasterCard);
    EXPECT_EQ(cartao.cAut, "A1B2C3");

    // vTroco belongs to the payment list, not to an entry: the 4.00 layout writes it once inside
    // the pag group, after its detPag entries.
    EXPECT_EQ(nfe.pag.vTroco, reais(5));
}

TEST_F(NFCeAutorizada, ClosingGroups)
{
    // The two literals join into one expected string; the text keeps its commas, colons, currency
    // sign and accented letters.
    EXPECT_EQ(nfe.InfAdic.infCpl, "Vendedor: ANA PAULA; Pedidos: 778, 781. Tributos aproximados: R$ 12,56 "
                                  "(Fonte: IBPT). Obrigado pela preferência!");
    // obsCont's xCampo is an attribute of the element and xTexto its child; both land in the same
    // list entry.
    ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 1);
    EXPECT_EQ(nfe.InfAdic.obsCont[0].xCampo, "Caixa");
    EXPECT_EQ(nfe.InfAdic.obsCont[0].xTexto, "01 - MARIA JOSÉ");
    EXPECT_EQ(nfe.infRespTec.CNPJ, "77889900000166");
    EXPECT_EQ(nfe.infRespTec.xContato, "SUPORTE TÉCNICO PDV");
    EXPECT_EQ(nfe.infRespTec.email, "suporte@exemplo.com.br");

    // The signature's URI is "#" followed by infNFe's Id.
    EXPECT_EQ(nfe.signature.URI, std::string("#NFe") + ChaveNFCe);
    // DigestValue and the protocol's digVal below are compared with the same text.
    EXPECT_EQ(nfe.signature.DigestValue, "1JOTcOPq4q3fcyTvh2TyF4M5UUU=");
    // Only prefixes of the long signature and certificate texts are compared.
    EXPECT_EQ(nfe.signature.SignatureValue.substr(0, 20), "P0azvLt2dMvm8xlOCquA");
    EXPECT_EQ(nfe.signature.X509Certificate.substr(0, 4), "MIIC");

    // The QR code keeps its query text as written, the key and the pipe-separated values included.
    EXPECT_EQ(nfe.infNFeSupl.qrCode, std::string("https://www.nfce.fazenda.sp.gov.br/qrcode?p=") + ChaveNFCe +
                                         "|2|1|1|452FA1301CDA884033CF219F83E50355E9B42769");
    EXPECT_EQ(nfe.infNFeSupl.urlChave, "https://www.nfce.fazenda.sp.gov.br/consulta");

    const TProcNFe &prot = nfe.procNFe;
    // These fields come from protNFe, after the NFe, read into procNFe.
    EXPECT_EQ(prot.tpAmb, taProducao);
    EXPECT_EQ(prot.verAplic, "SP_NFCE_PL_009_V400");
    EXPECT_EQ(prot.chNFe, ChaveNFCe);
    EXPECT_DOUBLE_EQ(prot.dhRecbto, encodeDateTime(2025, 3, 14, 15, 42, 9));
    EXPECT_EQ(prot.nProt, "135250000123456");
    EXPECT_EQ(prot.digVal, "1JOTcOPq4q3fcyTvh2TyF4M5UUU=");
    // cStat is read as an integer beside its xMotivo text.
    EXPECT_EQ(prot.cStat, 100);
    EXPECT_EQ(prot.xMotivo, "Autorizado o uso da NF-e");
}

TEST_F(NFCeAutorizada, ReaderKeepsTheWholeTextAndEndsOnTheProtocol)
{
    // No trip through a single-byte code page: the text comes back byte for byte.
    EXPECT_EQ(leitor.Leitor().Arquivo, xml);
    // 23 characters are exactly <protNFe versao="4.00">: 8 for <protNFe, one blank, 13 for the
    // attribute and one for >.
    EXPECT_EQ(leitor.Leitor().Grupo.substr(0, 23), "<protNFe versao=\"4.00\">");
    // The last 10 characters are </protNFe>, so after the read Grupo holds the whole protocol
    // group, start tag to end tag.
    EXPECT_EQ(leitor.Leitor().Grupo.substr(leitor.Leitor().Grupo.size() - 10), "</protNFe>");
}

// --- An NF-e with transport, billing and references -----------------------------------------

TEST(TNFeR, InvoiceWithTransportAndBilling)
{
    TNFe nfe;
    // The NF-e fixture fills the groups the NFC-e lacks: delivery, authorised readers, lots, IPI,
    // transport, billing and process references.
    ler(nfe, carregar("nfe-transporte-cobranca.xml"));

    EXPECT_EQ(nfe.Ide.modelo, 55);
    // Unlike the NFC-e, dSaiEnt is filled here with the exit date and time.
    EXPECT_DOUBLE_EQ(nfe.Ide.dSaiEnt, encodeDateTime(2025, 3, 14, 16, 30, 0));
    EXPECT_EQ(nfe.Ide.idDest, doInterestadual);
    EXPECT_EQ(nfe.Ide.indFinal, cfNao);
    ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
    EXPECT_EQ(nfe.Ide.NFref[0].refNFe, "35140811222333000181550010000007891876543216");
    // The reference carries only refNFe, so its ECF part stays at the empty model.
    EXPECT_EQ(nfe.Ide.NFref[0].RefECF.modelo, ECFModRefVazio);

    EXPECT_EQ(nfe.Dest.CNPJCPF, "99887766000105");
    EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
    EXPECT_EQ(nfe.Dest.Email, "compras@ferragensmineira.com.br");
    EXPECT_EQ(nfe.Dest.EnderDest.xMun, "BELO HORIZONTE");
    EXPECT_EQ(nfe.Dest.EnderDest.CEP, 30130005);
    EXPECT_EQ(nfe.Entrega.CNPJCPF, "12312312000110");
    EXPECT_EQ(nfe.Entrega.xNome, "DEPÓSITO CENTRAL DA FERRAGENS MINEIRA");
    EXPECT_EQ(nfe.Entrega.nro, "KM 490");
    EXPECT_EQ(nfe.Entrega.IE, "1861234560099");
    // No pick-up group was read, so Retirada keeps its empty values.
    EXPECT_EQ(nfe.Retirada.CNPJCPF, "");
    // autXML entries keep their order, and a CPF lands in the same CNPJCPF field as a CNPJ.
    ASSERT_EQ(nfe.autXML.Count(), 2);
    EXPECT_EQ(nfe.autXML[0].CNPJCPF, "44556677000186");
    EXPECT_EQ(nfe.autXML[1].CNPJCPF, "39053344705");

    ASSERT_EQ(nfe.Det.Count(), 2);
    const TDetCollectionItem &parafuso = nfe.Det[0];
    EXPECT_EQ(parafuso.Prod.indEscala, ieRelevante);
    EXPECT_EQ(parafuso.Prod.vFrete, reais(10));
    EXPECT_EQ(parafuso.Prod.xPed, "PC-2025/0042");
    ASSERT_EQ(parafuso.Prod.rastro.Count(), 1);
    EXPECT_EQ(parafuso.Prod.rastro[0].nLote, "L2503-17");
    // rastro lists the item's lots; the second item has none and its list stays empty.
    EXPECT_EQ(parafuso.Prod.rastro[0].qLote, reais(100));
    EXPECT_DOUBLE_EQ(parafuso.Prod.rastro[0].dVal, encodeDate(2030, 2, 20));
    EXPECT_EQ(parafuso.Imposto.IPI.cEnq, "999");
    EXPECT_EQ(parafuso.Imposto.IPI.CST, ipi50);
    EXPECT_EQ(parafuso.Imposto.IPI.vBC, reais(85));
    EXPECT_EQ(parafuso.Imposto.IPI.pIPI, reais(5));
    // 5% of the 85.00 base is 4.25, which is also the totals' vIPI.
    EXPECT_EQ(parafuso.Imposto.IPI.vIPI, reais(4.25));
    const TDetCollectionItem &arruela = nfe.Det[1];
    EXPECT_EQ(arruela.Prod.rastro.Count(), 0);
    EXPECT_EQ(arruela.Imposto.ICMS.CST, cst10);
    // modBCST is compared through its text, 4.
    EXPECT_EQ(modBCSTToStr(arruela.Imposto.ICMS.modBCST), "4");
    EXPECT_EQ(arruela.Imposto.ICMS.pMVAST, reais(50));
    EXPECT_EQ(arruela.Imposto.ICMS.vBCST, reais(36));
    EXPECT_EQ(arruela.Imposto.ICMS.vICMSST, reais(3.60));
    EXPECT_EQ(arruela.Imposto.IPI.CST, ipi53);
    // vST and vIPI in the totals repeat the one item each that carries them.
    EXPECT_EQ(nfe.Total.ICMSTot.vST, reais(3.60));
    EXPECT_EQ(nfe.Total.ICMSTot.vIPI, reais(4.25));
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, reais(131.85));

    const TTransp &t = nfe.Transp;
    EXPECT_EQ(t.modFrete, mfContaEmitente);
    EXPECT_EQ(t.Transporta.CNPJCPF, "55667788000186");
    EXPECT_EQ(t.Transporta.xNome, "TRANSPORTES ÁGUIA DOURADA LTDA");
    EXPECT_EQ(t.Transporta.xEnder, "AV. DOS BANDEIRANTES, 5000");
    EXPECT_EQ(t.Transporta.UF, "SP");
    EXPECT_EQ(t.veicTransp.placa, "ABC1D23");
    EXPECT_EQ(t.veicTransp.RNTC, "12345678");
    // Trailers form a list of their own beside the vehicle.
    ASSERT_EQ(t.Reboque.Count(), 1);
    EXPECT_EQ(t.Reboque[0].placa, "XYZ9A87");
    ASSERT_EQ(t.Vol.Count(), 2);
    EXPECT_EQ(t.Vol[0].qVol, 2);
    EXPECT_EQ(t.Vol[0].marca, "SÃO JOÃO");
    EXPECT_EQ(t.Vol[0].pesoL, reais(12.5));
    EXPECT_EQ(t.Vol[0].pesoB, reais(13.1));
    // Seals belong to each volume: the first has two, the second none.
    ASSERT_EQ(t.Vol[0].Lacres.Count(), 2);
    EXPECT_EQ(t.Vol[0].Lacres[1].nLacre, "L-0002");
    EXPECT_EQ(t.Vol[1].esp, "PACOTE");
    EXPECT_EQ(t.Vol[1].Lacres.Count(), 0);

    EXPECT_EQ(nfe.Cobr.Fat.nFat, "4567");
    EXPECT_EQ(nfe.Cobr.Fat.vLiq, reais(131.85));
    // Three instalments of 43.95 make the 131.85 of vLiq and vNF.
    ASSERT_EQ(nfe.Cobr.Dup.Count(), 3);
    EXPECT_EQ(nfe.Cobr.Dup[2].nDup, "003");
    EXPECT_DOUBLE_EQ(nfe.Cobr.Dup[2].dVenc, encodeDate(2025, 6, 12));
    EXPECT_EQ(nfe.Cobr.Dup[2].vDup, reais(43.95));

    ASSERT_EQ(nfe.pag.Count(), 1);
    // One payment, a term one, and so no change.
    EXPECT_EQ(nfe.pag[0].indPag, ipPrazo);
    EXPECT_EQ(nfe.pag[0].tPag, fpBoletoBancario);
    EXPECT_EQ(nfe.pag.vTroco, Currency());

    // infAdFisco and infCpl are separate texts; the & in infCpl reads as one plain character.
    EXPECT_EQ(nfe.InfAdic.infAdFisco, "ICMS ST recolhido conforme protocolo entre SP e MG");
    EXPECT_EQ(nfe.InfAdic.infCpl, "Pedido PC-2025/0042 & contrato 17. Entregar no depósito central.");
    ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 1);
    EXPECT_EQ(nfe.InfAdic.obsCont[0].xCampo, "Pedido"); // written with apostrophes
    ASSERT_EQ(nfe.InfAdic.obsFisco.Count(), 1);
    EXPECT_EQ(nfe.InfAdic.obsFisco[0].xCampo, "Protocolo");
    EXPECT_EQ(nfe.InfAdic.obsFisco[0].xTexto, "ICMS ST entre SP e MG");
    // procRef gives the process number as text and its origin as an enumerator.
    ASSERT_EQ(nfe.InfAdic.procRef.Count(), 1);
    EXPECT_EQ(nfe.InfAdic.procRef[0].nProc, "0001234-56.2024.8.26.0100");
    EXPECT_EQ(nfe.InfAdic.procRef[0].indProc, ipJusticaFederal);
    // compra is read from its own group; its xPed matches the first item's xPed.
    EXPECT_EQ(nfe.compra.xPed, "PC-2025/0042");
    EXPECT_EQ(nfe.compra.xCont, "17");
    EXPECT_EQ(nfe.procNFe.cStat, 100);
    EXPECT_TRUE(nfAuxiliar::ValidarChave(nfe.procNFe.chNFe));
}

TEST(TNFeR, Layout310ConsumerNoteWithTwoPaymentGroups)
{
    TNFe nfe;
    ler(nfe, carregar("nfce-v310-pagamentos.xml"));

    // 3.10 reads as the double 3.1, hence EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(nfe.infNFe.GetVersao(), 3.1);
    EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, encodeDateTime(2016, 5, 20, 11, 15, 42));
    // With crtSimplesNacional the item's ICMS is checked through CSOSN rather than CST.
    EXPECT_EQ(nfe.Emit.CRT, crtSimplesNacional);
    EXPECT_EQ(nfe.Dest.CNPJCPF, "39053344705");
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "PÃO FRANCÊS KG");
    // qCom keeps its fraction: 1.25.
    EXPECT_EQ(nfe.Det[0].Prod.qCom, reais(1.25));
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CSOSN, csosn102);
    // A four-place unit price stays exact enough for EXPECT_DOUBLE_EQ: 4.2175.
    EXPECT_DOUBLE_EQ(nfe.Det[1].Prod.vUnCom, 4.2175);

    // Each payment is a "pag" group of its own; there is no change in this layout.
    ASSERT_EQ(nfe.pag.Count(), 2);
    EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
    EXPECT_EQ(nfe.pag[0].vPag, reais(20));
    EXPECT_EQ(nfe.pag[1].tPag, fpCartaoDebito);
    // 20 + 15.50 = 35.50 in two entries; the card fields of a 3.10 payment sit in its own card
    // group.
    EXPECT_EQ(nfe.pag[1].vPag, reais(15.50));
    EXPECT_EQ(nfe.pag[1].tBand, bcVisa);
    EXPECT_EQ(nfe.pag[1].cAut, "987654");
    EXPECT_EQ(nfe.pag.vTroco, Currency());

    // Written without CDATA: the escaped ampersands read as plain ones.
    EXPECT_EQ(
        nfe.infNFeSupl.qrCode.rfind("https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
                                    "ConsultaQRCode.aspx?chNFe=35160511222333000181650010000003211345678908&",
                                    0),
        0u);
    // The middle of the query is looked up with find rather than the whole text compared.
    EXPECT_NE(nfe.infNFeSupl.qrCode.find("&nVersao=100&tpAmb=1&cDest=39053344705&"), std::string::npos);
    // No escaped ampersand is left anywhere in it.
    EXPECT_EQ(nfe.infNFeSupl.qrCode.find("&amp;"), std::string::npos);
    // No urlChave was read, so it stays empty.
    EXPECT_EQ(nfe.infNFeSupl.urlChave, "");

    // A bare document has no protocol.
    EXPECT_EQ(nfe.procNFe.nProt, "");
    // cStat 0 and an empty nProt are the values of a tree that read no protocol.
    EXPECT_EQ(nfe.procNFe.cStat, 0);
    // The signature is read even without a protocol.
    EXPECT_FALSE(nfe.signature.DigestValue.empty());
}

TEST(TNFeR, Layout200InvoiceWithReferencedDocuments)
{
    TNFe nfe;
    // A payment from an earlier read stays: this layout has no payment group.
    nfe.pag.New().vPag = reais(9.99);
    ler(nfe, carregar("nfe-v200-referencias.xml"));

    // 2.00 in the text, 2.0 as a number.
    EXPECT_EQ(nfe.infNFe.GetVersao(), 2.0);
    // indPag is read from ide in this layout.
    EXPECT_EQ(nfe.Ide.indPag, ipPrazo);
    EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, encodeDate(2014, 8, 20));
    // 2.00 splits the exit into dSaiEnt as a date and hSaiEnt as a time of day.
    EXPECT_DOUBLE_EQ(nfe.Ide.dSaiEnt, encodeDate(2014, 8, 21));
    EXPECT_DOUBLE_EQ(nfe.Ide.hSaiEnt, encodeTime(8, 30, 0));
    EXPECT_EQ(nfe.Ide.tpAmb, taHomologacao);

    ASSERT_EQ(nfe.Ide.NFref.Count(), 4);
    const auto &refs = nfe.Ide.NFref;
    // Each NFref entry fills only the sub-group it holds, refNFe, refNF, refNFP or refECF, in
    // document order.
    EXPECT_EQ(refs[0].refNFe, "35140711222333000181550010000007001123456782");
    EXPECT_EQ(refs[1].RefNF.cUF, 35);
    EXPECT_EQ(refs[1].RefNF.AAMM, "1407");
    EXPECT_EQ(refs[1].RefNF.CNPJ, "11222333000181");
    EXPECT_EQ(refs[1].RefNF.modelo, 1);
    EXPECT_EQ(refs[1].RefNF.serie, 2);
    EXPECT_EQ(refs[1].RefNF.nNF, 1500);
    // refs[1] holds only refNF, so its RefNFP keeps cUF 0; refs[2] is the reverse.
    EXPECT_EQ(refs[1].RefNFP.cUF, 0);
    EXPECT_EQ(refs[2].RefNFP.cUF, 31);
    EXPECT_EQ(refs[2].RefNFP.CNPJCPF, "39053344705");
    EXPECT_EQ(refs[2].RefNFP.IE, "ISENTO");
    EXPECT_EQ(refs[2].RefNFP.modelo, "4"); // written 04
    EXPECT_EQ(refs[2].RefNFP.nNF, 321);
    EXPECT_EQ(refs[2].RefNF.nNF, 0);
    // refECF's mod becomes an enumerator; nECF and nCOO stay text with their leading zeros.
    EXPECT_EQ(refs[3].RefECF.modelo, ECFModRef2D);
    EXPECT_EQ(refs[3].RefECF.nECF, "001");
    EXPECT_EQ(refs[3].RefECF.nCOO, "004567");

    // The issuer's address has no country: Brazil is assumed. The pick-up place gets none.
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
    EXPECT_EQ(nfe.Retirada.xLgr, "RUA DOS ARMAZÉNS");
    // The pick-up address is not given a country: only the issuer's gets the default.
    EXPECT_EQ(nfe.Retirada.cPais, 0);
    EXPECT_EQ(nfe.Retirada.xPais, "");

    // Items written with apostrophes are found.
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "FARINHA DE MANDIOCA 1KG");
    // csosn101 carries a credit rate and amount, both read: 1.25 and 3.94.
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CSOSN, csosn101);
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.pCredSN, reais(1.25));
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.vCredICMSSN, reais(3.94));

    ASSERT_EQ(nfe.Cobr.Dup.Count(), 2);
    // Two instalments; the second's dVenc is a date without time.
    EXPECT_DOUBLE_EQ(nfe.Cobr.Dup[1].dVenc, encodeDate(2014, 10, 20));
    ASSERT_EQ(nfe.pag.Count(), 1);
    // Count 1 and 9.99 show the list was neither cleared nor appended to.
    EXPECT_EQ(nfe.pag[0].vPag, reais(9.99));

    // The signature URI points at this fixture's own key, not ChaveNFCe.
    EXPECT_EQ(nfe.signature.URI, "#NFe35140811222333000181550010000007891876543216");
    EXPECT_DOUBLE_EQ(nfe.procNFe.dhRecbto, encodeDateTime(2014, 8, 20, 10, 12, 55));
    EXPECT_EQ(nfe.procNFe.tpAmb, taHomologacao);
}

// --- Frame ------------------------------------------------------------------------------------

TEST(TNFeR, FrameErrors)
{
    // Each case pairs a text with the exact message LerXml must throw.
    struct Case {
        const char *nome;
        std::string xml;
        const char *mensagem;
    };
    // Id is taken only from infNFe itself, must be NFe followed by digits and is checked before
    // versao; a versao missing, negative or not a number gives one message; an empty text has no
    // element at all.
    const Case cases[] = {
        {"no Id", "<NFe><infNFe versao=\"4.00\"><ide/></infNFe></NFe>", "Não encontrei o atributo: Id"},
        // The protocol's Id would print another access key.
        {"Id only in the protocol",
         "<nfeProc><NFe><infNFe versao=\"4.00\"></infNFe></NFe><protNFe versao=\"4.00\">"
         "<infProt Id=\"ID135250000123456\"></infProt></protNFe></nfeProc>",
         "Não encontrei o atributo: Id"},
        {"Id only on an element inside infNFe",
         "<NFe><infNFe versao=\"4.00\"><ide Id=\"NFe123\"/></infNFe></NFe>", "Não encontrei o atributo: Id"},
        {"Id without digits", "<NFe><infNFe Id=\"NFe\" versao=\"4.00\"></infNFe></NFe>",
         "Não encontrei o atributo: Id"},
        {"Id checked before the version", "<NFe><infNFe Id=\"\"></infNFe></NFe>",
         "Não encontrei o atributo: Id"},
        {"no version", "<NFe><infNFe Id=\"NFe123\"></infNFe></NFe>", "Não encontrei o atributo: versao"},
        {"version -1", "<NFe><infNFe Id=\"NFe123\" versao=\"-1\"></infNFe></NFe>",
         "Não encontrei o atributo: versao"},
        {"version not a number", "<NFe><infNFe Id=\"NFe123\" versao=\"4.x\"></infNFe></NFe>",
         "Não encontrei o atributo: versao"},
        {"empty text", "", "XML incompleto: o texto não tem nenhum elemento"},
    };
    // A fresh tree and reader per case, so no case sees another's state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        TNFeR leitor(nfe);
        leitor.Leitor().Arquivo = c.xml;
        // ADD_FAILURE runs only when LerXml returns; an exception of another type leaves the loop
        // and fails the test.
        try {
            leitor.LerXml();
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception &e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
    }

    // The identifier stays stored when the version is refused.
    TNFe nfe;
    TNFeR leitor(nfe);
    // The root carries a version but infNFe has none: the version is not taken from the root.
    leitor.Leitor().Arquivo = "<nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe123\"></infNFe></NFe></nfeProc>";
    EXPECT_THROW(leitor.LerXml(), platform::Exception);
    // Id is stored before versao is checked, so the refused read leaves it in the tree.
    EXPECT_EQ(nfe.infNFe.ID, "NFe123");
}

TEST(TNFeR, VersionAttributeIsTakenFromInfNFe)
{
    TNFe nfe;
    // The root's 9.99 is passed over; infNFe's 3.10 is the one read.
    ler(nfe, "<nfeProc versao=\"9.99\"><NFe><infNFe Id=\"NFe1\" versao=\"3.10\"></infNFe></NFe></nfeProc>");
    EXPECT_DOUBLE_EQ(nfe.infNFe.GetVersao(), 3.1);

    // Zero is accepted and reads as 2.00.
    TNFe zero;
    // Version 0 takes the 2.00 rules: dEmi is read and dhEmi left alone.
    ler(zero, documento("0", "<ide><dEmi>2014-08-20</dEmi><dhEmi>2019-05-10T10:20:30-03:00</dhEmi></ide>"));
    EXPECT_EQ(zero.infNFe.GetVersao(), 2.0);
    EXPECT_DOUBLE_EQ(zero.Ide.dEmi, encodeDate(2014, 8, 20));
}

// --- Fields that depend on the layout version ----------------------------------------------------

TEST(TNFeR, FieldsByLayoutVersion)
{
    // One body holds the fields of every layout at once, so each version shows which of them it
    // reads and which it passes over.
    const std::string corpo =
        "<ide><dhEmi>2019-05-10T10:20:30-03:00</dhEmi><dhSaiEnt>2019-05-11T08:00:00-03:00"
        "</dhSaiEnt><dEmi>2014-08-20</dEmi><hSaiEnt>07:15:00</hSaiEnt><idDest>2</idDest>"
        "<indFinal>1</indFinal><indPres>4</indPres></ide>"
        "<dest><CNPJ>99887766000105</CNPJ><idEstrangeiro>X1</idEstrangeiro>"
        "<indIEDest>2</indIEDest><IM>555</IM></dest>" +
        item("1", prod("P", "<indEscala>N</indEscala><CNPJFab>11222333000181</CNPJFab>"
                            "<cBenef>SP123</cBenef>")) +
        "<total><ISSQNtot><vServ>10.00</vServ><vBC>9.00</vBC><vISS>0.45</vISS><vPIS>0.01"
        "</vPIS><vCOFINS>0.02</vCOFINS><dCompet>2019-05-01</dCompet><vDeducao>1.00"
        "</vDeducao><cRegTrib>6</cRegTrib></ISSQNtot></total>";
    struct Case {
        const char *versao;
        bool v310, v400;
    };
    // v310 marks the fields read from 3.10 on, v400 those read only in 4.00.
    for (const Case c : {Case{"2.00", false, false}, Case{"3.10", true, false}, Case{"4.00", true, true}}) {
        SCOPED_TRACE(c.versao);
        TNFe nfe;
        ler(nfe, documento(c.versao, corpo));
        const TIde &ide = nfe.Ide;
        // From 3.10, dhEmi and dhSaiEnt give date and time with the written offset not applied,
        // and hSaiEnt stays zero; in 2.00 dEmi and hSaiEnt are read and dSaiEnt stays zero, the
        // body having no dSaiEnt element.
        if (c.v310) {
            EXPECT_DOUBLE_EQ(ide.dEmi, encodeDateTime(2019, 5, 10, 10, 20, 30));
            EXPECT_DOUBLE_EQ(ide.dSaiEnt, encodeDateTime(2019, 5, 11, 8, 0, 0));
            EXPECT_EQ(ide.hSaiEnt, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(ide.dEmi, encodeDate(2014, 8, 20));
            EXPECT_EQ(ide.dSaiEnt, 0.0);
            EXPECT_DOUBLE_EQ(ide.hSaiEnt, encodeTime(7, 15, 0));
        }
        // Before 3.10 these elements are passed over: doInterna, cfNao, pcNao, no idEstrangeiro or
        // IM, and indIEDest inContribuinte although the text says 2.
        EXPECT_EQ(ide.idDest, c.v310 ? doInterestadual : doInterna);
        EXPECT_EQ(ide.indFinal, c.v310 ? cfConsumidorFinal : cfNao);
        EXPECT_EQ(ide.indPres, c.v310 ? pcEntregaDomicilio : pcNao);
        EXPECT_EQ(nfe.Dest.idEstrangeiro, c.v310 ? "X1" : "");
        EXPECT_EQ(nfe.Dest.indIEDest, c.v310 ? inIsento : inContribuinte);
        EXPECT_EQ(nfe.Dest.IM, c.v310 ? "555" : "");

        const TProd &p = nfe.Det[0].Prod;
        // indEscala N, CNPJFab and cBenef are read in 4.00 only.
        EXPECT_EQ(p.indEscala, c.v400 ? ieNaoRelevante : ieNenhum);
        EXPECT_EQ(p.CNPJFab, c.v400 ? "11222333000181" : "");
        EXPECT_EQ(p.cBenef, c.v400 ? "SP123" : "");

        // The first five service totals are read in every layout, the rest from 3.10 on.
        const TISSQNtot &iss = nfe.Total.ISSQNtot;
        EXPECT_EQ(iss.vServ, reais(10));
        EXPECT_EQ(iss.vCOFINS, reais(0.02));
        // dCompet, vDeducao and cRegTrib are passed over in 2.00, leaving zero and
        // RTISSMicroempresaMunicipal; cRegTrib 6 is RTISSMEEPP.
        EXPECT_EQ(iss.dCompet, c.v310 ? encodeDate(2019, 5, 1) : 0.0);
        EXPECT_EQ(iss.vDeducao, c.v310 ? reais(1) : Currency());
        EXPECT_EQ(iss.cRegTrib, c.v310 ? RTISSMEEPP : RTISSMicroempresaMunicipal);
    }
}

TEST(TNFeR, PaymentsByLayoutVersion)
{
    // 3.10 writes one pag per payment with its card group inside; 4.00 writes one pag holding
    // detPag entries and the change.
    const std::string pagamentos310 =
        "<pag><tPag>01</tPag><vPag>20.00</vPag></pag>"
        "<pag><tPag>03</tPag><vPag>30.00</vPag><card><tBand>06</tBand></card></pag>";
    const std::string pagamentos400 = "<pag><detPag><tPag>01</tPag><vPag>50.00</vPag></detPag>"
                                      "<vTroco>5.00</vTroco></pag>";
    struct Case {
        const char *nome;
        std::string xml;
        int pagamentos; // -1: the list as it was
        double troco;
    };
    // 4.00 clears the list even with no pag, and a pag that is present sets vTroco, to zero when
    // it has none; with no pag vTroco keeps its 7. 3.10 replaces the list and keeps vTroco; 2.00
    // changes neither.
    const Case cases[] = {
        {"4.00: one detPag and the change", documento("4.00", pagamentos400), 1, 5},
        {"4.00 without pag: payments cleared", documento("4.00", ""), 0, 7},
        {"3.10: one payment per pag", documento("3.10", pagamentos310), 2, 7},
        {"3.10 read as 4.00 finds no detPag", documento("4.00", pagamentos310), 0, 0},
        {"2.00: untouched", documento("2.00", pagamentos400), -1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        // Every case starts from one payment of 1.00 and a change of 7.00, so the count and the
        // change show what the read cleared, replaced or kept.
        nfe.pag.New().vPag = reais(1);
        nfe.pag.vTroco = reais(7);
        ler(nfe, c.xml);
        // -1 stands for the entry set above, still alone in the list.
        EXPECT_EQ(nfe.pag.Count(), c.pagamentos < 0 ? 1 : c.pagamentos);
        EXPECT_EQ(nfe.pag.vTroco, reais(c.troco));
        // tPag 01 is fpDinheiro in every case that reads payments.
        if (c.pagamentos > 0) {
            EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
        }
    }

    TNFe nfe;
    ler(nfe, documento("3.10", pagamentos310));
    // tBand comes from the second 3.10 payment's card group; the first has none and keeps the
    // enumerator's zero value.
    EXPECT_EQ(nfe.pag[1].tBand, bcElo);
    EXPECT_EQ(nfe.pag[0].tBand, TnfBandeiraCartao{});
}

// --- Items ------------------------------------------------------------------------------------

TEST(TNFeR, ItemNumbering)
{
    // itens are the det elements, depois what follows them, produtos the xProd expected in order.
    struct Case {
        const char *nome;
        std::string itens;
        std::string depois;
        std::vector<std::string> produtos;
    };
    const std::string tres = item("1", prod("A")) + item("2", prod("B")) + item("3", prod("C"));
    // The start tag is read as XML: nItem may be in apostrophes, followed by other attributes or
    // blanks, written with references, or behind namespace declarations and attributes whose
    // values spell nItem=; items count by position, so 5, 7, 9 give 1, 2, 3.
    const Case cases[] = {
        {"1, 2, 3", tres, std::string(Total), {"A", "B", "C"}},
        {"5, 7, 9 are numbered by position",
         item("5", prod("A")) + item("7", prod("B")) + item("9", prod("C")),
         std::string(Total),
         {"A", "B", "C"}},
        {"leading zeros", item("01", prod("A")) + item("02", prod("B")), std::string(Total), {"A", "B"}},
        {"no total: no item", tres, "", {}},
        {"apostrophes in a double-quoted document",
         "<det nItem='1'>" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
        {"extra attribute after nItem",
         "<det nItem=\"1\" x=\"y\">" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
        {"line break before the end of the start tag",
         "<det nItem=\"1\"\n>" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
        {"blanks around the attribute",
         "<det\r\n  nItem = \"1\"\t>" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
        {"a reference in the number", item("&#49;", prod("A")) + item("&#x32;", prod("B")), std::string(Total),
         {"A", "B"}},
        {"the layout's namespace declared before the number",
         "<det xmlns=\"http://www.portalfiscal.inf.br/nfe\" nItem=\"1\">" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
        {"a prefixed namespace declared before the number",
         "<det xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\" nItem=\"1\">" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
        {"another attribute before the number, in order with the items around it",
         item("1", prod("A")) + "<det a=\"x\" nItem=\"2\">" + prod("B") + "</det>" + item("3", prod("C")),
         std::string(Total),
         {"A", "B", "C"}},
        {"another namespace before the number, in apostrophes",
         "<det xmlns='urn:outro' nItem='1'>" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
        {"a value before the number that spells another nItem",
         "<det obs='nItem=\"9\" >' nItem=\"1\">" + prod("A") + "</det>",
         std::string(Total),
         {"A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        // An old item before each read: every case, even the one that reads none, must leave it
        // out.
        nfe.Det.New().Prod.xProd = "old";
        ler(nfe, documento("4.00", c.itens + c.depois));
        // The no-total case expects zero items, so the loop below checks nothing there.
        ASSERT_EQ(nfe.Det.Count(), static_cast<int>(c.produtos.size()));
        for (int i = 0; i < nfe.Det.Count(); ++i) {
            // nItem is the position plus one, whatever number the text wrote.
            EXPECT_EQ(nfe.Det[i].Prod.nItem, i + 1);
            EXPECT_EQ(nfe.Det[i].Prod.xProd, c.produtos[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(TNFeR, ItemNumberThatIsNotAnIntegerFails)
{
    TNFe nfe;
    TNFeR leitor(nfe);
    // A good item, one numbered x, then closing groups that the read must never reach.
    const std::string xml =
        documento("4.00", item("1", prod("A")) + item("x", prod("B")) + std::string(Total) +
                              "<infAdic><infCpl>fim"
                              "</infCpl></infAdic>");
    leitor.Leitor().Arquivo = xml;
    // The bad number stops the read: the first item stays, infAdic after the items is never read,
    // and Arquivo keeps the text it was given.
    EXPECT_THROW(leitor.LerXml(), platform::EConvertError);
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "A");
    EXPECT_EQ(nfe.InfAdic.infCpl, "");
    EXPECT_EQ(leitor.Leitor().Arquivo, xml);
}

// Each item reads its own groups only; a group it lacks reads as absent and is never taken
// from the item before it.
TEST(TNFeR, GroupsMissingFromAnItemReadAsAbsent)
{
    // The first item fills every group the second is checked for: an amount, a lot list, a fuel
    // code, ICMS, PIS and the returned-goods fields.
    const std::string cheio =
        item("01", prod("CAFÉ", "<vProd>10.00</vProd><rastro><nLote>L1</nLote></rastro>"
                                "<comb><cProdANP>1</cProdANP></comb>") +
                       "<imposto><vTotTrib>1.00</vTotTrib><ICMS><ICMS00><CST>00</CST><vBC>10.00"
                       "</vBC></ICMS00></ICMS><PIS><PISAliq><CST>01</CST></PISAliq></PIS>"
                       "</imposto><impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>2.00"
                       "</vIPIDevol></IPI></impostoDevol>");
    struct Case {
        const char *nome;
        std::string segundo;
        const char *xProd;
    };
    // The second item ranges from nothing at all to product and additional text, never with the
    // first's groups.
    const Case cases[] = {
        {"empty item", item("02", ""), ""},
        {"taxes only", item("02", "<imposto><vTotTrib>3.00</vTotTrib></imposto>"), ""},
        {"product only", item("02", prod("AÇÚCAR")), "AÇÚCAR"},
        {"product and additional text", item("02", prod("AÇÚCAR") + "<infAdProd>x</infAdProd>"), "AÇÚCAR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        ler(nfe, documento("4.00", "<ide><cUF>35</cUF></ide>" + cheio + c.segundo + std::string(Total)));
        ASSERT_EQ(nfe.Det.Count(), 2);
        const TDetCollectionItem &primeiro = nfe.Det[0];
        EXPECT_EQ(primeiro.Prod.xProd, "CAFÉ");
        EXPECT_EQ(primeiro.Prod.rastro.Count(), 1);
        EXPECT_EQ(primeiro.Imposto.ICMS.vBC, reais(10));
        EXPECT_EQ(primeiro.pDevol, reais(50));
        EXPECT_EQ(primeiro.vIPIDevol, reais(2));

        const TDetCollectionItem &segundo = nfe.Det[1];
        // Numbered 2 by position though written 02.
        EXPECT_EQ(segundo.Prod.nItem, 2);
        EXPECT_EQ(segundo.Prod.xProd, c.xProd);
        EXPECT_EQ(segundo.Prod.vProd, Currency());
        EXPECT_EQ(segundo.Prod.rastro.Count(), 0);
        EXPECT_EQ(segundo.Prod.comb.cProdANP, 0);
        EXPECT_EQ(segundo.Imposto.ICMS.vBC, Currency());
        // A missing ICMS or PIS group leaves its CST at the enumerator's zero value.
        EXPECT_EQ(segundo.Imposto.ICMS.CST, TnfCSTIcms{});
        EXPECT_EQ(segundo.Imposto.PIS.CST, TnfCstPis{});
        EXPECT_EQ(segundo.pDevol, Currency());
        EXPECT_EQ(segundo.vIPIDevol, Currency());
    }
}

TEST(TNFeR, LineBreaksInsideItems)
{
    TNFe nfe;
    ler(nfe,
        documento("4.00", item("1", "<infAdProd>linha 1\r\nlinha 2\nlinha 3</infAdProd>" + prod("A\r\nB")) +
                              std::string(Total) + "<infAdic><infCpl>a\r\nb</infCpl></infAdic>"));
    // CR LF pairs inside the items disappear (as the items were always read); elsewhere they stay.
    EXPECT_EQ(nfe.Det[0].infAdProd, "linha 1linha 2\nlinha 3");
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "AB");
    // infCpl lies outside the items and keeps its CR LF.
    EXPECT_EQ(nfe.InfAdic.infCpl, "a\r\nb");
}

TEST(TNFeR, ProductDetails)
{
    // One product carrying every repeatable detail: two NVE codes, two DI with two additions in
    // the first, two detExport, med, arma and veicProd.
    const std::string detalhes =
        "<vProd>1.00</vProd><EXTIPI>01</EXTIPI><nRECOPI>20250314</nRECOPI><nFCI>ABC-123</nFCI>"
        "<NVE>AA0001</NVE><NVE>AB0002</NVE>"
        "<DI><nDI>2501234567</nDI><dDI>2025-01-15</dDI><xLocDesemb>SANTOS</xLocDesemb><UFDesemb>SP</UFDesemb>"
        "<dDesemb>2025-01-20</dDesemb><tpViaTransp>1</tpViaTransp><vAFRMM>12.34</vAFRMM>"
        "<tpIntermedio>2</tpIntermedio><CNPJ>33445566000186</CNPJ><UFTerceiro>RJ</UFTerceiro>"
        "<cExportador>EXP-9</cExportador><adi><nAdicao>1</nAdicao><nSeqAdic>1</nSeqAdic>"
        "<cFabricante>FAB-1</cFabricante><vDescDI>0.50</vDescDI></adi><adi><nAdicao>1</nAdicao>"
        "<nSeqAdic>2</nSeqAdic><cFabricante>FAB-2</cFabricante></adi></DI>"
        "<DI><nDI>2509999999</nDI><dDI>2025-02-01</dDI></DI>"
        "<detExport><nDraw>20250001</nDraw></detExport>"
        "<detExport><nDraw>20250002</nDraw><exportInd><nRE>123456789012</nRE><chNFe>3525</chNFe>"
        "<qExport>10.5000</qExport></exportInd></detExport>"
        "<med><cProdANVISA>1234567890123</cProdANVISA><nLote>M1</nLote><qLote>2.000</qLote>"
        "<dFab>2024-12-01</dFab><dVal>2026-12-01</dVal><vPMC>39.90</vPMC></med>"
        "<arma><tpArma>1</tpArma><nSerie>S1</nSerie><nCano>C1</nCano><descr>CARABINA</descr></arma>"
        "<veicProd><tpOp>2</tpOp><chassi>9BWZZZ377VT004251</chassi><cCor>01</cCor><xCor>PRATA</xCor>"
        "<pot>110</pot><cilin>1600</cilin><tpComb>02</tpComb><anoMod>2025</anoMod><anoFab>2024</anoFab>"
        "<tpVeic>6</tpVeic><espVeic>1</espVeic><VIN>R</VIN><condVeic>2</condVeic><cMod>123456</cMod>"
        "<lota>5</lota><tpRest>0</tpRest></veicProd>";
    TNFe nfe;
    ler(nfe, documento("4.00", item("1", prod("X", detalhes)) + std::string(Total)));
    const TProd &p = nfe.Det[0].Prod;
    EXPECT_EQ(p.EXTIPI, "01");
    EXPECT_EQ(p.nRECOPI, "20250314");
    EXPECT_EQ(p.nFCI, "ABC-123");
    ASSERT_EQ(p.NVE.Count(), 2);
    EXPECT_EQ(p.NVE[1].NVE, "AB0002");
    EXPECT_EQ(p.IndTot, codigo(StrToindTot, "0")); // indTot missing

    // The second DI has no adi and no tpViaTransp: its list stays empty and its code is what
    // StrToTipoViaTransp gives for 0.
    ASSERT_EQ(p.DI.Count(), 2);
    const TDICollectionItem &di = p.DI[0];
    EXPECT_EQ(di.nDi, "2501234567");
    EXPECT_DOUBLE_EQ(di.dDi, encodeDate(2025, 1, 15));
    EXPECT_DOUBLE_EQ(di.dDesemb, encodeDate(2025, 1, 20));
    // Codes read into enumerators are compared by their text: tpViaTransp 1, tpIntermedio 2.
    EXPECT_EQ(TipoViaTranspToStr(di.tpViaTransp), "1");
    EXPECT_EQ(di.vAFRMM, reais(12.34));
    EXPECT_EQ(TipoIntermedioToStr(di.tpIntermedio), "2");
    EXPECT_EQ(di.CNPJ, "33445566000186");
    EXPECT_EQ(di.cExportador, "EXP-9");
    ASSERT_EQ(di.adi.Count(), 2);
    EXPECT_EQ(di.adi[0].vDescDI, reais(0.5));
    // nSeqAdic is read into nSeqAdi.
    EXPECT_EQ(di.adi[1].nSeqAdi, 2);
    EXPECT_EQ(di.adi[1].cFabricante, "FAB-2");
    EXPECT_EQ(p.DI[1].adi.Count(), 0);
    EXPECT_EQ(p.DI[1].tpViaTransp, codigo(StrToTipoViaTransp, "0"));

    ASSERT_EQ(p.detExport.Count(), 2);
    EXPECT_EQ(p.detExport[0].nDraw, "20250001");
    // A detExport without exportInd leaves nRE empty rather than taking the next entry's.
    EXPECT_EQ(p.detExport[0].nRE, "");
    EXPECT_EQ(p.detExport[1].nRE, "123456789012");
    EXPECT_EQ(p.detExport[1].qExport, reais(10.5));

    ASSERT_EQ(p.med.Count(), 1);
    EXPECT_EQ(p.med[0].cProdANVISA, "1234567890123");
    EXPECT_EQ(p.med[0].qLote, reais(2));
    // med's dates are dates alone; vPMC is an amount.
    EXPECT_DOUBLE_EQ(p.med[0].dVal, encodeDate(2026, 12, 1));
    EXPECT_EQ(p.med[0].vPMC, reais(39.90));
    ASSERT_EQ(p.arma.Count(), 1);
    // tpArma 1 becomes taUsoRestrito.
    EXPECT_EQ(p.arma[0].tpArma, taUsoRestrito);
    EXPECT_EQ(p.arma[0].descr, "CARABINA");

    // tpOp 2 becomes toFaturamentoDireto in the tpOP field.
    EXPECT_EQ(p.veicProd.tpOP, toFaturamentoDireto);
    EXPECT_EQ(p.veicProd.chassi, "9BWZZZ377VT004251");
    // cilin lands in Cilin as text; anoMod, tpVeic and lota are integers.
    EXPECT_EQ(p.veicProd.Cilin, "1600");
    EXPECT_EQ(p.veicProd.anoMod, 2025);
    EXPECT_EQ(p.veicProd.tpVeic, 6);
    // condVeic 2 becomes cvInacabado.
    EXPECT_EQ(p.veicProd.condVeic, cvInacabado);
    EXPECT_EQ(p.veicProd.lota, 5);
}

TEST(TNFeR, FuelGroups)
{
    // comb is left open so each case can add ICMSCons before the closing tag that prod's extra
    // supplies.
    const std::string comb =
        "<comb><cProdANP>320102001</cProdANP><descANP>GASOLINA C COMUM</descANP>"
        "<pMixGN>0.0000</pMixGN><CODIF>ABC&amp;1</CODIF><qTemp>1.2345</qTemp>"
        "<UFCons>SP</UFCons><CIDE><qBCProd>40.0000</qBCProd><vAliqProd>0.1000</vAliqProd>"
        "<vCIDE>4.00</vCIDE></CIDE><encerrante><nBico>3</nBico><nBomba>1</nBomba>"
        "<nTanque>2</nTanque><vEncIni>1000.123</vEncIni><vEncFin>1040.123</vEncFin>"
        "</encerrante>";
    struct Case {
        const char *nome;
        std::string extra;
        const char *ufCons;
    };
    const Case cases[] = {
        {"without ICMSCons", "", "SP"},
        {"with ICMSCons",
         "<ICMSCons><vBCICMSSTCons>100.00</vBCICMSSTCons><vICMSSTCons>18.00</vICMSSTCons>"
         "<UFCons>RJ</UFCons></ICMSCons>",
         "RJ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        ler(nfe,
            documento("4.00", item("1", prod("GASOLINA", comb + c.extra + "</comb>")) + std::string(Total)));
        const TComb &g = nfe.Det[0].Prod.comb;
        EXPECT_EQ(g.cProdANP, 320102001);
        EXPECT_EQ(g.descANP, "GASOLINA C COMUM");
        // &amp; in CODIF reads as a plain &.
        EXPECT_EQ(g.CODIF, "ABC&1");
        // qTemp 1.2345 is 12345 units: a Currency unit is one ten-thousandth, as 9999999999999.99
        // being 99999999999999900 units confirms further down.
        EXPECT_EQ(g.qTemp, Currency::fromUnits(12345));
        // comb's own UFCons stays SP even when ICMSCons names RJ: each goes to its own field.
        EXPECT_EQ(g.UFcons, "SP");
        EXPECT_EQ(g.CIDE.vCIDE, reais(4));
        // encerrante's counters and meter readings are read inside comb.
        EXPECT_EQ(g.encerrante.nBico, 3);
        EXPECT_EQ(g.encerrante.vEncFin, reais(1040.123));
        EXPECT_EQ(g.ICMSCons.UFcons, c.ufCons);
    }
}

// --- Taxes ------------------------------------------------------------------------------------

TEST(TNFeR, TaxSituationRemaps)
{
    struct Case {
        const char *grupo;
        TnfCSTIcms cst;
    };
    // The CST enumerator depends on the group as well as the code: 60 is cst60 in ICMS60 but
    // cstRep60 in ICMSST, 10 is cstPart10 in ICMSPart, and ICMS40 with 41 gives cst41.
    const Case cases[] = {
        {"<ICMS00><CST>00</CST></ICMS00>", cst00},         {"<ICMS60><CST>60</CST></ICMS60>", cst60},
        {"<ICMSST><CST>60</CST></ICMSST>", cstRep60},      {"<ICMSST><CST>41</CST></ICMSST>", cstRep41},
        {"<ICMSPart><CST>10</CST></ICMSPart>", cstPart10}, {"<ICMSPart><CST>90</CST></ICMSPart>", cstPart90},
        {"<ICMS10><CST>10</CST></ICMS10>", cst10},         {"<ICMS90><CST>90</CST></ICMS90>", cst90},
        {"<ICMS40><CST>41</CST></ICMS40>", cst41},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grupo);
        TNFe nfe;
        ler(nfe, documento("4.00", item("1", prod("A") + "<imposto><ICMS>" + std::string(c.grupo) +
                                                 "</ICMS></imposto>") +
                                       std::string(Total)));
        EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, c.cst);
    }
}

TEST(TNFeR, IPICodeByDirection)
{
    struct Case {
        const char *nome;
        const char *tpNF;
        std::string ipi;
        TnfCstIpi cst;
    };
    // With only cEnq, and no IPITrib or IPINT, the CST comes from tpNF: 1 gives ipi03 and 0 gives
    // ipi53; otherwise the group's own CST is read.
    const Case cases[] = {
        {"outgoing, classification only", "1", "<cEnq>999</cEnq>", ipi03},
        {"incoming, classification only", "0", "<cEnq>999</cEnq>", ipi53},
        {"taxed", "1",
         "<cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>100.00</vBC><pIPI>10.00</pIPI>"
         "<vIPI>10.00</vIPI></IPITrib>",
         ipi50},
        {"not taxed", "1", "<cEnq>999</cEnq><IPINT><CST>52</CST></IPINT>", ipi52},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        ler(nfe, documento("4.00", "<ide><tpNF>" + std::string(c.tpNF) + "</tpNF></ide>" +
                                       item("1", prod("A") + "<imposto><IPI>" + c.ipi + "</IPI></imposto>") +
                                       std::string(Total)));
        const TIPI &ipi = nfe.Det[0].Imposto.IPI;
        EXPECT_EQ(ipi.cEnq, "999");
        EXPECT_EQ(ipi.CST, c.cst);
        // Only the taxed group carries vIPI; the others leave it zero.
        EXPECT_EQ(ipi.vIPI, c.cst == ipi50 ? reais(10) : Currency());
    }
}

TEST(TNFeR, OtherTaxGroups)
{
    const std::string imposto =
        "<imposto><ICMS><ICMS51><orig>2</orig><CST>51</CST><modBC>3</modBC><pRedBC>10.00</pRedBC><vBC>90.00</"
        "vBC>"
        "<pICMS>18.00</pICMS><vICMSOp>16.20</vICMSOp><pDif>33.3333</pDif><vICMSDif>5.40</vICMSDif>"
        "<vICMS>10.80</vICMS><vBCFCP>90.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>1.80</vFCP></ICMS51></ICMS>"
        "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><pFCPUFDest>2.00</pFCPUFDest><pICMSUFDest>18.00</"
        "pICMSUFDest>"
        "<pICMSInter>12.00</pICMSInter><pICMSInterPart>100.00</pICMSInterPart><vICMSUFDest>6.00</vICMSUFDest>"
        "</ICMSUFDest><II><vBC>200.00</vBC><vDespAdu>10.00</vDespAdu><vII>20.00</vII><vIOF>1.00</vIOF></II>"
        "<PISST><vBC>50.00</vBC><pPIS>1.65</pPIS><vPIS>0.83</vPIS></PISST>"
        "<COFINS><COFINSQtde><CST>03</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.5000</vAliqProd>"
        "<vCOFINS>5.00</vCOFINS></COFINSQtde></COFINS>"
        "<COFINSST><vBC>50.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>3.80</vCOFINS></COFINSST>"
        "<ISSQN><vBC>30.00</vBC><vAliq>5.00</vAliq><vISSQN>1.50</vISSQN><cMunFG>3550308</cMunFG>"
        "<cListServ>14.01</cListServ><indISS>1</indISS><cServico>1401</cServico><indIncentivo>2</"
        "indIncentivo>"
        "</ISSQN></imposto>";
    TNFe nfe;
    ler(nfe, documento("4.00", item("1", prod("A") + imposto) + std::string(Total)));
    const TImposto &i = nfe.Det[0].Imposto;
    // orig 2 becomes oeEstrangeiraAdquiridaBrasil.
    EXPECT_EQ(i.ICMS.orig, oeEstrangeiraAdquiridaBrasil);
    EXPECT_EQ(i.ICMS.CST, cst51);
    EXPECT_EQ(i.ICMS.pRedBC, reais(10));
    EXPECT_EQ(i.ICMS.vICMSOp, reais(16.20));
    // pDif keeps its four decimal places: 33.3333.
    EXPECT_EQ(i.ICMS.pDif, reais(33.3333));
    EXPECT_EQ(i.ICMS.vICMSDif, reais(5.40));
    EXPECT_EQ(i.ICMS.pFCP, reais(2));
    EXPECT_EQ(i.ICMSUFDest.pICMSInter, reais(12));
    EXPECT_EQ(i.ICMSUFDest.vICMSUFDest, reais(6));
    // II and PISST read vBC into fields spelt vBc.
    EXPECT_EQ(i.II.vBc, reais(200));
    EXPECT_EQ(i.II.vIOF, reais(1));
    EXPECT_EQ(i.PISST.vBc, reais(50));
    EXPECT_EQ(i.PISST.vPIS, reais(0.83));
    // COFINSQtde gives CST 03 with a quantity base and a rate per unit instead of a percentage.
    EXPECT_EQ(CSTCOFINSToStr(i.COFINS.CST), "03");
    EXPECT_EQ(i.COFINS.qBCProd, reais(10));
    EXPECT_EQ(i.COFINS.vAliqProd, reais(0.5));
    EXPECT_EQ(i.COFINSST.vCOFINS, reais(3.80));
    EXPECT_EQ(i.ISSQN.vISSQN, reais(1.50));
    EXPECT_EQ(i.ISSQN.cMunFG, 3550308);
    EXPECT_EQ(i.ISSQN.cListServ, "14.01");
    // indISS 1 becomes iiExigivel and indIncentivo 2 becomes iiNao.
    EXPECT_EQ(i.ISSQN.indISS, iiExigivel);
    EXPECT_EQ(i.ISSQN.indIncentivo, iiNao);
}

// --- Head groups ------------------------------------------------------------------------------

TEST(TNFeR, HeadAdjustments)
{
    struct Case {
        const char *nome;
        std::string corpo;
        int cNF;
    };
    // cNF missing or all zeros becomes -2 once an ide group is read; leading zeros go in the
    // integer conversion, 00012345 giving 12345; with no ide at all the tree keeps its 0.
    const Case cases[] = {
        {"cNF missing", "<ide><cUF>35</cUF></ide>", -2},
        {"cNF zero", "<ide><cNF>00000000</cNF></ide>", -2},
        {"cNF with leading zeros", "<ide><cNF>00012345</cNF></ide>", 12345},
        {"no ide: tree default", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        ler(nfe, documento("4.00", c.corpo));
        EXPECT_EQ(nfe.Ide.cNF, c.cNF);
        // Without dest the buyer is an unidentified consumer.
        EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
    }

    TNFe nfe;
    // The issuer's country 0 counts as absent and becomes 1058 BRASIL; the recipient's written
    // country stays; the delivery place gets no default.
    ler(nfe, documento("4.00", "<emit><CNPJ>11222333000181</CNPJ><enderEmit><xLgr>R</xLgr><cPais>0</cPais>"
                               "</enderEmit></emit><dest><CPF>71460238001</CPF><enderDest><xLgr>S</xLgr>"
                               "<cPais>1600</cPais><xPais>CHINA</xPais></enderDest></dest>"
                               "<entrega><CPF>39053344705</CPF><xLgr>T</xLgr></entrega>"));
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
    EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1600);
    EXPECT_EQ(nfe.Dest.EnderDest.xPais, "CHINA");
    // A dest present without indIEDest leaves the enumerator's zero value, unlike the bodies
    // above, which have no dest.
    EXPECT_EQ(nfe.Dest.indIEDest, TnfindIEDest{});
    EXPECT_EQ(nfe.Entrega.CNPJCPF, "39053344705");
    EXPECT_EQ(nfe.Entrega.cPais, 0);
    EXPECT_EQ(nfe.Entrega.xPais, "");
}

// The keys of referenced documents are read as XML spells them, like every other field.
TEST(TNFeR, ReferencedDocumentsDecodeTheirReferences)
{
    TNFe nfe;
    // &#51; is 3 and &#x32; is 2, so refCTe reads 3525; &amp; becomes &.
    ler(nfe, documento("4.00", "<ide><NFref><refNFe>A&amp;B</refNFe></NFref>"
                               "<NFref><refCTe>&#51;5&#x32;5</refCTe></NFref>"
                               "<NFref><refECF><mod>2B</mod><nECF>E&amp;F</nECF></refECF></NFref></ide>"));
    ASSERT_EQ(nfe.Ide.NFref.Count(), 3);
    EXPECT_EQ(nfe.Ide.NFref[0].refNFe, "A&B");
    EXPECT_EQ(nfe.Ide.NFref[1].refCTe, "3525");
    // mod 2B in refECF becomes ECFModRef2B.
    EXPECT_EQ(nfe.Ide.NFref[2].RefECF.modelo, ECFModRef2B);
    EXPECT_EQ(nfe.Ide.NFref[2].RefECF.nECF, "E&F");
}

TEST(TNFeR, StandaloneInvoice)
{
    TNFe nfe;
    ler(nfe, documento("4.00", "<avulsa><CNPJ>11222333000181</CNPJ><xOrgao>SEFAZ SP</xOrgao><matr>123</matr>"
                               "<xAgente>FISCAL</xAgente><UF>SP</UF><nDAR>9</nDAR><dEmi>2025-01-02</dEmi>"
                               "<vDAR>15.75</vDAR><repEmi>POSTO 1</repEmi><dPag>2025-01-03</dPag></avulsa>"));
    // avulsa's dEmi and dPag are dates alone, vDAR an amount.
    EXPECT_EQ(nfe.Avulsa.xOrgao, "SEFAZ SP");
    EXPECT_DOUBLE_EQ(nfe.Avulsa.dEmi, encodeDate(2025, 1, 2));
    EXPECT_EQ(nfe.Avulsa.vDAR, reais(15.75));
    EXPECT_DOUBLE_EQ(nfe.Avulsa.dPag, encodeDate(2025, 1, 3));
}

// --- After the items -----------------------------------------------------------------------------

TEST(TNFeR, QrCodeWithAndWithoutCData)
{
    struct Case {
        const char *escrito;
        const char *lido;
    };
    // CDATA hands back its content untouched, inner blanks included, while blanks outside the
    // section are dropped; text without CDATA has its references decoded.
    const Case cases[] = {
        {"<![CDATA[https://x.br/qrcode?p=1|2|1|1|AB]]>", "https://x.br/qrcode?p=1|2|1|1|AB"},
        {"https://x.br/qrcode?p=1|2|1|1|AB", "https://x.br/qrcode?p=1|2|1|1|AB"},
        {"https://x.br/q?a=1&amp;b=2", "https://x.br/q?a=1&b=2"},
        {"  <![CDATA[ https://x.br ]]>  ", " https://x.br "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.escrito);
        // The supplement follows infNFe inside NFe.
        const std::string semSuplemento = documento("4.00", "");
        TNFe nfe;
        // The text is cut at </NFe> and infNFeSupl is added after infNFe.
        ler(nfe, semSuplemento.substr(0, semSuplemento.rfind("</NFe>")) + "<infNFeSupl><qrCode>" + c.escrito +
                     "</qrCode><urlChave>https://x.br/consulta</urlChave></infNFeSupl></NFe>");
        EXPECT_EQ(nfe.infNFeSupl.qrCode, c.lido);
        EXPECT_EQ(nfe.infNFeSupl.urlChave, "https://x.br/consulta");
    }
}

TEST(TNFeR, BillingPartsNeedTheBillingGroup)
{
    // fat and dup, written first straight in infNFe, then inside cobr.
    const std::string partes =
        "<fat><nFat>1</nFat></fat><dup><nDup>001</nDup><dVenc>2025-04-01</dVenc></dup>";
    TNFe sem;
    ler(sem, documento("4.00", partes));
    // Outside cobr they are passed over.
    EXPECT_EQ(sem.Cobr.Fat.nFat, "");
    EXPECT_EQ(sem.Cobr.Dup.Count(), 0);

    TNFe com;
    ler(com, documento("4.00", "<cobr>" + partes + "</cobr>"));
    EXPECT_EQ(com.Cobr.Fat.nFat, "1");
    ASSERT_EQ(com.Cobr.Dup.Count(), 1);
    EXPECT_DOUBLE_EQ(com.Cobr.Dup[0].dVenc, encodeDate(2025, 4, 1));
}

TEST(TNFeR, TransportWithRetainedTax)
{
    TNFe nfe;
    ler(nfe,
        documento("4.00", "<transp><modFrete>2</modFrete><vagao>V1</vagao><balsa>B1</balsa>"
                          "<transporta><CPF>39053344705</CPF><xNome>JOÃO</xNome></transporta>"
                          "<retTransp><vServ>100.00</vServ><vBCRet>100.00</vBCRet><pICMSRet>12.00"
                          "</pICMSRet><vICMSRet>12.00</vICMSRet><CFOP>5352</CFOP><cMunFG>3550308</cMunFG>"
                          "</retTransp></transp>"));
    const TTransp &t = nfe.Transp;
    // modFrete 2 becomes mfContaTerceiros.
    EXPECT_EQ(t.modFrete, mfContaTerceiros);
    EXPECT_EQ(t.vagao, "V1");
    EXPECT_EQ(t.balsa, "B1");
    // A CPF in transporta is read into CNPJCPF.
    EXPECT_EQ(t.Transporta.CNPJCPF, "39053344705");
    EXPECT_EQ(t.retTransp.vICMSRet, reais(12));
    // retTransp keeps CFOP as text and cMunFG as an integer.
    EXPECT_EQ(t.retTransp.CFOP, "5352");
    EXPECT_EQ(t.retTransp.cMunFG, 3550308);
}

TEST(TNFeR, SugarCaneAndExport)
{
    TNFe nfe;
    // forDia takes dia from an attribute in double or single quotes; exporta, cana and infRespTec
    // come from the same body.
    ler(nfe,
        documento("4.00", "<exporta><UFEmbarq>SP</UFEmbarq><xLocEmbarq>PORTO DE SANTOS</xLocEmbarq>"
                          "<xLocDespacho>SANTOS</xLocDespacho></exporta>"
                          "<cana><safra>2024/2025</safra><ref>03/2025</ref>"
                          "<forDia dia=\"1\"><qtde>10.5</qtde></forDia><forDia dia='2'><qtde>11.25</qtde>"
                          "</forDia><qTotMes>21.75</qTotMes><qTotAnt>100.5</qTotAnt><qTotGer>122.25</qTotGer>"
                          "<deduc><xDed>TAXA</xDed><vDed>1.50</vDed></deduc><vFor>500.00</vFor>"
                          "<vTotDed>1.50</vTotDed><vLiqFor>498.50</vLiqFor></cana>"
                          "<infRespTec><CNPJ>77889900000166</CNPJ><idCSRT>01</idCSRT>"
                          "<hashCSRT>aGFzaA==</hashCSRT></infRespTec>"));
    // UFEmbarq is read into UFembarq.
    EXPECT_EQ(nfe.exporta.UFembarq, "SP");
    EXPECT_EQ(nfe.exporta.xLocEmbarq, "PORTO DE SANTOS");
    EXPECT_EQ(nfe.exporta.xLocDespacho, "SANTOS");
    EXPECT_EQ(nfe.cana.safra, "2024/2025");
    ASSERT_EQ(nfe.cana.fordia.Count(), 2);
    EXPECT_EQ(nfe.cana.fordia[1].dia, 2);
    EXPECT_EQ(nfe.cana.fordia[1].qtde, reais(11.25));
    // The monthly quantities are doubles; the deduction and the net value are Currency.
    EXPECT_DOUBLE_EQ(nfe.cana.qTotMes, 21.75);
    EXPECT_DOUBLE_EQ(nfe.cana.qTotGer, 122.25);
    ASSERT_EQ(nfe.cana.deduc.Count(), 1);
    EXPECT_EQ(nfe.cana.deduc[0].vDed, reais(1.5));
    EXPECT_EQ(nfe.cana.vLiqFor, reais(498.5));
    // idCSRT 01 is read as the integer 1.
    EXPECT_EQ(nfe.infRespTec.idCSRT, 1);
    EXPECT_EQ(nfe.infRespTec.hashCSRT, "aGFzaA==");
}

TEST(TNFeR, UnreadableValuesFailWithAConversionError)
{
    // Each body holds one value, or one group lacking a value, that its converter refuses: a dhEmi
    // without time, a day the month lacks, a retTransp with only vServ, a cMunFG with a letter, a
    // forDia without dia or with a word for it, a dVenc in another date order.
    const std::string cases[] = {
        "<ide><dhEmi>2019-05-10</dhEmi></ide>",
        "<ide><dhEmi>2019-02-30T10:00:00</dhEmi></ide>",
        "<transp><retTransp><vServ>1.00</vServ></retTransp></transp>",
        "<transp><retTransp><cMunFG>35A</cMunFG></retTransp></transp>",
        "<cana><forDia><qtde>1</qtde></forDia></cana>",
        "<cana><forDia dia=\"um\"><qtde>1</qtde></forDia></cana>",
        "<cobr><dup><dVenc>13/04/2025</dVenc></dup></cobr>",
    };
    for (const std::string &corpo : cases) {
        SCOPED_TRACE(corpo);
        TNFe nfe;
        TNFeR leitor(nfe);
        leitor.Leitor().Arquivo = documento("4.00", corpo);
        // Each must throw EConvertError specifically, not just any platform::Exception.
        EXPECT_THROW(leitor.LerXml(), platform::EConvertError);
    }
}

// --- Hostile documents --------------------------------------------------------------------------

// The fixture's text with its first `de` replaced by `para`.
std::string trocado(std::string texto, std::string_view de, std::string_view para)
{
    const std::size_t p = texto.find(de);
    // A fixture that no longer holds de fails here, so no test can pass on the unchanged text;
    // only the first match is replaced.
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos)
        texto.replace(p, de.size(), para);
    return texto;
}

// The message of the error of type E that LerXml raises; "" when it reads the text.
template <typename E = platform::Exception> std::string erroAoLer(const std::string &xml)
{
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor().Arquivo = xml;
    // A false return without an exception also gives "", and an exception of a type other than E
    // leaves the function.
    try {
        leitor.LerXml();
    } catch (const E &e) {
        return e.what();
    }
    return "";
}

// The message of the conversion error LerXml raises; "" when it raises none.
std::string erroDeConversao(const std::string &xml)
{
    // With E set to EConvertError, a reading error of another kind escapes to the test instead of
    // giving its message.
    return erroAoLer<platform::EConvertError>(xml);
}

TEST(TNFeR, CommentsAreInvisibleAndCDataIsUnwrapped)
{
    TNFe nfe;
    // The fixture hides groups in comments and wraps values in CDATA; the checks below show what
    // the reader takes.
    ler(nfe, carregar("nfce-comentarios-cdata.xml"));
    EXPECT_EQ(nfe.Ide.nNF, 1234);
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, reais(10));
    // A whole group commented out is absent, an item as much as the recipient.
    EXPECT_EQ(nfe.Dest.xNome, "");
    EXPECT_EQ(nfe.Dest.CNPJCPF, "");
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "CAFÉ & CIA");
    // CDATA hands back &, < and > as plain characters.
    EXPECT_EQ(nfe.Emit.xNome, "A&B <Comércio>");
    EXPECT_EQ(nfe.Emit.IE, "111222333444");
    EXPECT_EQ(nfe.InfAdic.infCpl, "Antes e depois");
}

TEST(TNFeR, EachCharacterReferenceIsDecodedOnce)
{
    TNFe nfe;
    ler(nfe, carregar("nfce-referencias.xml"));
    // Each reference is decoded once, so an escaped &amp;lt; ends as &lt; and is not decoded again
    // into <.
    EXPECT_EQ(nfe.Emit.xNome, "Loja &lt;1&gt; & Filhos <SP> \"ME\" D'Ávila A");
    EXPECT_EQ(nfe.Emit.xFant, "Preço &#38G"); // no ";": not a reference
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "Pão &amp; leite");
}

// Numbers, dates, codes and keys are read as XML spells them, whatever a reference stands for:
// the sale's own NFC-e is authorised (100, not 4900) and numbered 1234 (not 31234).
TEST(TNFeR, ReferencesAreDecodedInEveryKindOfField)
{
    TNFe nfe;
    // References sit in a number, a date-time, an enumerated code, a key, a CFOP, quantities,
    // amounts and the protocol.
    ler(nfe, documento("4.00", "<ide><nNF>&#x31;234</nNF><dhEmi>2025-03-14T15&#58;42:07-03:00</dhEmi>"
                               "<tpAmb>&#49;</tpAmb><NFref><refNFe>&#51;5</refNFe></NFref></ide>" +
                                   item("1", prod("A", "<CFOP>&#53;102</CFOP><qCom>&#50;.0000</qCom>"
                                                       "<vUnCom>25&#46;40</vUnCom><vProd>50&#46;80</vProd>")) +
                                   "<total><ICMSTot><vNF>&#53;0.80</vNF></ICMSTot></total>"
                                   "<pag><detPag><tPag>&#48;1</tPag><vPag>50.8&#48;</vPag></detPag></pag>"
                                   "<protNFe><infProt><chNFe>&#51;525</chNFe><cStat>&#49;00</cStat></infProt>"
                                   "</protNFe>"));
    EXPECT_EQ(nfe.Ide.nNF, 1234);
    EXPECT_DOUBLE_EQ(nfe.Ide.dEmi, encodeDateTime(2025, 3, 14, 15, 42, 7));
    EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
    ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
    EXPECT_EQ(nfe.Ide.NFref[0].refNFe, "35");
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.CFOP, "5102");
    EXPECT_EQ(nfe.Det[0].Prod.qCom, reais(2));
    EXPECT_DOUBLE_EQ(nfe.Det[0].Prod.vUnCom, 25.4);
    EXPECT_EQ(nfe.Det[0].Prod.vProd, reais(50.8));
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, reais(50.8));
    ASSERT_EQ(nfe.pag.Count(), 1);
    EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
    EXPECT_EQ(nfe.pag[0].vPag, reais(50.8));
    EXPECT_EQ(nfe.procNFe.chNFe, "3525");
    EXPECT_EQ(nfe.procNFe.cStat, 100);

    // One that names no character fails the read, naming the field.
    TNFeR leitor(nfe);
    leitor.Leitor().Arquivo = documento("4.00", "<ide><nNF>&#0;1</nNF></ide>");
    try {
        leitor.LerXml();
        ADD_FAILURE() << "read";
    } catch (const platform::EConvertError &e) {
        // The message names the tag and repeats the raw text.
        EXPECT_STREQ(e.what(), "Tag <nNF> com referência inválida: &#0;1");
    }
}

TEST(TNFeR, AttributesAreFoundByTheirWholeName)
{
    TNFe nfe;
    // The fixture carries attributes whose names merely end in Id or versao; only whole names
    // count.
    ler(nfe, carregar("nfce-atributos-sufixo.xml"));
    EXPECT_EQ(nfe.infNFe.ID, std::string("NFe") + ChaveNFCe);
    EXPECT_EQ(nfe.infNFe.GetVersao(), 4.0);
    // Read by the 4.00 rules: one "detPag" payment.
    ASSERT_EQ(nfe.pag.Count(), 1);
    EXPECT_EQ(nfe.pag[0].vPag, reais(50));
    ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 1);
    EXPECT_EQ(nfe.InfAdic.obsCont[0].xCampo, "Operador");

    // Only a suffixed name present: the attribute is missing.
    const std::string soSufixo =
        trocado(trocado(carregar("nfce-atributos-sufixo.xml"), " Id=\"NFe35", " xxId=\"NFe35"), " versao=\"4.00\">",
                ">");
    TNFe outra;
    TNFeR leitor(outra);
    leitor.Leitor().Arquivo = soSufixo;
    try {
        leitor.LerXml();
        ADD_FAILURE() << "read without its Id";
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "Não encontrei o atributo: Id");
    }
}

// A field is read from its element however XML lets its tags be written, and nothing the
// reader steps over (a processing instruction, a same-named element in another letter case)
// changes what it reads.
TEST(TNFeR, TagsAreReadAsXmlWritesThem)
{
    struct Caso {
        const char *arquivo;
        const char *xProd;
        int cUF;
    };
    // Each fixture spells the tags differently, yet the same cUF, vNF, item and vProd come out.
    const Caso casos[] = {
        {"nfce-total-com-atributo.xml", "CAFÉ", 35},
        {"nfce-instrucao-no-texto.xml", "AB", 35},
        {"nfce-total-em-maiusculas.xml", "CAFÉ", 35},
        {"nfe-brancos-nas-tags.xml", "CAFÉ", 41},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.arquivo);
        TNFe nfe;
        ler(nfe, carregar(c.arquivo));
        EXPECT_EQ(nfe.Ide.cUF, c.cUF);
        EXPECT_EQ(nfe.Total.ICMSTot.vNF, reais(50.80));
        ASSERT_EQ(nfe.Det.Count(), 1);
        EXPECT_EQ(nfe.Det[0].Prod.xProd, c.xProd);
        EXPECT_EQ(nfe.Det[0].Prod.vProd, reais(50.80));
    }
    // The referenced note's own state code stays its own.
    TNFe nfe;
    // The RefNF inside NFref has a cUF of its own, 35, and must not take the head's 41.
    ler(nfe, carregar("nfe-brancos-nas-tags.xml"));
    ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
    EXPECT_EQ(nfe.Ide.NFref[0].RefNF.cUF, 35);
    EXPECT_EQ(nfe.Ide.NFref[0].RefNF.nNF, 77);
}

// A field that is there but cannot be read is an error naming it, never an absent field (a
// total of 0 beside the payments).
TEST(TNFeR, PresentFieldThatCannotBeReadIsRefusedNamingIt)
{
    struct Caso {
        std::string xml;
        const char *mensagem;
    };
    // This fixture reads whole, so only the prefixed cUF makes the second case fail.
    const std::string fechado = carregar("nfce-total-com-atributo.xml");
    const Caso casos[] = {
        {carregar("nfce-total-com-prefixo.xml"), "Tag <vNF> com prefixo de espaço de nomes: nfe:vNF"},
        {trocado(fechado, "<cUF>35</cUF>", "<ide:cUF>35</ide:cUF>"), "Tag <cUF> com prefixo de espaço de nomes: ide:cUF"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.mensagem);
        // An empty message would mean the read raised no conversion error.
        EXPECT_EQ(erroDeConversao(c.xml), c.mensagem);
    }
}

// A document cut short, or one whose markup does not close as it opens, is a reading error that
// says what is missing and where: never a total of 0, a missing item or a status without its
// amounts.
TEST(TNFeR, ADocumentThatIsNotWholeIsAReadingError)
{
    const std::string xml = carregar("nfce-autorizada.xml");
    // The text before the first match of marca; a marca not found gives the whole text, since find
    // returns npos and substr then takes everything.
    const auto ate = [&](std::string_view marca) { return xml.substr(0, xml.find(marca)); };
    // The end tags still owed after infNFe, innermost first, as most messages about a cut end.
    const std::string faltaRaiz = "</infNFe></NFe></nfeProc>";
    struct Caso {
        const char *nome;
        std::string xml;
        std::string mensagem;
    };
    // ate("<pag>") keeps the text up to the payments; "50.80</vNF>" + 2 keeps 50 inside vNF; "<det
    // nItem=\"2\"" + 10 keeps <det nItem, inside the start tag whose position the message gives;
    // "</ICMSTot>" + 5 keeps </ICM.
    const Caso casos[] = {
        {"cut before the payments", ate("<pag>"), "XML incompleto: o texto acaba sem " + faltaRaiz},
        {"cut before the items", ate("<det"), "XML incompleto: o texto acaba sem " + faltaRaiz},
        {"cut inside the total", xml.substr(0, xml.find("50.80</vNF>") + 2),
         "XML incompleto: o texto acaba sem </vNF></ICMSTot></total>" + faltaRaiz},
        {"cut inside an item's start tag", xml.substr(0, xml.find("<det nItem=\"2\"") + 10),
         "XML incompleto: o texto acaba dentro da marca <det (linha 100, coluna 7), sem ></det>" + faltaRaiz},
        {"cut inside an end tag", xml.substr(0, xml.find("</ICMSTot>") + 5),
         "XML incompleto: o texto acaba dentro da marca </ICM (linha 164, coluna 9), sem ></ICMSTot></total>" +
             faltaRaiz},
        {"the totals' end tag missing", trocado(xml, "</ICMSTot>", ""),
         "XML incompleto: sem </ICMSTot> antes de </total> (linha 165, coluna 7)"},
        {"a field never closed", carregar("nfce-total-sem-fechamento.xml"),
         "XML incompleto: sem </vNF> antes de </ICMSTot> (linha 5, coluna 47)"},
        {"an item never closed", trocado(xml, "</imposto>\n      </det>", "</imposto>"),
         "XML incompleto: sem </det> antes de </infNFe> (linha 199, coluna 5)"},
        // Opened among the items, the section runs up to the QR code's own "]]>".
        {"a CDATA section left open among the items",
         trocado(xml, "<xProd>AÇÚCAR", "<xProd><![CDATA[AÇÚCAR"),
         "XML malformado: </qrCode> não fecha nenhum elemento aberto (linha 202, coluna 162)"},
        {"a CDATA section never closed", trocado(xml, "<xMotivo>", "<xMotivo><![CDATA["),
         "XML incompleto: o texto acaba dentro de uma seção CDATA (linha 235, coluna 16), sem "
         "]]></xMotivo></infProt></protNFe></nfeProc>"},
        {"a comment never closed", trocado(xml, "<total>", "<!-- <total>"),
         "XML incompleto: o texto acaba dentro de um comentário (linha 142, coluna 7), sem -->" + faltaRaiz},
        {"an instruction never closed", trocado(xml, "<total>", "<?pdv <total>"),
         "XML incompleto: o texto acaba dentro de uma instrução de processamento (linha 142, coluna 7), sem ?>" +
             faltaRaiz},
        {"a document type never closed", ate("<nfeProc") + "<!DOCTYPE nfeProc [<!ENTITY e 'x'>",
         "XML incompleto: o texto acaba dentro de uma declaração (linha 2, coluna 1), sem ]>"},
        {"no element at all", "", "XML incompleto: o texto não tem nenhum elemento"},
        {"only the declaration", ate("<nfeProc"), "XML incompleto: o texto não tem nenhum elemento"},
        {"an end tag that closes nothing", trocado(xml, "</transp>", "</transp></pagamento>"),
         "XML malformado: </pagamento> não fecha nenhum elemento aberto (linha 168, coluna 16)"},
        {"a second root", xml + "<nfeProc/>", "XML malformado: segundo elemento raiz <nfeProc> (linha 239, coluna 1)"},
        {"text after the root", xml + "fim", "XML malformado: texto fora do elemento raiz (linha 239, coluna 1)"},
        {"text before the root", "NFC-e " + xml, "XML malformado: texto fora do elemento raiz (linha 1, coluna 1)"},
    };
    // Each message must match exactly, line and column included.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(erroAoLer(c.xml), c.mensagem);
    }
    // Blanks, comments and instructions may stand around the root, a document type and a byte
    // order mark before it.
    for (const std::string &inteiro :
         {"\xEF\xBB\xBF" + xml, xml + "\r\n<!-- fim -->\n<?pdv fim?>\n",
          trocado(xml, "<nfeProc", "<!DOCTYPE nfeProc [<!ENTITY e '>'>]>\n<!-- -->\n<nfeProc")}) {
        // The document-type case puts > inside a quoted entity value, which must not end the
        // declaration; an empty message means the text reads without an exception.
        SCOPED_TRACE(inteiro.substr(0, 60));
        EXPECT_EQ(erroAoLer(inteiro), "");
    }
}

// Every det before the totals is an item: one whose number is not there is an error that says
// where, never an item the receipt silently lacks.
TEST(TNFeR, AnItemWithoutItsNumberIsAnError)
{
    struct Caso {
        const char *nome;
        std::string itens;
        const char *mensagem;
    };
    // Column 81 is where the first det starts in documento's single line: 5 for <NFe> and 75 for
    // infNFe's start tag with the 44-digit key. The second case's 147 adds the 66 characters of
    // item 1, and nitem in lower case is not nItem.
    const Caso casos[] = {
        {"no attribute", "<det>" + prod("A") + "</det>",
         "Não encontrei o atributo: nItem (linha 1, coluna 81)"},
        {"the number in another letter case",
         item("1", prod("A")) + "<det nitem=\"2\">" + prod("B") + "</det>",
         "Não encontrei o atributo: nItem (linha 1, coluna 147)"},
        {"an empty item", "<det/>", "Não encontrei o atributo: nItem (linha 1, coluna 81)"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(erroAoLer(documento("4.00", c.itens + std::string(Total))), c.mensagem);
    }
}

// Markup that XML does not allow, a start tag above all, is a reading error that says what and
// where: never an item dropped (a receipt of no items for the whole amount), nor another element's
// key taken for the document's.
TEST(TNFeR, MarkupThatIsNotWellFormedIsAReadingError)
{
    const std::string xml = carregar("nfce-autorizada.xml");
    // Each spelling changes the fixture somewhere and carries the message the read must give.
    for (const testing::IllFormedSpelling &c : testing::illFormedSpellings()) {
        SCOPED_TRACE(c.name);
        const std::string texto = testing::spelt(xml, c);
        // ASSERT, so a spelling that finds nothing to change cannot pass on the whole text.
        ASSERT_NE(texto, xml);
        EXPECT_EQ(erroAoLer(texto), c.message);
    }
}

// A comment ends at the first "-->" after its "<!--", in a document type's internal subset as
// anywhere: "<!-->" and "<!--->" open a comment, and what follows them stays hidden.
TEST(TNFeR, ACommentEndsAtTheFirstCloseAfterItsStart)
{
    const std::string xml = carregar("nfce-autorizada.xml");
    // copia is a whole second document with other values, vNF 99.99 and one item OUTRO of 9 units;
    // were the comment to end early it would surface, and the fixture's own values checked below
    // would not come out alone.
    const std::string copia = "<nfeProc><NFe><infNFe Id=\"NFe" + std::string(ChaveNFCe) +
                              "\" versao=\"4.00\">" + item("1", prod("OUTRO", "<qCom>9.0000</qCom>")) +
                              "<total><ICMSTot><vNF>99.99</vNF></ICMSTot></total></infNFe></NFe></nfeProc>";
    for (const std::string &escondida :
         {"<!DOCTYPE nfeProc [<!--> ]>" + copia + " -->]>\n", "<!DOCTYPE nfeProc [<!---> ]>" + copia + " -->]>\n",
          "<!--> " + copia + " -->\n", "<!---> " + copia + " -->\n"}) {
        SCOPED_TRACE(escondida.substr(0, 30));
        TNFe nfe;
        // The hidden text goes before the fixture's root; only the fixture's own values must come
        // out.
        ler(nfe, trocado(xml, "<nfeProc", escondida + "<nfeProc"));
        EXPECT_EQ(nfe.Total.ICMSTot.vNF, reais(50.80));
        ASSERT_EQ(nfe.Det.Count(), 2);
        EXPECT_EQ(nfe.Det[0].Prod.xProd, "CAFÉ TORRADO E MOÍDO 500G");
        EXPECT_EQ(nfe.Det[0].Prod.qCom, reais(2));
        EXPECT_EQ(nfe.procNFe.cStat, 100);
    }
}

TEST(TNFeR, MalformedNumbersAreRefusedNamingTheField)
{
    const std::string xml = carregar("nfce-numero-malformado.xml");
    // 1e309 is beyond a double's range.
    EXPECT_EQ(erroDeConversao(xml), "Tag <vNF> com número inválido: 1e309");
    // Each spelling replaces the same vNF text and must give the same message, quoting itself.
    for (const char *escrito : {"NaN", "inf", "-inf", "0x10", "1.234,56", "1,5.0", "--1", "+", ".", "1e", "R$ 10", "10 00"}) {
        SCOPED_TRACE(escrito);
        EXPECT_EQ(erroDeConversao(trocado(xml, "1e309", escrito)), std::string("Tag <vNF> com número inválido: ") + escrito);
    }
    // Present and readable, empty, or absent: read as before.
    struct Lido {
        const char *escrito;
        Currency valor;
    };
    // A comma may stand for the decimal point, surrounding blanks are dropped, and an empty or
    // absent vNF reads as zero.
    for (const Lido &c : {Lido{"<vNF>12.5</vNF>", reais(12.5)}, Lido{"<vNF>12,50</vNF>", reais(12.5)},
                          Lido{"<vNF> 7 </vNF>", reais(7)}, Lido{"<vNF></vNF>", Currency()},
                          Lido{"<vNF/>", Currency()}, Lido{"", Currency()}}) {
        SCOPED_TRACE(c.escrito);
        TNFe nfe;
        ler(nfe, trocado(xml, "<vNF>1e309</vNF>", c.escrito));
        EXPECT_EQ(nfe.Total.ICMSTot.vNF, c.valor);
        // vProd stays 10 in each case, so only vNF changed.
        EXPECT_EQ(nfe.Total.ICMSTot.vProd, reais(10));
    }
}

TEST(TNFeR, AmountsBeyondTheLayoutAreRefused)
{
    const std::string xml = carregar("nfce-valor-acima-do-leiaute.xml");
    // 14 digits before the point exceed the 13 the layout allows, in either sign.
    EXPECT_EQ(erroDeConversao(xml), "Tag <vProd> com valor acima do máximo do leiaute: 10000000000000.00");
    EXPECT_EQ(erroDeConversao(platform::replaceAll(xml, "10000000000000.00", "-10000000000000.00")),
              "Tag <vProd> com valor acima do máximo do leiaute: -10000000000000.00");

    // The largest amount the layout holds reads whole.
    TNFe nfe;
    ler(nfe, platform::replaceAll(xml, "10000000000000.00", "9999999999999.99"));
    // 9999999999999.99 at 10000 Currency units to one gives 99999999999999900.
    const Currency maior = Currency::fromUnits(99999999999999900);
    EXPECT_EQ(nfe.Det[0].Prod.vProd, maior);
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, maior);
}

TEST(TNFeR, DatePartsAreDecimalDigitsOnly)
{
    const std::string xml = carregar("nfce-data-hexa.xml");
    // The month is not decimal digits; the integer conversion's message quotes it.
    EXPECT_EQ(erroDeConversao(xml), "'$A' não é um valor inteiro válido");
    // Space padding, a sign, a hex prefix, a letter in the hour and digits outside ASCII are each
    // refused too.
    for (const char *escrito : {"2024- 1-01T10:00:00", "2024-+1-01T10:00:00", "2024-0x-01T10:00:00",
                                "2024-10-01T1A:00:00", "２０２４-10-01T10:00:00"}) {
        SCOPED_TRACE(escrito);
        EXPECT_NE(erroDeConversao(trocado(xml, "2024-$A-01T10:00:00", escrito)), "");
    }
    TNFe nfe;
    // The same fixture with a decimal month reads, which shows the month alone caused the error.
    ler(nfe, trocado(xml, "2024-$A-01", "2024-10-01"));
    EXPECT_EQ(nfe.Ide.dEmi, encodeDateTime(2024, 10, 1, 10, 0, 0));
}

// Lists are walked entry after entry: thousands of payments come back whole and in order.
TEST(TNFeR, LongPaymentListReadWholeAndInOrder)
{
    constexpr int pagamentos = 3000;
    TNFe nfe;
    // A generated document with 3000 payments and three items.
    ler(nfe, testing::generatedPayments(pagamentos));
    ASSERT_EQ(nfe.pag.Count(), pagamentos);
    static constexpr std::string_view formas[] = {"01", "03", "04", "17"};
    for (int i = 0; i < pagamentos; ++i) {
        SCOPED_TRACE(i);
        const TpagCollectionItem &p = nfe.pag[i];
        // vPag is (1 + i % 997) hundredths in units of a ten-thousandth: i = 0 gives 0.01, i = 996
        // gives 9.97, i = 997 gives 0.01 again.
        ASSERT_EQ(p.vPag, Currency::fromUnits((1 + i % 997) * 100));
        // The form cycles through four codes by i % 4, and only forms 1 and 2 carry cAut, 100000 +
        // i: i = 5 gives form 03 and cAut 100005.
        ASSERT_EQ(p.tPag, codigo(StrToFormaPagamento, formas[i % 4]));
        ASSERT_EQ(p.cAut, i % 4 == 1 || i % 4 == 2 ? std::to_string(100000 + i) : "");
    }
    EXPECT_EQ(nfe.Det.Count(), 3);
}

// --- Text ---------------------------------------------------------------------------------------

TEST(TNFeR, AccentedTextSurvivesEverywhere)
{
    // Two- and three-byte UTF-8 characters beside Latin accents, so a trip through a single-byte
    // code page would change them.
    const std::string texto = "CAFÉ AÇÚCAR € ő 中";
    // The text goes into the head, the items, transport, infAdic and an attribute value.
    const std::string corpo =
        "<ide><natOp>" + texto + "</natOp></ide><emit><xNome>" + texto + "</xNome></emit>" +
        item("1", prod(texto) + "<infAdProd>" + texto + "</infAdProd>") + item("2", prod(texto)) +
        std::string(Total) + "<transp><transporta><xNome>" + texto +
        "</xNome></transporta></transp><infAdic><infCpl>" + texto + "</infCpl><obsCont xCampo=\"" + texto +
        "\"><xTexto>" + texto + "</xTexto></obsCont></infAdic>";
    TNFe nfe;
    ler(nfe, documento("4.00", corpo));
    EXPECT_EQ(nfe.Ide.natOp, texto);
    EXPECT_EQ(nfe.Emit.xNome, texto);
    EXPECT_EQ(nfe.Det[0].Prod.xProd, texto);
    EXPECT_EQ(nfe.Det[0].infAdProd, texto);
    EXPECT_EQ(nfe.Det[1].Prod.xProd, texto);
    EXPECT_EQ(nfe.Transp.Transporta.xNome, texto);
    EXPECT_EQ(nfe.InfAdic.infCpl, texto);
    EXPECT_EQ(nfe.InfAdic.obsCont[0].xCampo, texto);
    EXPECT_EQ(nfe.InfAdic.obsCont[0].xTexto, texto);
}

TEST(TNFeR, SecondReadKeepsGroupsTheSecondDocumentLacks)
{
    TNFe nfe;
    ler(nfe, carregar("nfce-autorizada.xml"));
    // The second document has ide, one item and a total only.
    ler(nfe, documento("4.00", "<ide><nNF>99</nNF></ide>" + item("1", prod("NOVO")) + std::string(Total)));
    EXPECT_EQ(nfe.Ide.nNF, 99);
    // Emit and procNFe, absent from the second text, keep the first read's values.
    EXPECT_EQ(nfe.Emit.CNPJCPF, "11222333000181");
    EXPECT_EQ(nfe.procNFe.cStat, 100);
    ASSERT_EQ(nfe.Det.Count(), 1); // items are always rebuilt
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "NOVO");
    EXPECT_EQ(nfe.pag.Count(), 0); // so are the payments of a 4.00 document
    // The change of 5 from the first read stays, since no pag group is read.
    EXPECT_EQ(nfe.pag.vTroco, reais(5));
}

// Outside input: every cut of the authorised document, and random damage to it, either reads
// or fails with one of the system's exceptions; nothing crashes or reads past the end.
TEST(TNFeR, TruncatedAndDamagedTextNeverCrashes)
{
    const std::string xml = carregar("nfce-autorizada.xml");
    // Only platform::Exception is caught; anything else escaping, or a crash, fails the test.
    auto tentar = [](const std::string &texto) {
        TNFe nfe;
        TNFeR leitor(nfe);
        leitor.Leitor().Arquivo = texto;
        try {
            leitor.LerXml();
        } catch (const platform::Exception &) {
        }
    };
    // Every prefix in steps of seven bytes, starting with the empty text.
    for (std::size_t n = 0; n <= xml.size(); n += 7)
        tentar(xml.substr(0, n));
    // An item start cut right after its attribute name, or holding no number.
    for (const char *resto : {"", "\"", "'", "\"\"", "x", "\"1"})
        tentar(documento("4.00", std::string("<det nItem=") + resto + std::string(Total)));

    // A fixed seed makes the damage the same on every run.
    std::mt19937 aleatorio(20250314);
    // Characters that open, close, quote or escape markup, line breaks, a blank, a digit and x.
    const std::string estragos = "<>/\"'&;=\r\n 0x";
    for (int i = 0; i < 150; ++i) {
        std::string texto = xml;
        for (int k = 0; k < 8; ++k) {
            // texto is never empty here, so the modulo has a nonzero divisor.
            const std::size_t p = aleatorio() % texto.size();
            switch (aleatorio() % 3) {
            case 0:
                texto[p] = estragos[aleatorio() % estragos.size()];
                break;
            case 1:
                // erase stops at the end of the string when fewer bytes remain than asked for.
                texto.erase(p, 1 + aleatorio() % 40);
                break;
            default:
                // A slice of up to 60 bytes from elsewhere in the text, cut short at its end by
                // substr.
                texto.insert(p, texto.substr(aleatorio() % texto.size(), 1 + aleatorio() % 60));
                break;
            }
            // Keeps the next pass's modulo by texto.size() from dividing by zero.
            if (texto.empty())
                texto = "<";
        }
        tentar(texto);
    }
}

} // namespace
} // namespace fiscal
