#pragma once

// An NF-e event as its author sent it (a cancellation, a correction letter, a recipient's
// acknowledgement and the other event types) with its detail, held as plain records whose member
// names are the tags of the event layout. The event reader fills them; the event report reads them.

#include "fiscal/ObjectList.h"
#include "fiscal/nfConversao.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace fiscal
{

// The recipient of the document an event refers to.
class TDestinatario
{
public:
    std::string UF;
    std::string CNPJCPF;
    std::string idEstrangeiro;
    std::string IE;
};

// One item of a request to extend the deadline of goods under a suspension.
class TitemPedidoCollectionItem
{
public:
    platform::Currency qtdeItem;
    std::int32_t numItem = 0;
};
using TitemPedidoCollection = ObjectList<TitemPedidoCollectionItem>;

class TDetEvento
{
public:
    // The legal conditions a correction letter must quote; they stand in for an empty text.
    static const std::string CondicaoUsoPadrao;

    std::string versao;
    std::string descEvento; // as written in the XML; the reader leaves it empty
    std::string xCorrecao;
    std::string nProt; // protocol of the document being cancelled
    std::string xJust;
    std::int32_t cOrgaoAutor = 0;
    TnfTipoAutor tpAutor{};
    std::string verAplic;
    platform::TDateTime dhEmi = 0;
    TnfTipoNFe tpNF{};
    std::string IE;
    TDestinatario dest;
    platform::Currency vNF;
    platform::Currency vICMS;
    platform::Currency vST;
    TitemPedidoCollection itemPedido; // not read from the XML
    std::string idPedidoCancelado;    // not read from the XML
    std::string chNFeRef;             // not read from the XML

    const std::string &xCondUso() const { return FCondUso; }
    // An empty text stores CondicaoUsoPadrao instead, so every loaded event carries the conditions.
    void setxCondUso(std::string Value);

private:
    std::string FCondUso;
};

class TInfEvento
{
public:
    std::string id; // Id attribute of infEvento
    TnfTipoAmbiente tpAmb{};
    std::string CNPJ; // the author's
    std::string chNFe;
    platform::TDateTime dhEvento = 0;
    TnfTpEvento tpEvento{};
    std::int32_t nSeqEvento = 0;
    std::string versaoEvento;
    TDetEvento detEvento;

    // The receiving authority; when none was given, the state code at the head of the key
    // (0 for an empty key).
    std::int32_t getcOrgao() const;
    void setcOrgao(std::int32_t Value) { FcOrgao = Value; }

    // Short name of tpEvento ("Cancelamento"); empty for a type without one.
    std::string getDescEvento() const;
    // The six-digit code of tpEvento ("110111").
    std::string getTipoEvento() const;
    // The title the event report prints for that type; "Não Definido" for a type without one.
    static std::string DescricaoTipoEvento(TnfTpEvento TipoEvento);

private:
    std::int32_t FcOrgao = 0;
};

} // namespace fiscal
