#pragma once

#include "dataplatform/TRequest.h"

#include <cstdint>
#include <string>

namespace dataplatform
{

// The data service's reply envelope as an object, for the calls that return one.
class TController : public TModel
{
public:
    TController();

    bool FSuccess = true;
    std::int32_t FCode = 200;
    std::string FMessage;
    std::string FTimeStamp; // creation time, "mm/dd/yyyy hh:nn:ss"
    std::int32_t FCount = 0;
    std::int32_t FOffset = 0;
    std::int32_t FLimit = 0;
    std::string FDataType = "model";
    TArrayModel FData;

protected:
    void DescribeFields(ModelFields &f) override;
};

} // namespace dataplatform
