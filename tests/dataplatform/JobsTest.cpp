/*
 * Exercises the job layer that sends fiscal-document requests. It checks how parameter models are
 * written as JSON, how replies are read back into models, and how TJobRequest behaves against
 * PlatformSim, a simulated service shared by all tests. JobsTest calls reset on that simulator
 * before each test. Its job helper puts a parameter's JSON inside the module body, and run
 * executes the job and reads the reply. Later tests force delays, errors or a downed service to
 * check what failure reaches the caller.
 */
#include "dataplatform/DFeModels.h"
#include "dataplatform/TCustomer.h"
#include "dataplatform/TJobRequest.h"
#include "dataplatform/TJobs.h"
#include "platform/DateTime.h"
#include "platform/Http.h"
#include "tests/support/PlatformSim.h"

#include <gtest/gtest.h>

#include <optional>

using namespace dataplatform;
using testsupport::PlatformSim;

namespace
{

TDFeIssuer seedIssuer()
{
    TDFeIssuer i;
    i.FID = 1;
    i.FCorporateCode = "11222333000181";
    i.FIE = "110042490";
    i.FName = "Loja Nova Comércio de Utilidades Ltda";
    i.FTrade = "Loja Nova";
    i.FPhone = "1133334444";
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

// Two units at 18.9 make the 37.8 total the emission tests expect back from the service.
TDFeProduct coffee(std::int32_t ammount = 2)
{
    TDFeProduct p;
    p.FId = 1001;
    p.FEAN = "7891234567895";
    p.FName = "CAFÉ TORRADO E MOÍDO 500G";
    p.FNCM = "09012100";
    p.FCFOP = "5102";
    p.FUnity = "UN";
    p.FAmmount = ammount;
    p.FPrice = 18.9;
    p.FCEST = "1709600";
    p.FCST = "00";
    p.FICMS = 18;
    return p;
}

TPaymentForm cash(double value)
{
    TPaymentForm p;
    p.FPayment = fiscal::fpDinheiro;
    p.FValue = value;
    p.FInt = fiscal::tiPagNaoIntegrado;
    return p;
}

// A whole sale: the seeded issuer, one coffee line of two units and a cash payment of 40, above
// the 37.8 total.
TDFeParam saleParam(std::int32_t number)
{
    TDFeParam p;
    p.FEnterprise = "lojanova";
    p.FNumber = number;
    p.FNatureOperation = std::make_unique<TDFeNatureOperation>();
    p.FNatureOperation->FName = "VENDA";
    p.FIssuer = std::make_unique<TDFeIssuer>(seedIssuer());
    p.FProducts.push_back(coffee());
    p.FPayment.push_back(cash(40));
    return p;
}

class JobsTest : public ::testing::Test
{
protected:
    const PlatformSim &sim = PlatformSim::shared();

    void SetUp() override { sim.reset(); }

    // The parameter travels as its own JSON text inside module.param, so the body carries it
    // double encoded, as the escaped quotes in the Status test's expected body show.
    TJobRequest job(const std::string &proc, const TModel &param) const
    {
        TJobRequest j;
        j.FHost = sim.endpoints().host;
        j.FPort = sim.endpoints().dfePort;
        j.Module().FName = "nfce";
        j.Module().FProc = proc;
        j.Module().FParam = param.ToJsonString();
        return j;
    }

    template <class Reply> Reply run(const std::string &proc, const TModel &param) const
    {
        return readReply<Reply>(job(proc, param).Execute());
    }
};

} // namespace

TEST_F(JobsTest, StatusJobBodyIsExactAndItsReplyReadsBack)
{
    TBasicParam param;
    param.FEnterprise = "lojanova";
    const std::string body = job("Status", param).ToJsonString();
    // Host and port follow the module, the port written as a number.
    EXPECT_EQ(body, R"({"module":{"name":"nfce","proc":"Status","param":"{\"enterprise\":\"lojanova\"}"},)"
                    R"("host":"127.0.0.1","port":)" +
                        std::to_string(sim.endpoints().dfePort) + "}");

    // Building the request and calling ToJsonString sends nothing, so the log below holds only
    // this executed call.
    const auto reply = readReply<TDFeBasicResponse>(job("Status", param).Execute());
    EXPECT_EQ(reply.FStat, 107);
    EXPECT_EQ(reply.FMotive, "Serviço em Operação");

    const auto log = sim.requestLog("dfe");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/");
    EXPECT_EQ(log[0]["body"], body);
    EXPECT_EQ(log[0]["headers"]["Content-Type"], "application/json");
}

TEST_F(JobsTest, EmissionParameterKeepsItsWireOrderAndDefaults)
{
    TDFeParam p;
    p.FEnterprise = "lojanova";
    p.FNumber = 7;
    // Unset pointers are written as null, empty lists as [], numbers as 0 and text as "", and the
    // inherited enterprise comes after every own field.
    EXPECT_EQ(p.ToJsonString(),
              R"({"number":7,"lot":0,"natureOperation":null,"issuer":null,"customer":null,)"
              R"("products":[],"payment":[],"obs":"","cashier":0,"customerID":0,"salerID":0,)"
              R"("issuerID":0,"cancelMotive":"","enterprise":"lojanova"})");

    p.FNatureOperation = std::make_unique<TDFeNatureOperation>();
    p.FNatureOperation->FName = "VENDA";
    p.FCustomer = std::make_unique<TDFeCustomer>();
    p.FCustomer->FCorporateCode = "52998224725";
    p.FCustomer->FName = "José \"Zé\" d'Ávila";
    p.FProducts.push_back(coffee(1));
    TPaymentForm card;
    card.FPayment = fiscal::fpCartaoCredito;
    card.FValue = 18.9;
    card.FInt = fiscal::tiPagNaoIntegrado;
    card.FCNPJ = "33444555000181";
    card.FBand = fiscal::bcMasterCard;
    card.FAut = "A1/2";
    p.FPayment.push_back(card);
    const Json j = parseJson(p.ToJsonString());
    EXPECT_EQ(jsonText(j["natureOperation"]), R"({"id":0,"name":"VENDA"})");
    EXPECT_EQ(
        jsonText(j["customer"]),
        R"({"corporateCode":"52998224725","iE":"","name":"Jos\u00e9 \"Z\u00e9\" d'\u00c1vila","phone":"",)"
        R"("zipCode":0,"street":"","number":"","complement":"","neighborhood":"","codeCity":0,"city":"",)"
        R"("state":""})");
    // iCMS is written as 18.0 while the integer ammount stays 1, so floating fields keep a decimal
    // point.
    EXPECT_EQ(
        jsonText(j["products"][0]),
        R"({"id":1001,"eAN":"7891234567895","name":"CAF\u00c9 TORRADO E MO\u00cdDO 500G","nCM":"09012100",)"
        R"("cFOP":"5102","unity":"UN","ammount":1,"price":18.9,"cEST":"1709600","cST":"00","iCMS":18.0,)"
        R"("origin":0})");
    // Enumerations are written by name, and the slash in A1/2 comes out escaped as \/.
    EXPECT_EQ(jsonText(j["payment"][0]),
              R"({"payment":"fpCartaoCredito","value":18.9,"int":"tiPagNaoIntegrado",)"
              R"("cNPJ":"33444555000181","band":"bcMasterCard","aut":"A1\/2"})");

    TDFeIssuer issuer = seedIssuer();
    EXPECT_EQ(
        issuer.ToJsonString(),
        R"({"iD":1,"corporateCode":"11222333000181","iE":"110042490",)"
        R"("name":"Loja Nova Com\u00e9rcio de Utilidades Ltda","trade":"Loja Nova","phone":"1133334444",)"
        R"("zipCode":1310100,"street":"Avenida Paulista","number":"1000","complement":"",)"
        R"("neighborhood":"Bela Vista","codeCity":3550308,"city":"S\u00e3o Paulo","state":"SP","cRT":3})");
}

TEST_F(JobsTest, OtherParametersEndWithTheStore)
{
    TDFeCancelParam cancel;
    cancel.FEnterprise = "lojanova";
    cancel.FKey = "K";
    cancel.FProtocol = "P";
    cancel.FJustify = "J";
    // Each parameter type writes its own fields first and enterprise last, as TDFeParam does.
    EXPECT_EQ(cancel.ToJsonString(), R"({"key":"K","protocol":"P","justify":"J","enterprise":"lojanova"})");

    TDFeMailParam mail;
    mail.FEnterprise = "lojanova";
    mail.FKey = "K";
    mail.FAddress = "a@b.c";
    mail.FMonth = 3;
    mail.FYear = 2024;
    EXPECT_EQ(mail.ToJsonString(),
              R"({"key":"K","address":"a@b.c","month":3,"year":2024,"enterprise":"lojanova"})");

    TDFeListXMLParam list;
    list.FEnterprise = "lojanova";
    list.FCorporateCode = "11222333000181";
    list.FMonth = 12;
    list.FYear = 2025;
    EXPECT_EQ(list.ToJsonString(),
              R"({"corporateCode":"11222333000181","month":12,"year":2025,"enterprise":"lojanova"})");

    TCustomer c;
    c.FID = 5;
    c.FCPFCNPJ = "52998224725";
    // TCustomer writes no enterprise, and unlike TDFeCustomer its zipCode is text rather than a
    // number.
    EXPECT_EQ(c.ToJsonString(),
              R"({"iD":5,"cPFCNPJ":"52998224725","iE":"","name":"","phone":"","eMail":"",)"
              R"("street":"","number":"","complement":"","neighborhood":"","zipCode":"","city":"",)"
              R"("cityCode":0,"state":""})");
}

TEST_F(JobsTest, RepliesReadTheirFieldsAndIgnoreTheRest)
{
    // Unknown keys, nested ones too, are skipped without error.
    const auto r = readReply<TDFeBasicResponse>(
        R"({"extra":{"a":[1,2]},"stat":100,"motive":"Autorizado o uso da NF-e","key":"3524","protocol":"135",)"
        R"("total":37.8,"more":"x"})");
    EXPECT_EQ(r.FStat, 100);
    EXPECT_EQ(r.FMotive, "Autorizado o uso da NF-e");
    EXPECT_EQ(r.FKey, "3524");
    EXPECT_EQ(r.FProtocol, "135");
    EXPECT_DOUBLE_EQ(r.FTotal, 37.8);

    // Fields missing from the reply keep their defaults.
    const auto partial = readReply<TDFeBasicResponse>(R"({"STAT":204})");
    EXPECT_EQ(partial.FStat, 204) << "keys match fields without regard to case";
    EXPECT_EQ(partial.FMotive, "");
    EXPECT_EQ(partial.FTotal, 0);

    // An empty object in the list still yields an entry, its number left at 0.
    const auto list = readReply<TDFeListXMLResponse>(R"({"stat":100,"list":[{"number":9,"status":"x"},{}]})");
    ASSERT_EQ(list.FList.size(), 2u);
    EXPECT_EQ(list.FList[0].FNumber, 9);
    EXPECT_EQ(list.FList[1].FNumber, 0);
}

TEST_F(JobsTest, ReplyThatIsNoObjectRaises)
{
    // Empty or blank text, null, arrays, bare numbers or strings, HTML, an unclosed object and a
    // stray closing brace after a valid one all raise with the same message.
    for (const char *text : {"", "   ", "null", "[]", "[{\"stat\":100}]", "100", "\"stat\"",
                             "<html>erro</html>", "{\"stat\":100", "{\"stat\":100}}"}) {
        SCOPED_TRACE(text);
        try {
            readReply<TDFeBasicResponse>(text);
            ADD_FAILURE() << "no exception";
        } catch (const EModelMapping &e) {
            EXPECT_STREQ(e.what(), "The input value is not a valid Object");
        }
    }
    // A field of the wrong JSON kind also raises EModelMapping, though its message is not checked.
    EXPECT_THROW(readReply<TDFeBasicResponse>(R"({"stat":"cem"})"), EModelMapping)
        << "a value of the wrong kind";
}

TEST_F(JobsTest, ListedDatesKeepTheirWallClock)
{
    using platform::encodeDateTime;
    // Each form keeps the clock time as written. Z, -03:00 and +02:00 are accepted but not
    // applied, so 22:30-03:00 stays 22:30. Milliseconds are kept, and a date alone reads as
    // midnight.
    struct Case {
        const char *text;
        platform::TDateTime expected;
    } cases[] = {
        {"2024-03-31T22:30:00.000Z", encodeDateTime(2024, 3, 31, 22, 30, 0, 0)},
        {"2024-03-31T22:30:00-03:00", encodeDateTime(2024, 3, 31, 22, 30, 0, 0)},
        {"2024-03-31T23:59:59.999+02:00", encodeDateTime(2024, 3, 31, 23, 59, 59, 999)},
        {"2024-03-31T22:30:00", encodeDateTime(2024, 3, 31, 22, 30, 0, 0)},
        {"2024-03-31", encodeDateTime(2024, 3, 31, 0, 0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto list =
            readReply<TDFeListXMLResponse>(std::string(R"({"list":[{"date":")") + c.text + "\"}]}");
        ASSERT_EQ(list.FList.size(), 1u);
        EXPECT_DOUBLE_EQ(list.FList[0].FDate, c.expected);
    }
    // A day-first date is not accepted.
    EXPECT_THROW(readReply<TDFeListXMLResponse>(R"({"list":[{"date":"31/03/2024"}]})"), EModelMapping);

    TDFeFileXML file;
    file.FDate = encodeDateTime(2024, 3, 31, 22, 30, 0, 0);
    // Writing adds .000 and Z, and leaves the model's value unchanged.
    EXPECT_EQ(file.ToJson()["date"], "2024-03-31T22:30:00.000Z") << "written like any date-time";
    EXPECT_DOUBLE_EQ(file.FDate, encodeDateTime(2024, 3, 31, 22, 30, 0, 0));
}

TEST_F(JobsTest, EveryNFCeJobRoundTripsThroughTheService)
{
    // The simulator clock fixes the emission date that ListXML reports later.
    sim.setClock("2024-03-31T22:30:00");
    const auto created = run<TDFeBasicResponse>("CreateNFCe", saleParam(457));
    ASSERT_EQ(created.FStat, 100) << created.FMotive;
    EXPECT_EQ(created.FKey.size(), 44u);
    EXPECT_FALSE(created.FProtocol.empty());
    EXPECT_DOUBLE_EQ(created.FTotal, 37.8);
    // This is the parameter as the service logged it, so the checks below see the values after the
    // double encoding is undone.
    const Json param = sim.requestLog("dfe").back()["param"];
    EXPECT_EQ(param["payment"][0]["payment"], "fpDinheiro");
    // cash() sets no band, so bcVisa here is the value FBand starts with, and it is sent even for
    // cash.
    EXPECT_EQ(param["payment"][0]["band"], "bcVisa");
    EXPECT_EQ(param["issuer"]["city"], "São Paulo") << "accented text survives the double encoding";

    // Sending the same number again is answered with 204 rather than a second document.
    const auto again = run<TDFeBasicResponse>("CreateNFCe", saleParam(457));
    EXPECT_EQ(again.FStat, 204);

    TDFeListXMLParam period;
    period.FEnterprise = "lojanova";
    period.FCorporateCode = "11222333000181";
    period.FMonth = 3;
    period.FYear = 2024;
    const auto list = run<TDFeListXMLResponse>("ListXML", period);
    EXPECT_EQ(list.FStat, 100);
    ASSERT_EQ(list.FList.size(), 1u);
    const TDFeFileXML &doc = list.FList[0];
    EXPECT_EQ(doc.FNumber, 457);
    EXPECT_EQ(doc.FKey, created.FKey);
    EXPECT_DOUBLE_EQ(doc.FDate, platform::encodeDateTime(2024, 3, 31, 22, 30, 0, 0));
    EXPECT_EQ(doc.FIssuerTrade, "Loja Nova");
    EXPECT_DOUBLE_EQ(doc.FTotalNF, 37.8);
    EXPECT_NE(doc.FStatus.find("Autorizado"), std::string::npos);
    EXPECT_EQ(doc.FProtocol, created.FProtocol);

    TDFeMailParam mail;
    mail.FEnterprise = "lojanova";
    mail.FKey = created.FKey;
    mail.FAddress = "cliente@example.com";
    mail.FMonth = 3;
    mail.FYear = 2024;
    const auto mailed = run<TDFeBasicResponse>("SendMail", mail);
    EXPECT_EQ(mailed.FMotive, "E-mail enviado para cliente@example.com");

    TDFeCancelParam cancel;
    cancel.FEnterprise = "lojanova";
    cancel.FKey = created.FKey;
    cancel.FProtocol = created.FProtocol;
    cancel.FJustify = "CLIENTE DESISTIU DA COMPRA";
    const auto cancelled = run<TDFeBasicResponse>("Cancel", cancel);
    // The cancellation is expected to come back as 135, and the event list then carries it with
    // the justification sent.
    EXPECT_EQ(cancelled.FStat, 135) << cancelled.FMotive;

    const auto events = run<TDFeEventListXMLResponse>("ListEventXML", period);
    ASSERT_EQ(events.FList.size(), 1u);
    EXPECT_EQ(events.FList[0].FKey, created.FKey);
    EXPECT_EQ(events.FList[0].FDescription, "Cancelamento");
    EXPECT_EQ(events.FList[0].FJustify, "CLIENTE DESISTIU DA COMPRA");
    EXPECT_EQ(events.FList[0].FProtocol, cancelled.FProtocol);

    // After cancellation the same number is refused with 218, not the 204 given above while it was
    // live.
    EXPECT_EQ(run<TDFeBasicResponse>("CreateNFCe", saleParam(457)).FStat, 218)
        << "the number of a cancelled NFC-e";
}

TEST_F(JobsTest, ServiceConfigurationTreeFindsTheStoreAndKeepsItsSecrets)
{
    TJobRequest j;
    j.FHost = sim.endpoints().host;
    j.FPort = sim.endpoints().dfePort;
    j.Module().FName = "tef";
    j.Module().FProc = "Config";
    const TJobs fromService = TJobs::FromReply(j.Execute());
    // Lookups by store name ignore case: LOJANOVA, LojaNova and lojanova find the same entry.
    EXPECT_EQ(fromService.GetTEF("LOJANOVA").FWaitSleep, 250);
    ASSERT_EQ(fromService.GetTEF("LojaNova").FIssuer.size(), 1u);
    EXPECT_EQ(fromService.GetTEF("lojanova").FIssuer[0].FCorporateCode, "33444555000181");

    const TJobs jobs = TJobs::FromReply(
        R"({"path":{"dFe":"/d"},"dFe":[{"enterprise":"outra"},{"enterprise":"lojanova","token":"T",)"
        R"("certificate":{"fileName":"c.pfx","password":"s3gr3do"}}],)"
        R"("tEF":[{"enterprise":"lojanova","gP":"gpPayGo","gPAuto":true,"sTS":2}],)"
        R"("sMTP":{"host":"smtp","user":"u","password":"m41l"}})");
    EXPECT_EQ(jobs.GetDFe("LOJANOVA").FToken, "T");
    ASSERT_TRUE(jobs.GetDFe("lojanova").FCertificate);
    EXPECT_EQ(jobs.GetDFe("lojanova").FCertificate->FPassword, "s3gr3do") << "read for whoever needs it";
    EXPECT_EQ(jobs.FSMTP->FPassword, "m41l");
    EXPECT_TRUE(jobs.GetTEF("LojaNova").FGPAuto);
    EXPECT_EQ(jobs.GetTEF("LojaNova").FGP, "gpPayGo");

    // An unknown store gives back an entry with every field at its default instead of throwing.
    const TTEF &unknown = jobs.GetTEF("nenhuma");
    EXPECT_EQ(unknown.FEnterprise, "");
    EXPECT_EQ(unknown.FGP, "");
    EXPECT_FALSE(unknown.FGPAuto);
    EXPECT_EQ(unknown.FSTS, 0);
    EXPECT_TRUE(unknown.FIssuer.empty());
    EXPECT_FALSE(jobs.GetDFe("nenhuma").FCertificate);

    // Written back out, the passwords are emptied while other fields such as fileName stay;
    // reading kept them in the model above.
    const std::string written = jobs.ToJsonString();
    EXPECT_EQ(written.find("s3gr3do"), std::string::npos);
    EXPECT_EQ(written.find("m41l"), std::string::npos);
    EXPECT_NE(written.find(R"("fileName":"c.pfx","password":"")"), std::string::npos);

    try {
        // A password of the wrong kind raises, and the message must not echo the value.
        TJobs::FromReply(R"({"sMTP":{"password":["s3gr3do"]}})");
        ADD_FAILURE() << "no exception";
    } catch (const EModelMapping &e) {
        EXPECT_EQ(std::string(e.what()).find("s3gr3do"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TJobs::FromReply("<html>"), EModelMapping);
}

TEST_F(JobsTest, FailuresReachTheCaller)
{
    TBasicParam param;
    param.FEnterprise = "lojanova";

    // An unknown job name is answered with HTTP 400, and the service's text is appended to the
    // message.
    TJobRequest unknown = job("Nada", param);
    try {
        unknown.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const EJobError &e) {
        EXPECT_EQ(e.status(), 400);
        EXPECT_STREQ(e.what(), "O serviço de documentos fiscais respondeu com o status HTTP 400: "
                               "Job desconhecido: nfce/Nada");
    }

    // This time the forced 502 carries an HTML body, and the message ends after the status,
    // without the body.
    sim.force({{"service", "dfe"},
               {"match", "nfce/Status"},
               {"status", 502},
               {"body", "<html>Bad gateway</html>"}});
    try {
        job("Status", param).Execute();
        ADD_FAILURE() << "no exception";
    } catch (const EJobError &e) {
        EXPECT_STREQ(e.what(), "O serviço de documentos fiscais respondeu com o status HTTP 502");
    }

    sim.force({{"service", "dfe"}, {"match", "nfce/Status"}, {"drop", true}});
    // A dropped connection comes out as EHttpError rather than EJobError.
    EXPECT_THROW(job("Status", param).Execute(), platform::EHttpError);

    // With the service down the kind is Connect. Because the simulator is shared, serviceUp brings
    // the service back for the calls that follow.
    sim.serviceDown("dfe");
    try {
        job("Status", param).Execute();
        ADD_FAILURE() << "no exception";
    } catch (const platform::EHttpError &e) {
        EXPECT_EQ(e.kind(), platform::EHttpError::Kind::Connect) << e.what();
    }
    sim.serviceUp("dfe");

    TJobRequest portZero = job("Status", param);
    portZero.FPort = 0;
    // Port 0 cannot be reached, so the call raises EHttpError.
    EXPECT_THROW(portZero.Execute(), platform::EHttpError) << "an empty port setting reads as 0";
}

TEST_F(JobsTest, EmissionWaitsForASlowServiceWhileOthersMayGiveUp)
{
    sim.force({{"service", "dfe"}, {"match", "nfce/CreateNFCe"}, {"delay", 1.2}});
    TJobRequest create = job("CreateNFCe", saleParam(900));
    // 180000 ms is three minutes, so the forced 1.2 s delay ends well inside it.
    EXPECT_EQ(create.ReadTimeOut, 180000) << "a job waits long unless told otherwise, but not for ever";
    EXPECT_GT(create.ConnectTimeOut, 0);
    EXPECT_EQ(readReply<TDFeBasicResponse>(create.Execute()).FStat, 100);

    sim.force({{"service", "dfe"}, {"match", "nfce/Status"}, {"delay", 3}});
    TBasicParam param;
    param.FEnterprise = "lojanova";
    TJobRequest status = job("Status", param);
    // A 300 ms read time-out against a 3 s delay, so the read time-out, not the connect one, ends
    // this call.
    status.ReadTimeOut = 300;
    try {
        status.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const platform::EHttpError &e) {
        EXPECT_EQ(e.kind(), platform::EHttpError::Kind::Timeout) << e.what();
    }
}

TEST(JobReplies, OnlyAWholePositiveStatSaysWhatTheServiceDid)
{
    struct Case {
        const char *reply;
        std::optional<std::int32_t> status;
    } cases[] = {
        {R"({"stat":100,"motive":"Autorizado"})", 100},
        {R"({"STAT":204})", 204},
        {R"({"stat":100.0})", 100},
        {R"({"stat":2147483647})", 2147483647},
        {R"({})", std::nullopt},
        {R"({"motive":"Autorizado o uso da NF-e","key":"3524"})", std::nullopt},
        {R"({"stat":null})", std::nullopt},
        {R"({"stat":"100"})", std::nullopt},
        {R"({"stat":true})", std::nullopt},
        {R"({"stat":[100]})", std::nullopt},
        {R"({"stat":0})", std::nullopt},
        {R"({"stat":-1})", std::nullopt},
        {R"({"stat":100.5})", std::nullopt},
        {R"({"stat":2147483648})", std::nullopt},
        // Beyond 63 bits: must not wrap round to a small or negative status.
        {R"({"stat":9223372036854775808})", std::nullopt},
        {R"({"stat":18446744073709551615})", std::nullopt},
        {R"({"stat":18446744073709551716})", std::nullopt},
        {R"({"stat":1e300})", std::nullopt},
        {R"([{"stat":100}])", std::nullopt},
        {R"("stat")", std::nullopt},
    };
    // Only a whole number from 1 to 2147483647 is a status, and keys are matched without regard to
    // case. 100.0 counts as whole; 100.5, 0, -1 and 2147483648 do not. Values at or above 2^63,
    // 1e300, other JSON kinds and a reply that is not an object give nullopt, so a huge number
    // cannot wrap round to a plausible status.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(serviceStatus(parseJson(c.reply)), c.status);
    }
}
