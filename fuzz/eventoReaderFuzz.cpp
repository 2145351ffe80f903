// Feeds arbitrary text to the event reader (cancellations, corrections, batch returns) as a
// downloaded event file reaches it. The reader answers false for what it cannot read; only the
// failures it documents (platform::Exception) may come out besides.

#include "fiscal/TEventoNFe.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    fiscal::TEventoNFe eventos;
    try {
        (void)eventos.LerXMLFromString(text);
        // A second load appends to the first, as a batch of files does.
        (void)eventos.LerXMLFromString(text);
    } catch (const platform::Exception &) {
    }
    return 0;
}
