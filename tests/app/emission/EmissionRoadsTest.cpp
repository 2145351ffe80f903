// The roads by which one sale could become two NFC-e, an invoiced order be offered again, or the
// till be blocked: a program killed (as a power cut does) at each step of a sale and started again
// on the same folder, a second till sharing the series, documents that are not what they seem,
// a damaged or locked journal. Each road ends with the jobs the service received, the NFC-e it
// holds for the sale (never more than one), what the cashier read, and the counter, the orders
// and the print.

#include "EmissionTills.h"
#include "tests/app/LiveRun.h"

#include "app/emission/RunLock.h"
#include "app/emission/SaleNFCeMatch.h"
#include "dataplatform/JsonText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{

// How the cashier is shown the interrupted sale of two coffees: number, total, items, then its time.
const std::string kInterrompida457 = "NFC-e 457 (R$ 37,80; 2 x CAFÉ TORRADO E MOÍDO 500G; ";
const std::string kEncerradaNoInicio = ") de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela.";
const std::string kJaAutorizada = "A NFC-e 457 já tinha sido autorizada para esta venda.";
// What No to the question says: where to look, and the keys for either answer.
const std::string kNaoEmitida457 =
    "Esta venda não foi emitida. Se ela for a mesma compra da NFC-e 457, confira essa NFC-e na lista de NFC-e (F7) "
    "e tecle F4 para cancelar esta venda. Se for outra compra, tecle Enter para emiti-la e responda Sim.";

class EmissionRoads : public EmissionTills
{
protected:
    // The cashier, not knowing, rings the same goods up again: the sale that has a product in
    // common with the interrupted one waits for a deliberate answer, and Enter sends nothing.
    void expectTheSamePurchaseAsksFirst()
    {
        coveredSale();
        m_boxes.clear();
        confirmEmission();
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.boxes().size(), 2u);
        EXPECT_EQ(m_boxes.boxes()[0].byDefault, app::MessageBoxes::Answer::No);
        EXPECT_EQ(m_boxes.texts()[0].rfind(
                      "Esta venda tem produtos em comum com uma venda interrompida, a " + kInterrompida457, 0),
                  0u)
            << m_boxes.texts()[0];
        // The shared product is named, and No says what to do next.
        EXPECT_NE(m_boxes.texts()[0].find("): CAFÉ TORRADO E MOÍDO 500G.\r"), std::string::npos) << m_boxes.texts()[0];
        EXPECT_EQ(m_boxes.texts()[1], kNaoEmitida457);
        EXPECT_EQ(sim.documents().size(), 1u);
    }
};

} // namespace

TEST_F(EmissionRoads, AProgramKilledAtAnyStepOfItsSaleLeavesOneNFCeAndItsOrderInvoicedOnce)
{
    struct Case {
        const char *what;
        const char *step;
        Json fault;
        std::function<bool()> killWhen;
        bool authorised; // the service had authorised the sale when the power went
    } cases[] = {
        {"before the job leaves", "recorded", nullptr, [this] { return stopped(); }, false},
        {"after it left, the service not acting",
         "none",
         {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"hang", true}, {"hangFor", 30}},
         [this] { return logged("nfce/CreateNFCe"); },
         false},
        {"after it left, the service authorising it",
         "none",
         {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"hang", true}, {"hangFor", 30}},
         [this] { return !sim.documents().empty(); },
         true},
        {"after the authorisation, before the counter update", "authorised", nullptr,
         [this] { return stopped(); }, true},
        {"during the order update",
         "none",
         {{"service", "data"}, {"match", "pedidosmestre/501"}, {"hang", true}, {"hangFor", 30}},
         [this] { return logged("pedidosmestre/501"); },
         true},
        {"during the print", "print", nullptr, [this] { return stopped(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(tillCutAt(c.step, c.fault, c.killWhen));
        // The record was written before the job left, with the sale's order, and is still there.
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records()[0].number, 457);
        EXPECT_EQ(records()[0].orders, Strings{"501"});
        EXPECT_EQ(sim.documents().size(), c.authorised ? 1u : 0u);
        const std::string sentBefore = c.authorised ? "" : "457";

        // The second start settles the interrupted sale before the first sale of the run.
        sim.clearLog();
        m_boxes.clear();
        if (c.authorised)
            m_boxes.answerQuestion(true); // the DANFE the power cut took
        TFormPrincipal &win = open(false);
        const Strings told = m_boxes.texts();
        ASSERT_FALSE(told.empty());
        if (c.authorised) {
            // Its close is finished and its DANFE printed: nothing is sent.
            EXPECT_TRUE(jobNumbers().empty());
            EXPECT_EQ(told[0].rfind("A " + kInterrompida457 + "emitida em ", 0), 0u) << told[0];
            EXPECT_NE(told[0].find(") de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela."),
                      std::string::npos)
                << told[0];
            ASSERT_EQ(told.size(), 2u);
            EXPECT_EQ(told[1], "Imprimir o DANFE da NFC-e 457 agora?");
            expectFreed();
        } else {
            // Back on the screen as it was sent, its number in doubt: the cashier never types it
            // again, and "Tentar Novamente" asks the list before 457 goes out.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].rfind("A venda da " + kInterrompida457 + "enviada em ", 0), 0u) << told[0];
            expectWaiting(false);
            EXPECT_EQ(win.FNCupom, 457);
            EXPECT_EQ(win.FPedidos, Strings{"501"});
            EXPECT_EQ(win.tbVenda.RecordCount(), 1);
            EXPECT_EQ(win.tbPagamentos.RecordCount(), 1);
            EXPECT_TRUE(jobNumbers().empty());
            press("Tentar Novamente");
            EXPECT_EQ(jobNumbers(), std::vector<int>{457});
            expectFreed();
        }
        expectClosedWith457();
        EXPECT_EQ(order(502), 0);
        if (c.authorised)
            expectTheSamePurchaseAsksFirst();
    }
}

TEST_F(EmissionRoads, AProgramKilledWhileItsStartSettlesTheJournalLeavesOneNFCeAndItsOrderInvoicedOnce)
{
    // The sale's program is killed, and so is the next start while it settles the record: in the
    // lookup, or in the close of the NFC-e it found. The start after that finishes the sale.
    const Json hangList = {{"service", "dfe"}, {"match", "nfce/ListXML"}, {"hang", true}, {"hangFor", 30}};
    const Json hangDownload = {{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"hang", true}, {"hangFor", 30}};
    const struct Case {
        const char *what;
        const char *saleStep; // where the sale's program was killed
        const char *startStep;
        Json fault;
        std::function<bool()> killWhen;
        bool authorised;
        bool closedBeforeTheCut = false; // the record went; only its print and its question were left
    } cases[] = {
        {"in the print the start offers", "authorised", "settling-print", nullptr, [this] { return stopped(); }, true,
         true},
        {"inside the list, the job never sent", "recorded", "none", hangList,
         [this] { return logged("nfce/ListXML"); }, false},
        {"inside the list, the NFC-e authorised", "authorised", "none", hangList,
         [this] { return logged("nfce/ListXML"); }, true},
        {"inside the download of the NFC-e", "authorised", "none", hangDownload,
         [this] { return logged("path=dfe"); }, true},
        {"in the close, the counter updated and the order not", "authorised", "settling", nullptr,
         [this] { return stopped(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        pid_t till = startTill(c.saleStep);
        ASSERT_TRUE(waitUntil([this] { return stopped(); }));
        powerCut(till);
        std::filesystem::remove(m_folder / "parado");
        ASSERT_EQ(records().size(), 1u);

        sim.clearLog();
        if (!c.fault.is_null())
            sim.force(c.fault);
        till = startTill(c.startStep);
        ASSERT_TRUE(waitUntil(c.killWhen));
        powerCut(till);
        sim.clearForced();
        ASSERT_EQ(records().size(), c.closedBeforeTheCut ? 0u : 1u);
        EXPECT_EQ(order(501), c.closedBeforeTheCut ? 457 : 0);

        m_boxes.clear();
        m_boxes.answerQuestion(true); // the print offered, when there is one
        TFormPrincipal &win = open(false);
        ASSERT_FALSE(m_boxes.texts().empty());
        // The DANFE the cut took is offered once, whatever step of the start the cut hit.
        const Strings shown = m_boxes.texts();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Imprimir o DANFE da NFC-e 457 agora?"), c.authorised ? 1 : 0)
            << ::testing::PrintToString(shown);
        if (c.closedBeforeTheCut) {
            // The journal still knows it: its DANFE is offered again, and the same goods ask.
            EXPECT_EQ(m_boxes.texts(), Strings{"Imprimir o DANFE da NFC-e 457 agora?"});
            EXPECT_EQ(win.FStatus, app::ssLivre);
            expectTheSamePurchaseAsksFirst();
        } else if (c.authorised) {
            EXPECT_NE(m_boxes.texts()[0].find(kEncerradaNoInicio), std::string::npos) << m_boxes.texts()[0];
            expectFreed();
            expectTheSamePurchaseAsksFirst();
        } else {
            EXPECT_EQ(m_boxes.texts()[0].rfind("A venda da " + kInterrompida457, 0), 0u) << m_boxes.texts()[0];
            expectWaiting(false);
            EXPECT_EQ(win.FNCupom, 457);
            press("Tentar Novamente");
            EXPECT_EQ(jobNumbers(), std::vector<int>{457});
            expectFreed();
        }
        expectClosedWith457();
    }
}

TEST_F(EmissionRoads, F2NamesTheOrdersItLeavesOutWithTheirNFCeAndWhy)
{
    // Another program in the folder waits on the outcome of its sale with order 501; an order
    // invoiced earlier whose update the data service has not taken is held (502); a sale with
    // order 509 was given up by its cashier. The list leaves out 501 and 502, naming each with its
    // NFC-e and why, in one box when it opens; 509 is free again.
    const std::string kInterrompida = "O pedido 501 não aparece na lista: ele está na NFC-e 457 de uma venda "
                                      "interrompida que ainda não foi encerrada, e essa NFC-e pode já ter sido "
                                      "autorizada.";
    const std::string kRetido = "O pedido 502 não aparece na lista: ele já foi faturado na NFC-e 455, e o serviço "
                                "de dados ainda não recebeu essa atualização.";
    const std::string otherProgram = "0123456789abcdef0123456789abcdef";
    const LiveRun alive(app::RunLock::folderFor(usedNumbersPath()), otherProgram);
    const auto record = [&](std::int32_t n, const std::string &run, const std::string &order) {
        app::UsedNumbers::PendingJob job;
        job.run = run;
        job.sale = app::newSaleMark();
        job.cnpj = Issuer;
        job.number = n;
        job.attempts = {platform::now()};
        job.store = "lojanova";
        job.orders = {order};
        job.param = Json::parse(R"({"products":[{"id":1001,"name":"CAFÉ","ammount":2,"price":18.9}],
            "payment":[{"payment":"fpDinheiro","value":37.8}]})");
        return job;
    };
    app::UsedNumbers used(usedNumbersPath());
    used.addPending(record(457, otherProgram, "501"));
    app::UsedNumbers::PendingJob givenUp = record(458, "fedcba9876543210fedcba9876543210", "509");
    givenUp.state = app::UsedNumbers::Stored::GivenUp;
    givenUp.givenUpAt = platform::now();
    used.addPending(givenUp);
    used.holdOrder({"lojanova", "502", 455});
    sim.force({{"service", "data"}, {"match", "pedidosmestre/502"}, {"status", 503}, {"times", 10}});
    Json orders = sim.table("lojanova", "viewpedidovarejo");
    Json extra = orders[0];
    extra["id"] = 509;
    orders.push_back(extra);
    sim.setTable("lojanova", "viewpedidovarejo", orders);

    TFormPrincipal &win = open(false);
    EXPECT_EQ(win.FStatus, app::ssLivre);
    m_boxes.clear();
    app::guard([&] { win.FormKeyDown(Qt::Key_F2); });
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPedidos);
    EXPECT_FALSE(dm->rvPedidos.Locate("id", {"501"}));
    EXPECT_FALSE(dm->rvPedidos.Locate("id", {"502"}));
    EXPECT_TRUE(dm->rvPedidos.Locate("id", {"509"}));
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Message);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
    EXPECT_EQ(m_boxes.texts()[0], kInterrompida + "\r" + kRetido +
                                      "\rConfira a lista de NFC-e (F7) antes de registrar à mão os itens desses "
                                      "pedidos.");
    press("Esc");

    // The hold is let go (its update was taken): only the other program's order is named.
    used.releaseOrder("lojanova", "502");
    m_boxes.clear();
    app::guard([&] { win.FormKeyDown(Qt::Key_F2); });
    EXPECT_TRUE(dm->rvPedidos.Locate("id", {"502"}));
    EXPECT_FALSE(dm->rvPedidos.Locate("id", {"501"}));
    EXPECT_EQ(m_boxes.texts(), Strings{kInterrompida + "\rConfira a lista de NFC-e (F7) antes de registrar à "
                                                       "mão os itens desse pedido."});
    press("Esc");

    // Nothing was sent, nothing invoiced: the boxes only told.
    EXPECT_TRUE(sim.documents().empty());
    EXPECT_EQ(order(501), 0);
    EXPECT_EQ(order(502), 0);
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(win.FStatus, app::ssLivre);
}

TEST_F(EmissionRoads, AnInterruptedSaleFoundAuthorisedIsClosedAndADifferentSaleGoesOn)
{
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"hang", true}, {"hangFor", 30}});
    const pid_t till = startTill("none");
    ASSERT_TRUE(waitUntil([&] { return !sim.documents().empty(); }));
    powerCut(till);

    // The next start closes the interrupted sale (counter, order); the cashier reads it and
    // declines its print (Esc).
    m_boxes.clear();
    TFormPrincipal &win = open(false);
    ASSERT_EQ(m_boxes.texts().size(), 2u);
    EXPECT_NE(m_boxes.texts()[0].find(") de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela."),
              std::string::npos)
        << m_boxes.texts()[0];
    EXPECT_EQ(m_boxes.texts()[1], "Imprimir o DANFE da NFC-e 457 agora?");
    EXPECT_EQ(order(501), 457);
    EXPECT_EQ(counter(), 457);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(print->requests.empty());

    // Other goods, nothing in common with it: no question, and the sale goes out as 458.
    helmetSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_TRUE(m_boxes.texts().empty());
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(sim.documents().size(), 2u);
    EXPECT_EQ(counter(), 458);
    ASSERT_EQ(print->requests.size(), 1u);
    EXPECT_EQ(print->requests[0].first, document(458)["key"]);
    EXPECT_EQ(win.FStatus, app::ssLivre);
}

TEST_F(EmissionRoads, ARecordWhoseRunsLockIsFreeIsInterruptedWhateverItsProcessId)
{
    // After a reboot, or in a container, the process id a record names may belong to a live
    // process, pid 1 or the new run itself. Its run's lock is free: the next start settles the
    // record, closing it with the NFC-e its job became (one written by an earlier version of the
    // program, without a mark: its content is all there is to go by).
    const Json job = Json::parse(R"({"number":457,"lot":0,"natureOperation":{"id":0,"name":"VENDA"},
        "customer":{"corporateCode":"","name":""},
        "products":[{"id":1001,"eAN":"","name":"CAFÉ","nCM":"09012100","cFOP":"5102","unity":"UN","ammount":2,
                     "price":18.9,"cEST":"","cST":"00","iCMS":0,"origin":0}],
        "payment":[{"payment":"fpDinheiro","value":37.8,"int":"tiNaoInformado","cNPJ":"","band":"bcVisa","aut":""}],
        "obs":"","enterprise":"lojanova"})");
    const std::string self = std::to_string(::getpid());
    const struct Case {
        const char *what;
        std::string record;
    } cases[] = {
        {"an earlier version's record naming pid 1",
         R"({"pendentes":[{"cnpj":"11222333000181","numero":457,"enviadaEm":"NOW","execucao":"1-42","pid":1,"param":)" +
             job.dump() + "}]}"},
        {"an earlier version's record naming this very process",
         R"({"pendentes":[{"cnpj":"11222333000181","numero":457,"enviadaEm":"NOW","execucao":")" + self +
             R"(-42","pid":)" + self + R"(,"param":)" + job.dump() + "}]}"},
        {"a record whose run's lock file is there, free",
         R"({"pendentes":[{"execucao":"00112233445566778899aabbccddeeff","venda":"","cnpj":"11222333000181",)"
         R"("numero":457,"tentativas":["NOW"],"loja":"lojanova","pedidos":["501"],"param":)" +
             job.dump() + "}]}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        forgetUsedNumbers();
        std::string text = c.record;
        text.replace(text.find("NOW"), 3, dataplatform::isoDateTime(platform::now()));
        remember(text);
        const std::string runs = app::RunLock::folderFor(usedNumbersPath());
        std::filesystem::create_directories(runs);
        std::ofstream(runs + "/00112233445566778899aabbccddeeff.lock") << "";
        // The job had been authorised, without this program's mark.
        ASSERT_EQ(sim.otherSale({{"number", 457}, {"total", 18.9}, {"products", {{{"ammount", 2}}}},
                                 {"payment", {{{"value", 37.8}}}}})["stat"],
                  100);
        sim.clearLog();
        m_boxes.clear();
        m_boxes.answerQuestion(true);
        open(false);
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.texts().size(), 2u);
        EXPECT_NE(m_boxes.texts()[0].find(kEncerradaNoInicio), std::string::npos) << m_boxes.texts()[0];
        EXPECT_EQ(sim.documents().size(), 1u);
        EXPECT_EQ(counter(), 457);
        ASSERT_EQ(print->requests.size(), 1u);
        EXPECT_EQ(print->requests[0].first, document(457)["key"]);
        EXPECT_TRUE(records().empty());
        expectFreed();
    }
}

TEST_F(EmissionRoads, AnInterruptedJobStillInProcessOrListedLateIsNeverIssuedTwice)
{
    // The killed run's job is still being processed, or the list lags: the next start finds 457
    // absent and puts the sale back on the screen with 457 in doubt. 457 goes out again for it
    // alone, is told taken and stops; once the list shows the sale's NFC-e, the sale is closed with
    // it.
    const struct Case {
        const char *what;
        Json fault;
        bool slow;
    } cases[] = {
        {"still in process", {{"slow", 3}}, true},
        {"listed late", {{"process", true}, {"hang", true}, {"hangFor", 30}, {"listAfter", 3}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        Json fault = c.fault;
        fault["service"] = "dfe";
        fault["match"] = "nfce/CreateNFCe";
        sim.force(fault);
        const pid_t till = startTill("none");
        // A slow job is logged only once the service is done with it: the power goes while the
        // service works, soon after the job was recorded and left.
        if (c.slow) {
            ASSERT_TRUE(waitUntil([&] { return !records().empty(); }));
            QThread::msleep(500);
        } else {
            ASSERT_TRUE(waitUntil([&] { return logged("nfce/CreateNFCe"); }));
        }
        powerCut(till);

        m_boxes.clear();
        TFormPrincipal &win = open(false);
        ASSERT_EQ(m_boxes.texts().size(), 1u);
        EXPECT_EQ(m_boxes.texts()[0].rfind("A venda da " + kInterrompida457, 0), 0u) << m_boxes.texts()[0];
        expectWaiting(false);
        EXPECT_EQ(win.FNCupom, 457);

        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(jobNumbers(), std::vector<int>{457});
        ASSERT_EQ(m_boxes.texts().size(), 1u) << ::testing::PrintToString(m_boxes.texts());
        EXPECT_EQ(m_boxes.texts()[0], "A NFC-e 457 consta como usada no serviço, mas ainda não aparece na lista de "
                                      "NFC-e: pode ser desta venda. Aguarde e clique em Tentar Novamente, ou confira a "
                                      "lista (F7).");
        expectWaiting(false);
        EXPECT_TRUE(print->requests.empty());

        ASSERT_TRUE(waitUntil([&] { return !sim.documents().empty(); }));
        m_boxes.clear();
        sim.clearLog();
        win.btNovamente->click();
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.texts().size(), 1u);
        EXPECT_EQ(m_boxes.texts()[0], kJaAutorizada);
        expectClosedWith457();
        expectFreed();
    }
}

TEST_F(EmissionRoads, WhatIsNotProvenThisSalesAuthorisedNFCeStopsAndTells)
{
    // The sale's job was processed and its reply lost; what the lookup finds then is not a valid
    // NFC-e of this sale, or not provably one: nothing is sent, nothing printed, and the cashier
    // reads why.
    const struct Case {
        const char *what;
        std::function<void()> meanwhile;
        std::string said; // the start of the box
        bool cancelled;
    } cases[] = {
        {"a download that answers another document",
         [this] {
             sim.otherSale(9000, 5.0);
             sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"serveOther", true}});
         },
         "Não foi possível consultar a NFC-e 457 no serviço de documentos fiscais: a situação dela continua "
         "desconhecida e nada foi enviado.\rMotivo: o XML baixado para a NFC-e 457 (chave ",
         false},
        {"cancelled at the service meanwhile", [this] { sim.cancelDocument(457); },
         "A NFC-e 457 desta venda foi cancelada no serviço de documentos fiscais (chave ", true},
        {"cancelled, the list not saying so yet",
         [this] {
             sim.cancelDocument(457);
             sim.force({{"service", "dfe"},
                          {"match", "nfce/ListXML"},
                          {"entryFields", {{"status", "Autorizado o uso da NF-e"}}}});
         },
         "A NFC-e 457 desta venda foi cancelada no serviço de documentos fiscais (chave ", true},
        {"cancelled, the list saying so before its events do",
         [this] {
             sim.cancelDocument(457);
             const Json none = {
                 {"stat", 100}, {"motive", "0 evento(s) encontrado(s)"}, {"list", Json::array()}};
             sim.force({{"service", "dfe"}, {"match", "nfce/ListEventXML"}, {"json", none}});
         },
         "A NFC-e 457 desta venda foi cancelada no serviço de documentos fiscais (chave ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        win.FPedidos = {"501"};
        lostReply();
        confirmEmission();
        c.meanwhile();
        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.texts().size(), 1u);
        EXPECT_EQ(m_boxes.texts()[0].rfind(c.said, 0), 0u) << m_boxes.texts()[0];
        expectWaiting(false);
        EXPECT_TRUE(print->requests.empty());
        EXPECT_EQ(order(501), 0);
        EXPECT_EQ(counter(), 456);
        if (!c.cancelled) {
            // Once the download answers right, the sale ends with its own NFC-e.
            m_boxes.clear();
            win.btNovamente->click();
            EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
            ASSERT_EQ(print->requests.size(), 1u);
            EXPECT_EQ(print->requests[0].first, document(457)["key"]);
            EXPECT_EQ(order(501), 457);
            expectFreed();
            continue;
        }
        // A cancelled NFC-e is no document of the sale and no risk: the plain question, and the
        // number is settled; the goods may be sold again, as 458.
        m_boxes.clear();
        m_boxes.answerQuestion(true);
        press("F4");
        EXPECT_EQ(lastBox(), "Confirma o cancelamento da venda?");
        EXPECT_EQ(win.FStatus, app::ssLivre);
        EXPECT_TRUE(records().empty());
        coveredSale();
        m_boxes.clear();
        confirmEmission();
        EXPECT_EQ(jobNumbers(), std::vector<int>{458});
        EXPECT_TRUE(print->requests.size() == 1u && print->requests[0].first == document(458)["key"]);
        expectFreed();
    }
}

TEST_F(EmissionRoads, ThisSalesNFCeWithoutItsProtocolYetIsNeverTakenForAnotherSales)
{
    // Contingency: the service stored the sale's NFC-e without its protocol; its reply was lost,
    // or said the job is still in process. The NFC-e carries the sale's mark: nothing is sent, the
    // cashier waits.
    const struct Case {
        const char *what;
        Json fault;
        std::string first; // the start of what the cashier reads first
    } cases[] = {
        {"reply lost", {{"process", true}, {"drop", true}, {"noProtocol", true}}, kDesconhecido},
        {"reply \"in process\"", {{"noProtocol", true}},
         std::string(kDesconhecido) + "105 - Lote em processamento"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        Json fault = c.fault;
        fault["service"] = "dfe";
        fault["match"] = "nfce/CreateNFCe";
        sim.force(fault);
        m_boxes.clear();
        confirmEmission();
        ASSERT_EQ(m_boxes.texts().size(), 1u);
        EXPECT_EQ(m_boxes.texts()[0].rfind(c.first, 0), 0u) << m_boxes.texts()[0];
        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_TRUE(jobNumbers().empty());
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 desta venda está no serviço de documentos fiscais sem o "
                                           "protocolo de autorização: ela ainda pode ser autorizada, e nada foi "
                                           "enviado. Aguarde e clique em Tentar Novamente, ou confira a lista (F7)."});
        expectWaiting(false);
        EXPECT_TRUE(print->requests.empty());
        EXPECT_TRUE(patches().empty());
        EXPECT_EQ(counter(), 456);
        EXPECT_EQ(sim.documents().size(), 1u);
        // Giving it up is a risk, and its record stays.
        m_boxes.clear();
        m_boxes.answerQuestion(false);
        press("F4");
        EXPECT_NE(lastBox().find("pode ter sido autorizada"), std::string::npos);
        EXPECT_EQ(records().size(), 1u);
    }
}

TEST_F(EmissionRoads, ANumberTakenButNeverListedDoesNotBlockTheTill)
{
    // After an unknown outcome the service answers "taken" for 457 and its list never shows it
    // (a document the list does not show, or a till clock more than a month off). The
    // sale whose job ended unknown keeps the stop; other sales move on.
    const struct Case {
        const char *what;
        Json fault;
        bool clockOff;
    } cases[] = {
        {"a document the list never shows", {{"unlisted", true}}, false},
        {"the till's clock more than a month off", Json::object(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        if (c.clockOff) {
            sim.setClock("2026-11-30T10:00:00");
            win.SetClock([] { return platform::encodeDateTime(2027, 2, 2, 10, 0, 0); });
        }
        coveredSale();
        win.FPedidos = {"501"};
        lostReply(c.fault);
        confirmEmission();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 consta como usada no serviço, mas ainda não aparece na lista de "
                                           "NFC-e: pode ser desta venda. Aguarde e clique em Tentar Novamente, ou "
                                           "confira a lista (F7)."});
        // Its way out: the risk question's cancel; its record stays.
        m_boxes.clear();
        m_boxes.answerQuestion(true);
        press("F4");
        EXPECT_NE(lastBox().find("pode ter sido autorizada"), std::string::npos);
        EXPECT_EQ(win.FStatus, app::ssLivre);
        ASSERT_EQ(records().size(), 1u);

        // Given up, it is only watched: other sales go out past it, told nothing, and ask no list.
        expectOtherGoodsGoOutAs({458, 459});
        // The cashier's cancel is final: the order of the sale given up is free again.
        EXPECT_EQ(order(501), 0);
        EXPECT_EQ(dm->PedidoRetido("501"), 0);
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records()[0].state, app::UsedNumbers::Stored::GivenUp);
    }
}

TEST_F(EmissionRoads, ADamagedJournalIsMovedAsideAndTheCashierTold)
{
    open();
    app::UsedNumbers used(usedNumbersPath());
    used.record(Issuer, 470);
    used.holdOrder({"lojanova", "502", 470});
    std::ifstream in(usedNumbersPath(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    in.close();
    bytes[bytes.find("470")] = '9'; // a number changed, the file still JSON
    remember(bytes);

    coveredSale();
    m_boxes.clear();
    confirmEmission();
    // The emission goes on from the data service's counter.
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    std::string aside;
    for (const auto &entry : std::filesystem::directory_iterator(m_folder))
        if (entry.path().filename().string().rfind("NFCeNumeros.json.danificado-", 0) == 0)
            aside = entry.path().string();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(m_boxes.texts()[0], "O arquivo \"" + usedNumbersPath() +
                                      "\" estava danificado (o conteúdo não confere com a soma de verificação) e foi "
                                      "guardado como \"" + aside +
                                      "\". Os números de NFC-e, as vendas em andamento e os pedidos retidos que ele "
                                      "registrava não foram lidos: confira a lista de NFC-e (F7).");
    std::ifstream kept(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);
    EXPECT_EQ(used.highest(Issuer), 457);
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(counter(), 457);
    ASSERT_EQ(print->requests.size(), 1u);
    EXPECT_EQ(print->requests[0].first, document(457)["key"]);
    expectFreed();
}

TEST_F(EmissionRoads, AJournalLockedByAnotherProgramSendsNothingAndSaysWhichFile)
{
    TFormPrincipal &win = open();
    remember(R"({"11222333000181":{"nfce":456}})");
    const int fd = ::open((usedNumbersPath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const int saved = app::UsedNumbers::LockWaitMs;
    app::UsedNumbers::LockWaitMs = 300;
    coveredSale();
    m_boxes.clear();
    confirmEmission();
    app::UsedNumbers::LockWaitMs = saved;
    EXPECT_TRUE(jobNumbers().empty());
    EXPECT_EQ(m_boxes.texts(),
              Strings{"A NFC-e 457 não foi enviada: não foi possível registrar o envio no arquivo de números usados.\r"
                      "Motivo: O arquivo \"" + usedNumbersPath() + "\" está travado por outro programa (\"" +
                      usedNumbersPath() + ".lock\") e não foi liberado em 1 segundo."});
    expectWaiting(false);

    EXPECT_TRUE(records().empty());

    // Let go: "Tentar Novamente" sends it.
    ::close(fd);
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(counter(), 457);
    EXPECT_EQ(print->requests.size(), 1u);
    EXPECT_TRUE(records().empty());
    expectFreed();
}

TEST_F(EmissionRoads, NoJobLeavesUnrecordedAndNoRecordGoesWhileAJobMayBeAuthorised)
{
    // A journal that cannot be written (something else in its place): the job does not leave.
    TFormPrincipal &win = open();
    std::filesystem::create_directory(usedNumbersPath());
    coveredSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_TRUE(jobNumbers().empty());
    ASSERT_FALSE(m_boxes.texts().empty());
    EXPECT_EQ(m_boxes.texts().back().rfind("A NFC-e 457 não foi enviada: não foi possível registrar o envio no "
                                           "arquivo de números usados.\rMotivo: ",
                                           0),
              0u)
        << m_boxes.texts().back();
    std::filesystem::remove(usedNumbersPath());

    // A job ends unknown, the next one is refused: the first may still have been authorised, so
    // the record stays, with both times it left, and the cashier reads so.
    m_boxes.answerQuestion(true);
    press("Esc");
    coveredSale();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"drop", true}});
    confirmEmission();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"stat", 539}, {"motive", "Rejeição"}});
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_EQ(m_boxes.texts(), Strings{"Não foi possível emitir a NFC-e 457.\rMotivo: 539 - Rejeição\rUm envio "
                                       "anterior desta venda teve resultado desconhecido: a NFC-e 457 pode ter sido "
                                       "autorizada. Clique em Tentar Novamente para consultá-la."});
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].attempts.size(), 2u);
}

TEST_F(EmissionRoads, ASaleWritesItsJournalTwiceBeforeTheJobAndAfterTheClose)
{
    // The happy path's cost: the record before the job leaves, and the close's change. Every
    // write renames a temporary file of its own over the journal, which the folder's watch sees
    // (by the temporary names: the kernel folds repeated events of one name into one).
    open();
    remember(R"({"11222333000181":{"nfce":456}})");
    coveredSale();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, m_folder.c_str(), IN_MOVED_FROM), 0);
    const std::string temporary = std::string(".") + app::UsedNumbers::FileName + ".";
    confirmEmission();
    expectFreed();
    int writes = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            writes += event->len > 0 && std::string(event->name).rfind(temporary, 0) == 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(writes, 2);
}
