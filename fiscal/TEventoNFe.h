#pragma once

// The events the fiscal-document component holds for its event report: each loaded event file
// adds one item with the event, its signature and its registration.

#include "fiscal/ObjectList.h"
#include "fiscal/TInfEvento.h"
#include "fiscal/TRetInfEvento.h"
#include "fiscal/TSignature.h"

#include <cstdint>
#include <string>

namespace fiscal
{

class TInfEventoCollectionItem
{
public:
    TInfEvento InfEvento;
    TSignature signature;
    TRetInfEvento RetInfEvento; // zeroed when the file carries no registration
};
using TInfEventoCollection = ObjectList<TInfEventoCollectionItem>;

class TEventoNFe
{
public:
    std::int32_t idLote = 0; // not set by loading
    TInfEventoCollection Evento;
    std::string Versao; // not set by loading

    // Loads an event file (the encoding from its byte-order mark; without one UTF-8 when the
    // bytes are valid UTF-8, else Windows-1252) through LerXMLFromString. A file that cannot be
    // read gives false and leaves Evento as it was.
    bool LerXML(const std::string &CaminhoArquivo);

    // Appends one item read from the text: the event, its signature and the FIRST registration
    // of the return (a batch return's further registrations are not kept). True when an event
    // or a return was found. A whole text with neither still appends a zeroed item and gives
    // false; a text that is not one whole, well-formed XML document (XmlWholeness: a download cut
    // short, an empty text among them) or with a field that cannot be read (a date that is no
    // date) gives false and appends nothing, so a half-read event never reaches the report.
    bool LerXMLFromString(const std::string &AXML);
};

} // namespace fiscal
