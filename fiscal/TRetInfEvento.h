#pragma once

// The tax authority's registration of one event, as its return states it.

#include "fiscal/ObjectList.h"
#include "fiscal/nfConversao.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace fiscal
{

class TRetchNFePendCollectionItem
{
public:
    std::string ChavePend;
};
using TRetchNFePendCollection = ObjectList<TRetchNFePendCollectionItem>;

class TRetInfEvento
{
public:
    std::string Id;          // Id attribute of the return's infEvento
    std::string NomeArquivo; // not set by the reader
    TnfTipoAmbiente tpAmb{};
    std::string verAplic;
    std::int32_t cOrgao = 0;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string chNFe;
    TnfTpEvento tpEvento{};
    std::string xEvento; // the authority's own name of the event
    std::int32_t nSeqEvento = 0;
    std::string CNPJDest; // the recipient's CNPJ, or its CPF when the return gives a CPF
    std::string emailDest;
    std::int32_t cOrgaoAutor = 0;
    platform::TDateTime dhRegEvento = 0;
    std::string nProt;
    TRetchNFePendCollection chNFePend;
    // The return's infEvento group as read. Kept in UTF-8 like every other text here: a copy in
    // a single-byte code page would lose characters it cannot hold.
    std::string XML;
};

class TRetInfEventoCollectionItem
{
public:
    TRetInfEvento RetInfEvento;
};
using TRetInfEventoCollection = ObjectList<TRetInfEventoCollectionItem>;

} // namespace fiscal
