// Reading authorised NFC-e into the document tree, against pugixml doing the same work: parse
// the text, walk every element, copy each element's text into a string and convert the
// amounts, quantities and integers our reader converts. The documents are generated with
// realistic items (mixed tax groups, one line, about 0.7 KB per item) of 1, 100, 1,000 and
// 5,000 items, plus the pretty-printed sample; a document of 64,000 payments and an event batch
// of 32,000 events check that every list is read in linear time, and the event batch is read by
// pugixml too. The collection's load road (text conversion and checks, then the reader) is
// measured against the reader alone.
//
// After the benchmarks, whatever the reporting flags, a summary on the standard output: every
// case timed again in interleaved rounds, and each target with the median of its ratio over the
// rounds and whether it is met; that verdict, not the figures above, is the one to read.

#include "GeneratedDocuments.h"
#include "InterleavedRounds.h"
#include "danfe/TFisNFe.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/TRetEventoNFe.h"
#include "fiscal/nfNFeR.h"
#include "platform/Currency.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{

std::string amostra()
{
    std::ifstream in(PDV_SOURCE_DIR "/tests/fiscal/data/nfce-autorizada.xml", std::ios::binary);
    if (!in)
        throw std::runtime_error("sample NFC-e not found");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The documents, made once. Range 0 is the pretty-printed sample.
const std::string &nfce(std::int64_t itens)
{
    static std::map<std::int64_t, std::string> feitos;
    auto it = feitos.find(itens);
    if (it == feitos.end())
        it = feitos.emplace(itens, itens == 0 ? amostra() : fiscal::testing::generatedNFCe(static_cast<int>(itens)))
                 .first;
    return it->second;
}

const std::string &pagamentos()
{
    static const std::string xml = fiscal::testing::generatedPayments(64000);
    return xml;
}

const std::string &eventos()
{
    static const std::string xml = fiscal::testing::generatedEventBatch(32000);
    return xml;
}

// --- The work measured -------------------------------------------------------------------------

int lerNFe(const std::string &xml)
{
    fiscal::TNFe nfe;
    fiscal::TNFeR leitor(nfe);
    leitor.Leitor().Arquivo = xml;
    leitor.LerXml();
    benchmark::DoNotOptimize(nfe.Total.ICMSTot.vNF);
    return nfe.Det.Count() + nfe.pag.Count();
}

// The component is made once, as the program makes it; each load starts from an empty
// collection.
int carregarNaColecao(const std::string &xml)
{
    static danfe::TFisNFe componente;
    componente.NotasFiscais().Clear();
    componente.NotasFiscais().LoadFromString(xml);
    return componente.NotasFiscais().Items(0).NFe().Det.Count();
}

int lerEventos(const std::string &xml)
{
    fiscal::TRetEventoNFe retorno;
    retorno.Leitor.Arquivo = xml;
    retorno.LerXml();
    return retorno.retEvento.Count();
}

// The tags our readers convert to amounts or numbers, and to integers.
const std::unordered_set<std::string_view> &decimais()
{
    static const std::unordered_set<std::string_view> tags{
        "qCom",      "vUnCom",  "vProd",      "qTrib",   "vUnTrib",    "vFrete",   "vSeg",      "vDesc",
        "vOutro",    "vTotTrib", "pRedBC",    "vBC",     "pICMS",      "vICMS",    "vBCSTRet",  "pST",
        "vICMSSTRet", "pPIS",   "vPIS",       "pCOFINS", "vCOFINS",    "vICMSDeson", "vFCP",    "vBCST",
        "vST",       "vFCPST",  "vFCPSTRet",  "vII",     "vIPI",       "vIPIDevol", "vNF",      "vPag",
        "vTroco",    "indTot",  "vFCPUFDest", "vICMSUFDest", "vICMSUFRemet", "pesoL", "pesoB",  "verEvento"};
    return tags;
}
const std::unordered_set<std::string_view> &inteiros()
{
    static const std::unordered_set<std::string_view> tags{
        "cUF",   "cNF",   "mod",   "serie", "nNF",     "cMunFG",     "cDV",         "cMun",     "CEP",
        "cPais", "idLote", "cOrgao", "cStat", "nSeqEvento", "cOrgaoAutor", "qVol", "idCSRT"};
    return tags;
}

struct Caminhada : pugi::xml_tree_walker {
    std::size_t soma = 0;
    std::int64_t total = 0;
    std::string texto;
    bool for_each(pugi::xml_node &node) override
    {
        if (node.type() != pugi::node_element)
            return true;
        for (const pugi::xml_attribute &a : node.attributes()) {
            texto.assign(a.value());
            soma += texto.size();
        }
        const char *valor = node.child_value();
        if (*valor == '\0')
            return true;
        texto.assign(valor);
        soma += texto.size();
        const std::string_view nome = node.name();
        if (decimais().count(nome) != 0) {
            double v = 0;
            std::from_chars(texto.data(), texto.data() + texto.size(), v);
            total += platform::Currency::fromDouble(v).units();
        } else if (inteiros().count(nome) != 0) {
            int v = 0;
            std::from_chars(texto.data(), texto.data() + texto.size(), v);
            total += v;
        }
        return true;
    }
};

int lerComPugixml(const std::string &xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        throw std::runtime_error("pugixml refused the text");
    Caminhada c;
    doc.traverse(c);
    benchmark::DoNotOptimize(c.soma);
    benchmark::DoNotOptimize(c.total);
    return static_cast<int>(c.soma);
}

// --- Google Benchmark cases --------------------------------------------------------------------

void caso(benchmark::State &state, const std::string &xml, const std::function<int(const std::string &)> &f)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(f(xml));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void BM_TNFeR(benchmark::State &state)
{
    caso(state, nfce(state.range(0)), lerNFe);
}
void BM_Pugixml(benchmark::State &state)
{
    caso(state, nfce(state.range(0)), lerComPugixml);
}
void BM_LoadFromString(benchmark::State &state)
{
    caso(state, nfce(state.range(0)), carregarNaColecao);
}
void BM_Pagamentos64000(benchmark::State &state)
{
    caso(state, pagamentos(), lerNFe);
}
void BM_Eventos32000(benchmark::State &state)
{
    caso(state, eventos(), lerEventos);
}
void BM_Eventos32000Pugixml(benchmark::State &state)
{
    caso(state, eventos(), lerComPugixml);
}

// Range 0 is the pretty-printed sample.
BENCHMARK(BM_TNFeR)->Arg(0)->Arg(1)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pugixml)->Arg(0)->Arg(1)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFromString)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pagamentos64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eventos32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eventos32000Pugixml)->Unit(benchmark::kMillisecond);

// --- Summary -----------------------------------------------------------------------------------

void resumo()
{
    const auto caso = [](std::function<int(const std::string &)> trabalho, const std::string &xml) {
        return [trabalho = std::move(trabalho), &xml] { benchmark::DoNotOptimize(trabalho(xml)); };
    };
    // The two cases of each close target side by side, so that they run one right after the
    // other; the 1,000-item NFC-e is the measure of three targets and sits between two of them.
    bench::InterleavedRounds rodadas;
    for (std::int64_t itens : {0, 1, 100}) {
        const std::string nome =
            itens == 0 ? std::string("sample (pretty-printed)") : std::to_string(itens) + " items";
        rodadas.add("pugixml " + nome, caso(lerComPugixml, nfce(itens)), nfce(itens).size());
        rodadas.add("TNFeR   " + nome, caso(lerNFe, nfce(itens)), nfce(itens).size());
    }
    rodadas.add("pugixml 1000 items", caso(lerComPugixml, nfce(1000)), nfce(1000).size());
    rodadas.add("LoadFromString 1000 items", caso(carregarNaColecao, nfce(1000)), nfce(1000).size());
    rodadas.add("TNFeR   1000 items", caso(lerNFe, nfce(1000)), nfce(1000).size());
    rodadas.add("TNFeR   5000 items", caso(lerNFe, nfce(5000)), nfce(5000).size());
    rodadas.add("pugixml 5000 items", caso(lerComPugixml, nfce(5000)), nfce(5000).size());
    rodadas.add("TNFeR 64000 payments", caso(lerNFe, pagamentos()), pagamentos().size());
    rodadas.add("TRetEventoNFe 32000 events", caso(lerEventos, eventos()), eventos().size());
    rodadas.add("pugixml 32000 events", caso(lerComPugixml, eventos()), eventos().size());
    rodadas.run(25);

    rodadas.printCases();
    // Time per byte against the 1,000-item NFC-e's: the ratio of times scaled by the sizes.
    const auto porByte = [](const std::string &xml) {
        return static_cast<double>(nfce(1000).size()) / static_cast<double>(xml.size());
    };
    // The goals are where the readers stood before every field was decoded before its
    // conversion (the NF-e reader at 1.34 to 1.36 of pugixml, the event reader at about
    // pugixml's pace); decoding, and checking that a document is whole, are to cost no more.
    rodadas.printTargets({
        {"1,000 items: TNFeR / pugixml", "TNFeR   1000 items", "pugixml 1000 items", 3.0, 1, "", "", 1.40},
        {"1,000 items: LoadFromString / TNFeR", "LoadFromString 1000 items", "TNFeR   1000 items", 1.25},
        // A document five times longer outgrows the processor's caches for any reader: the
        // reader's growth is held to pugixml's on the same documents in the same rounds.
        {"5,000 / 1,000 items: TNFeR's growth / pugixml's", "TNFeR   5000 items", "TNFeR   1000 items", 1.1, 1,
         "pugixml 5000 items", "pugixml 1000 items"},
        {"64,000 payments: time per byte / 1,000-item NFC-e's", "TNFeR 64000 payments", "TNFeR   1000 items",
         2.0, porByte(pagamentos())},
        {"32,000 events: time per byte / 1,000-item NFC-e's", "TRetEventoNFe 32000 events",
         "TNFeR   1000 items", 2.0, porByte(eventos())},
        {"32,000 events: TRetEventoNFe / pugixml", "TRetEventoNFe 32000 events", "pugixml 32000 events", 3.0, 1, "",
         "", 1.05},
    });
    const auto medianas = [&](std::string_view a, std::string_view b) {
        return bench::fixed(rodadas.median(a) / rodadas.median(b), 2);
    };
    std::puts(("  (sample: TNFeR / pugixml " +
               medianas("TNFeR   sample (pretty-printed)", "pugixml sample (pretty-printed)") + ")")
                  .c_str());
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resumo();
    return 0;
}
