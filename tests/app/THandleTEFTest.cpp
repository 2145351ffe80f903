/*
 * Exercises THandleTEF, the card-terminal handler, against a scripted driver and the shared
 * service simulator. Each test builds a handler, points it at the simulator's dfe port and
 * collects its OnResponse messages through attach. It then calls PrepareTEFConp before anything
 * else, because that configuration job starts the manager and fills the driver's settings.
 * FakeTEFDriver records every call it gets as a string and holds the replies of approved sales, so
 * the tests can compare the exact order of calls. The fixture's ScriptedMessageBoxes shows which
 * message boxes appeared and scripts the answers to them.
 */
#include "app/THandleTEF.h"
#include "app/NoTerminalTEFDriver.h"
#include "app/ScriptedMessageBoxes.h"
#include "dataplatform/TModel.h"
#include "platform/Exception.h"
#include "tests/support/PlatformSim.h"

#include <gtest/gtest.h>

#include <stdexcept>

using app::TEFGerenciador;
using app::THandleTEF;
using testsupport::PlatformSim;
using Json = nlohmann::ordered_json;

namespace
{

// A terminal that approves or refuses as told and records what it was asked.
class FakeTEFDriver : public app::TEFDriver
{
public:
    void Inicializar(TEFGerenciador gp) override
    {
        // Records which manager was chosen, so a test can check that the store's "gP" setting
        // reached the driver, for example "Inicializar gpNenhum" under the default settings.
        calls.push_back("Inicializar " + std::string(app::gerenciadorIdentifier(gp)));
        // Inicializado reports this flag. EndTEF reads it, so a second EndTEF after DesInicializar
        // makes no further call.
        ready = true;
    }
    void DesInicializar(TEFGerenciador) override
    {
        calls.push_back("DesInicializar");
        ready = false;
    }
    void AtivarGP(TEFGerenciador) override { calls.push_back("AtivarGP"); }
    void ADM(TEFGerenciador) override { calls.push_back("ADM"); }
    bool Inicializado(TEFGerenciador) const override { return ready; }
    bool CRT(double, const std::string &Band, int Cupom, int) override
    {
        calls.push_back("CRT " + Band + " " + std::to_string(Cupom));
        // Only an approved sale leaves a reply. THandleTEF reads it through RespostasPendentes to
        // fill the authorization's Code, Rede and Parcela, which are expected as "000123456", the
        // network name and 3.
        if (approve)
            pending.push_back({"000123456", "REDE PAGAMENTOS", 3});
        return approve;
    }
    // The fake never clears pending. Each test makes at most one CRT per driver, so one reply at
    // most is ever read.
    std::vector<app::TEFResposta> RespostasPendentes() const override { return pending; }
    void ConfirmarTransacoesPendentes() override { calls.push_back("Confirmar"); }
    void ImprimirTransacoesPendentes() override { calls.push_back("Imprimir"); }

    bool ready = false;
    // Approval is the default. PaymentApprovedOrRefused turns it off for the refused case.
    bool approve = true;
    std::vector<app::TEFResposta> pending;
    std::vector<std::string> calls;
};

// Fixture shared by the tests below. The simulator is a process-wide singleton, so the fixture
// resets it instead of owning it.
class TEFModule : public ::testing::Test
{
protected:
    const PlatformSim &sim = PlatformSim::shared();
    app::ScriptedMessageBoxes boxes;
    std::vector<std::string> responses;

    // Resets forced replies, request logs and stopped services left behind by an earlier test.
    void SetUp() override { sim.reset(); }

    // Points the configuration job at the simulator's dfe endpoint and appends every OnResponse
    // message, in order, to responses for comparison.
    void attach(THandleTEF &tef)
    {
        tef.ServiceHost = sim.endpoints().host;
        tef.ServicePort = sim.endpoints().dfePort;
        tef.OnResponse = [this](THandleTEF &, const std::string &m) { responses.push_back(m); };
    }
};

} // namespace

// PrepareTEFConp runs the configuration job, starts the manager the store names and copies the
// store's settings onto the driver. EndTEF stops the manager only while it is running.
TEST_F(TEFModule, ConfigurationJobAndTheStoreSettings)
{
    auto driver = std::make_unique<FakeTEFDriver>();
    FakeTEFDriver &fake = *driver;
    THandleTEF tef(std::move(driver));
    attach(tef);
    tef.PrepareTEFConp("LOJANOVA");

    // Exactly one request is expected: the Config job with an empty param, carrying the host and
    // port it was sent from.
    const Json log = sim.requestLog("dfe");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["body"],
              R"({"module":{"name":"tef","proc":"Config","param":""},"host":"127.0.0.1","port":)" +
                  std::to_string(sim.endpoints().dfePort) + "}");
    // The store was passed as "LOJANOVA" but is found as "lojanova", so the lookup does not depend
    // on case. The default configuration gives it a wait of 250.
    EXPECT_EQ(tef.Jobs().GetTEF("lojanova").FWaitSleep, 250);

    EXPECT_EQ(tef.IndiceTransacaoTef(), -1);
    EXPECT_FALSE(fake.AutoFinalizarCupom);
    EXPECT_TRUE(fake.CHQEmGerencial);
    EXPECT_FALSE(fake.AutoAtivarGP);
    EXPECT_FALSE(fake.MultiplosCartoes);
    EXPECT_EQ(fake.EsperaSleep, 250);
    EXPECT_EQ(fake.EsperaSTS, 0);
    EXPECT_EQ(fake.Tag, 1);
    // With no manager named, the driver is started with gpNenhum and then activated. Both steps
    // are also reported to OnResponse.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"Inicializar gpNenhum", "AtivarGP"}));
    EXPECT_EQ(responses, (std::vector<std::string>{"Inicializar", "Gerenciador Padrão Ativado"}));

    // The manager is the one the store names; a name not known stands for none.
    for (const auto &[name, expected] :
         {std::pair{"gpCliSiTef", "gpCliSiTef"}, std::pair{"gpDesconhecido", "gpNenhum"}}) {
        // Only gP and sTS are given. An unknown manager name falls back to gpNenhum, and sTS
        // arrives as the driver's EsperaSTS (7).
        Json config = {{"tEF", Json::array({{{"enterprise", "lojanova"}, {"gP", name}, {"sTS", 7}}})}};
        // From here on, every tef/Config request is answered with this configuration.
        sim.force({{"service", "dfe"}, {"match", "tef/Config"}, {"json", config}});
        // The calls are cleared so that front() is the Inicializar of this PrepareTEFConp. Calling
        // it again on a running handler starts the manager again.
        fake.calls.clear();
        tef.PrepareTEFConp("lojanova");
        EXPECT_EQ(fake.calls.front(), std::string("Inicializar ") + expected);
        EXPECT_EQ(fake.EsperaSTS, 7);
    }

    responses.clear();
    fake.calls.clear();
    tef.EndTEF("lojanova");
    // The second EndTEF finds Inicializado false and makes no driver call. It still reports
    // nothing more, since responses holds a single "Finalizado".
    tef.EndTEF("lojanova");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"DesInicializar"}) << "only a started manager is stopped";
    EXPECT_EQ(responses, std::vector<std::string>{"Finalizado"});
    EXPECT_EQ(fake.Tag, 0);
}

TEST_F(TEFModule, WithoutTerminalsPaymentsAreRefused)
{
    // The default constructor takes the build's own driver. It cannot start a manager, so the
    // handler never reaches an initialised state.
    THandleTEF tef; // the driver of this build
    attach(tef);
    try {
        // A payment before any configuration raises platform::Exception with this exact message,
        // instead of reaching a driver.
        tef.Payment(10, "lojanova", "VISA", 1);
        FAIL() << "paid without a manager";
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "TEF não inicializado.");
    }

    // The driver's failure to start comes back as the NaoIntegrado response, and Tag stays 0.
    // Payments and administration keep throwing, and no message box is shown.
    tef.PrepareTEFConp("lojanova");
    EXPECT_EQ(responses, std::vector<std::string>{app::NoTerminalTEFDriver::NaoIntegrado})
        << "the failure to start is reported, not raised";
    EXPECT_EQ(tef.CompTEF().Tag, 0);
    EXPECT_THROW(tef.Payment(10, "lojanova", "VISA", 1), platform::Exception);
    EXPECT_THROW(tef.Administration("lojanova"), platform::Exception);
    EXPECT_TRUE(boxes.boxes().empty());

    // When the configuration service itself fails, PrepareTEFConp throws std::runtime_error. This
    // is unlike the driver's start failure above, which is only reported.
    sim.serviceDown("dfe");
    EXPECT_THROW(tef.PrepareTEFConp("lojanova"), std::runtime_error)
        << "the configuration job's failure raises";
    sim.serviceUp("dfe");
}

TEST_F(TEFModule, PaymentApprovedOrRefused)
{
    struct Case {
        bool approve;
        const char *response;
        const char *code;
        int parcela;
    };
    // In the approved case, 1234.5 is written with a dot for thousands and a comma for decimals
    // ("1.234,50"), followed by the NSU and network from the pending reply. The refused case has
    // an empty code and parcela 0.
    const Case cases[] = {
        {true, "Pagamento [Cartao:1.234,50][NSU:000123456][Rede:REDE PAGAMENTOS]", "000123456", 3},
        {false, "Transação Negada", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.response);
        // A new driver and handler for each case, so a reply left pending by the approved case
        // cannot leak into the refused one.
        auto driver = std::make_unique<FakeTEFDriver>();
        FakeTEFDriver &fake = *driver;
        fake.approve = c.approve;
        THandleTEF tef(std::move(driver));
        attach(tef);
        tef.PrepareTEFConp("lojanova");
        responses.clear();
        fake.calls.clear();

        const app::TAutorization a = tef.Payment(1234.5, "lojanova", "VISA", 42);
        EXPECT_EQ(a.Success, c.approve);
        // The acquirer's CNPJ comes from the store configuration, not from the terminal, so it is
        // the same whether the sale is approved or refused.
        EXPECT_EQ(a.CorporateCode, "33444555000181") << "the store's first TEF acquirer";
        EXPECT_EQ(a.Code, c.code);
        EXPECT_EQ(a.Rede, c.approve ? "REDE PAGAMENTOS" : "");
        EXPECT_EQ(a.Parcela, c.parcela);
        EXPECT_EQ(responses, std::vector<std::string>{c.response});
        // Confirmar follows CRT only after approval, and a refused sale confirms nothing.
        std::vector<std::string> calls = {"CRT VISA 42"};
        if (c.approve)
            calls.push_back("Confirmar");
        EXPECT_EQ(fake.calls, calls);
    }
}

// The configuration reply carries a certificate password and a mail password. Both must reach the
// in-memory job tree for use, but must not appear in its serialized form, in any response, or in
// the text of an exception.
TEST_F(TEFModule, ConfigurationSecretsStayInMemory)
{
    const Json config = {
        {"dFe", Json::array({{{"enterprise", "lojanova"},
                              {"certificate", {{"fileName", "loja.pfx"}, {"password", "Cert-S3gredo"}}}}})},
        {"tEF", Json::array({{{"enterprise", "lojanova"}, {"gP", "gpNenhum"}}})},
        {"sMTP", {{"host", "smtp.example.com"}, {"user", "loja"}, {"password", "Mail-S3gredo"}}},
    };
    sim.force({{"service", "dfe"}, {"match", "tef/Config"}, {"json", config}});
    THandleTEF tef;
    attach(tef);
    std::vector<std::string> operatorMessages;
    // A configuration with gpNenhum and no failure must send nothing to the operator.
    tef.OnMessageOp = [&](THandleTEF &, const std::string &m) { operatorMessages.push_back(m); };
    tef.PrepareTEFConp("lojanova");

    EXPECT_EQ(tef.Jobs().GetDFe("lojanova").FCertificate->FPassword, "Cert-S3gredo") << "read for use";
    EXPECT_EQ(tef.Jobs().FSMTP->FPassword, "Mail-S3gredo");
    const std::string written = tef.Jobs().ToJsonString();
    EXPECT_EQ(written.find("S3gredo"), std::string::npos) << written;
    for (const std::string &m : responses)
        EXPECT_EQ(m.find("S3gredo"), std::string::npos) << m;
    EXPECT_TRUE(operatorMessages.empty());
    EXPECT_TRUE(boxes.boxes().empty());

    // A reply that does not fit the tree raises without quoting it.
    Json bad = config;
    // A string where the mail port should be a number makes the reply fail to map onto the job
    // tree. The exception text must not contain the offending value.
    bad["sMTP"]["port"] = "Mail-S3gredo";
    sim.force({{"service", "dfe"}, {"match", "tef/Config"}, {"json", bad}});
    try {
        tef.PrepareTEFConp("lojanova");
        FAIL() << "a reply that does not fit was taken";
    } catch (const std::exception &e) {
        EXPECT_EQ(std::string(e.what()).find("S3gredo"), std::string::npos) << e.what();
    }
}

// Calls the hooks THandleTEF installed on the driver directly, the way the terminal integration
// would, and checks what each one reports or answers.
TEST_F(TEFModule, CallbacksOfTheTerminalIntegration)
{
    auto driver = std::make_unique<FakeTEFDriver>();
    FakeTEFDriver &fake = *driver;
    THandleTEF tef(std::move(driver));
    attach(tef);
    std::vector<std::string> operatorMessages, customerMessages;
    tef.OnMessageOp = [&](THandleTEF &, const std::string &m) { operatorMessages.push_back(m); };
    tef.OnMessageCli = [&](THandleTEF &, const std::string &m) { customerMessages.push_back(m); };
    tef.PrepareTEFConp("lojanova");
    // The 12.345 paid here is what the SubTotal query reports later.
    tef.Payment(12.345, "lojanova", "VISA", 1);
    responses.clear();

    int ret = -1;
    // ret is set to 1 when the command was handled. The same variable then carries SubTotaliza's
    // result, which is not checked.
    fake.OnComandaECF(app::TEFOperacaoECF::AbreGerencial, "", ret);
    EXPECT_EQ(ret, 1);
    fake.OnComandaECF(app::TEFOperacaoECF::SubTotaliza, "", ret);
    // A printed copy is reported as the report type in upper case followed by each line ending in
    // CRLF.
    fake.OnComandaECFImprimeVia(app::TEFTipoRelatorio::Vinculado, 1, {"VIA CLIENTE", "APROVADO"}, ret);
    bool interromper = false;
    fake.OnAguardaResp("resp.001", 5, interromper);
    EXPECT_EQ(responses,
              (std::vector<std::string>{"Abre Gerencial", "Sub Totaliza",
                                        "VINCULADO:VIA CLIENTE\r\nAPROVADO\r\n", "Aguardar Resposta"}));

    std::string info;
    // The subtotal is given with a decimal comma and two places, so 12.345 is expected as "12,35".
    // The cash state is "P" and the amount to pay is "0".
    fake.OnInfoECF(app::TEFInfoECF::SubTotal, info);
    EXPECT_EQ(info, "12,35") << "the payment's value rounded to cents";
    fake.OnInfoECF(app::TEFInfoECF::EstadoECF, info);
    EXPECT_EQ(info, "P");
    fake.OnInfoECF(app::TEFInfoECF::TotalAPagar, info);
    EXPECT_EQ(info, "0");

    int result = app::mrNone;
    // The scripted "no" answers the next yes/no question, which becomes mrNo. A plain Mensagem
    // gives mrOk. Both appear as message boxes, and the question is captioned "Confirmação".
    boxes.answerQuestion(false);
    fake.OnExibeMsg(app::TEFOperacaoMensagem::PerguntaSimNao, "Cancelar a transação?", result);
    EXPECT_EQ(result, app::mrNo);
    fake.OnExibeMsg(app::TEFOperacaoMensagem::Mensagem, "Retire o cartão", result);
    EXPECT_EQ(result, app::mrOk);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Confirmação");
    EXPECT_EQ(boxes.boxes()[1].text, "Retire o cartão");
    // Operator and customer messages go to OnMessageOp and OnMessageCli, not to message boxes.
    fake.OnExibeMsg(app::TEFOperacaoMensagem::ExibirMsgOperador, "Digite a senha", result);
    fake.OnExibeMsg(app::TEFOperacaoMensagem::ExibirMsgCliente, "Insira o cartão", result);
    EXPECT_EQ(operatorMessages, std::vector<std::string>{"Digite a senha"});
    EXPECT_EQ(customerMessages, std::vector<std::string>{"Insira o cartão"});

    // A handler that fails tells the integration the printer failed.
    tef.OnResponse = [](THandleTEF &, const std::string &) { throw std::runtime_error("impressora"); };
    // A throwing OnResponse does not escape the hook. ret becomes 0 for both a command and a
    // printed copy, marking the printer as failed.
    ret = -1;
    fake.OnComandaECF(app::TEFOperacaoECF::ImprimePagamentos, "", ret);
    EXPECT_EQ(ret, 0);
    ret = -1;
    fake.OnComandaECFImprimeVia(app::TEFTipoRelatorio::Gerencial, 1, {"X"}, ret);
    EXPECT_EQ(ret, 0);
}
