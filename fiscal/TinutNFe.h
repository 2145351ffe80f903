#pragma once

// A request to void a range of NF-e or NFC-e numbers that will never be issued, with the
// authority's return, as the fiscal-document component holds it for the voiding report.

#include "fiscal/TRetInutNFe.h"
#include "fiscal/TSignature.h"
#include "fiscal/nfConversao.h"
#include "fiscal/nfLeitor.h"

#include <cstdint>
#include <string>

namespace fiscal
{

class TinutNFe
{
public:
    TLeitor Leitor; // after a load, its Arquivo holds the text loaded
    TnfTipoAmbiente tpAmb{};
    std::int32_t cUF = 0;
    std::int32_t ano = 0; // two digits in the layout
    std::string CNPJ;
    std::int32_t modelo = 0; // 55 or 65
    std::int32_t serie = 0;
    std::int32_t nNFIni = 0;
    std::int32_t nNFFin = 0;
    std::string xJust;
    std::string ID;     // Id attribute of infInut
    std::string Versao; // versao attribute as read from infInut
    TRetInutNFe RetInutNFe;
    TSignature signature;

    // Loads a voiding file (the encoding from its byte-order mark; without one UTF-8 when the
    // bytes are valid UTF-8, else Windows-1252) through LerXMLFromString. A file that cannot be
    // read gives false and changes nothing.
    bool LerXML(const std::string &CaminhoArquivo);

    // Reads the request part (the first infInut and the first signature of the text) into this
    // object and the return into RetInutNFe; the return's version is kept too, for the report.
    // Request members keep their earlier values when the text has no infInut, while RetInutNFe
    // is overwritten on every load. True when a return or a request was found. A text that is not
    // one whole, well-formed XML document (XmlWholeness: a download cut short, an empty text among
    // them) or with a field that cannot be read (a date that is no date) gives false and changes
    // nothing.
    bool LerXMLFromString(const std::string &AXML);
};

} // namespace fiscal
