// What the emission promises where a slip would not show on the usual roads: a reply saying the
// service has the job is no refusal; a till waiting on an unknown outcome keeps its sale to itself
// while another program in the folder sells; a print that fails still ends the sale's records;
// and the journal's notices reach the cashier of that journal's folder, once.

#include "EmissionTills.h"

#include "app/emission/RunLock.h"
#include "app/TdmPrincipalServices.h"
#include "app/emission/UsedNumbers.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class EmissionPromises : public EmissionTills
{
protected:
    // The numbers of the NFC-e whose observation carries the sale's mark `mark`.
    std::vector<int> marked(const std::string &mark) const
    {
        std::vector<int> out;
        for (const Json &d : sim.documents())
            if (d.value("obs", std::string()).find(mark) != std::string::npos)
                out.push_back(d["number"].get<int>());
        return out;
    }
    // The updates of order `id` the data service received.
    Strings orderUpdates(int id) const
    {
        const std::string route = "standard/lojanova/pedidosmestre/" + std::to_string(id) + " ";
        Strings out;
        for (const std::string &patch : patches())
            if (patch.rfind(route, 0) == 0)
                out.push_back(patch.substr(route.size()));
        return out;
    }
};

class JournalNotices : public ExeFolderTest
{
};

} // namespace

TEST_F(EmissionPromises, AReplyThatTheServiceHasTheJobIsNoRefusal)
{
    // "Lote recebido" and "lote em processamento": the service took the job, and here it then
    // authorised it. Read as a refusal, the sale's record would go, and "Tentar Novamente" would
    // send the number again, be told it is taken, and issue a second NFC-e under the next one.
    const struct Case {
        int stat;
        const char *motive;
    } cases[] = {
        {103, "Lote recebido com sucesso"},
        {105, "Lote em processamento"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stat);
        startOver();
        TFormPrincipal &win = open();
        coveredSale();
        win.FPedidos = {"501"};
        sim.force({{"service", "dfe"},
                   {"match", "nfce/CreateNFCe"},
                   {"process", true},
                   {"stat", c.stat},
                   {"motive", c.motive}});
        m_boxes.clear();
        confirmEmission();
        EXPECT_EQ(m_boxes.texts(), Strings{kDesconhecido + std::to_string(c.stat) + " - " + c.motive});
        expectWaiting(false);
        EXPECT_EQ(records().size(), 1u);
        EXPECT_TRUE(print->requests.empty());
        EXPECT_EQ(order(501), 0);

        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_TRUE(jobNumbers().empty());
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
        expectClosedWith457();
        expectFreed();
    }
}

TEST_F(EmissionPromises, ATillWaitingOnAnUnknownOutcomeKeepsItsSaleWhileAnotherProgramSells)
{
    // A till's job is lost before the service acts on it, and the till stays on the emission page,
    // alive. Meanwhile this program, in the same folder, sells the same goods. The waiting sale is
    // no interrupted sale: its record is neither looked up, nor settled, nor closed with this
    // sale's NFC-e, and its order is not invoiced here; this sale goes out past the number it
    // holds. Back at its page, the waiting till finds 457 still free and gets it.
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"drop", true}});
    const pid_t till = startTill("stopped");
    ASSERT_TRUE(waitUntil([&] { return stopped(); }));
    ASSERT_EQ(records().size(), 1u);
    const app::UsedNumbers::PendingJob waiting = records()[0];
    EXPECT_NE(waiting.run, app::RunLock::current());
    EXPECT_EQ(waiting.number, 457);
    EXPECT_EQ(waiting.orders, Strings{"501"});
    EXPECT_TRUE(sim.documents().empty());

    open(false);
    coveredSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    expectFreed();
    EXPECT_TRUE(orderUpdates(501).empty());
    const std::vector<app::UsedNumbers::PendingJob> left = records();
    EXPECT_EQ(left.size(), 1u);
    for (const app::UsedNumbers::PendingJob &record : left) {
        EXPECT_EQ(app::UsedNumbers::keyOf(record), app::UsedNumbers::keyOf(waiting));
        EXPECT_FALSE(record.numberTaken);
    }

    std::ofstream(m_folder / "continuar") << "";
    EXPECT_EQ(tillExit(till), 0);
    EXPECT_EQ(marked(waiting.sale), std::vector<int>{457});
    EXPECT_EQ(sim.documents().size(), 2u);
    EXPECT_EQ(orderUpdates(501), Strings{R"({"dfe":457})"});
    EXPECT_EQ(counter(), 458);
    EXPECT_TRUE(records().empty());
}

TEST_F(EmissionPromises, APrintThatFailsStillEndsTheSalesRecords)
{
    // The print is the close's last step: with the counter and the order updated, the sale's
    // records go even when the print fails. A record left behind would pass, at the next sale,
    // for an interrupted sale's: the next customer buying the same goods would be "closed" with
    // this NFC-e and leave without one of their own.
    TFormPrincipal &win = open();
    FailingPrint failing;
    win.SetPrintRequest(failing);
    coveredSale();
    win.FPedidos = {"501"};
    confirmEmission();
    EXPECT_EQ(failing.calls, 1);
    expectWaiting(true);
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(counter(), 457);
    EXPECT_EQ(order(501), 457);
    EXPECT_TRUE(records().empty());

    m_boxes.answerQuestion(true);
    press("Esc");
    EXPECT_EQ(win.FStatus, app::ssLivre);
    win.SetPrintRequest(*print);

    coveredSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(saleNFCe(), 2);
    EXPECT_EQ(sim.documents().size(), 2u);
    EXPECT_EQ(counter(), 458);
    ASSERT_EQ(print->requests.size(), 1u);
    EXPECT_EQ(print->requests[0].first, document(458)["key"]);
    EXPECT_TRUE(records().empty());
    expectFreed();
}

TEST_F(JournalNotices, AreToldToTheCashierOfTheirOwnFolderOnce)
{
    // One program with the journals of two folders (the tests are such a program): a journal
    // found damaged in one folder is told to that folder's cashier, once, and never to the other's.
    const std::string other = (m_folder / "outro-caixa").string();
    std::filesystem::create_directories(other);
    std::ofstream(usedNumbersPath(), std::ios::binary) << R"({"11222333000181":{"nfce":47)";
    app::UsedNumbers(usedNumbersPath()).read();
    ASSERT_FALSE(std::filesystem::exists(usedNumbersPath()));

    app::TdmPrincipalServices dm;
    app::setExecutableFolder(other);
    dm.AvisosDoDiario();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();

    app::setExecutableFolder(m_folder.string());
    dm.AvisosDoDiario();
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("O arquivo \"" + usedNumbersPath() + "\" estava danificado (", 0), 0u)
        << m_boxes.texts()[0];
    m_boxes.clear();
    dm.AvisosDoDiario();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
}
