/*
 * Turns a caught exception into the cashier's text: a job error gives its HTTP status, an
 * unreadable reply is labelled invalid, and anything else gives its own message.
 */
#include "app/emission/ServiceErrorText.h"

#include "dataplatform/TDB.h"
#include "dataplatform/TJobRequest.h"
#include "dataplatform/TModel.h"

#include <nlohmann/json.hpp>

namespace app
{

std::string serviceErrorText(const std::exception &e)
{
    // A transport failure already starts with its reason.
    if (const auto *job = dynamic_cast<const dataplatform::EJobError *>(&e))
        return "resposta HTTP " + std::to_string(job->status()) + " (" + e.what() + ")";
    // Mapping, reply and JSON errors all mean that the reply could not be read.
    if (dynamic_cast<const dataplatform::EModelMapping *>(&e) ||
        dynamic_cast<const dataplatform::EDBReplyError *>(&e) ||
        dynamic_cast<const nlohmann::json::exception *>(&e))
        return std::string("resposta inválida (") + e.what() + ")";
    return e.what();
}

} // namespace app
