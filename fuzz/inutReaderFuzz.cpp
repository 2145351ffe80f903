// Feeds arbitrary text to the voiding reader (request and return of a number range's voiding).
// The reader answers false for what it cannot read; only the failures it documents
// (platform::Exception) may come out besides.

#include "fiscal/TinutNFe.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    fiscal::TinutNFe inutilizacao;
    try {
        (void)inutilizacao.LerXMLFromString(text);
    } catch (const platform::Exception &) {
    }
    return 0;
}
