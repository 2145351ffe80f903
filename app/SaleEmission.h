#pragma once

#include "app/EmissionClose.h"
#include "app/EmissionLookup.h"
#include "app/EmissionReconciliation.h"
#include "app/EmissionScreen.h"
#include "app/EmissionServices.h"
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
    using Screen = EmissionScreen;

    // `number` and `key` are the sale window's own (its NFC-e number and access key).
    SaleEmission(EmissionServices &services, Screen &screen, std::int32_t &number, std::string &key);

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

    // What the lookups of the records of interrupted sales came to.
    struct Settled {
        std::vector<std::string> told;                              // what the cashier reads of them
        std::vector<UsedNumbers::ClosedInterrupted> finished;      // closed here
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
        bool kept = false;     // the journal keeps it among the closed interrupted sales
    };

    std::string cnpj() const;
    void step(EmissionStep s) const;
    void tell(const std::string &text) const;

    SaleProof proofOf(const PendingJob &record) const;
    // The lookup of the number for the sale on the screen, by its marks (and its content when one
    // of its jobs went out without a mark).
    NFCeLookup lookUpOwn(const SaleContent &content);
    // `atStart`: the DANFE of a sale closed here is still to be offered.
    Settled settleRecords(const std::vector<PendingJob> &records, bool atStart);
    // The closed interrupted sales the journal keeps, among those that ask.
    void rememberClosed(const UsedNumbers::Contents &journal);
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
    // The list showed the sale's NFC-e: the cashier is told, and the sale closed with it.
    void closeFound(const NFCeLookup &found, const SaleJob &job);
    void closeSale(const std::string &key, const SaleJob &job);
    void stop(StopReason reason, const EmissionReply &reply, const NFCeLookup &list);

    EmissionServices &m_services;
    Screen &m_screen;
    std::int32_t &m_number;
    std::string &m_key;
    EmissionLookup m_lookup;
    EmissionClose m_close;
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
    // The interrupted sales seen since the program started; the records already named.
    std::vector<Interrupted> m_interrupted;
    std::set<std::string> m_named;
    // Records of sales closed on the screen that stay in the journal (an order neither updated nor
    // held, or a removal that failed).
    std::vector<RecordKey> m_closedOnScreen;
};

} // namespace app
