// Feeds arbitrary text to the NF-e reader as a downloaded document reaches it. Only the
// failures the reader documents (platform::Exception and its conversion error) may come out,
// and a document that a standard XML parser reads must give the values that parser gives: a
// difference is a finding, printed field by field.

#include "StandardReading.h"
#include "fiscal/nfNFe.h"
#include "fiscal/nfNFeR.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view texto(reinterpret_cast<const char *>(data), size);
    fiscal::TNFe nfe;
    fiscal::TNFeR reader(nfe);
    reader.Leitor().Arquivo.assign(texto);
    try {
        (void)reader.LerXml();
    } catch (const platform::Exception &) {
        return 0;
    }
    if (const auto padrao = fiscal::testing::standardValues(texto)) {
        const std::string diferencas = fiscal::testing::differences(*padrao, fiscal::testing::treeValues(nfe));
        if (!diferencas.empty()) {
            std::fputs(diferencas.c_str(), stderr);
            __builtin_trap();
        }
    }
    return 0;
}
