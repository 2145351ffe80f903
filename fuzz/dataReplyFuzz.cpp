// Feeds arbitrary text to the data service's reply handling: the JSON reader, the reply as a
// result set and as the reply envelope object, each record value read in every way the views
// read it, and the records filled into a view whose fields have every kind. Only the failures
// these document may come out: the JSON library's error for text that is no JSON, platform::Exception
// (the reply errors, the model mapping errors, the conversion errors) for the rest.

#include "dataplatform/JsonText.h"
#include "dataplatform/TController.h"
#include "dataplatform/TCorvaleView.h"
#include "dataplatform/TResultSet.h"
#include "dataplatform/TValue.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{

void readEveryWay(const dataplatform::Json &record, const std::string &name)
{
    const dataplatform::TValue value(record, name);
    (void)value.AsString();
    try {
        (void)value.AsInteger();
    } catch (const platform::Exception &) {
    }
    try {
        (void)value.AsFloat();
    } catch (const platform::Exception &) {
    }
    try {
        (void)value.AsDateTime();
    } catch (const platform::Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dataplatform::Json reply;
    try {
        reply = dataplatform::parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const nlohmann::json::exception &) {
        // Text that is no JSON, or a number no double holds ("1e400"): the client's own
        // "not JSON" failure.
        return 0;
    }

    try {
        dataplatform::TController envelope;
        envelope.FromJson(reply);
    } catch (const platform::Exception &) {
    }

    try {
        const dataplatform::TResultSet records(reply);
        for (const dataplatform::Json &record : records.Records())
            for (const std::string &name : records.Attributes()) {
                try {
                    readEveryWay(record, name);
                } catch (const platform::Exception &) {
                }
            }

        dataplatform::TCorvaleView view;
        view.SetFieldDefs({{"id", platform::FieldType::Integer},
                           {"nome", platform::FieldType::String, 30},
                           {"preco", platform::FieldType::Float, 0, "###,##0.00"},
                           {"data", platform::FieldType::Date},
                           {"valor", platform::FieldType::Currency, 0, {}, true}});
        view.Open();
        try {
            view.Fill(records);
        } catch (const platform::Exception &) {
        }
        for (int row = 1; row <= view.RecordCount(); ++row)
            for (std::size_t field = 0; field < view.FieldCount(); ++field)
                (void)view.DisplayTextAt(row, field);
    } catch (const platform::Exception &) {
    }
    return 0;
}
