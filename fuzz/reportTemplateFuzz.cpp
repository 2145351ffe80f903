// Feeds arbitrary text to the report template reader as a template file beside the program
// reaches it. Every malformed template must come out as the engine's own error.

#include "platform/report/ReportError.h"
#include "platform/report/TemplateReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        (void)platform::report::readTemplate(std::string_view(reinterpret_cast<const char *>(data), size),
                                             "fuzz.fr3");
    } catch (const platform::report::ReportError &) {
    }
    return 0;
}
