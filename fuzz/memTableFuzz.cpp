// Feeds arbitrary bytes to the reader of the offline copies (".dat" files of the memory
// tables) as a damaged copy beside the program reaches it. A file it cannot take raises
// platform::Exception; a file it takes must then show every cell without failing, as a grid
// paints it.

#include "platform/Exception.h"
#include "platform/MemTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = "/tmp/pdv-memtable-fuzz-" + std::to_string(::getpid()) + ".dat";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    platform::MemTable table;
    try {
        table.LoadFromFile(path);
    } catch (const platform::Exception &) {
        return 0;
    }
    for (int row = 1; row <= table.RecordCount(); ++row)
        for (std::size_t field = 0; field < table.FieldCount(); ++field)
            (void)table.DisplayTextAt(row, field);
    for (table.First(); !table.Eof(); table.Next())
        for (std::size_t field = 0; field < table.FieldCount(); ++field) {
            platform::TField &cell = table.Fields(field);
            (void)cell.DisplayText();
            (void)cell.AsString();
        }
    return 0;
}
