#pragma once

#include "app/emission/EmissionReconciliation.h"
#include "dataplatform/DFeModels.h"

#include <functional>
#include <string>
#include <vector>

namespace app
{

// A sale as the window holds it when a job is built: read again at every step, so that each job
// carries the sale as it stands.
struct SaleJob {
    std::vector<dataplatform::TDFeProduct> products;
    dataplatform::TDFeCustomer customer;
    std::vector<dataplatform::TPaymentForm> payments;
    std::string observation; // the cashier's text, without the sale's mark
    std::vector<std::string> orders;
    // The seller and the registered customer the window shows (0: none).
    std::int32_t seller = 0;
    std::string sellerName; // as the window names the seller
    std::int32_t customerId = 0;
};

// The steps of a sale's close, for whoever watches a run.
enum class EmissionStep {
    Recorded,       // the job's record is written; the job has not left
    Sent,           // the job's answer (or its failure) is in
    Authorised,     // the sale has its NFC-e; nothing of the close is done yet
    CounterUpdated, // the issuer's counter is updated (or its failure told)
    OrdersUpdated,  // every order is updated or held
    Printing,       // the print is asked for
    Closed,         // the close is done and its records are gone
};

// What the emission needs of the sale window: what it shows, the sale it holds, its boxes and
// questions.
class EmissionScreen
{
public:
    virtual ~EmissionScreen() = default;
    // A box the cashier reads.
    virtual void tell(const std::string &text) = 0;
    // A Yes/No question; `yesByDefault` says what Enter answers (Esc always answers No).
    virtual bool ask(const std::string &question, bool yesByDefault) = 0;
    // The issuer the NFC-e go out under; nothing when none was loaded.
    virtual const dataplatform::TDFeIssuer *issuer() const = 0;
    // A run of the number is on: the emission page, the sale emitting, "Tentar Novamente" on,
    // "Imprimir" off.
    virtual void runStarted() = 0;
    // Paints the display band now.
    virtual void showText(const std::string &text) = 0;
    // What the display band shows.
    virtual std::string bandText() const = 0;
    // The sale as the window holds it.
    virtual SaleJob saleJob() = 0;
    // Puts an interrupted sale back on the free window as its job carried it, seller and
    // customer included: `emitting`, on the emission page with its number (`runStarted`
    // follows); otherwise as an open sale.
    virtual void restoreSale(const SaleJob &job, bool emitting) = 0;
    // Runs one blocking service call, showing that the program waits.
    virtual void busy(const std::function<void()> &call) = 0;
    // The sale has its NFC-e: "Tentar Novamente" off, "Imprimir" on.
    virtual void authorised() = 0;
    // Prints the NFC-e's DANFE; raises when it fails.
    virtual void print(const std::string &key) = 0;
    // The sale is done: the cashier is freed.
    virtual void closed() = 0;
    // The run stopped, the sale kept, after the cashier was told why.
    virtual void stopped(StopReason reason) = 0;
};

} // namespace app
