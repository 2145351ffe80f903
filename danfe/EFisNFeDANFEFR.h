#pragma once

#include "platform/Exception.h"

namespace danfe
{

// A DANFE, event or voiding report that cannot be prepared: no template named, a template file
// that does not exist, no NF-e component linked, nothing to print. The message reaches the
// cashier unchanged.
class EFisNFeDANFEFR : public platform::Exception
{
public:
    using Exception::Exception;
};

} // namespace danfe
