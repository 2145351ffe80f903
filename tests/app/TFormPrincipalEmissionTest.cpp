#include "EmissionTesting.h"
#include "PreviewCloser.h"

#include "app/emission/RunLock.h"
#include "app/emission/TillClock.h"
#include "fiscal/FisDFeUtil.h"
#include "platform/DateFormat.h"

namespace
{

// What the cashier reads on leaving the page of an authorised sale whose print failed.
constexpr const char *kAutorizadaValida =
    "A NFC-e 457 desta venda está autorizada e continua válida: a venda foi encerrada, e não cancelada. A NFC-e "
    "pode ser impressa pela lista de NFC-e (F7).";

} // namespace

TEST_F(Emission, TheEmissionPageAndItsButtons)
{
    TFormPrincipal &win = open();
    QWidget *page = win.pPrincipal->widget(TFormPrincipal::pgEmissaoDFe);
    EXPECT_EQ(page->objectName().toStdString(), "EmissaoDFe");
    EXPECT_EQ(win.btImprimir->text().toStdString(), "Imprimir");
    EXPECT_EQ(win.Button3->text().toStdString(), "Cancelar");
    EXPECT_EQ(win.btNovamente->text().toStdString(), "Tentar Novamente");
    for (QPushButton *b : {win.btImprimir, win.Button3, win.btNovamente})
        EXPECT_EQ(b->parentWidget(), page);
    // Nothing was authorised yet: there is nothing to print.
    EXPECT_FALSE(win.btImprimir->isEnabled());

    // "Cancelar" has no action: the sale waits as it was.
    coveredSale();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"stat", 539}, {"motive", "Rejeição"}});
    confirmEmission();
    m_boxes.clear();
    win.Button3->click();
    EXPECT_TRUE(m_boxes.boxes().empty());
    expectWaiting(false);
    EXPECT_EQ(jobs().size(), 1u);
}

TEST_F(Emission, ANumberAlreadyUsedMovesOnToTheNextOne)
{
    for (const int taken : {204, 218}) {
        SCOPED_TRACE(taken);
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        win.eObs->setText(QStringLiteral("VOLTE SEMPRE"));
        sim.force({{"service", "dfe"},
                   {"match", "nfce/CreateNFCe"},
                   {"stat", taken},
                   {"motive", "Rejeição: Duplicidade de NF-e"}});
        DisplayRecorder display(win.eDisplay);
        confirmEmission();
        QApplication::processEvents();

        EXPECT_EQ(display.shown,
                  (Strings{"EMITINDO NFC-e 457", "NFC-e 457 NÃO DISPONÍVEL! TENTANDO PRÓXIMO NÚMERO!",
                           "EMITINDO NFC-e 458", "NFC-e 458   AUTORIZADA", "CAIXA LIVRE"}));
        EXPECT_EQ(jobNumbers(), (std::vector<int>{457, 458}));
        // Each run reads the sale again: the second job carries the same sale.
        const Json sent = jobs();
        ASSERT_EQ(sent.size(), 2u);
        for (const char *k : {"products", "payment", "customer", "obs"})
            EXPECT_EQ(sent[0][k], sent[1][k]) << k;
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();

        const Json doc = document(458);
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["status"], "authorised");
        EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":458})"}));
        ASSERT_EQ(print->requests.size(), 1u);
        EXPECT_EQ(print->requests[0], (std::pair<std::string, std::string>{doc["key"], "DANFE"}));
        expectFreed();
        // The observation stays for the next sale.
        EXPECT_EQ(win.eObs->text().toStdString(), "VOLTE SEMPRE");
    }
}

// A reply "100" counts only with the key of the sale's own NFC-e: its state, the issuer's CNPJ, model
// 65, the series and the number, with its check digit. Another NFC-e's key, another issuer's, none
// at all or a text that is no key proves nothing, whether or not the service acted on the job: the
// sale stays in doubt with nothing updated or printed, as after a lost reply, and "Tentar
// Novamente" lets the list settle it. The sale ends with its own NFC-e, never closed with another
// key, and no other NFC-e is printed.
TEST_F(Emission, AnAuthorisationCountsOnlyWithTheSalesOwnKey)
{
    const struct Case {
        const char *what;
        std::function<std::string()> key;
    } cases[] = {
        {"another NFC-e's key", [this] { return sim.otherSale(500, 9.99)["key"].get<std::string>(); }},
        {"another issuer's key",
         [] {
             return fiscal::FisDFeUtil::GerarChaveAcesso(35, platform::now(), "44555666000181", 1, 457, 1,
                                                         12345678, 65);
         }},
        {"no key", [] { return std::string(); }},
        {"a text that is no key", [] { return std::string("x"); }},
    };
    for (const Case &c : cases) {
        for (const bool acted : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (acted ? ", the service having authorised the sale" : ", nothing done"));
            sim.reset();
            TFormPrincipal &win = open();
            coveredSale();
            win.FPedidos = {"501"};
            const std::string key = c.key();
            sim.force({{"service", "dfe"},
                       {"match", "nfce/CreateNFCe"},
                       {"process", acted},
                       {"stat", 100},
                       {"motive", "Autorizado o uso da NF-e"},
                       {"key", key}});
            m_boxes.clear();
            confirmEmission();
            EXPECT_EQ(m_boxes.texts(), Strings{std::string(kDesconhecido) + "100 - Autorizado o uso da NF-e" +
                                               (key.empty() ? " (a resposta não traz a chave de acesso da NFC-e)"
                                                            : " (a resposta traz a chave " + key +
                                                                  ", que não é a da NFC-e 457 deste emitente)")});
            EXPECT_TRUE(print->requests.empty()) << "printed " << print->requests.front().first;
            EXPECT_TRUE(patches().empty());
            if (!print->requests.empty())
                continue;
            expectWaiting(false);

            // The list settles it: the sale's own NFC-e, found or sent again.
            sim.clearLog();
            m_boxes.clear();
            win.btNovamente->click();
            EXPECT_EQ(jobNumbers(), acted ? std::vector<int>{} : std::vector<int>{457});
            const Json own = document(457);
            ASSERT_TRUE(own.is_object());
            EXPECT_EQ(saleNFCe(), 1);
            ASSERT_EQ(print->requests.size(), 1u);
            EXPECT_EQ(print->requests[0], (std::pair<std::string, std::string>{own["key"], "DANFE"}));
            EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":457})",
                                          R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"}));
            expectFreed();
        }
    }
}

TEST_F(Emission, TheJobCarriesTheSaleAsTheWindowHoldsIt)
{
    struct Case {
        const char *tef;
        const char *integration;
    } cases[] = {
        {"NÃO INTEGRADO", "tiPagNaoIntegrado"},
        {"INTEGRADO", "tiPagIntegrado"},
        {"integrado", "tiPagNaoIntegrado"},
        {"", "tiPagNaoIntegrado"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tef);
        sim.reset();
        configure(TempExeDir::with(TempExeDir::configFor(sim), "TEF", c.tef));
        TFormPrincipal &win = open();
        item(1001, "CAFÉ TORRADO E MOÍDO 500G", 3, 18.9);
        item(2001, "CAPACETE", 1, 249.9, "S", "AB12");
        item(2001, "CAPACETE", 1, 249.9, "s", "CD34");
        payment("DINHEIRO", 50, "01");
        payment("CARTÃO DE CRÉDITO", 300, "03", "02", "MASTERCARD", "A1B2", "33444555000181", 3);
        payment("CARTÃO DE DÉBITO", 256.5, "04", "10", "CREDZ", "998877", "", 1);
        win.FCliente->FID = 21;
        win.FCliente->FCPFCNPJ = "529.982.247-25";
        win.FCliente->FName = "José da Conceição";
        win.FCliente->FPhone = "11977776666";
        win.FCliente->FState = "SP";
        win.eObs->setText(QStringLiteral("ENTREGAR NO BALCÃO"));
        confirmEmission();

        const Json sent = jobs();
        ASSERT_EQ(sent.size(), 1u);
        const Json &p = sent[0];
        EXPECT_EQ(p["number"], 457);
        // The cashier's observation, then the sale's mark on a line of its own.
        const std::string obs = p["obs"];
        EXPECT_EQ(obs.rfind("ENTREGAR NO BALCÃO\nVenda PDV: ", 0), 0u) << obs;
        EXPECT_EQ(app::saleMarkIn(obs).size(), 32u) << obs;
        EXPECT_EQ(win.eObs->text().toStdString(), "ENTREGAR NO BALCÃO");
        EXPECT_EQ(p["enterprise"], "lojanova");
        EXPECT_EQ(p["natureOperation"]["name"], "VENDA");
        EXPECT_EQ(p["issuer"]["corporateCode"], "11222333000181");

        const Json products = Json::parse(R"([
          {"id":1001,"eAN":"7891234567895","name":"CAFÉ TORRADO E MOÍDO 500G","nCM":"09012100","cFOP":"5102",
           "unity":"UN","ammount":3,"price":18.9,"cEST":"1709600","cST":"00","iCMS":18,"origin":0},
          {"id":2001,"eAN":"","name":"CAPACETENS: AB12","nCM":"87089990","cFOP":"5405",
           "unity":"UN","ammount":1,"price":249.9,"cEST":"","cST":"60","iCMS":0,"origin":2},
          {"id":2001,"eAN":"","name":"CAPACETENS: CD34","nCM":"87089990","cFOP":"5405",
           "unity":"UN","ammount":1,"price":249.9,"cEST":"","cST":"60","iCMS":0,"origin":2}])");
        const Json payments = Json::parse(R"([
          {"payment":"fpDinheiro","value":50,"int":"tiNaoInformado","cNPJ":"","band":"bcVisa","aut":""},
          {"payment":"fpCartaoCredito","value":300,"int":"INT","cNPJ":"33444555000181","band":"bcMasterCard",
           "aut":"A1B2"},
          {"payment":"fpCartaoDebito","value":256.5,"int":"INT","cNPJ":"","band":"bcOutros","aut":"998877"}])");
        const auto compare = [](const Json &actual, const Json &expected, const std::string &where,
                                const char *integration) {
            ASSERT_EQ(actual.size(), expected.size()) << where;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(actual[i].size(), expected[i].size())
                    << where << " " << i << ": " << actual[i].dump();
                for (const auto &[k, v] : expected[i].items()) {
                    const Json want = v == "INT" ? Json(integration) : v;
                    EXPECT_EQ(actual[i][k], want) << where << " " << i << " key " << k;
                }
            }
        };
        compare(p["products"], products, "products", c.integration);
        compare(p["payment"], payments, "payment", c.integration);

        // The customer by its document's digits and its name; nothing else of the record.
        ASSERT_TRUE(p["customer"].is_object());
        for (const auto &[k, v] : p["customer"].items()) {
            if (k == "corporateCode")
                EXPECT_EQ(v, "52998224725");
            else if (k == "name")
                EXPECT_EQ(v, "José da Conceição");
            else
                EXPECT_TRUE(v == "" || v == 0) << k << " " << v.dump();
        }
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        EXPECT_TRUE(document(457).is_object());
    }
}

TEST_F(Emission, ASaleWithoutCustomerSendsAnEmptyOne)
{
    TFormPrincipal &win = open();
    coveredSale();
    confirmEmission();
    const Json sent = jobs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["customer"]["corporateCode"], "");
    EXPECT_EQ(sent[0]["customer"]["name"], "");
    EXPECT_EQ(win.FStatus, app::ssLivre);
}

TEST_F(Emission, ARefusalKeepsTheSaleAndTryingAgainSendsTheSameNumber)
{
    struct Case {
        const char *what;
        std::function<void(const PlatformSim &)> fail;
        std::string motive; // the start of the motive shown
        bool unknown = false;
    } cases[] = {
        {"refused",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"},
                      {"match", "nfce/CreateNFCe"},
                      {"stat", 539},
                      {"motive", "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"}});
         },
         "539 - Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"},
        // The cashier reads the reason in Portuguese before the technical detail.
        {"service down", [](const PlatformSim &s) { s.serviceDown("dfe"); },
         "-1 - Erro: serviço fora do ar / conexão recusada ("},
        // The job reached the service, and what came back says nothing of it: unknown.
        {"reply not JSON",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"status", 200}, {"body", "<html>"}});
         },
         "-1 - Erro: resposta inválida (", true},
        {"server error",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"status", 500}, {"body", "falhou"}});
         },
         "-1 - Erro: resposta HTTP 500 (", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        win.FCliente->FCPFCNPJ = "52998224725";
        win.FCliente->FName = "José da Conceição";
        win.FPedidos = {"501"};
        c.fail(sim);
        m_boxes.clear();
        confirmEmission();

        ASSERT_EQ(m_boxes.boxes().size(), 1u);
        EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
        const std::string prefix =
            (c.unknown ? std::string(kDesconhecido) : "Não foi possível emitir a NFC-e 457.\rMotivo: ") + c.motive;
        EXPECT_EQ(m_boxes.texts()[0].substr(0, prefix.size()), prefix) << m_boxes.texts()[0];
        EXPECT_EQ(win.eDisplay->text().toStdString(), "EMITINDO NFC-e 457");
        expectWaiting(false);
        // Nothing of the sale is lost, and nothing was updated.
        EXPECT_EQ(win.tbVenda.RecordCount(), 1);
        EXPECT_EQ(win.tbPagamentos.RecordCount(), 1);
        EXPECT_EQ(win.FNCupom, 457);
        EXPECT_EQ(win.FCliente->FName, "José da Conceição");
        EXPECT_EQ(win.FPedidos, Strings{"501"});
        EXPECT_TRUE(patches().empty());
        EXPECT_TRUE(print->requests.empty());

        sim.serviceUp("dfe");
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        ASSERT_FALSE(jobNumbers().empty());
        EXPECT_EQ(jobNumbers().back(), 457);
        ASSERT_TRUE(document(457).is_object());
        EXPECT_EQ(document(457)["customerCorporateCode"], "52998224725");
        EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":457})",
                                      R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"}));
        EXPECT_EQ(print->requests.size(), 1u);
        expectFreed();
    }
}

TEST_F(Emission, WhileTheServiceIsAskedTheBandShowsTheRunUnderTheWaitCursor)
{
    // The window is painted before the call blocks it: the band tells what is waited for, with
    // the wait cursor; afterwards the cursor is the ordinary one, also when the call failed.
    struct Paints : QObject {
        explicit Paints(QLabel *band) : m_band(band) { band->installEventFilter(this); }
        ~Paints() override { m_band->removeEventFilter(this); }
        Strings whileWaiting;
        bool eventFilter(QObject *, QEvent *event) override
        {
            const QCursor *cursor = QApplication::overrideCursor();
            if (event->type() == QEvent::Paint && cursor && cursor->shape() == Qt::WaitCursor)
                whileWaiting.push_back(m_band->text().toStdString());
            return false;
        }
        QLabel *m_band;
    };
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "service down" : "authorised");
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        if (down)
            sim.serviceDown("dfe");
        m_boxes.clear();
        {
            Paints paints(win.eDisplay);
            confirmEmission();
            // The number is read under the wait cursor too, while the band still shows the old text.
            ASSERT_FALSE(paints.whileWaiting.empty());
            EXPECT_NE(std::find(paints.whileWaiting.begin(), paints.whileWaiting.end(), "EMITINDO NFC-e 457"),
                      paints.whileWaiting.end());
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(m_boxes.boxes().size(), down ? 1u : 0u);
        sim.serviceUp("dfe");
    }
}

TEST_F(Emission, AfterTheAuthorisationTheCounterThenTheOrdersAreUpdatedBeforeThePrint)
{
    TFormPrincipal &win = open();
    coveredSale();
    win.FPedidos = {"502", "501"};
    confirmEmission();

    const Strings expected{R"(standard/suporte/dfeconfig/3 {"nfce":457})",
                           R"(standard/lojanova/pedidosmestre/502 {"dfe":457})",
                           R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"};
    EXPECT_EQ(patches(), expected);
    ASSERT_EQ(print->patchesBefore.size(), 1u);
    EXPECT_EQ(print->patchesBefore[0].size(), 3u);
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();

    EXPECT_EQ(sim.table("suporte", "dfeconfig")[0]["nfce"], 457);
    for (const Json &order : sim.table("lojanova", "pedidosmestre"))
        EXPECT_EQ(order["dfe"], 457) << order["id"];
    expectFreed();

    // The next sale takes the next number.
    coveredSale();
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
}

TEST_F(Emission, UpdatesThatFailAreReportedAndTheSaleStillCompletes)
{
    struct Case {
        const char *what;
        std::function<void(const PlatformSim &)> prepare;
        Strings patches;
        Strings boxes; // "" stands for the service's reply text, whatever it says
    } cases[] = {
        {"one order refused",
         [](const PlatformSim &s) {
             s.force({{"service", "data"}, {"match", "pedidosmestre/501"}, {"status", 500}});
         },
         {R"(standard/suporte/dfeconfig/3 {"nfce":457})",
          R"(standard/lojanova/pedidosmestre/501 {"dfe":457})",
          R"(standard/lojanova/pedidosmestre/502 {"dfe":457})"},
         {""}},
        {"counter refused",
         [](const PlatformSim &s) {
             s.force({{"service", "data"}, {"match", "dfeconfig/3"}, {"status", 500}});
         },
         {R"(standard/suporte/dfeconfig/3 {"nfce":457})",
          R"(standard/lojanova/pedidosmestre/501 {"dfe":457})",
          R"(standard/lojanova/pedidosmestre/502 {"dfe":457})"},
         {"", kErroNumero}},
        {"counter unreachable",
         [](const PlatformSim &s) {
             s.force({{"service", "data"}, {"match", "dfeconfig/3"}, {"drop", true}});
         },
         {R"(standard/suporte/dfeconfig/3 {"nfce":457})",
          R"(standard/lojanova/pedidosmestre/501 {"dfe":457})",
          R"(standard/lojanova/pedidosmestre/502 {"dfe":457})"},
         {"", kErroNumero}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        win.FPedidos = {"501", "502"};
        win.FNCupom = dm->GetNumero(win.FEmitente->FCorporateCode);
        sim.clearLog();
        c.prepare(sim);
        m_boxes.clear();
        app::guard([&] { win.EmitirNFCe(); });

        EXPECT_EQ(patches(), c.patches);
        ASSERT_EQ(m_boxes.boxes().size(), c.boxes.size()) << ::testing::PrintToString(m_boxes.texts());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(m_boxes.boxes()[i].caption, "Aviso...");
            if (c.boxes[i].empty())
                EXPECT_FALSE(m_boxes.texts()[i].empty());
            else
                EXPECT_EQ(m_boxes.texts()[i], c.boxes[i]);
        }
        EXPECT_EQ(print->requests.size(), 1u);
        expectFreed();
    }
}

TEST_F(Emission, WithoutTheIssuersSettingsRecordNoCounterIsUpdated)
{
    open();
    // The number then comes from what this till saw used.
    remember(R"({"11222333000181":{"nfce":456}})");
    Json rows = sim.table("suporte", "dfeconfig");
    rows.erase(rows.begin());
    sim.setTable("suporte", "dfeconfig", rows);
    coveredSale();
    confirmEmission();

    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    EXPECT_TRUE(patches().empty()) << patches().front();
    EXPECT_EQ(m_boxes.texts(), Strings{kErroNumero});
    EXPECT_EQ(print->requests.size(), 1u);
    expectFreed();
}

TEST_F(Emission, OneRunTriesAtMostTenNumbers)
{
    TFormPrincipal &win = open();
    coveredSale();
    sim.force({{"service", "dfe"},
               {"match", "nfce/CreateNFCe"},
               {"stat", 204},
               {"motive", "Rejeição: Duplicidade de NF-e"},
               {"times", 12}});
    confirmEmission();

    std::vector<int> tried;
    for (int n = 457; n < 457 + TFormPrincipal::MaxNumerosPorEmissao; ++n)
        tried.push_back(n);
    EXPECT_EQ(jobNumbers(), tried);
    EXPECT_EQ(m_boxes.texts(),
              Strings{"Não foi possível emitir a NFC-e 466.\rMotivo: 204 - Rejeição: Duplicidade de NF-e"});
    EXPECT_EQ(win.FNCupom, 466);
    expectWaiting(false);
    EXPECT_TRUE(patches().empty());

    // Trying again goes on after the last number found taken (466 is not sent again): 467 and
    // 468 are still taken, 469 is free.
    sim.clearLog();
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_EQ(jobNumbers(), (std::vector<int>{467, 468, 469}));
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_TRUE(document(469).is_object());
    EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":469})"}));
    expectFreed();
}

TEST_F(Emission, AReplyLostOrSpoiltAfterTheServiceActedEndsAsAuthorised)
{
    // The service authorises 457 and then the answer is lost or unreadable on its way back.
    const struct Fault {
        const char *what;
        Json outcome;
    } faults[] = {
        {"connection dropped", {{"drop", true}}},
        {"reply never comes", {{"hang", true}, {"hangFor", 20}}},
        {"200 with an empty object", {{"json", Json::object()}}},
        {"200 without stat", {{"json", {{"motive", "Autorizado o uso da NF-e"}}}}},
        {"stat as text", {{"json", {{"stat", "100"}}}}},
        {"stat 0", {{"json", {{"stat", 0}, {"motive", ""}}}}},
        {"stat beyond 63 bits", {{"body", R"({"stat":18446744073709551615,"motive":"x"})"}}},
        {"truncated body", {{"body", R"({"stat":100,"motive":"Autori)"}}},
        {"connection closed half-way through the reply", {{"cut", 12}}},
        {"502 page of a gateway",
         {{"status", 502},
          {"body", "<html><body>502 Bad Gateway</body></html>"},
          {"contentType", "text/html"}}},
    };
    for (const Fault &f : faults) {
        for (const std::string how : {"Tentar Novamente", "F4", "Esc"}) {
            SCOPED_TRACE(std::string(f.what) + ", then " + how);
            sim.reset();
            TFormPrincipal &win = open();
            dm->EmissionReadTimeOutMs = 600;
            coveredSale();
            win.FCliente->FCPFCNPJ = "529.982.247-25";
            win.FCliente->FName = "José da Conceição";
            win.FPedidos = {"501"};
            Json outcome = f.outcome;
            outcome["service"] = "dfe";
            outcome["match"] = "nfce/CreateNFCe";
            outcome["process"] = true;
            sim.force(outcome);
            m_boxes.clear();
            confirmEmission();

            ASSERT_EQ(m_boxes.boxes().size(), 1u);
            EXPECT_EQ(m_boxes.texts()[0].rfind(std::string(kDesconhecido) + "-1 - Erro: ", 0), 0u)
                << m_boxes.texts()[0];
            expectWaiting(false);
            EXPECT_EQ(saleNFCe("52998224725"), 1);
            EXPECT_TRUE(patches().empty());
            EXPECT_TRUE(print->requests.empty());

            m_boxes.clear();
            DisplayRecorder display(win.eDisplay);
            press(how);
            QApplication::processEvents();
            // Nothing was sent again: the service's list showed 457 as this sale's NFC-e.
            EXPECT_EQ(jobNumbers(), std::vector<int>{457});
            EXPECT_EQ(listJobs(), 1);
            EXPECT_EQ(saleNFCe("52998224725"), 1);
            ASSERT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
            EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
            EXPECT_EQ(display.shown,
                      (Strings{"CONSULTANDO NFC-e 457", "NFC-e 457   AUTORIZADA", "CAIXA LIVRE"}));
            EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":457})",
                                          R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"}));
            ASSERT_EQ(print->requests.size(), 1u);
            EXPECT_EQ(print->requests[0].first, document(457)["key"]);
            expectFreed();

            // The till remembers 457: the next sale takes 458, even with the data service down.
            sim.serviceDown("data");
            coveredSale();
            m_boxes.clear();
            confirmEmission();
            EXPECT_EQ(jobNumbers(), std::vector<int>{458});
            sim.serviceUp("data");
        }
    }
}

TEST_F(Emission, AfterAnUnknownOutcomeTheListSaysWhatToSend)
{
    // The first job ends unknown; then the service's list decides what "Tentar Novamente" sends. An
    // NFC-e without this program's mark is another till's once this till has seen the service
    // keep its marks.
    const struct Case {
        const char *what;
        Json fault; // of the first job
        std::function<void()> meanwhile;
        std::vector<int> jobs; // CreateNFCe jobs after the first one, another till's included
        int lists;             // list jobs asked: the attempt's month, the one before and the one after
        int authorised;        // the number this sale ends with
    } cases[] = {
        {"the job never got processed: the same number again", {{"drop", true}}, [] {}, {457}, 3, 457},
        {"another till took the number for another total",
         {{"drop", true}},
         [this] { otherTillEmits(457, 1, "52998224725"); },
         {457, 458},
         3,
         458},
        {"another till took the number for the same total, another customer",
         {{"drop", true}},
         [this] { otherTillEmits(457, 2, ""); },
         {457, 458},
         3,
         458},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        app::UsedNumbers(usedNumbersPath()).rememberMarksKept("11222333000181");
        dm->EmissionReadTimeOutMs = 600;
        coveredSale();
        win.FCliente->FCPFCNPJ = "52998224725";
        win.FCliente->FName = "José da Conceição";
        Json fault = c.fault;
        fault["service"] = "dfe";
        fault["match"] = "nfce/CreateNFCe";
        sim.force(fault);
        confirmEmission();
        EXPECT_TRUE(sim.documents().empty());
        sim.clearLog();
        c.meanwhile();

        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(jobNumbers(), c.jobs);
        EXPECT_EQ(listJobs(), c.lists);
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        const Json doc = document(c.authorised);
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["customerCorporateCode"], "52998224725");
        EXPECT_EQ(saleNFCe("52998224725"), 1);
        EXPECT_EQ(patches(),
                  Strings{R"(standard/suporte/dfeconfig/3 {"nfce":)" + std::to_string(c.authorised) + "}"});
        ASSERT_EQ(print->requests.size(), 1u);
        EXPECT_EQ(print->requests[0].first, doc["key"]);
        expectFreed();
    }
}

TEST_F(Emission, ANumberTakenButNotListedAfterAnUnknownOutcomeStopsAndTells)
{
    // Used at the service yet absent from its list: a list that lags, or this sale's own job still
    // in process. Nothing more is sent until the list can tell.
    TFormPrincipal &win = open();
    dm->EmissionReadTimeOutMs = 600;
    coveredSale();
    win.FCliente->FCPFCNPJ = "52998224725";
    win.FPedidos = {"501"};
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"hang", true}, {"hangFor", 20}});
    confirmEmission();
    sim.clearLog();
    sim.force({{"service", "dfe"},
               {"match", "nfce/CreateNFCe"},
               {"stat", 204},
               {"motive", "Rejeição: Duplicidade de NF-e"}});

    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    EXPECT_EQ(listJobs(), 6) << "once before sending, once after the 204, three months each";
    EXPECT_EQ(m_boxes.texts(),
              Strings{"A NFC-e 457 consta como usada no serviço, mas ainda não aparece na lista de NFC-e: pode ser "
                      "desta venda. Aguarde e clique em Tentar Novamente, ou confira a lista (F7)."});
    EXPECT_EQ(win.eDisplay->text().toStdString(), "EMITINDO NFC-e 457");
    EXPECT_EQ(win.FNCupom, 457);
    expectWaiting(false);
    EXPECT_TRUE(patches().empty());
    EXPECT_TRUE(print->requests.empty());

    // Esc: still unknown, so the question names the risk; No keeps the sale.
    m_boxes.clear();
    m_boxes.answerQuestion(false);
    press("Esc");
    EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 pode ter sido autorizada. Confira a lista de NFC-e (F7) antes "
                                       "de registrar a venda novamente. Confirma o cancelamento da venda?"});
    expectWaiting(false);

    // "Tentar Novamente" looks again first; here the number turns out free and goes once more.
    sim.clearLog();
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(saleNFCe("52998224725"), 1);
    EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":457})",
                                  R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"}));
    EXPECT_EQ(print->requests.size(), 1u);
    expectFreed();
}

TEST_F(Emission, WhenTheListCannotBeHadNothingIsSent)
{
    const struct Case {
        const char *what;
        Json list; // the forced answer of the list job
    } cases[] = {
        {"list job fails", {{"status", 500}, {"body", "erro"}}},
        {"list job dropped", {{"drop", true}}},
        {"list without a status", {{"json", {{"list", Json::array()}}}}},
        {"list refused",
         {{"json", {{"stat", 999}, {"motive", "Período inválido"}, {"list", Json::array()}}}}},
        {"no list at all", {{"json", {{"stat", 100}, {"motive", "ok"}}}}},
        {"list not JSON", {{"body", "<html>"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"drop", true}});
        confirmEmission();
        Json list = c.list;
        list["service"] = "dfe";
        list["match"] = "nfce/ListXML";
        // Two lookups, of three months each.
        list["times"] = 6;
        sim.force(list);

        // "Tentar Novamente": the outcome stays unknown and nothing is sent.
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(jobNumbers(), std::vector<int>{457});
        ASSERT_EQ(m_boxes.boxes().size(), 1u);
        const std::string said = "Não foi possível consultar a NFC-e 457 no serviço de documentos fiscais: a "
                                 "situação dela continua desconhecida e nada foi enviado.\rMotivo: ";
        EXPECT_EQ(m_boxes.texts()[0].rfind(said, 0), 0u) << m_boxes.texts()[0];
        EXPECT_EQ(win.eDisplay->text().toStdString(), "EMITINDO NFC-e 457");
        expectWaiting(false);

        // F4: the question names the risk; No keeps the sale waiting.
        m_boxes.clear();
        m_boxes.answerQuestion(false);
        press("F4");
        ASSERT_EQ(m_boxes.boxes().size(), 1u);
        EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Question);
        EXPECT_EQ(m_boxes.texts()[0],
                  "A NFC-e 457 pode ter sido autorizada. Confira a lista de NFC-e (F7) antes "
                  "de registrar a venda novamente. Confirma o cancelamento da venda?");
        expectWaiting(false);
        EXPECT_EQ(jobNumbers(), std::vector<int>{457});

        // Once the list answers, the sale ends with the NFC-e it already had.
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
        EXPECT_EQ(jobNumbers(), std::vector<int>{457});
        EXPECT_EQ(saleNFCe(), 1);
        EXPECT_EQ(print->requests.size(), 1u);
        expectFreed();
    }
}

TEST_F(Emission, UnknownOutcomeThenF4ThenRingingUpAgainEndsWithOneNFCe)
{
    struct Case {
        const char *what;
        bool processed; // whether the lost job was processed
    } cases[] = {{"the job was processed", true}, {"the job never was", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        coveredSale();
        sim.force(
            {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", c.processed}, {"drop", true}});
        confirmEmission();
        expectWaiting(false);

        // F4, as a cashier does.
        m_boxes.clear();
        m_boxes.answerQuestion(true);
        press("F4");
        if (c.processed) {
            // No question: the sale was authorised, and is finished as such.
            EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
            EXPECT_EQ(print->requests.size(), 1u);
        } else {
            // Not listed proves nothing: the question names the risk.
            EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 pode ter sido autorizada. Confira a lista de NFC-e "
                                               "(F7) antes de registrar a venda novamente. Confirma o "
                                               "cancelamento da venda?"});
            EXPECT_TRUE(print->requests.empty());
        }
        EXPECT_EQ(win.FStatus, app::ssLivre);

        // Ringing the sale up again only when it was not emitted. The sale given up is looked up
        // first: not listed, the same goods go out past its number, and the cashier reads that
        // 457 may still turn up authorised and that the program will say so.
        if (!c.processed) {
            coveredSale();
            m_boxes.clear();
            confirmEmission();
            ASSERT_EQ(m_boxes.boxes().size(), 1u);
            EXPECT_EQ(m_boxes.boxes()[0].kind, app::ScriptedMessageBoxes::Kind::Message);
            EXPECT_NE(m_boxes.texts()[0].find("cuja NFC-e ainda pode ser autorizada (ela ainda não aparece na lista "
                                              "de NFC-e). Esta venda será emitida; se a NFC-e 457 for autorizada, o "
                                              "programa avisa"),
                      std::string::npos)
                << m_boxes.texts()[0];
            EXPECT_EQ(jobNumbers(), std::vector<int>{458});
        }
        const int number = c.processed ? 457 : 458;
        EXPECT_EQ(saleNFCe(), 1);
        EXPECT_EQ(sim.documents().size(), 1u);
        EXPECT_TRUE(document(number).is_object());
        EXPECT_EQ(sim.table("suporte", "dfeconfig")[0]["nfce"], number);
        expectFreed();
    }
}

TEST_F(Emission, TheMonthsBeforeAndAfterTheAttemptsAreLookedAtToo)
{
    // The service dates the NFC-e by its own clock: a job sent late on the last day may be dated
    // in the next month, one sent early on the 1st in the month before, and a till whose clock is
    // weeks off finds its NFC-e in another month altogether. The attempt's month is asked first,
    // then the one before, then the one after, until the NFC-e is found.
    struct Case {
        int year, month, day, hour; // the till's clock when the job went out
        const char *service;        // the service's clock
        int lists;
    } cases[] = {
        {2026, 12, 1, 0, "2026-11-30T23:58:00", 2},
        {2026, 12, 1, 10, "2026-12-01T10:00:00", 1},
        {2026, 1, 1, 0, "2025-12-31T23:59:00", 2},
        {2026, 12, 15, 10, "2026-12-15T10:00:00", 1},
        {2026, 11, 30, 23, "2026-12-01T00:01:00", 3},
        {2026, 12, 31, 23, "2027-01-01T00:00:10", 3},
        {2026, 12, 13, 10, "2027-01-01T10:00:00", 3},
        {2026, 12, 13, 10, "2026-11-20T10:00:00", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        sim.reset();
        TFormPrincipal &win = open();
        win.SetClock([c] { return platform::encodeDateTime(c.year, c.month, c.day, c.hour, 5, 0); });
        sim.setClock(c.service);
        coveredSale();
        sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"drop", true}});
        confirmEmission();
        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(listJobs(), c.lists);
        EXPECT_TRUE(jobNumbers().empty());
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
        EXPECT_EQ(saleNFCe(), 1);
        // Its own NFC-e read with its mark: the till now knows that the service keeps marks.
        EXPECT_TRUE(app::UsedNumbers(usedNumbersPath()).read().marksKept("11222333000181"));
        expectFreed();
    }
}

TEST_F(Emission, AJobThatNeverArrivedIsSentAgainAndATakenNumberMovesOn)
{
    TFormPrincipal &win = open();
    coveredSale();
    sim.serviceDown("dfe");
    confirmEmission();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("Não foi possível emitir a NFC-e 457.\rMotivo: -1 - Erro: ", 0), 0u)
        << m_boxes.texts()[0];
    sim.serviceUp("dfe");
    // Meanwhile another till used 457.
    otherTillEmits(457, 1, "");
    sim.clearLog();

    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_EQ(jobNumbers(), (std::vector<int>{457, 458}));
    EXPECT_EQ(listJobs(), 0) << "nothing can have been done with a job that never arrived";
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(patches(), Strings{R"(standard/suporte/dfeconfig/3 {"nfce":458})"});
    expectFreed();
}

TEST_F(Emission, WithTheDataServiceDownTheNumberComesFromWhatTheTillRemembers)
{
    TFormPrincipal &win = open();
    remember(R"({"11222333000181":{"nfce":470,"serie":1}})");
    sim.serviceDown("data");
    dm->dataClient().SetTimeOut(700);
    coveredSale();
    win.ShowPage(TFormPrincipal::pgPagamento);
    m_boxes.clear();
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{471}) << "one job, the number after the one remembered";
    EXPECT_EQ(saleNFCe(), 1);
    // No counter could be read, so none is updated; the cashier is told.
    EXPECT_EQ(m_boxes.texts(), Strings{kErroNumero});
    EXPECT_EQ(print->requests.size(), 1u);
    expectFreed();

    // With nothing remembered there is no number: the sale stays on the payment page.
    forgetUsedNumbers();
    coveredSale();
    win.ShowPage(TFormPrincipal::pgPagamento);
    m_boxes.clear();
    confirmEmission();
    EXPECT_EQ(m_boxes.texts(),
              Strings{"Não foi possível obter o número da NFC-e: o serviço de dados não respondeu."});
    EXPECT_TRUE(jobNumbers().empty());
    EXPECT_EQ(win.FStatus, app::ssRecebendo);
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    EXPECT_EQ(win.tbPagamentos.RecordCount(), 1);
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);

    // Enter in the amount field tries again: the data service is back.
    sim.serviceUp("data");
    m_boxes.clear();
    app::guard([&] { win.eValorKeyPress(Qt::Key_Return); });
    EXPECT_EQ(jobNumbers(), std::vector<int>{457}) << "the counter, the till having forgotten";
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    expectFreed();
}

TEST_F(Emission, AFailingPrintKeepsThePageWithImprimir)
{
    struct Case {
        const char *what;
        bool failingDouble; // else the data module's own print request, its download given `fault`
        Json fault;
        std::string error;  // what the error box says, in part
    } cases[] = {
        {"print fails", true, nullptr, "Falha ao baixar o XML da NFC-e: conexão recusada"},
        {"download fails", false, {{"status", 404}, {"body", "não achei"}}, "404"},
        // Another till's NFC-e 458 is what the service answers: its receipt is not printed.
        {"download answers another NFC-e", false, {{"serveOther", true}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        open();
        FailingPrint failing;
        std::string other;
        Json fault = {{"service", "dfe"}, {"match", "GET /?path=dfe"}};
        if (c.failingDouble) {
            w->SetPrintRequest(failing);
        } else {
            w.reset();
            w = std::make_unique<TFormPrincipal>(*dm);
            w->show();
            if (c.fault.contains("serveOther"))
                other = sim.otherSale(458, 3.25)["key"];
            fault.update(c.fault);
            sim.force(fault);
        }
        dm->FPrinter = (m_folder / "recibo.pdf").string();
        const PreviewCloser closer;
        TFormPrincipal &window = *w;
        coveredSale();
        window.FPedidos = {"501"};
        m_boxes.clear();
        confirmEmission();

        ASSERT_EQ(m_boxes.boxes().size(), 1u);
        EXPECT_EQ(m_boxes.boxes()[0].caption, "Kelvora PDV");
        EXPECT_NE(m_boxes.texts()[0].find(c.error), std::string::npos) << m_boxes.texts()[0];
        const Json doc = document(457);
        ASSERT_TRUE(doc.is_object());
        if (!other.empty()) {
            EXPECT_EQ(m_boxes.texts()[0], "O XML recebido não é o da NFC-e pedida: pedida a chave " +
                                              doc["key"].get<std::string>() + ", recebida a chave " + other +
                                              "; o DANFE não foi impresso.");
        }
        EXPECT_FALSE(std::filesystem::exists(dm->FPrinter)) << "nothing reached the printer";
        EXPECT_EQ(closer.previews(), 0);
        EXPECT_EQ(window.FChave, doc["key"]);
        EXPECT_EQ(window.eDisplay->text().toStdString(), "NFC-e 457   AUTORIZADA");
        expectWaiting(true);
        // The counter and the order were updated before the print.
        EXPECT_EQ(patches().size(), 2u);
        EXPECT_EQ(window.tbVenda.RecordCount(), 1);

        // "Imprimir" while the print still fails: told why, and the page stays as it was.
        if (!c.failingDouble)
            sim.force(fault);
        m_boxes.clear();
        window.btImprimir->click();
        EXPECT_EQ(m_boxes.boxes().size(), 1u);
        expectWaiting(true);
        EXPECT_EQ(window.eDisplay->text().toStdString(), "NFC-e 457   AUTORIZADA");
        EXPECT_EQ(window.tbVenda.RecordCount(), 1);

        // Printing again, now with a printer that works: printed, and the till is free as after
        // any print, the product field ready for the next code (an Enter would print again).
        window.SetPrintRequest(*print);
        m_boxes.clear();
        window.btImprimir->click();
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        ASSERT_EQ(print->requests.size(), 1u);
        EXPECT_EQ(print->requests[0], (std::pair<std::string, std::string>{doc["key"], "DANFE"}));
        expectFreed();
        EXPECT_EQ(QApplication::focusWidget(), window.eCodigo);
        // Nothing was sent again, nothing cancelled at the service.
        EXPECT_EQ(jobs().size(), 1u);
        for (const Json &r : sim.requestLog("dfe"))
            EXPECT_NE(r.value("job", ""), "nfce/Cancel");
        EXPECT_EQ(document(457)["status"], "authorised");
    }
}

TEST_F(Emission, APrintFromImprimirBringsTheNextInterruptedSaleBack)
{
    // A run that ended left two sales of coffees whose jobs never reached the service. The start
    // puts back the newer, 458; sent again it is authorised, but its print fails. Printed from
    // "Imprimir", that sale is done as after any print, and the next interrupted sale, 457, comes
    // back on the screen, told as at the start.
    open();
    app::UsedNumbers used(usedNumbersPath());
    for (const int n : {457, 458}) {
        app::UsedNumbers::PendingJob job;
        job.run = "0123456789abcdef0123456789abcdef";
        job.sale = app::newSaleMark();
        job.cnpj = "11222333000181";
        job.number = n;
        job.attempts = {platform::now() - (459 - n) / 1440.0};
        job.store = "lojanova";
        job.param = dm->ParametroDFe(n, *w->FEmitente, nullptr, {coffeeItem(2)}, {cashPayment(37.8)},
                                     app::observationWithMark("", job.sale))
                        .ToJson();
        used.addPending(job);
    }
    m_boxes.clear();
    TFormPrincipal &win = open(false);
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("A venda da NFC-e 458 ", 0), 0u) << m_boxes.texts()[0];
    EXPECT_EQ(win.FNCupom, 458);

    FailingPrint failing;
    win.SetPrintRequest(failing);
    m_boxes.clear();
    press("Tentar Novamente");
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_EQ(failing.calls, 1);
    expectWaiting(true);
    EXPECT_EQ(win.eDisplay->text().toStdString(), "NFC-e 458   AUTORIZADA");

    win.SetPrintRequest(*print);
    m_boxes.clear();
    win.btImprimir->click();
    ASSERT_EQ(print->requests.size(), 1u);
    EXPECT_EQ(print->requests[0].first, document(458)["key"]);
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind(
                  "A venda da NFC-e 457 (R$ 37,80; 2 x CAFÉ TORRADO E MOÍDO 500G; enviada em ", 0),
              0u)
        << m_boxes.texts()[0];
    expectWaiting(false);
    EXPECT_EQ(win.FNCupom, 457);
    EXPECT_EQ(win.tbVenda.RecordCount(), 1);
    EXPECT_EQ(saleNFCe(), 1);
}

namespace
{

// The page of an authorised sale whose download or print failed, and the cashier's ways out.
class AuthorisedPage : public Emission
{
protected:
    // Each way out (Esc, F4, "Cancelar") frees the cashier after a box that says the NFC-e stays
    // valid and where to print it; the sale is never said to be cancelled, and nothing is asked.
    void leaveBy(const std::string &way)
    {
        for (const bool download : {false, true}) {
            SCOPED_TRACE(way + (download ? ", download fails" : ", print fails"));
            sim.reset();
            open();
            FailingPrint failing;
            if (download) {
                w.reset();
                w = std::make_unique<TFormPrincipal>(*dm);
                w->show();
                sim.force({{"service", "dfe"},
                           {"match", "GET /?path=dfe"},
                           {"status", 404},
                           {"body", "não achei"},
                           {"times", 1}});
            } else {
                w->SetPrintRequest(failing);
            }
            TFormPrincipal &win = *w;
            coveredSale();
            win.FPedidos = {"501"};
            m_boxes.clear();
            confirmEmission();
            ASSERT_EQ(m_boxes.boxes().size(), 1u);
            EXPECT_EQ(m_boxes.boxes()[0].caption, "Kelvora PDV");
            EXPECT_EQ(win.eDisplay->text().toStdString(), "NFC-e 457   AUTORIZADA");
            expectWaiting(true);
            // Everything of the close is done but the print: the journal holds nothing of the sale.
            EXPECT_TRUE(app::UsedNumbers(usedNumbersPath()).pending("11222333000181").empty());

            m_boxes.clear();
            if (way == "Cancelar")
                win.Button3->click();
            else
                press(way);
            // One information box, which Enter (its only button) closes; no question at all.
            ASSERT_EQ(m_boxes.texts(), Strings{kAutorizadaValida});
            const auto &box = m_boxes.boxes()[0];
            EXPECT_EQ(box.kind, app::ScriptedMessageBoxes::Kind::Message);
            EXPECT_EQ(box.icon, app::MessageBoxes::Icon::Information);
            EXPECT_EQ(box.caption, "Aviso...");
            EXPECT_EQ(m_boxes.unscripted(), 0);
            expectFreed();
            EXPECT_EQ(QApplication::focusWidget(), win.eCodigo);

            // One NFC-e for the purchase, authorised and never cancelled; the close done.
            EXPECT_EQ(jobNumbers(), std::vector<int>{457});
            EXPECT_EQ(sim.documents().size(), 1u);
            EXPECT_EQ(saleNFCe(), 1);
            EXPECT_EQ(document(457)["status"], "authorised");
            for (const Json &r : sim.requestLog("dfe"))
                EXPECT_NE(r.value("job", ""), "nfce/Cancel");
            EXPECT_EQ(sim.table("suporte", "dfeconfig")[0]["nfce"], 457);
            EXPECT_EQ(sim.table("lojanova", "pedidosmestre")[0]["dfe"], 457);
            EXPECT_TRUE(app::UsedNumbers(usedNumbersPath()).pending("11222333000181").empty());

            // The next sale knows nothing of the last one's page: refused, Esc and F4 ask the
            // question again and "Cancelar" does nothing; sent again, it goes out as 458.
            win.SetPrintRequest(*print);
            helmetSale();
            sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"stat", 539}, {"motive", "Rejeição"},
                       {"times", 1}});
            confirmEmission();
            expectWaiting(false);
            m_boxes.clear();
            if (way == "Cancelar") {
                win.Button3->click();
                EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
            } else {
                press(way);
                EXPECT_EQ(m_boxes.texts(), Strings{"Confirma o cancelamento da venda?"});
            }
            expectWaiting(false);
            m_boxes.clear();
            win.btNovamente->click();
            EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
            EXPECT_EQ(jobNumbers(), (std::vector<int>{458, 458}));
            EXPECT_EQ(sim.documents().size(), 2u);
            ASSERT_FALSE(print->requests.empty());
            EXPECT_EQ(print->requests.back().first, document(458)["key"]);
            expectFreed();
        }
    }
};

} // namespace

TEST_F(AuthorisedPage, EscFreesTheCashierSayingTheNFCeStaysValid)
{
    leaveBy("Esc");
}

TEST_F(AuthorisedPage, F4FreesTheCashierSayingTheNFCeStaysValid)
{
    leaveBy("F4");
}

TEST_F(AuthorisedPage, CancelarFreesTheCashierSayingTheNFCeStaysValid)
{
    leaveBy("Cancelar");
}

TEST_F(Emission, ABodyThatIsNoHttpReplyAfterTheServiceActedIsAnUnknownOutcome)
{
    // The service authorised 457, then the peer answered bytes that are no HTTP reply.
    TFormPrincipal &win = open();
    coveredSale();
    win.FPedidos = {"501"};
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"raw", "SEFAZ OK\r\n"}});
    m_boxes.clear();
    confirmEmission();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind(std::string(kDesconhecido) + "-1 - Erro: resposta inválida", 0), 0u)
        << m_boxes.texts()[0];
    expectWaiting(false);

    sim.clearLog();
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_TRUE(jobNumbers().empty()) << "nothing is sent again blindly";
    EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(sim.documents().size(), 1u);
    EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":457})",
                                  R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"}));
    ASSERT_EQ(print->requests.size(), 1u);
    EXPECT_EQ(print->requests[0].first, document(457)["key"]);
    expectFreed();
}

TEST_F(Emission, AJobStillInProcessOrAListThatLagsEndsWithTheSalesOneNFCe)
{
    // The client gave up first; the service authorises 457 later, or lists it late. A 204 for 457
    // meanwhile is no reason to move on.
    const std::string takenNotListed =
        "A NFC-e 457 consta como usada no serviço, mas ainda não aparece na lista de NFC-e: pode ser desta venda. "
        "Aguarde e clique em Tentar Novamente, ou confira a lista (F7).";
    const struct Case {
        const char *what;
        Json fault;
    } cases[] = {
        {"processed slowly", {{"slow", 1.5}}},
        {"listed only after two lookups", {{"process", true}, {"drop", true}, {"listAfter", 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        dm->EmissionReadTimeOutMs = 400;
        coveredSale();
        win.FCliente->FCPFCNPJ = "52998224725";
        win.FPedidos = {"501"};
        Json fault = c.fault;
        fault["service"] = "dfe";
        fault["match"] = "nfce/CreateNFCe";
        sim.force(fault);
        confirmEmission();
        sim.clearLog();

        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(jobNumbers(), std::vector<int>{457});
        EXPECT_EQ(m_boxes.texts(), Strings{takenNotListed});
        EXPECT_EQ(win.eDisplay->text().toStdString(), "EMITINDO NFC-e 457");
        expectWaiting(false);
        EXPECT_TRUE(patches().empty());

        // Once the service is done, "Tentar Novamente" finds the sale's NFC-e and sends nothing.
        for (int i = 0; i < 40 && sim.documents().empty(); ++i)
            QThread::msleep(100);
        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_TRUE(jobNumbers().empty());
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
        EXPECT_EQ(saleNFCe("52998224725"), 1);
        EXPECT_EQ(sim.documents().size(), 1u);
        EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":457})",
                                      R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"}));
        EXPECT_EQ(print->requests.size(), 1u);
        expectFreed();
    }
}

TEST_F(Emission, ASaleCancelledWhileItsJobIsInProcessIsWatchedAndItsNFCeNamedAtTheNextStart)
{
    TFormPrincipal &win = open();
    dm->EmissionReadTimeOutMs = 400;
    coveredSale();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"slow", 1.5}});
    confirmEmission();

    // F4 at once: 457 is not listed yet, so the question names the risk; the cashier says Yes.
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    press("F4");
    EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 pode ter sido autorizada. Confira a lista de NFC-e (F7) antes "
                                       "de registrar a venda novamente. Confirma o cancelamento da venda?"});
    EXPECT_EQ(win.FStatus, app::ssLivre);

    // The cashier rings it up again straight away, against the warning: the cancel is final, so
    // it goes out as 458, the cashier told that 457 may still turn up authorised.
    coveredSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_NE(m_boxes.texts()[0].find("se a NFC-e 457 for autorizada, o programa avisa"), std::string::npos)
        << m_boxes.texts()[0];
    expectFreed();

    // The service finishes 457 after all. The next start names it and asks whose it is: its
    // number, total, items and time, and when the sale was cancelled at the till. Enter answers
    // that it is to be cancelled in F7, and the next start asks again.
    for (int i = 0; i < 40 && sim.documents().size() < 2; ++i)
        QThread::msleep(100);
    ASSERT_EQ(sim.documents().size(), 2u);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        sim.clearLog();
        m_boxes.clear();
        open(false);
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.boxes().size(), 1u);
        const app::ScriptedMessageBoxes::Box &box = m_boxes.boxes()[0];
        EXPECT_EQ(box.kind, app::ScriptedMessageBoxes::Kind::Question);
        EXPECT_EQ(box.byDefault, app::MessageBoxes::Answer::No);
        EXPECT_EQ(box.text.rfind("A NFC-e 457 (R$ 37,80; 2 x CAFÉ TORRADO E MOÍDO 500G; emitida em ", 0), 0u)
            << box.text;
        EXPECT_NE(box.text.find(") é de uma venda cancelada no caixa em " +
                                platform::formatDateTime("dd/mm", app::brasiliaTime(platform::now())) + " "),
                  std::string::npos)
            << box.text;
        EXPECT_NE(box.text.find(", mas foi autorizada e continua válida.\rO cliente levou as mercadorias dessa venda, "
                                "sem que elas saíssem em outra NFC-e?\rSim: a NFC-e 457 fica valendo como o documento "
                                "daquela compra.\rNão: cancele a NFC-e 457 na lista de NFC-e (F7)."),
                  std::string::npos)
            << box.text;
        EXPECT_TRUE(print->requests.empty());
        expectFreed();
    }
    // Cancelled in F7: the watch ends, and the next start says nothing.
    sim.cancelDocument(457);
    m_boxes.clear();
    open(false);
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_TRUE(app::UsedNumbers(usedNumbersPath()).pending("11222333000181").empty());
    EXPECT_EQ(sim.table("lojanova", "pedidosmestre")[0]["dfe"], 0);
}

TEST_F(Emission, TheSalesOwnNFCeIsKnownByWhatItHolds)
{
    // The service authorised the sale and the reply was lost; the list's entry reads differently
    // from what the till would have guessed, but the NFC-e holds this sale.
    const struct Case {
        const char *what;
        Json listFields;         // replaced in every list entry
        const char *remembered;  // the remember-file before the sale
        bool fourDecimals;       // two items of 17,955: the NFC-e's total is 35,92, the till's 35,91
    } cases[] = {
        {"entry without the customer's document", {{"customerCorporateCode", ""}}, nullptr, false},
        {"status in capitals", {{"status", "AUTORIZADO O USO DA NF-E"}}, nullptr, false},
        {"status that is no authorisation", {{"status", "NF-e Não Autorizado"}}, nullptr, false},
        {"another series remembered", Json::object(), R"({"11222333000181":{"nfce":456,"serie":2}})", false},
        {"prices with four decimals", Json::object(), nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        if (c.remembered)
            remember(c.remembered);
        if (c.fourDecimals) {
            item(1001, "CAFÉ TORRADO E MOÍDO 500G", 1, 17.955);
            item(1001, "CAFÉ TORRADO E MOÍDO 500G", 1, 17.955);
            payment("DINHEIRO", 36, "01");
        } else {
            coveredSale();
        }
        win.FCliente->FCPFCNPJ = "529.982.247-25";
        sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"drop", true}});
        confirmEmission();
        if (!c.listFields.empty())
            sim.force({{"service", "dfe"}, {"match", "nfce/ListXML"}, {"entryFields", c.listFields}, {"times", 3}});
        sim.clearLog();
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_TRUE(jobNumbers().empty());
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
        EXPECT_EQ(sim.documents().size(), 1u);
        ASSERT_EQ(print->requests.size(), 1u);
        EXPECT_EQ(print->requests[0].first, document(457)["key"]);
        expectFreed();
    }
}

TEST_F(Emission, AnotherSalesNFCeUnderTheNumberIsNeverTakenForThisOne)
{
    // This sale's job never reached the service; another till took 457 for a sale of its own.
    // Every job of this sale carried its mark: an NFC-e without it is another emitter's once this
    // till has seen the service keep its marks, and unproven (nothing sent, the cashier told)
    // until then, however alike its content.
    const struct Case {
        const char *what;
        std::function<void()> otherTill;
        bool marksKept;
        bool movesOn;
    } cases[] = {
        {"the same total, without a customer, no mark", [this] { EXPECT_EQ(sim.otherSale(457, 37.8)["stat"], 100); },
         true, true},
        {"the same goods for the same cash, no mark, marks known kept",
         [this] { otherTillEmits(457, 2, "", "", 37.8); }, true, true},
        {"the same goods for the same cash, no mark, marks never seen kept",
         [this] { otherTillEmits(457, 2, "", "", 37.8); }, false, false},
        // Another till running this program: its NFC-e carries its own sale's mark.
        {"the same goods for the same cash, another sale's mark",
         [this] { otherTillEmits(457, 2, "", app::observationWithMark("", app::newSaleMark()), 37.8); }, false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        if (c.marksKept)
            app::UsedNumbers(usedNumbersPath()).rememberMarksKept("11222333000181");
        coveredSale();
        win.FPedidos = {"501"};
        sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"drop", true}});
        confirmEmission();
        c.otherTill();
        const std::string otherKey = document(457)["key"];
        sim.clearLog();

        m_boxes.clear();
        win.btNovamente->click();
        if (!c.movesOn) {
            EXPECT_TRUE(jobNumbers().empty());
            ASSERT_EQ(m_boxes.texts().size(), 1u);
            EXPECT_EQ(m_boxes.texts()[0].rfind("Não foi possível consultar a NFC-e 457 no serviço de documentos "
                                               "fiscais: a situação dela continua desconhecida e nada foi "
                                               "enviado.\rMotivo: a NFC-e 457 listada (chave " + otherKey +
                                                   ") não traz marca de venda",
                                               0),
                      0u)
                << m_boxes.texts()[0];
            expectWaiting(false);
            EXPECT_TRUE(print->requests.empty());
            EXPECT_TRUE(patches().empty());
            EXPECT_EQ(sim.documents().size(), 1u);
            continue;
        }
        EXPECT_EQ(jobNumbers(), std::vector<int>{458});
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        const Json own = document(458);
        ASSERT_TRUE(own.is_object());
        EXPECT_EQ(own["total"], 37.8);
        EXPECT_EQ(sim.documents().size(), 2u);
        EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":458})",
                                      R"(standard/lojanova/pedidosmestre/501 {"dfe":458})"}));
        ASSERT_EQ(print->requests.size(), 1u);
        EXPECT_EQ(print->requests[0].first, own["key"]);
        EXPECT_NE(print->requests[0].first, otherKey);
        EXPECT_TRUE(app::UsedNumbers(usedNumbersPath()).pending("11222333000181").empty());
        expectFreed();
    }
}

TEST_F(Emission, AnXmlThatCannotBeHadLeavesTheOutcomeUnknown)
{
    TFormPrincipal &win = open();
    coveredSale();
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"drop", true}});
    confirmEmission();
    sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"status", 404}, {"body", "não achei"}});
    sim.clearLog();
    m_boxes.clear();
    win.btNovamente->click();
    EXPECT_TRUE(jobNumbers().empty());
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("Não foi possível consultar a NFC-e 457 no serviço de documentos fiscais", 0),
              0u)
        << m_boxes.texts()[0];
    expectWaiting(false);
    // No file of the lookup is left where the print would take it.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "TempData" / "nfce.xml"));
    EXPECT_TRUE(std::filesystem::is_empty(m_folder / "TempData"));
}

TEST_F(Emission, AnOfflineCopyThatCannotBeSavedKeepsWhatWasLoaded)
{
    // A copy that cannot be written (here a folder stands in its place) is reported by name; the
    // rows the service sent stay, so the issuer is whole and the NFC-e goes out under it.
    for (const char *file : {"Emitente.dat", "produtos.dat", "Vendedores.dat", "CrtCredenciadora.dat",
                             "CrtBandeira.dat"}) {
        SCOPED_TRACE(file);
        sim.reset();
        std::filesystem::remove_all(m_folder / file);
        std::filesystem::create_directory(m_folder / file);
        m_boxes.clear();
        TFormPrincipal &win = open();
        ASSERT_EQ(m_boxes.boxes().size(), 1u) << ::testing::PrintToString(m_boxes.texts());
        EXPECT_NE(m_boxes.texts()[0].find(file), std::string::npos) << m_boxes.texts()[0];
        EXPECT_EQ(win.FEmitente->FCorporateCode, "11222333000181");
        EXPECT_FALSE(dm->rvProdutos.IsEmpty());
        EXPECT_FALSE(dm->rvVendedores.IsEmpty());
        EXPECT_FALSE(dm->rvCartaoBandeira.IsEmpty());
        EXPECT_FALSE(dm->rvCartaoCredenciadora.IsEmpty());

        coveredSale();
        m_boxes.clear();
        confirmEmission();
        EXPECT_EQ(jobNumbers(), std::vector<int>{457});
        EXPECT_EQ(jobs()[0]["issuer"]["corporateCode"], "11222333000181");
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        expectFreed();
        std::filesystem::remove_all(m_folder / file);
    }
}

TEST_F(Emission, AnOrderUpdateThatFailsIsHeldAndSentAgainUntilTheServiceTakesIt)
{
    TFormPrincipal &win = open();
    coveredSale();
    win.FPedidos = {"501"};
    // The data service fails the order's update at the close, and once more afterwards.
    sim.force({{"service", "data"}, {"match", "pedidosmestre/501"}, {"status", 503}, {"times", 2}});
    m_boxes.clear();
    confirmEmission();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_NE(m_boxes.texts()[0].find("\rO pedido 501 continua em aberto no serviço de dados: a NFC-e 457 será "
                                      "gravada nele quando o serviço responder."),
              std::string::npos)
        << m_boxes.texts()[0];
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(print->requests.size(), 1u);
    expectFreed();
    const app::UsedNumbers used(usedNumbersPath());
    ASSERT_EQ(used.heldOrders("lojanova").size(), 1u);

    // F2 while the service still fails: the update is tried first, and the list leaves the order
    // out, saying so.
    sim.clearLog();
    m_boxes.clear();
    app::guard([&] { win.FormKeyDown(Qt::Key_F2); });
    EXPECT_EQ(m_boxes.texts(), Strings{"O pedido 501 não aparece na lista: ele já foi faturado na NFC-e 457, e o "
                                       "serviço de dados ainda não recebeu essa atualização.\rConfira a lista de "
                                       "NFC-e (F7) antes de registrar à mão os itens desse pedido."});
    EXPECT_EQ(patches(), Strings{R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"});
    EXPECT_EQ(win.pPrincipal->currentIndex(), TFormPrincipal::pgPedidos);
    EXPECT_EQ(dm->rvPedidos.RecordCount(), 1);
    EXPECT_FALSE(dm->rvPedidos.Locate("id", {"501"}));

    // An order held meanwhile (by another program in the folder) is refused, naming its NFC-e.
    app::UsedNumbers(usedNumbersPath()).holdOrder({"lojanova", "502", 460});
    ASSERT_TRUE(dm->rvPedidos.Locate("id", {"502"}));
    m_boxes.clear();
    app::guard([&] { win.GradePedido(); });
    EXPECT_EQ(m_boxes.texts(), Strings{"O pedido 502 já foi faturado na NFC-e 460, e o serviço de dados ainda não "
                                       "recebeu essa atualização.\rConfira a lista de NFC-e (F7) antes de registrar "
                                       "à mão os itens desse pedido."});
    EXPECT_EQ(win.tbVenda.RecordCount(), 0);
    EXPECT_TRUE(win.FPedidos.empty());
    app::UsedNumbers(usedNumbersPath()).releaseOrder("lojanova", "502");

    // The next sale's close: the service answers, and the held order gets its NFC-e.
    press("Esc");
    coveredSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(patches(), (Strings{R"(standard/suporte/dfeconfig/3 {"nfce":458})",
                                  R"(standard/lojanova/pedidosmestre/501 {"dfe":457})"}));
    EXPECT_EQ(sim.table("lojanova", "pedidosmestre")[0]["dfe"], 457);
    EXPECT_EQ(sim.table("lojanova", "pedidosmestre")[1]["dfe"], 0);
    EXPECT_TRUE(used.heldOrders("lojanova").empty());
    expectFreed();
}

TEST_F(Emission, AProgramKilledAfterAnUnknownOutcomeForgetsNothing)
{
    // A till sends 457 for two coffees; the service authorises it and the answer never comes; the
    // program is killed (the power is cut) while it waits.
    sim.setClock("2026-12-12T10:20:30");
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"hang", true}, {"hangFor", 30}});
    sim.clearLog();
    const std::string folder = m_folder.string() + "/";
    char *const argv[] = {const_cast<char *>(PDV_EMISSION_PROCESS), const_cast<char *>(folder.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, PDV_EMISSION_PROCESS, nullptr, nullptr, argv, environ), 0);
    const app::UsedNumbers used(usedNumbersPath());
    for (int i = 0; i < 200 && (jobNumbers().empty() || used.pending("11222333000181").empty()); ++i)
        QThread::msleep(50);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(jobNumbers(), std::vector<int>{457});
    const auto pending = used.pending("11222333000181");
    ASSERT_EQ(pending.size(), 1u) << "the job was recorded before it left";
    EXPECT_EQ(pending[0].number, 457);
    EXPECT_EQ(pending[0].param["products"][0]["ammount"], 2);
    EXPECT_EQ(sim.documents().size(), 1u);

    // The second start looks the interrupted job up before the first sale: its NFC-e is
    // authorised, so its close is finished and the DANFE the power cut took is printed.
    sim.clearLog();
    m_boxes.clear();
    m_boxes.answerQuestion(true);
    open(false);
    EXPECT_TRUE(jobNumbers().empty());
    EXPECT_EQ(m_boxes.texts(), (Strings{"A NFC-e 457 (R$ 37,80; 2 x CAFÉ TORRADO E MOÍDO 500G; emitida em 12/12 10:20) "
                                        "de uma venda interrompida foi autorizada: aquela venda foi encerrada com ela.",
                                        "Imprimir o DANFE da NFC-e 457 agora?"}));
    // Closed; it stays only to ask about a sale with its products.
    ASSERT_EQ(used.pending("11222333000181").size(), 1u);
    EXPECT_EQ(used.pending("11222333000181")[0].state, app::UsedNumbers::Stored::Closed);
    EXPECT_FALSE(used.pending("11222333000181")[0].printPending);
    EXPECT_EQ(used.highest("11222333000181"), 457);
    EXPECT_EQ(patches(), Strings{R"(standard/suporte/dfeconfig/3 {"nfce":457})"});
    ASSERT_EQ(print->requests.size(), 1u);
    EXPECT_EQ(print->requests[0].first, document(457)["key"]);
    expectFreed();

    // The next sale takes 458.
    helmetSale();
    m_boxes.clear();
    confirmEmission();
    EXPECT_EQ(jobNumbers(), std::vector<int>{458});
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
    EXPECT_EQ(saleNFCe(), 1);
    EXPECT_EQ(sim.documents().size(), 2u);
    expectFreed();
}

TEST_F(Emission, ARecordThatCannotBeSettledStopsOnlyTheSaleThatMayBeIt)
{
    // A record left by a run that ended while this program sold (another program in the folder),
    // for two coffees, that cannot be settled: the list cannot be asked, or its NFC-e is listed and
    // its XML never downloads. Sales of other goods go on with numbers past it, told nothing and
    // asking no list. A sale with a coffee may be that very purchase: it stops, and once the
    // cashier cancels it, the interrupted sale comes back on the screen with its number.
    const struct Case {
        const char *what;
        std::function<void()> fault;
    } cases[] = {
        {"the list cannot be asked",
         [this] {
             sim.force({{"service", "dfe"}, {"match", "nfce/ListXML"}, {"status", 500}, {"body", "erro"}, {"times", 99}});
         }},
        {"its XML never downloads",
         [this] {
             sim.otherSale(457, 5.0);
             sim.force({{"service", "dfe"},
                        {"match", "GET /?path=dfe"},
                        {"status", 404},
                        {"body", "não achei"},
                        {"times", 99}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        app::UsedNumbers::PendingJob job;
        job.cnpj = "11222333000181";
        job.number = 457;
        job.attempts = {platform::now()};
        job.param = Json::parse(R"({"number":457,"products":[{"id":1001,"name":"CAFÉ","ammount":2,"price":18.9}],
            "payment":[{"payment":"fpDinheiro","value":37.8}]})");
        job.run = "1-0";
        app::UsedNumbers(usedNumbersPath()).addPending(job);
        c.fault();

        expectOtherGoodsGoOutAs({458, 459});

        // Two coffees: it may be that sale rung up again.
        coveredSale();
        m_boxes.clear();
        confirmEmission();
        EXPECT_TRUE(jobNumbers().empty());
        ASSERT_EQ(m_boxes.texts().size(), 1u);
        EXPECT_EQ(m_boxes.texts()[0].rfind("Esta venda tem produtos em comum com a venda interrompida da NFC-e 457 (R$ "
                                           "37,80; 2 x CAFÉ; enviada em ",
                                           0),
                  0u)
            << m_boxes.texts()[0];
        EXPECT_NE(m_boxes.texts()[0].find("Tecle F4 para cancelar esta venda"), std::string::npos);
        EXPECT_EQ(win.FStatus, app::ssRecebendo);

        m_boxes.clear();
        m_boxes.answerQuestion(true);
        press("F4");
        ASSERT_EQ(m_boxes.texts().size(), 2u);
        EXPECT_EQ(m_boxes.texts()[1].rfind("A venda da NFC-e 457 (R$ 37,80; 2 x CAFÉ; enviada em ", 0), 0u)
            << m_boxes.texts()[1];
        expectWaiting(false);
        EXPECT_EQ(win.FNCupom, 457);
        EXPECT_TRUE(jobNumbers().empty());
        const auto records = app::UsedNumbers(usedNumbersPath()).read().records("11222333000181");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].run, app::RunLock::current());
    }
}

TEST_F(Emission, TheSalesMarkSurvivesWhatTheServiceDoesToTheObservationAndIsNeverImitated)
{
    // The service authorises the sale and the reply is lost; the till has seen the service keep
    // its marks. What the NFC-e keeps of the observation varies: cut to the 5,000 characters of
    // its additional information, or in capitals; or the cashier typed a line that reads like a
    // mark. Whatever of it, "Tentar Novamente" finds the sale's own NFC-e, and sends nothing.
    const struct Case {
        const char *what;
        std::string obs;
        Json fault;
    } cases[] = {
        {"a long observation the service cuts to its size", std::string(6000, 'A'), {{"obsLimit", 5000}}},
        {"the observation in capitals", "entregar no balcão", {{"obsUpper", true}}},
        {"a typed line that reads like a mark", "Venda PDV: " + app::newSaleMark(), Json::object()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        TFormPrincipal &win = open();
        app::UsedNumbers(usedNumbersPath()).rememberMarksKept("11222333000181");
        coveredSale();
        win.eObs->setText(QString::fromStdString(c.obs));
        Json fault = {{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"process", true}, {"drop", true}};
        fault.update(c.fault);
        sim.force(fault);
        confirmEmission();
        expectWaiting(false);
        m_boxes.clear();
        win.btNovamente->click();
        EXPECT_EQ(m_boxes.texts(), Strings{"A NFC-e 457 já tinha sido autorizada para esta venda."});
        EXPECT_EQ(jobNumbers(), std::vector<int>{457});
        EXPECT_EQ(sim.documents().size(), 1u);
        EXPECT_EQ(print->requests.size(), 1u);
        expectFreed();
    }
}
