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
#include <ctime>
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

// A case of the summary: its work, its text and how many calls one timed run makes (enough to
// last about 20 ms).
struct Caso {
    std::string nome;
    const std::string *xml;
    std::function<int(const std::string &)> trabalho;
    int chamadas = 1;
    std::vector<double> tempos;
    double mediana = 0;
};

// Thread CPU time: on a shared machine, time spent waiting for a processor is not counted.
double agora()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void linha(const Caso &c)
{
    std::printf("  %-40s %10.3f ms  %8.1f MB/s  (%zu bytes)\n", c.nome.c_str(), c.mediana * 1e3,
                static_cast<double>(c.xml->size()) / c.mediana / 1e6, c.xml->size());
}

void meta(const char *nome, double valor, double limite)
{
    std::printf("  %-58s %6.2f  (target <= %.2f)  %s\n", nome, valor, limite, valor <= limite ? "met" : "MISSED");
}

void resumo()
{
    constexpr int repeticoes = 9;
    std::vector<Caso> casos;
    for (std::int64_t itens : {0, 1, 100, 1000, 5000}) {
        const std::string nome = itens == 0 ? std::string("sample (pretty-printed)") : std::to_string(itens) + " items";
        casos.push_back({"TNFeR   " + nome, &nfce(itens), lerNFe, 1, {}, 0});
        casos.push_back({"pugixml " + nome, &nfce(itens), lerComPugixml, 1, {}, 0});
    }
    casos.push_back({"LoadFromString 1000 items", &nfce(1000), carregarNaColecao, 1, {}, 0});
    casos.push_back({"TNFeR 64000 payments", &pagamentos(), lerNFe, 1, {}, 0});
    casos.push_back({"TRetEventoNFe 32000 events", &eventos(), lerEventos, 1, {}, 0});

    for (Caso &c : casos) {
        c.trabalho(*c.xml); // warm-up
        for (;;) {
            const double t0 = agora();
            for (int i = 0; i < c.chamadas; ++i)
                benchmark::DoNotOptimize(c.trabalho(*c.xml));
            if (agora() - t0 > 0.02 || c.chamadas >= 1 << 16)
                break;
            c.chamadas *= 2;
        }
    }
    // The runs of every case are interleaved, so that a busy spell of the machine falls on all
    // of them alike and the ratios below stay fair.
    for (int r = 0; r < repeticoes; ++r)
        for (Caso &c : casos) {
            const double t0 = agora();
            for (int i = 0; i < c.chamadas; ++i)
                benchmark::DoNotOptimize(c.trabalho(*c.xml));
            c.tempos.push_back((agora() - t0) / c.chamadas);
        }
    for (Caso &c : casos) {
        std::nth_element(c.tempos.begin(), c.tempos.begin() + repeticoes / 2, c.tempos.end());
        c.mediana = c.tempos[repeticoes / 2];
    }

    std::printf("\nSummary (median of %d interleaved runs of each case, thread CPU time)\n", repeticoes);
    for (const Caso &c : casos)
        linha(c);
    const auto t = [&](std::string_view nome) {
        for (const Caso &c : casos)
            if (c.nome == nome)
                return c.mediana;
        throw std::logic_error("no such case");
    };
    const auto porByte = [&](std::string_view nome, const std::string &xml) {
        return t(nome) / static_cast<double>(xml.size());
    };
    const double base = porByte("TNFeR   1000 items", nfce(1000));
    std::printf("Targets\n");
    meta("1,000 items: TNFeR / pugixml", t("TNFeR   1000 items") / t("pugixml 1000 items"), 3.0);
    meta("1,000 items: LoadFromString / TNFeR", t("LoadFromString 1000 items") / t("TNFeR   1000 items"), 1.25);
    meta("5,000 items / 1,000 items (TNFeR)", t("TNFeR   5000 items") / t("TNFeR   1000 items"), 5.5);
    meta("64,000 payments: time per byte / 1,000-item NFC-e's", porByte("TNFeR 64000 payments", pagamentos()) / base, 2.0);
    meta("32,000 events: time per byte / 1,000-item NFC-e's", porByte("TRetEventoNFe 32000 events", eventos()) / base,
         2.0);
    std::printf("  (sample: TNFeR / pugixml %.2f; 5,000 items / 1,000 items with pugixml %.2f)\n",
                t("TNFeR   sample (pretty-printed)") / t("pugixml sample (pretty-printed)"),
                t("pugixml 5000 items") / t("pugixml 1000 items"));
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
