#pragma once

// The elements of an XML text, found in one pass, so that a reader can cut groups and read
// fields by name without searching the text again. Comments, CDATA sections, processing
// instructions and declarations are stepped over, so no search ever finds a tag inside them.
// Elements are numbered in document order; an element's descendants follow it, up to
// after(element). Number 0 stands for the whole text. Markup is read by scanMarkup, as every
// other reader of the fiscal XML reads it.
//
// The text is not copied: it must outlive the index. Damaged text is indexed as far as it
// goes: an element that is never closed is kept but never found as a group; a closing tag that
// closes nothing open is ignored. No input makes the index read past the end of the text. The
// same pass judges whether the text is one whole, well-formed document (wholeness()): a reader
// whose values decide or print something refuses one that is not.

#include "fiscal/XmlWholeness.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace fiscal
{

class XmlIndex
{
public:
    using Id = std::uint32_t;
    static constexpr Id None = 0xFFFFFFFFu;
    static constexpr Id Root = 0;

    explicit XmlIndex(std::string_view text);

    std::string_view text() const { return FTexto; }
    // Whether the text is one whole, well-formed document, and if not, why.
    const XmlWholeness &wholeness() const { return FInteireza; }
    Id count() const { return static_cast<Id>(FElementos.size()); }
    // The first number past the element and its descendants.
    Id after(Id e) const { return FElementos[e].depois; }
    std::string_view name(Id e) const;
    // From the start tag's "<" through the closing tag's ">" (the whole text for Root).
    std::string_view element(Id e) const;
    // The start tag, "<" through ">".
    std::string_view startTag(Id e) const;
    bool isClosed(Id e) const { return (FElementos[e].marcas & Fechado) != 0; }
    bool isEmptyTag(Id e) const { return (FElementos[e].marcas & Vazio) != 0; }

    // The first element named exactly `name` among `within` and its descendants, from `from`
    // on, that holds content (closed, not an empty-element tag); None when none. `previous`,
    // the entry found before `from` in a list, makes the next one quick to find.
    Id group(Id within, std::string_view name, Id from, Id previous = None) const;
    // The first element whose name begins with `prefix`, letter case included, anywhere; None
    // when none.
    Id firstWithPrefix(std::string_view prefix) const;
    // The first element named `name` in any letter case, anywhere, and the next one after `e`
    // of the same name: the elements of one name in document order, without visiting the
    // others. A name longer than eight bytes may also chain other names that begin alike and
    // are as long, so callers check the name of what they get.
    Id firstNamed(std::string_view name) const;
    Id nextSameName(Id e) const { return FElementos[e].proximoMesmoNome; }

    // Past the ">" of the first end tag named exactly `name`, in the order the text reads
    // (npos when there is none), as a reader that looks only for end tags would find it. False
    // when the index cannot tell: the text holds an end tag that closes no open element, or
    // one that never ends.
    bool firstEndTag(std::string_view name, std::size_t &end) const;

    // A field named `name` in `within`: the first element among `within` and its descendants
    // named so in any letter case, with or without a namespace prefix ("nfe:vNF" for "vNF"),
    // that is not written as an empty-element tag. Its raw content, when it is closed, runs up
    // to its closing tag, or to the first closing tag of a same-named element inside it, which
    // closes first. `element` is None when there is no such field.
    struct Field {
        Id element = None;
        bool prefixed = false; // found by its name without the prefix
        bool closed = false;
        std::string_view content;
    };
    Field field(Id within, std::string_view name) const;

    // The first child element of `parent` (Root: the elements at the top of the text) named
    // exactly `name`, after the child `previous` when one is given; None when there is none. Only
    // children are looked at, never their descendants: the places of a layout.
    Id child(Id parent, std::string_view name, Id previous = None) const;
    // The raw content of element `e`, between its start and end tags; empty for an empty-element
    // tag, and for one never closed.
    std::string_view content(Id e) const;

    // The raw value of attribute `name` (whole name) of element `e`'s start tag; false when
    // it has none, or its value is not quoted.
    bool attribute(Id e, std::string_view name, std::string_view &value) const;
    // The name of the first attribute of element `e`; empty when none.
    std::string_view firstAttribute(Id e) const;

private:
    // Longa: the start tag holds more than its name (attributes, blanks), so its end is sought
    // again when needed.
    enum Marca : std::uint8_t { Fechado = 1, Vazio = 2, Longa = 4 };

    // Thirty-two bytes: a document has an element every sixteen bytes or so, and the searches
    // walk these records.
    struct Elemento {
        std::uint64_t chaveCaixa = 0; // the name's first eight bytes, ASCII letters upper-cased
        // One bit per name (in any letter case) of the element and its descendants: a search
        // steps over every subtree that cannot hold the name, and a group without it at all
        // answers at once.
        std::uint32_t assinatura = 0;
        std::uint32_t inicio = 0;      // "<" of the start tag; the name follows it
        std::uint32_t fechamento = 0;  // "<" of the closing tag; past "/>" for an empty-element tag
        Id depois = 0;
        Id proximoMesmoNome = None;    // the next element of the name, in any letter case
        std::uint16_t tamanhoNome = 0; // names longer than this limit are cut short
        std::uint8_t marcas = 0;
    };

    static_assert(sizeof(Elemento) == 32);

    // Past the ">" of the element's start tag.
    std::size_t fimDaAbertura(const Elemento &el) const;

    // The first element of each name (in any letter case, told apart by the name's first
    // eight bytes and its length), from which the elements of that name are chained: a search
    // in a large group, the whole text above all, walks that chain instead of the group.
    struct Nome {
        std::uint64_t chave = 0;
        Id primeiro = None;
        Id ultimo = None;
        std::uint32_t tamanho = 0;
    };

    Nome &nomeDe(std::uint64_t chave, std::size_t tamanho);
    const Nome *procuraNome(std::uint64_t chave, std::size_t tamanho) const;
    // Calls visita(e) for the elements named `nome` (any letter case) among `dentro` and its
    // descendants from `desde` on, in document order, until it returns true. `anterior`, an
    // element of that name before `desde`, lets the walk go on from its chain.
    template <typename F> void candidatos(Id dentro, Id desde, std::string_view nome, Id anterior, F &&visita) const;

    void indexar();
    // The first "<" from text[i] on (the text's size when none), judging the characters of the
    // text on the way.
    std::size_t proximaMarca(std::size_t i);
    // Reports the first character XML forbids in text[de, ate), when the text is whole so far.
    [[gnu::cold]] [[gnu::noinline]] void julgaTexto(std::size_t de, std::size_t ate);
    // Judges what stands from `de` to `ate` outside the root, before it when `antes`.
    void julgaForaDaRaiz(std::size_t de, std::size_t ate, bool antes);

    std::string_view FTexto;
    std::vector<Elemento> FElementos;
    std::vector<Nome> FNomes; // open addressing; its size a power of two
    std::vector<Id> FPrefixados; // the elements whose names carry a prefix, in document order
    std::size_t FQuantosNomes = 0;
    bool FFechoSolto = false; // an end tag closed nothing, or never ended
    XmlWholeness FInteireza;
};

} // namespace fiscal
