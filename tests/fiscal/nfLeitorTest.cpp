/*
 * Tests a reader that cuts tagged groups out of an XML text and reads typed fields and attributes
 * from them. TLeitor keeps the whole text in Arquivo, the current group in Grupo, and one group
 * per level through Nivel. rExtrai cuts a group for a level out of the level above it (level 1
 * comes from Arquivo) and stores the result in both Grupo and that level. rCampo, rAtributo and
 * rCampoCNPJCPF read whatever Grupo holds at the moment of the call. Table-driven cases compare
 * results with the FieldValue equality and printer defined here, and a seeded mutation pass walks
 * damaged documents to check that every cut stays a piece of its source.
 */
#include "fiscal/nfLeitor.h"
#include "fiscal/ObjectList.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fiscal
{

// Readable failures for the tables below.
void PrintTo(const FieldValue &v, std::ostream *os)
{
    // Checks text first, then integer. Every other kind prints through asString, which writes a
    // decimal comma, so 1.5 prints as "number 1,5".
    if (v.isText())
        *os << "text \"" << v.asString() << "\"";
    else if (v.isInteger())
        *os << "integer " << v.asInteger();
    else
        *os << "number " << v.asString();
}

// Two values are equal only when they hold the same kind. That is why the tables expect
// integer(0), not number(0), for an absent decimal or date.
bool operator==(const FieldValue &a, const FieldValue &b)
{
    // A text and an integer with the same spelling, such as "5" and 5, are unequal here.
    if (a.isText() != b.isText() || a.isInteger() != b.isInteger())
        return false;
    if (a.isText())
        return a.asString() == b.asString();
    if (a.isInteger())
        return a.asInteger() == b.asInteger();
    // The doubles are compared exactly, so an expected decimal must be the same double the reader
    // produces, e.g. number(50.8) for "50.80".
    return a.asDouble() == b.asDouble();
}

namespace
{

// Short builders for the three held kinds, used by the expectation tables.
FieldValue text(const char *s)
{
    return FieldValue(std::string(s));
}
FieldValue integer(std::int32_t n)
{
    return FieldValue(n);
}
FieldValue number(double d)
{
    return FieldValue(d);
}

// Fills both Arquivo and Grupo with the same text so that the field readers, which read Grupo,
// work without a prior rExtrai.
TLeitor leitorSobre(const std::string &xml)
{
    TLeitor leitor;
    leitor.Arquivo = xml;
    leitor.Grupo = xml;
    return leitor;
}

// --- Cutting groups --------------------------------------------------------------------------

struct CorteCase {
    const char *nome;
    const char *xml;
    // The text searched for as the start tag. It may carry an attribute key, as in "det
    // nItem=\"2\"", to pick one element of a list.
    const char *tagInicio;
    // The name of the closing tag. Every row that leaves this blank, or all blanks, closes with
    // the start tag's name.
    const char *tagFim;
    // Which occurrence to cut, counting from 1. Per the rows below, 0 and negative values act as
    // 1.
    int item;
    const char *esperado;
};

// In every row the expected text must also end up in Grupo and at level 1. An empty expectation
// means the group is not found.
const CorteCase cortes[] = {
    {"simple group", "<a><b>1</b></a>", "b", "", 1, "<b>1</b>"},
    {"tag names are trimmed", "<a><b>1</b></a>", "  b ", " ", 1, "<b>1</b>"},
    {"start tag with attributes", "<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><ide/></infNFe></NFe>", "infNFe",
     "", 1, "<infNFe Id=\"NFe1\" versao=\"4.00\"><ide/></infNFe>"},
    {"group names match case exactly", "<a><B>1</B></a>", "b", "", 1, ""},
    {"absent group", "<a><b>1</b></a>", "c", "", 1, ""},
    {"second of a list", "<l><i>1</i><i>2</i><i>3</i></l>", "i", "", 2, "<i>2</i>"},
    {"third of a list", "<l><i>1</i><i>2</i><i>3</i></l>", "i", "", 3, "<i>3</i>"},
    {"past the end of a list", "<l><i>1</i><i>2</i></l>", "i", "", 3, ""},
    {"item 0 is the first", "<l><i>1</i><i>2</i></l>", "i", "", 0, "<i>1</i>"},
    {"negative item is the first", "<l><i>1</i><i>2</i></l>", "i", "", -3, "<i>1</i>"},
    {"huge item ends quickly", "<l><i>1</i><i>2</i></l>", "i", "", INT_MAX, ""},
    {"keyed start tag found at its own position", "<det nItem=\"1\">a</det><det nItem=\"2\">b</det>",
     "det nItem=\"2\"", "det", 2, "<det nItem=\"2\">b</det>"},
    // Only the first group's text is searched for the start tag, so a key never reaches beyond it.
    {"keyed start tag beyond the first group", "<det nItem=\"1\">a</det><det nItem=\"2\">b</det>",
     "det nItem=\"2\"", "det", 1, ""},
    {"nested same-named groups are one element", "<a><a>1</a></a>", "a", "", 1, "<a><a>1</a></a>"},
    {"an element of another name is no group", "<x><det:a>v</det:a></x>", "det", "", 1, ""},
    // A group that is never closed is not found, at the start of the text or further in.
    {"unclosed group at the start", "<b>xyz", "b", "", 1, ""},
    {"unclosed group further in", "<a><b>xyz", "b", "", 1, ""},
    {"skipping to an unclosed group", "<b>1<b>2", "b", "", 2, ""},
    {"unclosed group after multibyte text", "<b>ç</b><b>2", "b", "", 2, ""},
    {"multibyte text around the group", "ção<b>é</b>ü", "b", "", 1, "<b>é</b>"},
    {"unclosed group before multibyte text", "<b>çãõ", "b", "", 1, ""},
    {"empty start tag finds nothing", "< a>1</ a>", "", "", 1, ""},
    {"blanks inside the group's tags", "<a><b\t>1</b\r\n></a>", "b", "", 1, "<b\t>1</b\r\n>"},
    {"group inside a processing instruction", "<?pi <b>1</b>?><a><b>2</b></a>", "b", "", 1, "<b>2</b>"},
    {"group inside a declaration", "<!DOCTYPE a [<!ENTITY e \"<b>1</b>\">]><a><b>2</b></a>", "b", "", 1,
     "<b>2</b>"},
    {"group inside CDATA", "<a><![CDATA[<b>1</b>]]><b>2</b></a>", "b", "", 1, "<b>2</b>"},
};

TEST(TLeitorRExtrai, CutsGroupsByTag)
{
    for (const CorteCase &c : cortes) {
        SCOPED_TRACE(c.nome);
        TLeitor leitor;
        leitor.Arquivo = c.xml;
        // Cuts from level 0, which is taken from Arquivo, into level 1.
        const std::string grupo = leitor.rExtrai(1, c.tagInicio, c.tagFim, c.item);
        EXPECT_EQ(grupo, c.esperado);
        EXPECT_EQ(leitor.Grupo, c.esperado);
        // Level 0 mirrors Arquivo after every cut, whether it succeeds or not.
        EXPECT_EQ(leitor.Nivel(0), c.xml);
        // Level 1 is checked only on success, because a failed cut leaves the level entry as it
        // was before.
        if (*c.esperado) {
            EXPECT_EQ(leitor.Nivel(1), c.esperado);
        }
    }
}

TEST(TLeitorRExtrai, GroupEndsAtItsClosingTagWithoutTrailingBlanks)
{
    TLeitor leitor;
    leitor.Arquivo = "<a>\r\n  <b>\r\n 1 \r\n</b>  \r\n</a>";
    // The cut stops right after "</b>", so the blanks and line break that follow are left out,
    // while those inside the group are kept.
    EXPECT_EQ(leitor.rExtrai(1, "b"), "<b>\r\n 1 \r\n</b>");
    leitor.Arquivo = "<b>  \r\n";
    // A start tag followed only by blanks has no closing tag, so nothing is cut.
    EXPECT_EQ(leitor.rExtrai(1, "b"), "");
}

TEST(TLeitorRExtrai, LevelsNestAndAFailedCutKeepsTheOlderGroup)
{
    TLeitor leitor;
    leitor.Arquivo = "<r><a><b>1</b></a><c><b>2</b></c></r>";

    // Level 1 now holds the c group. The level-2 cut that follows searches only that group, so it
    // finds "<b>2</b>" and not the first b in the document.
    EXPECT_EQ(leitor.rExtrai(1, "c"), "<c><b>2</b></c>");
    EXPECT_EQ(leitor.rExtrai(2, "b"), "<b>2</b>");
    EXPECT_EQ(leitor.Nivel(2), "<b>2</b>");

    // A failed cut empties Grupo and leaves the level entry as it was ...
    EXPECT_EQ(leitor.rExtrai(1, "zz"), "");
    // A failed cut still empties Grupo, even though the level entry is left alone.
    EXPECT_EQ(leitor.Grupo, "");
    EXPECT_EQ(leitor.Nivel(1), "<c><b>2</b></c>");
    // ... so a deeper cut made after it still reads the older group.
    EXPECT_EQ(leitor.rExtrai(2, "b"), "<b>2</b>");

    // A later cut at the same level replaces it.
    EXPECT_EQ(leitor.rExtrai(1, "a"), "<a><b>1</b></a>");
    // Level 1 now holds the a group, so the same level-2 cut finds its b.
    EXPECT_EQ(leitor.rExtrai(2, "b"), "<b>1</b>");

    // Cutting item 3 of a list of 2 leaves the level entry as the previous cut left it.
    leitor.Arquivo = "<l><i>1</i><i>2</i></l>";
    // Level 1 takes a new list cut from the new Arquivo. The two level-2 cuts after it read from
    // that list.
    EXPECT_EQ(leitor.rExtrai(1, "l"), "<l><i>1</i><i>2</i></l>");
    EXPECT_EQ(leitor.rExtrai(2, "i", "", 2), "<i>2</i>");
    EXPECT_EQ(leitor.rExtrai(2, "i", "", 3), "");
    // The failed cut of item 3 did not touch level 2, so it still holds item 2.
    EXPECT_EQ(leitor.Nivel(2), "<i>2</i>");
}

// Level 0 is refreshed from Arquivo at each cut, so a change to Arquivo between cuts is seen by
// the next cut.
TEST(TLeitorRExtrai, LevelZeroFollowsTheCurrentText)
{
    TLeitor leitor;
    leitor.Arquivo = "<a>1</a>";
    EXPECT_EQ(leitor.rExtrai(1, "a"), "<a>1</a>");
    leitor.Arquivo = "<a>2</a>";
    EXPECT_EQ(leitor.rExtrai(1, "a"), "<a>2</a>");
    EXPECT_EQ(leitor.Nivel(0), "<a>2</a>");
}

// rExtrai accepts levels 1 to 10 and Nivel accepts 0 to 10. Anything else raises EListError.
TEST(TLeitorRExtrai, LevelOutsideItsRangeIsRejectedBeforeAnythingChanges)
{
    TLeitor leitor;
    leitor.Arquivo = "<a>1</a>";
    leitor.Grupo = "antes";
    for (int nivel : {-1, 0, 11, 1000}) {
        SCOPED_TRACE(nivel);
        EXPECT_THROW(leitor.rExtrai(nivel, "a"), EListError);
        EXPECT_EQ(leitor.Grupo, "antes");
        // Level 0 stays empty, which shows that a rejected call never copied Arquivo into it.
        EXPECT_EQ(leitor.Nivel(0), "");
    }
    EXPECT_EQ(leitor.rExtrai(10, "a"), ""); // level 9 is still empty
    // Nivel has the same upper bound of 10 as rExtrai.
    EXPECT_THROW(leitor.Nivel(11), EListError);
    EXPECT_THROW(leitor.Nivel(-1), EListError);
}

// --- Reading fields --------------------------------------------------------------------------

struct CampoCase {
    const char *nome;
    const char *grupo;
    TnfTipoCampo tipo;
    const char *tag;
    // A stop tag. When it appears before the field, the field is read as absent.
    const char *parada;
    // The expected kind matters as much as the value, because equality compares kinds too.
    FieldValue esperado;
};

// Per the rows below: tcStr and tcEsp trim and decode their text; field tags match in any case,
// unlike group tags; an absent text reads as empty text, and an absent number or date reads as
// integer(0); tcInt keeps only the digits, so "-7" gives 7 and "4.50" gives 450; and a date-time
// drops its offset.
const CampoCase campos[] = {
    {"text, trimmed and un-escaped", "<x><nome> Ana &amp; Bia </nome></x>", tcStr, "nome", "",
     text("Ana & Bia")},
    {"raw text is decoded too", "<x><nome> Ana &amp; Bia &#x41; </nome></x>", tcEsp, "nome", "",
     text("Ana & Bia A")},
    {"control characters trimmed", "<x><v>\r\n\t 7 \r\n</v></x>", tcStr, "v", "", text("7")},
    {"letter case kept in the content", "<x><nome>Maçã Verde</nome></x>", tcStr, "NOME", "",
     text("Maçã Verde")},
    {"absent text", "<x><a>1</a></x>", tcStr, "nome", "", text("")},
    {"absent raw text", "<x><a>1</a></x>", tcEsp, "nome", "", text("")},
    {"field with attributes", "<x><nome a=\"1\">Ana</nome></x>", tcStr, "nome", "", text("Ana")},
    {"blanks inside the field's tags", "<x><v >5</v\n></x>", tcInt, "v", "", integer(5)},
    {"blank before > of the end tag", "<x><vNF>50.80</vNF ></x>", tcDe2, "vNF", "", number(50.8)},
    {"empty-element field is absent", "<x><nome/></x>", tcStr, "nome", "", text("")},
    {"empty-element field before the field", "<x><v/><v>5</v></x>", tcInt, "v", "", integer(5)},
    {"stray closing tag before the field", "</v><v>5</v>", tcInt, "v", "", integer(5)},
    {"first occurrence at any depth", "<a><b><v>1</v></b><v>2</v></a>", tcInt, "v", "", integer(1)},
    {"tag matched in any case", "<x><vbc>10.50</vbc></x>", tcDe2, "vBC", "", number(10.5)},
    {"stop tag before the field", "<a><stop>1</stop><v>5</v></a>", tcInt, "v", "stop", integer(0)},
    {"stop tag after the field", "<a><v>5</v><stop>1</stop></a>", tcInt, "v", "stop", integer(5)},
    {"absent stop tag", "<a><v>5</v></a>", tcInt, "v", "stop", integer(5)},
    {"integer with leading zeros", "<v>0042</v>", tcInt, "v", "", integer(42)},
    {"integer drops its sign", "<v>-7</v>", tcInt, "v", "", integer(7)},
    {"integer drops separators", "<v>4.50</v>", tcInt, "v", "", integer(450)},
    {"integer that does not fit", "<v>35190512345678000199650010000000011000000017</v>", tcInt, "v", "",
     integer(0)},
    {"integer without digits", "<v>abc</v>", tcInt, "v", "", integer(0)},
    {"absent integer", "<x/>", tcInt, "v", "", integer(0)},
    {"decimal with point", "<v>1.5</v>", tcDe2, "v", "", number(1.5)},
    {"decimal with comma", "<v>1,5</v>", tcDe3, "v", "", number(1.5)},
    {"decimal kinds do not round", "<v>1.123456789</v>", tcDe2, "v", "", number(1.123456789)},
    {"tcDe4", "<v>0.0001</v>", tcDe4, "v", "", number(0.0001)},
    {"tcDe6", "<v>2.000001</v>", tcDe6, "v", "", number(2.000001)},
    {"tcDe10", "<v>3</v>", tcDe10, "v", "", number(3)},
    {"absent decimal", "<x/>", tcDe2, "v", "", integer(0)},
    {"date", "<d>2019-05-10</d>", tcDat, "d", "", number(platform::encodeDate(2019, 5, 10))},
    {"date-time drops its offset", "<d>2019-05-10T10:20:30-03:00</d>", tcDatHor, "d", "",
     number(platform::encodeDateTime(2019, 5, 10, 10, 20, 30))},
    {"time", "<h>10:20:30</h>", tcHor, "h", "", number(platform::encodeTime(10, 20, 30))},
    {"compact date", "<d>20190510</d>", tcDatCFe, "d", "", number(platform::encodeDate(2019, 5, 10))},
    {"compact time", "<h>102030</h>", tcHorCFe, "h", "", number(platform::encodeTime(10, 20, 30))},
    {"due date", "<d>10/05/2019</d>", tcDatVcto, "d", "", number(platform::encodeDate(2019, 5, 10))},
    {"compact date-time", "<d>20190510102030</d>", tcDatHorCFe, "d", "",
     number(platform::encodeDateTime(2019, 5, 10, 10, 20, 30))},
    {"absent date", "<x/>", tcDatHor, "d", "", integer(0)},
    {"empty date", "<d> </d>", tcDat, "d", "", integer(0)},
};

TEST(TLeitorRCampo, ReadsEachFieldKind)
{
    for (const CampoCase &c : campos) {
        SCOPED_TRACE(c.nome);
        TLeitor leitor = leitorSobre(c.grupo);
        // rCampo reads from the Grupo that leitorSobre set. The stop tag is passed as given, and
        // an empty one means no stop.
        EXPECT_EQ(leitor.rCampo(c.tipo, c.tag, c.parada), c.esperado);
    }
}

// These kinds raise a plain platform::Exception, not a conversion error. The message upper-cases
// the trimmed tag name and appends the content as written, e.g. " ok " with "true" gives "Tag <OK>
// com conteúdo inválido. true".
TEST(TLeitorRCampo, UnsupportedKindsAlwaysRaiseWithTheExactMessage)
{
    struct Case {
        const char *grupo;
        TnfTipoCampo tipo;
        const char *tag;
        const char *mensagem;
    };
    const Case cases[] = {
        {"<x><ok>true</ok></x>", tcBoolStr, " ok ", "Tag <OK> com conteúdo inválido. true"},
        {"<x><s> a &amp; b </s></x>", tcStrOrig, "s", "Tag <S> com conteúdo inválido. a &amp; b"},
        {"<x/>", tcNumStr, "vProd", "Tag <VPROD> com conteúdo inválido. "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mensagem);
        TLeitor leitor = leitorSobre(c.grupo);
        try {
            leitor.rCampo(c.tipo, c.tag);
            ADD_FAILURE() << "no exception";
        } catch (const platform::EConvertError &) {
            // EConvertError is caught first, so that a conversion error is told apart from the
            // plain Exception this test expects.
            ADD_FAILURE() << "a conversion error instead of the plain exception";
        } catch (const platform::Exception &e) {
            // The content part of the message keeps the undecoded "&amp;" and the empty content of
            // an absent tag.
            EXPECT_STREQ(e.what(), c.mensagem);
        }
    }
}

TEST(TLeitorRCampo, UnreadableDatesAndTimesRaiseConversionErrors)
{
    struct Case {
        const char *conteudo;
        TnfTipoCampo tipo;
    };
    // Each content is malformed for its kind, or names a day, hour or month that does not exist.
    // Every one must raise EConvertError, never read as 0.
    const Case cases[] = {
        {"2019-05-10", tcDatHor},  // no time characters
        {"2019-02-30", tcDat},     // no such day
        {"abcd-ef-gh", tcDat},     // not digits
        {"2019-5-1", tcDat},       // too short at the positions
        {"25:00:00", tcHor},       // no such hour
        {"10/13/2019", tcDatVcto}, // no such month
        {"201905", tcDatCFe},      {"1020", tcHorCFe}, {"201905101020", tcDatHorCFe},
        {"2024-$A-01", tcDat},     // a hexadecimal part
        {"2024- 1-01", tcDat},     // a blank in a part
        {"2024-+1-01", tcDat},     // a sign in a part
        {"$7E8-01-01", tcDat},     {"1$A:00:00", tcHor}, {"2024$A01", tcDatCFe},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conteudo);
        // Each content is wrapped in a d element. Because leitorSobre sets Grupo too, rCampo can
        // read it directly.
        TLeitor leitor = leitorSobre(std::string("<d>") + c.conteudo + "</d>");
        EXPECT_THROW(leitor.rCampo(c.tipo, "d"), platform::EConvertError);
    }
}

TEST(TLeitorRCampoCNPJCPF, TakesTheCNPJElseTheCPF)
{
    struct Case {
        const char *grupo;
        const char *parada;
        const char *esperado;
    };
    // From the rows: the CNPJ is taken first; a blank CNPJ falls back to the CPF; neither one
    // gives an empty text; and a stop tag ahead of both makes both absent.
    const Case cases[] = {
        {"<emit><CNPJ>12345678000195</CNPJ><CPF>11122233344</CPF></emit>", "", "12345678000195"},
        {"<emit><CPF>11122233344</CPF></emit>", "", "11122233344"},
        {"<emit><CNPJ> </CNPJ><CPF>11122233344</CPF></emit>", "", "11122233344"},
        {"<emit><xNome>A</xNome></emit>", "", ""},
        {"<emit><stop/><STOP><CNPJ>1</CNPJ><CPF>2</CPF></emit>", "stop", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grupo);
        TLeitor leitor = leitorSobre(c.grupo);
        // The stop tag is passed on to both field lookups.
        EXPECT_EQ(leitor.rCampoCNPJCPF(c.parada), c.esperado);
    }
}

// Comments are invisible to every search and CDATA sections are unwrapped wherever a field is.
TEST(TLeitorComentariosECData, NothingInsideACommentIsFound)
{
    // The commented copies of total and dest come before, or after, the real groups. Only the
    // uncommented total may be found.
    TLeitor leitor;
    leitor.Arquivo = "<NFe><!--<total><vNF>0.01</vNF></total>--><total><vNF>10.00</vNF></total>"
                     "<!-- <dest><xNome>X</xNome></dest> --></NFe>";
    EXPECT_EQ(leitor.rExtrai(1, "total"), "<total><vNF>10.00</vNF></total>");
    // rExtrai has just put the total group into Grupo, so this reads the real vNF inside it, not
    // the commented 0.01.
    EXPECT_EQ(leitor.rCampo(tcDe2, "vNF"), number(10));
    // dest appears only inside a comment, so the cut finds nothing.
    EXPECT_EQ(leitor.rExtrai(1, "dest"), "");

    struct Case {
        const char *nome;
        const char *grupo;
        TnfTipoCampo tipo;
        FieldValue esperado;
    };
    // Per the rows: a comment or processing instruction inside a field's content is dropped from
    // the value; CDATA content is kept verbatim and never decoded; and the blanks around a CDATA
    // section are trimmed while those inside it stay.
    const Case cases[] = {
        {"commented field before the real one", "<g><!--<v>0.01</v>--><v>5</v></g>", tcDe2, number(5)},
        {"only a commented field", "<g><!--<v>0.01</v>--></g>", tcDe2, integer(0)},
        {"field inside a processing instruction", "<g><?pi <v>9</v>?><v>3</v></g>", tcInt, integer(3)},
        {"processing instruction inside the content", "<g><v>A<?pi x?>B</v></g>", tcStr, text("AB")},
        {"field inside a declaration", "<!DOCTYPE g [<!ENTITY e \"<v>9</v>\">]><g><v>3</v></g>", tcInt,
         integer(3)},
        {"comment inside the content", "<g><v>1<!-- x -->2</v></g>", tcStr, text("12")},
        {"CDATA kept verbatim", "<g><v><![CDATA[A&amp;B <x>]]></v></g>", tcStr, text("A&amp;B <x>")},
        {"CDATA in raw text", "<g><v><![CDATA[A&B]]></v></g>", tcEsp, text("A&B")},
        {"CDATA around a number", "<g><v><![CDATA[12.50]]></v></g>", tcDe2, number(12.5)},
        {"field inside CDATA is text", "<g><w><![CDATA[<v>9</v>]]></w><v>3</v></g>", tcInt, integer(3)},
        {"CDATA keeps its blanks, text around it is trimmed", "<g><v> <![CDATA[ a ]]> </v></g>", tcStr,
         text(" a ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TLeitor l = leitorSobre(c.grupo);
        // Each case is read under the same field name v, and only the kind differs.
        EXPECT_EQ(l.rCampo(c.tipo, "v"), c.esperado);
    }
}

TEST(TLeitorReferencias, EachReferenceIsDecodedOnceInOnePass)
{
    struct Case {
        const char *conteudo;
        const char *esperado;
    };
    // Per the rows: each reference is decoded once, so "&amp;lt;" gives "&lt;"; only a lowercase x
    // marks hex; a reference without a semicolon, or one naming no character, stays as written;
    // some named references are decoded and others kept; decoded spaces at the ends are trimmed
    // like literal ones.
    const Case cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&amp;amp;", "&amp;"},
        {"&amp;#38;", "&#38;"},
        {"&#38;&#60;&#62;&#34;&#39;", "&<>\"'"},
        {"&#x26;&#X41;", "&&#X41;"},
        {"&lt;b&gt; &quot;q&quot; &apos;a&apos;", "<b> \"q\" 'a'"},
        {"P&#227;o &#x20AC;", "Pão €"},
        {"&#38G", "&#38G"},
        {"&#0; &#xD800; &#99999999;", "&#0; &#xD800; &#99999999;"},
        {"&nbsp; &eacute;&Ccedil;&atilde;", "&nbsp; éÇã"},
        {"&amp;eacute; &eacute", "&eacute; &eacute"},
        {"&#1;&#x1F;&#xFFFE;&#9;a", "&#1;&#x1F;&#xFFFE;\ta"},
        {"&#32;a&#32;", "a"},
        // Leading zeros of any number; a code beyond U+10FFFF names no character, however many
        // bits it takes.
        {"&#000000000000000000000000000000000000000049;&#x000000000000000000000000000000000000000041;", "1A"},
        {"&#1114112; &#x110000; &#4294967345; &#x100000041; &#18446744073709551665;",
         "&#1114112; &#x110000; &#4294967345; &#x100000041; &#18446744073709551665;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conteudo);
        TLeitor l = leitorSobre(std::string("<g><v>") + c.conteudo + "</v></g>");
        // Decoding is checked the same way for element text here and for an attribute value just
        // below.
        EXPECT_EQ(l.rCampo(tcStr, "v").asString(), c.esperado);
        // The same content placed in an attribute value must decode to the same text.
        TLeitor a = leitorSobre(std::string("<g x=\"") + c.conteudo + "\"/>");
        EXPECT_EQ(a.rAtributo("x").asString(), c.esperado);
    }
}

// A number, a date or a code is read as XML spells it: its references are decoded first, so
// "&#49;00" is 100, never the digits of the reference.
TEST(TLeitorReferencias, NumbersAndDatesAreDecodedBeforeTheyAreConverted)
{
    // Per the rows: references are decoded before conversion, and comments are dropped first. A
    // lone "&#32;" decodes to a blank, which reads as an empty date and so as integer(0).
    const struct {
        const char *conteudo;
        TnfTipoCampo tipo;
        FieldValue esperado;
    } cases[] = {
        {"&#49;00", tcInt, integer(100)},
        {"&#000000000049;0&#x000000031;", tcInt, integer(101)},
        {"&#x31;234", tcInt, integer(1234)},
        {"&#32;12&#10;", tcInt, integer(12)},
        {"1<!-- &#57; -->2", tcInt, integer(12)},
        {"50&#46;80", tcDe2, number(50.8)},
        {"&#x35;0,8&#48;", tcDe4, number(50.8)},
        {"&#45;1.5", tcDe10, number(-1.5)},
        {"&#50;019-05-10", tcDat, number(platform::encodeDate(2019, 5, 10))},
        {"2019-05-10T10&#58;20:30&#45;03:00", tcDatHor, number(platform::encodeDateTime(2019, 5, 10, 10, 20, 30))},
        {"&#x31;0:20:30", tcHor, number(platform::encodeTime(10, 20, 30))},
        {"&#32;", tcDatHor, integer(0)},
        {"&#000000000000000000000000000000000000000049;00", tcInt, integer(100)},
        {"&#x000000000000000000000000000000000000000035;0.8", tcDe2, number(50.8)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conteudo);
        TLeitor leitor = leitorSobre(std::string("<g><v>") + c.conteudo + "</v></g>");
        EXPECT_EQ(leitor.rCampo(c.tipo, "v"), c.esperado);
    }
}

// A reference that names no character, or one that puts into a number what the number cannot
// hold there, leaves no value to read: a conversion error naming the field, as a malformed
// number is.
TEST(TLeitorReferencias, AReferenceANumberCannotHoldFailsNamingTheField)
{
    // The message names the trimmed tag, so " nNF " appears as <nNF>. "referência inválida" marks
    // a reference that cannot be decoded for a numeric kind, and "número inválido" or "data
    // inválida" marks decoded text the kind cannot convert.
    const struct {
        const char *conteudo;
        TnfTipoCampo tipo;
        const char *mensagem;
    } cases[] = {
        {"&#0;5", tcInt, "Tag <nNF> com referência inválida: &#0;5"},
        {"&nbsp;5", tcInt, "Tag <nNF> com referência inválida: &nbsp;5"},
        {"&#X31;2", tcInt, "Tag <nNF> com referência inválida: &#X31;2"},
        {"5&0", tcDe2, "Tag <nNF> com referência inválida: 5&0"},
        {"&#xD800;1", tcDe4, "Tag <nNF> com referência inválida: &#xD800;1"},
        {"2019-05-10&#1;", tcDat, "Tag <nNF> com referência inválida: 2019-05-10&#1;"},
        {"1&#45;2", tcInt, "Tag <nNF> com número inválido: 1&#45;2"},
        {"&#x41;", tcInt, "Tag <nNF> com número inválido: &#x41;"},
        {"1&#32;2", tcInt, "Tag <nNF> com número inválido: 1&#32;2"},
        {"1&#x41;", tcDe2, "Tag <nNF> com número inválido: 1A"},
        {"20&#x41;9-05-10", tcDat, "Tag <nNF> com data inválida: 20&#x41;9-05-10"},
        {"&#4294967345;", tcInt, "Tag <nNF> com referência inválida: &#4294967345;"},
        {"&#x110000;1", tcDe2, "Tag <nNF> com referência inválida: &#x110000;1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conteudo);
        TLeitor leitor = leitorSobre(std::string("<g><nNF>") + c.conteudo + "</nNF></g>");
        try {
            // The blanks around the name check that the message uses the trimmed name.
            leitor.rCampo(c.tipo, " nNF ");
            ADD_FAILURE() << "read";
        } catch (const platform::EConvertError &e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
    }
    // A text keeps what it cannot decode as written.
    TLeitor texto = leitorSobre("<g><nNF>&#0;5 &nbsp;</nNF></g>");
    EXPECT_EQ(texto.rCampo(tcStr, "nNF").asString(), "&#0;5 &nbsp;");
}

TEST(TLeitorRAtributo, NamesAreMatchedWhole)
{
    struct Case {
        const char *grupo;
        const char *atributo;
        const char *tag;
        const char *esperado;
    };
    // An attribute name matches only whole: xId, xversao, x-versao and a.versao do not match Id or
    // versao. A name may include its element, as in "Reference URI=", and XReference does not
    // match it.
    const Case cases[] = {
        {"<infNFe xId=\"NFe999\" Id=\"NFe1\">", "Id", "", "NFe1"},
        {"<infNFe xId=\"NFe999\" Id=\"NFe1\">", "Id=", "infNFe", "NFe1"},
        {"<infNFe xId=\"NFe999\">", "Id", "", ""},
        {"<infNFe xversao=\"1.10\" versao=\"4.00\">", "versao", "infNFe", "4.00"},
        {"<infNFe xversao=\"1.10\">", "versao=", "", ""},
        {"<infNFe x-versao=\"1.10\" a.versao=\"2\" versao=\"4.00\">", "versao", "", "4.00"},
        {"<Reference URI=\"#NFe1\">", "Reference URI=", "", "#NFe1"},
        {"<XReference URI=\"#NFe9\"><Reference URI=\"#NFe1\">", "Reference URI=", "", "#NFe1"},
        {"<a\tId=\"1\">", "Id", "", "1"},
        {"<!-- Id=\"9\" --><a Id=\"1\">", "Id", "", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grupo);
        TLeitor leitor = leitorSobre(c.grupo);
        // The tag argument, when given, says where to start the search. An empty tag searches from
        // the start of Grupo.
        EXPECT_EQ(leitor.rAtributo(c.atributo, c.tag).asString(), c.esperado);
    }
}

TEST(TLeitorRCampo, MalformedNumbersRaiseNamingTheField)
{
    // Every spelling must raise for every decimal kind. The message carries the trimmed tag name
    // and the content as written.
    for (const char *escrito : {"1e309", "NaN", "nan", "inf", "-Infinity", "0x10", "1.234,56", "1,2,3", "abc", "--1", "1e"}) {
        SCOPED_TRACE(escrito);
        TLeitor leitor = leitorSobre(std::string("<g><vNF>") + escrito + "</vNF></g>");
        for (TnfTipoCampo tipo : {tcDe2, tcDe3, tcDe4, tcDe6, tcDe10}) {
            try {
                leitor.rCampo(tipo, " vNF ");
                ADD_FAILURE() << "read";
            } catch (const platform::EConvertError &e) {
                EXPECT_EQ(std::string(e.what()), std::string("Tag <vNF> com número inválido: ") + escrito);
            }
        }
    }
    // Beyond the layout's 13 integer digits.
    TLeitor leitor = leitorSobre("<g><v>12345678901234</v><w>9999999999999.99</w><x>1e13</x></g>");
    EXPECT_THROW(leitor.rCampo(tcDe2, "v"), platform::EConvertError);
    EXPECT_THROW(leitor.rCampo(tcDe2, "x"), platform::EConvertError);
    // asCurrency holds four decimal places, so 9999999999999.99 × 10000 gives 99999999999999900
    // units.
    EXPECT_EQ(leitor.rCampo(tcDe2, "w").asCurrency().units(), 99999999999999900);
    // Absent and empty read 0 as ever.
    EXPECT_EQ(leitor.rCampo(tcDe2, "y"), integer(0));
    TLeitor vazio = leitorSobre("<g><v> </v><w/></g>");
    EXPECT_EQ(vazio.rCampo(tcDe2, "v"), integer(0));
    EXPECT_EQ(vazio.rCampo(tcDe2, "w"), integer(0));
}

// A field that is there but cannot be read raises, naming it, whatever kind is asked for; a
// stop tag before it still makes it absent.
TEST(TLeitorRCampo, PresentFieldThatCannotBeReadRaisesNamingIt)
{
    struct Case {
        const char *grupo;
        const char *mensagem;
    };
    // Per the rows: a field with no closing tag raises, whether the tag is missing, differs in
    // case, or appears only inside a comment. A name prefix on the field's own element also
    // raises, even when an unprefixed copy follows.
    const Case cases[] = {
        {"<x><vNF>5", "Tag <vNF> sem fechamento"},
        {"<x><vNF>5</VNF></x>", "Tag <vNF> sem fechamento"},
        {"<x><vNF>5<!-- </vNF> --></x>", "Tag <vNF> sem fechamento"},
        {"<x><nfe:vNF>5</nfe:vNF></x>", "Tag <vNF> com prefixo de espaço de nomes: nfe:vNF"},
        {"<x><nfe:VNF a=\"1\">5</nfe:VNF><vNF>6</vNF></x>", "Tag <vNF> com prefixo de espaço de nomes: nfe:VNF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grupo);
        for (TnfTipoCampo tipo : {tcStr, tcEsp, tcInt, tcDe2, tcDatHor}) {
            // A new reader is built for each kind, so each read starts from the same Grupo.
            TLeitor leitor = leitorSobre(c.grupo);
            try {
                leitor.rCampo(tipo, " vNF ");
                ADD_FAILURE() << "read as " << tipo;
            } catch (const platform::EConvertError &e) {
                EXPECT_STREQ(e.what(), c.mensagem);
            }
        }
    }
    // A stop tag before the unclosed field makes it absent, so it reads as 0 instead of raising.
    TLeitor parado = leitorSobre("<x><stop>1</stop><vNF>5</x>");
    EXPECT_EQ(parado.rCampo(tcDe2, "vNF", "stop"), integer(0));
    // Asked for by the whole name it is written with, a prefixed field reads.
    TLeitor inteiro = leitorSobre("<x><nfe:vNF>5</nfe:vNF></x>");
    // Asking with the prefix included matches the element's whole name, so it is read normally.
    EXPECT_EQ(inteiro.rCampo(tcDe2, "nfe:vNF"), number(5));
}

// A group is read as it stands when the field is read, however it came to change.
TEST(TLeitorRCampo, ReadsTheGroupAsItStandsNow)
{
    TLeitor leitor = leitorSobre("<g><v>1</v></g>");
    EXPECT_EQ(leitor.rCampo(tcInt, "v"), integer(1));
    // Index 6 is the '1' in "<g><v>1</v></g>". Changing that byte changes what the next read sees.
    leitor.Grupo[6] = '2';
    EXPECT_EQ(leitor.rCampo(tcInt, "v"), integer(2));
    // The copy gets its own Grupo, so setting it leaves the original's group at 2.
    TLeitor copia = leitor;
    copia.Grupo = "<g><v>3</v></g>";
    EXPECT_EQ(copia.rCampo(tcInt, "v"), integer(3));
    EXPECT_EQ(leitor.rCampo(tcInt, "v"), integer(2));
    // rExtrai replaces Grupo with a fresh cut from Arquivo, which still holds 1.
    ASSERT_EQ(leitor.rExtrai(1, "g"), "<g><v>1</v></g>");
    // Setting Grupo directly after a cut is seen by the next read.
    leitor.Grupo = "<g><v>4</v></g>";
    EXPECT_EQ(leitor.rCampo(tcInt, "v"), integer(4));
}

// --- Attributes and positions ----------------------------------------------------------------

TEST(TLeitorRAtributo, ReadsAttributeValues)
{
    struct Case {
        const char *nome;
        const char *grupo;
        const char *atributo;
        const char *tag;
        const char *esperado;
    };
    // versao appears twice: on nfeProc as 9.99 and on infNFe as 4.00. The tag argument picks which
    // one is read.
    const char *raiz = "<nfeProc versao=\"9.99\"><NFe><infNFe versao=\"4.00\" Id=\"NFe35\">";
    // Per the rows: either quote kind works, and the other kind may appear inside the value; a
    // value with no closing quote, or no quote at all, reads as empty; an absent tag falls back to
    // searching from the start; and names match case exactly.
    const Case cases[] = {
        {"name without equals", "<infNFe Id=\"NFe123\" versao=\"4.00\">", "Id", "", "NFe123"},
        {"name with equals", "<infNFe Id=\"NFe123\" versao=\"4.00\">", "Id=", "", "NFe123"},
        {"apostrophes", "<infNFe versao='4.00'>", "versao", "", "4.00"},
        {"taken after the tag when it also occurs before", raiz, "versao=", "infNFe", "4.00"},
        {"first occurrence without a tag", raiz, "versao=", "", "9.99"},
        {"absent tag gives the first occurrence", raiz, "versao=", "evento", "9.99"},
        {"blanks around the equals sign", "<a Id = \"abc\">", "Id", "", "abc"},
        {"un-escaped", "<a x=\"a &amp; b\">", "x", "", "a & b"},
        {"apostrophe before a double quote", "<a x='say \"hi\"'>", "x", "", "say \"hi\""},
        {"double quote before an apostrophe", "<a x=\"it's\">", "x", "", "it's"},
        {"names match case exactly", "<a ID=\"1\">", "Id", "", ""},
        {"absent", "<a y=\"1\">", "x", "", ""},
        {"empty name", "<a x=\"1\">", "  ", "", ""},
        {"empty value", "<a x=\"\" y=\"2\">", "x", "", ""},
        {"no closing quote", "<a x=\"abc", "x", "", ""},
        {"no quote at all", "<a x=abc>", "x", "", ""},
        {"at the very end", "<a x=", "x", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TLeitor leitor = leitorSobre(c.grupo);
        const FieldValue v = leitor.rAtributo(c.atributo, c.tag);
        // Every result is a text, even when it is empty.
        EXPECT_TRUE(v.isText());
        EXPECT_EQ(v.asString(), c.esperado);
    }
}

TEST(TLeitorPositions, PosLastAndPosAtributo)
{
    // PosLast gives the 1-based position of the last occurrence and 0 when there is none. "aa" in
    // "aaa" gives 2, so matches may overlap.
    EXPECT_EQ(TLeitor::PosLast("ab", "xabyab"), 5);
    EXPECT_EQ(TLeitor::PosLast("ab", "xab"), 2);
    EXPECT_EQ(TLeitor::PosLast("aa", "aaa"), 2);
    EXPECT_EQ(TLeitor::PosLast("ab", "xyz"), 0);
    // An empty needle or an empty haystack gives 0.
    EXPECT_EQ(TLeitor::PosLast("", "abc"), 0);
    EXPECT_EQ(TLeitor::PosLast("a", ""), 0);

    const std::string g = "<a Id=\"1\"><b Id =\"2\">";
    EXPECT_EQ(PosAtributo("Id", g, 1), 4);
    EXPECT_EQ(PosAtributo("Id=", g, 1), 4);
    // Counting from 5, the next Id is at 14, in "<b Id =". A name given without '=' also matches
    // when a blank follows it.
    EXPECT_EQ(PosAtributo("Id", g, 5), 14); // "Id " for "Id ="
    // With '=' the name must be followed directly by the sign, so "Id =" is not matched.
    EXPECT_EQ(PosAtributo("Id=", g, 5), 0);
    EXPECT_EQ(PosAtributo("Id", g, 100), 0);
    // A start of 0, or past the end of the text, gives 0.
    EXPECT_EQ(PosAtributo("Id", g, 0), 0);
    EXPECT_EQ(PosAtributo("", g, 1), 0);
}

// --- Field values ----------------------------------------------------------------------------

TEST(FieldValueReadings, EachReadingOfEachHeldKind)
{
    // A default value reads as empty text. A double prints in its shortest form with a decimal
    // comma.
    EXPECT_EQ(FieldValue().asString(), "");
    EXPECT_EQ(integer(-7).asString(), "-7");
    EXPECT_EQ(number(1.0).asString(), "1");
    EXPECT_EQ(number(1.5).asString(), "1,5");

    EXPECT_EQ(text("12").asInteger(), 12);
    EXPECT_EQ(text("-12").asInteger(), -12);
    // A text converts to an integer only when it is a whole integer. "1.5" and "" raise.
    EXPECT_THROW(text("1.5").asInteger(), platform::EConvertError);
    EXPECT_THROW(text("").asInteger(), platform::EConvertError);
    EXPECT_EQ(integer(42).asInteger(), 42);

    EXPECT_EQ(integer(3).asDouble(), 3.0);
    EXPECT_EQ(number(2.5).asDouble(), 2.5);

    // asCurrency scales by 10000 and rounds. 1.23456 gives 12345.6, which rounds to 12346 units.
    EXPECT_EQ(integer(0).asCurrency().units(), 0);
    EXPECT_EQ(integer(7).asCurrency().units(), 70000);
    EXPECT_EQ(number(10.05).asCurrency().units(), 100500);
    EXPECT_EQ(number(1.23456).asCurrency().units(), 12346);

    EXPECT_EQ(integer(0).asDateTime(), 0.0);
    EXPECT_EQ(number(43595.5).asDateTime(), 43595.5);
    // A text is not parsed as a date by asDateTime. Only held numbers convert.
    EXPECT_THROW(text("2019-05-10").asDateTime(), platform::EConvertError);
}

// --- Loading ---------------------------------------------------------------------------------

class TLeitorCarregar : public ::testing::Test
{
protected:
    // The folder name joins the process id and the test name, so tests and parallel runs never
    // share a folder. SetUp creates it and TearDown removes it.
    std::filesystem::path pasta = std::filesystem::temp_directory_path() /
                                  ("leitor-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(pasta); }
    void TearDown() override { std::filesystem::remove_all(pasta); }

    std::string escreve(const std::string &nome, const std::string &bytes)
    {
        const auto caminho = (pasta / nome).string();
        // Binary mode writes the bytes exactly, with no newline translation. The temporary stream
        // flushes and closes at the end of this statement, before the path is returned.
        std::ofstream(caminho, std::ios::binary) << bytes;
        return caminho;
    }
};

TEST_F(TLeitorCarregar, FileBecomesItsLinesEachEndedByCrLf)
{
    struct Case {
        const char *nome;
        std::string bytes;
        std::string esperado;
    };
    // Per the rows: LF, CR LF and a lone CR all become CR LF, and the last line is ended once; an
    // empty file stays empty; a UTF-8 byte order mark is dropped; and single-byte text comes out
    // as UTF-8.
    const Case cases[] = {
        {"LF line ends", "<a>\n<b>1</b>\n</a>", "<a>\r\n<b>1</b>\r\n</a>\r\n"},
        {"CR LF kept, last line break not doubled", "<a>\r\n</a>\r\n", "<a>\r\n</a>\r\n"},
        {"lone CR", "<a>\r</a>", "<a>\r\n</a>\r\n"},
        {"empty file", "", ""},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF<a>ç</a>", "<a>ç</a>\r\n"},
        {"single-byte text converted", "<a>\xE7</a>", "<a>ç</a>\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        TLeitor leitor;
        // Each case overwrites the same x.xml in the test's own folder.
        EXPECT_TRUE(leitor.CarregarArquivo(escreve("x.xml", c.bytes)));
        EXPECT_EQ(leitor.Arquivo, c.esperado);
    }
}

TEST_F(TLeitorCarregar, MissingFileRaises)
{
    TLeitor leitor;
    // A missing file raises, rather than making CarregarArquivo return false.
    EXPECT_THROW(leitor.CarregarArquivo((pasta / "nao-existe.xml").string()), platform::Exception);
}

TEST(TLeitorCarregarStream, StreamTextBecomesTheDocument)
{
    std::istringstream stream("<a>\n1</a>");
    TLeitor leitor;
    EXPECT_TRUE(leitor.CarregarArquivo(stream));
    // Unlike loading from a path, loading from a stream keeps the line break as LF.
    EXPECT_EQ(leitor.Arquivo, "<a>\n1</a>");
    // The loaded text is cut from directly, because level 1 is cut from Arquivo.
    EXPECT_EQ(leitor.rExtrai(1, "a"), "<a>\n1</a>");
}

// --- Hostile input ---------------------------------------------------------------------------

const char *const nfeMinima =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe35190512345678000195650010000000011000000017\" "
    "versao=\"4.00\">"
    "<ide><cUF>35</cUF><cNF>00000001</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie><nNF>1</nNF>"
    "<dhEmi>2019-05-10T10:20:30-03:00</dhEmi><tpNF>1</tpNF><tpEmis>1</tpEmis></ide>"
    "<emit><CNPJ>12345678000195</CNPJ><xNome>Loja &amp; Cia Ltda</xNome><enderEmit><xLgr>Rua São João</xLgr>"
    "<cMun>3550308</cMun><UF>SP</UF><CEP>01001000</CEP></enderEmit><CRT>1</CRT></emit>"
    "<dest><CPF>11122233344</CPF></dest>"
    "<det nItem=\"1\"><prod><cProd>1</cProd><xProd>Café</xProd><qCom>1.5000</qCom><vUnCom>10.00</vUnCom>"
    "<vProd>15.00</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>15.00</vBC></ICMS00></"
    "ICMS>"
    "</imposto></det>"
    "<det nItem=\"2\"><prod><cProd>2</cProd><xProd>Pão</xProd><qCom>2</qCom><vProd>1.00</vProd></prod></det>"
    "<total><ICMSTot><vProd>16.00</vProd><vNF>16.00</vNF></ICMSTot></total>"
    "<pag><detPag><tPag>01</tPag><vPag>20.00</vPag></detPag><vTroco>4.00</vTroco></pag>"
    "<infAdic><infCpl>Obrigado</infCpl></infAdic></infNFe>"
    "<infNFeSupl><qrCode><![CDATA[https://x/?p=1|2]]></qrCode></infNFeSupl>"
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe35\">"
    "<DigestValue>abc=</DigestValue></Reference></SignedInfo></Signature></NFe>"
    "<protNFe "
    "versao=\"4.00\"><infProt><nProt>135190000000001</nProt><dhRecbto>2019-05-10T10:21:00-03:00</dhRecbto>"
    "<cStat>100</cStat></infProt></protNFe></nfeProc>";

// Walks a text the way the document readers do, with every field kind, attribute and level.
// Only the errors the reader documents may come out: conversion errors of dates and entities.
void percorre(TLeitor &leitor, std::mt19937 &rng)
{
    // One of these is picked at random for each step. Several are nested in the sample, so deeper
    // levels sometimes find their group and sometimes do not.
    static const char *const grupos[] = {
        "NFe",    "infNFe",  "ide",        "emit",      "enderEmit", "dest",    "det",
        "prod",   "imposto", "ICMS",       "ICMS00",    "total",     "ICMSTot", "pag",
        "detPag", "infAdic", "infNFeSupl", "Signature", "protNFe",   "infProt", "nfeProc"};
    static const char *const campos[] = {
        "cUF",  "cNF",  "natOp",  "dhEmi",  "xNome", "xLgr",  "CEP",      "xProd",       "qCom", "vBC", "vNF",
        "tPag", "vPag", "infCpl", "qrCode", "nProt", "cStat", "dhRecbto", "DigestValue", "CNPJ", "CPF"};
    // Computed once per text. Only a text that starts as valid UTF-8 requires its cuts to be valid
    // UTF-8, since a mutation may insert stray bytes.
    const bool utf8Valido = platform::isValidUtf8(leitor.Arquivo);
    // Each of the four levels is cut from the one above it, six times over, with a random tag and
    // item.
    for (int nivel = 1; nivel <= 4; ++nivel) {
        for (int passo = 0; passo < 6; ++passo) {
            const char *tag = grupos[rng() % std::size(grupos)];
            const int item = static_cast<int>(rng() % 4);
            // Taken before the cut, so the check after it compares against the exact text the cut
            // was taken from.
            const std::string acima = nivel == 1 ? leitor.Arquivo : leitor.Nivel(nivel - 1);
            // The first step of each level uses the keyed start tag that closes at det.
            const std::string grupo = passo == 0 ? leitor.rExtrai(nivel, "det nItem=\"2\"", "det", item)
                                                 : leitor.rExtrai(nivel, tag, "", item);
            // A group is always a piece of the text it was cut from.
            ASSERT_NE(acima.find(grupo), std::string::npos);
            if (utf8Valido) {
                ASSERT_TRUE(platform::isValidUtf8(grupo)) << grupo;
            }
            for (const char *campo : campos) {
                // Draws any kind numbered from 0 up to tcDatHorCFe. One read in five also gets
                // prod as a stop tag.
                const auto tipo = static_cast<TnfTipoCampo>(rng() % (tcDatHorCFe + 1));
                // Only EConvertError is swallowed, so any other exception escaping a read fails
                // the test.
                try {
                    (void)leitor.rCampo(tipo, campo, rng() % 5 == 0 ? "prod" : "");
                } catch (const platform::EConvertError &) {
                }
            }
            // The attribute readers and rCampoCNPJCPF run on whatever Grupo the last cut left,
            // including an empty one.
            try {
                (void)leitor.rAtributo("Id=", "infNFe");
                (void)leitor.rAtributo("versao", "");
                (void)leitor.rAtributo("URI", "Reference");
                (void)leitor.rCampoCNPJCPF();
            } catch (const platform::EConvertError &) {
            }
            (void)TLeitor::PosLast("</det>", leitor.Grupo);
        }
    }
}

TEST(TLeitorHostileInput, TruncatedAndMutatedDocumentsNeverCrashOrHang)
{
    const std::string original = nfeMinima;
    // A fixed seed makes every mutated text, and so every failure, the same on each run.
    std::mt19937 rng(20190510);
    const std::vector<std::string> pedacos = {
        "<",     ">",      "</",          "/>",    "=",
        "\"",    "'",      "&",           "&amp;", "&#x",
        "&#",    ";",      ":",           " ",     "\r\n",
        "det",   "ide",    "ç",           "\xC3",  "\xFF",
        "<det>", "</det>", "<det nItem=", "CDATA", std::string(1, '\0')};
    for (int rodada = 0; rodada < 1500; ++rodada) {
        std::string texto = original;
        // Between 1 and 6 mutations per round.
        const int mutacoes = 1 + static_cast<int>(rng() % 6);
        // The loop stops once the text is empty, because the next position would take rng() modulo
        // zero.
        for (int m = 0; m < mutacoes && !texto.empty(); ++m) {
            const std::size_t p = rng() % texto.size();
            switch (rng() % 5) {
            case 0: // truncate
                texto.resize(p);
                break;
            case 1: // delete a run
                // erase clamps the run to the end of the text, so up to 39 bytes go.
                texto.erase(p, rng() % 40);
                break;
            case 2: // insert a piece of markup
                texto.insert(p, pedacos[rng() % pedacos.size()]);
                break;
            case 3: // overwrite one byte
                // Any byte value may be written, including ones that break UTF-8 or the markup.
                texto[p] = static_cast<char>(rng() % 256);
                break;
            default: // duplicate a slice elsewhere
                // substr clamps the slice length. The insert position is drawn from the current
                // size, so it always stays inside the text.
                texto.insert(rng() % texto.size(), texto.substr(p, rng() % 80));
                break;
            }
        }
        // The whole mutated text goes into the trace, so a failure shows the input that caused it.
        SCOPED_TRACE(texto);
        TLeitor leitor;
        leitor.Arquivo = texto;
        // Grupo starts as the whole text, so field reads before the first successful cut still
        // search the entire document.
        leitor.Grupo = texto;
        percorre(leitor, rng);
        // An ASSERT failure inside percorre returns only from percorre, so the loop has to be
        // stopped here.
        if (HasFatalFailure())
            return;
    }
}

TEST(TLeitorHostileInput, EveryPrefixOfADocumentReadsSafely)
{
    const std::string original = nfeMinima;
    std::mt19937 rng(7);
    // Steps of 3 bytes cover prefixes from empty to the full text. Many of them end inside a tag,
    // a reference or a multibyte character.
    for (std::size_t n = 0; n <= original.size(); n += 3) {
        TLeitor leitor;
        leitor.Arquivo = original.substr(0, n);
        leitor.Grupo = leitor.Arquivo;
        percorre(leitor, rng);
        if (HasFatalFailure())
            return;
    }
}

TEST(TLeitorHostileInput, ReadsTheSampleDocument)
{
    TLeitor leitor;
    leitor.Arquivo = nfeMinima;
    leitor.Grupo = leitor.Arquivo;
    EXPECT_EQ(leitor.rAtributo("Id=", "infNFe").asString(),
              "NFe35190512345678000195650010000000011000000017");
    EXPECT_EQ(leitor.rAtributo("versao=", "infNFe").asString(), "4.00");
    // The cut puts emit into Grupo, so the field reads that follow search only the emitter.
    ASSERT_NE(leitor.rExtrai(1, "emit"), "");
    EXPECT_EQ(leitor.rCampo(tcStr, "xNome").asString(), "Loja & Cia Ltda");
    EXPECT_EQ(leitor.rCampo(tcStr, "xLgr").asString(), "Rua São João");
    // "01001000" loses its leading zero as an integer, giving 1001000.
    EXPECT_EQ(leitor.rCampo(tcInt, "CEP").asInteger(), 1001000);
    ASSERT_NE(leitor.rExtrai(1, "det"), "");
    ASSERT_NE(leitor.rExtrai(2, "prod"), "");
    // prod was cut at level 2 from the first det. qCom "1.5000" at four decimals gives 15000
    // units.
    EXPECT_EQ(leitor.rCampo(tcDe4, "qCom").asCurrency().units(), 15000);
    // The position of "Pão" equals the length of the text before it, which proves the second det's
    // group starts exactly at its own start tag.
    EXPECT_EQ(leitor.rExtrai(1, "det", "", 2).find("Pão"),
              std::string("<det nItem=\"2\"><prod><cProd>2</cProd><xProd>").size());
    // There are only two det elements, so item 3 gives an empty group.
    EXPECT_EQ(leitor.rExtrai(1, "det", "", 3), "");
    ASSERT_NE(leitor.rExtrai(1, "ide"), "");
    EXPECT_EQ(leitor.rCampo(tcDatHor, "dhEmi").asDateTime(),
              platform::encodeDateTime(2019, 5, 10, 10, 20, 30));
    // cNF "00000001" reads as 1.
    EXPECT_EQ(leitor.rCampo(tcInt, "cNF").asInteger(), 1);
    // Grupo still held the ide group, so the whole text is put back before searching the signature
    // for its Reference.
    leitor.Grupo = leitor.Arquivo;
    EXPECT_EQ(leitor.rAtributo("Reference URI=").asString(), "#NFe35");
}

} // namespace
} // namespace fiscal
