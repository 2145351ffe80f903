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
    return XmlIndex(texto).wholeness().error();
}

TEST(XmlWholeness, WholeDocumentsAsXmlAllowsThem)
{
    for (const char *texto : {
             "<a/>",
             "<a>x</a>",
             "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<a><b/><c>x</c></a>\n",
             "<!-- antes --><?pi antes?><!DOCTYPE a [<!ENTITY e \"]>\"><!-->]>--> ]>\t<a></a><!-- depois --><?pi?> ",
             "<a><![CDATA[</a>]]><!-- </a> --><?pi </a> ?></a>",
             "<a x='</a>'><a></a></a>",
             "<a>texto < solto e & solto</a>",
         }) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(falha(texto), "");
        EXPECT_NO_THROW(XmlIndex(texto).wholeness().require());
    }
}

TEST(XmlWholeness, SaysWhatIsMissingAndWhere)
{
    struct Caso {
        std::string texto;
        const char *mensagem;
    };
    const Caso casos[] = {
        {"", "XML incompleto: o texto não tem nenhum elemento"},
        {" \r\n<?xml version=\"1.0\"?><!-- só isso -->", "XML incompleto: o texto não tem nenhum elemento"},
        {"<a><b>x", "XML incompleto: o texto acaba sem </b></a>"},
        {"<a><b>x</b", "XML incompleto: o texto acaba dentro da marca </b (linha 1, coluna 8), sem ></a>"},
        {"<a><b x=\"1", "XML incompleto: o texto acaba dentro da marca <b (linha 1, coluna 4), sem ></b></a>"},
        {"<a>\n<!-- x", "XML incompleto: o texto acaba dentro de um comentário (linha 2, coluna 1), sem --></a>"},
        {"<a><![CDATA[x", "XML incompleto: o texto acaba dentro de uma seção CDATA (linha 1, coluna 4), sem ]]></a>"},
        {"<a><?pi", "XML incompleto: o texto acaba dentro de uma instrução de processamento (linha 1, coluna 4), sem ?></a>"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>", "XML incompleto: o texto acaba dentro de uma declaração (linha 1, coluna 1), sem ]>"},
        {"<!DOCTYPE a SYSTEM 'x'", "XML incompleto: o texto acaba dentro de uma declaração (linha 1, coluna 1), sem >"},
        {"<a><b><c></a>", "XML incompleto: sem </c></b> antes de </a> (linha 1, coluna 10)"},
        {"<a>\r\n<b>\r\n</B></b></a>", "XML malformado: </B> não fecha nenhum elemento aberto (linha 3, coluna 1)"},
        {"</a><a/>", "XML malformado: </a> não fecha nenhum elemento aberto (linha 1, coluna 1)"},
        {"<a/></a>", "XML malformado: </a> não fecha nenhum elemento aberto (linha 1, coluna 5)"},
        {"<a/>\r<a/>", "XML malformado: segundo elemento raiz <a> (linha 2, coluna 1)"},
        {"<a/>x", "XML malformado: texto fora do elemento raiz (linha 1, coluna 5)"},
        {"ação\n ã<a/>", "XML malformado: texto fora do elemento raiz (linha 1, coluna 1)"},
        {"\n  ã<a/>", "XML malformado: texto fora do elemento raiz (linha 2, coluna 3)"},
        {"<a/>< b", "XML malformado: texto fora do elemento raiz (linha 1, coluna 5)"},
        {"<a/>\xEF\xBB\xBF", "XML malformado: texto fora do elemento raiz (linha 1, coluna 5)"},
        {"<![CDATA[x]]><a/>", "XML malformado: seção CDATA fora do elemento raiz (linha 1, coluna 1)"},
        {"<a/><!DOCTYPE a>", "XML malformado: declaração fora do elemento raiz (linha 1, coluna 5)"},
        // The first flaw is the one told.
        {"<a></b><c>", "XML malformado: </b> não fecha nenhum elemento aberto (linha 1, coluna 4)"},
        // A hostile text may leave thousands open: the innermost are named.
        {[] {
             std::string s = "<a>";
             for (int i = 0; i < 20; ++i)
                 s += "<e" + std::to_string(i) + ">";
             return s;
         }(),
         "XML incompleto: o texto acaba sem </e19></e18></e17></e16></e15></e14></e13></e12></e11></e10></e9></e8>"
         "</e7></e6></e5></e4>..."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(falha(c.texto), c.mensagem);
        try {
            XmlIndex(c.texto).wholeness().require();
            ADD_FAILURE() << "not refused";
        } catch (const platform::Exception &e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
    }
}

} // namespace
} // namespace fiscal
