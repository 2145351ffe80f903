#pragma once

#include "app/emission/UsedNumbers.h"
#include "dataplatform/DFeModels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app
{

// An emission job's answer and what is known of its fate. Answered: the service stated a status
// (FStat). NotDelivered: the job never reached the service, so the same number may be sent
// again. Unknown: the job may have been processed but no usable answer came back (a time-out
// after sending, a connection closed early, an HTTP failure, a body that is not a JSON object or
// holds no status). Both failures carry Stat -1 and a Motive beginning "Erro: ".
struct EmissionReply : dataplatform::TDFeBasicResponse {
    enum class Outcome { Answered, NotDelivered, Unknown };
    Outcome outcome = Outcome::Answered;
};


// What the emission needs of the two services, and nothing more: the fiscal-document service's
// month lists, downloads and emission jobs, and the data service's counter and orders. Every call
// blocks until the service answers; failures raise unless said otherwise.
class EmissionServices
{
public:
    virtual ~EmissionServices() = default;

    // The store's database, lower case.
    virtual std::string store() const = 0;
    // The emission's journal of this till.
    virtual std::string journalPath() const = 0;
    // The next number for the issuer (the counter and the journal's highest, plus 1); 0 when
    // none can be had, `whyNot` then saying why when the service said so.
    virtual std::int32_t nextNumber(const std::string &cnpj, const UsedNumbers::Contents &journal,
                                    std::string &whyNot) = 0;
    // The issuer's counter read now: false when the service did not answer it or has no record.
    virtual bool readCounter(const std::string &cnpj, std::int32_t &id, std::int32_t &counter) = 0;
    // Stores `number` in the counter record `id`; false after telling why.
    virtual bool updateCounter(std::int32_t number, std::int32_t id) = 0;
    // Writes the NFC-e number into the order; false with `why` when the service did not take it.
    virtual bool updateOrder(const std::string &order, std::int32_t number, std::string &why) = 0;
    // Sends again the order updates held in the journal; failures stay held quietly.
    virtual void resendHeldOrders() = 0;
    // Tells the cashier of every journal file found damaged and moved aside.
    virtual void journalNotices() = 0;

    // The emission job of a sale, and its sending (never raises: the reply says what happened).
    virtual dataplatform::TDFeParam job(std::int32_t number, const dataplatform::TDFeIssuer &issuer,
                                        const dataplatform::TDFeCustomer *customer,
                                        const std::vector<dataplatform::TDFeProduct> &products,
                                        const std::vector<dataplatform::TPaymentForm> &payments,
                                        const std::string &observation) const = 0;
    virtual EmissionReply send(const dataplatform::TDFeParam &job) = 0;
    // The issuer's NFC-e and events of one month, and the XML of one NFC-e, each given up when the
    // service has not answered within `timeOutMs`.
    virtual dataplatform::TArrayDFeFileXML list(const std::string &cnpj, std::int32_t year, std::int32_t month,
                                                long timeOutMs) = 0;
    virtual dataplatform::TArrayDFeEventFileXML events(const std::string &cnpj, std::int32_t year,
                                                       std::int32_t month, long timeOutMs) = 0;
    virtual std::string download(const std::string &key, long timeOutMs) = 0;
    // How long one lookup waits for those calls in all.
    virtual long lookupTimeOutMs() const = 0;
};

} // namespace app
