#pragma once

#include "danfe/TFisNFeDANFEClass.h"
#include "danfe/TFisNFeFRClass.h"

#include <memory>
#include <string>

namespace danfe
{

// The DANFE component the print module uses: it prints the DANFE, the event report and the
// voiding report through report templates. Its report data module holds the datasets the
// templates read and the report settings below.
class TFisNFeDANFEFR : public TFisNFeDANFEClass
{
public:
    TFisNFeDANFEFR();
    ~TFisNFeDANFEFR() override;

    // Each through the report data module; the PDF operations then set ArquivoPDF to the file
    // written (empty when nothing was prepared). The event and voiding reports ignore ANFe.
    void ImprimirDANFE(const fiscal::TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumido(const fiscal::TNFe *ANFe = nullptr) override;
    void ImprimirDANFEPDF(const fiscal::TNFe *ANFe = nullptr) override;
    void ImprimirEVENTO(const fiscal::TNFe *ANFe = nullptr) override;
    void ImprimirEVENTOPDF(const fiscal::TNFe *ANFe = nullptr) override;
    void ImprimirINUTILIZACAO(const fiscal::TNFe *ANFe = nullptr) override;
    void ImprimirINUTILIZACAOPDF(const fiscal::TNFe *ANFe = nullptr) override;

    // The report prepared from every document of the linked collection (or the event batch, or
    // the voiding), or none when its template setting is blank or nothing was prepared.
    platform::report::Report *PreparedReport() const { return FdmDanfe->GetPreparedReport(); }
    platform::report::Report *PreparedReportEvento() const { return FdmDanfe->GetPreparedReportEvento(); }
    platform::report::Report *PreparedReportInutilizacao() const
    {
        return FdmDanfe->GetPreparedReportInutilizacao();
    }

    // The report data module, created with the component and released with it.
    TFisNFeFRClass &dmDanfe() const { return *FdmDanfe; }

    // Border thickness; nothing in the system reads it.
    int EspessuraBorda = 1;
    // Watermark text, printed after the DANFE's status line.
    std::string MarcaDaguaMSG;
    // Lets the templates grow the additional-information area ("S" or "N" in the parameters).
    bool ExpandirDadosAdicionaisAuto = false;

    // Template settings: a file path ending in ".fr3" (any case) or the template text itself.
    const std::string &FastFile() const { return FdmDanfe->FastFile; }
    void setFastFile(const std::string &AValue) { FdmDanfe->FastFile = AValue; }
    const std::string &FastFileEvento() const { return FdmDanfe->FastFileEvento; }
    void setFastFileEvento(const std::string &AValue) { FdmDanfe->FastFileEvento = AValue; }
    const std::string &FastFileInutilizacao() const { return FdmDanfe->FastFileInutilizacao; }
    void setFastFileInutilizacao(const std::string &AValue) { FdmDanfe->FastFileInutilizacao = AValue; }

    TfrxPrintMode PrintMode() const { return FdmDanfe->PrintMode; }
    void setPrintMode(TfrxPrintMode AValue) { FdmDanfe->PrintMode = AValue; }
    int PrintOnSheet() const { return FdmDanfe->PrintOnSheet; }
    void setPrintOnSheet(int AValue) { FdmDanfe->PrintOnSheet = AValue; }
    const TBorderIcons &BorderIcon() const { return FdmDanfe->BorderIcon; }
    void setBorderIcon(const TBorderIcons &AValue) { FdmDanfe->BorderIcon = AValue; }
    bool ExibeCaptionButton() const { return FdmDanfe->ExibeCaptionButton; }
    void setExibeCaptionButton(bool AValue) { FdmDanfe->ExibeCaptionButton = AValue; }
    // Copied into the PDF export when the data module is created; later changes are only kept.
    bool IncorporarFontesPdf() const { return FdmDanfe->IncorporarFontesPdf; }
    void setIncorporarFontesPdf(bool AValue) { FdmDanfe->IncorporarFontesPdf = AValue; }
    bool IncorporarBackgroundPdf() const { return FdmDanfe->IncorporarBackgroundPdf; }
    void setIncorporarBackgroundPdf(bool AValue) { FdmDanfe->IncorporarBackgroundPdf = AValue; }

private:
    std::unique_ptr<TFisNFeFRClass> FdmDanfe;
};

} // namespace danfe
