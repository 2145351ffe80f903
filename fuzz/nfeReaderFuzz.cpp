// Feeds arbitrary text to the NF-e reader as a downloaded document reaches it. Only the
// failures the reader documents (platform::Exception and its conversion error) may come out.

#include "fiscal/nfNFe.h"
#include "fiscal/nfNFeR.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fiscal::TNFe nfe;
    fiscal::TNFeR reader(nfe);
    reader.Leitor().Arquivo.assign(reinterpret_cast<const char *>(data), size);
    try {
        (void)reader.LerXml();
    } catch (const platform::Exception &) {
    }
    return 0;
}
