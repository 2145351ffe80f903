#pragma once

// Whether an XML text is one whole, well-formed document, as the pass that indexes its elements
// finds it: one root element, every element closed in the order it was opened, every comment,
// CDATA section, processing instruction and declaration closed, and nothing but blanks, comments
// and processing instructions around the root (a byte order mark and a document type may come
// before it); every tag, instruction and document type written as XML's syntax allows
// (XmlMarkup), and no character that XML forbids anywhere, in markup or text. A download cut
// short, markup that does not close as it opens, a tag a lenient reading would take apart
// otherwise than XML (an item without its number, an attribute of another element), or a control
// character a conversion would step over (a NUL in a total) must never be read as a whole
// document. References are not judged here.
//
// The pass reports what it meets; the flaw that comes first in the text is the one kept, and its
// reading error says what is missing and where.

#include "fiscal/XmlMarkup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal
{

class XmlWholeness
{
public:
    // The text the positions below count in; it must outlive this.
    explicit XmlWholeness(std::string_view text) : FTexto(text) {}

    bool whole() const { return FFalha == Falha::Nenhuma; }
    // Whether the first flaw is that the text ends inside markup (a tag, a comment...).
    bool endsInsideMarkup() const { return FFalha == Falha::AcabaDentro; }
    // The reading error, in the words the readers raise it with ("XML incompleto: sem
    // </ICMSTot> antes de </total> (linha 165, coluna 7)"); empty when the text is whole.
    std::string error() const;
    // Raises platform::Exception with error() when the text is not whole.
    void require() const;

    // " (linha L, coluna C)": where byte `at` of `text` stands, as the reading errors say it.
    static std::string place(std::string_view text, std::size_t at);

    // What the pass meets, each at the byte where it begins. `open` names the elements open
    // there, innermost first; the pass gives them only while whole() holds.
    void textOutsideRoot(std::size_t at, XmlMarkup::Kind kind);
    void secondRoot(std::size_t at, std::string_view name);
    void closesNothing(std::size_t at, std::string_view name);
    // An end tag of an element opened before those still open inside it.
    void closesOuter(std::size_t at, std::string_view name, std::vector<std::string_view> open);
    // Markup whose end never comes: the text ends inside it. `name` is a tag's name;
    // `insideSubset` says a document type ends inside its internal subset.
    void endsInside(std::size_t at, XmlMarkup::Kind kind, std::string_view name, bool insideSubset,
                    std::vector<std::string_view> open);
    void endsOpen(std::vector<std::string_view> open);
    void noElement();
    // Markup whose syntax XML does not allow, as the scan read it: its flaw at `at`, its kind, the
    // tag's name as written and the attribute the flaw concerns (XmlMarkup). Taken one by one,
    // so that the scan's result never leaves the registers of the pass that meets it.
    void malformed(XmlMarkup::Flaw flaw, std::size_t at, XmlMarkup::Kind kind, std::string_view tag,
                   std::string_view attribute);
    // Markup that stands where XML does not allow it: a "<" that opens nothing or a document type
    // inside the root element (XmlMarkup::Flaw), at byte `at`.
    void misplaced(std::size_t at, XmlMarkup::Flaw flaw);

private:
    enum class Falha : std::uint8_t {
        Nenhuma,
        SemElemento,
        AcabaAberto,
        AcabaDentro,
        FechaDeFora,
        FechaNada,
        SegundaRaiz,
        ForaDaRaiz,
        MalFormada,
    };

    // Keeps the flaw when it comes before any kept (the first reported, at the same place).
    bool primeira(Falha falha, std::size_t onde);
    std::string onde() const { return place(FTexto, FOnde); }
    // What is wrong with markup that is not well-formed.
    std::string defeito() const;

    std::string_view FTexto;
    Falha FFalha = Falha::Nenhuma;
    std::size_t FOnde = 0;
    XmlMarkup::Kind FMarca = XmlMarkup::Kind::Stray;
    XmlMarkup::Flaw FDefeito = XmlMarkup::Flaw::None;
    bool FNoSubconjunto = false;
    std::string_view FNome;
    std::string_view FAtributo;
    std::vector<std::string_view> FAbertos;
};

} // namespace fiscal
