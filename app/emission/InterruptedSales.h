#pragma once

#include "app/emission/EmissionClose.h"
#include "app/emission/EmissionLookup.h"
#include "app/emission/EmissionScreen.h"
#include "app/emission/EmissionServices.h"
#include "app/emission/RecordLife.h"
#include "app/emission/UsedNumbers.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app
{

// What the journal holds of sales that are not the one on this run's screen: sales that a run
// that ended left (settled at the start and put back on the screen one at a time, the newest
// first), sales closed at a start (their DANFE offered, and a sale with their products asked
// about), and sales the cashier gave up while their NFC-e was in doubt (watched until their time
// is over: during the day while the till is free and before a sale with their products goes out,
// at every start after that). Every change it makes to a record is a move of the record's table
// (RecordLife).
class InterruptedSales
{
public:
    // A record taken over by this run, back on its screen: `emitting` with its number in doubt,
    // otherwise as an open sale.
    struct OnScreen {
        UsedNumbers::PendingJob record;
        SaleJob sale;
        bool emitting = false;
    };

    // What the sale on the screen comes to before it takes a number.
    struct Before {
        enum class Way {
            Go,         // it may take its number and go out
            Stay,       // it stays on the payment page: the cashier was told why
            SameAsGivenUp, // the cashier said it is the purchase of a sale given up whose NFC-e is
                        // authorised: it is closed with that NFC-e (`record`, taken over by this run,
                        // and `found`), and no job goes out
        };
        Way way = Way::Go;
        UsedNumbers::PendingJob record;
        NFCeLookup found;
    };

    InterruptedSales(EmissionServices &services, EmissionScreen &screen, UsedNumbers &journal,
                     EmissionLookup &lookup, EmissionClose &close, std::function<platform::TDateTime()> &clock,
                     std::function<void(const OnScreen &)> putOnScreen);

    // How long after its give-up a sale is watched during the day (while the till is free and
    // before a sale with its products goes out): an NFC-e can be cancelled only within 30 minutes
    // of its authorisation, and a job the service still works on is authorised within minutes.
    // After that it is looked up at the starts only, and costs a sale nothing.
    static constexpr double DayWatch = 30.0 / (24 * 60);
    // The time-out of a lookup during the day: the till waits no longer for it.
    static constexpr long DayWatchTimeOutMs = 10000;

    // Once the window is shown: records whose time is over go; those of runs that ended, and
    // those given up, are looked up under one time-out; a sale found authorised is closed and its
    // DANFE offered; the newest sale left in doubt, or whose number went to another sale, comes
    // back on the screen. The cashier reads one box, then is asked whose each NFC-e of a sale
    // given up that turned up authorised is.
    void settleAtStart();
    // The screen is free again: the next sale a run that ended left comes back on it. False when
    // none did.
    bool putBackNext();
    // Before the sale on the screen takes a number, given the issuer's records as read: the
    // records of runs that ended with a product in common, and the sales given up during the day
    // with a product in common, are looked up; each sale closed at a start with a product in
    // common asks whether this is another purchase, and each sale given up whose NFC-e is
    // authorised whether this is its purchase.
    Before anotherPurchase(const SaleJob &sale, const std::vector<UsedNumbers::PendingJob> &records);
    // While the till is free: the sales given up during the day are looked up, and the cashier is
    // asked about each whose NFC-e turned up authorised. Nothing is asked of the service when
    // there is none.
    void watchWhileFree();
    // The sale has its number: the answers it gave count (their records are done).
    void numberHad();
    // The sale that asked went no further: its answers are forgotten.
    void forgetAnswers() { m_answered.clear(); }
    // The highest number the issuer's records hold (every later sale starts past it); 0 when none.
    static std::int32_t highestHeld(const std::vector<UsedNumbers::PendingJob> &records);

    // The sale of a record as the window holds a sale; nothing when its job does not read.
    static std::optional<SaleJob> saleOf(const UsedNumbers::PendingJob &record);
    // Its number, total, items (the first few) and time, as the cashier reads them.
    static std::string describe(const UsedNumbers::PendingJob &record, const NFCeFacts &found = {});

private:
    struct Waiting {
        UsedNumbers::PendingJob record;
        bool emitting = false; // back with its number in doubt; otherwise as an open sale
        std::string why;       // what the cashier reads of it when it comes back
    };

    std::string cnpj() const;
    void tell(const std::string &text) const;
    SaleProof proofOf(const UsedNumbers::PendingJob &record) const;
    // Whether a sale given up is still watched during the day.
    bool inDayWatch(const UsedNumbers::PendingJob &record) const;
    // Takes the issuer's record over and closes it with its NFC-e `found`; the closed record that
    // stays, or nothing when another program has it.
    std::optional<UsedNumbers::PendingJob> closeFound(const UsedNumbers::PendingJob &record,
                                                      const NFCeLookup &found, bool printPending);
    // Records no longer needed go in one change: their number is remembered.
    void done(const std::vector<UsedNumbers::PendingJob> &records);
    // What the cashier reads of a record found in doubt, or without an NFC-e, when its sale comes
    // back; `wentOut`, the sales that went out while it waited.
    Waiting waitingFor(const UsedNumbers::PendingJob &record, const NFCeLookup &found,
                       const std::vector<UsedNumbers::WentOut> &wentOut) const;
    // Puts back the first waiting sale another program does not have; its paragraph, or empty.
    std::string putBackFirst();
    void offerPrints(std::vector<UsedNumbers::PendingJob> closed);

    // A sale given up whose NFC-e turned up authorised: kept in the journal until the cashier
    // answers (its orders wait), then asked whose it is: kept as that purchase's (closed, its
    // DANFE offered), or to be cancelled in F7; gone when another program acted on it meanwhile.
    enum class Whose { Kept, ToCancel, Gone };
    Whose askWhoseIs(const UsedNumbers::PendingJob &record, const NFCeLookup &found);
    // Notes in the record what the lookup found; the record as noted, or nothing when it is gone.
    std::optional<UsedNumbers::PendingJob> noteFound(const UsedNumbers::PendingJob &record, const NFCeLookup &found,
                                                     bool toCancel);
    // Takes a sale given up over for this run, while it is still given up: of two programs, one
    // acts on the cashier's answer. The record as taken; nothing when another program has it.
    std::optional<UsedNumbers::PendingJob> takeGivenUp(const UsedNumbers::PendingJob &record);
    // What a lookup of sales given up found: those settled go, each found authorised is asked
    // about with `ask`.
    void settleWatched(const std::vector<UsedNumbers::PendingJob> &watched, const std::vector<NFCeLookup> &found,
                       const std::function<void(const UsedNumbers::PendingJob &, const NFCeLookup &)> &ask);

    EmissionServices &m_services;
    EmissionScreen &m_screen;
    UsedNumbers &m_journal;
    EmissionLookup &m_lookup;
    EmissionClose &m_close;
    std::function<platform::TDateTime()> &m_clock;
    std::function<void(const OnScreen &)> m_putOnScreen;

    // The sales runs that ended left, to come back on the screen, the newest first.
    std::vector<Waiting> m_waiting;
    // Closed records the sale on the screen was said to be another purchase than.
    std::vector<UsedNumbers::PendingJob> m_answered;
    // Sales given up the cashier was told may still turn up authorised: told once a run.
    std::vector<UsedNumbers::RecordKey> m_toldMayTurnUp;
};

} // namespace app
