/*
 * Tests the wholeness verdict of an XmlIndex. error() gives "" for one whole document. Otherwise
 * it gives a message naming the first thing XML does not allow, or what a cut text lacks, with the
 * line and column where it lies. require() throws a platform::Exception carrying that same
 * message. Messages start "XML incompleto" when the text ends before markup or elements close, and
 * "XML malformado" when something present breaks XML.
 */
#include "fiscal/XmlIndex.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace fiscal
{
namespace
{

// What the indexing pass says of a text: "" when it is one whole document.
std::string falha(const std::string &texto)
{
    // Indexes the text in a temporary and returns only the message, so each case is judged on its
    // own.
    return XmlIndex(texto).wholeness().error();
}

TEST(XmlWholeness, WholeDocumentsAsXmlAllowsThem)
{
    // Accepted texts include a leading byte order mark, comments, instructions, a DOCTYPE and
    // blanks around the root, a bare "&" in text, and ">" or "</a>" inside values, comments, CDATA
    // and instructions. None of these ends or closes anything.
    for (const char *texto : {
             "<a/>",
             "<a>x</a>",
             "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<a><b/><c>x</c></a>\n",
             "<!-- antes --><?pi antes?><!DOCTYPE a [<!ENTITY e \"]>\"><!-->]>--> ]>\t<a></a><!-- depois --><?pi?> ",
             "<a><![CDATA[</a>]]><!-- </a> --><?pi </a> ?></a>",
             "<a x='&lt;/a>'><a></a></a>",
             "<a>texto & solto</a>",
             // Start tags as XML allows them: blanks around "=" and before the end, either quote,
             // names with prefixes, digits, "-", "." and letters beyond ASCII, many attributes.
             "<a b = '1'\n\tc=\"2\" d:e='&lt;' f-g.h_i='x > y' />",
             "<a\r\n/>",
             "<ação xmlns:ç='urn:x' ç:b=\"1\"></ação \r\n>",
             "<a b='1' c='2' d='3' e='4' f='5' g='6' h='7' i='8' j='9' k='10' l='11'/>",
             "<?pi?><?pi x?><a><?pi-2.x ?></a>",
             "<!DOCTYPE a PUBLIC \"-//x//y\" 'a.dtd' [ <!ELEMENT a ANY> <!ATTLIST a b CDATA '>' >\n %e; "
             "<?pi ]> ?> <!-- ] --> ] >\n<a/>",
         }) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(falha(texto), "");
        // Both entry points must agree: no message and no exception.
        EXPECT_NO_THROW(XmlIndex(texto).wholeness().require());
    }
}

TEST(XmlWholeness, SaysWhatIsMissingAndWhere)
{
    // Each case pairs a text with the exact message that both error() and the thrown exception
    // must carry.
    struct Caso {
        // A std::string, so that a case can hold a NUL or be built by code.
        std::string texto;
        // Lines are counted from 1, with "\n", "\r\n" and a lone "\r" each as one break. Columns
        // count characters, not bytes: in "<a>CAFÉ \xEF\xBF\xBE" the two-byte É still takes one
        // column, so U+FFFE stands at column 9.
        const char *mensagem;
    };
    // The position told is that of the markup or character at fault: the "<" of a tag cut short,
    // or the end tag that arrives early, as "</a>" at column 10 of "<a><b><c></a>". What a cut
    // text lacks is listed innermost first, so "<a><b x=\"1" lacks the ">" of <b and then
    // </b></a>. A flaw met while reading on wins over that lack, so "<a b='1\x0e" reports U+000E
    // at column 8. "<a b=1" alone is told as cut short, not as unquoted. Of two flaws, the earlier
    // is told.
    const Caso casos[] = {
        {"", "XML incompleto: o texto não tem nenhum elemento"},
        {" \r\n<?xml version=\"1.0\"?><!-- só isso -->", "XML incompleto: o texto não tem nenhum elemento"},
        {"<a><b>x", "XML incompleto: o texto acaba sem </b></a>"},
        {"<a><b>x</b", "XML incompleto: o texto acaba dentro da marca </b (linha 1, coluna 8), sem ></a>"},
        {"<a><b x=\"1",
         "XML incompleto: o texto acaba dentro da marca <b (linha 1, coluna 4), sem ></b></a>"},
        {"<a>\n<!-- x",
         "XML incompleto: o texto acaba dentro de um comentário (linha 2, coluna 1), sem --></a>"},
        {"<a><![CDATA[x",
         "XML incompleto: o texto acaba dentro de uma seção CDATA (linha 1, coluna 4), sem ]]></a>"},
        {"<a><?pi", "XML incompleto: o texto acaba dentro de uma instrução de processamento (linha 1, coluna "
                    "4), sem ?></a>"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>",
         "XML incompleto: o texto acaba dentro de uma declaração (linha 1, coluna 1), sem ]>"},
        {"<!DOCTYPE a SYSTEM 'x'",
         "XML incompleto: o texto acaba dentro de uma declaração (linha 1, coluna 1), sem >"},
        {"<a><b><c></a>", "XML incompleto: sem </c></b> antes de </a> (linha 1, coluna 10)"},
        {"<a>\r\n<b>\r\n</B></b></a>",
         "XML malformado: </B> não fecha nenhum elemento aberto (linha 3, coluna 1)"},
        {"</a><a/>", "XML malformado: </a> não fecha nenhum elemento aberto (linha 1, coluna 1)"},
        {"<a/></a>", "XML malformado: </a> não fecha nenhum elemento aberto (linha 1, coluna 5)"},
        {"<a/>\r<a/>", "XML malformado: segundo elemento raiz <a> (linha 2, coluna 1)"},
        {"<a/>x", "XML malformado: texto fora do elemento raiz (linha 1, coluna 5)"},
        {"ação\n ã<a/>", "XML malformado: texto fora do elemento raiz (linha 1, coluna 1)"},
        {"\n  ã<a/>", "XML malformado: texto fora do elemento raiz (linha 2, coluna 3)"},
        {"<a/>< b", "XML malformado: texto fora do elemento raiz (linha 1, coluna 5)"},
        {"<a/>\n<", "XML incompleto: o texto acaba dentro da marca < (linha 2, coluna 1), sem >"},
        {"<a><", "XML incompleto: o texto acaba dentro da marca < (linha 1, coluna 4), sem ></a>"},
        {"<a/>\xEF\xBB\xBF", "XML malformado: texto fora do elemento raiz (linha 1, coluna 5)"},
        {"<![CDATA[x]]><a/>", "XML malformado: seção CDATA fora do elemento raiz (linha 1, coluna 1)"},
        {"<a/><!DOCTYPE a>", "XML malformado: declaração fora do elemento raiz (linha 1, coluna 5)"},
        // The first flaw is the one told.
        {"<a></b><c>", "XML malformado: </b> não fecha nenhum elemento aberto (linha 1, coluna 4)"},
        // Tags that XML does not allow, each told where it breaks: the first flaw is the one told, and
        // a tag the text's end cuts short is told as such.
        {"<a b=1/>", "XML malformado: valor do atributo b sem aspas na marca <a> (linha 1, coluna 6)"},
        {"<a b/>", "XML malformado: atributo b sem = na marca <a> (linha 1, coluna 5)"},
        {"<a\n  b='1'\n  c d='2'/>", "XML malformado: atributo c sem = na marca <a> (linha 3, coluna 5)"},
        {"<a b\"1\"/>", "XML malformado: atributo b sem = na marca <a> (linha 1, coluna 5)"},
        {"<a =\"1\"/>", "XML malformado: caractere inesperado na marca <a> (linha 1, coluna 4)"},
        {"<a b='1'c='2'/>",
         "XML malformado: falta espaço antes do atributo c na marca <a> (linha 1, coluna 9)"},
        {"<a b='1' b=\"1\"/>", "XML malformado: atributo b repetido na marca <a> (linha 1, coluna 10)"},
        {"<a b='<'/>", "XML malformado: < no valor do atributo b da marca <a> (linha 1, coluna 7)"},
        {"<a <b='1'/>", "XML malformado: < dentro da marca <a> (linha 1, coluna 4)"},
        {"<ab<c/>", "XML malformado: < dentro da marca <ab> (linha 1, coluna 4)"},
        {"<a/ >", "XML malformado: caractere inesperado na marca <a> (linha 1, coluna 3)"},
        {"<a b='1'\x01/>", "XML malformado: caractere U+0001 não permitido em XML (linha 1, coluna 9)"},
        {"<-a/>", "XML malformado: nome de elemento inválido (linha 1, coluna 2)"},
        {"<a\"b\"/>", "XML malformado: nome de elemento inválido (linha 1, coluna 3)"},
        {"<a\xC3\x97/>", "XML malformado: nome de elemento inválido (linha 1, coluna 3)"},
        {"<a\xC3/>", "XML malformado: nome de elemento inválido (linha 1, coluna 3)"},
        {"<a></a b>", "XML malformado: caractere inesperado na marca </a> (linha 1, coluna 8)"},
        {"<a>x\n < y</a>", "XML malformado: < que não abre nenhuma marca (linha 2, coluna 2)"},
        {"<a><></a>", "XML malformado: < que não abre nenhuma marca (linha 1, coluna 4)"},
        {"<? x?><a/>", "XML malformado: instrução de processamento mal formada (linha 1, coluna 3)"},
        {"<a><?x\"y?></a>", "XML malformado: instrução de processamento mal formada (linha 1, coluna 7)"},
        {"<a><![CDATX[x]]></a>", "XML malformado: declaração desconhecida (linha 1, coluna 4)"},
        {"<a><!- x -></a>", "XML malformado: declaração desconhecida (linha 1, coluna 4)"},
        {"<!ELEMENT a ANY><a/>", "XML malformado: declaração desconhecida (linha 1, coluna 1)"},
        {"<a><!DOCTYPE a></a>",
         "XML malformado: declaração de tipo de documento dentro do elemento raiz (linha 1, coluna 4)"},
        {"<!DOCTYPE a [ <x> ]><a/>",
         "XML malformado: declaração de tipo de documento mal formada (linha 1, coluna 15)"},
        {"<!DOCTYPE a [ <!ELEMENT a ANY ]><a/>",
         "XML malformado: declaração de tipo de documento mal formada (linha 1, coluna 31)"},
        {"<!DOCTYPE a [ ]x><a/>",
         "XML malformado: declaração de tipo de documento mal formada (linha 1, coluna 16)"},
        {"<!DOCTYPE a [ 'x' ]><a/>",
         "XML malformado: declaração de tipo de documento mal formada (linha 1, coluna 15)"},
        {"<!DOCTYPEa><a/>",
         "XML malformado: declaração de tipo de documento mal formada (linha 1, coluna 10)"},
        {"<a b=1><c></a>", "XML malformado: valor do atributo b sem aspas na marca <a> (linha 1, coluna 6)"},
        // A character XML forbids, wherever it stands: below 0x20 only tab, line feed and carriage
        // return are characters, and U+FFFE and U+FFFF none. Reading on, XML meets it before what
        // the markup holding it lacks, its end included.
        {std::string("<a>5\0"
                     "0.80</a>",
                     12),
         "XML malformado: caractere U+0000 não permitido em XML (linha 1, coluna 5)"},
        {"<a>\t\r\n1\x1b"
         "00\x7f</a>",
         "XML malformado: caractere U+001B não permitido em XML (linha 2, coluna 2)"},
        {"<a b='1\x02'/>", "XML malformado: caractere U+0002 não permitido em XML (linha 1, coluna 8)"},
        {"<a\x03/>", "XML malformado: caractere U+0003 não permitido em XML (linha 1, coluna 3)"},
        {"<a></a\x04>", "XML malformado: caractere U+0004 não permitido em XML (linha 1, coluna 7)"},
        {"<a></a \x05>", "XML malformado: caractere U+0005 não permitido em XML (linha 1, coluna 8)"},
        {"<a><!-- \x06 --></a>", "XML malformado: caractere U+0006 não permitido em XML (linha 1, coluna 9)"},
        {"<a><![CDATA[\x07]]></a>",
         "XML malformado: caractere U+0007 não permitido em XML (linha 1, coluna 13)"},
        {"<?xml version='1.0'\x08?><a/>",
         "XML malformado: caractere U+0008 não permitido em XML (linha 1, coluna 20)"},
        {"<!DOCTYPE a [<!ENTITY e '\x0b'>]><a/>",
         "XML malformado: caractere U+000B não permitido em XML (linha 1, coluna 26)"},
        {"<a/>\x0c", "XML malformado: caractere U+000C não permitido em XML (linha 1, coluna 5)"},
        {"\x1f<a/>", "XML malformado: caractere U+001F não permitido em XML (linha 1, coluna 1)"},
        {"<a>CAFÉ \xEF\xBF\xBE</a>",
         "XML malformado: caractere U+FFFE não permitido em XML (linha 1, coluna 9)"},
        {"<a b='\xEF\xBF\xBF'/>",
         "XML malformado: caractere U+FFFF não permitido em XML (linha 1, coluna 7)"},
        {"<a b='1\x0e", "XML malformado: caractere U+000E não permitido em XML (linha 1, coluna 8)"},
        {"<a><!-- \x0f", "XML malformado: caractere U+000F não permitido em XML (linha 1, coluna 9)"},
        {"<a b=1 c='\x10'/>",
         "XML malformado: valor do atributo b sem aspas na marca <a> (linha 1, coluna 6)"},
        {"<a></b>\x11", "XML malformado: </b> não fecha nenhum elemento aberto (linha 1, coluna 4)"},
        {"<a b=1", "XML incompleto: o texto acaba dentro da marca <a (linha 1, coluna 1), sem ></a>"},
        // Past the first names of a tag, a repeated one is still found, however many there are.
        {[] {
             // The 2000 attributes fill columns 3 to 18892, so after its blank the repeated name's
             // "b" stands at column 18894.
             std::string s = "<a";
             for (int i = 0; i < 2000; ++i)
                 s += " b" + std::to_string(i) + "='x'";
             return s + " b7='y'/>";
         }(),
         "XML malformado: atributo b7 repetido na marca <a> (linha 1, coluna 18894)"},
        // A hostile text may leave thousands open: the innermost are named.
        {[] {
             // Twenty nested elements under <a>. The message names only the innermost sixteen, e19
             // down to e4, and ends with "..." for the rest.
             std::string s = "<a>";
             for (int i = 0; i < 20; ++i)
                 s += "<e" + std::to_string(i) + ">";
             return s;
         }(),
         "XML incompleto: o texto acaba sem "
         "</e19></e18></e17></e16></e15></e14></e13></e12></e11></e10></e9></e8>"
         "</e7></e6></e5></e4>..."},
    };
    // Each case must be refused both ways: error() must match, and require() must throw rather
    // than return, with the same text.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(falha(c.texto), c.mensagem);
        try {
            XmlIndex(c.texto).wholeness().require();
            // Reached only if require() returned, which fails the case.
            ADD_FAILURE() << "not refused";
        } catch (const platform::Exception &e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
    }
}

} // namespace
} // namespace fiscal
