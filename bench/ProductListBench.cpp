// The product list with 100,000 products: filling the view from the service's reply, saving
// and loading its offline copy, and finding a product by id; each beside a baseline of the
// same run (parsing the reply alone, reading the file's bytes alone). Before the timings, the
// memory a reload takes at its peak, counted by the allocator below and by the process's peak
// resident size.

#include "app/TdmPrincipalTables.h"
#include "dataplatform/JsonText.h"
#include "dataplatform/TResultSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <new>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Every allocation of the process is counted: the bytes live now and the most live since the
// last reset, so the peak of one operation is read without the noise of the rest of the run.

namespace
{

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void *counted(void *p)
{
    if (!p)
        throw std::bad_alloc();
    const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = liveBytes.fetch_add(n, std::memory_order_relaxed) + n;
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void release(void *p) noexcept
{
    if (!p)
        return;
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void *alignedAllocation(std::size_t n, std::align_val_t a)
{
    const auto align = static_cast<std::size_t>(a);
    return counted(std::aligned_alloc(align, (n + align - 1) / align * align));
}

} // namespace

void *operator new(std::size_t n)
{
    return counted(std::malloc(n ? n : 1));
}
void *operator new[](std::size_t n)
{
    return counted(std::malloc(n ? n : 1));
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    void *p = std::malloc(n ? n : 1);
    return p ? counted(p) : nullptr;
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    void *p = std::malloc(n ? n : 1);
    return p ? counted(p) : nullptr;
}
void *operator new(std::size_t n, std::align_val_t a)
{
    return alignedAllocation(n, a);
}
void *operator new[](std::size_t n, std::align_val_t a)
{
    return alignedAllocation(n, a);
}
void operator delete(void *p) noexcept
{
    release(p);
}
void operator delete[](void *p) noexcept
{
    release(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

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

// The reload's work once the reply has arrived: the envelope read with the record list left out,
// then the records taken from the text one at a time into the table.
void fill(dataplatform::TCorvaleView &view)
{
    auto records = dataplatform::TResultSet::Streamed(replyText(), "viewprodutovarejo");
    view.DisableControls();
    view.EmptyDataSet();
    view.Fill(*records);
    view.First();
    view.EnableControls();
}

// The same fill from the whole reply parsed as a tree, as the reload once did: for comparison.
void fillFromTree(dataplatform::TCorvaleView &view)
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

void BM_FillProdutosFromTree(benchmark::State &state)
{
    auto &view = module().rvProdutos;
    for (auto _ : state)
        fillFromTree(view);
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

// Keeps each repetition's time so that the summary can give medians, whatever the flags ask
// the table to show: the runs themselves when they are reported, else the median aggregate.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    MedianReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string &name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration)
                repetitions[name].push_back(seconds);
            else if (r.aggregate_name == "median")
                medians[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds; 0 when the benchmark did not run.
    double median(const std::string &name) const
    {
        if (const auto it = repetitions.find(name); it != repetitions.end() && !it->second.empty()) {
            std::vector<double> v = it->second;
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        }
        const auto it = medians.find(name);
        return it == medians.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, std::vector<double>> repetitions;
    std::map<std::string, double> medians;
};

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when it cannot be read.
double statusBytes(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0 && line.size() > std::char_traits<char>::length(key) + 1)
            return std::atof(line.c_str() + std::char_traits<char>::length(key) + 1) * 1024;
    return -1;
}

// Makes the kernel's peak resident size start again from the current one.
bool resetPeakResidentSize()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct MemoryFigures {
    double table = 0;         // bytes the filled table holds
    double fillPeak = 0;      // most bytes the streamed fill had live above what it started with
    double treeFillPeak = 0;  // the same for the fill from the whole tree
    double residentPeak = -1; // the streamed fill's peak resident size above the start, -1 if unknown
};

// Each fill into a new, empty list, as the first reload of a run does.
MemoryFigures measureMemory()
{
    MemoryFigures m;
    const auto fresh = [] {
        auto view = std::make_unique<dataplatform::TCorvaleView>();
        view->SetFieldDefs(module().rvProdutos.FieldDefs());
        view->Open();
        return view;
    };
    {
        // The resident size first, before any other fill leaves freed pages in the allocator.
        auto view = fresh();
        // Pages freed earlier (the records made for the reply text) go back to the system first,
        // or the fill would reuse them unseen.
        malloc_trim(0);
        const double before = statusBytes("VmRSS:");
        if (resetPeakResidentSize() && before > 0) {
            fill(*view);
            m.residentPeak = statusBytes("VmHWM:") - before;
        }
    }
    {
        auto view = fresh();
        const std::int64_t before = liveBytes.load();
        peakBytes.store(before);
        fill(*view);
        m.fillPeak = static_cast<double>(peakBytes.load() - before);
        m.table = static_cast<double>(liveBytes.load() - before);
    }
    {
        auto view = fresh();
        const std::int64_t before = liveBytes.load();
        peakBytes.store(before);
        fillFromTree(*view);
        m.treeFillPeak = static_cast<double>(peakBytes.load() - before);
    }
    return m;
}

} // namespace

BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FillProdutos)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FillProdutosFromTree)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SaveProdutos)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LoadProdutos)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LocateById)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const double reply = static_cast<double>(replyText().size()); // made once, outside every measurement
    const MemoryFigures memory = measureMemory();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto t = [&](const char *name) { return reporter.median(name); };
    constexpr double MB = 1e6;

    std::printf("\nreply: %.1f MB, table: %.1f MB, copy: %.1f MB\n", reply / MB, memory.table / MB,
                std::filesystem::exists(copyPath()) ? std::filesystem::file_size(copyPath()) / MB : 0.0);
    // The reply text is part of a reload's peak: it arrives during the reload.
    std::printf("reload peak (counted):  %.1f MB = reply + %.1f MB (target <= reply + 2 x table = %.1f MB)\n",
                (reply + memory.fillPeak) / MB, memory.fillPeak / MB, (reply + 2 * memory.table) / MB);
    if (memory.residentPeak >= 0)
        std::printf("reload peak (resident): %.1f MB = reply + %.1f MB\n", (reply + memory.residentPeak) / MB,
                    memory.residentPeak / MB);
    std::printf("the same from a tree:   %.1f MB = reply + %.1f MB\n", (reply + memory.treeFillPeak) / MB,
                memory.treeFillPeak / MB);
    std::printf("medians of the repetitions:\n");
    if (t("BM_ParseReply") > 0 && t("BM_FillProdutos") > 0)
        std::printf("fill / parse alone:     %.2fx (target <= 3x)\n",
                    t("BM_FillProdutos") / t("BM_ParseReply"));
    if (t("BM_ParseReply") > 0 && t("BM_FillProdutosFromTree") > 0)
        std::printf("fill from a tree:       %.2fx the parse alone\n",
                    t("BM_FillProdutosFromTree") / t("BM_ParseReply"));
    if (t("BM_ReadFileBytes") > 0 && t("BM_LoadProdutos") > 0)
        std::printf("load / raw read:        %.2fx (target <= 5x)\n",
                    t("BM_LoadProdutos") / t("BM_ReadFileBytes"));
    if (t("BM_LocateById") > 0)
        std::printf("locate by id:           %.3f ms (target < 1 ms)\n", t("BM_LocateById") * 1e3);
    std::filesystem::remove(copyPath());
    benchmark::Shutdown();
    return 0;
}
