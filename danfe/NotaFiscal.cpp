/*
 * Holds one fiscal document of a collection. The constructor fills the document tree with defaults
 * taken from the collection's settings. LerXML stores the text as UTF-8 and notes whether it is
 * signed, then has the reader parse that text into the same tree, so the XML overwrites the
 * defaults field by field. The print methods pass the tree to the collection's DANFE report.
 */
#include "danfe/NotaFiscal.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TConfiguracoesNFe.h"
#include "danfe/TFisDFeDANFeReport.h"
#include "danfe/TFisNFe.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/FisDFeUtil.h"
#include "fiscal/FisUtil.h"
#include "platform/Text.h"

namespace danfe
{

// The reader is constructed on FNFe, and the header declares FNFe before FNFeR, so the tree
// already exists when the reader takes it.
NotaFiscal::NotaFiscal(TNotasFiscais &Collection)
    : FColecao(Collection), FNFeR(FNFe), FConfiguracoes(Collection.Configuracoes())
{
    const TGeralConfNFe &geral = FConfiguracoes.Geral();
    // The model's text form is parsed as an integer, and 0 is used when that text is not a number.
    FNFe.Ide.modelo = platform::strToIntDef(fiscal::ModeloDFToStr(geral.ModeloDF()), 0);
    FNFe.infNFe.SetVersao(fiscal::VersaoDFToDbl(geral.VersaoDF));
    FNFe.Ide.tpNF = fiscal::tnSaida;
    FNFe.Ide.indPag = fiscal::ipVista;
    FNFe.Ide.verProc = "FisNFe";
    FNFe.Ide.tpAmb = FConfiguracoes.WebServices().Ambiente;
    FNFe.Ide.tpEmis = geral.FormaEmissao;
    // tpImp keeps its default unless a DANFE component is linked.
    if (const TFisDFeDANFeReport *danfe = Collection.FisNFe().DANFE())
        FNFe.Ide.tpImp = danfe->TipoDANFE();
    FNFe.Emit.EnderEmit.xPais = "BRASIL";
    FNFe.Emit.EnderEmit.cPais = 1058;
    FNFe.Emit.EnderEmit.nro = "SEM NUMERO";
    FNFe.Dest.EnderDest.xPais = "BRASIL";
    FNFe.Dest.EnderDest.cPais = 1058;
}

void NotaFiscal::setXMLOriginal(std::string_view AValue)
{
    FXMLOriginal = fiscal::FisUtil::ConverteXMLtoUTF8(AValue);
    FAssinado = fiscal::FisDFeUtil::XmlEstaAssinado(FXMLOriginal);
}

bool NotaFiscal::LerXML(std::string_view AXML)
{
    setXMLOriginal(AXML);
    // Read as it stands: what XML takes literally (comments, instructions, CDATA, quoted values,
    // texts) must stay literal, so references are decoded field by field, never in the text.
    FNFeR.Leitor().Arquivo.assign(AXML);
    FNFeR.LerXml();
    return true;
}

void NotaFiscal::Imprimir()
{
    TFisDFeDANFeReport *danfe = FColecao.FisNFe().DANFE();
    if (danfe == nullptr)
        throw EFisNFeException("Componente DANFE não associado.");
    danfe->ImprimirDANFE(&FNFe);
}

void NotaFiscal::ImprimirPDF()
{
    TFisDFeDANFeReport *danfe = FColecao.FisNFe().DANFE();
    if (danfe == nullptr)
        throw EFisNFeException("Componente DANFE não associado.");
    danfe->ImprimirDANFEPDF(&FNFe);
}

} // namespace danfe
