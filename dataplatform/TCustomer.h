#pragma once

#include "dataplatform/TModel.h"

#include <cstdint>
#include <string>

namespace dataplatform
{

// A customer as the sale screen and the customer dialog hold it, filled field by field from the
// data service's customer tables.
class TCustomer : public TModel
{
public:
    std::int32_t FID = 0;
    std::string FCPFCNPJ;
    std::string FIE;
    std::string FName;
    std::string FPhone;
    std::string FEMail;
    std::string FStreet;
    std::string FNumber;
    std::string FComplement;
    std::string FNeighborhood;
    std::string FZipCode;
    std::string FCity;
    std::int32_t FCityCode = 0;
    std::string FState;

protected:
    void DescribeFields(ModelFields &f) override;
};

} // namespace dataplatform
