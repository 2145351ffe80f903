#pragma once

// Reads one event XML: the event as sent (evento), the event with its registration (an evento
// followed by a retEvento, as a processed event file holds them), a batch return (retEnvEvento,
// one retEvento per event) or a single retEvento.

#include "fiscal/TInfEvento.h"
#include "fiscal/TRetInfEvento.h"
#include "fiscal/TSignature.h"
#include "fiscal/nfConversao.h"
#include "fiscal/nfLeitor.h"

#include <cstdint>
#include <string>

namespace fiscal
{

class TEventoNFe;
class IndexedReader;

class TRetEventoNFe
{
public:
    // Of the return as a whole; for a single retEvento, those of its infEvento.
    std::int32_t idLote = 0;
    std::string versao;
    TnfTipoAmbiente tpAmb{};
    std::string verAplic;
    std::int32_t cStat = 0;
    std::int32_t cOrgao = 0;
    std::string xMotivo;

    TLeitor Leitor;                    // its Arquivo is the input of LerXml
    TRetInfEventoCollection retEvento; // one entry per infEvento of the return
    TInfEvento InfEvento;              // the event as sent
    TSignature signature;              // the event's signature
    std::string XML;                   // not filled by the reader

    // Reads Leitor.Arquivo. False, with nothing read, when the text is not one whole, well-formed
    // XML document (XmlWholeness); false when it holds neither an event nor a return, or when a
    // field cannot be read (a date that is no date), and what was read before that stays.
    bool LerXml();

private:
    friend class TEventoNFe;
    // LerXml without its guard: a field that cannot be read raises.
    bool lerGrupos();
    void lerEvento(IndexedReader &L);
    void lerRetorno(IndexedReader &L);
};

} // namespace fiscal
