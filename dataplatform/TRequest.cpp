/*
 * Lists the envelope's message and data fields for the mapper, then the base model's fields.
 */
#include "dataplatform/TRequest.h"

namespace dataplatform
{

void TRequest::DescribeFields(ModelFields &f)
{
    f.text("FMessage", FMessage);
    f.models("FData", FData);
    TModel::DescribeFields(f);
}

} // namespace dataplatform
