/*
 * Declares the adapter through which the sale emission reaches the main data module as
 * EmissionServices. Each override has a counterpart call or field in the module, and the class
 * holds nothing but a reference to it.
 */
#pragma once

#include "app/emission/EmissionServices.h"

namespace app
{

// Only declared here: the header needs nothing more than a reference to the module.
class TdmPrincipalServices;

// The emission's services as the main data module reaches them.
class DataModuleEmissionServices : public EmissionServices
{
public:
    // The module is referenced, not owned or copied. It must outlive this object, and every call
    // acts on that one module's state.
    explicit DataModuleEmissionServices(TdmPrincipalServices &dm) : m_dm(dm) {}

    std::string store() const override;
    std::string journalPath() const override;
    std::int32_t nextNumber(const std::string &cnpj, const UsedNumbers::Contents &journal,
                            std::string &whyNot) override;
    bool readCounter(const std::string &cnpj, std::int32_t &id, std::int32_t &counter) override;
    bool updateCounter(std::int32_t number, std::int32_t id) override;
    bool updateOrder(const std::string &order, std::int32_t number, std::string &why) override;
    void resendHeldOrders() override;
    void journalNotices() override;
    dataplatform::TDFeParam job(std::int32_t number, const dataplatform::TDFeIssuer &issuer,
                                const dataplatform::TDFeCustomer *customer,
                                const std::vector<dataplatform::TDFeProduct> &products,
                                const std::vector<dataplatform::TPaymentForm> &payments,
                                const std::string &observation) const override;
    EmissionReply send(const dataplatform::TDFeParam &job) override;
    dataplatform::TArrayDFeFileXML list(const std::string &cnpj, std::int32_t year, std::int32_t month,
                                        long timeOutMs) override;
    dataplatform::TArrayDFeEventFileXML events(const std::string &cnpj, std::int32_t year, std::int32_t month,
                                               long timeOutMs) override;
    std::string download(const std::string &key, long timeOutMs) override;
    long lookupTimeOutMs() const override;

private:
    TdmPrincipalServices &m_dm;
};

} // namespace app
