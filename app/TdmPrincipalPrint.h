#pragma once

#include "app/PrintRequest.h"

#include <string>

namespace app
{

class TdmPrincipalSettings;

// The data module's print request, the application's one road to a printed DANFE: the
// authorised XML of an access key is downloaded from the fiscal-document service ("HostDFe",
// "PortDFe") into a file of its own in "TempData" beside the executable (TempDataFile) and printed
// on the configured printer, then shown in the preview, only when it is the document of that key.
class TdmPrincipalPrint : public PrintRequest
{
public:
    explicit TdmPrincipalPrint(const TdmPrincipalSettings &settings) : m_settings(settings) {}

    // `FKey` is the 44-digit access key; `FTipo` "DANFE", "EVENTO" or "INUTILIZACAO" in any
    // letter case (any other kind does nothing). The issuer's CNPJ and the period come from the
    // key. Failures raise to the caller: a key of the wrong form, "TempData" that cannot be
    // created, the download, a download that is not the document of `FKey` (another one, or a
    // second one beside it: nothing is printed), the print. The downloaded file is removed once
    // the print is over, whether it printed or not.
    void Imprimir(const std::string &FKey, const std::string &FTipo) override;

    // The downloaded files' folder: "TempData/" in the executable's folder.
    static std::string tempDataFolder();

private:
    const TdmPrincipalSettings &m_settings;
};

} // namespace app
