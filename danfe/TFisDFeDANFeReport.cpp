/*
 * Implements the DANFE report layer: the two-way link to the NF-e component, the PDF path taken
 * from that component's first document, print operations that raise until a concrete report
 * replaces them, and the builders that format document fields from their arguments and the display
 * options.
 */
#include "danfe/TFisDFeDANFeReport.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TFisNFe.h"
#include "fiscal/FisUtil.h"
#include "fiscal/FisValidador.h"
#include "fiscal/nfNFe.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

namespace danfe
{

using fiscal::FisUtil::FormatFloatBr;

namespace
{

// The observations' "campo: texto" list, joined by ";" and closed by "; ".
template <typename Lista> std::string juntarObservacoes(const Lista &obs)
{
    // An empty list gives "" rather than "; ". Example: ("A","x") and ("B","y") give "A: x;B: y;
    // ".
    if (obs.Count() == 0)
        return {};
    std::string texto;
    for (int i = 0; i < obs.Count(); ++i) {
        if (i > 0)
            texto += ";";
        texto += obs[i].xCampo + ": " + obs[i].xTexto;
    }
    return texto + "; ";
}

bool itemValido(const fiscal::TNFe &aNFE, int inItem)
{
    return inItem >= 0 && inItem < aNFE.Det.Count();
}

} // namespace

TFisDFeDANFeReport::~TFisDFeDANFeReport()
{
    // Clearing through the setter also clears the component's link back when it still points at
    // this report.
    setFisNFe(nullptr);
}

void TFisDFeDANFeReport::setFisNFe(fiscal::TFisComponent *Value)
{
    if (Value == FFisNFe)
        return;
    // The type is checked before anything changes, so a wrong type leaves both links as they were.
    auto *nfe = dynamic_cast<TFisNFe *>(Value);
    if (Value != nullptr && nfe == nullptr)
        throw EFisNFeException("FisDANFE.NFE deve ser do tipo TFisNFe");
    TFisNFe *anterior = FFisNFe;
    // FFisNFe is updated before either side is told, so a call back into this setter with the new
    // value meets the early return.
    FFisNFe = nfe;
    // The old component is cleared only when it still points here, leaving alone a report it was
    // linked to since.
    if (anterior != nullptr && anterior->DANFE() == this)
        anterior->setDANFE(nullptr);
    if (nfe != nullptr)
        nfe->setDANFE(this);
}

void TFisDFeDANFeReport::SetTipoDANFE(fiscal::TnfTipoImpressao Value)
{
    FTipoDANFE = Value;
}

std::string TFisDFeDANFeReport::GetSeparadorPathPDF(const std::string &aInitialPath)
{
    // Without a component or documents the initial path is returned unchanged; otherwise only the
    // first document counts.
    if (FFisNFe == nullptr || FFisNFe->NotasFiscais().Count() == 0)
        return aInitialPath;

    TConfiguracoesNFe &config = FFisNFe->Configuracoes();
    const fiscal::TNFe &nfe = FFisNFe->NotasFiscais().Items(0).NFe();

    // The folder date is the emission date with EmissaoPathNFe, else the current moment.
    const platform::TDateTime data = config.Arquivos().EmissaoPathNFe ? nfe.Ide.dEmi : platform::now();
    std::string modelo;
    if (config.Arquivos().AdicionarLiteral) {
        // Model 55 gives "NFe", 65 "NFCe", 0 the component's model name, and any other code an
        // empty literal.
        switch (nfe.Ide.modelo) {
        case 0:
            modelo = FFisNFe->GetNomeModeloDFe();
            break;
        case 55:
            modelo = "NFe";
            break;
        case 65:
            modelo = "NFCe";
            break;
        default:
            break;
        }
    }
    return config.Arquivos().GetPath(aInitialPath, modelo, nfe.Emit.CNPJCPF, data, modelo);
}

void TFisDFeDANFeReport::ErroAbstract(const std::string &NomeProcedure) const
{
    throw EFisNFeException(NomeProcedure + " não implementado em: " + ClassName());
}

void TFisDFeDANFeReport::ImprimirDANFE(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirDANFE");
}

void TFisDFeDANFeReport::ImprimirDANFECancelado(const fiscal::TNFe *ANFe)
{
    // Cancelada is not reset here, so it stays true after the print returns or raises.
    Cancelada = true;
    ImprimirDANFE(ANFe);
}

void TFisDFeDANFeReport::ImprimirDANFEResumido(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirDANFEResumido");
}

void TFisDFeDANFeReport::ImprimirDANFEPDF(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirDANFEPDF");
}

void TFisDFeDANFeReport::ImprimirDANFEResumidoPDF(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirDANFEResumidoPDF");
}

void TFisDFeDANFeReport::ImprimirEVENTO(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirEVENTO");
}

void TFisDFeDANFeReport::ImprimirEVENTOPDF(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirEVENTOPDF");
}

void TFisDFeDANFeReport::ImprimirINUTILIZACAO(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirINUTILIZACAO");
}

void TFisDFeDANFeReport::ImprimirINUTILIZACAOPDF(const fiscal::TNFe *)
{
    ErroAbstract("ImprimirINUTILIZACAOPDF");
}

std::string TFisDFeDANFeReport::SeparadorDetalhamentos()
{
    return QuebraLinhaEmDetalhamentos ? "\r\n" : " - ";
}

std::string TFisDFeDANFeReport::ManterCodigo(const std::string &scEAN, const std::string &scProd)
{
    const std::string ean = platform::trim(scEAN);
    // The GTIN is trimmed before the checks, so " SEM GTIN " also falls back to the own code; the
    // comparison is case-sensitive.
    if (ImprimeCodigoEan && !ean.empty() && ean != "SEM GTIN")
        return ean;
    return platform::trim(scProd);
}

std::string TFisDFeDANFeReport::ManterNomeImpresso(const std::string &sXNome, const std::string &sXFant)
{
    return ImprimeNomeFantasia && !sXFant.empty() ? sXFant : sXNome;
}

std::string TFisDFeDANFeReport::ManterUnidades(const std::string &sUCom, const std::string &sUTrib)
{
    std::string texto = platform::trim(sUCom);
    const std::string tributavel = platform::trim(sUTrib);
    // Example: "UN" and " CX " give "UN\r\nCX"; an empty or blank taxable unit adds nothing.
    if (!tributavel.empty())
        texto += "\r\n" + tributavel;
    return texto;
}

std::string TFisDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib)
{
    std::string texto = FormatarQuantidade(dQCom, true);
    if (dQTrib > 0)
        texto += "\r\n" + FormatarQuantidade(dQTrib, true);
    return texto;
}

std::string TFisDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib)
{
    std::string texto = FormatarValorUnitario(dVCom);
    if (dVTrib > 0)
        texto += "\r\n" + FormatarValorUnitario(dVTrib);
    return texto;
}

std::string TFisDFeDANFeReport::ManterInfAdFisco(const fiscal::TNFe &ANFe)
{
    const fiscal::TInfAdic &inf = ANFe.InfAdic;
    if (inf.infAdFisco.empty())
        return {};
    // Example: "A" with complementary "B" gives "A; "; without complementary text just "A".
    return inf.infCpl.empty() ? inf.infAdFisco : inf.infAdFisco + "; ";
}

std::string TFisDFeDANFeReport::TrataDocumento(const std::string &sCNPJCPF)
{
    if (sCNPJCPF.empty())
        return {};
    // Length is counted in UTF-8 characters: exactly 14 gets the CNPJ label, any other length the
    // CPF label.
    const std::string rotulo = platform::utf8Length(sCNPJCPF) == 14 ? " CNPJ: " : " CPF: ";
    return rotulo + fiscal::FisValidador::FormatarCNPJouCPF(sCNPJCPF);
}

std::string TFisDFeDANFeReport::ManterinfAdProd(const fiscal::TNFe &aNFE, int inItem)
{
    // Only infDescricao adds text here; infNenhum and infSeparadamente return empty.
    if (ExibeInforAdicProduto != infDescricao || !itemValido(aNFE, inItem))
        return {};
    const std::string separador = SeparadorDetalhamentos();
    // Example: " lote 1;val 2 " with separator " - " gives " - lote 1 - val 2".
    const std::string texto =
        platform::replaceAll(platform::trim(aNFE.Det[inItem].infAdProd), ";", separador);
    return texto.empty() ? texto : separador + texto;
}

std::string TFisDFeDANFeReport::ManterInfCompl(const fiscal::TNFe &ANFe)
{
    return ANFe.InfAdic.infCpl;
}

std::string TFisDFeDANFeReport::ManterInfContr(const fiscal::TNFe &ANFe)
{
    return juntarObservacoes(ANFe.InfAdic.obsCont);
}

std::string TFisDFeDANFeReport::ManterObsFisco(const fiscal::TNFe &ANFe)
{
    return juntarObservacoes(ANFe.InfAdic.obsFisco);
}

std::string TFisDFeDANFeReport::ManterProcreferenciado(const fiscal::TNFe &ANFe)
{
    const fiscal::TprocRefCollection &procRef = ANFe.InfAdic.procRef;
    if (procRef.Count() == 0)
        return {};
    std::string texto;
    for (int i = 0; i < procRef.Count(); ++i) {
        if (i > 0)
            texto += ";";
        texto += "PROCESSO OU ATO CONCESSÓRIO Nº: " + procRef[i].nProc +
                 " - ORIGEM: " + fiscal::indProcToDescrStr(procRef[i].indProc);
    }
    return texto + "; ";
}

std::string TFisDFeDANFeReport::ManterVprod(double dVProd, double dvDesc)
{
    // Example: value 100 and discount 10 give "90,00" with ImprimeTotalLiquido, "100,00" without.
    return FormatFloatBr(ImprimeTotalLiquido ? dVProd - dvDesc : dVProd);
}

std::string TFisDFeDANFeReport::ManterCst(fiscal::TnfCRT dCRT, fiscal::TnfCSOSNIcms dCSOSN,
                                          fiscal::TnfCSTIcms dCST)
{
    // Only crtSimplesNacional takes the CSOSN; every other regime uses the CST.
    return dCRT == fiscal::crtSimplesNacional ? fiscal::CSOSNIcmsToStr(dCSOSN) : fiscal::CSTICMSToStr(dCST);
}

std::string TFisDFeDANFeReport::ManterdvTotTrib(double dvTotTrib)
{
    return FormatFloatBr(ExibeTotalTributosItem ? dvTotTrib : 0.0);
}

std::string TFisDFeDANFeReport::ManterXProd(const fiscal::TNFe &aNFE, int inItem)
{
    if (!itemValido(aNFE, inItem))
        return {};
    // ManterinfAdProd is virtual, so a concrete report's override decides what follows the
    // description.
    return aNFE.Det[inItem].Prod.xProd + ManterinfAdProd(aNFE, inItem);
}

} // namespace danfe
