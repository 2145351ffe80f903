/*
 * Checks the report settings and text builders shared by TFisNFeDANFEClass and a bare
 * TFisDFeReport subclass. It covers defaults and clamped setters, how the PDF folder is built, and
 * number formatting in integer and mask modes. It also covers the two-way link to an NF-e
 * component, the exception raised by each print operation the class does not supply, and the
 * strings built for codes, names, units, documents and additional information. Tests on the
 * DanfeTextoDoDocumento fixture read a prepared document through doc() and, for the PDF subfolder,
 * the fixture's nfe component. Every other test builds its own objects.
 */
#include "ColecaoTesting.h"
#include "DanfeTesting.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TFisNFeDANFEClass.h"
#include "fiscal/FisUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace danfe;

namespace
{

// The report settings alone, without the DANFE layers.
class RelatorioSimples : public TFisDFeReport
{
};

// A component that is no NF-e component.
class OutroComponente : public fiscal::TFisComponent
{
};

} // namespace

// Every default of a fresh TFisNFeDANFEClass, then the clamping rules of TCasasDecimais and the
// rule that setNumCopias ignores invalid counts.
TEST(TFisDFeReportSettings, DefaultsAndClamps)
{
    TFisNFeDANFEClass d;
    EXPECT_EQ(d.Impressora, "");
    EXPECT_EQ(d.NumCopias(), 1);
    EXPECT_FALSE(d.MostraSetup);
    EXPECT_TRUE(d.MostraPreview);
    EXPECT_TRUE(d.MostraStatus);
    EXPECT_FALSE(d.Sistema.empty());
    EXPECT_DOUBLE_EQ(d.MargemInferior, 0.8);
    EXPECT_DOUBLE_EQ(d.MargemSuperior, 0.8);
    EXPECT_DOUBLE_EQ(d.MargemEsquerda, 0.6);
    EXPECT_DOUBLE_EQ(d.MargemDireita, 0.51);
    // Integer format is the default, so with the formatting test below an integral quantity prints
    // without decimals unless forced.
    EXPECT_EQ(d.CasasDecimais().Formato, fiscal::tdetInteger);
    EXPECT_EQ(d.CasasDecimais().qCom(), 2);
    EXPECT_EQ(d.CasasDecimais().vUnCom(), 2);
    EXPECT_EQ(d.CasasDecimais().MaskqCom, ",0.00");
    EXPECT_EQ(d.CasasDecimais().MaskvUnCom, ",0.00");
    EXPECT_EQ(d.ArquivoPDF(), "");
    EXPECT_TRUE(d.ImprimeTotalLiquido);
    EXPECT_FALSE(d.Cancelada);
    EXPECT_FALSE(d.ImprimeCodigoEan);
    EXPECT_EQ(d.vTribFed.units(), 0);
    EXPECT_EQ(d.ImprimeTributos, trbNormal);
    EXPECT_TRUE(d.QuebraLinhaEmDetalhamentos);
    EXPECT_FALSE(d.ExibeTotalTributosItem);
    EXPECT_EQ(d.ExibeInforAdicProduto, infDescricao);
    EXPECT_FALSE(d.ImprimeNomeFantasia);
    EXPECT_EQ(d.TipoDANFE(), fiscal::tiRetrato);
    EXPECT_EQ(d.FisNFe(), nullptr);

    // Each case sets both decimal counts to valor. The expected results show qCom kept within 0 to
    // 4 and vUnCom within 0 to 10: 7 gives 4 and 7, 12 gives 4 and 10, and -1 gives 0 and 0.
    struct Caso {
        int valor;
        int qCom;
        int vUnCom;
    };
    for (const Caso &c : {Caso{7, 4, 7}, Caso{-1, 0, 0}, Caso{12, 4, 10}, Caso{3, 3, 3}, Caso{10, 4, 10}}) {
        TCasasDecimais casas;
        casas.setqCom(c.valor);
        casas.setvUnCom(c.valor);
        EXPECT_EQ(casas.qCom(), c.qCom) << c.valor;
        EXPECT_EQ(casas.vUnCom(), c.vUnCom) << c.valor;
    }

    // Zero and negative counts are ignored rather than raised to one: after 3, 0 and -2 the count
    // is still 3.
    d.setNumCopias(3);
    d.setNumCopias(0);
    d.setNumCopias(-2);
    EXPECT_EQ(d.NumCopias(), 3);
}

TEST(TFisDFeReportSettings, PdfFolder)
{
    // Without a set path the PDF folder is the application path plus "pdf/". A set path is trimmed
    // of surrounding spaces and given one trailing slash.
    RelatorioSimples r;
    EXPECT_EQ(r.PathPDF(), fiscal::FisUtil::ApplicationPath() + "pdf/");
    r.setPathPDF("  /tmp/saida  ");
    EXPECT_EQ(r.PathPDF(), "/tmp/saida/");
    // The base report has no subfolder of its own.
    r.UsaSeparadorPathPDF = true;
    EXPECT_EQ(r.PathPDF(), "/tmp/saida/");
}

TEST(TFisDFeReportFormat, QuantitiesAndUnitValuesInBothModes)
{
    // forcar forces decimals on the quantity only; quantidade and unitario are the expected
    // outputs of FormatarQuantidade and FormatarValorUnitario for the same value.
    struct Caso {
        const char *nome;
        fiscal::TDetFormato formato;
        int casas;
        const char *mascara;
        double valor;
        bool forcar;
        const char *quantidade;
        const char *unitario;
    };
    // The comma is the decimal separator and the dot the thousands separator. An integral quantity
    // without forcing prints bare in both modes (2 gives "2", 4 gives "4") while the unit value
    // keeps its places ("2,00", "4,000"). In mask mode the mask sets the places, not casas: 1.5
    // gives "1,500" although casas is 2.
    const Caso casos[] = {
        {"inteiro sem forçar", fiscal::tdetInteger, 2, ",0.00", 2, false, "2", "2,00"},
        {"inteiro forçando", fiscal::tdetInteger, 2, ",0.00", 2, true, "2,00", "2,00"},
        {"fração com milhar", fiscal::tdetInteger, 2, ",0.00", 2500.5, false, "2.500,50", "2.500,50"},
        {"arredonda a metade para cima", fiscal::tdetInteger, 2, ",0.00", 2.675, true, "2,68", "2,68"},
        {"quatro casas", fiscal::tdetInteger, 4, ",0.00", 1.23456, true, "1,2346", "1,2346"},
        {"zero casas", fiscal::tdetInteger, 0, ",0.00", 1234.6, true, "1235", "1235"},
        {"negativo inteiro", fiscal::tdetInteger, 2, ",0.00", -3, false, "-3", "-3,00"},
        {"negativo com fração", fiscal::tdetInteger, 2, ",0.00", -2.5, false, "-2,5", "-2,50"},
        {"máscara de três casas", fiscal::tdetMascara, 2, ",0.000", 1.5, false, "1,500", "1,500"},
        {"máscara com inteiro sem forçar", fiscal::tdetMascara, 2, ",0.000", 4, false, "4", "4,000"},
        {"máscara com milhar", fiscal::tdetMascara, 2, ",0.000", 12345.6789, true, "12.345,679",
         "12.345,679"},
    };
    // A fresh report per case, so the format, counts and masks of one case never reach the next.
    for (const Caso &c : casos) {
        RelatorioSimples r;
        r.CasasDecimais().Formato = c.formato;
        r.CasasDecimais().setqCom(c.casas);
        r.CasasDecimais().setvUnCom(c.casas);
        r.CasasDecimais().MaskqCom = c.mascara;
        r.CasasDecimais().MaskvUnCom = c.mascara;
        EXPECT_EQ(r.FormatarQuantidade(c.valor, c.forcar), c.quantidade) << c.nome;
        EXPECT_EQ(r.FormatarValorUnitario(c.valor), c.unitario) << c.nome;
    }

    // Ten decimal places of a unit value as the document carries it.
    RelatorioSimples r;
    // Ten is the largest vUnCom count, and 0.61725 is padded with zeros up to ten places.
    r.CasasDecimais().setvUnCom(10);
    EXPECT_EQ(r.FormatarValorUnitario(0.61725), "0,6172500000");
}

TEST(TFisDFeDANFeReportLink, OnlyAnNFeComponentIsAccepted)
{
    TFisNFeDANFEClass danfe;
    OutroComponente outro;
    // A component of another type is rejected with EFisNFeException, and the link stays null
    // afterwards.
    try {
        danfe.setFisNFe(&outro);
        FAIL() << "nothing raised";
    } catch (const EFisNFeException &e) {
        EXPECT_EQ(std::string(e.what()), "FisDANFE.NFE deve ser do tipo TFisNFe");
    }
    EXPECT_EQ(danfe.FisNFe(), nullptr);

    // Linked from the DANFE side, unlinked on the NF-e side, and the other way round.
    TFisNFe nfe;
    danfe.setFisNFe(&nfe);
    EXPECT_EQ(nfe.DANFE(), &danfe);
    nfe.setDANFE(nullptr);
    EXPECT_EQ(danfe.FisNFe(), nullptr);
    {
        // Linked only through setDANFE; the check after the block expects FisNFe to be null once
        // this NF-e is destroyed, so destruction must drop the link.
        TFisNFe passageiro;
        passageiro.setDANFE(&danfe);
        EXPECT_EQ(danfe.FisNFe(), &passageiro);
    }
    EXPECT_EQ(danfe.FisNFe(), nullptr);
}

TEST(TFisDFeDANFeReportPrint, OperationsNotSuppliedNameThemselvesAndTheClass)
{
    TFisNFeDANFEClass danfe;
    // Each pair is the name expected in the message and the call that should raise it; the message
    // reads "<name> não implementado em: TFisNFeDANFEClass".
    const std::vector<std::pair<std::string, std::function<void()>>> operacoes = {
        {"ImprimirDANFE", [&] { danfe.ImprimirDANFE(); }},
        {"ImprimirDANFEResumido", [&] { danfe.ImprimirDANFEResumido(); }},
        {"ImprimirDANFEPDF", [&] { danfe.ImprimirDANFEPDF(); }},
        {"ImprimirDANFEResumidoPDF", [&] { danfe.ImprimirDANFEResumidoPDF(); }},
        {"ImprimirEVENTO", [&] { danfe.ImprimirEVENTO(); }},
        {"ImprimirEVENTOPDF", [&] { danfe.ImprimirEVENTOPDF(); }},
        {"ImprimirINUTILIZACAO", [&] { danfe.ImprimirINUTILIZACAO(); }},
        {"ImprimirINUTILIZACAOPDF", [&] { danfe.ImprimirINUTILIZACAOPDF(); }},
        // The cancelled print goes through ImprimirDANFE.
        {"ImprimirDANFE", [&] { danfe.ImprimirDANFECancelado(); }},
    };
    // ADD_FAILURE rather than FAIL, so one operation that does not raise still lets the remaining
    // ones be checked.
    for (const auto &[nome, operacao] : operacoes) {
        try {
            operacao();
            ADD_FAILURE() << nome << ": nothing raised";
        } catch (const EFisNFeException &e) {
            EXPECT_EQ(std::string(e.what()), nome + " não implementado em: TFisNFeDANFEClass");
        }
    }
    // ImprimirDANFECancelado leaves Cancelada set even though the print it goes through raised.
    EXPECT_TRUE(danfe.Cancelada);
}

TEST(TFisDFeDANFeReportText, ScalarBuilders)
{
    TFisNFeDANFEClass d;
    // The detail separator follows QuebraLinhaEmDetalhamentos: CRLF while it is true, " - " once
    // it is false.
    EXPECT_EQ(d.SeparadorDetalhamentos(), "\r\n");
    d.QuebraLinhaEmDetalhamentos = false;
    EXPECT_EQ(d.SeparadorDetalhamentos(), " - ");

    struct CasoCodigo {
        bool ean;
        const char *cEAN;
        const char *esperado;
    };
    // ManterCodigo returns the trimmed EAN only when ImprimeCodigoEan is on and the EAN is neither
    // "SEM GTIN" nor empty. Every other case gives the trimmed product code, "000123".
    for (const CasoCodigo &c :
         {CasoCodigo{false, "7891000100103", "000123"}, CasoCodigo{true, " 7891000100103 ", "7891000100103"},
          CasoCodigo{true, "SEM GTIN", "000123"}, CasoCodigo{true, "", "000123"}}) {
        d.ImprimeCodigoEan = c.ean;
        EXPECT_EQ(d.ManterCodigo(c.cEAN, " 000123 "), c.esperado) << c.cEAN;
    }

    // The trade name replaces the company name only when ImprimeNomeFantasia is set and the trade
    // name is not empty.
    EXPECT_EQ(d.ManterNomeImpresso("RAZÃO SOCIAL", "FANTASIA"), "RAZÃO SOCIAL");
    d.ImprimeNomeFantasia = true;
    EXPECT_EQ(d.ManterNomeImpresso("RAZÃO SOCIAL", "FANTASIA"), "FANTASIA");
    EXPECT_EQ(d.ManterNomeImpresso("RAZÃO SOCIAL", ""), "RAZÃO SOCIAL");

    // These builders join the commercial and taxable values with CRLF even though
    // QuebraLinhaEmDetalhamentos was set false above. The second value is dropped when blank or
    // zero: ("UN", "  ") gives "UN" and (1.5, 0) gives "1,50".
    EXPECT_EQ(d.ManterUnidades(" CX ", " CP "), "CX\r\nCP");
    EXPECT_EQ(d.ManterUnidades("UN", "  "), "UN");
    EXPECT_EQ(d.ManterQuantidades(2, 40), "2,00\r\n40,00");
    EXPECT_EQ(d.ManterQuantidades(1.5, 0), "1,50");
    // With four unit-value places 12.345 becomes "12,3450" and 0.61725 rounds to "0,6173".
    d.CasasDecimais().setvUnCom(4);
    EXPECT_EQ(d.ManterValoresUnitarios(12.345, 0.61725), "12,3450\r\n0,6173");
    EXPECT_EQ(d.ManterValoresUnitarios(12.345, 0), "12,3450");

    // An empty number gives an empty string. An 11-digit number is shown as a masked CPF and a
    // 14-digit one as a masked CNPJ, each after a leading space.
    EXPECT_EQ(d.TrataDocumento(""), "");
    EXPECT_EQ(d.TrataDocumento("71460238001"), " CPF: 714.602.380-01");
    EXPECT_EQ(d.TrataDocumento("11222333000181"), " CNPJ: 11.222.333/0001-81");

    // With ImprimeTotalLiquido on the discount is taken off: 13.77 minus 0.77 gives "13,00". With
    // it off the gross value is kept.
    EXPECT_EQ(d.ManterVprod(13.77, 0.77), "13,00");
    d.ImprimeTotalLiquido = false;
    EXPECT_EQ(d.ManterVprod(13.77, 0.77), "13,77");

    // Under Simples Nacional the CSOSN is printed; under regime normal and Simples with excess
    // revenue the CST is printed.
    EXPECT_EQ(d.ManterCst(fiscal::crtSimplesNacional, fiscal::csosn102, fiscal::cst00), "102");
    EXPECT_EQ(d.ManterCst(fiscal::crtRegimeNormal, fiscal::csosn102, fiscal::cst60), "60");
    EXPECT_EQ(d.ManterCst(fiscal::crtSimplesExcessoReceita, fiscal::csosn102, fiscal::cst10), "10");

    // The item tax total prints "0,00" until ExibeTotalTributosItem is set, then two places:
    // 10.214 gives "10,21".
    EXPECT_EQ(d.ManterdvTotTrib(10.214), "0,00");
    d.ExibeTotalTributosItem = true;
    EXPECT_EQ(d.ManterdvTotTrib(10.214), "10,21");
}

using DanfeTextoDoDocumento = danfetest::DocumentoDetalhado;

TEST_F(DanfeTextoDoDocumento, AdditionalInformationBuilders)
{
    TFisNFeDANFEClass d;
    // The fiscal text ends with "; " while infCpl is not empty and loses that ending once infCpl
    // is cleared below.
    EXPECT_EQ(d.ManterInfAdFisco(doc()), "ICMS recolhido por substituição tributária; ");
    EXPECT_EQ(d.ManterInfCompl(doc()), "Entrega agendada; conferir lacres");
    // Observation entries read "field: text" and are joined with ";", with "; " after the last
    // one.
    EXPECT_EQ(d.ManterInfContr(doc()), "Pedido: PV-2025-0042;Vendedor: ANTÔNIO; ");
    EXPECT_EQ(d.ManterObsFisco(doc()), "Regime: Especial nº 12; ");
    // Each referenced process reads "PROCESSO OU ATO CONCESSÓRIO Nº: <number> - ORIGEM: <origin
    // description>", in document order.
    EXPECT_EQ(d.ManterProcreferenciado(doc()), "PROCESSO OU ATO CONCESSÓRIO Nº: 0001234-56.2024 - ORIGEM: " +
                                                   fiscal::indProcToDescrStr(fiscal::ipJusticaFederal) +
                                                   ";PROCESSO OU ATO CONCESSÓRIO Nº: ATO-778 - ORIGEM: " +
                                                   fiscal::indProcToDescrStr(fiscal::ipSEFAZ) + "; ");

    doc().InfAdic.infCpl.clear();
    EXPECT_EQ(d.ManterInfAdFisco(doc()), "ICMS recolhido por substituição tributária");
    // With every source emptied, each builder returns an empty string, not a lone separator.
    doc().InfAdic.infAdFisco.clear();
    doc().InfAdic.obsCont.Clear();
    doc().InfAdic.obsFisco.Clear();
    doc().InfAdic.procRef.Clear();
    for (const std::string &texto : {d.ManterInfAdFisco(doc()), d.ManterInfContr(doc()),
                                     d.ManterObsFisco(doc()), d.ManterProcreferenciado(doc())})
        EXPECT_EQ(texto, "");
}

TEST_F(DanfeTextoDoDocumento, ItemAdditionalInformationAndDescription)
{
    TFisNFeDANFEClass d;
    d.ImprimeDetalhamentoEspecifico = false;
    // The base text: trimmed, each ";" a separator, the separator in front.
    EXPECT_EQ(d.TFisDFeDANFeReport::ManterinfAdProd(doc(), 0),
              "\r\nRevisão grátis aos 10.000 km\r\n garantia de 3 anos");
    d.QuebraLinhaEmDetalhamentos = false;
    EXPECT_EQ(d.TFisDFeDANFeReport::ManterinfAdProd(doc(), 0),
              " - Revisão grátis aos 10.000 km -  garantia de 3 anos");
    EXPECT_EQ(d.TFisDFeDANFeReport::ManterinfAdProd(doc(), 1), "");
    // Indexes -1 and 4 give empty text instead of failing.
    for (int fora : {-1, 4})
        EXPECT_EQ(d.TFisDFeDANFeReport::ManterinfAdProd(doc(), fora), "") << fora;
    // Only infDescricao puts the item info into this text; infSeparadamente and infNenhum both
    // give an empty string.
    d.ExibeInforAdicProduto = infSeparadamente;
    EXPECT_EQ(d.TFisDFeDANFeReport::ManterinfAdProd(doc(), 0), "");
    d.ExibeInforAdicProduto = infNenhum;
    EXPECT_EQ(d.TFisDFeDANFeReport::ManterinfAdProd(doc(), 0), "");

    d.ExibeInforAdicProduto = infDescricao;
    // ManterXProd appends the item info to xProd with the current separator, " - " here since line
    // breaks were turned off. Item 3 gives its xProd alone, and out-of-range indexes give empty
    // text.
    EXPECT_EQ(d.ManterXProd(doc(), 0),
              "CAMINHONETE CABINE DUPLA 4X4 - Revisão grátis aos 10.000 km -  garantia de 3 anos");
    EXPECT_EQ(d.ManterXProd(doc(), 3), "ÓLEO DIESEL S10");
    EXPECT_EQ(d.ManterXProd(doc(), 4), "");
    EXPECT_EQ(d.ManterXProd(doc(), -1), "");
}

TEST_F(DanfeTextoDoDocumento, PdfSubfolderOfTheFirstDocument)
{
    danfetest::TempFolder pasta;
    TFisNFeDANFEClass d;
    const std::string inicial = pasta.path().string();
    // Without a linked component the folder stays as given.
    EXPECT_EQ(d.GetSeparadorPathPDF(inicial), inicial);

    // With all these flags set, the subfolder under the given folder is the emitter's CNPJ, the
    // model, the year and the literal NFe, in that order.
    d.setFisNFe(&nfe);
    nfe.Configuracoes().Arquivos().SepararPorCNPJ = true;
    nfe.Configuracoes().Arquivos().SepararPorModelo = true;
    nfe.Configuracoes().Arquivos().SepararPorAno = true;
    nfe.Configuracoes().Arquivos().AdicionarLiteral = true;
    nfe.Configuracoes().Arquivos().EmissaoPathNFe = true;
    EXPECT_EQ(d.GetSeparadorPathPDF(inicial), inicial + "/11222333000181/NFe/2025/NFe");

    // PathPDF appends that subfolder only when UsaSeparadorPathPDF is set, then ends the result
    // with a slash.
    d.setPathPDF(inicial);
    d.UsaSeparadorPathPDF = true;
    EXPECT_EQ(d.PathPDF(), inicial + "/11222333000181/NFe/2025/NFe/");
}
