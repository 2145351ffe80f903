#pragma once

#include "platform/DateTime.h"

#include <span>
#include <utility>
#include <vector>

namespace app
{

// What became of the last emission job of the sale's number, as far as the till can tell.
enum class JobOutcome {
    NotSent,      // no job in this step: "Tentar Novamente", a cancel, an interrupted sale's record
    Authorised,   // status 100
    NumberTaken,  // status 204 or 218: the service holds an NFC-e with this number
    Refused,      // any other status
    NotDelivered, // not one byte of the job left the till
    Unknown,      // the job may have reached the service, and no usable answer came back
};

// What the service's NFC-e list says of the number, each entry judged by the XML it holds
// (judgeNFCe).
enum class ListAnswer {
    NotAsked,
    ThisSale,         // an authorised NFC-e with this number is this very sale's
    OtherSale,        // every NFC-e with this number is another sale's
    Absent,           // no NFC-e with this number is listed
    NotAuthorisedYet, // this sale's NFC-e is there without its protocol yet
    Cancelled,        // this sale's NFC-e is there, cancelled
    Unavailable,      // the list, or the XML of an entry, could not be had, read or proven
};

enum class Decision {
    FinishAuthorised, // the sale has its NFC-e: update, print, free the cashier
    SendSame,         // a job may go out for the same number
    MoveToNext,       // the number is another sale's: the next one may be sent
    StopAndTell,      // nothing is sent; the cashier reads why
};

// Why the run stops, so the window can say it.
enum class StopReason {
    None,
    Refused,         // the service refused the job
    NotDelivered,    // the job never left the till
    OutcomeUnknown,  // the job may have been processed
    ListUnavailable, // the fate of an earlier job cannot be looked up
    TakenNotListed,  // the number is used at the service but its NFC-e is not listed yet
    NotAuthorisedYet, // the sale's NFC-e has no protocol yet
    Cancelled,        // the sale's NFC-e was cancelled at the service
};

struct Reconciliation {
    Decision decision;
    StopReason reason;
};

// One row of the table: what the job came to, whether the number is in doubt for this sale (a
// job of the sale for it ended unknown, or an interrupted sale with the same content sent it),
// and what the list said.
struct ReconciliationRow {
    JobOutcome outcome;
    bool uncertain;
    ListAnswer list;
    Reconciliation result;
};

// The whole table the emission decides by. A number in doubt makes every later step of it look at
// the list first; only an NFC-e proven to be another sale's, or a definite "taken" for a number
// in no doubt, lets the sale move on to the next number; only this sale's authorised NFC-e
// finishes it; every doubt stops with nothing sent.
std::span<const ReconciliationRow> reconciliationTable();

// Whether the list has to be read before the table can decide.
bool needsList(JobOutcome outcome, bool uncertain);

// The table's answer; a combination it does not hold stops and tells (nothing is sent).
Reconciliation reconcile(JobOutcome outcome, bool uncertain, ListAnswer list);

// Whether cancelling the sale now risks leaving an NFC-e of it authorised, so that the cashier
// must be asked the question that names the risk: every answer but "another sale's" and "this
// sale's, cancelled".
bool cancelIsRisky(ListAnswer list);

// The months (year, month) whose list may hold an NFC-e of jobs sent at `attempts` (the till's
// clock): `first` each attempt's month, where the NFC-e of a job almost always is; `around` the
// months before and after them, since the service dates the NFC-e by its own clock and a till's
// clock may be days or weeks off, read only when the first months do not show the NFC-e. Each in
// the order first met, without repeats, no month in both.
struct LookupMonths {
    std::vector<std::pair<int, int>> first;
    std::vector<std::pair<int, int>> around;
};
LookupMonths monthsToLook(std::span<const platform::TDateTime> attempts);

} // namespace app
