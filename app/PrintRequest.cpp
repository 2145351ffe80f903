#include "app/PrintRequest.h"

#include "platform/Exception.h"

namespace app
{

namespace
{

class UnavailablePrintRequest : public PrintRequest
{
public:
    void Imprimir(const std::string &, const std::string &) override
    {
        throw platform::Exception(UnavailableMessage);
    }
};

} // namespace

PrintRequest &unavailablePrintRequest()
{
    static UnavailablePrintRequest instance;
    return instance;
}

} // namespace app
