#pragma once

#include "fiscal/EFisDFeException.h"

#include <string>

namespace danfe
{

// The exception of the NF-e component's document collection and of its DANFE components.
class EFisNFeException : public fiscal::EFisDFeException
{
public:
    explicit EFisNFeException(const std::string &Msg) : fiscal::EFisDFeException(Msg) {}
};

} // namespace danfe
