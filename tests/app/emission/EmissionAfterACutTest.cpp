// The roads where the cashier or a fault does something slightly different after a power cut or
// at the end of a close: the purchase typed again by hand, a journal that cannot be written at the
// very end, a counter other tills moved meanwhile, an order that can be neither updated nor held,
// and a journal full of records nobody can settle. Each road ends with the jobs the service
// received, the NFC-e it holds for the purchase (never more than one), what the cashier was
// shown, and the counter, the orders and the print.

#include "EmissionTills.h"

#include "app/emission/RunLock.h"
#include "app/emission/SaleNFCeMatch.h"
#include "dataplatform/JsonText.h"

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

// Records the print requests as RecordingPrint does, and does `also` at each one: what another
// program does with the journal meanwhile.
class HoldingPrint : public RecordingPrint
{
public:
    HoldingPrint(const PlatformSim &sim, std::function<void(const HoldingPrint &)> also)
        : RecordingPrint(sim), m_also(std::move(also))
    {
    }
    void Imprimir(const std::string &key, const std::string &kind) override
    {
        RecordingPrint::Imprimir(key, kind);
        m_also(*this);
    }

private:
    std::function<void(const HoldingPrint &)> m_also;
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

// Takes the journal's lock through `holder`, as another program would, as soon as a sale's
// record is written: the close that follows finds the journal locked.
class TakeOnceRecorded
{
public:
    TakeOnceRecorded(JournalHolder &holder, const std::string &journal)
        : m_thread([this, &holder, journal] {
              for (int i = 0; i < 400 && !m_recorded; ++i) {
                  if (!app::UsedNumbers(journal).pending(Issuer).empty()) {
                      holder.take();
                      m_recorded = true;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~TakeOnceRecorded() { join(); }
    TakeOnceRecorded(const TakeOnceRecorded &) = delete;
    TakeOnceRecorded &operator=(const TakeOnceRecorded &) = delete;
    // Whether it took the lock.
    bool join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_recorded;
    }

private:
    std::atomic<bool> m_recorded = false;
    std::thread m_thread;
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
    HoldingPrint printer(sim, [&](const HoldingPrint &print) {
        if (print.requests.size() == 1)
            holder.take();
    });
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
    TakeOnceRecorded other(holder, usedNumbersPath());
    coveredSale();
    win.FPedidos = {"501"};
    m_boxes.clear();
    confirmEmission();
    const bool recorded = other.join();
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

TEST_F(AfterACut, ASaleBackOnTheScreenComesWithItsSellerAndCustomerAndSaysItIsOpen)
{
    // The sale's job never left, and its number went to another till meanwhile: its goods come
    // back as an open sale, with the seller and the customer it had, the band saying that a sale
    // is open. F3 goes on with that customer (its document on the customer page too), and the
    // sale gets one NFC-e of its own.
    Json sale = Json::parse(R"({"items":[{"codigo":1001,"descricao":"CAFÉ TORRADO E MOÍDO 500G","quantidade":2,
        "preco":18.9}],"pagamentos":[{"nome":"DINHEIRO","valor":37.8,"tp":"01"}],"pedidos":["501"],
        "vendedor":{"id":7,"nome":"7 - JOÃO DA SILVA"},
        "cliente":{"id":1,"cpfcnpj":"52998224725","nome":"JOSÉ DA CONCEIÇÃO"}})");
    const pid_t till = startTill("recorded", sale);
    ASSERT_TRUE(waitUntil([this] { return stopped(); }));
    powerCut(till);
    ASSERT_EQ(sim.otherSale({{"number", 457},
                             {"total", 10.0},
                             {"obs", app::observationWithMark("", app::newSaleMark())}})["stat"],
              100);

    m_boxes.clear();
    TFormPrincipal &win = open(false);
    EXPECT_EQ(win.FStatus, app::ssVenda);
    EXPECT_EQ(win.eDisplay->text().toStdString(), "VENDA EM ABERTO");
    EXPECT_EQ(win.FVendedor, 7);
    EXPECT_EQ(win.lbVendedor->text().toStdString(), "7 - JOÃO DA SILVA");
    EXPECT_EQ(win.FCliente->FID, 1);
    EXPECT_EQ(win.FCliente->FCPFCNPJ, "52998224725");
    EXPECT_EQ(win.eCliCPF->text().toStdString(), "52998224725");
    EXPECT_EQ(win.FPedidos, Strings{"501"});

    m_boxes.clear();
    app::guard([&] { win.FormKeyDown(Qt::Key_F3); });
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    payment("DINHEIRO", 37.8, "01");
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(saleNFCe("52998224725"), 1);
    EXPECT_EQ(order(501), 458);
    EXPECT_TRUE(records().empty());
    expectFreed();
}

TEST_F(AfterACut, ASaleClosedOnTheScreenWhoseOrderWaitedIsNotToldAsInterruptedAfterARestart)
{
    // The order's update is refused while another program holds the journal, so its hold cannot
    // be written then; by the print the journal is free again. The sale was closed on the screen:
    // after the program ends and starts again it is not told as an interrupted one, its DANFE is
    // not offered again, and its order gets the NFC-e with the next close.
    TFormPrincipal &win = open();
    JournalHolder holder(usedNumbersPath());
    HoldingPrint printer(sim, [&](const HoldingPrint &) { holder.letGo(); });
    win.SetPrintRequest(printer);
    sim.force({{"service", "data"}, {"match", "pedidosmestre/501"}, {"status", 503}});
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"delay", 0.3}});
    const int saved = app::UsedNumbers::LockWaitMs;
    app::UsedNumbers::LockWaitMs = 200;
    TakeOnceRecorded other(holder, usedNumbersPath());
    coveredSale();
    win.FPedidos = {"501"};
    confirmEmission();
    const bool recorded = other.join();
    app::UsedNumbers::LockWaitMs = saved;
    ASSERT_TRUE(recorded);
    EXPECT_EQ(printer.requests.size(), 1u);
    expectFreed();
    EXPECT_EQ(order(501), 0);

    endThisRun();
    m_boxes.clear();
    open(false);
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_TRUE(print->requests.empty());
    helmetSale();
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(order(501), 457);
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_TRUE(records().empty());
}

TEST_F(AfterACut, AYesToTheQuestionCountsOnlyOnceTheSaleHasItsNumber)
{
    // After a power cut the start closed the interrupted coffees with 457. The cashier types the
    // coffee by hand and says it is another purchase, but no number can be had: the purchase
    // typed again is asked again.
    ASSERT_NO_FATAL_FAILURE(tillCutAt(
        "none", {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"hang", true}, {"hangFor", 30}},
        [&] { return !sim.documents().empty(); }));
    m_boxes.answerQuestion(true); // the print
    TFormPrincipal &win = open(false);
    expectFreed();
    // The data service has lost the issuer's settings record, and the till remembers no number.
    const Json config = sim.table("suporte", "dfeconfig");
    sim.setTable("suporte", "dfeconfig", Json::array());
    {
        std::ifstream in(usedNumbersPath(), std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        in.close();
        Json journal = Json::parse(text.substr(text.find('\n') + 1));
        journal[Issuer].erase("nfce");
        remember(journal.dump());
    }

    coffeeByHand();
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    confirmEmission();
    ASSERT_EQ(m_boxes.boxes().size(), 2u) << ::testing::PrintToString(m_boxes.texts());
    EXPECT_EQ(m_boxes.texts()[0].rfind(kQuestion, 0), 0u);
    EXPECT_EQ(m_boxes.texts()[1].rfind("Não foi possível obter o número da NFC-e", 0), 0u) << m_boxes.texts()[1];
    EXPECT_TRUE(jobNumbers().empty());

    sim.setTable("suporte", "dfeconfig", config);
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    app::guard([&] { win.IniciarEmissao(); });
    ASSERT_FALSE(m_boxes.boxes().empty());
    EXPECT_EQ(m_boxes.boxes().size(), 1u) << ::testing::PrintToString(m_boxes.texts());
    EXPECT_EQ(m_boxes.texts()[0].rfind(kQuestion, 0), 0u) << m_boxes.texts()[0];
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(saleNFCe(), 1);
}

TEST_F(AfterACut, AClosedInterruptedSaleAsksOnlyUntilItsBound)
{
    // Interrupted sales closed at a start, as an earlier version kept them: one of two months ago
    // and one of today. A sale of the same goods asks only about today's.
    const auto closed = [](int number, platform::TDateTime sentAt) {
        return Json{{"cnpj", Issuer},
                    {"numero", number},
                    {"enviadaEm", dataplatform::isoDateTime(sentAt)},
                    {"chave", "35261211222333000181650010000004551000000001"},
                    {"descricao", "NFC-e " + std::to_string(number) + " (R$ 37,80; 2 x CAFÉ; emitida em 13/10 10:00)"},
                    {"produtos", {1001}},
                    {"imprimir", false}};
    };
    open();
    remember(Json{{Issuer, {{"nfce", 456}}},
                  {"vendasEncerradas", {closed(455, platform::now() - 62), closed(456, platform::now())}}}
                 .dump());
    open(false);
    coveredSale();
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    confirmEmission();
    ASSERT_FALSE(m_boxes.boxes().empty());
    EXPECT_EQ(m_boxes.texts()[0].rfind("Esta venda tem produtos em comum com uma venda interrompida, a NFC-e 456", 0),
              0u)
        << m_boxes.texts()[0];
    for (const std::string &text : m_boxes.texts())
        EXPECT_EQ(text.find("NFC-e 455"), std::string::npos) << text;
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
}

TEST_F(AfterACut, ASaleOfManyItemsIsNamedByItsFirstFewAndTheProductInCommon)
{
    // An interrupted sale of 60 items, authorised while the power went, is closed at the next
    // start. The box that tells it, and the question a sale with one of its products asks, name
    // its first five items and how many more, and the question names the product in common: no
    // box grows with the sale.
    Json sale = {{"pagamentos", Json::array()}, {"pedidos", {"501"}}, {"obs", "MUITOS"}};
    double total = 0;
    for (int i = 0; i < 60; ++i) {
        // A name of the layout's 120 characters is named by its first ones.
        const std::string name = "PRODUTO " + std::to_string(i) + (i == 1 ? std::string(110, 'X') : "");
        sale["items"].push_back({{"codigo", 3000 + i}, {"descricao", name}, {"quantidade", 1}, {"preco", 1.5}});
        total = app::addAmounts(total, 1.5);
    }
    sale["pagamentos"].push_back({{"nome", "DINHEIRO"}, {"valor", total}, {"tp", "01"}});
    startOver();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"hang", true}, {"hangFor", 30}});
    const pid_t till = startTill("none", sale);
    ASSERT_TRUE(waitUntil([&] { return !sim.documents().empty(); }));
    powerCut(till);
    sim.clearForced();

    m_boxes.clear();
    m_boxes.answerQuestion(false); // no print
    open(false);
    ASSERT_FALSE(m_boxes.texts().empty());
    const std::string told = m_boxes.texts()[0];
    EXPECT_NE(told.find("1 x PRODUTO 0, 1 x PRODUTO 1" + std::string(26, 'X') +
                        "…, 1 x PRODUTO 2, 1 x PRODUTO 3, 1 x PRODUTO 4 e mais 55 itens; "),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("PRODUTO 5,"), std::string::npos) << told;

    item(3042, "PRODUTO 42", 1, 1.5);
    item(2001, "CAPACETE", 1, 249.9);
    payment("DINHEIRO", 251.4, "01");
    m_boxes.clear();
    confirmEmission();
    ASSERT_FALSE(m_boxes.texts().empty());
    const std::string question = m_boxes.texts()[0];
    EXPECT_NE(question.find(" e mais 55 itens; emitida em "), std::string::npos) << question;
    EXPECT_NE(question.find("): PRODUTO 42.\r"), std::string::npos) << question;
    EXPECT_EQ(question.find("CAPACETE"), std::string::npos) << question;
    EXPECT_LT(question.size(), 600u) << question;
}
