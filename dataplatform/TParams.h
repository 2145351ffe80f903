#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataplatform
{

// One named value of a view's route; null until set.
class TParam
{
public:
    explicit TParam(std::string name) : FName(std::move(name)) {}

    const std::string &Name() const { return FName; }
    bool IsNull() const { return !FValue.has_value(); }
    // "" for a null parameter.
    std::string AsString() const { return FValue.value_or(std::string()); }
    void SetAsString(std::string value) { FValue = std::move(value); }
    void SetAsInteger(std::int64_t value) { FValue = std::to_string(value); }
    void Clear() { FValue.reset(); }

private:
    std::string FName;
    std::optional<std::string> FValue;
};

// A view's parameter list, in the order the parameters were added.
class TParams
{
public:
    TParam &Add(std::string name);
    // Lookup without regard to (ASCII) case; ParamByName raises "Parameter 'x' not found".
    TParam *FindParam(std::string_view name);
    TParam &ParamByName(std::string_view name);

    std::size_t Count() const { return FItems.size(); }
    std::vector<TParam>::iterator begin() { return FItems.begin(); }
    std::vector<TParam>::iterator end() { return FItems.end(); }
    std::vector<TParam>::const_iterator begin() const { return FItems.begin(); }
    std::vector<TParam>::const_iterator end() const { return FItems.end(); }

private:
    std::vector<TParam> FItems;
};

} // namespace dataplatform
