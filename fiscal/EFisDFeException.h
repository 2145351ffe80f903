#pragma once

#include "platform/Exception.h"

#include <string>

// The exception of the fiscal-document component: settings, service-table and reported errors.
namespace fiscal {

class EFisDFeException : public platform::Exception
{
public:
    explicit EFisDFeException(const std::string &Msg) : platform::Exception(Msg) {}
    // The component's own error reporter raises with the text exactly as it was reported.
    static EFisDFeException CreateDef(const std::string &Msg) { return EFisDFeException(Msg); }
};

// Raised only by certificate handling, which this system does not use.
class EFisDFeExceptionNoPrivateKey : public EFisDFeException
{
public:
    using EFisDFeException::EFisDFeException;
};

} // namespace fiscal
