#pragma once

// The emission's road tests: tills in processes of their own on the test's folder
// (helpers/EmissionProcess.cpp), cut off as a power cut cuts a program, beside the test's own
// window, with what the services and the journal hold at the end.

#include "tests/app/EmissionTesting.h"

#include "app/emission/RunLock.h"
#include "app/emission/UsedNumbers.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr const char *Issuer = "11222333000181";

class EmissionTills : public Emission
{
protected:
    // A till the test did not end itself is killed and reaped here: a test that fails half-way
    // leaves nothing running into the next one (nor a process that holds the test's output open).
    void TearDown() override
    {
        for (const pid_t pid : m_tills) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        m_tills.clear();
        Emission::TearDown();
    }

    // A till in a process of its own on this test's folder, ringing up two coffees with order 501
    // (or `sale`), stopped at `step`; what it prints goes to the file `output` when given.
    pid_t startTill(const std::string &step, const Json &sale = Json(), const std::string &output = {})
    {
        const std::string folder = m_folder.string() + "/";
        Json s = sale.is_null() ? Json::parse(R"({"items":[{"codigo":1001,"descricao":"CAFÉ TORRADO E MOÍDO 500G",
            "quantidade":2,"preco":18.9}],"pagamentos":[{"nome":"DINHEIRO","valor":37.8,"tp":"01"}],
            "pedidos":["501"]})")
                                : sale;
        const std::string text = s.dump();
        char *const argv[] = {const_cast<char *>(PDV_EMISSION_PROCESS), const_cast<char *>(folder.c_str()),
                              const_cast<char *>(step.c_str()), const_cast<char *>(text.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!output.empty())
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, PDV_EMISSION_PROCESS, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0 || pid <= 0) {
            ADD_FAILURE() << "the till could not be started";
            return 0;
        }
        m_tills.push_back(pid);
        return pid;
    }
    // A fresh case: the simulator with `fault` forced (when given), a till started at `step` and
    // its power cut once `reached` holds.
    void tillCutAt(const std::string &step, const Json &fault, const std::function<bool()> &reached)
    {
        startOver();
        if (!fault.is_null())
            sim.force(fault);
        const pid_t till = startTill(step);
        ASSERT_TRUE(waitUntil(reached));
        powerCut(till);
    }
    static bool waitUntil(const std::function<bool()> &done, int ms = 15000)
    {
        for (int waited = 0; waited < ms; waited += 25) {
            if (done())
                return true;
            QThread::msleep(25);
        }
        return done();
    }
    bool stopped() const { return std::filesystem::exists(m_folder / "parado"); }
    // SIGKILL, as a power cut ends a program: nothing of it runs any more.
    void powerCut(pid_t pid)
    {
        // A pid of 0 or below would signal the test's own process group, or every process.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::erase(m_tills, pid);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // The exit code of a till that ends by itself within `ms`; -1 when it did not (it is then
    // killed when the test ends) or ended by a signal.
    int tillExit(pid_t pid, int ms = 30000)
    {
        int status = 0;
        const bool ended =
            pid > 0 && waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms);
        if (!ended)
            return -1;
        std::erase(m_tills, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool logged(const std::string &what) const
    {
        for (const Json &r : sim.requestLog()) {
            const auto text = [&r](const char *key) {
                const auto it = r.find(key);
                return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            if (text("job") == what || text("route").find(what) != std::string::npos ||
                text("path").find(what) != std::string::npos)
                return true;
        }
        return false;
    }
    int order(int id) const
    {
        for (const Json &row : sim.table("lojanova", "pedidosmestre"))
            if (row["id"] == id)
                return row["dfe"];
        return -1;
    }
    int counter() const { return sim.table("suporte", "dfeconfig")[0]["nfce"]; }
    // The records that hold a sale's job: being sent, left by a run that ended, an open sale put
    // back, or given up by the cashier and watched.
    std::vector<app::UsedNumbers::PendingJob> records() const
    {
        std::vector<app::UsedNumbers::PendingJob> out = app::UsedNumbers(usedNumbersPath()).pending(Issuer);
        std::erase_if(out, [](const auto &r) { return r.state == app::UsedNumbers::Stored::Closed; });
        return out;
    }
    // The records the journal file itself holds, whatever this run knows but could not write yet.
    std::size_t recordsInTheFile() const
    {
        std::ifstream in(usedNumbersPath(), std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (text.rfind("NFCeNumeros", 0) == 0)
            text = text.substr(text.find('\n') + 1);
        const Json doc = Json::parse(text.empty() ? "{}" : text);
        return doc.contains("pendentes") ? doc["pendentes"].size() : 0;
    }
    // This program ends as a power cut ends it, for the journal: its lock goes and its records stay
    // as written (here under a run that holds no lock), so that the next window's start is the
    // start of another run.
    void endThisRun() const
    {
        std::ifstream in(usedNumbersPath(), std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        in.close();
        if (text.rfind("NFCeNumeros", 0) == 0)
            text = text.substr(text.find('\n') + 1);
        const std::string run = app::RunLock::current();
        for (std::size_t at = text.find(run); at != std::string::npos; at = text.find(run, at))
            text.replace(at, run.size(), "0123456789abcdef0123456789abcdef");
        std::ofstream(usedNumbersPath(), std::ios::binary | std::ios::trunc) << text;
    }
    // The interrupted sales closed at a start, whose question (and perhaps print) is still to come.
    std::vector<app::UsedNumbers::PendingJob> closedRecords() const
    {
        std::vector<app::UsedNumbers::PendingJob> out = app::UsedNumbers(usedNumbersPath()).pending(Issuer);
        std::erase_if(out, [](const auto &r) { return r.state != app::UsedNumbers::Stored::Closed; });
        return out;
    }
    // The two coffees of order 501 ended with one NFC-e, 457: the counter, the order and the print
    // have it, and no record is left.
    void expectClosedWith457() const
    {
        EXPECT_EQ(saleNFCe(), 1);
        EXPECT_EQ(sim.documents().size(), 1u);
        EXPECT_EQ(counter(), 457);
        EXPECT_EQ(order(501), 457);
        ASSERT_EQ(print->requests.size(), 1u);
        EXPECT_EQ(print->requests[0].first, document(457)["key"]);
        EXPECT_TRUE(records().empty());
    }
    // The last box the cashier was shown; empty when there was none.
    std::string lastBox() const
    {
        const Strings texts = m_boxes.texts();
        return texts.empty() ? std::string() : texts.back();
    }
    // A fresh start for a case of a table: the simulator at its seed, an empty folder with the
    // simulator's settings.
    void startOver()
    {
        w.reset();
        sim.reset();
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        configure(TempExeDir::configFor(sim));
    }
    void lostReply(const Json &extra = Json::object()) const
    {
        Json fault = {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"drop", true}};
        fault.update(extra);
        sim.force(fault);
    }

    // Whole starts of a till, each running to its end, on this test's folder.

    // A purchase of `what`: product `code` at `price`, its order and its observation.
    static Json purchase(const std::string &obs, int code = 1001, double price = 18.9, const std::string &order = "501")
    {
        Json sale = {{"items", {{{"codigo", code}, {"descricao", code == 1001 ? "CAFÉ" : "CAPACETE"},
                                 {"quantidade", 2}, {"preco", price}}}},
                     {"pagamentos", {{{"nome", "DINHEIRO"}, {"valor", app::multiplyAmount(price, 2)}, {"tp", "01"}}}},
                     {"obs", obs}};
        if (!order.empty())
            sale["pedidos"] = {order};
        return sale;
    }
    // A start that rings nothing up and does `putBack` with each sale that comes back.
    static Json nothing(const std::string &putBack = "retry")
    {
        return {{"nothing", true}, {"putBack", putBack}};
    }
    // A whole start of the till: it runs to its end; its exit code and what it printed.
    std::pair<int, Strings> start(const Json &sale)
    {
        const std::string output = (m_folder / ("caixa-" + std::to_string(++m_starts) + ".txt")).string();
        const pid_t till = startTill("none", sale, output);
        const int code = tillExit(till, 60000);
        return {code, linesOf(output)};
    }
    // A start cut by the power once the job of its sale is recorded and before it leaves.
    void cutBeforeTheJobLeaves(const Json &sale) { cutWhenStopped("recorded", sale); }
    // A start cut by the power once it stopped at `step` (the till process's steps).
    void cutWhenStopped(const std::string &step, const Json &sale)
    {
        std::filesystem::remove(m_folder / "parado");
        const pid_t till = startTill(step, sale);
        ASSERT_TRUE(waitUntil([&] { return stopped(); }));
        powerCut(till);
        std::filesystem::remove(m_folder / "parado");
    }
    // Two whole starts of the till together on the folder, each ringing nothing up: the lines of
    // both that begin with `word`, and all that both printed.
    std::pair<Strings, Strings> twoStartsTogether(const std::string &word)
    {
        const std::string first = (m_folder / "primeiro.txt").string();
        const std::string second = (m_folder / "segundo.txt").string();
        const pid_t one = startTill("none", nothing("retry"), first);
        const pid_t two = startTill("none", nothing("retry"), second);
        EXPECT_EQ(tillExit(one, 60000), 0);
        EXPECT_EQ(tillExit(two, 60000), 0);
        Strings lines = linesOf(first);
        const Strings more = linesOf(second);
        lines.insert(lines.end(), more.begin(), more.end());
        return {said(lines, word), lines};
    }
    // `starts` more starts of a till that rings nothing up: each ends well, and nothing comes back
    // on its screen, nothing is told and nothing asked.
    void laterStartsSayNothing(int starts = 2)
    {
        for (int again = 0; again < starts; ++again) {
            SCOPED_TRACE("a later start, " + std::to_string(again));
            const auto [code, lines] = start(nothing("retry"));
            EXPECT_EQ(code, 0);
            for (const char *word : {"devolvida", "aviso", "pergunta"})
                EXPECT_TRUE(said(lines, word).empty()) << ::testing::PrintToString(lines);
        }
    }
    static Strings linesOf(const std::string &path)
    {
        std::ifstream in(path);
        Strings lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines of a till's output that begin with `word`.
    static Strings said(const Strings &lines, const std::string &word)
    {
        Strings out;
        for (const std::string &line : lines)
            if (line.rfind(word + " ", 0) == 0)
                out.push_back(line.substr(word.size() + 1));
        return out;
    }
    // The NFC-e the service holds, authorised, for the purchase whose observation is `obs`.
    int nfceOf(const std::string &obs) const
    {
        int n = 0;
        for (const Json &d : sim.documents())
            n += d["status"] == "authorised" && app::observationWithoutMark(d.value("obs", std::string())) == obs;
        return n;
    }

private:
    std::vector<pid_t> m_tills;
    int m_starts = 0;
};

} // namespace
