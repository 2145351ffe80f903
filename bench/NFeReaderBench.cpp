// Reading authorised NFC-e into the document tree, against pugixml doing the same work: parse
// the text, walk every element, copy each element's text into a string and convert the
// amounts, quantities and integers our reader converts. The documents are generated with
// realistic items (mixed tax groups, one line, about 0.7 KB per item) of 1, 100, 1,000 and
// 5,000 items, plus the pretty-printed sample; a document of 64,000 payments and an event batch
// of 32,000 events check that every list is read in linear time. The collection's load road
// (text conversion and checks, then the reader) is measured against the reader alone.
//
// After the benchmarks a summary with the median of several timed runs of each case and the
// targets is printed to the standard output, whatever the reporting flags.

#include "GeneratedDocuments.h"
#include "danfe/TFisNFe.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/TRetEventoNFe.h"
#include "fiscal/nfNFeR.h"
#include "platform/Currency.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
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

// Range 0 is the pretty-printed sample.
BENCHMARK(BM_TNFeR)->Arg(0)->Arg(1)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pugixml)->Arg(0)->Arg(1)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFromString)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pagamentos64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eventos32000)->Unit(benchmark::kMillisecond);

// --- Summary -----------------------------------------------------------------------------------

// Median seconds of one call, over `repeticoes` timed runs of enough calls to last a while.
double mediana(const std::string &xml, const std::function<int(const std::string &)> &f, int repeticoes = 9)
{
    using relogio = std::chrono::steady_clock;
    f(xml); // warm-up
    int chamadas = 1;
    for (;;) {
        const auto t0 = relogio::now();
        for (int i = 0; i < chamadas; ++i)
            benchmark::DoNotOptimize(f(xml));
        if (std::chrono::duration<double>(relogio::now() - t0).count() > 0.02 || chamadas >= 1 << 16)
            break;
        chamadas *= 2;
    }
    std::vector<double> tempos;
    for (int r = 0; r < repeticoes; ++r) {
        const auto t0 = relogio::now();
        for (int i = 0; i < chamadas; ++i)
            benchmark::DoNotOptimize(f(xml));
        tempos.push_back(std::chrono::duration<double>(relogio::now() - t0).count() / chamadas);
    }
    std::nth_element(tempos.begin(), tempos.begin() + repeticoes / 2, tempos.end());
    return tempos[static_cast<std::size_t>(repeticoes / 2)];
}

void linha(const char *nome, double segundos, std::size_t bytes)
{
    std::printf("  %-40s %10.3f ms  %8.1f MB/s  (%zu bytes)\n", nome, segundos * 1e3, bytes / segundos / 1e6, bytes);
}

void meta(const char *nome, double valor, double limite)
{
    std::printf("  %-58s %6.2f  (target <= %.2f)  %s\n", nome, valor, limite, valor <= limite ? "met" : "MISSED");
}

void resumo()
{
    std::printf("\nSummary (median of 9 timed runs of each case)\n");
    std::map<std::int64_t, double> leitor, pugi;
    for (std::int64_t itens : {0, 1, 100, 1000, 5000}) {
        const std::string &xml = nfce(itens);
        leitor[itens] = mediana(xml, lerNFe);
        pugi[itens] = mediana(xml, lerComPugixml);
        const std::string nome = itens == 0 ? std::string("sample (pretty-printed)") : std::to_string(itens) + " items";
        linha(("TNFeR   " + nome).c_str(), leitor[itens], xml.size());
        linha(("pugixml " + nome).c_str(), pugi[itens], xml.size());
    }
    const double colecao = mediana(nfce(1000), carregarNaColecao);
    linha("LoadFromString 1000 items", colecao, nfce(1000).size());
    const double pag = mediana(pagamentos(), lerNFe, 5);
    linha("TNFeR 64000 payments", pag, pagamentos().size());
    const double evt = mediana(eventos(), lerEventos, 5);
    linha("TRetEventoNFe 32000 events", evt, eventos().size());

    const double porByte1000 = leitor[1000] / static_cast<double>(nfce(1000).size());
    std::printf("Targets\n");
    meta("1,000 items: TNFeR / pugixml", leitor[1000] / pugi[1000], 3.0);
    meta("1,000 items: LoadFromString / TNFeR", colecao / leitor[1000], 1.25);
    meta("5,000 items / 1,000 items (TNFeR)", leitor[5000] / leitor[1000], 5.5);
    meta("64,000 payments: time per byte / 1,000-item NFC-e's",
         pag / static_cast<double>(pagamentos().size()) / porByte1000, 2.0);
    meta("32,000 events: time per byte / 1,000-item NFC-e's",
         evt / static_cast<double>(eventos().size()) / porByte1000, 2.0);
    std::printf("  (sample: TNFeR / pugixml %.2f; 1,000 items / 100 items %.2f)\n", leitor[0] / pugi[0],
                leitor[1000] / leitor[100]);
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
