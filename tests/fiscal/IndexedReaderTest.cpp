#include "fiscal/IndexedReader.h"
#include "fiscal/XmlIndex.h"

#include "GeneratedDocuments.h"
#include "fiscal/nfLeitor.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fiscal
{
namespace
{

std::vector<std::string> documentos()
{
    std::vector<std::string> r;
    for (const char *pasta : {PDV_TEST_DATA_DIR, PDV_SOURCE_DIR "/tests/danfe/data"})
        for (const auto &e : std::filesystem::directory_iterator(pasta))
            if (e.path().extension() == ".xml")
                r.push_back(platform::loadTextFile(e.path().string()));
    r.push_back(testing::generatedNFCe(3));
    r.push_back(testing::generatedEventBatch(3));
    return r;
}

// What a reading gives: its value, or the message of the conversion error it raises.
template <typename F> std::string lido(F ler)
{
    try {
        return "= " + ler();
    } catch (const platform::EConvertError &e) {
        return std::string("! ") + e.what();
    }
}

// The index answers as a search of the text does: for every element name of every sample
// document, cut as a group at level 1, and every name read as a field of it, the indexed
// reader gives what the text reader gives.
TEST(IndexedReader, AnswersAsTheTextReaderDoesOnEverySample)
{
    for (const std::string &xml : documentos()) {
        IndexedReader indexado(xml);
        const XmlIndex &ix = indexado.index();
        std::set<std::string> nomes;
        for (XmlIndex::Id e = 1; e < ix.count(); ++e)
            nomes.emplace(ix.name(e));
        SCOPED_TRACE(xml.substr(0, 120));

        TLeitor texto;
        texto.Arquivo = xml;
        for (const std::string &grupo : nomes) {
            SCOPED_TRACE(grupo);
            const bool achou = !texto.rExtrai(1, grupo).empty();
            ASSERT_EQ(indexado.cut(1, grupo), achou);
            if (!achou)
                continue;
            ASSERT_EQ(indexado.groupText(), texto.Grupo);
            for (const std::string &campo : nomes) {
                SCOPED_TRACE(campo);
                ASSERT_EQ(lido([&] { return indexado.text(campo); }),
                          lido([&] { return texto.rCampo(tcStr, campo).asString(); }));
                ASSERT_EQ(lido([&] { return indexado.raw(campo); }),
                          lido([&] { return texto.rCampo(tcEsp, campo).asString(); }));
                ASSERT_EQ(lido([&] { return std::to_string(indexado.integer(campo)); }),
                          lido([&] { return std::to_string(texto.rCampo(tcInt, campo).asInteger()); }));
            }
            for (const char *atributo : {"Id", "versao", "xCampo", "nItem", "dia"})
                ASSERT_EQ(indexado.attribute(atributo), texto.rAtributo(atributo).asString()) << atributo;
        }
    }
}

// A random well-formed document written the many ways XML allows (blanks inside tags,
// attributes whose values hold ">" and quotes, comments, processing instructions, CDATA and a
// declaration that hold tags of their own), with what reading it must give: the group of each
// name is its first element of that exact name, the field of each name the content of its first
// element of that name in any letter case, markup left out, references decoded and CDATA unwrapped. No element holds
// another of its name, in any letter case, and an element written as an empty-element tag is
// never a group nor a field.
class DocumentoModelo
{
public:
    explicit DocumentoModelo(std::mt19937 &rng) : FRng(rng)
    {
        texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (sorteio(2))
            texto += "<!DOCTYPE r [<!ENTITY e \"<a>0</a>\"> <!-- '<b>' --> ]>";
        std::vector<std::string> ancestrais;
        std::string lido;
        elemento(0, ancestrais, lido);
        if (sorteio(2))
            texto += "<!-- <a>0</a> -->\r\n";
    }

    struct Elemento {
        std::string nome;
        std::size_t inicio = 0;
        std::size_t fim = 0;
        std::string lido;
        bool vazio = false;
    };

    std::string texto;
    std::vector<Elemento> elementos; // in document order

    std::string grupo(const std::string &nome) const
    {
        for (const Elemento &e : elementos)
            if (e.nome == nome && !e.vazio)
                return texto.substr(e.inicio, e.fim - e.inicio);
        return "";
    }
    std::string campo(const std::string &nome) const
    {
        for (const Elemento &e : elementos)
            if (platform::asciiUpper(e.nome) == platform::asciiUpper(nome) && !e.vazio)
                return e.lido;
        return "";
    }

private:
    bool sorteio(unsigned n) { return FRng() % n == 0; }
    std::string branco()
    {
        static const char *const brancos[] = {"", "", " ", "\t", "\r\n", "\n  "};
        return brancos[FRng() % std::size(brancos)];
    }

    void elemento(int profundidade, std::vector<std::string> &ancestrais, std::string &lidoDoPai)
    {
        static const char *const nomes[] = {"a", "A", "ab", "b", "vNF", "VNF", "r"};
        std::vector<std::string> livres;
        for (const char *n : nomes)
            if (std::find(ancestrais.begin(), ancestrais.end(), platform::asciiUpper(n)) == ancestrais.end())
                livres.emplace_back(n);
        const std::string nome = livres[FRng() % livres.size()];
        const std::size_t indice = elementos.size();
        elementos.push_back({nome, texto.size(), 0, "", false});

        std::string abertura = "<" + nome;
        if (sorteio(3))
            abertura += " x" + branco() + "=" + branco() + "\"1>2 '\"";
        if (sorteio(4))
            abertura += "\ty='\"/>'";
        abertura += branco();
        if (profundidade > 0 && sorteio(6)) {
            abertura += "/>";
            texto += abertura;
            lidoDoPai += abertura;
            elementos[indice].vazio = true;
            elementos[indice].fim = texto.size();
            return;
        }
        abertura += ">";
        texto += abertura;
        std::string lido;
        ancestrais.push_back(platform::asciiUpper(nome));
        const unsigned filhos = FRng() % (profundidade < 4 ? 5 : 2);
        for (unsigned k = 0; k < filhos; ++k) {
            switch (FRng() % 6) {
            case 0: {
                static const char *const textos[] = {"x", "12.50", " ", "&amp;", "é", "\r\n", "]]"};
                const std::string t = textos[FRng() % std::size(textos)];
                texto += t;
                lido += t == "&amp;" ? "&" : t;
                break;
            }
            case 1:
                texto += "<!-- <vNF>9</vNF> - </a> -->";
                break;
            case 2:
                texto += "<?pi <b>9</b> </" + nome + ">?>";
                break;
            case 3:
                texto += "<![CDATA[<a>9</a> ]]]]>";
                lido += "<a>9</a> ]]";
                break;
            default:
                if (profundidade < 4)
                    elemento(profundidade + 1, ancestrais, lido);
                break;
            }
        }
        ancestrais.pop_back();
        const std::string fechamento = "</" + nome + branco() + ">";
        texto += fechamento;
        elementos[indice].lido = platform::trim(lido);
        elementos[indice].fim = texto.size();
        lidoDoPai += abertura + lido + fechamento;
    }

    std::mt19937 &FRng;
};

TEST(XmlReaders, ReadWellFormedDocumentsAsTheirModelSays)
{
    std::mt19937 rng(20250602);
    for (int rodada = 0; rodada < 1500; ++rodada) {
        const DocumentoModelo doc(rng);
        SCOPED_TRACE(doc.texto);
        IndexedReader indexado(doc.texto);
        for (const char *nome : {"a", "A", "ab", "AB", "b", "vNF", "VNF", "vnf", "r"}) {
            SCOPED_TRACE(nome);
            const std::string grupo = doc.grupo(nome);
            const std::string campo = doc.campo(nome);

            TLeitor leitor;
            leitor.Arquivo = doc.texto;
            ASSERT_EQ(leitor.rExtrai(1, nome), grupo);
            leitor.Grupo = doc.texto;
            ASSERT_EQ(leitor.rCampo(tcEsp, nome).asString(), campo);

            ASSERT_EQ(indexado.cut(1, nome), !grupo.empty());
            ASSERT_EQ(indexado.groupText(), grupo);
            indexado.useWholeText();
            ASSERT_EQ(indexado.raw(nome), campo);
        }
    }
}

// Damaged text: every element the index keeps lies inside the text, inside the element that
// holds it, and the readings never fail but as the readers document.
TEST(XmlIndex, DamagedTextStaysWithinBounds)
{
    const std::string original = testing::generatedNFCe(2);
    std::mt19937 aleatorio(20250314);
    const std::string pedacos[] = {"<", ">", "</", "/>", "<!--", "-->", "<![CDATA[", "]]>", "\"", "'", "=", "&", "<?", "det", " "};
    for (int rodada = 0; rodada < 400; ++rodada) {
        std::string texto = original;
        for (int m = 0; m < 6 && !texto.empty(); ++m) {
            const std::size_t p = aleatorio() % texto.size();
            if (aleatorio() % 2 == 0)
                texto.erase(p, 1 + aleatorio() % 30);
            else
                texto.insert(p, pedacos[aleatorio() % std::size(pedacos)]);
        }
        if (rodada % 10 == 0)
            texto.resize(aleatorio() % (texto.size() + 1));
        XmlIndex ix(texto);
        for (XmlIndex::Id e = 1; e < ix.count(); ++e) {
            ASSERT_GT(ix.after(e), e);
            ASSERT_LE(ix.after(e), ix.count());
            for (XmlIndex::Id d = e + 1; d < ix.after(e); d = ix.after(d))
                ASSERT_LE(ix.after(d), ix.after(e));
            const std::string_view el = ix.element(e);
            ASSERT_GE(el.data(), texto.data());
            ASSERT_LE(el.data() + el.size(), texto.data() + texto.size());
        }
        IndexedReader l(texto);
        for (const char *g : {"det", "prod", "ICMS", "total", "detPag", "infNFe"}) {
            if (!l.cut(1, g))
                continue;
            for (const char *c : {"vProd", "qCom", "xProd", "dhEmi", "nItem"}) {
                try {
                    (void)l.text(c);
                    (void)l.amount(c);
                    (void)l.date(tcDatHor, c);
                    (void)l.attribute(c);
                } catch (const platform::EConvertError &) {
                }
            }
        }
    }
}

} // namespace
} // namespace fiscal
