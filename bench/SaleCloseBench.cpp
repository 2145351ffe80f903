// What the emission's journal costs a sale: a whole sale against the local simulator (the number,
// the job, the counter and order updates, the print request, and the journal written before the
// job and after the close), with the journal in a folder on the disk and in a memory file system;
// and the journal's own work for one sale in each. The first summary at the end times each case
// again in interleaved rounds of wall-clock time (the journal waits for the disk, which CPU time
// would not show) and gives the medians and their ratios.
//
// SaleClose/unsettled:N is a close on the disk with N unsettled records of runs that ended in the
// journal and 100 other NFC-e in the month's list; SaleClose/unsettled:1,lista:9000 one with a
// sale the cashier gave up in the journal and 9,000 other NFC-e in the list, and
// SaleClose/unsettled:0,lista:9000 the same list without a record. These records sold a product
// the bench's sale does not, so no close makes a list call: what they cost it is the journal's
// size. SaleClose/unsettled:1,comum,lista:9000 has a sale given up a moment ago that sold the
// bench's coffee, beside the same list: every close looks it up before its job leaves, as a sale
// with a product of a sale given up less than 30 minutes ago does, and finds it nowhere (its job
// never reached the service). Beside each time come the fiscal service's list calls per close
// ("listas") and the boxes shown from the window's creation through its first close
// ("avisos_na_partida"); the first summary leaves these out. The second times the closes beside
// the two records given up against the close without records in interleaved rounds on one
// simulator: the ratio of the one that shares no product is held to its target, that of the one
// that shares a product is a figure without one; then each case's list calls per close. Writing
// the journal of 1,000 records takes a while before its case: each record is one change of the
// whole file.
//
// Starts its own simulator (python3 tools/platform-sim). Run build-bench/bench/sale_close_bench.

#include "app/PrintRequest.h"
#include "app/emission/SaleAmounts.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "app/emission/ExecutableFolder.h"
#include "app/emission/RunLock.h"
#include "app/emission/SaleNFCeMatch.h"
#include "app/emission/UsedNumbers.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include "InterleavedRounds.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using testsupport::PlatformSim;
using testsupport::TempExeDir;

app::ScriptedMessageBoxes &boxes()
{
    static app::ScriptedMessageBoxes scripted;
    return scripted;
}

class NoPrint : public app::PrintRequest
{
public:
    void Imprimir(const std::string &, const std::string &) override {}
};

[[noreturn]] void stopEarly();

// A till in a folder of its own: the data module and the sale window after an online login.
struct Till {
    std::string folder;
    std::unique_ptr<app::TdmPrincipalServices> dm;
    std::unique_ptr<app::TFormPrincipal> window;
    NoPrint print;

    // `journal`, when given, is the journal file the till finds at its start.
    explicit Till(std::string where, const std::string &journal = {}) : folder(std::move(where))
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream config(folder + "/Config.ini", std::ios::binary);
        config << "[Default]\r\n";
        for (const auto &[key, value] : TempExeDir::configFor(PlatformSim::shared()))
            config << key << "=" << value << "\r\n";
        config.close();
        putJournal(journal);
        use();
        dm = std::make_unique<app::TdmPrincipalServices>();
        dm->GetConfig();
        dm->FOnLine = true;
        dm->FUser = "caixa";
        window = std::make_unique<app::TFormPrincipal>(*dm);
        window->SetPrintRequest(print);
    }
    ~Till()
    {
        window.reset();
        dm.reset();
        std::filesystem::remove_all(folder);
    }
    void use() const { app::setExecutableFolder(folder); }

    void putJournal(const std::string &journal) const
    {
        if (!journal.empty())
            std::filesystem::copy_file(journal, folder + "/" + app::UsedNumbers::FileName,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Two coffees paid in cash, confirmed: the sale runs to its close.
    void sale() const
    {
        use();
        app::TFormPrincipal &w = *window;
        w.tbVenda.Append();
        w.tbVenda.FieldByName("Item").SetAsInteger(1);
        w.tbVenda.FieldByName("Codigo").SetAsInteger(1001);
        w.tbVenda.FieldByName("Descricao").SetAsString("CAFÉ TORRADO E MOÍDO 500G");
        w.tbVenda.FieldByName("Unidade").SetAsString("UN");
        w.tbVenda.FieldByName("Quantidade").SetAsInteger(2);
        w.tbVenda.FieldByName("Preco").SetAsCurrency(app::toCurrency(18.9));
        w.tbVenda.FieldByName("TotalItem").SetAsCurrency(app::toCurrency(37.8));
        w.tbVenda.FieldByName("NCM").SetAsString("09012100");
        w.tbVenda.FieldByName("CFOP").SetAsInteger(5102);
        w.tbVenda.FieldByName("CST").SetAsString("00");
        w.tbVenda.Post();
        w.tbPagamentos.Append();
        w.tbPagamentos.FieldByName("id").SetAsInteger(1);
        w.tbPagamentos.FieldByName("Nome").SetAsString("DINHEIRO");
        w.tbPagamentos.FieldByName("Valor").SetAsFloat(37.8);
        w.tbPagamentos.FieldByName("tpPagamento").SetAsString("01");
        w.tbPagamentos.Post();
        w.FValorVenda = 37.8;
        w.FValorRecebido = 37.8;
        w.FStatus = app::ssRecebendo;
        w.IniciarEmissao();
        if (w.FStatus != app::ssLivre) {
            std::fprintf(stderr, "a venda não foi encerrada\n");
            for (const std::string &text : boxes().texts())
                std::fprintf(stderr, "  %s\n", text.c_str());
            stopEarly();
        }
    }

    // The journal's work for one sale on the happy path: one reading at the start, the record
    // before the job, the held orders at the close, and the close's change.
    void journal(std::int32_t number) const
    {
        app::UsedNumbers used(folder + "/" + app::UsedNumbers::FileName);
        benchmark::DoNotOptimize(used.read().records("11222333000181"));
        app::UsedNumbers::PendingJob job;
        job.run = app::RunLock::current();
        job.sale = "0123456789abcdef0123456789abcdef";
        job.cnpj = "11222333000181";
        job.number = number;
        job.attempts = {platform::now()};
        job.param = {{"number", number}, {"obs", "Venda PDV: 0123456789abcdef0123456789abcdef"}};
        job.store = "lojanova";
        used.addPending(job);
        benchmark::DoNotOptimize(used.read().heldOrders("lojanova"));
        used.settle(job.cnpj, {app::UsedNumbers::keyOf(job)}, number, 1);
    }
};

std::string diskFolder()
{
    return std::filesystem::current_path().string() + "/sale-close-bench-disk";
}

std::string memoryFolder()
{
    return "/dev/shm/pdv-sale-close-bench-" + std::to_string(::getpid());
}

std::unique_ptr<Till> g_disk;
std::unique_ptr<Till> g_memory;

// The tills go while the application lives, and what they leave in memory with them.
void tearDown()
{
    g_disk.reset();
    g_memory.reset();
    std::filesystem::remove_all(memoryFolder() + "-unsettled");
}

// A case that would time something else ends the run; the simulator stops with it.
void stopEarly()
{
    tearDown();
    std::exit(1);
}

Till &disk()
{
    return *g_disk;
}

Till &memory()
{
    return *g_memory;
}

void closeOn(benchmark::State &state, Till &(*till)())
{
    PlatformSim::shared().reset();
    for (auto _ : state)
        till().sale();
}

// The records a till may hold while its cashier sells.
enum class Record {
    // Left by a run that ended (killed before its job reached the service), each run its own and
    // new to this process, so that a start tells of every one of them. Their numbers lie far past
    // the counter, so no sale of the bench takes one and the service never lists them.
    OfAnEndedRun,
    // A sale the cashier gave up earlier in this run (F4, "Sim": the customer left) when its job,
    // sent with the number the counter gave next, got no answer. This is the record a till
    // carries through a day of sales, watched until the end of the month after; those of ended
    // runs are settled at the start, before the cashier sells again. The bench's till never shows
    // its window, so its start settles nothing and the records of ended runs stay for the other
    // cases.
    GivenUp,
    // The same, given up a moment ago, of a sale of the coffee the bench's sales sell: each close
    // looks it up (the list of its month, then those of the months around it) before its job
    // leaves. Its job never reached the service, so no list shows it, and it stays.
    GivenUpSharing,
};

bool givenUp(Record kind)
{
    return kind == Record::GivenUp || kind == Record::GivenUpSharing;
}

// A journal of `count` records of sales of sugar, which no sale of the bench shares (they sell
// coffee), or of coffee for GivenUpSharing: none is ever settled. Made in memory.
std::string unsettledJournal(int count, Record kind)
{
    if (count == 0)
        return {};
    const std::string folder = memoryFolder() + "-unsettled";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/" + std::to_string(count) +
                             (kind == Record::GivenUpSharing ? "-desistidas-comum"
                              : kind == Record::GivenUp      ? "-desistidas"
                                                             : "") +
                             ".json";
    std::filesystem::remove(file);
    app::UsedNumbers journal(file);
    const app::TdmPrincipalServices &dm = *disk().dm;
    const dataplatform::TDFeIssuer &issuer = *disk().window->FEmitente;
    dataplatform::TDFeProduct sold;
    if (kind == Record::GivenUpSharing) {
        sold.FId = 1001;
        sold.FName = "CAFÉ TORRADO E MOÍDO 500G";
        sold.FNCM = "09012100";
        sold.FAmmount = 2;
        sold.FPrice = 18.9;
    } else {
        sold.FId = 1002;
        sold.FName = "AÇÚCAR CRISTAL 1KG";
        sold.FNCM = "17019900";
        sold.FAmmount = 1;
        sold.FPrice = 4.99;
    }
    sold.FCFOP = "5102";
    sold.FUnity = "UN";
    sold.FCST = "00";
    dataplatform::TPaymentForm cash;
    cash.FValue = app::multiplyAmount(sold.FPrice, sold.FAmmount);
    std::int32_t first = 900000;
    if (givenUp(kind))
        for (const auto &row : PlatformSim::shared().table("suporte", "dfeconfig"))
            if (row.value("cnpj", "") == issuer.FCorporateCode)
                first = row.value("nfce", 0) + 1;
    for (int i = 0; i < count; ++i) {
        app::UsedNumbers::PendingJob job;
        job.run = givenUp(kind) ? app::RunLock::current() : app::newSaleMark();
        job.sale = app::newSaleMark();
        job.cnpj = issuer.FCorporateCode;
        job.number = first + i;
        job.attempts = {platform::now()};
        job.param = dm.ParametroDFe(job.number, issuer, nullptr, {sold}, {cash},
                                    app::observationWithMark({}, job.sale))
                        .ToJson();
        job.store = "lojanova";
        journal.addPending(job);
        if (givenUp(kind)) {
            // As the cashier's cancel leaves it: the same record, only watched from then on.
            app::UsedNumbers::PendingJob givenUp = job;
            givenUp.state = app::UsedNumbers::Stored::GivenUp;
            givenUp.givenUpAt = platform::now();
            journal.apply({job.cnpj, {app::UsedNumbers::keyOf(job)}, givenUp, {}, 0, 0});
        }
    }
    return file;
}

// `count` other tills' NFC-e in the month's list, made a thousand to a call.
void otherTillsNFCe(int count)
{
    constexpr int perCall = 1000;
    for (int first = 0; first < count; first += perCall) {
        nlohmann::ordered_json sales = nlohmann::ordered_json::array();
        for (int i = first; i < std::min(count, first + perCall); ++i)
            sales.push_back({{"number", 800000 + i}, {"total", 10.0}});
        PlatformSim::shared().otherSales(sales);
    }
}

int listCalls()
{
    int calls = 0;
    for (const auto &request : PlatformSim::shared().requestLog("dfe"))
        calls += request.value("job", "") == "nfce/ListXML";
    return calls;
}

// Other tills' NFC-e in the month's list of a busy month.
constexpr int kBusyMonth = 9000;

// What a close finds: the records in the journal, which stay through every close, and the other
// NFC-e the month's list holds, as a shop's list does after a few days (9,000: a busy month). What
// a list call costs grows with the list; a sale that shares no product with any record makes none.
struct Unsettled {
    int records = 0;
    Record kind = Record::OfAnEndedRun;
    int othersInList = 100;
};

void closeWithUnsettled(benchmark::State &state, Unsettled what)
{
    PlatformSim::shared().reset();
    otherTillsNFCe(what.othersInList);
    const std::string journal = unsettledJournal(what.records, what.kind);
    boxes().clear();
    Till till(diskFolder() + "-unsettled", journal);
    // Every close is to find all the records: one that settled some would time another journal.
    const auto allThere = [&] {
        const app::UsedNumbers used(till.folder + "/" + app::UsedNumbers::FileName);
        if (used.read().records(till.window->FEmitente->FCorporateCode).size() !=
            static_cast<std::size_t>(what.records)) {
            std::fprintf(stderr, "uma venda encerrada mexeu nos %d registros do diário\n", what.records);
            stopEarly();
        }
    };
    till.sale();
    allThere();
    const auto shownAtStart = boxes().boxes().size();
    int lists = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlatformSim::shared().clearLog();
        state.ResumeTiming();
        till.sale();
        state.PauseTiming();
        lists += listCalls();
        allThere();
        state.ResumeTiming();
    }
    state.counters["listas"] = benchmark::Counter(lists, benchmark::Counter::kAvgIterations);
    state.counters["avisos_na_partida"] = static_cast<double>(shownAtStart);
}

void journalOn(benchmark::State &state, Till &(*till)())
{
    std::int32_t number = 1;
    for (auto _ : state)
        till().journal(number++);
}

double seconds(const std::function<void()> &work, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every case in every round, alternating which goes first, the sales on a fresh simulator.
void summary()
{
    constexpr int rounds = 9;
    std::vector<double> closeDisk, closeMemory, journalDisk, journalMemory;
    std::int32_t number = 100000;
    for (int round = 0; round < rounds; ++round) {
        PlatformSim::shared().reset();
        const auto closes = [&] {
            closeDisk.push_back(seconds([] { disk().sale(); }, 20));
            closeMemory.push_back(seconds([] { memory().sale(); }, 20));
        };
        const auto journals = [&] {
            journalDisk.push_back(seconds([&] { disk().journal(number++); }, 50));
            journalMemory.push_back(seconds([&] { memory().journal(number++); }, 50));
        };
        if (round % 2 == 0) {
            closes();
            journals();
        } else {
            journals();
            closes();
        }
    }
    const double cd = median(closeDisk), cm = median(closeMemory);
    const double jd = median(journalDisk), jm = median(journalMemory);
    std::printf("\nResumo (%d rodadas intercaladas, tempo de relógio, medianas)\n", rounds);
    std::printf("  venda encerrada, diário em disco:     %8.2f ms\n", cd * 1e3);
    std::printf("  venda encerrada, diário em memória:   %8.2f ms\n", cm * 1e3);
    std::printf("  razão disco / memória:                %8.2f\n", cd / cm);
    std::printf("  diário de uma venda, em disco:        %8.3f ms (%.1f%% da venda)\n", jd * 1e3, 100 * jd / cd);
    std::printf("  diário de uma venda, em memória:      %8.3f ms (%.1f%% da venda)\n", jm * 1e3, 100 * jm / cm);
}

// The sale beside a record given up that shares no product with it, and beside one given up a
// moment ago that does, against the same sale at a till without records: three tills of one store
// on the disk, one simulator whose month's list holds 9,000 other NFC-e.
void watchedSummary()
{
    PlatformSim::shared().reset();
    otherTillsNFCe(kBusyMonth);
    // Each till with a record takes its first sale, past its record's number, before the next one
    // reads the counter for its record: no sale of any till is given a record's number.
    Till watched(diskFolder() + "-watched", unsettledJournal(1, Record::GivenUp));
    watched.sale();
    Till sharing(diskFolder() + "-sharing", unsettledJournal(1, Record::GivenUpSharing));
    sharing.sale();
    Till plain(diskFolder() + "-plain");
    struct Case {
        const char *name;
        const Till *till;
        int closes = 0;
    };
    Case cases[] = {{"SaleClose/unsettled:0,lista:9000", &plain},
                    {"SaleClose/unsettled:1,lista:9000", &watched},
                    {"SaleClose/unsettled:1,comum,lista:9000", &sharing}};
    PlatformSim::shared().clearLog();
    bench::InterleavedRounds rounds(bench::InterleavedRounds::Clock::Wall);
    for (Case &c : cases)
        rounds.add(c.name, [&c] {
            c.till->sale();
            ++c.closes;
        });
    rounds.run(21, 0.3);
    const int lists = listCalls();
    rounds.printCases();
    rounds.printTargets(
        {{"1 record given up, 9,000 NFC-e listed: close / plain close", cases[1].name, cases[0].name, 1.1}});
    rounds.printFigures(
        {{"1 record given up sharing a product: close / plain close", cases[2].name, cases[0].name}});
    int closes = 0;
    for (const Case &c : cases)
        closes += c.closes;
    std::printf(
        "  list calls per close in these rounds: %.2f (%d closes: %d, %d and %d of the cases above)\n",
        static_cast<double>(lists) / closes, closes, cases[0].closes, cases[1].closes, cases[2].closes);
    // The rounds' calls are not told apart by case: each case's own, on the same tills.
    constexpr int after = 10;
    std::printf("  list calls per close, %d closes of each case after the rounds:\n", after);
    for (const Case &c : cases) {
        PlatformSim::shared().clearLog();
        for (int i = 0; i < after; ++i)
            c.till->sale();
        std::printf("    %-40s %6.2f\n", c.name, static_cast<double>(listCalls()) / after);
    }
}

// The simulator for this run, on free ports; stopped at the end, and its folder (the NFC-e it
// stored, tens of megabytes with a busy month) removed.
struct Simulator {
    std::string state = std::filesystem::temp_directory_path().string() + "/pdv-sale-close-bench-sim-" +
                        std::to_string(::getpid()) + "/state.json";
    std::string fixture = std::string(PDV_SOURCE_DIR) + "/tools/platform-sim/fixture.py";
    Simulator()
    {
        if (std::system(("python3 " + fixture + " start --state-file " + state + " >/dev/null").c_str()) != 0) {
            std::fprintf(stderr, "o simulador não subiu\n");
            std::exit(1);
        }
        ::setenv("PDV_SIM_STATE_FILE", state.c_str(), 1);
    }
    ~Simulator()
    {
        if (std::system(("python3 " + fixture + " stop --state-file " + state + " >/dev/null").c_str()) != 0)
            std::fprintf(stderr, "o simulador não parou\n");
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(state).parent_path(), ignored);
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static: a run that stops early (std::exit) stops it too.
    static const Simulator simulator;
    QApplication application(argc, argv);
    boxes();
    g_disk = std::make_unique<Till>(diskFolder());
    g_memory = std::make_unique<Till>(memoryFolder());
    benchmark::RegisterBenchmark("SaleClose/disk", closeOn, &disk)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SaleClose/memory", closeOn, &memory)->UseRealTime()->Unit(benchmark::kMillisecond);
    // A fixed number of closes: building the journal of 1,000 records takes seconds of its own.
    const auto unsettled = [](const std::string &name, Unsettled what, int closes) {
        benchmark::RegisterBenchmark(("SaleClose/unsettled:" + name).c_str(), closeWithUnsettled, what)
            ->Iterations(closes)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    unsettled("0", {0}, 20);
    unsettled("100", {100}, 20);
    unsettled("1000", {1000}, 10);
    unsettled("0,lista:9000", {0, Record::OfAnEndedRun, kBusyMonth}, 20);
    unsettled("1,lista:9000", {1, Record::GivenUp, kBusyMonth}, 20);
    unsettled("1,comum,lista:9000", {1, Record::GivenUpSharing, kBusyMonth}, 20);
    benchmark::RegisterBenchmark("Journal/disk", journalOn, &disk)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Journal/memory", journalOn, &memory)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    summary();
    watchedSummary();
    benchmark::Shutdown();
    tearDown();
    return 0;
}
