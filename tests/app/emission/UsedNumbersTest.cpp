#include "tests/app/ExeFolderTest.h"
#include "tests/app/LiveRun.h"

#include "app/emission/RunLock.h"
#include "app/emission/UsedNumbers.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

using app::RunLock;
using app::UsedNumbers;

namespace
{

constexpr const char *Issuer = "11222333000181";

class RememberedNumbers : public ExeFolderTest
{
protected:
    void write(const std::string &text) const { std::ofstream(usedNumbersPath(), std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream in(usedNumbersPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string runs() const { return RunLock::folderFor(usedNumbersPath()); }

    static UsedNumbers::PendingJob job(std::int32_t number, std::string sale = "a1", std::string run = {})
    {
        UsedNumbers::PendingJob j;
        j.run = std::move(run);
        j.sale = std::move(sale);
        j.cnpj = "11.222.333/0001-81";
        j.number = number;
        j.attempts = {platform::encodeDateTime(2026, 11, 30, 23, 59, 0)};
        j.param = {{"number", number}, {"products", nlohmann::ordered_json::array()}};
        j.store = "lojanova";
        j.orders = {"501"};
        return j;
    }
    static std::vector<std::int32_t> numbers(const std::vector<UsedNumbers::PendingJob> &jobs)
    {
        std::vector<std::int32_t> out;
        for (const auto &j : jobs)
            out.push_back(j.number);
        return out;
    }
};

} // namespace

TEST_F(RememberedNumbers, ARecordIsKeptUntilItsSaleIsSettled)
{
    UsedNumbers used(usedNumbersPath());
    used.addPending(job(457));
    used.addPending(job(458));
    auto again = job(457);
    again.attempts = {platform::encodeDateTime(2026, 12, 1, 0, 2, 0)};
    used.addPending(again); // sent again by the same sale: one record, the attempts add up
    used.addPending(job(457, "b2")); // another sale of this run with the same number: a record of its own
    auto pending = used.pending(Issuer);
    ASSERT_EQ(numbers(pending), (std::vector<std::int32_t>{457, 458, 457}));
    EXPECT_EQ(pending[0].cnpj, Issuer);
    EXPECT_EQ(pending[0].run, RunLock::current());
    EXPECT_EQ(pending[0].sale, "a1");
    EXPECT_EQ(pending[0].attempts, (std::vector<platform::TDateTime>{platform::encodeDateTime(2026, 11, 30, 23, 59, 0),
                                                                     platform::encodeDateTime(2026, 12, 1, 0, 2, 0)}));
    EXPECT_EQ(pending[0].param["number"], 457);
    EXPECT_EQ(pending[0].store, "lojanova");
    EXPECT_EQ(pending[0].orders, std::vector<std::string>{"501"});
    EXPECT_EQ(pending[2].sale, "b2");
    EXPECT_TRUE(used.pending("44555666000181").empty());

    // The close: the sale's records go and its number is remembered, in one change.
    used.settle(Issuer, {{RunLock::current(), "a1", 457}, {RunLock::current(), "a1", 458}}, 458, 1);
    pending = used.pending(Issuer);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].sale, "b2");
    EXPECT_EQ(used.highest(Issuer), 458);
    EXPECT_EQ(used.series(Issuer), 1);
}

TEST_F(RememberedNumbers, ARunIsKnownByItsLockNeverByItsProcessId)
{
    // Records written by earlier versions name their run by process id and time, and carry the
    // id: after a reboot that id may belong to pid 1, or to this very run. No lock of theirs is
    // held, so they are interrupted.
    const std::string self = std::to_string(::getpid());
    write(R"({"pendentes":[
        {"cnpj":"11222333000181","numero":450,"enviadaEm":"2026-11-30T23:59:00.000Z","param":{},"execucao":"1-17","pid":1},
        {"cnpj":"11222333000181","numero":451,"enviadaEm":"2026-11-30T23:59:00.000Z","param":{},"execucao":")" +
          self + R"(-99","pid":)" + self + R"(}]})");
    UsedNumbers used(usedNumbersPath());
    used.addPending(job(457, "current"));     // this run, the sale on the screen
    used.addPending(job(458, "earlier"));     // this run, an earlier sale
    used.addPending(job(459, "x", "0123456789abcdef0123456789abcdef")); // another program, alive
    used.addPending(job(460, "y", "fedcba9876543210fedcba9876543210")); // a program that ended
    const LiveRun alive(runs(), "0123456789abcdef0123456789abcdef");
    // A lock file left by an ended run is there, but free.
    const int stale = ::open((runs() + "/fedcba9876543210fedcba9876543210.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ::close(stale);

    const auto ended = [&] {
        std::vector<std::int32_t> out;
        for (const UsedNumbers::PendingJob &record : used.read().records(Issuer))
            if (record.runEnded)
                out.push_back(record.number);
        return out;
    };
    EXPECT_EQ(ended(), (std::vector<std::int32_t>{450, 451, 460}));
    // The ended run's lock file is swept once none of its records is left.
    EXPECT_TRUE(std::filesystem::exists(runs() + "/fedcba9876543210fedcba9876543210.lock"));
    used.settle(Issuer, {{"fedcba9876543210fedcba9876543210", "y", 460}});
    ended();
    EXPECT_FALSE(std::filesystem::exists(runs() + "/fedcba9876543210fedcba9876543210.lock"));
    EXPECT_TRUE(std::filesystem::exists(runs() + "/0123456789abcdef0123456789abcdef.lock"));
    EXPECT_TRUE(std::filesystem::exists(runs() + "/" + RunLock::current() + ".lock"));
    // A run's name never leaves the folder of the locks.
    EXPECT_FALSE(RunLock::alive(runs(), "../../etc/passwd"));
}

TEST_F(RememberedNumbers, TwoProgramsInOneFolderEachKeepTheirOwnRecordOfANumber)
{
    UsedNumbers used(usedNumbersPath());
    used.addPending(job(457, "mine"));
    used.addPending(job(457, "theirs", "0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(numbers(used.pending(Issuer)), (std::vector<std::int32_t>{457, 457}));
}

TEST_F(RememberedNumbers, AnUnusableEntryLeavesTheOthers)
{
    write(R"({"11222333000181":{"nfce":470},
              "44555666000181":{"nfce":"x"},
              "pendentes":[1,{"cnpj":"11222333000181","numero":0,"enviadaEm":"2026-11-30T23:59:00.000Z","param":{}},
                           {"cnpj":"11222333000181","numero":471,"enviadaEm":"não é data","param":{}},
                           {"cnpj":"11222333000181","numero":472,"enviadaEm":"2026-11-30T23:59:00.000Z","param":[]},
                           {"cnpj":"11222333000181","numero":474,"tentativas":[],"param":{}},
                           {"cnpj":"11222333000181","numero":475,"tentativas":["2026-11-30T23:59:00.000Z"],
                            "pedidos":"501","param":{}},
                           {"cnpj":"11222333000181","numero":473,"enviadaEm":"2026-11-30T23:59:00.000Z","param":{}}],
              "pedidos":[{"loja":"lojanova","pedido":"501","nfce":1000000000},
                         {"loja":"lojanova","pedido":"502","nfce":473}]})");
    UsedNumbers used(usedNumbersPath());
    EXPECT_EQ(used.highest(Issuer), 470);
    EXPECT_FALSE(used.highest("44555666000181"));
    const auto pending = used.pending(Issuer);
    ASSERT_EQ(numbers(pending), std::vector<std::int32_t>{473});
    EXPECT_TRUE(pending[0].sale.empty());
    const auto held = used.heldOrders("lojanova");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].order, "502");

    // A change keeps what it could not read, for whoever can.
    used.settle(Issuer, {{"", "", 473}});
    EXPECT_EQ(used.highest(Issuer), 470);
    EXPECT_EQ(used.heldOrders("lojanova").size(), 1u);
    EXPECT_NE(read().find("\"numero\": 474"), std::string::npos);
    EXPECT_TRUE(used.takeNotices().empty());
}

TEST_F(RememberedNumbers, ARecordReadsOnlyWithWhatItsStateNeeds)
{
    // Each state is acted on with something of its own: a sale being sent, an open sale and a sale
    // given up with their job (to put back, to look up), a sale given up with the time the
    // cashier gave it up (the box names it), a closed sale with its NFC-e's key (its print) and
    // what the cashier reads of it (its question). An entry without it is a damaged entry: it does
    // not read, the others still do, and a change keeps it as it is.
    using Json = nlohmann::ordered_json;
    const Json base = {{"execucao", "fedcba9876543210fedcba9876543210"},
                       {"venda", "a1"},
                       {"cnpj", Issuer},
                       {"numero", 457},
                       {"tentativas", {"2026-11-30T23:59:00.000Z"}},
                       {"loja", "lojanova"},
                       {"pedidos", {"501"}},
                       {"param", {{"number", 457}}}};
    const Json givenUp = {{"estado", "desistida"}, {"desistidaEm", "2026-11-30T23:59:30.000Z"}};
    const Json closed = {{"estado", "encerrada"},
                         {"chave", "35261211222333000181650010000004571000000001"},
                         {"descricao", "NFC-e 457 (R$ 37,80; 2 x CAFÉ; emitida em 30/11 23:59)"},
                         {"produtos", {1001}}};
    const auto with = [](Json entry, const char *key, const Json &value) {
        entry[key] = value;
        return entry;
    };
    const struct Case {
        const char *what;
        Json state;                    // merged over the base entry
        std::vector<const char *> out; // keys taken out of it
        bool reads;
    } cases[] = {
        {"being sent", Json::object(), {}, true},
        {"being sent, without its job", Json::object(), {"param"}, false},
        {"open", {{"estado", "aberta"}}, {}, true},
        {"open, without its job", {{"estado", "aberta"}}, {"param"}, false},
        {"given up", givenUp, {}, true},
        {"given up, without its job", givenUp, {"param"}, false},
        {"given up, without when", givenUp, {"desistidaEm"}, false},
        {"given up, when unreadable", with(givenUp, "desistidaEm", "ontem"), {}, false},
        {"given up, its watch's end kept", with(givenUp, "vigiaAte", "2027-01-01T00:00:00.000Z"), {}, true},
        {"given up, its watch's end unreadable", with(givenUp, "vigiaAte", "logo"), {}, false},
        {"closed", closed, {}, true},
        {"closed, its job no longer needed", closed, {"param"}, true},
        {"closed, without its key", closed, {"chave"}, false},
        {"closed, a key of 43 digits", with(closed, "chave", std::string(43, '3')), {}, false},
        {"closed, a key that is no digits", with(closed, "chave", std::string(43, '3') + "x"), {}, false},
        {"closed, a key with punctuation",
         with(closed, "chave", "3526.1211222333000181650010000004571000000001"),
         {},
         false},
        {"closed, without what the cashier reads", closed, {"descricao"}, false},
        {"closed, reading nothing to the cashier", with(closed, "descricao", ""), {}, false},
        {"a state no version writes", {{"estado", "perdida"}}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json entry = base;
        entry.update(c.state);
        for (const char *key : c.out)
            entry.erase(key);
        Json other = base;
        other["numero"] = 458;
        other["param"]["number"] = 458;
        write(Json{{"pendentes", {entry, other}}}.dump());
        UsedNumbers used(usedNumbersPath());
        EXPECT_EQ(numbers(used.pending(Issuer)),
                  (c.reads ? std::vector<std::int32_t>{457, 458} : std::vector<std::int32_t>{458}));
        used.settle(Issuer, {{"fedcba9876543210fedcba9876543210", "a1", 458}});
        EXPECT_EQ(numbers(used.pending(Issuer)),
                  (c.reads ? std::vector<std::int32_t>{457} : std::vector<std::int32_t>{}));
        EXPECT_NE(read().find("\"numero\": 457"), std::string::npos) << "kept as it was";
        EXPECT_TRUE(used.takeNotices().empty());
    }
}

TEST_F(RememberedNumbers, HeldOrdersPerStore)
{
    UsedNumbers used(usedNumbersPath());
    used.holdOrder({"lojanova", "501", 457});
    used.holdOrder({"outraloja", "501", 12});
    used.holdOrder({"lojanova", "501", 458}); // held again: the later NFC-e
    auto held = used.heldOrders("lojanova");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].number, 458);
    used.releaseOrder("lojanova", "501");
    EXPECT_TRUE(used.heldOrders("lojanova").empty());
    EXPECT_EQ(used.heldOrders("outraloja").size(), 1u);

    // The orders of a sale whose close is not done, whatever run or issuer recorded it.
    used.addPending(job(459));
    auto other = job(460, "b", "0123456789abcdef0123456789abcdef");
    other.cnpj = "44555666000181";
    other.orders = {"502", "503"};
    used.addPending(other);
    const auto inRecords = used.read().ordersInRecords("lojanova");
    ASSERT_EQ(inRecords.size(), 3u);
    EXPECT_EQ(inRecords[0].order, "501");
    EXPECT_EQ(inRecords[0].number, 459);
    EXPECT_EQ(inRecords[2].order, "503");
    EXPECT_TRUE(used.read().ordersInRecords("outraloja").empty());
}

TEST_F(RememberedNumbers, ASaleThatWentOutIsKeptOnlyWhileAnotherRecordsGoodsMayComeBack)
{
    // What a box names when goods come back open: kept only while a record of a sale being sent
    // (or put back open) is there, and let go once no such record predates it.
    UsedNumbers used(usedNumbersPath());
    const UsedNumbers::WentOut sold{458, 3780, {1001}, platform::encodeDateTime(2026, 12, 1, 10, 0, 0), 0};
    used.apply({"11222333000181", {}, std::nullopt, {}, 458, 0, sold});
    EXPECT_TRUE(used.read().wentOut("11222333000181").empty()) << "no record could come back: nothing kept";

    const UsedNumbers::PendingJob other = job(457, "b", "0123456789abcdef0123456789abcdef");
    used.addPending(other);
    used.apply({"11222333000181", {}, std::nullopt, {}, 458, 0, sold});
    UsedNumbers::WentOut later = sold;
    later.number = 459;
    later.emitted = platform::encodeDateTime(2026, 12, 1, 10, 5, 0);
    used.apply({"11222333000181", {}, std::nullopt, {}, 459, 0, later});
    const auto kept = used.read().wentOut("11.222.333/0001-81");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].number, 458);
    EXPECT_EQ(kept[0].totalCents, 3780);
    EXPECT_EQ(kept[0].products, std::vector<std::int32_t>{1001});
    EXPECT_EQ(kept[0].when, sold.when);
    EXPECT_EQ(kept[1].emitted, later.emitted);
    EXPECT_TRUE(used.read().wentOut("44555666000181").empty());

    // The record settled, the next change lets them go.
    used.settle("11222333000181", {UsedNumbers::keyOf(other)});
    used.record("11222333000181", 460);
    EXPECT_TRUE(used.read().wentOut("11222333000181").empty());
}

TEST_F(RememberedNumbers, TwoProgramsInOneFolderLoseNothing)
{
    // Each change is read, made and written under the lock; without it, one writer's change
    // would replace the other's.
    constexpr int perWriter = 25;
    const auto writer = [this](const std::string &prefix) {
        for (int i = 0; i < perWriter; ++i)
            UsedNumbers(usedNumbersPath()).holdOrder({"lojanova", prefix + std::to_string(i), 457});
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    EXPECT_EQ(UsedNumbers(usedNumbersPath()).heldOrders("lojanova").size(), 2u * perWriter);
}

TEST_F(RememberedNumbers, ALockNeverLetGoStopsAChangeInTime)
{
    // A live program holds the change lock and never lets go: the change gives up, naming the
    // file, instead of freezing the sale window; the file is left as it was.
    UsedNumbers used(usedNumbersPath());
    used.record(Issuer, 456);
    const std::string before = read();
    const int fd = ::open((usedNumbersPath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const int saved = UsedNumbers::LockWaitMs;
    UsedNumbers::LockWaitMs = 300;
    const auto start = std::chrono::steady_clock::now();
    try {
        used.addPending(job(457));
        ADD_FAILURE() << "the change went on without the lock";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(std::string(e.what()), "O arquivo \"" + usedNumbersPath() + "\" está travado por outro programa (\"" +
                                             usedNumbersPath() + ".lock\") e não foi liberado em 1 segundo.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    UsedNumbers::LockWaitMs = saved;
    ::close(fd);
    EXPECT_EQ(read(), before);
    EXPECT_EQ(used.highest(Issuer), 456) << "reading needs no lock";
}

TEST_F(RememberedNumbers, ADamagedFileIsMovedAsideNeverWrittenOver)
{
    // A file with a record, a held order and a number, as this program writes it. Every single
    // bit flipped anywhere in it is noticed, never read as another number: the file is moved
    // aside whole, and the change made next starts anew.
    UsedNumbers used(usedNumbersPath());
    used.addPending(job(457));
    used.holdOrder({"lojanova", "502", 455});
    used.record(Issuer, 456, 1);
    const std::string good = read();
    ASSERT_EQ(good.rfind("NFCeNumeros 2 ", 0), 0u) << good;
    int damaged = 0;
    for (std::size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bad = good;
            bad[byte] = static_cast<char>(bad[byte] ^ (1 << bit));
            std::filesystem::remove_all(m_folder);
            std::filesystem::create_directories(m_folder);
            write(bad);
            used.takeNotices();
            const UsedNumbers::Contents contents = used.read();
            const std::vector<std::string> notices = used.takeNotices();
            ASSERT_EQ(notices.size(), 1u) << "bit " << bit << " of byte " << byte << " went unnoticed";
            ++damaged;
            EXPECT_FALSE(contents.highest(Issuer)) << byte << "/" << bit;
            EXPECT_FALSE(std::filesystem::exists(usedNumbersPath()));
            std::string aside;
            for (const auto &entry : std::filesystem::directory_iterator(m_folder))
                if (entry.path().filename().string().rfind("NFCeNumeros.json.danificado-", 0) == 0)
                    aside = entry.path().string();
            ASSERT_FALSE(aside.empty());
            std::ifstream in(aside, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bad) << "moved whole";
            EXPECT_NE(notices[0].find("\"" + usedNumbersPath() + "\""), std::string::npos) << notices[0];
            EXPECT_NE(notices[0].find("\"" + aside + "\""), std::string::npos) << notices[0];
            EXPECT_NE(notices[0].find("confira a lista de NFC-e (F7)"), std::string::npos) << notices[0];
        }
    }
    EXPECT_EQ(damaged, static_cast<int>(good.size() * 8));

    // A change on top of a damaged file: the file goes aside first, the change is made anew.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    write("{\"11222333000181\":{\"nfce\":456},");
    used.record(Issuer, 460);
    EXPECT_EQ(used.takeNotices().size(), 1u);
    EXPECT_EQ(used.highest(Issuer), 460);
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(m_folder))
        files += entry.path().filename().string().rfind("NFCeNumeros.json.danificado-", 0) == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(RememberedNumbers, WhatEarlierVersionsWroteStillReads)
{
    // Plain JSON without the checksum: read as it is, and written in the current form at the
    // next change.
    write(R"({"11222333000181":{"nfce":470,"serie":2},"pedidos":[{"loja":"lojanova","pedido":"502","nfce":470}]})");
    UsedNumbers used(usedNumbersPath());
    EXPECT_EQ(used.highest(Issuer), 470);
    EXPECT_EQ(used.series(Issuer), 2);
    used.record(Issuer, 471);
    EXPECT_TRUE(used.takeNotices().empty());
    EXPECT_EQ(read().rfind("NFCeNumeros 2 ", 0), 0u);
    EXPECT_EQ(used.highest(Issuer), 471);
    EXPECT_EQ(used.heldOrders("lojanova").size(), 1u);

    // What no version writes is damaged: moved aside.
    for (const char *text : {"", "[1,2]", "\x01\x02nfce=470", "NFCeNumeros 2 abc\n{}"}) {
        SCOPED_TRACE(text);
        write(text);
        EXPECT_FALSE(used.highest(Issuer));
        EXPECT_EQ(used.takeNotices().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(usedNumbersPath()));
    }
}

TEST_F(RememberedNumbers, SomethingThatIsNoFileIsNeitherMovedNorWrittenOver)
{
    std::filesystem::create_directory(usedNumbersPath());
    UsedNumbers used(usedNumbersPath());
    EXPECT_FALSE(used.highest(Issuer));
    EXPECT_THROW(used.addPending(job(457)), platform::Exception);
    EXPECT_TRUE(std::filesystem::is_directory(usedNumbersPath()));
    EXPECT_TRUE(used.takeNotices().empty());
}
