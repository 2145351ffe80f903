/*
 * Holds the emission's decision table as a constant array and answers from it. `reconcile` scans
 * the rows for the exact outcome, doubt and list answer. `needsList` tells the caller when a list
 * answer must be fetched first: rows for a number in doubt after NotSent or NumberTaken carry a
 * real list answer, not NotAsked. `monthsToLook` derives which month lists of the service a lookup
 * reads from the attempts' timestamps.
 */
#include "app/emission/EmissionReconciliation.h"

#include <algorithm>
#include <array>

namespace app
{

namespace
{

using enum JobOutcome;
using enum ListAnswer;
using enum Decision;

constexpr Reconciliation finish{FinishAuthorised, StopReason::None};
constexpr Reconciliation sendSame{SendSame, StopReason::None};
constexpr Reconciliation moveOn{MoveToNext, StopReason::None};
// Every stop row sends nothing; only its reason differs, so the window can name it.
constexpr Reconciliation stop(StopReason why)
{
    return {StopAndTell, why};
}

// Each (outcome, uncertain, list) triple appears at most once, and reconcile returns the first
// match, so a repeated row would never be reached.
constexpr std::array kTable{
    // A fresh number, nothing unknown behind it.
    ReconciliationRow{NotSent, false, NotAsked, sendSame},
    ReconciliationRow{Authorised, false, NotAsked, finish},
    ReconciliationRow{NumberTaken, false, NotAsked, moveOn},
    ReconciliationRow{Refused, false, NotAsked, stop(StopReason::Refused)},
    ReconciliationRow{NotDelivered, false, NotAsked, stop(StopReason::NotDelivered)},
    ReconciliationRow{Unknown, false, NotAsked, stop(StopReason::OutcomeUnknown)},
    // An earlier job of this number may have been authorised: the list speaks first.
    ReconciliationRow{NotSent, true, ThisSale, finish},
    ReconciliationRow{NotSent, true, OtherSale, moveOn},
    ReconciliationRow{NotSent, true, Absent, sendSame},
    ReconciliationRow{NotSent, true, NotAuthorisedYet, stop(StopReason::NotAuthorisedYet)},
    ReconciliationRow{NotSent, true, Cancelled, stop(StopReason::Cancelled)},
    ReconciliationRow{NotSent, true, Unavailable, stop(StopReason::ListUnavailable)},
    ReconciliationRow{Authorised, true, NotAsked, finish},
    ReconciliationRow{NumberTaken, true, ThisSale, finish},
    ReconciliationRow{NumberTaken, true, OtherSale, moveOn},
    // Used, yet not listed: a list that lags, or a job still being processed, may well be
    // this sale's own.
    ReconciliationRow{NumberTaken, true, Absent, stop(StopReason::TakenNotListed)},
    ReconciliationRow{NumberTaken, true, NotAuthorisedYet, stop(StopReason::NotAuthorisedYet)},
    ReconciliationRow{NumberTaken, true, Cancelled, stop(StopReason::Cancelled)},
    ReconciliationRow{NumberTaken, true, Unavailable, stop(StopReason::ListUnavailable)},
    ReconciliationRow{Refused, true, NotAsked, stop(StopReason::Refused)},
    ReconciliationRow{NotDelivered, true, NotAsked, stop(StopReason::NotDelivered)},
    ReconciliationRow{Unknown, true, NotAsked, stop(StopReason::OutcomeUnknown)},
};

} // namespace

std::span<const ReconciliationRow> reconciliationTable()
{
    return kTable;
}

bool needsList(JobOutcome outcome, bool uncertain)
{
    return uncertain && (outcome == NotSent || outcome == NumberTaken);
}

Reconciliation reconcile(JobOutcome outcome, bool uncertain, ListAnswer list)
{
    for (const ReconciliationRow &row : kTable)
        if (row.outcome == outcome && row.uncertain == uncertain && row.list == list)
            return row.result;
    // Reached for any triple without a row, such as NumberTaken in doubt with NotAsked when the
    // list was not read: nothing is sent.
    return stop(StopReason::ListUnavailable);
}

bool cancelIsRisky(ListAnswer list)
{
    // True for NotAsked, ThisSale, Absent, NotAuthorisedYet and Unavailable, each of which leaves
    // open that an NFC-e of the sale stays authorised.
    return list != OtherSale && list != Cancelled;
}

LookupMonths monthsToLook(std::span<const platform::TDateTime> attempts)
{
    LookupMonths months;
    const auto add = [](std::vector<std::pair<int, int>> &to, int year, int month) {
        // A month shifted by one may leave the year: 0 becomes December of the year before, 13
        // becomes January of the next. Repeats are dropped, keeping first-met order.
        if (month == 0) {
            --year;
            month = 12;
        } else if (month == 13) {
            ++year;
            month = 1;
        }
        const std::pair<int, int> m{year, month};
        if (std::find(to.begin(), to.end(), m) == to.end())
            to.push_back(m);
    };
    for (const platform::TDateTime when : attempts) {
        const platform::DateParts day = platform::decodeDate(when);
        add(months.first, day.year, day.month);
    }
    // A second pass, run once first is complete, keeps out of around any neighbour that is another
    // attempt's own month. For example, attempts in March and April give first March and April,
    // and around February and May.
    for (const platform::TDateTime when : attempts) {
        const platform::DateParts day = platform::decodeDate(when);
        for (const int shift : {-1, 1}) {
            // A one-element scratch list normalises the shifted month before it is compared with
            // first.
            std::vector<std::pair<int, int>> one;
            add(one, day.year, day.month + shift);
            if (std::find(months.first.begin(), months.first.end(), one.front()) == months.first.end())
                add(months.around, one.front().first, one.front().second);
        }
    }
    return months;
}

} // namespace app
