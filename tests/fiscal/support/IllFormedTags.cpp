/*
 * Holds a fixed table of malformed spellings and the spelt helpers that apply one. Each entry
 * pairs a fragment of a valid sample with a broken replacement and the error message a reader is
 * expected to give. spelt changes only the first place the fragment occurs, and returns the text
 * unchanged when it does not occur. The line and column in each message depend on where that first
 * occurrence falls in the sample the case is applied to.
 */
#include "IllFormedTags.h"

#include <utility>

namespace fiscal::testing
{

using namespace std::literals;

// Built once, on the first call, with initialisation the language makes thread-safe. Every call
// returns a reference to the same vector, which lives until the program ends.
const std::vector<IllFormedSpelling> &illFormedSpellings()
{
    // Fragments with control bytes are split into adjacent literals so each escape ends where
    // intended: "\0" "34" would otherwise be the octal escape \034, and "\x01" "3525" the hex
    // escape \x013525. The sv suffix keeps an embedded NUL inside the string instead of ending it
    // there.
    static const std::vector<IllFormedSpelling> casos = {
        {"an item's number without quotes", "<det nItem=\"1\">", "<det nItem=1>",
         "XML malformado: valor do atributo nItem sem aspas na marca <det> (linha 51, coluna 18)"},
        {"an item's number without =", "<det nItem=\"1\">", "<det nItem\"1\">",
         "XML malformado: atributo nItem sem = na marca <det> (linha 51, coluna 17)"},
        {"a < in place of the number's first letter", "<det nItem=\"1\">", "<det <Item=\"1\">",
         "XML malformado: < dentro da marca <det> (linha 51, coluna 12)"},
        {"the key without =", "Id=\"NFe", "Id\"NFe",
         "XML malformado: atributo Id sem = na marca <infNFe> (linha 4, coluna 15)"},
        {"an item's number given twice", "<det nItem=\"2\">", "<det nItem=\"2\" nItem=\"3\">",
         "XML malformado: atributo nItem repetido na marca <det> (linha 100, coluna 22)"},
        {"the version given twice", "<protNFe versao=\"4.00\">", "<protNFe versao=\"4.00\" versao=\"4.00\">",
         "XML malformado: atributo versao repetido na marca <protNFe> (linha 226, coluna 26)"},
        {"a < inside the key", "Id=\"NFe3525", "Id=\"NFe<3525",
         "XML malformado: < no valor do atributo Id da marca <infNFe> (linha 4, coluna 20)"},
        {"no blank between two attributes", "786\" versao=\"4.00\">", "786\"versao=\"4.00\">",
         "XML malformado: falta espaço antes do atributo versao na marca <infNFe> (linha 4, coluna 65)"},
        {"a slash that does not close the tag", "<det nItem=\"1\">", "<det nItem=\"1\"/ >",
         "XML malformado: caractere inesperado na marca <det> (linha 51, coluna 21)"},
        {"a name that begins with a digit", "<nNF>", "<1nNF>",
         "XML malformado: nome de elemento inválido (linha 11, coluna 10)"},
        {"an end tag with more than its name", "</det>", "</det x>",
         "XML malformado: caractere inesperado na marca </det> (linha 99, coluna 13)"},
        {"a < in a text", "<xProd>CAFÉ TORRADO", "<xProd>CAFÉ < TORRADO",
         "XML malformado: < que não abre nenhuma marca (linha 55, coluna 23)"},
        {"an instruction without a name", "<total>", "<? pdv ?><total>",
         "XML malformado: instrução de processamento mal formada (linha 142, coluna 9)"},
        {"the declaration without its name", "<?xml", "<? xml",
         "XML malformado: instrução de processamento mal formada (linha 1, coluna 3)"},
        {"a declaration that only a document type may hold", "<total>", "<!ELEMENT total ANY><total>",
         "XML malformado: declaração desconhecida (linha 142, coluna 7)"},
        {"a document type inside the root", "<total>", "<!DOCTYPE total><total>",
         "XML malformado: declaração de tipo de documento dentro do elemento raiz (linha 142, coluna 7)"},
        {"a document type holding an element", "<nfeProc", "<!DOCTYPE nfeProc [<nfeProc/>]>\n<nfeProc",
         "XML malformado: declaração de tipo de documento mal formada (linha 2, coluna 20)"},
        {"a NUL in place of the total's first digit", "<vNF>50.80",
         "<vNF>\0"sv
         "0.80",
         "XML malformado: caractere U+0000 não permitido em XML (linha 162, coluna 16)"},
        {"a NUL inside the number", "<nNF>1234",
         "<nNF>12\0"sv
         "34",
         "XML malformado: caractere U+0000 não permitido em XML (linha 11, coluna 16)"},
        {"an escape inside the status", "<cStat>100",
         "<cStat>1\x1b"sv
         "00",
         "XML malformado: caractere U+001B não permitido em XML (linha 234, coluna 15)"},
        {"a control character inside the key", "Id=\"NFe3525",
         "Id=\"NFe\x01"sv
         "3525",
         "XML malformado: caractere U+0001 não permitido em XML (linha 4, coluna 20)"},
        {"a control character in an end tag's name", "</nNF>",
         "</nN\x02"sv
         "F>",
         "XML malformado: caractere U+0002 não permitido em XML (linha 11, coluna 22)"},
        {"a noncharacter in a product's name", "<xProd>CAFÉ", "<xProd>CAF\xEF\xBF\xBF"sv,
         "XML malformado: caractere U+FFFF não permitido em XML (linha 55, coluna 21)"},
    };
    return casos;
}

// Replaces the first occurrence of from, whole, by to; text is taken by value, so the caller's
// string stays as it was. An empty from matches at position 0, so to is inserted at the start.
std::string spelt(std::string text, std::string_view from, std::string_view to)
{
    if (const std::size_t p = text.find(from); p != std::string::npos)
        text.replace(p, from.size(), to);
    return text;
}

// Applies one table entry to a sample, handing the sample on by move.
std::string spelt(std::string sample, const IllFormedSpelling &spelling)
{
    return spelt(std::move(sample), spelling.from, spelling.to);
}

} // namespace fiscal::testing
