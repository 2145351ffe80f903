// Feeds arbitrary text to the NF-e reader as a downloaded document reaches it. Only the
// failures the reader documents (platform::Exception and its conversion error) may come out, a
// document that a standard XML parser reads must give the values that parser gives (a difference
// is a finding, printed field by field), and a text that parser refuses must not be read at all.
//
// Mutated bytes are seldom well-formed XML, so each input also serves as a recipe for a
// well-formed NFC-e whose every value is spelt one of the ways XML allows: characters as
// decimal or hexadecimal references or entities, comments, instructions and CDATA sections
// (holding elements of their own) inside the values, blanks inside the tags, quoted values
// holding ">" and quotes, the layout's namespace declared on an item or written in a text, other
// attributes before an item's number, a document type whose internal subset hides another sale
// behind short comments. The recipe may then cut that document short at an element's boundary
// (the reader must refuse it, never read a value from it), and write one of its bytes as another,
// which mostly breaks a tag somewhere: what the standard parser then refuses, the reader refuses,
// and so is every text that holds a character XML forbids.

#include "DocumentCuts.h"
#include "StandardReading.h"
#include "fiscal/XmlMarkup.h"
#include "fiscal/nfNFe.h"
#include "fiscal/nfNFeR.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Whether the reader reads the text into `nfe`; the failures it documents say it does not.
bool le(std::string_view texto, fiscal::TNFe &nfe)
{
    fiscal::TNFeR reader(nfe);
    reader.Leitor().Arquivo.assign(texto);
    try {
        (void)reader.LerXml();
    } catch (const platform::Exception &) {
        return false;
    }
    return true;
}

void compara(std::string_view texto)
{
    fiscal::TNFe nfe;
    if (!le(texto, nfe))
        return;
    // pugixml does not judge characters: one XML forbids is this side's to refuse.
    if (fiscal::testing::standardRefuses(texto) ||
        fiscal::firstForbiddenChar(texto, 0, texto.size()) != std::string_view::npos) {
        std::fputs(std::string(texto).c_str(), stderr);
        std::fputs("\nread although a standard parser refuses it\n", stderr);
        __builtin_trap();
    }
    if (const auto padrao = fiscal::testing::standardValues(texto)) {
        const std::string diferencas = fiscal::testing::differences(*padrao, fiscal::testing::treeValues(nfe));
        if (!diferencas.empty()) {
            std::fputs(std::string(texto).c_str(), stderr);
            std::fputs("\n", stderr);
            std::fputs(diferencas.c_str(), stderr);
            __builtin_trap();
        }
    }
}

// A document cut short is a reading error: a value read from it is a finding.
void cortado(std::string_view texto)
{
    fiscal::TNFe nfe;
    if (!le(texto, nfe))
        return;
    std::fputs(std::string(texto).c_str(), stderr);
    std::fputs("\nread as a whole document\n", stderr);
    __builtin_trap();
}

// The input's bytes as choices, 0 once they run out.
class Receita
{
public:
    Receita(const std::uint8_t *data, std::size_t size) : FDados(data), FTamanho(size) {}
    unsigned escolha(unsigned n) { return FPos < FTamanho ? FDados[FPos++] % n : 0; }

private:
    const std::uint8_t *FDados;
    std::size_t FTamanho;
    std::size_t FPos = 0;
};

// Markup that XML skips, holding an element of its own: invisible to every reader.
std::string marcacao(Receita &r)
{
    static constexpr std::array<std::string_view, 6> pecas = {
        "<!-- <vNF>99.99</vNF> -->",   "<?pdv <cStat>110</cStat> ?>",  "<!--&#45;&#45;><nNF>9</nNF>-->",
        "<?pdv &#63;><qCom>9</qCom>?>", "<!---->",                      "<?x?>",
    };
    return std::string(pecas[r.escolha(pecas.size())]);
}

// One character as a reference, or as written where XML allows it.
std::string caractere(char32_t cp, std::string_view escrito, Receita &r, char aspas)
{
    switch (r.escolha(6)) {
    case 0:
        return std::string(r.escolha(3) == 0 ? "&#000" : "&#") + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
    case 1: {
        static constexpr char hexa[] = "0123456789abcdef";
        std::string h = r.escolha(3) == 0 ? "00" : "";
        std::string digitos;
        for (std::uint32_t v = cp; v != 0 || digitos.empty(); v /= 16)
            digitos.insert(digitos.begin(), hexa[v % 16]);
        h += digitos;
        return "&#x" + h + ";";
    }
    default:
        break;
    }
    if (cp == '&')
        return "&amp;";
    if (cp == '<')
        return "&lt;";
    if (cp == '>' && r.escolha(2) == 0)
        return "&gt;";
    if (cp == '"' && (aspas == '"' || r.escolha(2) == 0))
        return "&quot;";
    if (cp == '\'' && (aspas == '\'' || r.escolha(2) == 0))
        return "&apos;";
    return std::string(escrito);
}

// A value as an element's content: its characters spelt one by one, markup between them, a
// CDATA section around some, blanks around it.
std::string conteudo(std::string_view valor, Receita &r)
{
    std::string out;
    static constexpr std::array<std::string_view, 4> brancos = {"", " ", "\n  ", "&#32;\t"};
    out += brancos[r.escolha(brancos.size())];
    bool cdata = false;
    for (std::size_t i = 0; i < valor.size();) {
        const std::size_t antes = i;
        const char32_t cp = platform::utf8Next(valor, i);
        const std::string_view escrito = valor.substr(antes, i - antes);
        const unsigned passo = r.escolha(12);
        if (cdata && (passo == 0 || cp == ']')) {
            out += "]]>";
            cdata = false;
        } else if (!cdata && passo == 1 && cp != ']') {
            out += "<![CDATA[";
            cdata = true;
        } else if (!cdata && passo == 2) {
            out += marcacao(r);
        }
        out += cdata ? std::string(escrito) : caractere(cp, escrito, r, 0);
    }
    if (cdata)
        out += "]]>";
    out += brancos[r.escolha(brancos.size())];
    return out;
}

std::string campo(std::string_view tag, std::string_view valor, Receita &r)
{
    static constexpr std::array<std::string_view, 3> fins = {"", " ", "\n\t"};
    return "<" + std::string(tag) + std::string(fins[r.escolha(fins.size())]) + ">" + conteudo(valor, r) + "</" +
           std::string(tag) + std::string(fins[r.escolha(fins.size())]) + ">";
}

std::string atributo(std::string_view nome, std::string_view valor, Receita &r)
{
    const char aspas = r.escolha(2) == 0 ? '"' : '\'';
    std::string out = " " + std::string(nome) + (r.escolha(2) == 0 ? "=" : " = ") + aspas;
    for (std::size_t i = 0; i < valor.size();) {
        const std::size_t antes = i;
        const char32_t cp = platform::utf8Next(valor, i);
        out += caractere(cp, valor.substr(antes, i - antes), r, aspas);
    }
    return out + aspas;
}

template <std::size_t N> std::string_view um(const std::array<std::string_view, N> &opcoes, Receita &r)
{
    return opcoes[r.escolha(N)];
}

std::string documento(Receita &r)
{
    static constexpr std::array<std::string_view, 3> numeros = {"1234", "0042", "7"};
    static constexpr std::array<std::string_view, 4> valores = {"50.80", "0.01", "1234.5", "2,5"};
    static constexpr std::array<std::string_view, 5> textos = {
        "MERCEARIA SÃO JOÃO & FILHOS", "A<B> \"C\" 'D' ;", "CABO xmlns=\"http://www.portalfiscal.inf.br/nfe\" 2M",
        "-- ?> ]] =", "Pão € 100%"};
    static constexpr std::string_view chave = "35250311222333000181650010000012341123456786";
    const std::string ns = "http://www.portalfiscal.inf.br/nfe";

    // Another sale that a document type's comments hide; no "--" in it.
    const std::string outra = "<nfeProc><NFe><infNFe Id=\"NFe" + std::string(chave) +
                              "\" versao=\"4.00\"><det nItem=\"1\"><prod><qCom>9</qCom></prod></det><total><ICMSTot>"
                              "<vNF>99.99</vNF></ICMSTot></total></infNFe></NFe></nfeProc>";
    const std::array<std::string, 4> tipos = {
        "",
        "<!DOCTYPE nfeProc [<!ENTITY e '>'><!--> ]>" + outra + " -->]>\n",
        "<!DOCTYPE nfeProc [<!---> ]>" + outra + " --><?pi ]>?>]>\n",
        "<!DOCTYPE nfeProc SYSTEM 'nfe]>.dtd' [<!--> --><!---> ]> -->]>",
    };
    // Whatever stands before an item's number, in either quote.
    const std::array<std::string, 5> antesDoNumero = {
        "", " xmlns=\"" + ns + "\"", " xmlns:nfe='" + ns + "'", " a=\"x\"", " obs='nItem=\"9\" >'"};

    std::string x = r.escolha(2) == 0 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
    x += tipos[r.escolha(tipos.size())];
    x += "<nfeProc xmlns=\"" + ns + "\" versao=\"4.00\"><NFe xmlns=\"" + ns + "\"><infNFe";
    if (r.escolha(2) == 0)
        x += atributo("nota", "a > b \"c\" 'd' Id=\"NFe99\"", r);
    x += atributo("Id", "NFe" + std::string(chave), r) + atributo("versao", "4.00", r) + ">";
    x += "<ide>" + campo("cUF", "35", r) + campo("nNF", um(numeros, r), r) +
         campo("dhEmi", "2025-03-14T15:42:07-03:00", r) + "<NFref>" + campo("refNFe", chave, r) + "</NFref></ide>";
    x += "<emit>" + campo("CNPJ", "11222333000181", r) + campo("xNome", um(textos, r), r) + "</emit>";
    x += "<dest>" + campo("CPF", "71460238001", r) + "</dest>";
    const unsigned itens = 1 + r.escolha(3);
    for (unsigned i = 1; i <= itens; ++i) {
        const char aspas = r.escolha(2) == 0 ? '"' : '\'';
        x += "<det" + antesDoNumero[r.escolha(antesDoNumero.size())] + " nItem=" + aspas + std::to_string(i) + aspas +
             "><prod>" + campo("xProd", um(textos, r), r) + campo("qCom", um(valores, r), r) +
             campo("vUnCom", um(valores, r), r) + campo("vProd", um(valores, r), r) + "</prod></det>";
    }
    x += "<total><ICMSTot>" + campo("vNF", um(valores, r), r) + "</ICMSTot></total>";
    x += "<pag><detPag>" + campo("tPag", "01", r) + campo("vPag", um(valores, r), r) + "</detPag></pag>";
    x += "<infAdic>" + campo("infCpl", um(textos, r), r) + "</infAdic></infNFe></NFe>";
    x += "<protNFe versao=\"4.00\"><infProt>" + campo("chNFe", chave, r) + campo("cStat", "100", r) +
         campo("xMotivo", um(textos, r), r) + "</infProt></protNFe></nfeProc>\n";
    return x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    compara(std::string_view(reinterpret_cast<const char *>(data), size));
    Receita receita(data, size);
    const std::string doc = documento(receita);
    compara(doc);
    if (receita.escolha(2) == 0) {
        const std::vector<std::size_t> cortes = fiscal::testing::elementBoundaries(doc);
        const unsigned k = receita.escolha(256) * 256 + receita.escolha(256);
        if (!cortes.empty())
            cortado(std::string_view(doc).substr(0, cortes[k % cortes.size()]));
    }
    // One byte written as another, most often one that means something inside a tag, or a
    // character XML forbids, which a conversion would step over.
    static constexpr std::string_view marcas("<>\"'=/!?-:&; x1\xC3\0\x1b", 18);
    const unsigned onde = receita.escolha(256) * 256 + receita.escolha(256);
    const bool marca = receita.escolha(4) != 0;
    const unsigned qual = receita.escolha(256);
    std::string trocado = doc;
    trocado[onde % trocado.size()] = marca ? marcas[qual % marcas.size()] : static_cast<char>(qual);
    compara(trocado);
    return 0;
}
