// Feeds arbitrary text to the voiding reader (request and return of a number range's voiding).
// The reader answers false for what it cannot read; only the failures it documents
// (platform::Exception) may come out besides. A text that a standard XML parser refuses, a file
// cut short among them, or one holding a character XML forbids (which pugixml does not judge),
// must not be read: the voiding print would show a status that the file does not hold.

#include "StandardReading.h"
#include "fiscal/TinutNFe.h"
#include "fiscal/XmlMarkup.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    fiscal::TinutNFe inutilizacao;
    bool leu = false;
    try {
        leu = inutilizacao.LerXMLFromString(text);
    } catch (const platform::Exception &) {
    }
    if (leu && (fiscal::testing::standardRefuses(text) ||
                fiscal::firstForbiddenChar(text, 0, text.size()) != std::string::npos)) {
        std::fputs((text + "\nread although a standard parser refuses it\n").c_str(), stderr);
        __builtin_trap();
    }
    return 0;
}
