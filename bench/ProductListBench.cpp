// The product list with 100,000 products: filling the view from the service's reply, saving
// and loading its offline copy, and finding a product by id; each beside a baseline of the
// same run (parsing the reply alone, reading the file's bytes alone).

#include "app/TdmPrincipalTables.h"
#include "dataplatform/JsonText.h"
#include "dataplatform/TResultSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace
{

constexpr int Products = 100000;

const std::string &replyText()
{
    static const std::string text = [] {
        using dataplatform::Json;
        Json records = Json::array();
        for (int i = 1; i <= Products; ++i) {
            const double price = 1.99 + (i % 977) * 0.37;
            records.push_back(
                {{"id", i},
                 {"classe", "MERCEARIA"},
                 {"fabricante", "FABRICANTE " + std::to_string(i % 300)},
                 {"descricao", "Café torrado e moído tradicional 500 g, lote " + std::to_string(i)},
                 {"unidade", "UN"},
                 {"embalagem", 1 + i % 12},
                 {"ean", std::to_string(7890000000000LL + i)},
                 {"ativo", "S"},
                 {"empresa", "LOJANOVA"},
                 {"estoque", i % 500},
                 {"indicado", "N"},
                 {"precominimo", price * 0.9},
                 {"prazo1", "À VISTA"},
                 {"preco1", price},
                 {"prazo2", "30 DIAS"},
                 {"preco2", price * 1.05},
                 {"descricaodfe", "CAFE TORRADO E MOIDO 500G " + std::to_string(i)},
                 {"unidadedfe", "UN"},
                 {"ncm", "09012100"},
                 {"cest", "1709600"},
                 {"cfop", 5102},
                 {"cst", "00"},
                 {"icms", 18.0},
                 {"origem", 0},
                 {"serial", "N"}});
        }
        Json reply = {{"success", true},
                      {"status", 200},
                      {"count", Products},
                      {"message", ""},
                      {"datatype", "viewprodutovarejo"},
                      {"data", {{"viewprodutovarejo", std::move(records)}}}};
        return dataplatform::jsonText(reply);
    }();
    return text;
}

std::string copyPath()
{
    return (std::filesystem::temp_directory_path() /
            ("pdv-bench-" + std::to_string(::getpid()) + "-produtos.dat"))
        .string();
}

app::TdmPrincipalTables &module()
{
    static app::TdmPrincipalTables dm;
    return dm;
}

void fill(dataplatform::TCorvaleView &view)
{
    dataplatform::TResultSet records(dataplatform::parseJson(replyText()));
    view.DisableControls();
    view.EmptyDataSet();
    view.Fill(records);
    view.First();
    view.EnableControls();
}

void BM_ParseReply(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dataplatform::Json::parse(replyText()));
}

void BM_FillProdutos(benchmark::State &state)
{
    auto &view = module().rvProdutos;
    for (auto _ : state)
        fill(view);
    if (view.RecordCount() != Products)
        state.SkipWithError("the list was not filled");
}

void BM_SaveProdutos(benchmark::State &state)
{
    auto &view = module().rvProdutos;
    if (view.RecordCount() != Products)
        fill(view);
    for (auto _ : state)
        view.SaveToFile(copyPath());
}

void BM_ReadFileBytes(benchmark::State &state)
{
    if (!std::filesystem::exists(copyPath()))
        module().rvProdutos.SaveToFile(copyPath());
    for (auto _ : state) {
        const int fd = ::open(copyPath().c_str(), O_RDONLY);
        std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(copyPath())), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_LoadProdutos(benchmark::State &state)
{
    platform::MemTable table;
    for (auto _ : state)
        table.LoadFromFile(copyPath());
    if (table.RecordCount() != Products)
        state.SkipWithError("the copy did not load whole");
}

void BM_LocateById(benchmark::State &state)
{
    auto &view = module().rvProdutos;
    if (view.RecordCount() != Products)
        fill(view);
    int id = 1;
    for (auto _ : state) {
        id = id * 7919 % Products + 1;
        if (!view.Locate("id", {std::to_string(id)}))
            state.SkipWithError("a product was not found");
    }
}

// Keeps each run's time so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            times[r.benchmark_name()] =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times; // seconds
};

} // namespace

BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillProdutos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProdutos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProdutos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateById)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    replyText(); // made once, outside every measurement
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto t = [&](const char *name) {
        const auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    std::printf("\nreply: %.1f MB, copy: %.1f MB\n", replyText().size() / 1e6,
                std::filesystem::exists(copyPath()) ? std::filesystem::file_size(copyPath()) / 1e6 : 0.0);
    if (t("BM_ParseReply") > 0 && t("BM_FillProdutos") > 0)
        std::printf("fill / parse alone:     %.2fx (target <= 3x)\n",
                    t("BM_FillProdutos") / t("BM_ParseReply"));
    if (t("BM_ReadFileBytes") > 0 && t("BM_LoadProdutos") > 0)
        std::printf("load / raw read:        %.2fx (target <= 5x)\n",
                    t("BM_LoadProdutos") / t("BM_ReadFileBytes"));
    if (t("BM_LocateById") > 0)
        std::printf("locate by id:           %.3f ms (target < 1 ms)\n", t("BM_LocateById") * 1e3);
    std::filesystem::remove(copyPath());
    benchmark::Shutdown();
    return 0;
}
