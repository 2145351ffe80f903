// Reading authorised NFC-e into the document tree, against pugixml doing the same work: parse
// the text, walk every element, convert the fields our readers convert (amounts, quantities,
// numbers, integers and dates) with the readers' own conversions and keep every other text in a
// string of its own, as the readers' trees keep them, so that the ratio measures the reading
// alone. The documents are generated with realistic items (mixed tax groups, one line, about
// 0.7 KB per item) of 1, 100, 1,000 and 5,000 items, plus the pretty-printed sample; a document
// of 64,000 payments and an event batch of 32,000 events check that every list is read in linear
// time, and the event batch is read by pugixml too. The collection's load road (text conversion
// and checks, then the reader) is measured against the reader alone.
//
// After the benchmarks, whatever the reporting flags, a summary on the standard output: every
// case timed again in interleaved rounds, and each target with the median of its ratio over the
// rounds and whether it is met; that verdict, not the figures above, is the one to read.

#include "GeneratedDocuments.h"
#include "InterleavedRounds.h"
#include "danfe/TFisNFe.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/TRetEventoNFe.h"
#include "fiscal/nfLeitor.h"
#include "fiscal/nfNFeR.h"
#include "platform/Currency.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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

// How our readers convert each field they do not keep as text, by its tag.
enum class Conversao { Valor, Numero, Inteiro, DataHora, Data, Hora };

const std::unordered_map<std::string_view, Conversao> &conversoes()
{
    static const std::unordered_map<std::string_view, Conversao> tags = [] {
        std::unordered_map<std::string_view, Conversao> t;
        for (const std::string_view tag : {"pBCOp",         "pCOFINS",       "pCredSN",     "pDevol",
                                           "pDif",          "pFCP",          "pFCPST",      "pFCPSTRet",
                                           "pFCPUFDest",    "pGLP",          "pGNi",        "pGNn",
                                           "pICMS",         "pICMSEfet",     "pICMSInter",  "pICMSInterPart",
                                           "pICMSRet",      "pICMSST",       "pICMSUFDest", "pIPI",
                                           "pMVAST",        "pMixGN",        "pPIS",        "pRedBC",
                                           "pRedBCEfet",    "pRedBCST",      "pST",         "pesoB",
                                           "pesoL",         "qBCProd",       "qCom",        "qExport",
                                           "qLote",         "qTemp",         "qTrib",       "qUnid",
                                           "qtde",          "vAFRMM",        "vAliq",       "vAliqProd",
                                           "vBC",           "vBCEfet",       "vBCFCP",      "vBCFCPST",
                                           "vBCFCPSTRet",   "vBCFCPUFDest",  "vBCICMS",     "vBCICMSST",
                                           "vBCICMSSTCons", "vBCICMSSTDest", "vBCIRRF",     "vBCRet",
                                           "vBCRetPrev",    "vBCST",         "vBCSTDest",   "vBCSTRet",
                                           "vBCUFDest",     "vCIDE",         "vCOFINS",     "vCredICMSSN",
                                           "vDAR",          "vDed",          "vDeducao",    "vDesc",
                                           "vDescCond",     "vDescDI",       "vDescIncond", "vDespAdu",
                                           "vDup",          "vEncFin",       "vEncIni",     "vFCP",
                                           "vFCPST",        "vFCPSTRet",     "vFCPUFDest",  "vFor",
                                           "vFrete",        "vICMS",         "vICMSDeson",  "vICMSDif",
                                           "vICMSEfet",     "vICMSOp",       "vICMSRet",    "vICMSST",
                                           "vICMSSTCons",   "vICMSSTDest",   "vICMSSTRet",  "vICMSSubstituto",
                                           "vICMSUFDest",   "vICMSUFRemet",  "vII",         "vIOF",
                                           "vIPI",          "vIPIDevol",     "vIRRF",       "vISS",
                                           "vISSQN",        "vISSRet",       "vLiq",        "vLiqFor",
                                           "vNF",           "vOrig",         "vOutro",      "vPIS",
                                           "vPMC",          "vPag",          "vPart",       "vProd",
                                           "vRetCOFINS",    "vRetCSLL",      "vRetPIS",     "vRetPrev",
                                           "vST",           "vSeg",          "vServ",       "vTotDed",
                                           "vTotTrib",      "vTroco",        "vUnid",       "indTot",
                                           "verEvento"})
            t.emplace(tag, Conversao::Valor);
        for (const std::string_view tag : {"vUnCom", "vUnTrib", "qTotAnt", "qTotGer", "qTotMes"})
            t.emplace(tag, Conversao::Numero);
        for (const std::string_view tag :
             {"CEP",    "anoFab",      "anoMod",     "cDV",          "cMun",       "cMunFG", "cNF",
              "cOrgao", "cOrgaoAutor", "cPais",      "cProdANP",     "cStat",      "cUF",    "espVeic",
              "idCSRT", "idLote",      "lota",       "mod",          "nAdicao",    "nBico",  "nBomba",
              "nNF",    "nSeqAdic",    "nSeqEvento", "nTanque",      "qSelo",      "qVol",   "serie",
              "tpRest", "tpVeic",      "CSOSN",      "tpIntermedio", "tpViaTransp"})
            t.emplace(tag, Conversao::Inteiro);
        for (const std::string_view tag :
             {"dhEmi", "dhSaiEnt", "dhRecbto", "dhCont", "dhEvento", "dhRegEvento"})
            t.emplace(tag, Conversao::DataHora);
        for (const std::string_view tag :
             {"dEmi", "dSaiEnt", "dCompet", "dDI", "dDesemb", "dFab", "dVal", "dPag", "dVenc"})
            t.emplace(tag, Conversao::Data);
        t.emplace("hSaiEnt", Conversao::Hora);
        return t;
    }();
    return tags;
}

// Every value kept, as the document tree keeps it: each text in a string of its own, each
// conversion's result.
struct Caminhada : pugi::xml_tree_walker {
    std::vector<std::string> textos;
    std::vector<std::int64_t> inteiros;
    std::vector<double> numeros;
    bool for_each(pugi::xml_node &node) override
    {
        if (node.type() != pugi::node_element)
            return true;
        for (const pugi::xml_attribute &a : node.attributes())
            textos.emplace_back(a.value());
        const char *valor = node.child_value();
        if (*valor == '\0')
            return true;
        const auto conversao = conversoes().find(node.name());
        if (conversao == conversoes().end()) {
            textos.emplace_back(valor);
            return true;
        }
        switch (conversao->second) {
        case Conversao::Valor:
            inteiros.push_back(fiscal::amountOf(fiscal::fieldNumber(conversao->first, valor)).units());
            break;
        case Conversao::Numero:
            numeros.push_back(fiscal::fieldNumber(conversao->first, valor));
            break;
        case Conversao::Inteiro:
            inteiros.push_back(fiscal::fieldInteger(valor));
            break;
        case Conversao::DataHora:
            numeros.push_back(fiscal::fieldDate(fiscal::tcDatHor, valor));
            break;
        case Conversao::Data:
            numeros.push_back(fiscal::fieldDate(fiscal::tcDat, valor));
            break;
        case Conversao::Hora:
            numeros.push_back(fiscal::fieldDate(fiscal::tcHor, valor));
            break;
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
    benchmark::DoNotOptimize(c.inteiros.data());
    benchmark::DoNotOptimize(c.numeros.data());
    return static_cast<int>(c.textos.size());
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
    // The goals hold the readers to pugixml's pace on the same job (the NF-e reader within 1.40
    // of it, the event reader within 1.05): decoding every field before its conversion, and
    // judging that a document is whole and well-formed, are to cost no more.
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
    std::puts("  pugixml's walk reads and converts the fields the readers convert (amounts, numbers,\n"
              "  integers and dates) with the readers' own conversions, and keeps every other text in a\n"
              "  string of its own, as the readers' trees keep them.");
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
