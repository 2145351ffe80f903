// The product list with 100,000 products. First the program's own road at start-up: the list
// reloaded from a reply served on loopback, then its offline copy saved, with the most memory it
// holds at once against the target. Then the timings, each beside a baseline of the same run:
// filling the view from the reply against parsing the reply alone, loading the offline copy
// against reading its bytes alone and against loading the same copy written in the old format
// (without a checksum), and finding a product by id. The cases a target compares run
// in rounds, each round in another order, and the figure is the median of the per-round ratios,
// so that a busy machine slows both sides of a ratio alike. The summary at the end gives each
// figure, its target and whether it is met.

#include "app/emission/ExecutableFolder.h"
#include "app/TdmPrincipalTables.h"
#include "dataplatform/JsonText.h"
#include "dataplatform/TResultSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Every allocation of the process made through operator new is counted (all of this program's
// and its libraries' C++ containers): the bytes live now and the most live since the last reset,
// so the peak of one operation is read exactly, without the noise of the resident size. The C
// libraries' own buffers (libcurl's, OpenSSL's) are not seen; the resident peak printed beside
// it shows that they are small.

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
constexpr double MB = 1e6;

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

// The data service on loopback, as far as the reload needs it: the probe of the connection and
// the product list, each with its length announced, as a service sends them.
class ServedList
{
public:
    ServedList()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 8) != 0)
            throw std::runtime_error("no loopback port for the served list");
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/corvale/v2/kelvora";
        m_probe = reply(R"({"success":true,"status":200,"count":0,"message":"bench"})");
        m_list = reply(replyText());
        m_thread = std::thread([this] { serve(); });
    }
    ~ServedList()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    const std::string &url() const { return m_url; }

private:
    static std::string reply(const std::string &body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    // Nothing here allocates once started: what the counter sees is the client's alone.
    void serve()
    {
        char request[8192];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            std::size_t got = 0;
            while (got < sizeof request) {
                const ssize_t n = ::recv(client, request + got, sizeof request - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
                if (std::string_view(request, got).find("\r\n\r\n") != std::string_view::npos)
                    break;
            }
            const std::string_view line = std::string_view(request, got).substr(0, 64);
            std::string_view out = line.find("kelvora// ") != std::string_view::npos ? m_probe : m_list;
            while (!out.empty()) {
                const ssize_t n = ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                out.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(client);
        }
    }

    int m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::string m_url;
    std::string m_probe;
    std::string m_list;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string benchFolder()
{
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pdv-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("no temporary folder");
        return tmpl + "/";
    }();
    return folder;
}

std::string copyPath()
{
    return benchFolder() + app::TdmPrincipalTables::ProdutosFile;
}

// The same copy as a till wrote it before copies carried a checksum: version 1, the same content
// without the checksum at its end.
std::string oldCopyPath()
{
    const std::string path = benchFolder() + "produtos-versao-1.dat";
    std::ifstream in(copyPath(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::size_t Magic = 8, Checksum = 16;
    if (bytes.size() < Magic + 4 + Checksum)
        throw std::runtime_error("no copy to turn into the old format");
    const std::uint32_t version = 1;
    std::memcpy(bytes.data() + Magic, &version, sizeof version);
    bytes.resize(bytes.size() - Checksum);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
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

// Online, the connection was made before the login.
void connect(app::TdmPrincipalTables &dm, const std::string &url)
{
    dm.Connection.SetURL(url);
    dm.Connection.SetConnected(true);
}

// What the sale window does with the product list when it opens online: the view's parameters
// set, the list emptied, reloaded from the service and, when that worked, saved as the copy.
bool reloadAndSave(app::TdmPrincipalTables &dm)
{
    dataplatform::TCorvaleView &view = dm.rvProdutos;
    view.EmptyDataSet();
    view.Params().ParamByName("route").SetAsString("standard/:db/:model");
    view.Params().ParamByName("db").SetAsString("lojanova");
    view.Params().ParamByName("model").SetAsString("viewprodutovarejo");
    return dm.ReloadAndSave(view, app::TdmPrincipalTables::ProdutosFile) && view.RecordCount() == Products;
}

void readFileBytes()
{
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

// ---------------------------------------------------------------------------------------------
// Cases compared in rounds: every round runs each case once (a few calls for the short ones),
// in an order rotated by one from the last round's, and keeps each case's time per call.

class Rounds
{
public:
    explicit Rounds(std::vector<std::function<void()>> cases, int callsPerRound = 1)
        : m_cases(std::move(cases)), m_calls(callsPerRound), m_seconds(m_cases.size())
    {
    }

    void run()
    {
        const std::size_t n = m_cases.size();
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t c = (k + m_round) % n;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < m_calls; ++i)
                m_cases[c]();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            m_seconds[c].push_back(took.count() / m_calls);
        }
        ++m_round;
    }

    // The median, over the rounds, of case a's time over case b's.
    double ratio(std::size_t a, std::size_t b) const
    {
        std::vector<double> r;
        for (std::size_t i = 0; i < m_seconds[a].size(); ++i)
            r.push_back(m_seconds[a][i] / m_seconds[b][i]);
        return median(r);
    }
    // The median time of one call of the case, in seconds.
    double seconds(std::size_t c) const { return median(m_seconds[c]); }

private:
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::vector<std::function<void()>> m_cases;
    int m_calls;
    std::vector<std::vector<double>> m_seconds;
    std::size_t m_round = 0;
};

constexpr int RoundsPerComparison = 11;

struct Figures {
    double fillPerParse = 0, treeFillPerParse = 0, parseMs = 0, fillMs = 0;
    double loadPerRead = 0, readMs = 0, loadMs = 0;
    double oldPerCurrent = 0, loadOldMs = 0;
    double locateMs = 0;
    double saveMs = 0;
};
Figures figures;

void BM_FillAgainstParse(benchmark::State &state)
{
    auto &view = module().rvProdutos;
    Rounds rounds({[] { benchmark::DoNotOptimize(dataplatform::Json::parse(replyText())); },
                   [&] { fill(view); }, [&] { fillFromTree(view); }});
    for (auto _ : state)
        rounds.run();
    if (view.RecordCount() != Products)
        state.SkipWithError("the list was not filled");
    figures.parseMs = rounds.seconds(0) * 1e3;
    figures.fillMs = rounds.seconds(1) * 1e3;
    figures.fillPerParse = rounds.ratio(1, 0);
    figures.treeFillPerParse = rounds.ratio(2, 0);
}

void BM_SaveProdutos(benchmark::State &state)
{
    auto &view = module().rvProdutos;
    if (view.RecordCount() != Products)
        fill(view);
    Rounds rounds({[&] { view.SaveToFile(copyPath()); }});
    for (auto _ : state)
        rounds.run();
    figures.saveMs = rounds.seconds(0) * 1e3;
}

void BM_LoadAgainstRawRead(benchmark::State &state)
{
    if (!std::filesystem::exists(copyPath())) {
        fill(module().rvProdutos);
        module().rvProdutos.SaveToFile(copyPath());
    }
    const std::string old = oldCopyPath();
    platform::MemTable table, oldTable;
    Rounds rounds({readFileBytes, [&] { table.LoadFromFile(copyPath()); }, [&] { oldTable.LoadFromFile(old); }}, 4);
    for (auto _ : state)
        rounds.run();
    if (table.RecordCount() != Products || oldTable.RecordCount() != Products)
        state.SkipWithError("the copy did not load whole");
    figures.readMs = rounds.seconds(0) * 1e3;
    figures.loadMs = rounds.seconds(1) * 1e3;
    figures.loadPerRead = rounds.ratio(1, 0);
    figures.loadOldMs = rounds.seconds(2) * 1e3;
    figures.oldPerCurrent = rounds.ratio(2, 1);
}

void BM_LocateById(benchmark::State &state)
{
    auto &view = module().rvProdutos;
    if (view.RecordCount() != Products)
        fill(view);
    int id = 1;
    bool found = true;
    Rounds rounds({[&] {
                      id = id * 7919 % Products + 1;
                      found = view.Locate("id", {std::to_string(id)}) && found;
                  }},
                  200);
    for (auto _ : state)
        rounds.run();
    if (!found)
        state.SkipWithError("a product was not found");
    figures.locateMs = rounds.seconds(0) * 1e3;
}

// ---------------------------------------------------------------------------------------------
// Memory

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
    bool ok = false;
    double table = 0;         // bytes the reloaded table holds
    double copy = 0;          // bytes of the saved copy
    double roadPeak = 0;      // most bytes the reload and save had live above what they started with,
                              // the reply they downloaded included
    double residentPeak = -1; // the same road's peak resident size above the start, -1 if unknown
};

// The road from a new data module, as at the program's first start online: connected, nothing
// loaded yet.
MemoryFigures measureRoad(const ServedList &service)
{
    MemoryFigures m;
    {
        auto dm = std::make_unique<app::TdmPrincipalTables>();
        connect(*dm, service.url());
        const std::int64_t before = liveBytes.load();
        peakBytes.store(before);
        m.ok = dm->Connection.Connected() && reloadAndSave(*dm);
        m.roadPeak = static_cast<double>(peakBytes.load() - before);
        m.table = static_cast<double>(liveBytes.load() - before);
    }
    {
        auto dm = std::make_unique<app::TdmPrincipalTables>();
        connect(*dm, service.url());
        // Pages freed by the run above go back to the system first, or the road would reuse
        // them unseen.
        malloc_trim(0);
        const double before = statusBytes("VmRSS:");
        if (resetPeakResidentSize() && before > 0) {
            m.ok = reloadAndSave(*dm) && m.ok;
            m.residentPeak = statusBytes("VmHWM:") - before;
        }
    }
    m.copy = std::filesystem::exists(copyPath()) ? static_cast<double>(std::filesystem::file_size(copyPath())) : 0;
    return m;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

} // namespace

BENCHMARK(BM_FillAgainstParse)->Iterations(RoundsPerComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProdutos)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgainstRawRead)->Iterations(RoundsPerComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateById)->Iterations(RoundsPerComparison)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    app::setExecutableFolder(benchFolder());
    const double reply = static_cast<double>(replyText().size()); // made once, outside every measurement
    MemoryFigures memory;
    {
        const ServedList service;
        memory = measureRoad(service);
    }
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nreply: %.1f MB, table: %.1f MB, copy: %.1f MB\n", reply / MB, memory.table / MB,
                memory.copy / MB);
    std::printf("memory of the reload on the program's road (served reply, reload, save the copy), counted "
                "by operator new/delete:\n");
    if (!memory.ok) {
        std::printf("  the reload or the save failed: no figure\n");
    } else {
        // The reply arrives during the road: its peak holds it.
        const double target = reply + 2 * memory.table;
        std::printf("  peak %.1f MB = reply + %.1f MB (target <= reply + 2 x table = %.1f MB): %s\n",
                    memory.roadPeak / MB, (memory.roadPeak - reply) / MB, target / MB,
                    verdict(memory.roadPeak <= target));
        if (memory.residentPeak >= 0)
            std::printf("  resident peak of the same road, for comparison: %.1f MB\n", memory.residentPeak / MB);
    }
    std::printf("times: medians of %d rounds, each case in another order every round; ratios are the medians "
                "of the per-round ratios\n",
                RoundsPerComparison);
    if (figures.fillPerParse > 0) {
        std::printf("  fill / parse alone:   %.2fx (%.1f ms / %.1f ms; target <= 3x): %s\n", figures.fillPerParse,
                    figures.fillMs, figures.parseMs, verdict(figures.fillPerParse <= 3));
        std::printf("  fill from a tree:     %.2fx the parse alone (no target)\n", figures.treeFillPerParse);
    }
    if (figures.saveMs > 0)
        std::printf("  save the copy:        %.1f ms (no target)\n", figures.saveMs);
    if (figures.loadPerRead > 0)
        std::printf("  load / raw read:      %.2fx (%.1f ms / %.1f ms; target <= 5x): %s\n", figures.loadPerRead,
                    figures.loadMs, figures.readMs, verdict(figures.loadPerRead <= 5));
    if (figures.oldPerCurrent > 0)
        // The old copy is the same content without the checksum: it must not pay for one.
        std::printf("  load an old copy:     %.2fx the current copy's (%.1f ms / %.1f ms; no checksum to compute, "
                    "target <= 0.95x): %s\n",
                    figures.oldPerCurrent, figures.loadOldMs, figures.loadMs, verdict(figures.oldPerCurrent <= 0.95));
    if (figures.locateMs > 0)
        std::printf("  locate by id:         %.3f ms (target < 1 ms): %s\n", figures.locateMs,
                    verdict(figures.locateMs < 1));
    std::filesystem::remove_all(benchFolder());
    benchmark::Shutdown();
    return 0;
}
