/*
 * Walks an indexed XML text by levels and reads fields from the current group. FNiveis holds the
 * element at each level, with level 0 the root, and FAtual is the current group. cut takes the
 * first group inside the level above, and next moves to a later entry after the one held, so a
 * list is read with one cut and then repeated next calls at the same level. Every field reading
 * goes through bruto, which asks the index for the raw content and raises on a field that cannot
 * be read. Plain content is trimmed and converted here; anything else goes through xmltext or
 * convertField. Searches treat the ids from an element up to after(element) as that element and
 * its contents.
 */
#include "fiscal/IndexedReader.h"

#include "fiscal/ObjectList.h"
#include "fiscal/XmlText.h"
#include "platform/Exception.h"

namespace fiscal
{

namespace
{

bool branco(char c)
{
    // Every control character and the space count as blank, so tabs, CR and LF are trimmed too;
    // the unsigned cast keeps bytes of 0x80 and above (parts of UTF-8 letters) from counting.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Trims blanks at both ends; an all-blank input gives an empty view.
std::string_view aparado(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && branco(s[b]))
        ++b;
    while (e > b && branco(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

IndexedReader::IndexedReader(std::string_view texto) : FIndice(texto)
{
    // Every level except 0 starts as None, so a next at a level never cut returns false instead of
    // searching from a meaningless id.
    FNiveis.fill(XmlIndex::None);
    FNiveis[0] = XmlIndex::Root;
}

bool IndexedReader::cut(int nivel, std::string_view tag)
{
    // FNiveis has NiveisMax + 1 entries, so NiveisMax is the last usable level; level 0 is the
    // root and is never replaced.
    if (nivel < 1 || nivel > TLeitor::NiveisMax)
        throwListIndexError(nivel);
    const Id dentro = FNiveis[static_cast<std::size_t>(nivel - 1)];
    const Id e = FIndice.group(dentro, tag, dentro);
    // FAtual takes the result even when it is None, so a failed cut empties the current group
    // while the level keeps its old element.
    FAtual = e;
    if (e == XmlIndex::None)
        return false;
    FNiveis[static_cast<std::size_t>(nivel)] = e;
    return true;
}

bool IndexedReader::next(int nivel, std::string_view tag)
{
    if (nivel < 1 || nivel > TLeitor::NiveisMax)
        throwListIndexError(nivel);
    const Id dentro = FNiveis[static_cast<std::size_t>(nivel - 1)];
    const Id anterior = FNiveis[static_cast<std::size_t>(nivel)];
    // Cleared before the early returns, so every failed next leaves no current group.
    FAtual = XmlIndex::None;
    // dentro is None when the level above was never cut; anterior is None when this level never
    // was.
    if (dentro == XmlIndex::None || anterior == XmlIndex::None)
        return false;
    // The search starts past everything the previous entry holds, so an element of the same name
    // nested inside it is not taken for the next entry.
    const Id e = FIndice.group(dentro, tag, FIndice.after(anterior), anterior);
    FAtual = e;
    if (e == XmlIndex::None)
        return false;
    // Replacing the held entry makes the following call start after this one: entry k is found
    // from entry k - 1.
    FNiveis[static_cast<std::size_t>(nivel)] = e;
    return true;
}

void IndexedReader::setLevel(int nivel, Id e)
{
    if (nivel < 1 || nivel > TLeitor::NiveisMax)
        throwListIndexError(nivel);
    FNiveis[static_cast<std::size_t>(nivel)] = e;
    FAtual = e;
}

std::string IndexedReader::groupText() const
{
    if (FAtual == XmlIndex::None)
        return {};
    std::string_view t = FIndice.element(FAtual);
    // Only trailing blanks are removed; the text starts at the start tag.
    while (!t.empty() && branco(t.back()))
        t.remove_suffix(1);
    return std::string(t);
}

std::string_view IndexedReader::bruto(std::string_view tag, std::string_view parada) const
{
    const XmlIndex::Field f = FIndice.field(FAtual, tag);
    if (f.element == XmlIndex::None)
        return {};
    // Example: field(kind, "x", "y") on a group holding <y> before <x> reads "x" as absent.
    if (!parada.empty() && antes(parada, f.element))
        return {};
    // Checked only after the absence tests, so an absent or stopped field never raises.
    if (f.prefixed || !f.closed)
        ilegivel(tag, f);
    return f.content;
}

bool IndexedReader::antes(std::string_view parada, Id e) const
{
    const Id p = FIndice.field(FAtual, parada).element;
    // The comparison relies on ids following document order; an absent stop tag never stops the
    // field.
    return p != XmlIndex::None && p < e;
}

void IndexedReader::ilegivel(std::string_view tag, const XmlIndex::Field &f) const
{
    // Read as absent, either would be a value silently lost: a total of 0 on the receipt.
    if (f.prefixed)
        throw platform::EConvertError("Tag <" + std::string(tag) + "> com prefixo de espaço de nomes: " +
                                      std::string(FIndice.name(f.element)));
    throw platform::EConvertError("Tag <" + std::string(tag) + "> sem fechamento");
}

std::string IndexedReader::text(std::string_view tag) const
{
    const std::string_view b = bruto(tag);
    // Plain content is only trimmed; content with markup or references is decoded by fieldText.
    if (xmltext::isPlain(b, dropCrLf))
        return std::string(aparado(b));
    return xmltext::fieldText(b, dropCrLf);
}

std::string IndexedReader::raw(std::string_view tag) const
{
    return text(tag);
}

// Plain content, nearly every field, converts from the text itself; anything with markup or
// references is read as rCampo reads it.
std::int32_t IndexedReader::integer(std::string_view tag) const
{
    const std::string_view b = bruto(tag);
    if (xmltext::isPlain(b, dropCrLf))
        return fieldInteger(aparado(b));
    return convertField(tcInt, tag, b, dropCrLf).asInteger();
}

double IndexedReader::number(std::string_view tag) const
{
    const std::string_view b = bruto(tag);
    if (xmltext::isPlain(b, dropCrLf)) {
        const std::string_view c = aparado(b);
        // Empty content reads as 0 without reaching fieldNumber.
        return c.empty() ? 0.0 : fieldNumber(tag, c);
    }
    return convertField(tcDe2, tag, b, dropCrLf).asDouble();
}

platform::Currency IndexedReader::amount(std::string_view tag) const
{
    // An absent or empty amount, as many are, is no number to go through a double.
    const std::string_view b = bruto(tag);
    if (xmltext::isPlain(b, dropCrLf)) {
        const std::string_view c = aparado(b);
        return c.empty() ? platform::Currency() : amountOf(fieldNumber(tag, c));
    }
    return convertField(tcDe2, tag, b, dropCrLf).asCurrency();
}

platform::TDateTime IndexedReader::date(TnfTipoCampo tipo, std::string_view tag) const
{
    const std::string_view b = bruto(tag);
    if (xmltext::isPlain(b, dropCrLf)) {
        const std::string_view c = aparado(b);
        return c.empty() ? 0.0 : fieldDate(tipo, c);
    }
    return convertField(tipo, tag, b, dropCrLf).asDouble();
}

FieldValue IndexedReader::field(TnfTipoCampo tipo, std::string_view tag, std::string_view stop) const
{
    // An absent or stopped field reaches convertField as empty content.
    return convertField(tipo, tag, bruto(tag, stop), dropCrLf);
}

std::string IndexedReader::cnpjCpf() const
{
    std::string r = text("CNPJ");
    // CPF is read only when CNPJ is blank after trimming; the CNPJ text itself is returned
    // untrimmed.
    if (aparado(r).empty())
        r = text("CPF");
    return r;
}

IndexedReader::Id IndexedReader::primeiroNomeado(std::string_view nome) const
{
    if (FAtual == XmlIndex::None)
        return XmlIndex::None;
    const XmlIndex &ix = FIndice;
    const Id fim = ix.after(FAtual);
    // The walk follows the same-name chain and stops at the first element past the group's end;
    // the exact name test keeps only exact matches.
    for (Id e = ix.firstNamed(nome); e != XmlIndex::None && e < fim; e = ix.nextSameName(e))
        if (e >= FAtual && ix.name(e) == nome)
            return e;
    return XmlIndex::None;
}

std::string IndexedReader::ownAttribute(std::string_view nome, std::string_view tag) const
{
    std::string_view v;
    const Id e = primeiroNomeado(tag);
    return e != XmlIndex::None && FIndice.attribute(e, nome, v) ? xmltext::fieldText(v) : std::string();
}

std::string IndexedReader::attribute(std::string_view nome, std::string_view tag) const
{
    if (FAtual == XmlIndex::None)
        return {};
    const XmlIndex &ix = FIndice;
    const Id fim = ix.after(FAtual);
    Id desde = FAtual;
    // When no element named `tag` is found, the search starts at the current group itself.
    if (!tag.empty()) {
        // Any element named so: the attribute is sought from its start tag on.
        if (const Id t = primeiroNomeado(tag); t != XmlIndex::None)
            desde = t;
    }
    // Split at the last space: "Reference URI" gives element "Reference" and attribute "URI".
    if (const std::size_t espaco = nome.rfind(' '); espaco != std::string_view::npos) {
        const std::string_view elemento = nome.substr(0, espaco);
        nome = nome.substr(espaco + 1);
        for (Id e = ix.firstNamed(elemento); e != XmlIndex::None && e < fim; e = ix.nextSameName(e)) {
            std::string_view v;
            // An element whose start tag carries URI but not as its first attribute is skipped.
            if (e >= desde && ix.name(e) == elemento && ix.firstAttribute(e) == nome && ix.attribute(e, nome, v))
                return xmltext::fieldText(v);
        }
        return {};
    }
    // Scans every element id from the start point to the end of the group, in document order, so
    // the first start tag carrying the attribute wins.
    for (Id e = desde; e < fim; ++e) {
        std::string_view v;
        if (e != XmlIndex::Root && ix.attribute(e, nome, v))
            return xmltext::fieldText(v);
    }
    return {};
}

} // namespace fiscal
