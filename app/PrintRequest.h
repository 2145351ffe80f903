#pragma once

#include <string>

namespace app
{

// The road to a printed DANFE: the data module downloads the authorised XML of an access key
// from the fiscal-document service and prints it on the configured printer. The windows ask
// for a print through this, so that tests can record what was asked.
class PrintRequest
{
public:
    virtual ~PrintRequest() = default;

    // Prints the document of the 44-digit access key `FKey`; `FTipo` is "DANFE", "EVENTO" or
    // "INUTILIZACAO". Failures raise to the caller.
    virtual void Imprimir(const std::string &FKey, const std::string &FTipo) = 0;
};

// Stands in while this build has no DANFE printing: every request raises platform::Exception
// with UnavailableMessage, so the operator is told instead of seeing nothing happen.
PrintRequest &unavailablePrintRequest();

inline constexpr const char *UnavailableMessage =
    "A impressão do DANFE não está disponível nesta versão do PDV.";

} // namespace app
