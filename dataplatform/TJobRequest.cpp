#include "dataplatform/TJobRequest.h"

#include "platform/Http.h"

namespace dataplatform
{

namespace
{

// The motive of a failing reply when the service wrote one, so the operator reads the service's
// own words rather than a bare status. The body itself is never repeated: a reply may carry
// settings that must not reach a message box.
std::string failureText(const platform::HttpResponse &reply)
{
    std::string text =
        "O serviço de documentos fiscais respondeu com o status HTTP " + std::to_string(reply.status);
    try {
        const Json doc = parseJson(reply.body);
        if (doc.is_object()) {
            const auto motive = doc.find("motive");
            if (motive != doc.end() && motive->is_string() && !motive->get_ref<const std::string &>().empty())
                text += ": " + motive->get<std::string>();
        }
    } catch (const nlohmann::json::exception &) {
    }
    return text;
}

} // namespace

void TModule::DescribeFields(ModelFields &f)
{
    f.text("FName", FName);
    f.text("FProc", FProc);
    f.text("FParam", FParam);
    TModel::DescribeFields(f);
}

void TBasicParam::DescribeFields(ModelFields &f)
{
    f.text("FEnterprise", FEnterprise);
    TModel::DescribeFields(f);
}

TJobRequest::TJobRequest() : FModule(std::make_unique<TModule>()) {}

void TJobRequest::DescribeFields(ModelFields &f)
{
    f.object("FModule", FModule);
    f.text("FHost", FHost);
    f.integer("FPort", FPort);
    TModel::DescribeFields(f);
}

std::string TJobRequest::Execute() const
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = "http://" + FHost + ":" + std::to_string(FPort);
    request.headers = {{"Content-Type", "application/json"}, {"Content-Encoding", "utf-8"}};
    request.body = ToJsonString();
    request.connectTimeoutMs = ConnectTimeOut;
    request.readTimeoutMs = ReadTimeOut;
    const platform::HttpResponse reply = platform::httpSend(request);
    if (reply.status < 200 || reply.status > 299)
        throw EJobError(reply.status, failureText(reply));
    return reply.body;
}

void readReplyInto(TModel &reply, std::string_view text)
{
    Json doc;
    try {
        doc = parseJson(text);
    } catch (const nlohmann::json::exception &) {
        throw EModelMapping("The input value is not a valid Object");
    }
    if (!doc.is_object())
        throw EModelMapping("The input value is not a valid Object");
    reply.FromJson(doc);
}

} // namespace dataplatform
