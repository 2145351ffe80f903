/*
 * Checks the emission reconciliation rules against a hand-written table. The table sets, for each
 * job outcome, whether the outcome is uncertain and what the list answered, what needsList and
 * reconcile must return, and the library's table must hold as many rows. Any combination the table
 * leaves out must stop and tell the cashier. cancelIsRisky and monthsToLook get their own cases,
 * the latter for attempts near a month's change.
 */
#include "app/EmissionReconciliation.h"

#include <gtest/gtest.h>

#include <string>

using namespace app;

namespace
{

// Names for SCOPED_TRACE, so a failing row says which case it is; "?" shows only for a value
// outside the listed enumerators.
const char *name(JobOutcome o)
{
    switch (o) {
    case JobOutcome::NotSent: return "not sent";
    case JobOutcome::Authorised: return "authorised";
    case JobOutcome::NumberTaken: return "number taken";
    case JobOutcome::Refused: return "refused";
    case JobOutcome::NotDelivered: return "not delivered";
    case JobOutcome::Unknown: return "unknown";
    }
    return "?";
}

const char *name(ListAnswer l)
{
    switch (l) {
    case ListAnswer::NotAsked: return "not asked";
    case ListAnswer::ThisSale: return "this sale";
    case ListAnswer::OtherSale: return "other sale";
    case ListAnswer::Absent: return "absent";
    case ListAnswer::Unavailable: return "unavailable";
    }
    return "?";
}

// One step: asksList is what needsList must give for outcome and uncertain; decision and reason
// are what reconcile must give with list as the answer. In the table only uncertain NotSent and
// NumberTaken ask the list.
struct Row {
    JobOutcome outcome;
    bool uncertain;
    ListAnswer list;
    bool asksList;
    Decision decision;
    StopReason reason;
};

using O = JobOutcome;
using L = ListAnswer;
using D = Decision;
using R = StopReason;

// Every step an emission can meet, and what it must come to.
const Row kRows[] = {
    {O::NotSent, false, L::NotAsked, false, D::SendSame, R::None},
    {O::Authorised, false, L::NotAsked, false, D::FinishAuthorised, R::None},
    {O::NumberTaken, false, L::NotAsked, false, D::MoveToNext, R::None},
    {O::Refused, false, L::NotAsked, false, D::StopAndTell, R::Refused},
    {O::NotDelivered, false, L::NotAsked, false, D::StopAndTell, R::NotDelivered},
    {O::Unknown, false, L::NotAsked, false, D::StopAndTell, R::OutcomeUnknown},
    {O::NotSent, true, L::ThisSale, true, D::FinishAuthorised, R::None},
    {O::NotSent, true, L::OtherSale, true, D::MoveToNext, R::None},
    {O::NotSent, true, L::Absent, true, D::SendSame, R::None},
    {O::NotSent, true, L::Unavailable, true, D::StopAndTell, R::ListUnavailable},
    {O::Authorised, true, L::NotAsked, false, D::FinishAuthorised, R::None},
    {O::NumberTaken, true, L::ThisSale, true, D::FinishAuthorised, R::None},
    {O::NumberTaken, true, L::OtherSale, true, D::MoveToNext, R::None},
    {O::NumberTaken, true, L::Absent, true, D::StopAndTell, R::TakenNotListed},
    {O::NumberTaken, true, L::Unavailable, true, D::StopAndTell, R::ListUnavailable},
    {O::Refused, true, L::NotAsked, false, D::StopAndTell, R::Refused},
    {O::NotDelivered, true, L::NotAsked, false, D::StopAndTell, R::NotDelivered},
    {O::Unknown, true, L::NotAsked, false, D::StopAndTell, R::OutcomeUnknown},
};

} // namespace

TEST(EmissionReconciliation, EachRowOfTheTable)
{
    // Both calls are checked on each row, so a row whose list answer is NotAsked also pins that no
    // list is wanted.
    for (const Row &row : kRows) {
        SCOPED_TRACE(std::string(name(row.outcome)) + (row.uncertain ? ", uncertain, " : ", ") + name(row.list));
        EXPECT_EQ(needsList(row.outcome, row.uncertain), row.asksList);
        const Reconciliation r = reconcile(row.outcome, row.uncertain, row.list);
        EXPECT_EQ(r.decision, row.decision);
        EXPECT_EQ(r.reason, row.reason);
    }
    // Equal sizes tie this table to the library's: a row added there without one here fails.
    EXPECT_EQ(reconciliationTable().size(), std::size(kRows));
}

TEST(EmissionReconciliation, WhatTheTableDoesNotHoldSendsNothing)
{
    // E.g. a list answer where none was asked for, or "not asked" where one is needed.
    const O outcomes[] = {O::NotSent, O::Authorised, O::NumberTaken, O::Refused, O::NotDelivered, O::Unknown};
    const L lists[] = {L::NotAsked, L::ThisSale, L::OtherSale, L::Absent, L::Unavailable};
    for (const O o : outcomes)
        for (const bool uncertain : {false, true})
            for (const L l : lists) {
                // listed turns true when a row matches all three fields; only unlisted
                // combinations go on. E.g. Authorised, certain, ThisSale is in no row, so it must
                // come to StopAndTell.
                bool listed = false;
                for (const Row &row : kRows)
                    listed = listed || (row.outcome == o && row.uncertain == uncertain && row.list == l);
                if (listed)
                    continue;
                SCOPED_TRACE(std::string(name(o)) + (uncertain ? ", uncertain, " : ", ") + name(l));
                const Reconciliation r = reconcile(o, uncertain, l);
                EXPECT_EQ(r.decision, D::StopAndTell);
            }
}

// Of the four list answers, only OtherSale makes cancelIsRisky false.
TEST(EmissionReconciliation, OnlyAnotherSalesNFCeMakesACancelSafe)
{
    EXPECT_TRUE(cancelIsRisky(L::ThisSale));
    EXPECT_FALSE(cancelIsRisky(L::OtherSale));
    EXPECT_TRUE(cancelIsRisky(L::Absent));
    EXPECT_TRUE(cancelIsRisky(L::Unavailable));
}

TEST(EmissionReconciliation, TheMonthsOfTheAttemptsAndTheirNeighboursNearTheChange)
{
    using platform::encodeDateTime;
    using Months = std::vector<std::pair<int, int>>;
    // Each case gives the attempts and the (year, month) pairs monthsToLook must return, in that
    // order. 23:59 on 30 November adds December, but on 30 December it does not, since the 31st
    // remains. The 1st adds the month before, while the 2nd does not. October 20 plus November 30
    // gives October, November, December. No attempt gives no months.
    const struct Case {
        const char *what;
        std::vector<platform::TDateTime> attempts;
        Months months;
    } cases[] = {
        {"mid-month", {encodeDateTime(2026, 12, 15, 10, 0, 0)}, {{2026, 12}}},
        {"23:59 on the last day", {encodeDateTime(2026, 11, 30, 23, 59, 0)}, {{2026, 11}, {2026, 12}}},
        {"23:59 on the 30th of a 31-day month", {encodeDateTime(2026, 12, 30, 23, 59, 0)}, {{2026, 12}}},
        {"last day of the year", {encodeDateTime(2025, 12, 31, 8, 0, 0)}, {{2025, 12}, {2026, 1}}},
        {"just after midnight on the 1st", {encodeDateTime(2026, 1, 1, 0, 5, 0)}, {{2026, 1}, {2025, 12}}},
        {"the 1st in the evening", {encodeDateTime(2026, 12, 1, 20, 0, 0)}, {{2026, 12}, {2026, 11}}},
        {"the 2nd", {encodeDateTime(2026, 12, 2, 1, 0, 0)}, {{2026, 12}}},
        {"a leap February's end", {encodeDateTime(2028, 2, 29, 12, 0, 0)}, {{2028, 2}, {2028, 3}}},
        {"two attempts, months apart",
         {encodeDateTime(2026, 10, 20, 9, 0, 0), encodeDateTime(2026, 11, 30, 22, 0, 0)},
         {{2026, 10}, {2026, 11}, {2026, 12}}},
        {"no attempt", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(monthsToLook(c.attempts), c.months);
    }
}
