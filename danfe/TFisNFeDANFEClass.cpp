/*
 * Builds the extra text a DANFE prints with each item. ManterinfAdProd chains the base report's
 * item text, the approximate-tax line and, when ImprimeDetalhamentoEspecifico is set, the vehicle,
 * medicine, traceability, weapon and fuel blocks. Each block returns empty for an out-of-range
 * item or an absent group; otherwise it starts with SeparadorDetalhamentos and ends each line with
 * it, mostly writing only the fields chosen in its Det set. Other helpers turn discounts and taxes
 * into percentages, list referenced documents through MontaLadoALado and word the contingency
 * notice.
 */
#include "danfe/TFisNFeDANFEClass.h"

#include "fiscal/FisDFeUtil.h"
#include "fiscal/FisUtil.h"
#include "fiscal/FisValidador.h"
#include "fiscal/nfNFe.h"
#include "platform/DateFormat.h"
#include "platform/Text.h"

#include <string_view>

namespace danfe
{

using fiscal::FisUtil::FloatMask;
using fiscal::FisUtil::FormatDateBr;
using fiscal::FisUtil::FormatFloatBr;
using platform::intToStr;

namespace
{

bool itemValido(const fiscal::TNFe &aNFE, int inItem)
{
    // Guards each block against an index outside Det, so a negative or too-large item yields empty
    // text.
    return inItem >= 0 && inItem < aNFE.Det.Count();
}

// The short date of the Brazilian settings.
std::string dataCurta(platform::TDateTime data)
{
    return platform::formatDateTime(platform::brazilianFormat().shortDateFormat, data);
}

std::string valor(platform::Currency v, std::string_view mascara = "")
{
    return FormatFloatBr(v.toDouble(), mascara);
}

} // namespace

TFisNFeDANFEClass::TFisNFeDANFEClass() = default;

void TFisNFeDANFEClass::setTributosPercentual(fiscal::TnfPercentualTributos AValue)
{
    FTributosPercentual = AValue;
    // Leaving the custom mode resets the custom percentage to 0.
    if (AValue != fiscal::ptPersonalizado)
        FTributosPercentualPersonalizado = 0;
}

void TFisNFeDANFEClass::setTributosPercentualPersonalizado(double AValue)
{
    // The value is kept only while the mode is already custom, so set TributosPercentual first; in
    // any other mode this stores 0.
    FTributosPercentualPersonalizado = FTributosPercentual == fiscal::ptPersonalizado ? AValue : 0;
}

std::string TFisNFeDANFEClass::ManterinfAdProd(const fiscal::TNFe &aNFE, int inItem)
{
    std::string texto = TFisDFeDANFeReport::ManterinfAdProd(aNFE, inItem) + ManterValAprox(aNFE, inItem);
    if (ImprimeDetalhamentoEspecifico)
        texto += ManterVeiculos(aNFE, inItem) + ManterMedicamentos(aNFE, inItem) +
                 ManterRastro(aNFE, inItem) + ManterArma(aNFE, inItem) + ManterCombustivel(aNFE, inItem);
    return texto;
}

std::string TFisNFeDANFEClass::ManterValAprox(const fiscal::TNFe &aNFE, int inItem)
{
    if (!ExibeTotalTributosItem || !itemValido(aNFE, inItem))
        return {};
    const fiscal::TDetCollectionItem &det = aNFE.Det[inItem];
    const platform::Currency vTotTrib = det.Imposto.vTotTrib;
    // An item with no approximate tax prints no line at all.
    if (vTotTrib.units() == 0)
        return {};

    platform::Currency base = det.Prod.vProd;
    // With ptValorNF the base adds freight, other costs, insurance, IPI and ICMS-ST to the product
    // value.
    if (FTributosPercentual == fiscal::ptValorNF)
        base = base + det.Prod.vFrete + det.Prod.vOutro + det.Prod.vSeg + det.Imposto.IPI.vIPI +
               det.Imposto.ICMS.vICMSST;

    std::string texto = "Val Aprox Tributos: " + valor(vTotTrib);
    // The percentage comes from raw units, so the scale cancels: 12.50 over 100.00 gives 12.5; a
    // zero base leaves the percentage out.
    if (base.units() != 0)
        texto +=
            " (" +
            FormatFloatBr(static_cast<double>(vTotTrib.units()) * 100 / static_cast<double>(base.units())) +
            "%)";
    return texto;
}

std::string TFisNFeDANFEClass::ManterVeiculos(const fiscal::TNFe &aNFE, int inItem)
{
    if (!itemValido(aNFE, inItem))
        return {};
    const fiscal::TveicProd &v = aNFE.Det[inItem].Prod.veicProd;
    if (v.chassi.empty())
        return {};

    const std::string s = SeparadorDetalhamentos();
    // Rows are listed in print order, each pairing a DetVeiculos member with its label and text,
    // so adding a field takes one row.
    struct Linha {
        TDetVeiculo membro;
        std::string_view rotulo;
        std::string valor;
    };
    const Linha linhas[] = {
        {dv_tpOp, "TIPO DA OPERAÇÃO: ", fiscal::VeiculosTipoOperStr(v.tpOP)},
        {dv_chassi, "CHASSI: ", v.chassi},
        {dv_cCor, "CÓDIGO DA COR: ", v.cCor},
        {dv_xCor, "NOME DA COR: ", v.xCor},
        {dv_pot, "POTÊNCIA DO MOTOR: ", v.pot},
        {dv_cilin, "CILINDRADAS: ", v.Cilin},
        {dv_pesoL, "PESO LÍQUIDO: ", v.pesoL},
        {dv_pesoB, "PESO BRUTO: ", v.pesoB},
        {dv_nSerie, "NÚMERO DE SÉRIE: ", v.nSerie},
        {dv_tpComb, "COMBUSTÍVEL: ", fiscal::VeiculosCombustivelStr(v.tpComb)},
        {dv_nMotor, "NÚMERO DO MOTOR: ", v.nMotor},
        {dv_CMT, "CAP. MÁX. TRAÇÃO: ", v.CMT},
        {dv_dist, "DISTÂNCIA ENTRE EIXOS: ", v.dist},
        {dv_anoMod, "ANO DO MODELO: ", intToStr(v.anoMod)},
        {dv_anoFab, "ANO DE FABRICAÇÃO: ", intToStr(v.anoFab)},
        {dv_tpPint, "TIPO DE PINTURA: ", v.tpPint},
        {dv_tpVeic, "TIPO DE VEÍCULO: ", fiscal::VeiculosTipoStr(v.tpVeic)},
        {dv_espVeic, "ESPÉCIE DO VEÍCULO: ", fiscal::VeiculosEspecieStr(v.espVeic)},
        {dv_VIN, "VIN (CHASSI): ", fiscal::VeiculosVinStr(v.VIN)},
        {dv_condVeic, "CONDIÇÃO DO VEÍCULO: ", fiscal::VeiculosCondicaoStr(v.condVeic)},
        {dv_cMod, "CÓDIGO MARCA MODELO: ", v.cMod},
        {dv_cCorDENATRAN, "CÓDIGO COR DENATRAN: ", fiscal::VeiculosCorDENATRANStr(v.cCorDENATRAN)},
        {dv_lota, "CAPACIDADE MÁXIMA DE LOTAÇÃO: ", intToStr(v.lota)},
        {dv_tpRest, "RESTRIÇÃO: ", fiscal::VeiculosRestricaoStr(v.tpRest)},
    };

    // The block opens with a separator even when no field is selected.
    std::string texto = s;
    for (const Linha &l : linhas)
        if (DetVeiculos.Contains(l.membro))
            texto.append(l.rotulo).append(l.valor).append(s);
    return texto;
}

std::string TFisNFeDANFEClass::ManterMedicamentos(const fiscal::TNFe &aNFE, int inItem)
{
    if (!itemValido(aNFE, inItem))
        return {};
    const fiscal::TmedCollection &med = aNFE.Det[inItem].Prod.med;
    if (med.Count() == 0)
        return {};

    const std::string s = SeparadorDetalhamentos();
    // From layout 4.00 on a medicine carries its ANVISA code; its batches come from the
    // traceability group instead.
    const bool layout400 = aNFE.infNFe.GetVersao() >= 4.0 - 1e-9;
    std::string texto = s;
    for (int i = 0; i < med.Count(); ++i) {
        const fiscal::TmedCollectionItem &m = med[i];
        // In 4.00 the ANVISA code is written for every medicine, whatever DetMedicamentos holds.
        if (layout400) {
            texto += "C.P. ANVISA " + m.cProdANVISA + s;
        } else {
            if (DetMedicamentos.Contains(dm_nLote))
                texto += "LOTE: " + m.nLote + s;
            if (DetMedicamentos.Contains(dm_qLote))
                texto += "QTD: " + valor(m.qLote, FloatMask(3, true)) + s;
            if (DetMedicamentos.Contains(dm_dFab))
                texto += "FAB: " + dataCurta(m.dFab) + s;
            if (DetMedicamentos.Contains(dm_dVal))
                texto += "VAL: " + dataCurta(m.dVal) + s;
        }
        // The maximum consumer price is written in both layouts, but only when it is selected and
        // above zero.
        if (DetMedicamentos.Contains(dm_vPMC) && m.vPMC.units() > 0)
            texto += "PMC: R$" + valor(m.vPMC) + s;
    }
    return texto;
}

std::string TFisNFeDANFEClass::ManterArma(const fiscal::TNFe &aNFE, int inItem)
{
    if (!itemValido(aNFE, inItem))
        return {};
    const fiscal::TarmaCollection &arma = aNFE.Det[inItem].Prod.arma;
    if (arma.Count() == 0)
        return {};

    const std::string s = SeparadorDetalhamentos();
    std::string texto = s;
    for (int i = 0; i < arma.Count(); ++i) {
        const fiscal::TarmaCollectionItem &a = arma[i];
        // The lines repeat for each weapon in the group, in the same order.
        if (DetArmamentos.Contains(da_tpArma))
            texto += "TIPO DE ARMA: " + fiscal::ArmaTipoStr(a.tpArma) + s;
        if (DetArmamentos.Contains(da_nSerie))
            texto += "No. SÉRIE ARMA: " + a.nSerie + s;
        if (DetArmamentos.Contains(da_nCano))
            texto += "No. SÉRIE CANO: " + a.nCano + s;
        if (DetArmamentos.Contains(da_descr))
            texto += "DESCRIÇÃO ARMA: " + a.descr + s;
    }
    return texto;
}

std::string TFisNFeDANFEClass::ManterCombustivel(const fiscal::TNFe &aNFE, int inItem)
{
    if (!itemValido(aNFE, inItem))
        return {};
    const fiscal::TComb &c = aNFE.Det[inItem].Prod.comb;
    // A product code of 0 or less means there is no fuel group, so nothing is written.
    if (c.cProdANP <= 0)
        return {};

    const std::string s = SeparadorDetalhamentos();
    const std::string quatroCasas = FloatMask(4, true);
    std::string texto = s;
    if (DetCombustiveis.Contains(dc_cProdANP))
        texto += "CÓD. PRODUTO ANP: " + intToStr(c.cProdANP) + s;
    if (DetCombustiveis.Contains(dc_CODIF) && !c.CODIF.empty())
        texto += "AUTORIZAÇÃO/CODIF: " + c.CODIF + s;
    if (DetCombustiveis.Contains(dc_qTemp) && c.qTemp.units() > 0)
        texto += "QTD. FATURADA TEMP. AMBIENTE: " + valor(c.qTemp, quatroCasas) + s;
    if (DetCombustiveis.Contains(dc_UFCons))
        texto += "UF DE CONSUMO: " + c.UFcons + s;
    // CIDE lines appear only when its base quantity is above zero.
    if (c.CIDE.qBCProd.units() > 0) {
        if (DetCombustiveis.Contains(dc_qBCProd))
            texto += "BASE DE CÁLCULO CIDE: " + valor(c.CIDE.qBCProd, quatroCasas) + s;
        if (DetCombustiveis.Contains(dc_vAliqProd))
            texto += "ALÍQUOTA CIDE: " + valor(c.CIDE.vAliqProd, quatroCasas) + s;
        if (DetCombustiveis.Contains(dc_vCIDE))
            texto += "VALOR CIDE: " + valor(c.CIDE.vCIDE) + s;
    }
    const fiscal::Tencerrante &e = c.encerrante;
    // The meter group is written only when a nozzle number is set; the pump line is optional,
    // while the tank and both readings are always written, the readings with three decimals.
    if (e.nBico > 0) {
        const std::string tresCasas = FloatMask(3, true);
        texto += "ENCERRANTE" + s;
        texto += "BICO: " + intToStr(e.nBico) + s;
        if (e.nBomba > 0)
            texto += "BOMBA: " + intToStr(e.nBomba) + s;
        texto += "TANQUE: " + intToStr(e.nTanque) + s;
        texto += "NO INÍCIO: " + valor(e.vEncIni, tresCasas) + s;
        texto += "NO FINAL: " + valor(e.vEncFin, tresCasas) + s;
    }
    return texto;
}

std::string TFisNFeDANFEClass::ManterRastro(const fiscal::TNFe &aNFE, int inItem)
{
    if (!itemValido(aNFE, inItem))
        return {};
    const fiscal::TRastroCollection &rastro = aNFE.Det[inItem].Prod.rastro;
    if (rastro.Count() == 0)
        return {};

    const std::string s = SeparadorDetalhamentos();
    std::string texto = s;
    for (int i = 0; i < rastro.Count(); ++i) {
        const fiscal::TRastroCollectionItem &r = rastro[i];
        // Each batch writes all five lines; no Det set filters them.
        texto += "LOTE: " + r.nLote + s + "QTD: " + valor(r.qLote) + s + "FAB: " + FormatDateBr(r.dFab) + s +
                 "VAL: " + FormatDateBr(r.dVal) + s + "C.AGREGAÇÃO: " + r.cAgreg + s;
    }
    return texto;
}

double TFisNFeDANFEClass::ManterVDesc(platform::Currency dvDesc, double dVUnCom, double dQCom)
{
    // Without the percentage option the discount is returned as an amount.
    if (!ImprimeDescPorPercentual)
        return dvDesc.toDouble();
    // The percentage is taken of the gross line value: a discount of 5.00 on unit 10.00 times
    // quantity 5 gives 5 × 100 / 50 = 10; any zero or negative input gives 0.
    if (dvDesc.units() > 0 && dVUnCom > 0 && dQCom > 0)
        return dvDesc.toDouble() * 100 / (dVUnCom * dQCom);
    return 0;
}

double TFisNFeDANFEClass::ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF)
{
    switch (FTributosPercentual) {
    case fiscal::ptValorProdutos:
        // Each mode divides by its own base and returns 0 for a base of zero or less, so tax 3
        // over products 20 gives 15; the custom mode returns the stored percentage unchanged.
        return dVProd > 0 ? dVTotTrib * 100 / dVProd : 0;
    case fiscal::ptValorNF:
        return dVNF > 0 ? dVTotTrib * 100 / dVNF : 0;
    case fiscal::ptPersonalizado:
        return FTributosPercentualPersonalizado;
    }
    // Reached for any mode value not listed above.
    return 0;
}

std::string TFisNFeDANFEClass::ManterDocreferenciados(const fiscal::TNFe &aNFE)
{
    const fiscal::TNFrefCollection &refs = aNFE.Ide.NFref;
    if (!ExibeDadosDocReferenciados || refs.Count() == 0)
        return {};

    using fiscal::FisDFeUtil::FormatarChaveAcesso;
    using fiscal::FisValidador::FormatarCNPJouCPF;
    std::string texto;
    // Each reference kind passes through MontaLadoALado, which adds it only when its field is set
    // and groups repeats under one label.
    for (int i = 0; i < refs.Count(); ++i) {
        const fiscal::TNFrefCollectionItem &r = refs[i];
        texto =
            MontaLadoALado(!r.refNFe.empty(), texto, DescrModeloNFe(r.refNFe), FormatarChaveAcesso(r.refNFe));
        texto = MontaLadoALado(!r.refCTe.empty(), texto, "CTe Ref.:", FormatarChaveAcesso(r.refCTe));
        texto = MontaLadoALado(r.RefECF.modelo != fiscal::ECFModRefVazio, texto, "ECF Ref.:",
                               "modelo: " + fiscal::ECFModRefToStr(r.RefECF.modelo) +
                                   " ECF: " + r.RefECF.nECF + " COO: " + r.RefECF.nCOO);
        texto = MontaLadoALado(!r.RefNF.CNPJ.empty(), texto, "NF Ref.:",
                               "série: " + intToStr(r.RefNF.serie) + " número: " + intToStr(r.RefNF.nNF) +
                                   " emit: " + FormatarCNPJouCPF(r.RefNF.CNPJ) +
                                   " modelo: " + intToStr(r.RefNF.modelo));
        texto = MontaLadoALado(r.RefNFP.nNF > 0, texto, "NFP Ref.:",
                               "série: " + intToStr(r.RefNFP.serie) + " número: " + intToStr(r.RefNFP.nNF) +
                                   " modelo: " + r.RefNFP.modelo +
                                   " emit: " + FormatarCNPJouCPF(r.RefNFP.CNPJCPF) + " IE: " + r.RefNFP.IE +
                                   " UF: " + fiscal::CUFtoUF(r.RefNFP.cUF));
    }
    // A single separator closes the list when any reference was written.
    if (!texto.empty())
        texto += SeparadorDetalhamentos();
    return texto;
}

std::string TFisNFeDANFEClass::ManterContingencia(const fiscal::TNFe &aNFE)
{
    switch (aNFE.Ide.tpEmis) {
    case fiscal::teNormal:
        return {};
    case fiscal::teDPEC: {
        const fiscal::TIde &ide = aNFE.Ide;
        // The DPEC text has three parts separated by ";"; a missing start time or reason prints as
        // one space, so no part is ever empty.
        return std::string(
                   "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO "
                   "BRASIL;") +
               "DATA/HORA INÍCIO: " +
               (ide.dhCont == 0 ? std::string(" ") : platform::formatDateTime("", ide.dhCont)) + ";" +
               "MOTIVO CONTINGÊNCIA: " + (ide.xJust.empty() ? std::string(" ") : ide.xJust) + ";";
    }
    case fiscal::teContingencia:
    case fiscal::teSCAN:
    case fiscal::teFSDA:
    case fiscal::teSVCAN:
    case fiscal::teSVCRS:
    case fiscal::teSVCSP:
    case fiscal::teOffLine:
        // Every other listed contingency mode shares one fixed notice; normal emission and
        // unlisted values print nothing.
        return "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;";
    }
    return {};
}

std::string DescrModeloNFe(const std::string &chave)
{
    // The two characters copy takes from position 21 of the key choose the label: 59 and 65 get
    // their own, and any other or non-numeric value falls back to NF-e.
    switch (platform::strToIntDef(platform::copy(chave, 21, 2), 0)) {
    case 59:
        return "CFe-SAT Ref.:";
    case 65:
        return "NFCe Ref.:";
    default:
        return "NFe Ref.:";
    }
}

std::string MontaLadoALado(bool bExecuta, const std::string &sResult, const std::string &sInicio,
                           const std::string &sString)
{
    // A false condition returns the text unchanged.
    if (!bExecuta)
        return sResult;
    std::string base;
    // Trace for two NF-e keys k1 and k2: the first call gives "NFe Ref.:(k1)"; the second finds
    // the label already present and gives "NFe Ref.:(k1), (k2)"; a new label is appended after ",
    // ".
    if (sResult.empty())
        base = sInicio;
    else if (sResult.find(sInicio) != std::string::npos)
        base = sResult + ", ";
    else
        base = sResult + ", " + sInicio;
    return base + "(" + sString + ")";
}

} // namespace danfe
