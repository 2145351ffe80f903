// A sale the cashier gives up while its NFC-e is in doubt, across starts of a real till on one
// folder: the truth about its NFC-e reaches the cashier while the customer is there, before the
// same goods go out again and while the till is free, and the cashier's answer ends the question.
// Each road ends with the jobs the service received and the NFC-e it holds for the purchase.

#include "EmissionTills.h"

#include "app/emission/TillClock.h"
#include "platform/DateFormat.h"

#include <chrono>

namespace
{

class GivenUpSales : public EmissionTills
{
protected:
    // The power goes while the sale's first run waits with its outcome unknown.
    void cutWhileInDoubt(const Json &sale) { cutWhenStopped("stopped", sale); }
    // The till stopped at its step goes on.
    void goOn() const { std::ofstream(m_folder / "continuar") << "\n"; }
    void listUnreadable() const
    {
        sim.force({{"service", "dfe"}, {"match", "nfce/ListXML"}, {"status", 503}, {"times", 200}});
    }
    // The updates of order `id` the data service received.
    Strings orderUpdates(int id) const
    {
        Strings out;
        for (const std::string &patch : patches())
            if (patch.rfind("standard/lojanova/pedidosmestre/" + std::to_string(id) + " ", 0) == 0)
                out.push_back(patch.substr(patch.find(' ') + 1));
        return out;
    }
    // What the service holds of NFC-e `number` ("authorised", "cancelled"); empty when nothing.
    std::string status(int number) const
    {
        const Json d = document(number);
        return d.is_object() ? d.value("status", std::string()) : std::string();
    }
    static bool anyContains(const Strings &texts, const std::string &part)
    {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string &t) { return t.find(part) != std::string::npos; });
    }
};

} // namespace

TEST_F(GivenUpSales, AfterAGiveUpTheSameGoodsRungUpAgainAskWhetherTheyAreThatPurchase)
{
    // The service authorises 457 and its reply is lost; the power goes. At the next start the
    // list cannot be read, nor at F4: the cashier gives the sale up and reads F7, which cannot be
    // read either. The list comes back and the same goods are rung up again with their order: 457
    // is looked up first, found, and the cashier is asked whether this sale is its purchase. Yes
    // ends the purchase with 457 alone, its order invoiced once. No (and the customer of the sale
    // given up took nothing with 457) sends 458, and the cashier is told at once to cancel 457 in
    // F7 (and does). A third start says nothing either way.
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "Sim" : "Não");
        startOver();
        lostReply();
        ASSERT_NO_FATAL_FAILURE(cutWhileInDoubt(purchase("COMPRA 1")));
        ASSERT_TRUE(document(457).is_object());

        listUnreadable();
        Json conduct = nothing("giveUpAndRingAgain");
        conduct["answers"] = {{"samePurchase", same}, {"kept", false}};
        const std::string output = (m_folder / "segunda.txt").string();
        const pid_t till = startTill("given-up", conduct, output);
        ASSERT_TRUE(waitUntil([&] { return stopped(); }, 60000));
        sim.clearForced();
        goOn();
        EXPECT_EQ(tillExit(till, 60000), 0);
        const Strings second = linesOf(output);
        EXPECT_EQ(said(second, "desistida"), Strings{"457 COMPRA 1"}) << ::testing::PrintToString(second);
        EXPECT_EQ(said(second, "pergunta"), same ? Strings{"compra 457"} : (Strings{"compra 457", "levou 457"}))
            << ::testing::PrintToString(second);

        if (same) {
            EXPECT_EQ(jobNumbers(), std::vector<int>{457});
            EXPECT_EQ(said(second, "impresso"), Strings{document(457)["key"].get<std::string>()});
            EXPECT_EQ(status(457), "authorised");
            EXPECT_EQ(order(501), 457);
            EXPECT_EQ(orderUpdates(501), Strings{R"({"dfe":457})"});
        } else {
            EXPECT_EQ(jobNumbers(), (std::vector<int>{457, 458}));
            EXPECT_TRUE(anyContains(said(second, "aviso"), "A NFC-e 457 continua válida e não é desta venda: "
                                                            "cancele-a na lista de NFC-e (F7)."))
                << ::testing::PrintToString(second);
            EXPECT_EQ(said(second, "cancelada-f7"), Strings{"457"});
            EXPECT_EQ(status(457), "cancelled");
            EXPECT_EQ(order(501), 458);
            EXPECT_EQ(orderUpdates(501), Strings{R"({"dfe":458})"});
        }
        EXPECT_EQ(nfceOf("COMPRA 1"), 1);

        laterStartsSayNothing(1);
        EXPECT_TRUE(records().empty());
        EXPECT_EQ(nfceOf("COMPRA 1"), 1);
    }
}

TEST_F(GivenUpSales, AJobTheServiceStillWorksOnIsToldBeforeTheNextSale)
{
    // The service takes seconds over 457; the till stops waiting, the cashier gives the sale up at
    // once and rings the same goods up again. 457 is not listed yet: they go out as 458, the
    // cashier told that 457 may still turn up. The service then authorises 457. While the till is
    // free the program looks it up again, and asks about it before the next sale (helmets) and
    // within seconds of the authorisation (at most the watch's interval in a shop, minutes, well
    // inside the 30 minutes in which it can still be cancelled). The cashier answers truly that the
    // customer took the goods with 458, and cancels 457 in F7. The next start says nothing.
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"slow", 4}});
    Json sale = purchase("COMPRA 2");
    sale["onDoubt"] = "giveUpAndRingAgain";
    sale["emissionTimeOutMs"] = 500;
    sale["watchMs"] = 300;
    sale["lingerMs"] = 30000;
    sale["then"] = purchase("CAPACETES", 2001, 249.9, "");
    const std::string output = (m_folder / "caixa.txt").string();
    const pid_t till = startTill("none", sale, output);

    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(waitUntil([&] { return status(457) == "authorised"; }, 30000));
    const Clock::time_point authorised = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return !said(linesOf(output), "pergunta").empty(); }, 30000))
        << ::testing::PrintToString(linesOf(output));
    EXPECT_LT(Clock::now() - authorised, std::chrono::seconds(15));
    EXPECT_EQ(tillExit(till, 60000), 0);

    const Strings lines = linesOf(output);
    EXPECT_EQ(said(lines, "desistida"), Strings{"457 COMPRA 2"});
    EXPECT_TRUE(anyContains(said(lines, "aviso"), "se a NFC-e 457 for autorizada, o programa avisa"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(said(lines, "pergunta"), Strings{"levou 457"});
    EXPECT_EQ(said(lines, "resposta"), Strings{"nao"});
    EXPECT_EQ(said(lines, "cancelada-f7"), Strings{"457"});
    // Asked before the next sale went out.
    const auto asked = std::find(lines.begin(), lines.end(), "pergunta levou 457");
    const auto helmets = std::find(lines.begin(), lines.end(), "resultado 0 CAPACETES");
    EXPECT_LT(asked, helmets) << ::testing::PrintToString(lines);
    std::vector<int> jobs = jobNumbers();
    std::sort(jobs.begin(), jobs.end());
    EXPECT_EQ(jobs, (std::vector<int>{457, 458, 459})) << "the helmets went out as 459";
    EXPECT_EQ(nfceOf("COMPRA 2"), 1);
    EXPECT_EQ(status(457), "cancelled");
    EXPECT_EQ(status(458), "authorised");
    EXPECT_EQ(order(501), 458);

    laterStartsSayNothing(1);
    EXPECT_TRUE(records().empty());
}

TEST_F(GivenUpSales, AGivenUpNFCeTheCashierKeepsIsNeverToldAgainAndItsOrderIsInvoicedOnce)
{
    // 457 is authorised, its reply lost, and the power goes. At the next start the list cannot be
    // read, nor at F4: the cashier gives the sale up and the customer takes the goods. At the
    // third start the list answers: 457 is found and the cashier asked whose it is; while the
    // question waits, its order is not offered by F2. The cashier keeps 457 as that purchase's:
    // its order is invoiced with 457 and its DANFE printed, and no later start tells of it again.
    lostReply();
    ASSERT_NO_FATAL_FAILURE(cutWhileInDoubt(purchase("COMPRA 3")));
    listUnreadable();
    const auto [gaveUp, second] = start(nothing("giveUp"));
    EXPECT_EQ(gaveUp, 8) << ::testing::PrintToString(second);
    EXPECT_EQ(said(second, "desistida"), Strings{"457 COMPRA 3"});
    sim.clearForced();

    Json conduct = nothing("retry");
    conduct["answers"] = {{"kept", true}};
    const std::string output = (m_folder / "terceira.txt").string();
    const pid_t till = startTill("asking", conduct, output);
    ASSERT_TRUE(waitUntil([&] { return stopped(); }, 60000));
    {
        TdmPrincipalServices other;
        ASSERT_TRUE(other.GetConfig());
        EXPECT_EQ(other.PedidoRetido("501"), 457);
    }
    goOn();
    EXPECT_EQ(tillExit(till, 60000), 0);
    const Strings third = linesOf(output);
    EXPECT_EQ(said(third, "pergunta"), Strings{"levou 457"});
    EXPECT_EQ(said(third, "resposta"), Strings{"sim"});
    EXPECT_EQ(said(third, "impresso"), Strings{document(457)["key"].get<std::string>()});
    EXPECT_EQ(order(501), 457);
    EXPECT_EQ(counter(), 457);

    laterStartsSayNothing();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(orderUpdates(501), Strings{R"({"dfe":457})"});
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    EXPECT_EQ(nfceOf("COMPRA 3"), 1);
    TdmPrincipalServices after;
    ASSERT_TRUE(after.GetConfig());
    EXPECT_EQ(after.PedidoRetido("501"), 0);
}

TEST_F(GivenUpSales, AListThatNeverAnswersHoldsTheStartForOneTimeOutAndSaysSo)
{
    // A sale given up while the list lagged behind its NFC-e; then the list never answers. The
    // start waits for the service once for all its lookups and tells the cashier that it did not
    // answer; the sale given up stays watched. The same goods rung up again wait no longer than
    // the day's short time-out, and go out told that 457 may still turn up.
    TFormPrincipal &first = open();
    coveredSale();
    lostReply({{"listAfter", 100}});
    confirmEmission();
    m_boxes.answerQuestion(true);
    press("F4");
    EXPECT_EQ(first.FStatus, app::ssLivre);
    ASSERT_EQ(records().size(), 1u);

    sim.force({{"service", "dfe"}, {"match", "nfce/ListXML"}, {"hang", true}, {"hangFor", 30}, {"times", 20}});
    sim.clearLog();
    m_boxes.clear();
    w.reset();
    dm = std::make_unique<TdmPrincipalServices>();
    ASSERT_TRUE(dm->GetConfig());
    dm->FOnLine = true;
    dm->FUser = "caixa";
    dm->LookupTimeOutMs = 1500;
    w = std::make_unique<TFormPrincipal>(*dm);
    w->SetPrintRequest(*print);
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(listJobs(), 1);
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("Não foi possível consultar a NFC-e 457, de uma venda cancelada no caixa: ", 0),
              0u)
        << m_boxes.texts()[0];
    EXPECT_NE(m_boxes.texts()[0].find("Ela continua sendo consultada: se for autorizada, o programa avisa."),
              std::string::npos);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].state, app::UsedNumbers::Stored::GivenUp);

    coveredSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_LE(listJobs(), 1);
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    EXPECT_NE(m_boxes.texts()[0].find("cuja NFC-e ainda pode ser autorizada (não foi possível consultá-la: "),
              std::string::npos)
        << m_boxes.texts()[0];
    expectFreed();
}

TEST_F(GivenUpSales, GoodsPutBackNameWhatWentOutSinceAtAnotherProgram)
{
    // Program B waits at its free till. Program A records the sale of two coffees and its power
    // goes before the job leaves; its number, 457, goes to another till's sale. B then sells two
    // coffees: 458. At A's next start its goods come back as an open sale, and the box names 458
    // (number, total, time), so that the cashier can tell it is the same purchase before issuing a
    // second NFC-e; the cashier cancels the goods put back.
    const std::string outB = (m_folder / "b.txt").string();
    const pid_t b = startTill("before-sale", purchase("COMPRA 5"), outB);
    ASSERT_TRUE(waitUntil([&] { return stopped(); }, 60000));
    std::filesystem::remove(m_folder / "parado");
    ASSERT_NO_FATAL_FAILURE(cutBeforeTheJobLeaves(purchase("COMPRA 5")));
    ASSERT_EQ(sim.otherSale({{"number", 457}, {"total", 10.0}, {"obs", app::observationWithMark("", app::newSaleMark())}})
                  ["stat"],
              100);
    goOn();
    EXPECT_EQ(tillExit(b, 60000), 0) << ::testing::PrintToString(linesOf(outB));
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});

    const auto [code, lines] = start(nothing("cancel"));
    EXPECT_EQ(code, 7) << ::testing::PrintToString(lines);
    EXPECT_EQ(said(lines, "devolvida"), Strings{"cancel 0 COMPRA 5"});
    const Strings boxes = said(lines, "aviso");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("voltaram para a tela como uma venda aberta: emita-a ou cancele-a.\rDepois que ela foi "
                            "interrompida, saiu uma venda com produtos dela, neste caixa ou em outro programa desta "
                            "pasta: NFC-e 458 (R$ 37,80; "),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find(". Se uma delas for esta mesma compra, cancele esta venda (F4) em vez de emiti-la."),
              std::string::npos);
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(nfceOf("COMPRA 5"), 1);
    EXPECT_EQ(order(501), 458);
    EXPECT_TRUE(records().empty());
}

TEST_F(GivenUpSales, AWatchTheBusyTillSkippedRunsInItsFirstFreeMoment)
{
    // 457 is authorised, its reply lost, and the list lags behind it: the cashier gives the sale
    // up. The list then shows it, but the till is busy with the next customer's helmet whenever
    // the watch comes round: nothing is asked in the middle of that sale. The moment the till is
    // free again, the watch runs and the cashier is asked whose 457 is.
    TFormPrincipal &win = open();
    win.SetWatchInterval(30);
    coveredSale();
    lostReply({{"listAfter", 1}});
    confirmEmission();
    m_boxes.answerQuestion(true);
    press("F4");
    ASSERT_EQ(win.FStatus, app::ssLivre);

    item(2001, "CAPACETE", 1, 249.9);
    win.FStatus = app::ssVenda;
    m_boxes.clear();
    sim.clearLog();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(listJobs(), 0);

    // The customer changes their mind: the helmet is cancelled, and the till is free. The watch
    // does not wait for its next round (an hour away now).
    win.SetWatchInterval(3600 * 1000);
    m_boxes.answerQuestion(true);
    press("F4");
    ASSERT_EQ(win.FStatus, app::ssLivre);
    QApplication::processEvents();
    EXPECT_EQ(listJobs(), 1);
    ASSERT_EQ(m_boxes.boxes().size(), 2u) << ::testing::PrintToString(m_boxes.texts());
    EXPECT_EQ(m_boxes.texts()[1].rfind("A NFC-e 457 (R$ 37,80; ", 0), 0u) << m_boxes.texts()[1];
    EXPECT_NE(m_boxes.texts()[1].find("O cliente levou as mercadorias dessa venda"), std::string::npos);
}
