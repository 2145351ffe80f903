// Feeds arbitrary text to the readers of the fiscal-document service's job replies: the basic
// reply of every job, the monthly XML lists and the configuration job's tree. A text that is
// not the reply raises platform::Exception (the model mapping error); nothing else may come out.

#include "dataplatform/DFeModels.h"
#include "dataplatform/TJobRequest.h"
#include "dataplatform/TJobs.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{

template <class Reply> void read(std::string_view text)
{
    try {
        (void)dataplatform::readReply<Reply>(text);
    } catch (const platform::Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    read<dataplatform::TDFeBasicResponse>(text);
    read<dataplatform::TDFeListXMLResponse>(text);
    read<dataplatform::TDFeEventListXMLResponse>(text);
    try {
        const dataplatform::TJobs jobs = dataplatform::TJobs::FromReply(text);
        (void)jobs.GetDFe("lojanova");
        (void)jobs.GetTEF("lojanova");
    } catch (const platform::Exception &) {
    }
    return 0;
}
