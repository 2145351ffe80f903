/*
 * Forwards each print request of the DANFE component to its report data module. The module is
 * created in the constructor with this component as its owner, so it can read the component's
 * DANFE settings while it fills its datasets. After each PDF request, FPArquivoPDF takes the
 * export's file name, which the module clears when no report was prepared.
 */
#include "danfe/TFisNFeDANFEFR.h"

namespace danfe
{

// The module's constructor throws unless its owner is a TFisNFeDANFEClass; this component derives
// from it, so construction passes that check.
TFisNFeDANFEFR::TFisNFeDANFEFR() : FdmDanfe(std::make_unique<TFisNFeFRClass>(this)) {}

TFisNFeDANFEFR::~TFisNFeDANFEFR() = default;

void TFisNFeDANFEFR::ImprimirDANFE(const fiscal::TNFe *ANFe)
{
    FdmDanfe->ImprimirDANFE(ANFe);
}

void TFisNFeDANFEFR::ImprimirDANFEResumido(const fiscal::TNFe *ANFe)
{
    FdmDanfe->ImprimirDANFEResumido(ANFe);
}

void TFisNFeDANFEFR::ImprimirDANFEPDF(const fiscal::TNFe *ANFe)
{
    FdmDanfe->ImprimirDANFEPDF(ANFe);
    // Read after the export, so a failed preparation leaves an empty name here rather than the
    // path of an earlier PDF.
    FPArquivoPDF = FdmDanfe->frxPDFExport().FileName;
}

void TFisNFeDANFEFR::ImprimirEVENTO(const fiscal::TNFe *ANFe)
{
    FdmDanfe->ImprimirEVENTO(ANFe);
}

void TFisNFeDANFEFR::ImprimirEVENTOPDF(const fiscal::TNFe *ANFe)
{
    FdmDanfe->ImprimirEVENTOPDF(ANFe);
    FPArquivoPDF = FdmDanfe->frxPDFExport().FileName;
}

void TFisNFeDANFEFR::ImprimirINUTILIZACAO(const fiscal::TNFe *ANFe)
{
    FdmDanfe->ImprimirINUTILIZACAO(ANFe);
}

void TFisNFeDANFEFR::ImprimirINUTILIZACAOPDF(const fiscal::TNFe *ANFe)
{
    FdmDanfe->ImprimirINUTILIZACAOPDF(ANFe);
    FPArquivoPDF = FdmDanfe->frxPDFExport().FileName;
}

} // namespace danfe
