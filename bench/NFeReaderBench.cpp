// Reading an authorised NFC-e into the document tree, for documents of 1, 100 and 1,000 items
// built from the shared sample, against parsing and walking the same text with pugixml, the
// lower bound of any reader of the whole document.

#include "fiscal/nfNFeR.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace
{

std::string amostra()
{
    std::ifstream in(PDV_SOURCE_DIR "/tests/fiscal/data/nfce-autorizada.xml", std::ios::binary);
    if (!in)
        throw std::runtime_error("sample NFC-e not found");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample with its items replaced by `itens` copies of its first item, numbered in order.
std::string nfceComItens(int itens)
{
    const std::string xml = amostra();
    const std::size_t inicio = xml.find("<det nItem=");
    const std::size_t fimPrimeiro = xml.find("</det>", inicio) + 6;
    const std::size_t total = xml.find("<total>");
    const std::string primeiro = xml.substr(inicio, fimPrimeiro - inicio);
    const std::string corpo = primeiro.substr(primeiro.find('>') + 1);

    std::string resultado = xml.substr(0, inicio);
    for (int i = 1; i <= itens; ++i) {
        resultado += "<det nItem=\"" + std::to_string(i) + "\">";
        resultado += corpo;
        resultado += "\n      ";
    }
    resultado += xml.substr(total);
    return resultado;
}

void lerComTNFeR(benchmark::State &state)
{
    const std::string xml = nfceComItens(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        fiscal::TNFe nfe;
        fiscal::TNFeR leitor(nfe);
        leitor.Leitor().Arquivo = xml;
        leitor.LerXml();
        if (nfe.Det.Count() != state.range(0))
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(nfe.Total.ICMSTot.vNF);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Touches every element and text the way a tree filler would: name, value and each attribute.
struct Visita : pugi::xml_tree_walker {
    std::size_t soma = 0;
    bool for_each(pugi::xml_node &node) override
    {
        soma += std::char_traits<char>::length(node.name());
        soma += std::char_traits<char>::length(node.value());
        for (const pugi::xml_attribute &a : node.attributes())
            soma += std::char_traits<char>::length(a.value());
        return true;
    }
};

void lerComPugixml(benchmark::State &state)
{
    const std::string xml = nfceComItens(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size()))
            state.SkipWithError("pugixml refused the text");
        Visita visita;
        doc.traverse(visita);
        benchmark::DoNotOptimize(visita.soma);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(lerComTNFeR)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(lerComPugixml)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
