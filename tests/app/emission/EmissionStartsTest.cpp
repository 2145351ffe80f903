// What becomes of an interrupted sale across two and three starts of a real till on one folder:
// a sale the cashier cancels after a power cut stays cancelled, the purchase rung up again gets
// one NFC-e, the sale the last power cut interrupted comes back first, and two programs starting
// together put the same goods back once. Each road ends with the jobs the service received and the
// NFC-e it holds for the purchase: none for a sale whose customer left, never more than one.

#include "EmissionTills.h"

#include "app/emission/RunLock.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

class EmissionStarts : public EmissionTills
{
};

} // namespace

TEST_F(EmissionStarts, ASaleCancelledAfterAPowerCutIsNeverSentAgain)
{
    // The sale's job never reaches the service and the power goes. At the next start the sale is
    // back on the screen; the customer has left, and the cashier cancels it (F4, "Sim"). No later
    // start brings it back or sends its job, whatever key the cashier presses.
    ASSERT_NO_FATAL_FAILURE(cutBeforeTheJobLeaves(purchase("COMPRA 1")));
    ASSERT_EQ(records().size(), 1u);

    const auto [cancelled, second] = start(nothing("cancel"));
    EXPECT_EQ(cancelled, 7);
    EXPECT_EQ(said(second, "devolvida"), Strings{"cancel 457 COMPRA 1"});
    EXPECT_EQ(said(second, "desistida"), Strings{"457 COMPRA 1"});

    laterStartsSayNothing();
    EXPECT_TRUE(jobNumbers().empty());
    EXPECT_EQ(nfceOf("COMPRA 1"), 0);
    EXPECT_TRUE(sim.documents().empty());
    EXPECT_EQ(order(501), 0);
    // Only watched; its order free again for F2.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].state, app::UsedNumbers::Stored::GivenUp);
    open(false);
    EXPECT_EQ(dm->PedidoRetido("501"), 0);
}

TEST_F(EmissionStarts, AfterThatCancelTheSamePurchaseRungUpAgainGetsOneNFCe)
{
    // The same, but the customer is still there: the cashier cancels the sale put back and rings
    // the purchase up again by hand (a price changed, without its order). It goes out at once
    // under the next number, asked nothing, and no later start sends the cancelled one.
    ASSERT_NO_FATAL_FAILURE(cutBeforeTheJobLeaves(purchase("COMPRA 2")));

    Json retype = nothing("cancelAndRetype");
    const auto [code, second] = start(retype);
    EXPECT_EQ(code, 0) << ::testing::PrintToString(second);
    EXPECT_EQ(said(second, "devolvida"), Strings{"cancelAndRetype 457 COMPRA 2"});
    EXPECT_EQ(said(second, "resultado"), Strings{"0 COMPRA 2"});
    for (const std::string &box : said(second, "aviso"))
        EXPECT_EQ(box.find("Esta venda é outra compra?"), std::string::npos) << box;

    laterStartsSayNothing();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(nfceOf("COMPRA 2"), 1);
    EXPECT_FALSE(document(457).is_object());
    EXPECT_EQ(counter(), 458);
}

TEST_F(EmissionStarts, TheSaleThePowerJustCutComesBackFirst)
{
    // Two programs in one folder each record a sale, and the power goes: first the one of the
    // coffees (A), then the one of the helmets (B). The next start puts back B first, the sale
    // the last power cut interrupted; when it is sent, A comes back. Each gets one NFC-e.
    std::filesystem::remove(m_folder / "parado");
    const pid_t a = startTill("recorded", purchase("VENDA A"));
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    std::filesystem::remove(m_folder / "parado");
    const pid_t b = startTill("recorded", purchase("VENDA B", 2001, 249.9, "502"));
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    powerCut(a);
    powerCut(b);
    ASSERT_EQ(records().size(), 2u);

    const auto [code, lines] = start(nothing("retry"));
    EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(said(lines, "devolvida"), (Strings{"retry 458 VENDA B", "retry 457 VENDA A"}));
    const auto [later, more] = start(nothing("retry"));
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(said(more, "devolvida").empty()) << ::testing::PrintToString(more);
    EXPECT_EQ(jobNumbers(), (std::vector<int>{458, 457}));
    EXPECT_EQ(nfceOf("VENDA A"), 1);
    EXPECT_EQ(nfceOf("VENDA B"), 1);
    EXPECT_EQ(order(501), 457);
    EXPECT_EQ(order(502), 458);
    EXPECT_TRUE(records().empty());
}

TEST_F(EmissionStarts, TwoProgramsStartingTogetherPutTheSameGoodsBackOnce)
{
    // A sale's job never reached the service and its number went to another till meanwhile, or
    // nothing of it is at the service: the next start puts its goods back. Two programs of the
    // folder start together: the one that claims the record first puts them back, the other says
    // nothing of it. The purchase ends with one NFC-e, every time.
    const struct Case {
        const char *what;
        bool numberTaken;
        const char *putBack; // what the till that got the goods back says it did
    } cases[] = {
        {"its number another sale's", true, "open"},
        {"nothing of it at the service", false, "retry"},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            startOver();
            ASSERT_NO_FATAL_FAILURE(cutBeforeTheJobLeaves(purchase("COMPRA 4")));
            if (c.numberTaken) {
                const Json other = {
                    {"number", 457}, {"total", 10.0}, {"obs", app::observationWithMark("", app::newSaleMark())}};
                ASSERT_EQ(sim.otherSale(other)["stat"], 100);
            }
            const auto [back, lines] = twoStartsTogether("devolvida");
            ASSERT_EQ(back.size(), 1u) << ::testing::PrintToString(back);
            EXPECT_EQ(back[0].rfind(std::string(c.putBack) + " ", 0), 0u) << ::testing::PrintToString(lines);
            EXPECT_EQ(nfceOf("COMPRA 4"), 1);
            EXPECT_EQ(jobNumbers().size(), 1u);
            EXPECT_TRUE(records().empty());
        }
    }
}

TEST_F(EmissionStarts, TwoProgramsStartingTogetherOfferTheDANFEOnce)
{
    // A sale's NFC-e is authorised and the power goes before its close, or the power goes again
    // while the next start offers its DANFE. Two programs of the folder start together: one closes
    // the sale and offers its DANFE, and the other, which may read the journal before that offer
    // and take the record over after the first has ended, offers nothing. The purchase ends with
    // one NFC-e, its order invoiced once and one DANFE printed.
    // The two programs race: what one round shows another may not, so each kind runs ten.
    for (const bool cutInTheOffer : {false, true}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(cutInTheOffer ? "cut in the start's offer" : "cut once authorised") +
                         ", round " + std::to_string(round));
            startOver();
            std::filesystem::remove(m_folder / "parado");
            const pid_t sold = startTill("authorised", purchase("COMPRA 5"));
            ASSERT_TRUE(waitUntil([&] { return stopped(); }));
            powerCut(sold);
            if (cutInTheOffer) {
                std::filesystem::remove(m_folder / "parado");
                const pid_t offering = startTill("settling-print", nothing("retry"));
                ASSERT_TRUE(waitUntil([&] { return stopped(); }));
                powerCut(offering);
                ASSERT_EQ(closedRecords().size(), 1u);
                ASSERT_TRUE(closedRecords()[0].printPending);
            }
            const auto [printed, lines] = twoStartsTogether("impresso");
            EXPECT_EQ(printed, Strings{document(457)["key"].get<std::string>()})
                << ::testing::PrintToString(lines);
            EXPECT_EQ(nfceOf("COMPRA 5"), 1);
            EXPECT_EQ(jobNumbers().size(), 1u);
            EXPECT_EQ(order(501), 457);
            EXPECT_EQ(counter(), 457);
            ASSERT_EQ(closedRecords().size(), 1u);
            EXPECT_FALSE(closedRecords()[0].printPending);
        }
    }
}
