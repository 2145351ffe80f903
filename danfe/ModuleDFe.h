#pragma once

#include <string>

// The door between the point-of-sale application and the fiscal printing machinery: fetch an
// authorised XML from the fiscal-document service's file route, and print an XML on disk. No
// state is kept between calls; each print builds its own components and releases them.
namespace danfe
{

// Fetches the authorised NF-e/NFC-e of `Key` from the service at `AURL` ("http://host:port", no
// trailing "/") into `OutFileName`, whose folder must exist. `CNPJ` is the issuer's (14 digits)
// and `AnoMes` the period ("YYYYMM"). True once the file is written. The reply replaces the
// file only when all of it arrived: a connection failure, an HTTP error status or a failed
// write raises platform::Exception and leaves an existing file as it was. A key, CNPJ or period
// of the wrong form and an address that is not http or https raise before any request.
bool DownloadXML(const std::string &AURL, const std::string &Key, const std::string &OutFileName,
                 const std::string &CNPJ, const std::string &AnoMes);

// The same for a kind of document: "DANFE" fetches the NF-e/NFC-e, "EVENTO" its event (any letter
// case). Any other kind has nothing to fetch: no request is made, the file is left alone and the
// answer is false.
bool DownloadXML(const std::string &AURL, const std::string &Key, const std::string &OutFileName,
                 const std::string &CNPJ, const std::string &AnoMes, const std::string &Tipo);

// How long a download may take: to open the connection, then for the whole reply, which ends
// there with "tempo esgotado" even when its bytes keep trickling in. The service may take a
// while to find an old month's file, but a peer that goes silent or trickles must not hold the
// till for longer.
struct DownloadTimeOuts {
    long ConnectMs = 15000;
    long ReadMs = 60000;
};

// The same within other time-outs than the defaults.
bool DownloadXML(const std::string &AURL, const std::string &Key, const std::string &OutFileName,
                 const std::string &CNPJ, const std::string &AnoMes, const std::string &Tipo,
                 const DownloadTimeOuts &TimeOuts);

// Prints the XML at `FilePath` on `Printer` (empty: the system's default; a name ending in ".pdf"
// prints into that file) through the templates in "report" beside the executable, with the logo
// "report/<Enterprise>.bmp" when that file exists. `Tipo` (any letter case): "DANFE" prints the
// receipt once and then shows the same prepared pages in the modal preview, returning when the
// preview is closed; "EVENTO" and
// "INUTILIZACAO" print the event or voiding report once. Any other kind prints nothing.
// Every failure raises: a file that cannot be read or holds no document of the kind, a missing
// template, a printer error (after which no preview is shown).
void ImprimirDanfe(const std::string &FilePath, const std::string &Printer, const std::string &Enterprise,
                   const std::string &Tipo);

// The same for a file downloaded by the access key `Chave`, printed only when it holds the one
// document asked for (requireAskedNFe, requireAskedEvent, requireAskedVoiding): otherwise, and
// when it holds no document of its kind, nothing is printed and platform::Exception says which
// key was asked for and what came.
void ImprimirDanfe(const std::string &FilePath, const std::string &Printer, const std::string &Enterprise,
                   const std::string &Tipo, const std::string &Chave);

// The logo path for a store: "<executable folder>report/<Enterprise>.bmp", or empty when the name
// holds a path separator and would lead the path out of "report".
std::string LogoPath(const std::string &Enterprise);
// The same under a given program folder (with its trailing "/"): the sale window, whose folder
// the tests move, shows the logo the receipt prints.
std::string LogoPath(const std::string &ExecutableFolder, const std::string &Enterprise);

} // namespace danfe
