#pragma once

#include "danfe/EnumSet.h"
#include "danfe/TFisDFeDANFeReport.h"
#include "fiscal/nfConversaoNFe.h"
#include "platform/Currency.h"

#include <string>

namespace danfe
{

// The vehicle, medicine, weapon and fuel fields an item's description may be followed by.
enum TDetVeiculo {
    dv_tpOp,
    dv_chassi,
    dv_cCor,
    dv_xCor,
    dv_pot,
    dv_cilin,
    dv_pesoL,
    dv_pesoB,
    dv_nSerie,
    dv_tpComb,
    dv_nMotor,
    dv_CMT,
    dv_dist,
    dv_anoMod,
    dv_anoFab,
    dv_tpPint,
    dv_tpVeic,
    dv_espVeic,
    dv_VIN,
    dv_condVeic,
    dv_cMod,
    dv_cCorDENATRAN,
    dv_lota,
    dv_tpRest,
};
enum TDetMedicamento { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
enum TDetArmamento { da_tpArma, da_nSerie, da_nCano, da_descr };
enum TDetCombustivel {
    dc_cProdANP,
    dc_CODIF,
    dc_qTemp,
    dc_UFCons,
    dc_CIDE,
    dc_qBCProd,
    dc_vAliqProd,
    dc_vCIDE
};

using TDetVeiculos = EnumSet<TDetVeiculo, dv_tpRest + 1>;
using TDetMedicamentos = EnumSet<TDetMedicamento, dm_vPMC + 1>;
using TDetArmamentos = EnumSet<TDetArmamento, da_descr + 1>;
using TDetCombustiveis = EnumSet<TDetCombustivel, dc_vCIDE + 1>;

// The NF-e/NFC-e DANFE: the layout options the report reads, which specific product details
// are printed, the base of the approximate-tax percentage, and the builders of the detail
// texts that follow an item's description (vehicles, medicines, arms, fuel, batches,
// approximate taxes) and of the discount, referenced-document, contingency and tax-percentage
// texts. Printing itself belongs to the concrete report component derived from it.
//
// The five detail builders give empty text for an index outside the items and for an item
// without their group; otherwise their text begins with the separator and every element
// they add ends with it.
class TFisNFeDANFEClass : public TFisDFeDANFeReport
{
public:
    TFisNFeDANFEClass();

    bool ImprimeDescPorPercentual = false;
    bool FormularioContinuo = false;
    fiscal::TImprimirUnidQtdeValor ImprimeValor = fiscal::iuComercial;
    bool ImprimeDetalhamentoEspecifico = true;
    fiscal::TPosRecibo PosCanhoto = fiscal::prCabecalho;
    bool ExibeResumoCanhoto = true;
    std::string TextoResumoCanhoto;
    bool ExibeCampoFatura = true;
    bool ExibeDadosISSQN = false;
    bool ExibeDadosDocReferenciados = true;
    TDetVeiculos DetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab};
    TDetMedicamentos DetMedicamentos = TDetMedicamentos::Todos();
    TDetArmamentos DetArmamentos = TDetArmamentos::Todos();
    TDetCombustiveis DetCombustiveis = TDetCombustiveis::Todos();

    fiscal::TnfPercentualTributos TributosPercentual() const { return FTributosPercentual; }
    // Anything but ptPersonalizado also resets the custom percentage to 0.
    void setTributosPercentual(fiscal::TnfPercentualTributos AValue);
    double TributosPercentualPersonalizado() const { return FTributosPercentualPersonalizado; }
    // Kept only while TributosPercentual is ptPersonalizado; 0 otherwise.
    void setTributosPercentualPersonalizado(double AValue);

    // Vehicle fields of DetVeiculos, only when the chassis number is given.
    virtual std::string ManterVeiculos(const fiscal::TNFe &aNFE, int inItem);
    // Per medicine: the ANVISA code (layout 4.00 on) or the selected batch fields (earlier
    // layouts), then the maximum consumer price when selected and above 0.
    virtual std::string ManterMedicamentos(const fiscal::TNFe &aNFE, int inItem);
    virtual std::string ManterArma(const fiscal::TNFe &aNFE, int inItem);
    // Only when the ANP product code is above 0.
    virtual std::string ManterCombustivel(const fiscal::TNFe &aNFE, int inItem);
    // Every batch of the item with its quantity, dates and aggregation code.
    virtual std::string ManterRastro(const fiscal::TNFe &aNFE, int inItem);
    // The discount, or with ImprimeDescPorPercentual its percentage of unit value times
    // quantity (0 when any of them is not above 0).
    virtual double ManterVDesc(platform::Currency dvDesc, double dVUnCom, double dQCom);
    // The referenced documents gathered by kind, then the separator; empty without
    // ExibeDadosDocReferenciados.
    virtual std::string ManterDocreferenciados(const fiscal::TNFe &aNFE);
    // The contingency notice of the document's emission type; empty for a normal emission.
    virtual std::string ManterContingencia(const fiscal::TNFe &aNFE);
    // The approximate-tax percentage on the base TributosPercentual names.
    virtual double ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF);
    // "Val Aprox Tributos: " with the item's taxes and their percentage, with
    // ExibeTotalTributosItem and taxes not zero.
    virtual std::string ManterValAprox(const fiscal::TNFe &aNFE, int inItem);

    // The base text, the item's approximate taxes and, with ImprimeDetalhamentoEspecifico,
    // the vehicle, medicine, batch, weapon and fuel details.
    std::string ManterinfAdProd(const fiscal::TNFe &aNFE, int inItem) override;

private:
    fiscal::TnfPercentualTributos FTributosPercentual = fiscal::ptValorProdutos;
    double FTributosPercentualPersonalizado = 0;
};

// The prefix of a referenced key by its model (characters 21-22): "CFe-SAT Ref.:" for 59,
// "NFCe Ref.:" for 65, "NFe Ref.:" otherwise.
std::string DescrModeloNFe(const std::string &chave);
// With bExecuta, sString in parentheses after sResult, gathered behind the prefix sInicio:
// the prefix is written once, later texts of the same kind follow after ", ".
std::string MontaLadoALado(bool bExecuta, const std::string &sResult, const std::string &sInicio,
                           const std::string &sString);

} // namespace danfe
