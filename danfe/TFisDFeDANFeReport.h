#pragma once

#include "danfe/TFisDFeReport.h"
#include "fiscal/nfConversao.h"
#include "platform/Currency.h"

#include <string>

namespace fiscal
{
class TNFe;
}

namespace danfe
{

class TFisNFe;

// How approximate taxes are shown.
enum TnfTributos { trbNenhum, trbNormal, trbSeparadamente };
// Where an item's additional information goes.
enum TinfAdcProd { infNenhum, infDescricao, infSeparadamente };

// The DANFE components' layer over the report settings: the link to the NF-e component they
// print from, the DANFE kind, cancellation and protocol, the tax-display options, the print
// operations a concrete component supplies, and the builders that turn document fields into
// the texts of the report. The builders read only their arguments, the document given and the
// settings; none changes the document.
//
// The link is kept on both sides; either side may set or clear it, and either side's
// destruction clears it on the other.
class TFisDFeDANFeReport : public TFisDFeReport
{
public:
    ~TFisDFeDANFeReport() override;

    TFisNFe *FisNFe() const { return FFisNFe; }
    // Value must be a TFisNFe (or none): anything else raises EFisNFeException
    // "FisDANFE.NFE deve ser do tipo TFisNFe".
    void setFisNFe(fiscal::TFisComponent *Value);

    bool ImprimeTotalLiquido = true;
    std::string Protocolo; // authorisation protocol text supplied by the caller
    bool Cancelada = false;
    bool ImprimeCodigoEan = false;
    platform::Currency vTribFed;
    platform::Currency vTribEst;
    platform::Currency vTribMun;
    std::string FonteTributos;
    std::string ChaveTributos;
    TnfTributos ImprimeTributos = trbNormal;
    bool QuebraLinhaEmDetalhamentos = true;
    bool ExibeTotalTributosItem = false;
    TinfAdcProd ExibeInforAdicProduto = infDescricao;
    bool ImprimeNomeFantasia = false;
    bool ImprimeEmUmaLinha = false;

    fiscal::TnfTipoImpressao TipoDANFE() const { return FTipoDANFE; }
    virtual void SetTipoDANFE(fiscal::TnfTipoImpressao Value);

    std::string GetSeparadorPathPDF(const std::string &aInitialPath) override;

    // ANFe names one document of the linked component's collection; none means all of them
    // (for events and voidings: what the component's EventoNFe or InutNFe holds). Here each
    // raises EFisNFeException "<operation> não implementado em: <class name>", except
    // ImprimirDANFECancelado, which sets Cancelada and prints through ImprimirDANFE.
    virtual void ImprimirDANFE(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirDANFECancelado(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirDANFEResumido(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirDANFEPDF(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirDANFEResumidoPDF(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirEVENTO(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirEVENTOPDF(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirINUTILIZACAO(const fiscal::TNFe *ANFe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(const fiscal::TNFe *ANFe = nullptr);

    // --- Text builders. "Separator" is SeparadorDetalhamentos. ---------------------------------

    // CR LF, or " - " without QuebraLinhaEmDetalhamentos.
    virtual std::string SeparadorDetalhamentos();
    // The GTIN with ImprimeCodigoEan (unless empty or "SEM GTIN"), else the own code; trimmed.
    virtual std::string ManterCodigo(const std::string &scEAN, const std::string &scProd);
    // The trade name with ImprimeNomeFantasia when there is one, else the name.
    virtual std::string ManterNomeImpresso(const std::string &sXNome, const std::string &sXFant);
    // Commercial unit, then CR LF and the taxable unit when there is one.
    virtual std::string ManterUnidades(const std::string &sUCom, const std::string &sUTrib);
    // Commercial quantity, then CR LF and the taxable one when above 0 (decimals forced).
    virtual std::string ManterQuantidades(double dQCom, double dQTrib);
    // Commercial unit value, then CR LF and the taxable one when above 0.
    virtual std::string ManterValoresUnitarios(double dVCom, double dVTrib);
    // The fiscal authority's information, followed by "; " when complementary text follows.
    virtual std::string ManterInfAdFisco(const fiscal::TNFe &ANFe);
    // " CNPJ: " (14 characters) or " CPF: " and the formatted number; empty for empty.
    virtual std::string TrataDocumento(const std::string &sCNPJCPF);
    // The item's additional information with infDescricao: trimmed, each ";" turned into the
    // separator, and the separator in front. Empty for an index outside the items.
    virtual std::string ManterinfAdProd(const fiscal::TNFe &aNFE, int inItem);
    virtual std::string ManterInfCompl(const fiscal::TNFe &ANFe);
    // "campo: texto" per observation, joined by ";", ending in "; ".
    virtual std::string ManterInfContr(const fiscal::TNFe &ANFe);
    virtual std::string ManterObsFisco(const fiscal::TNFe &ANFe);
    // "PROCESSO OU ATO CONCESSÓRIO Nº: n - ORIGEM: o" per process, joined by ";", ending in "; ".
    virtual std::string ManterProcreferenciado(const fiscal::TNFe &ANFe);
    // The item value, net of its discount with ImprimeTotalLiquido; two decimals.
    virtual std::string ManterVprod(double dVProd, double dvDesc);
    // The CSOSN for the simple regime, else the CST.
    virtual std::string ManterCst(fiscal::TnfCRT dCRT, fiscal::TnfCSOSNIcms dCSOSN, fiscal::TnfCSTIcms dCST);
    // The item's approximate taxes with ExibeTotalTributosItem, else "0,00".
    virtual std::string ManterdvTotTrib(double dvTotTrib);

    // The item's description followed by ManterinfAdProd (as the concrete class builds it);
    // empty for an index outside the items.
    std::string ManterXProd(const fiscal::TNFe &aNFE, int inItem);

protected:
    TFisDFeDANFeReport() = default;

    // Raises EFisNFeException NomeProcedure + " não implementado em: " + the class name.
    [[noreturn]] void ErroAbstract(const std::string &NomeProcedure) const;

private:
    TFisNFe *FFisNFe = nullptr;
    fiscal::TnfTipoImpressao FTipoDANFE = fiscal::tiRetrato;
};

} // namespace danfe
