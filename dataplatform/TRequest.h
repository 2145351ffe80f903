#pragma once

#include "dataplatform/TModel.h"

#include <memory>
#include <string>
#include <vector>

namespace dataplatform
{

// A list of models of any kind.
using TArrayModel = std::vector<std::shared_ptr<TModel>>;

// The request envelope of the data service: {"message": ..., "data": [ ... ]}.
class TRequest : public TModel
{
public:
    TRequest() = default;
    TRequest(std::string message, TArrayModel data) : FMessage(std::move(message)), FData(std::move(data)) {}

    const std::string &Message() const { return FMessage; }
    void SetMessage(std::string value) { FMessage = std::move(value); }
    TArrayModel &Data() { return FData; }
    const TArrayModel &Data() const { return FData; }

protected:
    void DescribeFields(ModelFields &f) override;

private:
    std::string FMessage;
    TArrayModel FData;
};

} // namespace dataplatform
