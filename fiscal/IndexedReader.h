#pragma once

// How the document readers walk an indexed XML text: the levels of TLeitor (level 0 is the
// whole text, level n the last group cut at level n, a failed cut leaving the level as it was
// and the current group empty) and its field readings, answered from an index of the
// elements built once. Lists are walked with next, which finds entry k after entry k - 1.

#include "fiscal/XmlIndex.h"
#include "fiscal/nfLeitor.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <array>
#include <string>
#include <string_view>

namespace fiscal
{

class IndexedReader
{
public:
    using Id = XmlIndex::Id;

    // The text must outlive the reader.
    explicit IndexedReader(std::string_view text);

    const XmlIndex &index() const { return FIndice; }

    // The first group `tag` inside level `level` - 1 becomes level `level` and the current
    // group; false (the current group empty, the level kept) when there is none. A level
    // outside 1 .. 10 raises EListError.
    bool cut(int level, std::string_view tag);
    // The next group `tag` after the one level `level` holds, inside level `level` - 1.
    bool next(int level, std::string_view tag);
    // Makes element `e` level `level` and the current group.
    void setLevel(int level, Id e);
    // The whole text as the current group.
    void useWholeText() { FAtual = XmlIndex::Root; }
    Id current() const { return FAtual; }
    // The current group's text, start and end tags included; empty when there is none.
    std::string groupText() const;

    // While set, CR LF pairs inside field values are dropped (the items of an NF-e).
    bool dropCrLf = false;

    // The readings of TLeitor::rCampo, from the current group, every one decoded before it is
    // converted (so raw text reads as text does). A field that is absent or empty reads as empty
    // text or 0; one that is there but cannot be read (never closed, or named with a namespace
    // prefix), or a number or date with a reference it cannot hold, raises
    // platform::EConvertError naming it.
    std::string text(std::string_view tag) const;           // tcStr
    std::string raw(std::string_view tag) const;            // tcEsp
    std::int32_t integer(std::string_view tag) const;       // tcInt
    double number(std::string_view tag) const;              // the decimal kinds
    platform::Currency amount(std::string_view tag) const;  // the decimal kinds as an amount
    platform::TDateTime date(TnfTipoCampo kind, std::string_view tag) const;
    // With a `stop` tag found before the field, the field reads as absent.
    FieldValue field(TnfTipoCampo kind, std::string_view tag, std::string_view stop = {}) const;
    // The text of "CNPJ", or of "CPF" when that is blank.
    std::string cnpjCpf() const;

    // The value of attribute `name` in the current group, from the first element named `tag`
    // on when one is given and present: the first start tag that carries it, un-escaped; ""
    // when none. A name "Element attribute" asks for the attribute written first in the
    // element's start tag ("Reference URI").
    std::string attribute(std::string_view name, std::string_view tag = {}) const;
    // The value of attribute `name` of the start tag of the first element named `tag` (exact
    // name) in the current group, un-escaped; "" when there is no such element or its tag lacks
    // the attribute. Another element's attribute of the name is never taken for it.
    std::string ownAttribute(std::string_view name, std::string_view tag) const;

private:
    // The raw content of field `tag`, empty when absent or stopped.
    std::string_view bruto(std::string_view tag, std::string_view parada = {}) const;
    // The first element named exactly `nome` among the current group and its descendants; None
    // when none.
    Id primeiroNomeado(std::string_view nome) const;
    // Whether field `parada` of the current group comes before element `e`.
    bool antes(std::string_view parada, Id e) const;
    // Raises the error of a field that is there but cannot be read.
    [[noreturn]] [[gnu::cold]] void ilegivel(std::string_view tag, const XmlIndex::Field &f) const;

    XmlIndex FIndice;
    std::array<Id, TLeitor::NiveisMax + 1> FNiveis;
    Id FAtual = XmlIndex::None;
};

} // namespace fiscal
