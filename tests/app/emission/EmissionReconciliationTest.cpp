#include "app/emission/EmissionReconciliation.h"

#include <gtest/gtest.h>

#include <string>

using namespace app;

namespace
{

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
    case ListAnswer::NotAuthorisedYet: return "not authorised yet";
    case ListAnswer::Cancelled: return "cancelled";
    case ListAnswer::Unavailable: return "unavailable";
    }
    return "?";
}

using O = JobOutcome;
using L = ListAnswer;
using D = Decision;

constexpr O kOutcomes[] = {O::NotSent, O::Authorised, O::NumberTaken, O::Refused, O::NotDelivered, O::Unknown};
constexpr L kLists[] = {L::NotAsked, L::ThisSale, L::OtherSale, L::Absent, L::NotAuthorisedYet, L::Cancelled,
                        L::Unavailable};

std::string describe(O o, bool doubt, L l)
{
    return std::string(name(o)) + (doubt ? ", in doubt, " : ", ") + name(l);
}

} // namespace

// The table is held to what must be true of every row, not to a copy of its rows: each
// combination of a job's outcome, the doubt on the number and the list's answer.
TEST(EmissionReconciliation, NoRowMovesOnOrFinishesWithoutProofAndEveryDoubtStops)
{
    for (const O o : kOutcomes) {
        for (const bool doubt : {false, true}) {
            for (const L l : kLists) {
                SCOPED_TRACE(describe(o, doubt, l));
                const Reconciliation r = reconcile(o, doubt, l);
                const bool asked = needsList(o, doubt);
                // The list is read exactly where the table needs it, and its answer counts only then.
                if (asked != (l != L::NotAsked)) {
                    EXPECT_EQ(r.decision, D::StopAndTell) << "an answer nobody asked for, or none where one is needed";
                    continue;
                }
                // Moving on needs proof that the number is another sale's: the list says so, or a
                // definite "taken" came for a number in no doubt.
                if (r.decision == D::MoveToNext) {
                    EXPECT_TRUE(l == L::OtherSale || (o == O::NumberTaken && !doubt));
                }
                // Finishing needs this sale's authorised NFC-e: the service's own "authorised", or
                // the list's proof.
                if (r.decision == D::FinishAuthorised) {
                    EXPECT_TRUE(o == O::Authorised || l == L::ThisSale);
                }
                // Sending again is for a number with nothing of this sale behind it, or one the list
                // shows free.
                if (r.decision == D::SendSame) {
                    EXPECT_TRUE(o == O::NotSent && (!doubt || l == L::Absent));
                }
                // Every doubt stops: an unknown outcome, a list that cannot tell, this sale's
                // NFC-e not authorised yet or cancelled, a number used yet not listed.
                const bool inDoubt = o == O::Unknown || l == L::Unavailable || l == L::NotAuthorisedYet ||
                                     l == L::Cancelled || (o == O::NumberTaken && doubt && l == L::Absent);
                if (inDoubt) {
                    EXPECT_EQ(r.decision, D::StopAndTell);
                }
                EXPECT_EQ(r.decision == D::StopAndTell, r.reason != StopReason::None);
            }
        }
    }
}

TEST(EmissionReconciliation, TheWaysThroughTheTable)
{
    // A few roads the emission takes every day, to show the table is no table of stops.
    EXPECT_EQ(reconcile(O::NotSent, false, L::NotAsked).decision, D::SendSame);
    EXPECT_EQ(reconcile(O::Authorised, false, L::NotAsked).decision, D::FinishAuthorised);
    EXPECT_EQ(reconcile(O::NumberTaken, false, L::NotAsked).decision, D::MoveToNext);
    EXPECT_EQ(reconcile(O::NotSent, true, L::ThisSale).decision, D::FinishAuthorised);
    EXPECT_EQ(reconcile(O::NotSent, true, L::OtherSale).decision, D::MoveToNext);
    EXPECT_EQ(reconcile(O::NotSent, true, L::Absent).decision, D::SendSame);
    EXPECT_EQ(reconcile(O::NumberTaken, true, L::Absent).reason, StopReason::TakenNotListed);
    EXPECT_EQ(reconcile(O::Refused, false, L::NotAsked).reason, StopReason::Refused);
    EXPECT_EQ(reconcile(O::Unknown, false, L::NotAsked).reason, StopReason::OutcomeUnknown);
}

TEST(EmissionReconciliation, OnlyAnotherSalesOrACancelledNFCeMakesACancelSafe)
{
    EXPECT_TRUE(cancelIsRisky(L::ThisSale));
    EXPECT_FALSE(cancelIsRisky(L::OtherSale));
    EXPECT_TRUE(cancelIsRisky(L::Absent));
    EXPECT_TRUE(cancelIsRisky(L::NotAuthorisedYet));
    EXPECT_FALSE(cancelIsRisky(L::Cancelled));
    EXPECT_TRUE(cancelIsRisky(L::Unavailable));
}

TEST(EmissionReconciliation, TheMonthsOfTheAttemptsAndTheMonthsBeforeAndAfter)
{
    // The attempts' months are read first; the months around them only when those do not show the
    // NFC-e, never a month twice.
    using platform::encodeDateTime;
    using Months = std::vector<std::pair<int, int>>;
    const struct Case {
        const char *what;
        std::vector<platform::TDateTime> attempts;
        Months first;
        Months around;
    } cases[] = {
        {"mid-month", {encodeDateTime(2026, 12, 15, 10, 0, 0)}, {{2026, 12}}, {{2026, 11}, {2027, 1}}},
        {"23:59 on the last day", {encodeDateTime(2026, 11, 30, 23, 59, 0)}, {{2026, 11}}, {{2026, 10}, {2026, 12}}},
        {"just after midnight on the 1st of the year", {encodeDateTime(2026, 1, 1, 0, 5, 0)}, {{2026, 1}},
         {{2025, 12}, {2026, 2}}},
        {"a leap February's end", {encodeDateTime(2028, 2, 29, 12, 0, 0)}, {{2028, 2}}, {{2028, 1}, {2028, 3}}},
        {"two attempts, months apart",
         {encodeDateTime(2026, 10, 20, 9, 0, 0), encodeDateTime(2026, 11, 30, 22, 0, 0)},
         {{2026, 10}, {2026, 11}},
         {{2026, 9}, {2026, 12}}},
        {"two attempts in one month", {encodeDateTime(2026, 12, 1, 9, 0, 0), encodeDateTime(2026, 12, 31, 23, 0, 0)},
         {{2026, 12}},
         {{2026, 11}, {2027, 1}}},
        {"no attempt", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const app::LookupMonths months = monthsToLook(c.attempts);
        EXPECT_EQ(months.first, c.first);
        EXPECT_EQ(months.around, c.around);
    }
}
