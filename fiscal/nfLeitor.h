#pragma once

// The text reader under every fiscal XML reader of the system. It cuts named groups out of the
// text, level by level (level 0 is the whole text, level n the last group cut at level n), and
// reads single fields of the current group by tag name, converting their content to the kind
// the caller asks for. Tags are found by the same reading of markup as the document readers'
// (XmlIndex): nothing inside a comment, a processing instruction, a declaration or a CDATA
// section is ever found, and tags hold blanks where XML allows them.
//
// Texts are UTF-8. Positions are 1-based byte positions. No input makes the reader read past
// the end of a text.

#include "fiscal/nfConversao.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace fiscal
{

class IndexedReader;

// The value of a field or attribute: a text, a 32-bit integer or a double (dates and times
// are doubles on the date-time scale). The readers take it in the reading they need.
class FieldValue
{
public:
    FieldValue() = default; // the empty text
    explicit FieldValue(std::string text) : value_(std::move(text)) {}
    explicit FieldValue(std::int32_t number) : value_(number) {}
    explicit FieldValue(double number) : value_(number) {}

    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isInteger() const { return std::holds_alternative<std::int32_t>(value_); }
    bool isNumber() const { return std::holds_alternative<double>(value_); }

    // A double reads in its shortest general form with the Brazilian decimal comma (1.0 is "1").
    std::string asString() const;
    // A text must spell a whole number (EConvertError otherwise); a double is rounded.
    std::int32_t asInteger() const;
    // A text is read with the Brazilian decimal comma (EConvertError when it is no number).
    double asDouble() const;
    // Rounded to the nearest ten-thousandth.
    platform::Currency asCurrency() const;
    // An integer or a double as a date-time; a text raises EConvertError.
    platform::TDateTime asDateTime() const;

private:
    std::variant<std::string, std::int32_t, double> value_;
};

class TLeitor
{
public:
    static constexpr int NiveisMax = 10;

    TLeitor();

    // The whole document text. A caller may replace it between cuts: the next level-1 cut
    // works on the new text.
    std::string Arquivo;
    // The current group: what rCampo, rCampoCNPJCPF and rAtributo read. Set by every rExtrai.
    std::string Grupo;

    // Level entry 0 mirrors Arquivo once a first cut was made (before, it is empty); entry n
    // holds the last group cut at level n. An index outside 0 .. 10 raises EListError.
    const std::string &Nivel(int index) const;

    // The file's lines, each followed by CR LF. The encoding comes from a byte-order mark;
    // without one, valid UTF-8 is taken as it is and anything else is read as Windows-1252.
    // Always true; a file that cannot be read raises platform::Exception.
    bool CarregarArquivo(const std::string &CaminhoArquivo);
    // The stream's whole text, as it stands.
    bool CarregarArquivo(std::istream &Stream);

    // Cuts group number `item` (1 for the first; 0 or below as 1) of `TagInicio` out of level
    // `nivel` - 1 and makes it level `nivel` and Grupo: the element of that name (letter case
    // included) closed by its own end tag; one that is never closed is no group. `TagFim` names
    // the closing tag when the start tag carries part of the key ("det nItem=\"3\"" closed by
    // "det"): the element's start tag must then begin with the key. Returns the group, start and
    // end tags included, or "" when absent; an absent group empties Grupo but leaves the level
    // entry as it was, so callers test the result before cutting deeper.
    // `nivel` outside 1 .. 10 raises EListError before anything changes.
    // The result is Grupo itself: the next cut replaces it.
    const std::string &rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim = {},
                               int item = 1);

    // The first field `TAG` of Grupo (tag matched in any letter case, attributes or not; an
    // empty-element tag never matches), read as `Tipo`. A stop tag found before the field makes
    // it absent. A field's comments and processing instructions are left out, its CDATA
    // unwrapped and each reference decoded once, whatever the kind. An absent or empty
    // field gives "" for the text kinds and 0 for the others. A field that is there but cannot
    // be read (never closed, or named with a namespace prefix, "nfe:vNF" for "vNF") raises
    // platform::EConvertError naming it. tcBoolStr, tcStrOrig and tcNumStr are not readable and
    // raise platform::Exception; dates and times whose parts are not decimal digits or that do
    // not exist, decimal numbers that are malformed or beyond 13 integer digits, and references
    // a number or a date cannot be read with (see convertField) raise platform::EConvertError.
    FieldValue rCampo(TnfTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada = {});

    // The text of "CNPJ", or of "CPF" when that is empty.
    std::string rCampoCNPJCPF(std::string_view TAGparada = {});

    // The value of attribute `Atributo` ("Id" or "Id=") of the first start tag of Grupo that
    // carries it, from the element named `Tag` onward when there is one ("Reference URI=" asks
    // for attribute URI written first in a Reference's start tag). Always a text; "" when absent.
    FieldValue rAtributo(std::string_view Atributo, std::string_view Tag = {});

    // Position of the last `SubStr` in `S`; 0 when none or when `SubStr` is empty.
    static int PosLast(std::string_view SubStr, std::string_view S);

private:
    // The reader of a text as indexed, from the last two texts searched (a level's text and
    // Grupo), kept while the text stays the same: a caller reads many fields of one group.
    struct Indexado;
    IndexedReader &indexado(const std::string &texto);

    std::array<std::string, NiveisMax + 1> FNivel; // entry 0 stays empty: Arquivo serves
    bool FCortou = false;
    std::array<std::shared_ptr<Indexado>, 2> FIndexados;
    std::size_t FProximoIndexado = 0;
};

// Position of attribute `Atributo` in `Grupo` at or after `Inicio`, found by its whole name
// (never as the end of a longer one): "Id=" is sought as given,
// "Id" as "Id=" and then as "Id " (for "Id = ..."). 0 when none or when `Atributo` is empty.
int PosAtributo(std::string_view Atributo, std::string_view Grupo, int Inicio);

// The value of a field of kind `Tipo` whose raw content (between its tags) is `raw`, as
// rCampo reads it: comments and processing instructions left out, CDATA unwrapped, every
// reference decoded once (whatever the kind: a number is read as XML spells it), blanks trimmed.
// With `dropCrLf` the raw content loses its CR LF pairs first.
// A number that is present but malformed, or beyond the layout's 13 integer digits, raises
// platform::EConvertError naming `TAG`; so does, for the integer, decimal and date kinds, a
// reference that names no character, one in an integer that spells anything but a digit, and a
// date that references made unreadable.
FieldValue convertField(TnfTipoCampo Tipo, std::string_view TAG, std::string_view raw, bool dropCrLf = false);
// The pieces of that conversion, on the trimmed content of a present field.
std::int32_t fieldInteger(std::string_view content);
double fieldNumber(std::string_view TAG, std::string_view content);
platform::TDateTime fieldDate(TnfTipoCampo Tipo, std::string_view content);
// The amount a number read from a field stands for, to the nearest ten-thousandth; the
// layout's largest amounts (13 integer digits) come back whole.
platform::Currency amountOf(double value);

} // namespace fiscal
