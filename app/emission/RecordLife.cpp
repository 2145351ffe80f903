#include "app/emission/RecordLife.h"

#include <array>

namespace app
{

namespace
{

using enum RecordState;
using enum RecordMove;

constexpr std::array kMoves{
    // A sale on this run's screen.
    RecordMoveRow{None, JobRecorded, Sending},
    RecordMoveRow{Sending, JobRecorded, Sending}, // the same number again: the attempts add up
    RecordMoveRow{Sending, SaleClosed, Done},
    RecordMoveRow{Sending, NumberSettled, Done},
    // The cashier's cancel is final: the sale never comes back, and its job is never sent again.
    RecordMoveRow{Sending, CancelledInDoubt, GivenUp},
    RecordMoveRow{Sending, RunEnded, Left},
    // What a run that ended left: settled at the next start, one sale at a time, the newest first.
    RecordMoveRow{Left, FoundAuthorised, Closed},
    RecordMoveRow{Left, FoundWithoutNFCe, LeftOpen},
    RecordMoveRow{Left, FoundInDoubt, Left},
    RecordMoveRow{Left, PutBack, Sending},
    RecordMoveRow{Left, Unreadable, GivenUp},
    RecordMoveRow{LeftOpen, PutBack, Open},
    RecordMoveRow{LeftOpen, Unreadable, Done},
    RecordMoveRow{Open, OpenSold, Done},
    RecordMoveRow{Open, OpenCancelled, Done},
    RecordMoveRow{Open, RunEnded, LeftOpen},
    // Closed at a start: its print offered once, then it asks until the cashier answers or its
    // time is over.
    RecordMoveRow{Closed, PrintOffered, Closed},
    RecordMoveRow{Closed, AnotherPurchase, Done},
    RecordMoveRow{Closed, BoundPassed, Done},
    RecordMoveRow{Closed, NothingLeft, Done},
    // Watched: while its NFC-e stands authorised the cashier is asked whose it is, and the answer
    // ends the question: kept as the purchase's (closed, its DANFE offered), the sale on the screen's
    // (closed with it), or to be cancelled in F7 (asked again until the list shows it cancelled).
    RecordMoveRow{GivenUp, WatchFoundAuthorised, GivenUp},
    RecordMoveRow{GivenUp, KeptByCashier, Closed},
    RecordMoveRow{GivenUp, SoldOnScreen, Done},
    RecordMoveRow{GivenUp, ToBeCancelled, GivenUp},
    RecordMoveRow{GivenUp, WatchSettled, Done},
    RecordMoveRow{GivenUp, BoundPassed, Done},
};

} // namespace

std::span<const RecordMoveRow> recordMoves()
{
    return kMoves;
}

bool canMove(RecordState from, RecordMove move)
{
    for (const RecordMoveRow &row : kMoves)
        if (row.from == from && row.move == move)
            return true;
    return false;
}

RecordState stateOf(const UsedNumbers::PendingJob &record)
{
    switch (record.state) {
    case UsedNumbers::Stored::Sending:
        return record.runEnded ? Left : Sending;
    case UsedNumbers::Stored::Open:
        return record.runEnded ? LeftOpen : Open;
    case UsedNumbers::Stored::Closed:
        return Closed;
    case UsedNumbers::Stored::GivenUp:
        return GivenUp;
    }
    return Done;
}

platform::TDateTime watchEnds(platform::TDateTime sentAt)
{
    const platform::DateParts d = platform::decodeDate(sentAt);
    int year = d.year;
    int month = d.month + 2;
    if (month > 12) {
        month -= 12;
        ++year;
    }
    return platform::encodeDate(year, month, 1);
}

platform::TDateTime watchEndOf(const UsedNumbers::PendingJob &record)
{
    return record.watchEnd != 0 ? record.watchEnd : watchEnds(record.sentAt());
}

bool keepWatchWithin(UsedNumbers::PendingJob &record, platform::TDateTime now)
{
    const platform::TDateTime latest = watchEnds(now);
    if (watchEndOf(record) <= latest)
        return false;
    record.watchEnd = latest;
    return true;
}

} // namespace app
