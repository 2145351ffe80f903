// Feeds arbitrary bytes to the reader of the emission's journal ("NFCeNumeros.json" beside the
// program), as a damaged or hostile file reaches it: every question the emission asks of it must
// answer without failing; a file that does not read is moved aside, never written over; and a
// change made on top of it must write a file that reads.

#include "app/emission/RecordLife.h"
#include "app/emission/UsedNumbers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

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
    contents.ordersInRecords("lojanova");
    contents.marksKept(cnpj);

    used.record(cnpj, 500);
    used.holdOrder({"lojanova", "501", 500});
    if (used.highest(cnpj).value_or(0) < 500 || used.heldOrders("lojanova").empty() ||
        !used.takeNotices().empty())
        __builtin_trap();
    return 0;
}
