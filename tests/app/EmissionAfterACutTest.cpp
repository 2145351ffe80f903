// The roads where the cashier or a fault does something slightly different after a power cut or
// at the end of a close: the purchase typed again by hand, a journal that cannot be written at the
// very end, a counter other tills moved meanwhile, an order that can be neither updated nor held,
// and a journal full of records nobody can settle. Each road ends with the jobs the service
// received, the NFC-e it holds for the purchase (never more than one), what the cashier was
// shown, and the counter, the orders and the print.

#include "EmissionTills.h"

#include "app/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace
{

const std::string kQuestion = "Esta venda tem produtos em comum com uma venda interrompida, a NFC-e 457 (R$ 37,80; "
                              "2 x CAFÉ TORRADO E MOÍDO 500G; ";

class AfterACut : public EmissionTills
{
protected:
    // The same coffee typed by hand at the catalogue's price, without the order.
    void coffeeByHand()
    {
        item(1001, "CAFÉ TORRADO E MOÍDO 500G", 2, 17.5);
        payment("DINHEIRO", 35, "01");
    }
    int listJobsLogged() const { return listJobs(); }
};

// Holds the journal's lock as another program would, from `take` until the test lets go.
class JournalHolder
{
public:
    explicit JournalHolder(const std::string &journal) : m_path(journal + ".lock") {}
    ~JournalHolder() { letGo(); }
    void take()
    {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    void letGo()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace

TEST_F(AfterACut, APurchaseRungUpAgainByHandIsAskedAboutBeforeASecondNFCe)
{
    // After the power cut the cashier types the same coffee by hand, at the catalogue's price and
    // without its order. Whatever became of the interrupted job, the sale that may be the same
    // purchase waits for a deliberate "another purchase": Enter and Esc send nothing.
    const struct Case {
        const char *what;
        const char *step;
        Json fault;
        bool authorised;
    } cases[] = {
        {"killed while its job was being authorised",
         "none",
         {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"hang", true}, {"hangFor", 30}},
         true},
        {"killed before its job reached the service", "recorded", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto reached = [&] { return c.authorised ? !sim.documents().empty() : stopped(); };
        ASSERT_NO_FATAL_FAILURE(tillCutAt(c.step, c.fault, reached));

        m_boxes.clear();
        m_boxes.answerQuestion(true); // the print, when there is one
        TFormPrincipal &win = open(false);
        if (c.authorised) {
            expectFreed();
            EXPECT_EQ(print->requests.size(), 1u);
        } else {
            // Back on the screen; the cashier does not trust it, cancels it and types it again.
            expectWaiting(false);
            m_boxes.clear();
            m_boxes.answerQuestion(true);
            press("F4");
            EXPECT_EQ(win.FStatus, app::ssLivre);
        }

        for (const char *key : {"Enter", "Esc"}) {
            SCOPED_TRACE(key);
            coffeeByHand();
            m_boxes.clear();
            confirmEmission();
            EXPECT_TRUE(jobNumbers().empty());
            ASSERT_EQ(m_boxes.boxes().size(), 1u) << ::testing::PrintToString(m_boxes.texts());
            EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Question);
            EXPECT_EQ(m_boxes.boxes()[0].byDefault, app::MessageBoxes::Answer::No);
            EXPECT_EQ(m_boxes.texts()[0].rfind(kQuestion + (c.authorised ? "emitida em " : "enviada em "), 0), 0u)
                << m_boxes.texts()[0];
            EXPECT_EQ(win.FStatus, app::ssRecebendo);
            m_boxes.clear();
            m_boxes.answerQuestion(true);
            press("Esc");
            EXPECT_EQ(win.FStatus, app::ssLivre);
        }
        EXPECT_EQ(sim.documents().size(), c.authorised ? 1u : 0u);
        EXPECT_EQ(saleNFCe(), c.authorised ? 1 : 0);
        EXPECT_EQ(counter(), c.authorised ? 457 : 456);
        EXPECT_EQ(order(501), c.authorised ? 457 : 0);
        EXPECT_EQ(records().size(), c.authorised ? 0u : 1u);
        if (!c.authorised) {
            // Had it been another purchase: it goes out past the number the interrupted sale holds,
            // and that sale's order stays with its record, not released with this NFC-e.
            coffeeByHand();
            m_boxes.clear();
            m_boxes.answerQuestion(true);
            confirmEmission();
            EXPECT_EQ(jobNumbers(), std::vector<int>{458});
            EXPECT_EQ(order(501), 0);
            ASSERT_EQ(records().size(), 1u);
            EXPECT_EQ(records()[0].orders, Strings{"501"});
            // Once answered, that interrupted sale asks no more.
            coffeeByHand();
            m_boxes.clear();
            confirmEmission();
            EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
            EXPECT_EQ(jobNumbers(), std::vector<int>{459});
        }
    }
}

TEST_F(AfterACut, ASaleClosedWhileTheJournalCannotBeWrittenStaysClosed)
{
    // The journal is locked by another program at the very end of the close: the sale's record
    // cannot be removed. It is never told as interrupted, never closes the next customer's sale
    // (the same goods), and goes quietly with the next write.
    TFormPrincipal &win = open();
    JournalHolder holder(usedNumbersPath());
    class LockingPrint : public RecordingPrint
    {
    public:
        LockingPrint(const PlatformSim &sim, JournalHolder &holder) : RecordingPrint(sim), m_holder(holder) {}
        void Imprimir(const std::string &key, const std::string &kind) override
        {
            RecordingPrint::Imprimir(key, kind);
            if (requests.size() == 1)
                m_holder.take();
        }

    private:
        JournalHolder &m_holder;
    } printer(sim, holder);
    win.SetPrintRequest(printer);
    const int saved = app::UsedNumbers::LockWaitMs;
    app::UsedNumbers::LockWaitMs = 200;
    coveredSale();
    win.FPedidos = {"501"};
    m_boxes.clear();
    confirmEmission();
    app::UsedNumbers::LockWaitMs = saved;
    holder.letGo();
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    EXPECT_NE(m_boxes.texts()[0].find("está travado por outro programa"), std::string::npos) << m_boxes.texts()[0];
    expectFreed();
    ASSERT_EQ(records().size(), 1u);

    // The next customer buys the same goods: no word of an interrupted sale, a job of its own.
    coveredSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(saleNFCe(), 2);
    EXPECT_EQ(counter(), 458);
    EXPECT_EQ(order(501), 457);
    ASSERT_EQ(printer.requests.size(), 2u);
    EXPECT_EQ(printer.requests[0].first, document(457)["key"]);
    EXPECT_EQ(printer.requests[1].first, document(458)["key"]);
    EXPECT_TRUE(records().empty());
    expectFreed();
}

TEST_F(AfterACut, TheCounterNeverMovesBack)
{
    // The sale waits on an unknown outcome while other tills close up to 460; its NFC-e 457 is
    // then found authorised. The counter stays at 460.
    TFormPrincipal &win = open();
    coveredSale();
    lostReply();
    confirmEmission();
    expectWaiting(false);
    {
        TdmPrincipalServices other;
        ASSERT_TRUE(other.GetConfig());
        ASSERT_TRUE(other.AtualizarNumero(460, 3));
    }
    ASSERT_EQ(counter(), 460);
    sim.clearLog();
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_TRUE(jobNumbers().empty());
    EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(counter(), 460);
    EXPECT_TRUE(patches().empty());
    EXPECT_EQ(print->requests.size(), 1u);
    expectFreed();
}

TEST_F(AfterACut, ARecordIsNotRemovedWhileItsOrderIsNeitherUpdatedNorHeld)
{
    // The order's update is refused and its hold cannot be written (the journal locked meanwhile):
    // the record, the last place that names the order, stays; the next emission finishes the
    // close and the order gets its NFC-e.
    TFormPrincipal &win = open();
    JournalHolder holder(usedNumbersPath());
    sim.force({{"service", "data"}, {"match", "pedidosmestre/501"}, {"status", 503}});
    const int saved = app::UsedNumbers::LockWaitMs;
    app::UsedNumbers::LockWaitMs = 200;
    std::atomic<bool> recorded = false;
    std::thread other([&] {
        for (int i = 0; i < 400 && !recorded; ++i) {
            if (!app::UsedNumbers(usedNumbersPath()).pending(Issuer).empty()) {
                holder.take();
                recorded = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    coveredSale();
    win.FPedidos = {"501"};
    m_boxes.clear();
    confirmEmission();
    other.join();
    app::UsedNumbers::LockWaitMs = saved;
    holder.letGo();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    ASSERT_FALSE(m_boxes.texts().empty());
    EXPECT_NE(m_boxes.texts().back().find("O registro da NFC-e 457 fica guardado até que o pedido seja atualizado."),
              std::string::npos)
        << m_boxes.texts().back();
    EXPECT_EQ(order(501), 0);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].orders, Strings{"501"});
    EXPECT_EQ(print->requests.size(), 1u);
    expectFreed();

    // The next emission (other goods) finishes that close: the order gets 457, the record goes,
    // and the sale is not told as an interrupted one.
    helmetSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(order(501), 457);
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(counter(), 458);
    EXPECT_TRUE(records().empty());
    expectFreed();
}

TEST_F(AfterACut, ManyUnsettledRecordsCostOneListCallPerMonthAndOneBox)
{
    // A hundred records of runs that ended, none of them at the service: the start looks them all
    // up with one list call and tells them in one box (the first sale comes back on the screen);
    // every later sale asks the list once more and tells nothing.
    open();
    app::UsedNumbers used(usedNumbersPath());
    const std::string run = "00112233445566778899aabbccddeeff";
    for (int n = 457; n < 557; ++n) {
        app::UsedNumbers::PendingJob job;
        job.run = run;
        job.sale = app::newSaleMark();
        job.cnpj = Issuer;
        job.number = n;
        job.attempts = {platform::now()};
        job.store = "lojanova";
        job.param = Json::parse(R"({"number":0,"products":[{"id":1001,"name":"CAFÉ","ammount":1,"price":18.9}],
            "payment":[{"payment":"fpDinheiro","value":18.9}]})");
        job.param["number"] = n;
        used.addPending(job);
    }
    sim.clearLog();
    m_boxes.clear();
    TFormPrincipal &win = open(false);
    EXPECT_EQ(listJobs(), 1);
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("A venda da NFC-e 457 ", 0), 0u);
    EXPECT_NE(m_boxes.texts()[0].find("A NFC-e 556 (R$ 18,90; 1 x CAFÉ; enviada em "), std::string::npos);
    expectWaiting(false);
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    press("F4");
    EXPECT_EQ(win.FStatus, app::ssLivre);

    for (int sale = 0; sale < 2; ++sale) {
        SCOPED_TRACE(sale);
        helmetSale();
        m_boxes.clear();
        confirmEmission();
        EXPECT_EQ(listJobs(), 1);
        EXPECT_EQ(jobNumbers(), std::vector<int>{557 + sale});
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        expectFreed();
    }
    EXPECT_EQ(records().size(), 100u);
}

TEST_F(AfterACut, ADownloadCutShortDecidesNothing)
{
    // The sale's job was authorised and its reply lost; the download of its NFC-e then loses its
    // end (a reply delimited by the connection's close). What did not read whole is a failed
    // lookup: nothing is sent, the cashier is told, and the whole download closes the sale.
    TFormPrincipal &win = open();
    app::UsedNumbers(usedNumbersPath()).rememberMarksKept(Issuer);
    coveredSale();
    win.FPedidos = {"501"};
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"drop", true}});
    confirmEmission();
    expectWaiting(false);
    const std::string xml = dm->BaixarXML(document(457)["key"]);
    const std::string unavailable = "Não foi possível consultar a NFC-e 457 no serviço de documentos fiscais: a "
                                    "situação dela continua desconhecida e nada foi enviado.\rMotivo: ";
    for (const char *before : {"</nfeProc>", "<protNFe", "<infAdic", "<det ", "</NFe>"}) {
        SCOPED_TRACE(before);
        const std::size_t cut = xml.find(before);
        ASSERT_NE(cut, std::string::npos);
        sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"closeAfter", cut}});
        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.texts().size(), 1u);
        EXPECT_EQ(m_boxes.texts()[0].rfind(unavailable, 0), 0u) << m_boxes.texts()[0];
        expectWaiting(false);
        EXPECT_TRUE(print->requests.empty());
    }
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
    EXPECT_EQ(sim.documents().size(), 1u);
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(counter(), 457);
    EXPECT_EQ(order(501), 457);
    ASSERT_EQ(print->requests.size(), 1u);
    EXPECT_EQ(print->requests[0].first, document(457)["key"]);
    expectFreed();
}
