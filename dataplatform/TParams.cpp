/*
 * Stores route parameters in insertion order and finds them by a linear name scan that ignores
 * ASCII case.
 */
#include "dataplatform/TParams.h"

#include "platform/Exception.h"
#include "platform/Text.h"

namespace dataplatform
{

TParam &TParams::Add(std::string name)
{
    return FItems.emplace_back(std::move(name));
}

TParam *TParams::FindParam(std::string_view name)
{
    // Add never checks for an existing name, so with repeated names the earliest one wins.
    for (TParam &p : FItems)
        if (platform::sameTextAscii(p.Name(), name))
            return &p;
    return nullptr;
}

TParam &TParams::ParamByName(std::string_view name)
{
    if (TParam *p = FindParam(name))
        return *p;
    throw platform::Exception("Parameter '" + std::string(name) + "' not found");
}

} // namespace dataplatform
