/*
 * Tests TdmPrincipalServices against the shared simulator's data and dfe services. The areas
 * covered are reading and updating the NFC-e number, the local used-numbers file that keeps the
 * next number from falling back, customer lookups and inserts, emission and how its outcome is
 * classified, and monthly listing, cancellation and events. Before each test the fixture writes a
 * settings file pointing at the simulator. module() then builds a data module that has read those
 * settings and is marked online. Results are checked through the return values, the simulator's
 * request log and the documents it holds, and m_boxes, which records every message box or input
 * prompt shown.
 */
#include "ExeFolderTest.h"

#include "app/TdmPrincipalServices.h"
#include "app/emission/UsedNumbers.h"
#include "platform/DateFormat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Http.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using app::ScriptedMessageBoxes;
using app::TdmPrincipalServices;
using testsupport::PlatformSim;
using testsupport::TempExeDir;
using Json = nlohmann::ordered_json;

namespace
{

constexpr const char *IssuerCNPJ = "11222333000181";

// The issuer sent with every emission. Its trade name "Loja Nova" is what the listing's CD column
// shows.
dataplatform::TDFeIssuer seedIssuer()
{
    dataplatform::TDFeIssuer i;
    i.FID = 1;
    i.FCorporateCode = IssuerCNPJ;
    i.FIE = "110042490";
    i.FName = "Loja Nova Comércio de Utilidades Ltda";
    i.FTrade = "Loja Nova";
    i.FZipCode = 1310100;
    i.FStreet = "Avenida Paulista";
    i.FNumber = "1000";
    i.FNeighborhood = "Bela Vista";
    i.FCodeCity = 3550308;
    i.FCity = "São Paulo";
    i.FState = "SP";
    i.FCRT = 3;
    return i;
}

// A single product priced at 18.9. That price is the total the NFC-e listing reports.
std::vector<dataplatform::TDFeProduct> coffee()
{
    dataplatform::TDFeProduct p;
    p.FId = 1001;
    p.FEAN = "7891234567895";
    p.FName = "CAFÉ TORRADO E MOÍDO 500G";
    p.FNCM = "09012100";
    p.FCFOP = "5102";
    p.FUnity = "UN";
    p.FAmmount = 1;
    p.FPrice = 18.9;
    p.FCST = "00";
    p.FICMS = 18;
    return {p};
}

// One cash payment of 20, not tied to a card terminal.
std::vector<dataplatform::TPaymentForm> cash()
{
    dataplatform::TPaymentForm p;
    p.FPayment = fiscal::fpDinheiro;
    p.FValue = 20;
    p.FInt = fiscal::tiPagNaoIntegrado;
    return {p};
}

class DataModuleServices : public ExeFolderTest
{
protected:
    const PlatformSim &sim = PlatformSim::shared();

    // The base class prepares the folder for the executable first. The settings written afterwards
    // point every service at the freshly reset simulator.
    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
        configure(TempExeDir::configFor(sim));
    }

    // Builds INI text with a [Default] section and CRLF line ends, replacing the whole settings
    // file. A module built earlier keeps what it read, so tests that reconfigure build a new one.
    void configure(const testsupport::ConfigKeys &keys)
    {
        std::string text = "[Default]\r\n";
        for (const auto &[key, value] : keys)
            text += key + "=" + value + "\r\n";
        writeConfig(text);
    }

    // A data module as the program has it after reading the settings and an online login.
    std::unique_ptr<TdmPrincipalServices> module(bool online = true)
    {
        auto dm = std::make_unique<TdmPrincipalServices>();
        EXPECT_TRUE(dm->GetConfig());
        dm->FOnLine = online;
        return dm;
    }

    // Gives a null Json when the service got no request, so comparisons on it fail plainly instead
    // of indexing an empty log.
    Json lastRequest(const std::string &service) const
    {
        const Json log = sim.requestLog(service);
        return log.empty() ? Json() : log.back();
    }

    // Emits the coffee sale paid in cash with the note "Volte sempre". The customer is optional,
    // and null sends an unidentified consumer.
    app::EmissionReply emit(TdmPrincipalServices &dm, int number,
                            const dataplatform::TDFeCustomer *customer = nullptr)
    {
        return dm.CriarDFe(number, seedIssuer(), customer, coffee(), cash(), "Volte sempre");
    }
};

} // namespace

// GetNumero reads the issuer's counter from the dfeconfig record and returns the next number. It
// also remembers the counter locally, which keeps a later lowered counter from handing out a used
// number.
TEST_F(DataModuleServices, NFCeNumberIsReadAndUpdated)
{
    auto dm = module();
    // The counter holds 456, so 457 is returned and 456 is remembered.
    EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 457);
    EXPECT_EQ(lastRequest("data")["route"], "compare/suporte/dfeconfig/cnpj/11222333000181");
    // The record found by that read keeps id 3, which is the record AtualizarNumero patches.
    EXPECT_EQ(dm->rvDFeConfig.FieldByName("id").AsInteger(), 3) << "the record the update goes to";

    EXPECT_TRUE(dm->AtualizarNumero(57, 3));
    const Json patch = lastRequest("data");
    EXPECT_EQ(patch["method"], "PATCH");
    EXPECT_EQ(patch["route"], "standard/suporte/dfeconfig/3");
    EXPECT_EQ(patch["body"], R"({"message":"Patch","data":[{"nfce":57}]})");
    EXPECT_TRUE(m_boxes.boxes().empty());
    // The counter went back below 456, which the first read showed used: the number never does.
    EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 457);
    EXPECT_TRUE(dm->AtualizarNumero(500, 3));
    // With the counter at 500, max(500, 456) + 1 = 501.
    EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 501);

    // A CNPJ the service holds no settings record for has no counter, and nothing is remembered.
    EXPECT_EQ(dm->GetNumero("99888777000166"), 0);
    EXPECT_EQ(dm->SemNumeroMotivo(), "Não foi possível obter o número da NFC-e: o serviço de dados não tem o "
                                     "registro de configuração fiscal (dfeconfig) do CNPJ 99888777000166.");

    // GetNumero ignores FOnLine, so the counter is still read offline: max(500, 500) + 1 = 501.
    dm->FOnLine = false;
    EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 501) << "asked offline as well";
}

// With the data service down, the lookups quietly return empty records. Each failed write shows
// one warning with the current failure, not text from an earlier reply.
TEST_F(DataModuleServices, DataServiceDownOrRefusing)
{
    auto dm = module();
    sim.serviceDown("data");
    EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 0) << "no counter and nothing remembered: no number";
    EXPECT_EQ(dm->GetCliente("52998224725").FID, 0);
    EXPECT_EQ(dm->GetClienteNFCe("12345678909").FID, 0);

    EXPECT_FALSE(dm->AtualizarNumero(457, 3));
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Aviso...");
    EXPECT_NE(m_boxes.boxes()[0].text.find("serviço fora do ar / conexão recusada"), std::string::npos)
        << "says what failed now, not an earlier reply: " << m_boxes.boxes()[0].text;

    dataplatform::TCustomer c;
    c.FName = "Ana";
    c.FCPFCNPJ = "39053344705";
    // Inserting a customer fails with an "Aviso" box carrying the warning icon, a different
    // caption from AtualizarNumero's "Aviso...".
    EXPECT_FALSE(dm->PostClienteNFCe(c));
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[1].caption, "Aviso");
    EXPECT_EQ(m_boxes.boxes()[1].icon, ScriptedMessageBoxes::Icon::Warning);
    sim.serviceUp("data");

    m_boxes.clear();
    // A refusal the service sends as JSON with success false is shown exactly as dumped, so the
    // operator sees the service's own status and message.
    const Json refusal = {
        {"success", false}, {"status", 409}, {"count", 0}, {"message", "Registro bloqueado"}};
    sim.force({{"service", "data"}, {"match", "PATCH"}, {"json", refusal}});
    EXPECT_FALSE(dm->AtualizarNumero(457, 3));
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].text, refusal.dump()) << "the service's refusal as it came";

    m_boxes.clear();
    // Record 999 does not exist, and the message shown includes the 404 status.
    EXPECT_FALSE(dm->AtualizarNumero(457, 999));
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_NE(m_boxes.boxes()[0].text.find("404"), std::string::npos) << m_boxes.boxes()[0].text;
}

TEST_F(DataModuleServices, RequestsWithoutAnyConnectionMadeDoNotCrash)
{
    // Without GetConfig the connection has no client, so DB() is null. Each call must still return
    // a failure value, and the writes show one box each.
    TdmPrincipalServices dm; // no settings file read: the connection never made its client
    ASSERT_EQ(dm.Connection.DB(), nullptr);
    dm.Connection.SetURL("https://127.0.0.1:1/corvale/v2/kelvora");
    EXPECT_FALSE(dm.AtualizarNumero(10, 3));
    EXPECT_EQ(m_boxes.boxes().size(), 1u);
    dataplatform::TCustomer c;
    c.FName = "Ana";
    EXPECT_FALSE(dm.PostClienteNFCe(c));
    EXPECT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(dm.GetNumero(IssuerCNPJ), 0);
}

// Every combination of counter read and used-numbers file. The number returned is max(counter,
// remembered) + 1 when the counter can be read, remembered + 1 when it cannot, and 0 when there is
// nothing to go on. A remembered entry counts only if the file is an object keyed by CNPJ holding
// an integer nfce from 1 to 999999999.
TEST_F(DataModuleServices, TheNextNumberNeverComesFromNowhere)
{
    struct Case {
        const char *what;
        const char *file;                                 // the remember-file as found; nullptr: none
        std::function<void(const PlatformSim &)> counter; // how the counter read goes
        int expected;
        int rememberedAfter; // 0: nothing remembered afterwards
    };
    // The four ways the counter read can fail: connection refused, status 500, no answer before
    // the timeout, and a body that is not a JSON object.
    const auto readable = [](const PlatformSim &) {};
    const auto down = [](const PlatformSim &s) { s.serviceDown("data"); };
    const auto failing = [](const PlatformSim &s) {
        s.force({{"service", "data"}, {"match", "dfeconfig"}, {"status", 500}});
    };
    const auto hung = [](const PlatformSim &s) {
        s.force({{"service", "data"}, {"match", "dfeconfig"}, {"hang", true}, {"hangFor", 10}});
    };
    const auto notAnObject = [](const PlatformSim &s) {
        s.force({{"service", "data"}, {"match", "dfeconfig"}, {"body", "<html>proxy</html>"}});
    };
    // Read like a reply: past the depth limit the file counts as damaged, and nothing crashes.
    const std::string deep =
        R"({"11222333000181":{"nfce":470},"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Worked examples: counter 456 with 470 remembered returns 471 and leaves 470 stored. Counter
    // 456 with 300 remembered returns 457 and stores 456. An entry beyond the layout, such as
    // 2147483647, is damaged, so with the counter readable it is replaced by 456. At 999999999
    // there is no next number and 0 is returned either way.
    const Case cases[] = {
        {"counter read, nothing remembered", nullptr, readable, 457, 456},
        {"counter read, a higher number remembered", R"({"11222333000181":{"nfce":470,"serie":1}})", readable,
         471, 470},
        {"counter read, a lower number remembered", R"({"11222333000181":{"nfce":300}})", readable, 457, 456},
        {"counter read, another issuer remembered", R"({"44555666000181":{"nfce":900}})", readable, 457, 456},
        {"counter read, file damaged", R"({"11222333000181":{"nfce":47)", readable, 457, 456},
        {"service down, number remembered", R"({"11222333000181":{"nfce":470}})", down, 471, 470},
        {"service failing, number remembered", R"({"11222333000181":{"nfce":470}})", failing, 471, 470},
        {"service hung, number remembered", R"({"11222333000181":{"nfce":470}})", hung, 471, 470},
        {"reply no envelope, number remembered", R"({"11222333000181":{"nfce":470}})", notAnObject, 471, 470},
        {"service down, nothing remembered", nullptr, down, 0, 0},
        {"service down, file empty", "", down, 0, 0},
        {"service down, file damaged", "\x01\x02nfce=470", down, 0, 0},
        {"service down, number not a number", R"({"11222333000181":{"nfce":"470"}})", down, 0, 0},
        {"service down, number zero", R"({"11222333000181":{"nfce":0}})", down, 0, 0},
        {"service down, number negative", R"({"11222333000181":{"nfce":-5}})", down, 0, 0},
        {"service down, number beyond 32 bits", R"({"11222333000181":{"nfce":18446744073709551615}})", down,
         0, 0},
        {"service down, file a list", R"([{"11222333000181":470}])", down, 0, 0},
        // The layout's numbers end at 999999999: beyond is a damaged entry, and at the end there
        // is no next number (nor a 32-bit overflow).
        {"service down, number beyond the layout", R"({"11222333000181":{"nfce":1000000000}})", down, 0, 0},
        {"service down, the largest 32-bit number", R"({"11222333000181":{"nfce":2147483647}})", down, 0, 0},
        {"counter read, the largest 32-bit number remembered", R"({"11222333000181":{"nfce":2147483647}})",
         readable, 457, 456},
        {"service down, the layout's last number", R"({"11222333000181":{"nfce":999999999}})", down, 0,
         999999999},
        {"counter read, the layout's last number remembered", R"({"11222333000181":{"nfce":999999999}})",
         readable, 0, 999999999},
        {"file nested far too deep", deep.c_str(), readable, 457, 456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        // Each case starts from an empty simulator and no used-numbers file, then writes the
        // file's bytes exactly as given.
        forgetUsedNumbers();
        if (c.file)
            std::ofstream(usedNumbersPath(), std::ios::binary) << c.file;

        auto dm = module();
        // A short client timeout, so the hung case ends by timeout instead of waiting for the
        // simulator.
        dm->dataClient().SetTimeOut(700);
        c.counter(sim);
        EXPECT_EQ(dm->GetNumero(IssuerCNPJ), c.expected);
        // The message after << is evaluated only when the expectation fails, so front() is reached
        // only when a box exists.
        EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
        // Reads the file afterwards with a fresh UsedNumbers, checking what was written and not
        // only what the module holds.
        const std::optional<std::int32_t> after = app::UsedNumbers(usedNumbersPath()).highest(IssuerCNPJ);
        EXPECT_EQ(after.value_or(0), c.rememberedAfter);
        sim.serviceUp("data");
    }

    // A remember-file that cannot be read at all (a folder in its place) is nothing remembered;
    // the number read from the counter cannot be written there, which is said, and given all the
    // same.
    sim.reset();
    forgetUsedNumbers();
    // A folder where the file should be can be neither read nor written. The counter's number is
    // still returned with one box saying it could not be remembered, and with the service down
    // nothing is left to fall back on.
    std::filesystem::create_directory(usedNumbersPath());
    auto dm = module();
    EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 457);
    EXPECT_EQ(m_boxes.boxes().size(), 1u);
    sim.serviceDown("data");
    EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 0);
    sim.serviceUp("data");
    std::filesystem::remove(usedNumbersPath());
}

TEST_F(DataModuleServices, TheRememberedNumberOnlyGoesUp)
{
    // UsedNumbers keys entries by the CNPJ's digits, only raises the remembered number, and keeps
    // a series only when one is recorded.
    app::UsedNumbers used(usedNumbersPath());
    EXPECT_FALSE(used.highest(IssuerCNPJ));
    used.record("11.222.333/0001-81", 470, 1);
    EXPECT_EQ(used.highest(IssuerCNPJ), 470) << "the CNPJ by its digits";
    EXPECT_EQ(used.series(IssuerCNPJ), 1);
    // 460 is below the remembered 470, so it is ignored.
    used.record(IssuerCNPJ, 460);
    EXPECT_EQ(used.highest(IssuerCNPJ), 470);
    used.record("44555666000181", 12);
    // A higher number replaces both the number and the series. The second CNPJ's entry stays apart
    // and, recorded without a series, has none.
    used.record(IssuerCNPJ, 471, 2);
    EXPECT_EQ(used.highest(IssuerCNPJ), 471);
    EXPECT_EQ(used.series(IssuerCNPJ), 2);
    EXPECT_EQ(used.highest("44555666000181"), 12);
    EXPECT_FALSE(used.series("44555666000181"));
    // Written whole, with no temporary file left behind.
    for (const auto &entry :
         std::filesystem::directory_iterator(std::filesystem::path(usedNumbersPath()).parent_path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// Lookups search the cliente and clientenfce tables by cpfcnpj. A record is returned only when it
// is found and counted as active, and otherwise an empty record with FID 0 comes back.
TEST_F(DataModuleServices, CustomerLookups)
{
    auto dm = module();
    Json rows = sim.table("lojanova", "cliente");
    Json lower = rows[0];
    lower["id"] = 24;
    lower["cpfcnpj"] = "39053344705";
    // A lower-case "sim" in ativo is not taken as active, as the loop below expects.
    lower["ativo"] = "sim";
    rows.push_back(lower);
    sim.setTable("lojanova", "cliente", rows);

    const dataplatform::TCustomer jose = dm->GetCliente("52998224725");
    EXPECT_EQ(lastRequest("data")["route"], "compare/lojanova/cliente/cpfcnpj/52998224725");
    EXPECT_EQ(jose.FID, 21);
    EXPECT_EQ(jose.FCPFCNPJ, "52998224725");
    EXPECT_EQ(jose.FName, "José da Conceição");
    EXPECT_EQ(jose.FPhone, "11977776666");
    EXPECT_EQ(jose.FStreet, "Rua São Bento");
    EXPECT_EQ(jose.FNumber, "45");
    EXPECT_EQ(jose.FComplement, "Apto 3");
    EXPECT_EQ(jose.FNeighborhood, "Sé");
    EXPECT_EQ(jose.FCity, "São Paulo");
    EXPECT_EQ(jose.FEMail, "jose.conceicao@example.com");
    EXPECT_EQ(jose.FCityCode, 3550308);
    EXPECT_EQ(jose.FZipCode, "01011000");
    EXPECT_EQ(jose.FState, "SP");

    const dataplatform::TCustomer padaria = dm->GetCliente("44555666000181");
    EXPECT_EQ(padaria.FName, "Padaria Pão de Açúcar Ltda");
    EXPECT_EQ(padaria.FIE, "123456789110");
    // The lookup keeps a CEP only when it is plain digits, so a stored CEP with a dash comes back
    // empty.
    EXPECT_EQ(padaria.FZipCode, "") << "a CEP with a dash is no plain number";

    for (const char *empty : {"11144477735" /* ativo NAO */, "39053344705" /* ativo sim */, "00000000000"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(dm->GetCliente(empty).FID, 0);
        EXPECT_EQ(dm->GetCliente(empty).FName, "");
    }

    const dataplatform::TCustomer maria = dm->GetClienteNFCe("12345678909");
    EXPECT_EQ(lastRequest("data")["route"], "compare/lojanova/clientenfce/cpfcnpj/12345678909");
    EXPECT_EQ(maria.FID, 1);
    EXPECT_EQ(maria.FName, "Maria Antônia Gonçalves");
    EXPECT_EQ(maria.FNeighborhood, "Itaim Bibi");
    EXPECT_EQ(maria.FCityCode, 3550308);
    EXPECT_EQ(maria.FZipCode, "04533000");
    EXPECT_EQ(maria.FEMail, "maria.antonia@example.com");

    // Offline, both lookups return empty records without sending any request.
    dm->FOnLine = false;
    sim.clearLog();
    EXPECT_EQ(dm->GetCliente("52998224725").FID, 0);
    EXPECT_EQ(dm->GetClienteNFCe("12345678909").FID, 0);
    EXPECT_TRUE(sim.requestLog("data").empty()) << "offline lookups never ask";
}

// The names include quotes, a backslash and text that would add an "ie" field if the body were
// pasted together as text. The parsed body must hold exactly the four typed fields.
TEST_F(DataModuleServices, NewCustomersAreStoredAsTyped)
{
    auto dm = module();
    const char *names[] = {"João Ninguém", R"(Zé "Pimenta" d'Água \ fim)", R"(x","ie":"1)"};
    const char *documents[] = {"39053344705", "86288366757", "71428793860"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(dm->GetClienteNFCe(documents[i]).FID, 0);
        dataplatform::TCustomer c;
        c.FName = names[i];
        c.FPhone = "11912345678";
        c.FCPFCNPJ = documents[i];
        c.FEMail = "cliente@example.com";
        ASSERT_TRUE(dm->PostClienteNFCe(c)) << m_boxes.texts().size();
        // The insert is the second-to-last data request, because the last lookup is fetched again
        // right after it.
        const Json post = sim.requestLog("data")[sim.requestLog("data").size() - 2];
        EXPECT_EQ(post["method"], "POST");
        EXPECT_EQ(post["route"], "standard/lojanova/clientenfce");
        const Json sent = Json::parse(post["body"].get<std::string>());
        EXPECT_EQ(sent["message"], "Insert");
        EXPECT_EQ(sent["data"][0], (Json{{"name", names[i]},
                                         {"phone", "11912345678"},
                                         {"cpfcnpj", documents[i]},
                                         {"email", "cliente@example.com"}}));
        // That fetch leaves rvClienteNFCe holding the new customer, so the next lookup finds the
        // stored name.
        EXPECT_EQ(dm->rvClienteNFCe.RecordCount(), 1) << "the last lookup is fetched again";
        EXPECT_EQ(dm->rvClienteNFCe.FieldByName("name").AsString(), names[i]);
        EXPECT_EQ(dm->GetClienteNFCe(documents[i]).FName, names[i]);
    }
    const Json stored = sim.table("lojanova", "clientenfce");
    // The stored record keeps the odd name whole and its ie empty, showing that no field was
    // injected.
    EXPECT_EQ(stored.back()["name"], R"(x","ie":"1)");
    EXPECT_EQ(stored.back()["ie"], "");
    EXPECT_TRUE(m_boxes.boxes().empty());
}

// CriarDFe sends the nfce/CreateNFCe job with the store, number, lot 0 and a fixed sale nature. It
// turns every failure into stat -1 with a motive starting "Erro: ".
TEST_F(DataModuleServices, EmissionAnswers)
{
    auto dm = module();
    dataplatform::TDFeCustomer customer;
    customer.FCorporateCode = "52998224725";
    customer.FName = "José da Conceição";
    const auto authorised = emit(*dm, 457, &customer);
    EXPECT_EQ(authorised.FStat, 100) << authorised.FMotive;
    EXPECT_EQ(authorised.FKey.size(), 44u);
    const Json job = lastRequest("dfe");
    EXPECT_EQ(job["job"], "nfce/CreateNFCe");
    EXPECT_EQ(job["param"]["enterprise"], "lojanova");
    EXPECT_EQ(job["param"]["number"], 457);
    EXPECT_EQ(job["param"]["lot"], 0);
    EXPECT_EQ(job["param"]["natureOperation"], (Json{{"id", 0}, {"name", "VENDA"}}));
    EXPECT_EQ(job["param"]["customer"]["name"], "José da Conceição");
    EXPECT_EQ(job["param"]["obs"], "Volte sempre");

    // Without a customer, the param sends customer as null and the simulator answers 204.
    EXPECT_EQ(emit(*dm, 457).FStat, 204);
    EXPECT_TRUE(lastRequest("dfe")["param"]["customer"].is_null()) << "an unidentified consumer";

    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"body", "<html>Erro interno</html>"}});
    // A body that is not a JSON object gives stat -1, with the parser's message quoted in the
    // motive.
    const auto notJson = emit(*dm, 458);
    EXPECT_EQ(notJson.FStat, -1);
    EXPECT_EQ(notJson.FMotive, "Erro: resposta inválida (The input value is not a valid Object)");

    sim.serviceDown("dfe");
    const auto down = emit(*dm, 458);
    EXPECT_EQ(down.FStat, -1);
    EXPECT_EQ(down.FMotive.rfind("Erro: serviço fora do ar / conexão recusada (", 0), 0u) << down.FMotive;
    sim.serviceUp("dfe");

    // A reply delayed by 1.5 still arrives within the emission's wait and is read normally.
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"delay", 1.5}});
    EXPECT_EQ(emit(*dm, 459).FStat, 100) << "a slow authorisation is waited for";
}

// reply.outcome tells whether the result is known. Answered means the service gave a stat.
// NotDelivered means the request never reached it. Unknown means it may have been processed, yet
// no usable stat came back, as with a drop, a hang, a 502, a missing or zero stat, a stat that
// wraps round to -1, or a malformed field.
TEST_F(DataModuleServices, AnEmissionSaysWhetherItsFateIsKnown)
{
    using Outcome = app::EmissionReply::Outcome;
    struct Case {
        const char *what;
        std::function<void(const PlatformSim &)> prepare;
        Outcome outcome;
        int stat;
        bool processed; // the service holds the NFC-e afterwards
    } cases[] = {
        {"authorised", [](const PlatformSim &) {}, Outcome::Answered, 100, true},
        {"refused",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"}, {"match", "CreateNFCe"}, {"stat", 539}, {"motive", "Rejeição"}});
         },
         Outcome::Answered, 539, false},
        {"connection refused", [](const PlatformSim &s) { s.serviceDown("dfe"); }, Outcome::NotDelivered, -1,
         false},
        {"dropped after processing",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"}, {"match", "CreateNFCe"}, {"process", true}, {"drop", true}});
         },
         Outcome::Unknown, -1, true},
        {"no answer after processing",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"},
                      {"match", "CreateNFCe"},
                      {"process", true},
                      {"hang", true},
                      {"hangFor", 10}});
         },
         Outcome::Unknown, -1, true},
        {"502 after processing",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"},
                      {"match", "CreateNFCe"},
                      {"process", true},
                      {"status", 502},
                      {"body", "<html>Bad Gateway</html>"}});
         },
         Outcome::Unknown, -1, true},
        {"no stat after processing",
         [](const PlatformSim &s) {
             s.force(
                 {{"service", "dfe"}, {"match", "CreateNFCe"}, {"process", true}, {"json", Json::object()}});
         },
         Outcome::Unknown, -1, true},
        {"stat 0",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"}, {"match", "CreateNFCe"}, {"json", {{"stat", 0}}}});
         },
         Outcome::Unknown, -1, false},
        {"stat wrapping round to -1",
         [](const PlatformSim &s) {
             s.force(
                 {{"service", "dfe"}, {"match", "CreateNFCe"}, {"body", R"({"stat":18446744073709551615})"}});
         },
         Outcome::Unknown, -1, false},
        {"a field of the wrong kind beside a good stat",
         [](const PlatformSim &s) {
             s.force({{"service", "dfe"},
                      {"match", "CreateNFCe"},
                      {"process", true},
                      {"json", {{"stat", 100}, {"key", {{"a", 1}}}}}});
         },
         Outcome::Unknown, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        auto dm = module();
        // A short read timeout, so the hung case ends as Unknown quickly.
        dm->EmissionReadTimeOutMs = 600;
        c.prepare(sim);
        const app::EmissionReply reply = emit(*dm, 457);
        EXPECT_EQ(reply.outcome, c.outcome) << reply.FMotive;
        EXPECT_EQ(reply.FStat, c.stat) << reply.FMotive;
        if (c.stat == -1) {
            EXPECT_EQ(reply.FMotive.rfind("Erro: ", 0), 0u) << reply.FMotive;
        }
        // The simulator holds the document whenever the case processed it. Three Unknown cases did
        // process it, which is why such a result cannot be taken as a refusal.
        EXPECT_EQ(sim.documents().size(), c.processed ? 1u : 0u);
        sim.serviceUp("dfe");
    }
}

TEST_F(DataModuleServices, EmissionGoesToPortWhileTheOtherJobsGoToPortDFe)
{
    // An empty PortDFe breaks the status and listing jobs, which throw EHttpError, while emission
    // still succeeds. A non-numeric Port breaks only emission, which returns -1. So emission uses
    // Port and the other jobs use PortDFe.
    configure(TempExeDir::with(TempExeDir::configFor(sim), "PortDFe", ""));
    auto dm = module();
    EXPECT_EQ(emit(*dm, 600).FStat, 100);
    EXPECT_THROW(dm->DFeStatus(), platform::EHttpError) << "an empty PortDFe is port 0";
    EXPECT_THROW(dm->ListarXML(IssuerCNPJ, "2024", 3), platform::EHttpError);

    configure(TempExeDir::with(TempExeDir::configFor(sim), "Port", "x"));
    dm = module();
    EXPECT_EQ(emit(*dm, 601).FStat, -1);
    EXPECT_EQ(dm->DFeStatus(), "Serviço em Operação");
}

// The clock is set to 22:30 on the last day of March, so the month boundary shows. ListarXML fills
// tbNFCe for a year and month, Cancelar acts on the current row, and AtualizarLista merges the
// events into the listing.
TEST_F(DataModuleServices, MonthListCancelAndEvents)
{
    auto dm = module();
    sim.setClock("2024-03-31T22:30:00");
    dataplatform::TDFeCustomer customer;
    customer.FCorporateCode = "52998224725";
    customer.FName = "José da Conceição";
    customer.FState = "SP";
    const auto first = emit(*dm, 700, &customer);
    const auto second = emit(*dm, 701);
    ASSERT_EQ(first.FStat, 100);
    ASSERT_EQ(second.FStat, 100);

    dm->ListarXML(IssuerCNPJ, "2024", 3);
    const Json list = lastRequest("dfe");
    EXPECT_EQ(list["job"], "nfce/ListXML");
    EXPECT_EQ(
        list["param"],
        (Json{{"corporateCode", IssuerCNPJ}, {"month", 3}, {"year", 2024}, {"enterprise", "lojanova"}}));
    auto &nfce = dm->tbNFCe;
    ASSERT_EQ(nfce.RecordCount(), 2);
    nfce.First();
    EXPECT_EQ(nfce.RecNo(), 1);
    EXPECT_EQ(nfce.FieldByName("Numero").AsInteger(), 700);
    // Emissao keeps only the date, while DataHora keeps the time as well.
    EXPECT_DOUBLE_EQ(nfce.FieldByName("Emissao").AsDateTime(), platform::encodeDate(2024, 3, 31))
        << "22:30 on the last day of March stays in March";
    EXPECT_EQ(platform::formatDateTime("dd/mm/yyyy hh:nn:ss", nfce.FieldByName("DataHora").AsFloat()),
              "31/03/2024 22:30:00")
        << "the time is kept beside the date";
    EXPECT_EQ(nfce.FieldByName("CPFCNPJ").AsString(), "52998224725");
    EXPECT_EQ(nfce.FieldByName("Cliente").AsString(), "José da Conceição");
    EXPECT_EQ(nfce.FieldByName("UF").AsString(), "SP");
    EXPECT_EQ(nfce.FieldByName("Status").AsString(), "AUTORIZADO");
    EXPECT_EQ(nfce.FieldByName("Protocolo").AsString(), first.FProtocol);
    EXPECT_EQ(nfce.FieldByName("Chave").AsString(), first.FKey);
    EXPECT_EQ(nfce.FieldByName("CD").AsString(), "Loja Nova");
    EXPECT_DOUBLE_EQ(nfce.FieldByName("Total").AsFloat(), 18.9);
    // GetAnoMes gives year and month as YYYYMM from the key of the sale emitted above.
    EXPECT_EQ(dm->GetAnoMes(first.FKey), "202403");

    EXPECT_EQ(dm->EnviarMail(first.FKey, "jose@example.com", 3, 2024),
              "E-mail enviado para jose@example.com");

    // Cancel the second: a 14-character justification is asked again, 15 are sent upper-cased.
    nfce.Last();
    m_boxes.answerInput("desistiu compr");
    m_boxes.answerInput("desistiu compra");
    dm->Cancelar();
    const Json cancel = lastRequest("dfe");
    EXPECT_EQ(cancel["job"], "nfce/Cancel");
    EXPECT_EQ(cancel["param"], (Json{{"key", second.FKey},
                                     {"protocol", second.FProtocol},
                                     {"justify", "DESISTIU COMPRA"},
                                     {"enterprise", "lojanova"}}));
    // Three boxes are shown: two justification prompts and the success notice.
    ASSERT_EQ(m_boxes.boxes().size(), 3u);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Cancelamento de NFC-e");
    EXPECT_EQ(m_boxes.boxes()[0].text, "Justificativa");
    EXPECT_EQ(m_boxes.boxes()[2].caption, "Aviso...");
    EXPECT_EQ(m_boxes.boxes()[2].text, "NFC-e cancelada com sucesso!");

    dm->ListarXML(IssuerCNPJ, "2024", 3);
    dm->ListarEventosXML(IssuerCNPJ, "2024", 3);
    EXPECT_EQ(lastRequest("dfe")["job"], "nfce/ListEventXML");
    ASSERT_EQ(dm->tbEventos.RecordCount(), 1);
    EXPECT_EQ(dm->tbEventos.FieldByName("Chave").AsString(), second.FKey);
    EXPECT_EQ(dm->tbEventos.FieldByName("Descricao").AsString(), "Cancelamento");
    EXPECT_EQ(dm->tbEventos.FieldByName("Justificativa").AsString(), "DESISTIU COMPRA");
    ASSERT_TRUE(nfce.Locate("Numero", {"701"}));
    // After a fresh listing the cancelled row's status is empty. Only merging the events in
    // AtualizarLista marks it CANCELADO with its justification.
    EXPECT_EQ(nfce.FieldByName("Status").AsString(), "") << "the service no longer calls it authorised";

    dm->AtualizarLista();
    ASSERT_TRUE(nfce.Locate("Numero", {"701"}));
    EXPECT_EQ(nfce.FieldByName("Status").AsString(), "CANCELADO");
    EXPECT_EQ(nfce.FieldByName("Justificativa").AsString(), "DESISTIU COMPRA");
    ASSERT_TRUE(nfce.Locate("Numero", {"700"}));
    EXPECT_EQ(nfce.FieldByName("Status").AsString(), "AUTORIZADO");

    // A month with no documents empties the table.
    dm->ListarXML(IssuerCNPJ, "2024", 4);
    EXPECT_EQ(nfce.RecordCount(), 0) << "April has none";
}

TEST_F(DataModuleServices, ADownloadEndedByTheConnectionsCloseComesAsItArrived)
{
    // A reply delimited by the connection's close carries no length, so the transport cannot tell
    // all of it from its first bytes: BaixarXML hands over what arrived, without an error. Whoever
    // decides from the XML must find it whole first.
    auto dm = module();
    const auto sale = emit(*dm, 700);
    ASSERT_EQ(sale.FStat, 100);
    const std::string whole = dm->BaixarXML(sale.FKey);
    ASSERT_NE(whole.find("</nfeProc>"), std::string::npos);
    const struct Case {
        const char *what;
        std::size_t cut;
    } cases[] = {
        {"all of it", whole.size()},
        {"all but the closing tag", whole.rfind("</nfeProc>")},
        {"before the protocol", whole.find("<protNFe")},
        {"before the observation", whole.find("<infAdic")},
        {"nothing", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.cut, std::string::npos);
        // The simulator closes the connection after cut bytes. BaixarXML must return exactly that
        // prefix, with no error and no padding.
        sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"closeAfter", c.cut}});
        EXPECT_EQ(dm->BaixarXML(sale.FKey), whole.substr(0, c.cut));
    }
}

// Cancelar returns without prompting unless the current row's status reads as authorised. That
// check ignores case, so "autorizado" in lower case is accepted. Refusals and answers naming
// another key are shown as warnings, and transport failures throw.
TEST_F(DataModuleServices, CancellationThatDoesNotHappen)
{
    auto dm = module();
    const auto sale = emit(*dm, 800);
    ASSERT_EQ(sale.FStat, 100);
    dm->tbNFCe.Append();
    dm->tbNFCe.FieldByName("Chave").SetAsString(sale.FKey);
    dm->tbNFCe.FieldByName("Protocolo").SetAsString(sale.FProtocol);
    dm->tbNFCe.FieldByName("Status").SetAsString("CANCELADO");
    dm->tbNFCe.Post();
    sim.clearLog();

    dm->Cancelar();
    EXPECT_TRUE(m_boxes.boxes().empty()) << "only an authorised NFC-e is offered";

    dm->tbNFCe.Edit();
    dm->tbNFCe.FieldByName("Status").SetAsString("autorizado");
    dm->tbNFCe.Post();
    // nullopt answers the prompt as if the operator cancelled it, so no job is sent.
    m_boxes.answerInput(std::nullopt);
    dm->Cancelar();
    EXPECT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_TRUE(sim.requestLog("dfe").empty()) << "the operator gave up";

    m_boxes.clear();
    sim.force({{"service", "dfe"},
               {"match", "nfce/Cancel"},
               {"stat", 222},
               {"motive", "Rejeição: Protocolo de Autorização de Uso difere do cadastrado"}});
    // A stat of 222 is shown as "not cancelled", followed by the stat and the motive.
    m_boxes.answerInput("cliente desistiu da compra");
    dm->Cancelar();
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[1].caption, "Aviso");
    EXPECT_EQ(m_boxes.boxes()[1].text,
              "A NFC-e não foi cancelada.\n222 - Rejeição: Protocolo de Autorização de "
              "Uso difere do cadastrado");

    // A "cancelled" that names another NFC-e, or none, is no cancellation of this one: the
    // operator is not told it succeeded.
    for (const std::string &outra : {emit(*dm, 801).FKey, std::string()}) {
        SCOPED_TRACE(outra);
        m_boxes.clear();
        sim.force({{"service", "dfe"},
                   {"match", "nfce/Cancel"},
                   {"stat", 135},
                   {"motive", "Evento registrado e vinculado a NF-e"},
                   {"key", outra}});
        m_boxes.answerInput("cliente desistiu da compra");
        dm->Cancelar();
        ASSERT_EQ(m_boxes.boxes().size(), 2u);
        EXPECT_EQ(m_boxes.boxes()[1].caption, "Aviso");
        EXPECT_EQ(m_boxes.boxes()[1].text,
                  "O cancelamento da NFC-e " + sale.FKey +
                      " não foi confirmado: a resposta do serviço de documentos fiscais traz " +
                      (outra.empty() ? std::string("nenhuma chave") : "a chave " + outra) +
                      ". Confira os eventos da NFC-e na lista.\n135 - Evento registrado e vinculado a NF-e");
    }

    // A connection failure during cancellation is not turned into a box. EHttpError escapes
    // Cancelar.
    sim.serviceDown("dfe");
    m_boxes.answerInput("cliente desistiu da compra");
    EXPECT_THROW(dm->Cancelar(), platform::EHttpError);
    sim.serviceUp("dfe");
}

// The query jobs throw on failure instead of returning a code, with each kind of failure raising
// its own exception type.
TEST_F(DataModuleServices, QueryJobsAndTheirFailures)
{
    auto dm = module();
    EXPECT_EQ(dm->DFeStatus(), "Serviço em Operação");
    // The job's param travels as a JSON-encoded string inside the module object, not as a nested
    // object.
    EXPECT_EQ(lastRequest("dfe")["body"],
              R"({"module":{"name":"nfce","proc":"Status","param":"{\"enterprise\":\"lojanova\"}"},)"
              R"("host":"127.0.0.1","port":)" +
                  std::to_string(sim.endpoints().dfePort) + "}");

    // A year that is not a number raises EConvertError before anything is sent.
    EXPECT_THROW(dm->ListarXML(IssuerCNPJ, "dois mil", 3), platform::EConvertError);

    sim.setClock("2025-06-01T10:00:00");
    const auto sale = emit(*dm, 900);
    ASSERT_EQ(sale.FStat, 100);
    dm->ListarXML(IssuerCNPJ, "2025", 6);
    const int rows = dm->tbNFCe.RecordCount();
    ASSERT_EQ(rows, 1);

    // A list where an object is expected raises EModelMapping, and tbNFCe keeps the rows of the
    // last good listing.
    sim.force({{"service", "dfe"}, {"match", "nfce/ListXML"}, {"body", "[]"}});
    EXPECT_THROW(dm->ListarXML(IssuerCNPJ, "2025", 6), dataplatform::EModelMapping);
    EXPECT_EQ(dm->tbNFCe.RecordCount(), rows) << "a failed listing keeps the rows";

    sim.force({{"service", "dfe"}, {"match", "nfce/SendMail"}, {"status", 500}, {"body", "falha"}});
    EXPECT_THROW(dm->EnviarMail(sale.FKey, "a@b.c", 6, 2025), dataplatform::EJobError);

    // A status reply without the expected fields reads as an empty status, not as an error.
    sim.force({{"service", "dfe"}, {"match", "nfce/Status"}, {"json", Json{{"stat", 107}}}});
    EXPECT_EQ(dm->DFeStatus(), "") << "a reply missing fields reads as empty";

    sim.serviceDown("dfe");
    EXPECT_THROW(dm->DFeStatus(), platform::EHttpError);
    EXPECT_THROW(dm->ListarEventosXML(IssuerCNPJ, "2025", 6), platform::EHttpError);
    sim.serviceUp("dfe");
}

// The store name goes into data routes percent-encoded, so it always stays one segment. "." and
// ".." are encoded whole, while slashes and spaces are encoded inside longer names.
TEST_F(DataModuleServices, TheStoreNameStaysOneRouteSegment)
{
    auto dm = module();
    struct Case {
        const char *store, *segment;
    } cases[] = {
        {"..", "%2E%2E"}, {".", "%2E"}, {"../suporte", "..%2Fsuporte"}, {"loja nova", "loja%20nova"}};
    for (const Case &c : cases) {
        dm->FEnterprise = c.store;
        sim.clearLog();
        m_boxes.clear();
        dataplatform::TCustomer customer;
        customer.FName = "Ana";
        customer.FCPFCNPJ = "39053344705";
        // The insert fails because the simulator has no such store, but the request is still
        // logged with its route. The lookup's result is ignored, since only its route is checked.
        EXPECT_FALSE(dm->PostClienteNFCe(customer)) << c.store;
        (void)dm->GetCliente("52998224725");
        std::vector<std::string> routes;
        for (const Json &r : sim.requestLog("data"))
            routes.push_back(r["route"].get<std::string>());
        EXPECT_EQ(routes, (std::vector<std::string>{"standard/" + std::string(c.segment) + "/clientenfce",
                                                    "compare/" + std::string(c.segment) +
                                                        "/cliente/cpfcnpj/52998224725"}))
            << c.store;
    }
}
