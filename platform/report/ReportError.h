#pragma once

#include "platform/Exception.h"

namespace platform::report
{

// Every failure of the report engine: a template that cannot be read, a name it uses that the
// bound datasets lack, a dataset used out of order, a printer that does not exist.
class ReportError : public platform::Exception
{
public:
    using Exception::Exception;
};

} // namespace platform::report
