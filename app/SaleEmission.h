#pragma once

#include "app/EmissionReconciliation.h"
#include "app/SaleNFCeMatch.h"
#include "app/UsedNumbers.h"
#include "dataplatform/DFeModels.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace app
{

class TdmPrincipalServices;
struct EmissionReply;

// A sale as the window holds it when a job is built: read again at every step, so that each job
// carries the sale as it stands.
struct SaleJob {
    std::vector<dataplatform::TDFeProduct> products;
    dataplatform::TDFeCustomer customer;
    std::vector<dataplatform::TPaymentForm> payments;
    std::string observation; // the cashier's text, without the sale's mark
    std::vector<std::string> orders;
};

// What the service's list says of one NFC-e number for a sale.
struct NFCeLookup {
    ListAnswer answer = ListAnswer::NotAsked;
    std::string key;   // the sale's NFC-e (ThisSale, NotAuthorisedYet, Cancelled): its access key
    NFCeFacts facts;   // what it holds
    std::string mark;  // the sale mark it carries; empty when it was known by its content
    std::string error; // Unavailable: why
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

// The emission of the sale window, without the window: the run of a covered sale's jobs with the
// number retry, the journal of the jobs (UsedNumbers), the lookup of the service's list and its
// verdict, the close of the sale, and the settling of what interrupted sales left behind. The
// window shows and asks; this decides and records.
//
// Before a job leaves, the journal holds the sale's mark, the issuer, the number, the time, the
// job as sent and the sale's orders; nothing of it is erased before the close is done (counter
// updated or its failure told, every order updated or held, the print asked for). A record that
// cannot be written keeps the job from leaving. A number whose job ended unknown is in doubt for
// its sale: every step of it asks the list first, and only proof moves on or finishes
// (reconcile). A sale is closed only with an NFC-e that is provably its own.
class SaleEmission
{
public:
    // What the run needs of the sale window.
    class Screen
    {
    public:
        virtual ~Screen() = default;
        // The issuer the NFC-e go out under; nothing when none was loaded.
        virtual const dataplatform::TDFeIssuer *issuer() const = 0;
        // A run of the number is on: the emission page, the sale emitting, "Tentar Novamente" on,
        // "Imprimir" off.
        virtual void runStarted() = 0;
        // Paints the display band now.
        virtual void showText(const std::string &text) = 0;
        // The sale as the window holds it.
        virtual SaleJob saleJob() = 0;
        // Puts an interrupted sale back on the free window as its job carried it: `emitting`, on
        // the emission page with its number (`runStarted` follows); otherwise as an open sale.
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

    // `number` and `key` are the sale window's own (its NFC-e number and access key).
    SaleEmission(TdmPrincipalServices &dm, Screen &screen, std::int32_t &number, std::string &key);

    // Once the cashier is logged in and the window has its tables: the records of runs that
    // ended are settled before the first sale. A sale whose NFC-e is authorised is closed and
    // its DANFE offered for printing; one whose NFC-e may still be authorised is put back on the
    // screen, its number in doubt; one whose number went to another sale, or whose NFC-e was
    // cancelled, comes back as an open sale. The cashier reads one box naming them all.
    void settleAtStart();
    // The way in from the payment page once the emission is confirmed: the records no living
    // sale answers for are looked up (one list call per month) and settled where the list proves
    // what became of them; a sale with a product in common with an interrupted one that has, or
    // may have, an NFC-e waits for the cashier to say that it is another purchase; then the number
    // is taken, past every number a record holds. True when the run may start. Without an issuer,
    // without that answer, or without a number the sale stays where it is (noNumber).
    bool start();
    // One run of the covered sale for the number: authorised, the sale is closed; number taken,
    // the next numbers are tried, at most MaxNumbersPerRun in one run; refused or in doubt, the
    // cashier reads why and the sale waits for another try. A failing print raises after the
    // updates and leaves the sale authorised.
    void run();
    // F4 or Esc while the sale emits: true when the sale turned out authorised and was closed;
    // otherwise `question` becomes the question that names the risk, when there is one.
    bool beforeCancel(std::string &question);
    // Writes the NFC-e number into the imported order on the data service; an order the service
    // does not take is held in the journal and sent again later, and the cashier is told. False
    // when it is neither updated nor held.
    bool updateOrder(const std::string &order, std::int32_t number);
    // A new sale begins: nothing of the last one's run is kept (its records stay in the journal).
    void newSale();

    // The emission was confirmed but no number could be had.
    bool noNumber() const { return m_noNumber; }

    static constexpr int MaxNumbersPerRun = 10;

    // Where the run reads the date and time (the month an emission belongs to).
    void setClock(std::function<platform::TDateTime()> clock) { m_clock = std::move(clock); }
    // Told of every step of a close as it is reached.
    void setStepObserver(std::function<void(EmissionStep)> observer) { m_observer = std::move(observer); }

private:
    using PendingJob = UsedNumbers::PendingJob;
    using RecordKey = UsedNumbers::RecordKey;

    // One number to look up in the list, for the sale `proof` names.
    struct Query {
        std::int32_t number = 0;
        std::vector<platform::TDateTime> attempts;
        SaleProof proof;
    };
    // What the lookups of the records of interrupted sales came to.
    struct Settled {
        std::vector<std::string> told;                              // what the cashier reads of them
        std::vector<std::pair<std::int32_t, std::string>> finished; // closed here: number, key
        std::vector<std::pair<PendingJob, NFCeLookup>> doubtful;    // their NFC-e may be authorised
        std::vector<PendingJob> withoutNFCe;                        // another sale's, or cancelled
        std::int32_t highest = 0;                                   // the highest number they held
    };
    // An interrupted sale this program has seen, for the sales rung up after it.
    struct Interrupted {
        std::int32_t number = 0;
        platform::TDateTime sentAt = 0;
        std::string what; // its NFC-e or number, total, items and time, for the cashier
        std::vector<std::int32_t> products;
        bool answered = false; // the cashier said that a sale with its products was another purchase
    };

    std::string cnpj() const;
    void step(EmissionStep s) const;
    void tell(const std::string &text) const;

    SaleProof proofOf(const PendingJob &record) const;
    // Looks every query up, each month's list asked for once.
    std::vector<NFCeLookup> lookUp(const std::vector<Query> &queries);
    // The lookup of the number for the sale on the screen, by its marks (and its content when one
    // of its jobs went out without a mark).
    NFCeLookup lookUpOwn(const SaleContent &content);
    Settled settleRecords(const std::vector<PendingJob> &records);
    void remember(const PendingJob &record, const NFCeLookup &found);
    std::string describe(const PendingJob &record, const NFCeLookup &found) const;
    // False when the sale shares a product with an interrupted sale that has, or may have, an
    // NFC-e, and the cashier did not say that it is another purchase.
    bool anotherPurchase(const SaleJob &job);
    bool putBack(const PendingJob &record, bool emitting);
    bool recordJob(const dataplatform::TDFeParam &param, platform::TDateTime when,
                   const std::vector<std::string> &orders);
    // This sale's records of `number` (and the earlier ones given) are settled: the number is used.
    void settleNumber(std::int32_t number, const std::vector<PendingJob> &earlier);
    // A "taken" came for `number`: this sale's record of it, when it stays (`ownStays`), is noted so.
    void noteTaken(std::int32_t number, bool ownStays);
    void updateCounter(std::int32_t number);
    // The close of an authorised NFC-e: counter, orders, and, for the sale on the screen, its key,
    // its print and the cashier freed; the records go last, and only when every order was
    // updated or held. True when they went.
    bool close(std::int32_t number, const std::string &key, const std::vector<std::string> &orders,
               const std::vector<RecordKey> &records, bool onScreen);
    // The list showed the sale's NFC-e: the cashier is told, and the sale closed with it.
    void closeFound(const NFCeLookup &found, const SaleJob &job);
    void closeSale(const std::string &key, const SaleJob &job);
    void stop(StopReason reason, const EmissionReply &reply, const NFCeLookup &list);

    TdmPrincipalServices &m_dm;
    Screen &m_screen;
    std::int32_t &m_number;
    std::string &m_key;
    std::function<platform::TDateTime()> m_clock = platform::now;
    std::function<void(EmissionStep)> m_observer;

    // A run of this sale has begun.
    bool m_started = false;
    // The sale's mark, made when its first job is prepared.
    std::string m_mark;
    // One of this sale's jobs went out without a mark (an interrupted sale of an old version).
    bool m_unmarkedJobs = false;
    // The numbers this sale has sent jobs of (its records).
    std::vector<std::int32_t> m_sent;
    // A job of this sale for the number ended unknown; the times its unknown jobs left.
    bool m_doubt = false;
    std::vector<platform::TDateTime> m_attempts;
    // The last run ended at the retry bound on a number the service holds as used.
    bool m_numberTaken = false;
    bool m_noNumber = false;
    // The service is known to keep the sales' marks (the journal says so, or a lookup saw it).
    bool m_marksKept = false;
    // The interrupted sales seen since the program started; the records already named.
    std::vector<Interrupted> m_interrupted;
    std::set<std::string> m_named;
};

} // namespace app
