/*
 * Tests UsedNumbers, which keeps in one JSON file the highest NFC-e number per issuer, pending
 * sends, and orders held against a number. Each instance reads the file at usedNumbersPath() and
 * writes it back on every change, so several instances on the same path see each other's changes.
 * The tests cover replacing duplicates, telling interrupted jobs apart by process id and run,
 * skipping entries that cannot be read while keeping them, held orders per store, and two
 * concurrent writers.
 */
#include "ExeFolderTest.h"

#include "app/UsedNumbers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

using app::UsedNumbers;

namespace
{

// This is the digits-only form of the punctuated CNPJ that job uses; pending returns the cnpj in
// this form.
constexpr const char *Issuer = "11222333000181";

class RememberedNumbers : public ExeFolderTest
{
protected:
    // Replaces the whole file, written in binary so the text is stored exactly as given.
    void write(const std::string &text) const { std::ofstream(usedNumbersPath(), std::ios::binary) << text; }

    // With pid 0 and an empty run, the stored job carries currentRun(), as the first test checks.
    static UsedNumbers::PendingJob job(std::int32_t number, long pid = 0, std::string run = {})
    {
        UsedNumbers::PendingJob j;
        j.cnpj = "11.222.333/0001-81";
        j.number = number;
        j.sentAt = platform::encodeDateTime(2026, 11, 30, 23, 59, 0);
        j.param = {{"number", number}, {"products", nlohmann::ordered_json::array()}};
        j.pid = pid;
        j.run = std::move(run);
        return j;
    }
};

} // namespace

TEST_F(RememberedNumbers, APendingJobIsKeptUntilCleared)
{
    UsedNumbers used(usedNumbersPath());
    used.addPending(job(457));
    used.addPending(job(458));
    // The repeated number replaces its earlier record and now comes after 458, so pending lists
    // 458 then 457.
    used.addPending(job(457)); // sent again: one record of the number
    auto pending = used.pending(Issuer);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].number, 458);
    EXPECT_EQ(pending[1].number, 457);
    EXPECT_EQ(pending[1].cnpj, Issuer);
    EXPECT_EQ(pending[1].sentAt, platform::encodeDateTime(2026, 11, 30, 23, 59, 0));
    EXPECT_EQ(pending[1].param["number"], 457);
    EXPECT_EQ(pending[1].run, UsedNumbers::currentRun());
    EXPECT_TRUE(used.pending("44555666000181").empty());

    // Removes only this issuer's 457 and leaves 458 pending.
    used.clearPending(Issuer, 457);
    pending = used.pending(Issuer);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].number, 458);
}

TEST_F(RememberedNumbers, OnlyJobsNoRunningProgramAnswersForAreInterrupted)
{
    UsedNumbers used(usedNumbersPath());
    used.addPending(job(457));                                    // this run: its sale was given up
    // The parent process id is used because that process is surely alive while the test runs.
    used.addPending(job(458, static_cast<long>(::getppid()), "other")); // another program, still running
    used.addPending(job(459, 999999999, "ended"));                // a program that is gone
    std::vector<std::int32_t> numbers;
    for (const auto &j : used.interrupted(Issuer))
        numbers.push_back(j.number);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{457, 459}));
}

TEST_F(RememberedNumbers, AnUnusableEntryLeavesTheOthers)
{
    // Entries that cannot be read here include the non-object 1, numero 0, a date that does not
    // parse, an array param, the string nfce "x" and order 501, so only 473 and order 502 survive.
    write(R"({"11222333000181":{"nfce":470},
              "44555666000181":{"nfce":"x"},
              "pendentes":[1,{"cnpj":"11222333000181","numero":0,"enviadaEm":"2026-11-30T23:59:00.000Z","param":{}},
                           {"cnpj":"11222333000181","numero":471,"enviadaEm":"não é data","param":{}},
                           {"cnpj":"11222333000181","numero":472,"enviadaEm":"2026-11-30T23:59:00.000Z","param":[]},
                           {"cnpj":"11222333000181","numero":473,"enviadaEm":"2026-11-30T23:59:00.000Z","param":{}}],
              "pedidos":[{"loja":"lojanova","pedido":"501","nfce":1000000000},
                         {"loja":"lojanova","pedido":"502","nfce":473}]})");
    UsedNumbers used(usedNumbersPath());
    EXPECT_EQ(used.highest(Issuer), 470);
    // An issuer whose number cannot be read has no highest value.
    EXPECT_FALSE(used.highest("44555666000181"));
    const auto pending = used.pending(Issuer);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].number, 473);
    const auto held = used.heldOrders("lojanova");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].order, "502");

    // A change keeps what it could not read, for whoever can.
    used.clearPending(Issuer, 473);
    // After the rewrite, the unreadable entries are still in the file and the readable ones are
    // unchanged.
    EXPECT_EQ(used.highest(Issuer), 470);
    EXPECT_EQ(used.heldOrders("lojanova").size(), 1u);
}

// Orders are keyed by store and order; holding again replaces the number, and releasing touches
// only the given store.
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
}

TEST_F(RememberedNumbers, TwoProgramsInOneFolderLoseNothing)
{
    // Each change is read, made and written under the lock; without it, one writer's change
    // would replace the other's.
    constexpr int perWriter = 25;
    const auto writer = [this](const std::string &prefix) {
        // Each iteration builds a new UsedNumbers, so every change reads the file again instead of
        // relying on an earlier read.
        for (int i = 0; i < perWriter; ++i)
            UsedNumbers(usedNumbersPath()).holdOrder({"lojanova", prefix + std::to_string(i), 457});
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    // Names a0 to a24 and b0 to b24 are all distinct, so all 50 must be present.
    EXPECT_EQ(UsedNumbers(usedNumbersPath()).heldOrders("lojanova").size(), 2u * perWriter);
}
