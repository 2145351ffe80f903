/*
 * Reads fields at their exact places in the layout. placeOf walks child steps by exact name from a
 * start element. Each typed reading passes the element it reached to one helper, which reads None
 * as an absent field and refuses an element that holds other elements.
 */
#include "fiscal/LayoutPlaces.h"

#include "fiscal/XmlText.h"
#include "fiscal/nfLeitor.h"
#include "platform/Exception.h"

namespace fiscal
{

namespace
{

FieldValue valor(const XmlIndex &ix, XmlIndex::Id e, TnfTipoCampo tipo, bool dropCrLf)
{
    // An absent field reaches convertField with no name and no content, which reads as empty text
    // or 0.
    if (e == XmlIndex::None)
        return convertField(tipo, {}, {}, dropCrLf);
    const std::string_view nome = ix.name(e);
    // A leaf element's after is e + 1; anything larger means ids of child elements lie inside e,
    // so e is a group, not a field.
    if (ix.after(e) > e + 1)
        throw platform::EConvertError("Tag <" + std::string(nome) + "> com elementos dentro");
    return convertField(tipo, nome, ix.content(e), dropCrLf);
}

} // namespace

XmlIndex::Id placeOf(const XmlIndex &ix, XmlIndex::Id from, std::initializer_list<std::string_view> path)
{
    XmlIndex::Id e = from;
    for (const std::string_view nome : path) {
        e = ix.child(e, nome);
        // Once a step misses, the walk stops with None: {"infAdic", "infCpl"} with no infAdic
        // gives None, and textAt then reads "".
        if (e == XmlIndex::None)
            break;
    }
    return e;
}

std::string textAt(const XmlIndex &ix, XmlIndex::Id e, bool dropCrLf)
{
    return valor(ix, e, tcStr, dropCrLf).asString();
}

std::int32_t integerAt(const XmlIndex &ix, XmlIndex::Id e, bool dropCrLf)
{
    return valor(ix, e, tcInt, dropCrLf).asInteger();
}

double numberAt(const XmlIndex &ix, XmlIndex::Id e, bool dropCrLf)
{
    // The decimal kind is fixed here, so every caller gets the same conversion whatever the field.
    return valor(ix, e, tcDe10, dropCrLf).asDouble();
}

platform::Currency amountAt(const XmlIndex &ix, XmlIndex::Id e, bool dropCrLf)
{
    return valor(ix, e, tcDe4, dropCrLf).asCurrency();
}

platform::TDateTime dateAt(const XmlIndex &ix, XmlIndex::Id e, TnfTipoCampo tipo)
{
    // Dates are never read with CR LF pairs dropped.
    return valor(ix, e, tipo, false).asDouble();
}

std::string attributeAt(const XmlIndex &ix, XmlIndex::Id e, std::string_view nome)
{
    std::string_view v;
    return ix.attribute(e, nome, v) ? xmltext::fieldText(v) : std::string();
}

} // namespace fiscal
