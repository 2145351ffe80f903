/*
 * Tests scanMarkup, which takes a text and the offset of a "<" in it and reports the markup there.
 * It gives the markup's kind and where it ends, whether the text's end cuts it short, its name or
 * CDATA content, whether a start tag holds more than its name, and any flaw that makes it markup
 * XML does not allow. The first test covers where each kind ends, the second where flaws are
 * found.
 */
#include "fiscal/XmlMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fiscal
{
namespace
{

using Kind = XmlMarkup::Kind;

// fim counts from the markup's "<", and for markup the text cuts short it is the text's length.
// longa is set only for start and empty-element tags that hold more than their name, even a single
// blank.
struct MarkupCase {
    const char *texto;
    Kind tipo;
    std::size_t fim;
    bool completa;
    const char *nome; // a tag's name, a CDATA section's content
    bool longa;
};

// A CDATA section ends at its first "]]>", so in "<![CDATA[<a>]]]]>x" the content is "<a>]]" and
// the end is 17. Inside a DOCTYPE's brackets, quoted strings, comments and instructions hide "]>",
// while other declarations end at their first ">" even inside quotes, as "<!ELEMENT a 'x>y" ending
// at 15 shows. A stray "<" ends right after itself.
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
    {"<", Kind::Stray, 1, false, "", false},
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
            // CData compares its content, other kinds their name; comments, instructions,
            // declarations and a stray "<" expect an empty name.
            EXPECT_EQ(m.kind == Kind::CData ? m.content : m.name, c.nome);
            EXPECT_EQ(m.longStartTag, c.longa);
        }
    }
}

// Markup that XML does not allow is told where it breaks, and still ends where it ended before it
// was judged: a ">" inside a quoted value hides nothing, so the index around it stays the same.
TEST(XmlMarkup, AFlawIsFoundWhereItBreaksAndMovesNoEnd)
{
    using Flaw = XmlMarkup::Flaw;
    // fim is where the markup ends and onde the offset of the first character that breaks it, both
    // counted from the text's start.
    struct Caso {
        const char *texto;
        Kind tipo;
        std::size_t fim;
        Flaw falha;
        std::size_t onde;
    };
    // In "<a b=1>2'>'>x" the unquoted value stops at its first ">", so the tag ends at 7 and is
    // flagged at 5, where a quote was due. In "<a b\"1>2\">x" the missing "=" is flagged at 4, but
    // the quoted value still hides its ">", so the tag ends at 10.
    const Caso casos[] = {
        {"<a b='1>2'>x", Kind::StartTag, 11, Flaw::None, 0},
        {"<a b\"1>2\">x", Kind::StartTag, 10, Flaw::NoEquals, 4},
        {"<a b=1>2'>'>x", Kind::StartTag, 7, Flaw::Unquoted, 5},
        {"<a b='1' b='>'/>x", Kind::EmptyElementTag, 16, Flaw::Repeated, 9},
        {"<a b='1'c='>'/>x", Kind::EmptyElementTag, 15, Flaw::NoBlank, 8},
        {"<a <b='>'>x", Kind::StartTag, 10, Flaw::LessThan, 3},
        {"<a b='<>'>x", Kind::StartTag, 10, Flaw::LessThanInValue, 6},
        {"<a / >x", Kind::StartTag, 6, Flaw::Unexpected, 3},
        {"<1a>x", Kind::StartTag, 4, Flaw::ElementName, 1},
        {"</a b>x", Kind::EndTag, 6, Flaw::Unexpected, 4},
        {"<?1?>x", Kind::Instruction, 5, Flaw::Instruction, 2},
        {"<!ELEMENT a>x", Kind::Declaration, 12, Flaw::UnknownDeclaration, 0},
        {"<!DOCTYPE a [<!ELEMENT a ]>]>x", Kind::Declaration, 27, Flaw::DocumentType, 25},
        {"<!DOCTYPE a [ \"]>\" ]>x", Kind::Declaration, 21, Flaw::DocumentType, 14},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        const XmlMarkup m = scanMarkup(c.texto, 0);
        EXPECT_EQ(m.kind, c.tipo);
        EXPECT_EQ(m.end, c.fim);
        // Every case here is complete: the flaws checked are those of whole markup.
        EXPECT_TRUE(m.complete);
        EXPECT_EQ(m.flaw, c.falha);
        // flawAt is checked only when a flaw is expected; for UnknownDeclaration it points at the
        // "<" itself, offset 0.
        if (c.falha != Flaw::None) {
            EXPECT_EQ(m.flawAt, c.onde);
        }
    }
}

} // namespace
} // namespace fiscal
