// Feeds arbitrary bytes to the reader of the till's remembered NFC-e numbers ("NFCeNumeros.json"
// beside the program), as a damaged or hostile file reaches it: every question the emission asks
// of it must answer without failing, and a change made on top of it must write a file that reads.

#include "app/UsedNumbers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = "/tmp/pdv-usednumbers-fuzz-" + std::to_string(::getpid()) + ".json";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    app::UsedNumbers used(path);
    const std::string cnpj = "11222333000181";
    const std::optional<std::int32_t> highest = used.highest(cnpj);
    if (highest && (*highest < 1 || *highest > app::UsedNumbers::MaxNumber))
        __builtin_trap();
    used.series(cnpj);
    for (const app::UsedNumbers::PendingJob &job : used.interrupted(cnpj))
        if (job.number < 1 || job.number > app::UsedNumbers::MaxNumber || !job.param.is_object())
            __builtin_trap();
    used.heldOrders("lojanova");

    used.record(cnpj, 500);
    used.holdOrder({"lojanova", "501", 500});
    if (used.highest(cnpj).value_or(0) < 500 || used.heldOrders("lojanova").empty())
        __builtin_trap();
    return 0;
}
