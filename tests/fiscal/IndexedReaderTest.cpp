#include "fiscal/IndexedReader.h"
#include "fiscal/XmlIndex.h"

#include "GeneratedDocuments.h"
#include "fiscal/nfLeitor.h"
#include "platform/Exception.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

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
                ASSERT_EQ(indexado.text(campo), texto.rCampo(tcStr, campo).asString());
                ASSERT_EQ(indexado.raw(campo), texto.rCampo(tcEsp, campo).asString());
                ASSERT_EQ(indexado.integer(campo), texto.rCampo(tcInt, campo).asInteger());
            }
            for (const char *atributo : {"Id", "versao", "xCampo", "nItem", "dia"})
                ASSERT_EQ(indexado.attribute(atributo), texto.rAtributo(atributo).asString()) << atributo;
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
