#pragma once

// The tax authority's return on voiding a range of NF-e or NFC-e numbers, and its reader. The
// voiding report prints it.

#include "fiscal/nfConversao.h"
#include "fiscal/nfLeitor.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace fiscal
{

class TinutNFe;

class TRetInutNFe
{
public:
    std::string versao;
    std::string Id; // Id of the request (inutNFe) when the text holds one
    TnfTipoAmbiente tpAmb{};
    std::string verAplic;
    TLeitor Leitor; // its Arquivo is the input of LerXml
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string xJust;
    std::int32_t cUF = 0;
    std::int32_t ano = 0;
    std::string CNPJ;
    std::int32_t Modelo = 0;
    std::int32_t Serie = 0;
    std::int32_t nNFIni = 0;
    std::int32_t nNFFin = 0;
    platform::TDateTime dhRecbto = 0;
    std::string nProt;

    // Reads Leitor.Arquivo: the return alone, the request alone (its infInut stands in for the
    // return) or a processed file holding both. False, with nothing read, when the text is not one
    // whole, well-formed XML document (XmlWholeness); false when it holds neither retInutNFe nor
    // infInut, or when a field cannot be read (a date that is no date), and what was read before
    // that stays.
    bool LerXml();

private:
    friend class TinutNFe;
    // LerXml without its guard: a field that cannot be read raises.
    bool lerGrupos();
};

} // namespace fiscal
