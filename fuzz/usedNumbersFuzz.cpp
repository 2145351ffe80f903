// Feeds arbitrary bytes to the reader of the emission's journal ("NFCeNumeros.json" beside the
// program), as a damaged or hostile file reaches it: every question the emission asks of it must
// answer without failing; a file that does not read is moved aside, never written over; and a
// change made on top of it must write a file that reads, keep the sales that went out only while a
// record's goods may come back, and keep the cashier's answer about a sale given up.

#include "app/emission/RecordLife.h"
#include "app/emission/UsedNumbers.h"
#include "platform/DateTime.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string folder = "/tmp/pdv-usednumbers-fuzz-" + std::to_string(::getpid());
    static const std::string path = folder + "/NFCeNumeros.json";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    app::UsedNumbers used(path);
    const std::string cnpj = "11222333000181";
    const app::UsedNumbers::Contents contents = used.read();
    const bool movedAside = !used.takeNotices().empty();
    // A file that reads stays where it is; one that does not is kept whole beside it.
    if (movedAside == std::filesystem::exists(path))
        __builtin_trap();
    const std::optional<std::int32_t> highest = contents.highest(cnpj);
    if (highest && (*highest < 1 || *highest > app::UsedNumbers::MaxNumber))
        __builtin_trap();
    contents.series(cnpj);
    for (const app::UsedNumbers::PendingJob &job : contents.records(cnpj)) {
        if (job.number < 1 || job.number > app::UsedNumbers::MaxNumber || !job.param.is_object() ||
            job.attempts.empty())
            __builtin_trap();
        // Every record read stands somewhere in its life, with what its state is acted on with.
        if (app::stateOf(job) == app::RecordState::None || app::stateOf(job) == app::RecordState::Done)
            __builtin_trap();
        using Stored = app::UsedNumbers::Stored;
        if ((job.state == Stored::GivenUp && job.givenUpAt == 0) ||
            (job.state == Stored::Closed && (job.key.size() != 44 || job.what.empty())))
            __builtin_trap();
    }
    contents.heldOrders("lojanova");
    for (const app::UsedNumbers::HeldOrder &order : contents.ordersInRecords("lojanova"))
        if (order.store != "lojanova" || order.number < 1 || order.number > app::UsedNumbers::MaxNumber)
            __builtin_trap();
    for (const app::UsedNumbers::WentOut &sale : contents.wentOut(cnpj))
        if (sale.number < 1 || sale.number > app::UsedNumbers::MaxNumber)
            __builtin_trap();
    contents.marksKept(cnpj);

    used.record(cnpj, 500);
    used.holdOrder({"lojanova", "501", 500});
    if (used.highest(cnpj).value_or(0) < 500 || used.heldOrders("lojanova").empty() ||
        !used.takeNotices().empty())
        __builtin_trap();

    // A sale closes: it is kept, to be named when goods come back, exactly while a record whose
    // goods may come back is there; without one, no sale of the issuer is kept.
    app::UsedNumbers::Deferred sold{cnpj, {}, std::nullopt, {}, 501, 0};
    sold.wentOut = app::UsedNumbers::WentOut{501, 3780, {1001}, platform::now(), 0};
    used.apply(sold);
    const app::UsedNumbers::Contents after = used.read();
    bool mayComeBack = false;
    for (const app::UsedNumbers::PendingJob &job : after.records(cnpj))
        mayComeBack = mayComeBack || job.state == app::UsedNumbers::Stored::Sending ||
                      job.state == app::UsedNumbers::Stored::Open;
    const std::vector<app::UsedNumbers::WentOut> wentOut = after.wentOut(cnpj);
    const bool kept = std::any_of(wentOut.begin(), wentOut.end(),
                                  [](const app::UsedNumbers::WentOut &sale) { return sale.number == 501; });
    if (!used.takeNotices().empty() || kept != mayComeBack || (!mayComeBack && !wentOut.empty()))
        __builtin_trap();

    // The cashier's answer to a sale given up whose NFC-e turned up is written and read back whole.
    for (const app::UsedNumbers::PendingJob &job : after.records(cnpj)) {
        if (job.state != app::UsedNumbers::Stored::GivenUp || job.key.empty() || job.toCancel)
            continue;
        const app::UsedNumbers::RecordKey key = app::UsedNumbers::keyOf(job);
        if (!used.change(cnpj, key, [](app::UsedNumbers::PendingJob &r) {
                r.toCancel = true;
                return true;
            }))
            __builtin_trap();
        bool answered = false;
        for (const app::UsedNumbers::PendingJob &again : used.read().records(cnpj))
            if (app::UsedNumbers::keyOf(again) == key) {
                answered = again.toCancel && again.state == app::UsedNumbers::Stored::GivenUp &&
                           again.key == job.key && again.what == job.what && again.orders == job.orders;
                break;
            }
        if (!answered)
            __builtin_trap();
        break;
    }
    return 0;
}
