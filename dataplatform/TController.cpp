/*
 * Gives the reply envelope object its creation stamp and lists its fields to the model mapping
 * under their member names. The base class's fields are described after its own, and FData is
 * described as a list of models.
 */
#include "dataplatform/TController.h"

#include <cstdio>

namespace dataplatform
{

TController::TController()
{
    platform::DateParts d;
    platform::TimeParts t;
    platform::decodeDateTime(platform::now(), d, t);
    char buf[32];
    // Month comes before day, each zero-padded: month 7 and day 3 give "07/03/", then the
    // four-digit year.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", d.month, d.day, d.year, t.hour, t.minute,
                  t.second);
    FTimeStamp = buf;
}

void TController::DescribeFields(ModelFields &f)
{
    f.boolean("FSuccess", FSuccess);
    f.integer("FCode", FCode);
    f.text("FMessage", FMessage);
    f.text("FTimeStamp", FTimeStamp);
    f.integer("FCount", FCount);
    f.integer("FOffset", FOffset);
    f.integer("FLimit", FLimit);
    f.text("FDataType", FDataType);
    f.models("FData", FData);
    TModel::DescribeFields(f);
}

} // namespace dataplatform
