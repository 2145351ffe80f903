#pragma once

#include "app/emission/EmissionClose.h"
#include "app/emission/EmissionLookup.h"
#include "app/emission/EmissionReconciliation.h"
#include "app/emission/InterruptedSales.h"
#include "app/emission/EmissionScreen.h"
#include "app/emission/EmissionServices.h"
#include "app/emission/SaleNFCeMatch.h"
#include "app/emission/UsedNumbers.h"
#include "dataplatform/DFeModels.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <optional>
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
// (reconcile). A sale is closed only with an NFC-e that is provably its own. Each change of a
// record is a move of its table (RecordLife).
class SaleEmission
{
public:
    using Screen = EmissionScreen;

    // `number` and `key` are the sale window's own (its NFC-e number and access key).
    SaleEmission(EmissionServices &services, Screen &screen, std::int32_t &number, std::string &key);

    // Once the cashier is logged in and the window has its tables: what the journal holds of
    // runs that ended, and of sales given up, is settled before the first sale (InterruptedSales).
    void settleAtStart();
    // The way in from the payment page once the emission is confirmed: a sale with a product in
    // common with an interrupted one closed with its NFC-e waits for the cashier to say that it
    // is another purchase, and one with a product in common with a sale given up during the day
    // whose NFC-e turned up authorised is asked whether it is that purchase (then it is closed with
    // that NFC-e); then the number is taken, past every number a record holds. True when the run
    // may start. Without an issuer, without that answer, or without a number the sale stays where
    // it is (noNumber).
    bool start();
    // One run of the covered sale for the number: authorised, the sale is closed; number taken,
    // the next numbers are tried, at most MaxNumbersPerRun in one run; refused or in doubt, the
    // cashier reads why and the sale waits for another try. A failing print raises after the
    // updates and leaves the sale authorised.
    void run();
    // F4 or Esc while the sale emits: true when the sale turned out authorised and was closed;
    // otherwise `question` becomes the question that names the risk, when there is one.
    bool beforeCancel(std::string &question);
    // The cashier confirmed the cancel of the sale on the screen, and it is final: a sale whose
    // NFC-e is in doubt is given up (never sent again, only watched); an open sale put back goes.
    void cancelled();
    // The screen is free again: the next sale a run that ended left comes back on it.
    void screenFree();
    // While the till is free, every WatchInterval: the sales given up during the day are looked up
    // again, and the cashier is asked about each whose NFC-e turned up authorised.
    void watchWhileFree();
    static constexpr int WatchIntervalMs = 2 * 60 * 1000;
    // Writes the NFC-e number into the imported order on the data service; an order the service
    // does not take is held in the journal and sent again later, and the cashier is told. False
    // when it is neither updated nor held.
    bool updateOrder(const std::string &order, std::int32_t number);
    // A new sale begins: nothing of the last one's run is kept (its records stay in the journal).
    void newSale();

    // The emission was confirmed but no number could be had, or the cashier did not answer that
    // the sale is another purchase: Enter on the payment page asks again.
    bool noNumber() const { return m_noNumber; }

    static constexpr int MaxNumbersPerRun = 10;

    // Where the run reads the date and time (the month an emission belongs to).
    void setClock(std::function<platform::TDateTime()> clock) { m_clock = std::move(clock); }
    // Told of every step of a close as it is reached.
    void setStepObserver(std::function<void(EmissionStep)> observer) { m_observer = std::move(observer); }

private:
    using PendingJob = UsedNumbers::PendingJob;
    using RecordKey = UsedNumbers::RecordKey;

    std::string cnpj() const;
    void step(EmissionStep s) const;
    void tell(const std::string &text) const;

    // The lookup of the number for the sale on the screen, by its marks (and its content when one
    // of its jobs went out without a mark).
    NFCeLookup lookUpOwn(const SaleContent &content);
    // A sale a run that ended left, taken over by this run, is the sale on the screen now.
    void putOnScreen(const InterruptedSales::OnScreen &sale);
    bool recordJob(const dataplatform::TDFeParam &param, platform::TDateTime when, const SaleJob &job);
    // This sale's record of `number` is settled; `used`: the number is used (by it or another sale).
    void settleNumber(std::int32_t number, bool used = true);
    // A "taken" came for `number`: this sale's record of it, when it stays (`ownStays`), is noted so.
    void noteTaken(std::int32_t number, bool ownStays);
    // The list showed the sale's NFC-e: the cashier is told, and the sale closed with it.
    void closeFound(const NFCeLookup &found, const SaleJob &job);
    // Closes the sale on the screen with its NFC-e `key`: its records go with `records`, and
    // `orders` (the sale's own when empty) are invoiced.
    void closeSale(const std::string &key, const SaleJob &job, std::vector<RecordKey> records = {},
                   const std::vector<std::string> &orders = {});
    void closeAsGivenUp(const InterruptedSales::Before &before, const SaleJob &job);
    void stop(StopReason reason, const EmissionReply &reply, const NFCeLookup &list);
    // One change of the journal, kept by this run when it cannot be written now.
    void write(const UsedNumbers::Deferred &change);

    EmissionServices &m_services;
    Screen &m_screen;
    std::int32_t &m_number;
    std::string &m_key;
    std::function<platform::TDateTime()> m_clock = platform::now;
    std::function<void(EmissionStep)> m_observer;
    UsedNumbers m_journal;
    EmissionLookup m_lookup;
    EmissionClose m_close;
    InterruptedSales m_records;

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
    // The record of the open sale put back on the screen, until its first job replaces it.
    std::optional<RecordKey> m_open;
};

} // namespace app
