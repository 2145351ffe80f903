/*
 * Tests for TFisNFeDANFEClass, covering its printing options and the Manter helpers that build
 * item details, reference lists and contingency notices from a document. Most tests use the
 * DocumentoDetalhado fixture, aliased as DanfeNFeDetalhes, whose doc() supplies one document whose
 * items carry vehicle, medicine and batch, arms and fuel data; tests then change doc() to reach
 * the empty and fallback branches. The expected strings show the formatting: by default the text
 * starts with CRLF and each labelled line ends with one, while with QuebraLinhaEmDetalhamentos off
 * the fields are joined by " - " and Brazilian number formatting is kept. Text produced by the
 * fiscal conversion helpers is computed in the test rather than written out.
 */
#include "ColecaoTesting.h"

#include "danfe/TFisNFeDANFEClass.h"
#include "fiscal/nfConversaoNFe.h"

#include <gtest/gtest.h>

#include <string>

using namespace danfe;

using DanfeNFeDetalhes = danfetest::DocumentoDetalhado;

// Besides the defaults, checks that the custom tax percentage can be set only while
// TributosPercentual is ptPersonalizado: 12.5 is ignored before that, and moving the base to
// ptValorNF resets it to 0.
TEST(TFisNFeDANFEClassSettings, DefaultsAndTaxPercentageRule)
{
    TFisNFeDANFEClass d;
    EXPECT_FALSE(d.ImprimeDescPorPercentual);
    EXPECT_FALSE(d.FormularioContinuo);
    EXPECT_EQ(d.ImprimeValor, fiscal::iuComercial);
    EXPECT_TRUE(d.ImprimeDetalhamentoEspecifico);
    EXPECT_EQ(d.PosCanhoto, fiscal::prCabecalho);
    EXPECT_TRUE(d.ExibeResumoCanhoto);
    EXPECT_EQ(d.TextoResumoCanhoto, "");
    EXPECT_TRUE(d.ExibeCampoFatura);
    EXPECT_FALSE(d.ExibeDadosISSQN);
    EXPECT_TRUE(d.ExibeDadosDocReferenciados);
    EXPECT_EQ(d.DetVeiculos,
              (TDetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab}));
    EXPECT_EQ(d.DetMedicamentos, (TDetMedicamentos{dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC}));
    EXPECT_EQ(d.DetArmamentos, (TDetArmamentos{da_tpArma, da_nSerie, da_nCano, da_descr}));
    EXPECT_EQ(d.DetCombustiveis, (TDetCombustiveis{dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE,
                                                   dc_qBCProd, dc_vAliqProd, dc_vCIDE}));
    EXPECT_EQ(d.TributosPercentual(), fiscal::ptValorProdutos);
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);

    d.setTributosPercentualPersonalizado(12.5);
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
    d.setTributosPercentual(fiscal::ptPersonalizado);
    d.setTributosPercentualPersonalizado(12.5);
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 12.5);
    d.setTributosPercentual(fiscal::ptValorNF);
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
}

// With ImprimeDescPorPercentual off, ManterVDesc returns the discount unchanged; with it on, it
// returns the discount as a percentage of unitario × quantidade, e.g. 10 / (50 × 2) × 100 = 10,
// and 2.47 / (12.345 × 2) × 100 ≈ 10.00405, and it gives 0 when the quantity, the discount or the
// unit price is zero.
TEST(TFisNFeDANFEClassNumbers, DiscountAndTaxPercentage)
{
    struct CasoDesc {
        bool percentual;
        double desconto, unitario, quantidade, esperado;
    };
    const CasoDesc descontos[] = {
        {false, 10, 50, 2, 10}, {true, 10, 50, 2, 10}, {true, 10, 50, 0, 0},
        {true, 0, 50, 2, 0},    {true, 10, 0, 2, 0},   {true, 2.47, 12.345, 2, 10.004050222762},
    };
    for (const CasoDesc &c : descontos) {
        TFisNFeDANFEClass d;
        d.ImprimeDescPorPercentual = c.percentual;
        EXPECT_NEAR(d.ManterVDesc(platform::Currency::fromDouble(c.desconto), c.unitario, c.quantidade),
                    c.esperado, 1e-9)
            << c.percentual << " " << c.desconto << " " << c.quantidade;
    }

    struct CasoTrib {
        fiscal::TnfPercentualTributos base;
        double vTotTrib, vProd, vNF, esperado;
    };
    // ManterVTribPerc divides vTotTrib by the chosen base and multiplies by 100: 30 / 200 × 100 =
    // 15 on product value and 30 / 300 × 100 = 10 on the document total, 0 when that base is zero,
    // while ptPersonalizado returns the 7.5 set in the loop whatever the values are.
    const CasoTrib tributos[] = {
        {fiscal::ptValorProdutos, 30, 200, 300, 15},  {fiscal::ptValorProdutos, 30, 0, 300, 0},
        {fiscal::ptValorNF, 30, 200, 300, 10},        {fiscal::ptValorNF, 30, 200, 0, 0},
        {fiscal::ptPersonalizado, 30, 200, 300, 7.5},
    };
    for (const CasoTrib &c : tributos) {
        TFisNFeDANFEClass d;
        d.setTributosPercentual(c.base);
        d.setTributosPercentualPersonalizado(7.5);
        EXPECT_DOUBLE_EQ(d.ManterVTribPerc(c.vTotTrib, c.vProd, c.vNF), c.esperado) << c.base;
    }
}

// With the default DetVeiculos selection, only the selected fields present on item 0 are printed,
// in a fixed order.
TEST_F(DanfeNFeDetalhes, Vehicle)
{
    TFisNFeDANFEClass d;
    const std::string combustivel = fiscal::VeiculosCombustivelStr("03");
    EXPECT_EQ(d.ManterVeiculos(doc(), 0), "\r\nCHASSI: 9BWZZZ377VT004251\r\nNOME DA COR: PRATA METÁLICO\r\n"
                                          "NÚMERO DE SÉRIE: AB123456\r\nCOMBUSTÍVEL: " +
                                              combustivel +
                                              "\r\nNÚMERO DO MOTOR: MOT998877\r\nANO DO MODELO: 2025\r\n"
                                              "ANO DE FABRICAÇÃO: 2024\r\n");

    // With line breaks off, fields are joined by " - " with a leading and a trailing separator;
    // the loop adds every enum value from dv_tpOp through dv_tpRest, and the weights and traction
    // capacity print with four decimals.
    d.QuebraLinhaEmDetalhamentos = false;
    for (int m = dv_tpOp; m <= dv_tpRest; ++m)
        d.DetVeiculos.Include(static_cast<TDetVeiculo>(m));
    EXPECT_EQ(
        d.ManterVeiculos(doc(), 0),
        " - TIPO DA OPERAÇÃO: " + fiscal::VeiculosTipoOperStr(fiscal::toVendaConcessionaria) +
            " - CHASSI: 9BWZZZ377VT004251 - CÓDIGO DA COR: 02 - NOME DA COR: PRATA METÁLICO"
            " - POTÊNCIA DO MOTOR: 200 - CILINDRADAS: 2800 - PESO LÍQUIDO: 2100.0000"
            " - PESO BRUTO: 2900.0000 - NÚMERO DE SÉRIE: AB123456 - COMBUSTÍVEL: " +
            combustivel +
            " - NÚMERO DO MOTOR: MOT998877 - CAP. MÁX. TRAÇÃO: 3500.0000 - DISTÂNCIA ENTRE EIXOS: 3095"
            " - ANO DO MODELO: 2025 - ANO DE FABRICAÇÃO: 2024 - TIPO DE PINTURA: M - TIPO DE VEÍCULO: " +
            fiscal::VeiculosTipoStr(6) + " - ESPÉCIE DO VEÍCULO: " + fiscal::VeiculosEspecieStr(1) +
            " - VIN (CHASSI): N-NORMAL - CONDIÇÃO DO VEÍCULO: " +
            fiscal::VeiculosCondicaoStr(fiscal::cvAcabado) +
            " - CÓDIGO MARCA MODELO: 123456 - CÓDIGO COR DENATRAN: " + fiscal::VeiculosCorDENATRANStr("02") +
            " - CAPACIDADE MÁXIMA DE LOTAÇÃO: 5 - RESTRIÇÃO: " + fiscal::VeiculosRestricaoStr(0) + " - ");

    // No chassis number, no vehicle text, whatever is selected; nor for other items.
    for (int item : {1, -1, 4})
        EXPECT_EQ(d.ManterVeiculos(doc(), item), "") << item;
    doc().Det[0].Prod.veicProd.chassi.clear();
    EXPECT_EQ(d.ManterVeiculos(doc(), 0), "");
}

// With the fixture's layout the text is the ANVISA code plus PMC when dm_vPMC is selected, and the
// batch fields are ignored. After SetVersao(3.10) the text lists the selected batch fields instead
// of the ANVISA code.
TEST_F(DanfeNFeDetalhes, MedicineByLayoutVersion)
{
    TFisNFeDANFEClass d;
    EXPECT_EQ(d.ManterMedicamentos(doc(), 1), "\r\nC.P. ANVISA 1234567890123\r\nPMC: R$15,90\r\n");
    // The layout 4.00 text does not depend on the selected batch fields.
    d.DetMedicamentos = TDetMedicamentos{dm_vPMC};
    EXPECT_EQ(d.ManterMedicamentos(doc(), 1), "\r\nC.P. ANVISA 1234567890123\r\nPMC: R$15,90\r\n");
    d.DetMedicamentos = TDetMedicamentos{};
    EXPECT_EQ(d.ManterMedicamentos(doc(), 1), "\r\nC.P. ANVISA 1234567890123\r\n");

    d.DetMedicamentos = TDetMedicamentos::Todos();
    doc().infNFe.SetVersao(3.10);
    EXPECT_EQ(d.ManterMedicamentos(doc(), 1),
              "\r\nLOTE: L2025A\r\nQTD: 2,000\r\nFAB: 10/01/2025\r\nVAL: 10/01/2027\r\nPMC: R$15,90\r\n");
    d.DetMedicamentos = TDetMedicamentos{dm_nLote, dm_dVal};
    d.QuebraLinhaEmDetalhamentos = false;
    EXPECT_EQ(d.ManterMedicamentos(doc(), 1), " - LOTE: L2025A - VAL: 10/01/2027 - ");

    d.DetMedicamentos = TDetMedicamentos::Todos();
    // A zero PMC drops its line even with dm_vPMC selected; item 0 has no medicine and yields an
    // empty string.
    doc().Det[1].Prod.med[0].vPMC = platform::Currency();
    EXPECT_EQ(d.ManterMedicamentos(doc(), 1),
              " - LOTE: L2025A - QTD: 2,000 - FAB: 10/01/2025 - VAL: 10/01/2027 - ");
    EXPECT_EQ(d.ManterMedicamentos(doc(), 0), "");
}

// ManterRastro lists each batch of the item in order, with quantities to two decimals, and keeps
// the aggregation label even when the code is empty, as the second batch shows; item 0 has no
// batches.
TEST_F(DanfeNFeDetalhes, BatchesArmsAndFuel)
{
    TFisNFeDANFEClass d;
    EXPECT_EQ(d.ManterRastro(doc(), 1),
              "\r\nLOTE: L2025A\r\nQTD: 1,50\r\nFAB: 10/01/2025\r\nVAL: 10/01/2027\r\n"
              "C.AGREGAÇÃO: AG01\r\nLOTE: L2025B\r\nQTD: 0,50\r\nFAB: 05/02/2025\r\n"
              "VAL: 05/02/2027\r\nC.AGREGAÇÃO: \r\n");
    EXPECT_EQ(d.ManterRastro(doc(), 0), "");

    EXPECT_EQ(d.ManterArma(doc(), 2), "\r\nTIPO DE ARMA: " + fiscal::ArmaTipoStr(fiscal::taUsoPermitido) +
                                          "\r\nNo. SÉRIE ARMA: RV38-0001\r\nNo. SÉRIE CANO: CN-7788\r\n"
                                          "DESCRIÇÃO ARMA: REVÓLVER INOX 4 POLEGADAS\r\nTIPO DE ARMA: " +
                                          fiscal::ArmaTipoStr(fiscal::taUsoRestrito) +
                                          "\r\nNo. SÉRIE ARMA: RV38-0002\r\nNo. SÉRIE CANO: CN-7789\r\n"
                                          "DESCRIÇÃO ARMA: REVÓLVER OXIDADO 3 POLEGADAS\r\n");
    // The arms text repeats the selected fields for each weapon on the item, so narrowing the
    // selection to da_nSerie leaves one serial line per weapon; item 3 has no weapons.
    d.DetArmamentos = TDetArmamentos{da_nSerie};
    EXPECT_EQ(d.ManterArma(doc(), 2), "\r\nNo. SÉRIE ARMA: RV38-0001\r\nNo. SÉRIE ARMA: RV38-0002\r\n");
    EXPECT_EQ(d.ManterArma(doc(), 3), "");

    // Fuel text prints the CIDE base and rate with four decimals, the CIDE value with two, and the
    // pump-meter readings with thousands separators and three decimals.
    EXPECT_EQ(
        d.ManterCombustivel(doc(), 3),
        "\r\nCÓD. PRODUTO ANP: 820101034\r\nAUTORIZAÇÃO/CODIF: 998877\r\n"
        "QTD. FATURADA TEMP. AMBIENTE: 150,2500\r\nUF DE CONSUMO: SP\r\nBASE DE CÁLCULO CIDE: 150,5000\r\n"
        "ALÍQUOTA CIDE: 0,0500\r\nVALOR CIDE: 7,53\r\nENCERRANTE\r\nBICO: 3\r\nBOMBA: 2\r\nTANQUE: 1\r\n"
        "NO INÍCIO: 123.456,789\r\nNO FINAL: 123.607,289\r\n");

    // Unselected lines go, and so do those whose value is missing; the pump meter is always
    // printed when there is a nozzle, its pump only when there is one.
    d.QuebraLinhaEmDetalhamentos = false;
    d.DetCombustiveis = TDetCombustiveis{dc_cProdANP, dc_CODIF, dc_qTemp, dc_vCIDE};
    fiscal::TComb &comb = doc().Det[3].Prod.comb;
    comb.CODIF.clear();
    comb.qTemp = platform::Currency();
    comb.encerrante.nBomba = 0;
    EXPECT_EQ(d.ManterCombustivel(doc(), 3),
              " - CÓD. PRODUTO ANP: 820101034 - VALOR CIDE: 7,53 - ENCERRANTE - BICO: 3"
              " - TANQUE: 1 - NO INÍCIO: 123.456,789 - NO FINAL: 123.607,289 - ");
    // With a zero CIDE base the CIDE value line goes too, although dc_vCIDE is selected, and with
    // no nozzle the whole ENCERRANTE block goes, leaving only the ANP code.
    comb.CIDE.qBCProd = platform::Currency();
    comb.encerrante.nBico = 0;
    EXPECT_EQ(d.ManterCombustivel(doc(), 3), " - CÓD. PRODUTO ANP: 820101034 - ");
    // A zero ANP code empties the whole fuel text even though other fields are still filled.
    comb.cProdANP = 0;
    EXPECT_EQ(d.ManterCombustivel(doc(), 3), "");
}

// Nothing is printed until ExibeTotalTributosItem is set. The percentage is the item's tax amount
// over the base that TributosPercentual picks; under ptValorNF the base grows by the item's other
// charges, which turns 31,13% into 30,00%. Item 1 and the out-of-range index 9 give an empty
// string.
TEST_F(DanfeNFeDetalhes, ApproximateTaxesOfAnItem)
{
    TFisNFeDANFEClass d;
    EXPECT_EQ(d.ManterValAprox(doc(), 0), "");
    d.ExibeTotalTributosItem = true;
    EXPECT_EQ(d.ManterValAprox(doc(), 0), "Val Aprox Tributos: 24.900,00 (31,13%)");
    EXPECT_EQ(d.ManterValAprox(doc(), 2), "Val Aprox Tributos: 3.870,00 (43,00%)");
    EXPECT_EQ(d.ManterValAprox(doc(), 1), "");
    EXPECT_EQ(d.ManterValAprox(doc(), 9), "");
    // On the document's value the item's freight, other costs, insurance, IPI and ST count.
    d.setTributosPercentual(fiscal::ptValorNF);
    EXPECT_EQ(d.ManterValAprox(doc(), 0), "Val Aprox Tributos: 24.900,00 (30,00%)");
    // ptPersonalizado prints the same percentage as the product-value base here, not the custom
    // value.
    d.setTributosPercentual(fiscal::ptPersonalizado);
    EXPECT_EQ(d.ManterValAprox(doc(), 0), "Val Aprox Tributos: 24.900,00 (31,13%)");

    // With a zero product value the percentage is dropped and only the amount remains.
    doc().Det[2].Prod.vProd = platform::Currency();
    EXPECT_EQ(d.ManterValAprox(doc(), 2), "Val Aprox Tributos: 3.870,00");
}

// ManterinfAdProd joins the item's additional text, the approximate-tax text and the detail text
// for the item's kind with no separator; ManterXProd does the same starting from the product
// description, which appears as the fixture holds it.
TEST_F(DanfeNFeDetalhes, ItemTextGathersEveryDetail)
{
    TFisNFeDANFEClass d;
    d.QuebraLinhaEmDetalhamentos = false;
    d.ExibeTotalTributosItem = true;
    EXPECT_EQ(d.ManterinfAdProd(doc(), 0), " - Revisão grátis aos 10.000 km -  garantia de 3 anos"
                                           "Val Aprox Tributos: 24.900,00 (31,13%)" +
                                               d.ManterVeiculos(doc(), 0));
    EXPECT_EQ(d.ManterinfAdProd(doc(), 1), d.ManterMedicamentos(doc(), 1) + d.ManterRastro(doc(), 1));
    EXPECT_EQ(d.ManterXProd(doc(), 2), "REVÓLVER CALIBRE .38 <total> 6 TIROS &amp; COLDRE"
                                       "Val Aprox Tributos: 3.870,00 (43,00%)" +
                                           d.ManterArma(doc(), 2));
    EXPECT_EQ(d.ManterinfAdProd(doc(), 3), d.ManterCombustivel(doc(), 3));

    // With ImprimeDetalhamentoEspecifico off the kind-specific detail is dropped, but the tax text
    // stays.
    d.ImprimeDetalhamentoEspecifico = false;
    EXPECT_EQ(d.ManterinfAdProd(doc(), 1), "");
    EXPECT_EQ(d.ManterinfAdProd(doc(), 2), "Val Aprox Tributos: 3.870,00 (43,00%)");
}

// References are grouped behind one label per kind and separated by ", "; access keys print in
// groups of four digits, paper and producer notes print their series, number, model and formatted
// issuer, and the list ends with CRLF.
TEST_F(DanfeNFeDetalhes, ReferencedDocuments)
{
    TFisNFeDANFEClass d;
    EXPECT_EQ(d.ManterDocreferenciados(doc()),
              "NFe Ref.:(3525 0211 2223 3300 0181 5500 1000 0045 0011 2345 6780), "
              "(3525 0211 2223 3300 0181 5500 1000 0045 0111 2345 6785), "
              "CTe Ref.:(3525 0244 5556 6600 0172 5700 1000 0001 2319 8765 4325), "
              "ECF Ref.:(modelo: 2D ECF: 001 COO: 004567), "
              "NF Ref.:(série: 2 número: 1500 emit: 11.222.333/0001-81 modelo: 1), "
              "NFP Ref.:(série: 0 número: 321 modelo: 4 emit: 390.533.447-05 IE: ISENTO UF: MG)\r\n");

    // Turning the option off, or having no references at all, gives an empty string.
    d.ExibeDadosDocReferenciados = false;
    EXPECT_EQ(d.ManterDocreferenciados(doc()), "");
    d.ExibeDadosDocReferenciados = true;
    doc().Ide.NFref.Clear();
    EXPECT_EQ(d.ManterDocreferenciados(doc()), "");

    // Keys of other models gather behind their own prefixes.
    doc().Ide.NFref.New().refNFe = "35250311222333000181650010000012341123456786";
    doc().Ide.NFref.New().refNFe = "35250311222333000181590010000012341123456786";
    doc().Ide.NFref.New().refNFe = "35250311222333000181650010000012351123456781";
    // With line breaks off the list ends with " - " instead of CRLF.
    d.QuebraLinhaEmDetalhamentos = false;
    EXPECT_EQ(d.ManterDocreferenciados(doc()),
              "NFCe Ref.:(3525 0311 2223 3300 0181 6500 1000 0012 3411 2345 6786), "
              "CFe-SAT Ref.:(3525 0311 2223 3300 0181 5900 1000 0012 3411 2345 6786), "
              "(3525 0311 2223 3300 0181 6500 1000 0012 3511 2345 6781) - ");
}

// DescrModeloNFe picks the prefix from the model code in the key (55, 65 and 59 here) and falls
// back to "NFe Ref.:" for an empty or short key. MontaLadoALado returns the text unchanged when
// its flag is false, opens a "prefix(value)" group when the text is empty or the prefix differs,
// and appends ", (value)" when the text already carries that prefix.
TEST(TFisNFeDANFEClassText, ModelPrefixAndSideBySide)
{
    struct Caso {
        const char *chave;
        const char *prefixo;
    };
    for (const Caso &c : {Caso{"35250311222333000181550010000012341123456786", "NFe Ref.:"},
                          Caso{"35250311222333000181650010000012341123456786", "NFCe Ref.:"},
                          Caso{"35250311222333000181590010000012341123456786", "CFe-SAT Ref.:"},
                          Caso{"", "NFe Ref.:"}, Caso{"3525", "NFe Ref.:"}})
        EXPECT_EQ(DescrModeloNFe(c.chave), c.prefixo) << c.chave;

    EXPECT_EQ(MontaLadoALado(false, "A:(1)", "B:", "2"), "A:(1)");
    EXPECT_EQ(MontaLadoALado(true, "", "B:", "2"), "B:(2)");
    EXPECT_EQ(MontaLadoALado(true, "B:(2)", "B:", "3"), "B:(2), (3)");
    EXPECT_EQ(MontaLadoALado(true, "B:(2)", "C:", "4"), "B:(2), C:(4)");
}

// The fixture's DPEC notice holds the DPEC line, the start date and time, and the justification,
// each ended by a semicolon; with a zero start time and an empty justification the labels stay,
// followed by blank values.
TEST_F(DanfeNFeDetalhes, ContingencyNotice)
{
    TFisNFeDANFEClass d;
    EXPECT_EQ(d.ManterContingencia(doc()),
              "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;"
              "DATA/HORA INÍCIO: 14/03/2025 09:50:30;"
              "MOTIVO CONTINGÊNCIA: FALHA DE COMUNICAÇÃO COM A SEFAZ AUTORIZADORA;");
    doc().Ide.dhCont = 0;
    doc().Ide.xJust.clear();
    EXPECT_EQ(d.ManterContingencia(doc()),
              "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;"
              "DATA/HORA INÍCIO:  ;MOTIVO CONTINGÊNCIA:  ;");

    const std::string problemas = "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;";
    struct Caso {
        fiscal::TnfTipoEmissao tpEmis;
        std::string texto;
    };
    // Each contingency type listed here gives the same technical-problems notice, while teNormal
    // gives an empty string.
    for (const Caso &c : {Caso{fiscal::teNormal, ""}, Caso{fiscal::teContingencia, problemas},
                          Caso{fiscal::teSCAN, problemas}, Caso{fiscal::teFSDA, problemas},
                          Caso{fiscal::teSVCAN, problemas}, Caso{fiscal::teSVCRS, problemas},
                          Caso{fiscal::teSVCSP, problemas}, Caso{fiscal::teOffLine, problemas}}) {
        doc().Ide.tpEmis = c.tpEmis;
        EXPECT_EQ(d.ManterContingencia(doc()), c.texto) << static_cast<int>(c.tpEmis);
    }
}
