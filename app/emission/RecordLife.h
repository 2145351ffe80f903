#pragma once

#include "app/emission/UsedNumbers.h"
#include "platform/DateTime.h"

#include <span>

namespace app
{

// The life of a record in the emission's journal, from before its first job leaves until nothing
// of its sale is left to do. Every change the emission makes to a record is a move of this table:
// the engine checks each move it makes against it, and a move it does not hold is refused.
enum class RecordState {
    None,     // no record yet
    Sending,  // a sale's job is out, or about to leave, and the run that holds it lives: the sale
              // is on a screen (this run's, perhaps put back there, or a living program's)
    Left,     // its run ended before the sale's close: whether its NFC-e was authorised is not known
    Open,     // its number went to another sale, or its NFC-e was cancelled; its goods are on a
              // screen as an open sale, to be sold again
    LeftOpen, // the same, its run ended: the goods wait to come back on a screen
    Closed,   // its NFC-e is authorised and its close done, but the sale was not on a screen: its
              // DANFE may still have to be offered, and a sale with its products asks about it
    GivenUp,  // the cashier cancelled the sale while its NFC-e was in doubt: only watched
    Done,     // nothing of it is kept
};

enum class RecordMove {
    JobRecorded,         // a sale's job is about to leave
    SaleClosed,          // the sale on the screen is authorised and closed (counter, orders, print)
    NumberSettled,       // its number is settled without an NFC-e of the sale: refused, never delivered,
                         // another sale's, or its NFC-e cancelled
    CancelledInDoubt,    // the cashier cancels the sale while its NFC-e may be authorised
    RunEnded,            // the program holding it ends (a power cut, a kill, a quit)
    FoundAuthorised,     // a start finds its NFC-e authorised, takes it over and closes it
    FoundWithoutNFCe,    // a start finds its number another sale's, or its NFC-e cancelled
    FoundInDoubt,        // a start cannot prove what became of it
    PutBack,             // a run takes it over and puts its sale back on its screen
    OpenSold,            // the open sale's job is about to leave: the sale's new record replaces it
    OpenCancelled,       // the cashier cancels the open sale
    Unreadable,          // its sale cannot be put back (its job does not read)
    PrintOffered,        // the DANFE its close took from the cashier was offered
    AnotherPurchase,     // the cashier says that a sale with its products is another purchase, and that
                         // sale has its number
    WatchFoundAuthorised, // a lookup finds the NFC-e of a sale given up authorised: the cashier is
                          // asked whose it is (its orders wait for the answer)
    WatchSettled,        // a lookup finds it cancelled at the service, or its number another sale's
    KeptByCashier,       // the cashier answers that the customer took its goods with its NFC-e: it is
                         // closed as that purchase's, its DANFE offered
    SoldOnScreen,        // the cashier answers that the sale on the screen is its purchase: that sale
                         // is closed with its NFC-e
    ToBeCancelled,       // the cashier answers that its NFC-e is no purchase's: to be cancelled in F7
    NothingLeft,         // its DANFE was offered and it asks nothing more
    BoundPassed,         // the end of the month after the one it was sent in has passed
};

struct RecordMoveRow {
    RecordState from;
    RecordMove move;
    RecordState to;
};

// Every move a record can make.
std::span<const RecordMoveRow> recordMoves();

// Whether the table holds `move` from `from`: the engine treats any other move as an error of its
// own (nothing it does may lead there).
bool canMove(RecordState from, RecordMove move);

// Where a record of the journal stands, as this run reads it.
RecordState stateOf(const UsedNumbers::PendingJob &record);

// When the watch of a record given up, or the question of a record closed at a start, ends: the
// first day of the second month after the one its first job left in. The lookup asks the months
// before and after an attempt's; past the month after, no list shows it any more.
platform::TDateTime watchEnds(platform::TDateTime sentAt);

// When the watch, or the question, of a record given up or closed at a start ends: the end kept
// with it, or else watchEnds of its first job.
platform::TDateTime watchEndOf(const UsedNumbers::PendingJob &record);

// A watch never lasts past two months after the till's own date: a first job stamped by a clock
// set years ahead would keep its record watched, and asked about, for years. At a start at `now`,
// an end beyond watchEnds(now) is lowered to it in `record`; true when it was, for the journal to
// keep it so (a later start, its date moved on, does not move it back up).
bool keepWatchWithin(UsedNumbers::PendingJob &record, platform::TDateTime now);

} // namespace app
