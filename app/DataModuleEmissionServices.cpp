/*
 * Adapts the main data module to the EmissionServices interface the sale emission uses. Most
 * methods forward to one data-module call with the same arguments and return its result unchanged.
 * journalPath asks a default UsedNumbers instead, and lookupTimeOutMs reads a field. All state
 * stays in the module, and the adapter adds none.
 */
#include "app/DataModuleEmissionServices.h"

#include "app/TdmPrincipalServices.h"
#include "platform/Text.h"

namespace app
{

std::string DataModuleEmissionServices::store() const
{
    // The ASCII lowercase of the enterprise name, so the store written into each journal record
    // does not depend on the module's letter case.
    return platform::asciiLower(m_dm.FEnterprise);
}

std::string DataModuleEmissionServices::journalPath() const
{
    // The journal's path comes from a default UsedNumbers, not from the data module.
    return UsedNumbers().path();
}

std::int32_t DataModuleEmissionServices::nextNumber(const std::string &cnpj, const UsedNumbers::Contents &journal,
                                                    std::string &whyNot)
{
    // The reason is read right after GetNumero, so whyNot belongs to this call; start shows it
    // when the number is not positive.
    const std::int32_t next = m_dm.GetNumero(cnpj, &journal);
    whyNot = m_dm.SemNumeroMotivo();
    return next;
}

bool DataModuleEmissionServices::readCounter(const std::string &cnpj, std::int32_t &id, std::int32_t &counter)
{
    return m_dm.LerContador(cnpj, id, counter);
}

bool DataModuleEmissionServices::updateCounter(std::int32_t number, std::int32_t id)
{
    return m_dm.AtualizarNumero(number, id);
}

bool DataModuleEmissionServices::updateOrder(const std::string &order, std::int32_t number, std::string &why)
{
    return m_dm.AtualizarPedido(order, number, why);
}

void DataModuleEmissionServices::resendHeldOrders()
{
    m_dm.ReenviarPedidos();
}

void DataModuleEmissionServices::journalNotices()
{
    m_dm.AvisosDoDiario();
}

dataplatform::TDFeParam DataModuleEmissionServices::job(std::int32_t number, const dataplatform::TDFeIssuer &issuer,
                                                        const dataplatform::TDFeCustomer *customer,
                                                        const std::vector<dataplatform::TDFeProduct> &products,
                                                        const std::vector<dataplatform::TPaymentForm> &payments,
                                                        const std::string &observation) const
{
    return m_dm.ParametroDFe(number, issuer, customer, products, payments, observation);
}

EmissionReply DataModuleEmissionServices::send(const dataplatform::TDFeParam &job)
{
    return m_dm.EnviarDFe(job);
}

dataplatform::TArrayDFeFileXML DataModuleEmissionServices::list(const std::string &cnpj, std::int32_t year,
                                                                std::int32_t month, long timeOutMs)
{
    return m_dm.ListarNFCe(cnpj, year, month, timeOutMs);
}

dataplatform::TArrayDFeEventFileXML DataModuleEmissionServices::events(const std::string &cnpj, std::int32_t year,
                                                                       std::int32_t month, long timeOutMs)
{
    return m_dm.ListarEventos(cnpj, year, month, timeOutMs);
}

std::string DataModuleEmissionServices::download(const std::string &key, long timeOutMs)
{
    return m_dm.BaixarXML(key, timeOutMs);
}

long DataModuleEmissionServices::lookupTimeOutMs() const
{
    // Read at each call, so a change in the module's LookupTimeOutMs is seen by the next caller.
    return m_dm.LookupTimeOutMs;
}

} // namespace app
