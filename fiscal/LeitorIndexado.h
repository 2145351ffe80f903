#pragma once

// How the document readers walk an indexed XML text: the levels of TLeitor (level 0 is the
// whole text, level n the last group cut at level n, a failed cut leaving the level as it was
// and the current group empty) and its field readings, answered from an index of the
// elements built once. Lists are walked with proximo, which finds entry k after entry k - 1.

#include "fiscal/XmlIndex.h"
#include "fiscal/nfLeitor.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <array>
#include <string>
#include <string_view>

namespace fiscal
{

class LeitorIndexado
{
public:
    using Id = XmlIndex::Id;

    // The text must outlive the reader.
    explicit LeitorIndexado(std::string_view texto);

    const XmlIndex &indice() const { return FIndice; }

    // The first group `tag` inside level `nivel` - 1 becomes level `nivel` and the current
    // group; false (the current group empty, the level kept) when there is none.
    bool extrai(int nivel, std::string_view tag);
    // The next group `tag` after the one level `nivel` holds, inside level `nivel` - 1.
    bool proximo(int nivel, std::string_view tag);
    // Makes element `e` level `nivel` and the current group.
    void fixa(int nivel, Id e);
    // The whole text as the current group.
    void usarDocumento() { FAtual = XmlIndex::Raiz; }
    Id atual() const { return FAtual; }
    // The current group's text, start and end tags included; empty when there is none.
    std::string textoDoGrupo() const;

    // While set, CR LF pairs inside field values are dropped (the items of an NF-e).
    bool semCRLF = false;

    // The readings of rCampo, from the current group.
    std::string texto(std::string_view tag) const;                 // tcStr
    std::string bruto(std::string_view tag) const;                 // tcEsp
    std::int32_t inteiro(std::string_view tag) const;              // tcInt
    double numero(std::string_view tag) const;                     // the decimal kinds
    platform::Currency valor(std::string_view tag) const;          // the decimal kinds as an amount
    platform::TDateTime data(TnfTipoCampo tipo, std::string_view tag) const;
    FieldValue campo(TnfTipoCampo tipo, std::string_view tag) const;
    // The text of "CNPJ", or of "CPF" when that is blank.
    std::string cnpjCpf() const;

    // The value of attribute `nome` in the current group, from the first element named `tag`
    // on when one is given and present: the first start tag that carries it, un-escaped; ""
    // when none. A name "Elemento atributo" asks for the attribute written first in the
    // element's start tag ("Reference URI").
    std::string atributo(std::string_view nome, std::string_view tag = {}) const;

private:
    // The content of field `tag` without comments and CDATA wrapping, trimmed, references
    // kept: a view of the text when it is plain, else of a scratch buffer.
    std::string_view conteudo(std::string_view tag) const;

    XmlIndex FIndice;
    std::array<Id, TLeitor::NiveisMax + 1> FNiveis;
    Id FAtual = XmlIndex::Nenhum;
    mutable std::string FRascunho;
};

} // namespace fiscal
