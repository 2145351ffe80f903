// Feeds arbitrary bytes to the reader of the offline copies (".dat" files of the memory
// tables) as a damaged copy beside the program reaches it. A file it cannot take raises
// platform::Exception; a file it takes must then show every cell without failing, as a grid
// paints it, and hold no text longer than its field. The seeds are copies of both formats, those
// with a checksum that matches and those written before copies carried one.

#include "platform/Exception.h"
#include "platform/MemTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// Characters as the table counts them: every byte that does not continue a UTF-8 sequence.
std::size_t characters(const std::string &text)
{
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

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
            const std::string text = cell.AsString();
            if (cell.DataType() == platform::FieldType::String && cell.Size() > 0 &&
                characters(text) > static_cast<std::size_t>(cell.Size()))
                std::abort();
        }
    return 0;
}
