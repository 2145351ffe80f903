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
// is over). Every change it makes to a record is a move of the record's table (RecordLife).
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

    InterruptedSales(EmissionServices &services, EmissionScreen &screen, UsedNumbers &journal,
                     EmissionLookup &lookup, EmissionClose &close, std::function<platform::TDateTime()> &clock,
                     std::function<void(const OnScreen &)> putOnScreen);

    // Once the window is shown: records whose time is over go; those of runs that ended, and
    // those given up, are looked up (one list call per month); a sale found authorised is closed
    // and its DANFE offered; the newest sale left in doubt, or whose number went to another sale,
    // comes back on the screen. The cashier reads one box.
    void settleAtStart();
    // The screen is free again: the next sale a run that ended left comes back on it. False when
    // none did.
    bool putBackNext();
    // Before the sale on the screen takes a number, given the issuer's records as read: the
    // records of runs that ended with a product in common are looked up, and each sale closed at
    // a start with a product in common asks whether this is another purchase. False when the
    // cashier did not say so.
    bool anotherPurchase(const SaleJob &sale, const std::vector<UsedNumbers::PendingJob> &records);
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
    // Takes the record over and closes it with its NFC-e `found`; the closed record that stays,
    // or nothing when another program has it.
    std::optional<UsedNumbers::PendingJob> closeFound(const UsedNumbers::PendingJob &record,
                                                      const NFCeLookup &found, bool printPending);
    // Records no longer needed go in one change: their number is remembered.
    void done(const std::vector<UsedNumbers::PendingJob> &records);
    // What the cashier reads of a record found in doubt, or without an NFC-e, when its sale comes back.
    Waiting waitingFor(const UsedNumbers::PendingJob &record, const NFCeLookup &found) const;
    // Puts back the first waiting sale another program does not have; its paragraph, or empty.
    std::string putBackFirst();
    void offerPrints(std::vector<UsedNumbers::PendingJob> closed);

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
};

} // namespace app
