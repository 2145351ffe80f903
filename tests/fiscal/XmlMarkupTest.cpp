#include "fiscal/XmlMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fiscal
{
namespace
{

using Kind = XmlMarkup::Kind;

struct MarkupCase {
    const char *texto;
    Kind tipo;
    std::size_t fim;
    bool completa;
    const char *nome; // a tag's name, a CDATA section's content
    bool longa;
};

const MarkupCase marcas[] = {
    {"<a>x", Kind::StartTag, 3, true, "a", false},
    {"<cUF >41", Kind::StartTag, 6, true, "cUF", true},
    {"<det\r\n nItem = \"1\"\t>", Kind::StartTag, 20, true, "det", true},
    {"<a x='1>2' y=\"'\">z", Kind::StartTag, 17, true, "a", true},
    {"<a/>", Kind::EmptyElementTag, 4, true, "a", false},
    {"<a />", Kind::EmptyElementTag, 5, true, "a", true},
    {"<a y=\"/>\"/>x", Kind::EmptyElementTag, 11, true, "a", true},
    {"<a x=\"1", Kind::StartTag, 7, false, "a", true},
    {"</vNF>", Kind::EndTag, 6, true, "vNF", false},
    {"</vNF >x", Kind::EndTag, 7, true, "vNF", false},
    {"</NFe\r\n  >x", Kind::EndTag, 10, true, "NFe", false},
    {"</a", Kind::EndTag, 3, false, "a", false},
    {"<!-- <a> -- </a> -->x", Kind::Comment, 20, true, "", false},
    {"<!-- <a>", Kind::Comment, 8, false, "", false},
    // A comment ends at the first "-->" after its "<!--": "<!-->" and "<!--->" open one.
    {"<!-->x-->y", Kind::Comment, 9, true, "", false},
    {"<!--->-->y", Kind::Comment, 9, true, "", false},
    {"<![CDATA[<a>]]]]>x", Kind::CData, 17, true, "<a>]]", false},
    {"<![CDATA[<a>", Kind::CData, 12, false, "<a>", false},
    {"<?pi <a>?>x", Kind::Instruction, 10, true, "", false},
    {"<?xml version=\"1.0\"?><a>", Kind::Instruction, 21, true, "", false},
    {"<?pi <a>", Kind::Instruction, 8, false, "", false},
    {"<!DOCTYPE a [<!ENTITY e \"<b>]>\"> <!-- ']> --> <?pi ]>?> ]><a>", Kind::Declaration, 58, true, "", false},
    {"<!DOCTYPE a SYSTEM 'x>y'><a>", Kind::Declaration, 25, true, "", false},
    {"<!DOCTYPE a [<!--> ]> -->]><a>", Kind::Declaration, 27, true, "", false},
    {"<!DOCTYPE a [<!---> ]> -->]><a>", Kind::Declaration, 28, true, "", false},
    {"<!DOCTYPE a [<!--> ]>", Kind::Declaration, 21, false, "", false},
    {"<!DOCTYPE a [<!ENTITY e \"x\">", Kind::Declaration, 28, false, "", false},
    {"<!ELEMENT a 'x>y", Kind::Declaration, 15, true, "", false},
    {"< a>", Kind::Stray, 1, true, "", false},
    {"<>", Kind::Stray, 1, true, "", false},
    {"<", Kind::Stray, 1, true, "", false},
};

TEST(XmlMarkup, EachKindEndsWhereXmlSays)
{
    for (const MarkupCase &c : marcas) {
        SCOPED_TRACE(c.texto);
        // The same markup after some text: positions count from the text's start.
        for (const std::string antes : {"", "xy"}) {
            const std::string texto = antes + c.texto;
            const XmlMarkup m = scanMarkup(texto, antes.size());
            EXPECT_EQ(m.kind, c.tipo);
            EXPECT_EQ(m.end, antes.size() + c.fim);
            EXPECT_EQ(m.complete, c.completa);
            EXPECT_EQ(m.kind == Kind::CData ? m.content : m.name, c.nome);
            EXPECT_EQ(m.longStartTag, c.longa);
        }
    }
}

} // namespace
} // namespace fiscal
