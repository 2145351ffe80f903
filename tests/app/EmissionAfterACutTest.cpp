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
    // The till is killed while its job is being authorised; the next start closes the sale with
    // its NFC-e. The cashier then types the same coffee by hand, at the catalogue's price and
    // without its order: the sale waits for a deliberate "another purchase" (Enter and Esc send
    // nothing, and say what to do next), and a Yes lets it go out as 458.
    const auto reached = [&] { return !sim.documents().empty(); };
    ASSERT_NO_FATAL_FAILURE(tillCutAt(
        "none", {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"hang", true}, {"hangFor", 30}},
        reached));

    m_boxes.clear();
    m_boxes.answerQuestion(true); // the print
    TFormPrincipal &win = open(false);
    expectFreed();
    EXPECT_EQ(print->requests.size(), 1u);

    for (const char *key : {"Enter", "Esc"}) {
        SCOPED_TRACE(key);
        coffeeByHand();
        m_boxes.clear();
        confirmEmission();
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.boxes().size(), 2u) << ::testing::PrintToString(m_boxes.texts());
        EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Question);
        EXPECT_EQ(m_boxes.boxes()[0].byDefault, app::MessageBoxes::Answer::No);
        EXPECT_EQ(m_boxes.texts()[0].rfind(kQuestion + "emitida em ", 0), 0u) << m_boxes.texts()[0];
        EXPECT_EQ(m_boxes.boxes()[1].kind, app::ScriptedMessageBoxes::Kind::Message);
        EXPECT_NE(m_boxes.texts()[1].find("tecle F4 para cancelar esta venda"), std::string::npos);
        EXPECT_EQ(win.FStatus, app::ssRecebendo);
        m_boxes.clear();
        m_boxes.answerQuestion(true);
        press("Esc");
        EXPECT_EQ(win.FStatus, app::ssLivre);
    }
    EXPECT_EQ(sim.documents().size(), 1u);
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(counter(), 457);
    EXPECT_EQ(order(501), 457);
    EXPECT_TRUE(records().empty());

    // Another purchase after all: Yes, and it goes out as 458; that interrupted sale asks no more.
    coffeeByHand();
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_TRUE(closedRecords().empty());
    coffeeByHand();
    m_boxes.clear();
    confirmEmission();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(jobNumbers(), std::vector<int>{459});
    EXPECT_EQ(order(501), 457);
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
    // The file still holds the record; this run knows the sale closed.
    EXPECT_EQ(recordsInTheFile(), 1u);
    EXPECT_TRUE(records().empty());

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
    EXPECT_EQ(recordsInTheFile(), 0u);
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
    ASSERT_EQ(m_boxes.texts().size(), 2u);
    EXPECT_NE(m_boxes.texts()[0].find("O registro da NFC-e 457 fica guardado até que o pedido seja atualizado."),
              std::string::npos)
        << m_boxes.texts()[0];
    EXPECT_NE(m_boxes.texts()[1].find("está travado por outro programa"), std::string::npos) << m_boxes.texts()[1];
    EXPECT_EQ(order(501), 0);
    // The file's record is still the one place that names the order.
    EXPECT_EQ(recordsInTheFile(), 1u);
    EXPECT_EQ(app::UsedNumbers(usedNumbersPath()).read().heldOrders("lojanova").size(), 1u);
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
    EXPECT_EQ(recordsInTheFile(), 0u);
    expectFreed();
}

TEST_F(AfterACut, ManyInterruptedSalesComeBackOneAtATimeTheNewestFirst)
{
    // A hundred records of runs that ended, none of them at the service: the start looks them all
    // up with one list call per month (the attempts' month, the one before and the one after)
    // and puts back the newest, in one box that names it alone and says how many wait. Each
    // cancel brings the next back, told the same way.
    open();
    app::UsedNumbers used(usedNumbersPath());
    const std::string run = "00112233445566778899aabbccddeeff";
    for (int n = 457; n < 557; ++n) {
        app::UsedNumbers::PendingJob job;
        job.run = run;
        job.sale = app::newSaleMark();
        job.cnpj = Issuer;
        job.number = n;
        job.attempts = {platform::now() - (557 - n) / 86400.0};
        job.store = "lojanova";
        job.param = Json::parse(R"({"number":0,"products":[{"id":1001,"name":"CAFÉ","ammount":1,"price":18.9}],
            "payment":[{"payment":"fpDinheiro","value":18.9}]})");
        job.param["number"] = n;
        used.addPending(job);
    }
    sim.clearLog();
    m_boxes.clear();
    TFormPrincipal &win = open(false);
    EXPECT_EQ(listJobs(), 3);
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("A venda da NFC-e 556 (R$ 18,90; 1 x CAFÉ; enviada em ", 0), 0u)
        << m_boxes.texts()[0];
    EXPECT_NE(m_boxes.texts()[0].find("\r\rHá mais 99 vendas interrompidas: cada uma volta para a tela, a mais recente "
                                      "primeiro, quando esta for emitida ou cancelada."),
              std::string::npos);
    EXPECT_EQ(m_boxes.texts()[0].find("NFC-e 555"), std::string::npos);
    expectWaiting(false);
    EXPECT_EQ(win.FNCupom, 556);

    for (int next = 555; next > 552; --next) {
        SCOPED_TRACE(next);
        sim.clearLog();
        m_boxes.clear();
        m_boxes.answerQuestion(true);
        press("F4");
        EXPECT_EQ(listJobs(), 3) << "the cancel looks the sale's number up once more";
        ASSERT_EQ(m_boxes.boxes().size(), 2u);
        EXPECT_EQ(m_boxes.texts()[1].rfind("A venda da NFC-e " + std::to_string(next) + " ", 0), 0u)
            << m_boxes.texts()[1];
        expectWaiting(false);
        EXPECT_EQ(win.FNCupom, next);
    }
    EXPECT_TRUE(jobNumbers().empty());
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
