/*
 * Tests the data-service client TDB, its result set and the connection probe against a simulated
 * platform service. The fixture resets the shared simulator before each test and builds clients
 * aimed at its base URL and CA file. A test forces a canned outcome (status, body, delay or drop)
 * before a call, then checks the returned Json, LastMessage, LastError and the OnError, OnResponse
 * and OnCancelled callbacks, while lastRequest shows what reached the wire. Each forced outcome is
 * set again before every request it should shape, and digest nonce counts are per client instance.
 */
#include "dataplatform/TDB.h"
#include "dataplatform/TCorvaleConnection.h"
#include "dataplatform/TResultSet.h"
#include "platform/Crypto.h"
#include "tests/support/PlatformSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>

using namespace dataplatform;
using testsupport::PlatformSim;

namespace
{

// Credentials and realm that client() hands to every TDB; the simulator's ncSeen record is keyed
// by User.
constexpr const char *User = "gesto";
constexpr const char *Password = "9dc49299ac24b1c4122d402bf49c6d40";
constexpr const char *Realm = "Corvale";

class DataServiceTest : public ::testing::Test
{
protected:
    // One simulator serves the whole process, so SetUp resets it to keep forced outcomes, logs and
    // tables from leaking into the next test.
    const PlatformSim &sim = PlatformSim::shared();

    void SetUp() override { sim.reset(); }

    // Each call builds a fresh TDB, so its digest nc starts again at 00000000. A wrong password
    // such as "errada" gets a 401. The CA file lets the handshake accept the simulator's
    // certificate, and the transport test clears it to get a refusal.
    std::unique_ptr<TDB> client(const std::string &password = Password) const
    {
        auto db = std::make_unique<TDB>(sim.dataBaseUrl(), User, password, Realm);
        db->SetCAFile(sim.endpoints().caFile);
        return db;
    }

    // Gives a null Json when the "data" service has logged no request yet, otherwise the most
    // recent entry.
    Json lastRequest() const
    {
        const Json log = sim.requestLog("data");
        return log.empty() ? Json() : log.back();
    }

    void force(const Json &outcome) const { sim.force(outcome); }
};

// Fields in the order in which the Digest header lists them.
struct Digest {
    std::string username, realm, nonce, algorithm, uri, qop, nc, cnonce, response;
};

// The pattern demands all nine parameters in this exact order and spacing, each quoted except nc.
// Any other header gives an all-empty Digest, which the first test catches by checking that
// response is not empty.
Digest parseDigest(const std::string &header)
{
    static const std::regex form(R"re(^Digest username="([^"]*)", realm="([^"]*)", nonce="([^"]*)", )re"
                                 R"re(algorithm="([^"]*)", uri="([^"]*)", qop="([^"]*)", nc=([^,]*), )re"
                                 R"re(cnonce="([^"]*)", response="([^"]*)"$)re");
    std::smatch m;
    if (!std::regex_match(header, m, form))
        return {};
    return {m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9]};
}

// Reads a file from PDV_TEST_DATA_DIR in binary mode; a missing file leaves the stream failed and
// the result empty.
std::string fixture(const char *name)
{
    std::ifstream in(std::string(PDV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A reply whose "x" holds `levels` nested lists, the envelope itself one level more.
std::string nestedReply(int levels)
{
    // For example, levels 2 gives {"success":true,"status":200,"count":0,"x":[[]]}, three levels
    // deep counting the envelope.
    return R"({"success":true,"status":200,"count":0,"x":)" +
           std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']') + "}";
}

} // namespace

// The URL is never contacted: GetAuthentication only builds a header string and advances the
// client's nonce count.
TEST_F(DataServiceTest, DigestHeaderFollowsTheFormula)
{
    TDB db("https://example.invalid/base", "usuário", "s3nha", "Corvale");
    const Digest first =
        parseDigest(db.GetAuthentication("compare/suporte/usuario/nome/caixa", "GET", false));
    ASSERT_FALSE(first.response.empty()) << "the nine parameters in order";
    EXPECT_EQ(first.username, "usu?rio") << "text outside ASCII is hashed and sent as ?";
    EXPECT_EQ(first.realm, "Corvale");
    EXPECT_EQ(first.nonce, "");
    EXPECT_EQ(first.algorithm, "MD5");
    EXPECT_EQ(first.uri, "compare/suporte/usuario/nome/caixa");
    EXPECT_EQ(first.qop, "auth");
    // The first header of a client carries count zero.
    EXPECT_EQ(first.nc, "00000000");
    EXPECT_TRUE(std::regex_match(first.cnonce, std::regex("[0-9a-f]{32}")));
    // response = MD5(HA1 ":" nonce ":" nc ":" cnonce ":auth:" HA2), the nonce empty.
    const std::string ha1 = platform::md5Hex("usu?rio:Corvale:s3nha");
    const std::string ha2 = platform::md5Hex("GET:compare/suporte/usuario/nome/caixa");
    EXPECT_EQ(first.response, platform::md5Hex(ha1 + "::00000000:" + first.cnonce + ":auth:" + ha2));

    const Digest second = parseDigest(db.GetAuthentication("/", "PATCH", false));
    EXPECT_EQ(second.nc, "00000001");
    EXPECT_EQ(second.response,
              platform::md5Hex(ha1 + "::00000001:" + second.cnonce + ":auth:" + platform::md5Hex("PATCH:/")));
    // After the counts 0 and 1 above, these 14 headers use 2 through 15, so the next one is 16,
    // written as "00000010".
    for (int i = 0; i < 14; ++i)
        db.GetAuthentication("/", "GET", false);
    EXPECT_EQ(parseDigest(db.GetAuthentication("/", "GET", false)).nc, "00000010")
        << "upper-case hexadecimal";

    // A true third argument gives a Basic header of base64 "user:password", with the same ?
    // replacement for non-ASCII text.
    EXPECT_EQ(db.GetAuthentication("x", "GET", true), "Basic " + platform::base64Encode("usu?rio:s3nha"));
    // Headers built: 1 + 1 + 14 + 1 + 1 = 18.
    EXPECT_EQ(db.NonceCount(), 18u) << "a basic header also advances the count";
}

TEST_F(DataServiceTest, TheServiceAcceptsOurDigestAndSeesNcGrow)
{
    auto db = client();
    const Json probe = db->Get("/", true);
    EXPECT_EQ(probe.value("success", false), true) << db->LastMessage();
    // The route is appended to the base path as given, so "/" after the base's own slash leaves a
    // double slash.
    EXPECT_EQ(lastRequest()["path"], "/corvale/v2/kelvora//");
    const Json users = db->Get("compare/suporte/usuario/nome/caixa", true);
    EXPECT_EQ(users["count"], 1);
    EXPECT_EQ(users["data"]["usuario"][0]["nome"], "caixa");
    EXPECT_EQ(lastRequest()["authorized"], true) << lastRequest().dump();

    auto again = client(); // a new client starts counting again
    again->Get("/", true);
    // The first client sent 0 and 1; the second client restarts at 0.
    EXPECT_EQ(sim.ncSeen()[User], Json({"00000000", "00000001", "00000000"}));

    const Json headers = lastRequest()["headers"];
    EXPECT_EQ(headers.value("Content-Type", ""), "application/json");
    EXPECT_EQ(headers.value("Content-Encoding", ""), "utf-8");
}

// Already-escaped text, query strings and plain ASCII travel unchanged. Spaces, non-ASCII letters
// and double quotes become UTF-8 percent escapes.
TEST_F(DataServiceTest, RoutesGoAsGivenExceptWhatCannotTravel)
{
    auto db = client();
    struct Case {
        const char *route, *path;
    } cases[] = {
        {"compare/lojanova/cliente/cpfcnpj/52998224725", "compare/lojanova/cliente/cpfcnpj/52998224725"},
        {"compare/lojanova/cliente/nome/Jos%C3%A9", "compare/lojanova/cliente/nome/Jos%C3%A9"},
        {"compare/lojanova/cliente/nome/José da Conceição",
         "compare/lojanova/cliente/nome/Jos%C3%A9%20da%20Concei%C3%A7%C3%A3o"},
        {"standard/lojanova/viewprodutovarejo?limit=1", "standard/lojanova/viewprodutovarejo?limit=1"},
        {"compare/lojanova/cliente/nome/\"x\"", "compare/lojanova/cliente/nome/%22x%22"},
    };
    for (const auto &c : cases) {
        const Json doc = db->Get(c.route, true);
        EXPECT_EQ(lastRequest()["path"], std::string("/corvale/v2/kelvora/") + c.path) << c.route;
        EXPECT_EQ(lastRequest()["authorized"], true) << c.route << ": " << lastRequest().dump();
    }
    // The escaped name matches exactly one row held by the simulator.
    EXPECT_EQ(db->Get("compare/lojanova/cliente/nome/José da Conceição", true)["count"], 1);
}

TEST_F(DataServiceTest, BodiesAreNormalisedBeforeSending)
{
    auto db = client();
    struct Case {
        const char *text, *wire;
    } cases[] = {
        {R"({"data":[{"a":1}],"message":"Insert"})", R"({"message":"Insert","data":[{"a":1}]})"},
        {"{\n  \"message\" : \"x\",\n  \"data\" : [ ],\n  \"extra\" : true\n}",
         R"({"message":"x","extra":true,"data":[]})"},
        {R"({"message":"Jo\u00e3o","data":[{"nome":"João","url":"a/b"}]})",
         R"({"message":"Jo\u00e3o","data":[{"nome":"Jo\u00e3o","url":"a\/b"}]})"},
    };
    for (const auto &c : cases) {
        // ok starts true so that each case proves the call clears it.
        bool ok = true;
        db->Post("standard/lojanova/nada", c.text, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(lastRequest()["body"], c.wire) << c.text;
    }
    // The accented name reaches the service intact.
    bool ok = false;
    db->Post("standard/lojanova/clientenfce",
             R"({"message":"Insert","data":[{"name":"João Gonçalves","cpfcnpj":"52998224725"}]})", ok);
    EXPECT_TRUE(ok) << db->LastMessage();
    EXPECT_EQ(sim.table("lojanova", "clientenfce").back()["name"], "João Gonçalves");

    // A blank text sends an empty body.
    db->Patch("standard/lojanova/clientenfce", "  \n", ok);
    EXPECT_EQ(lastRequest()["body"], "");
}

// The ignore list {"id","secret"} drops FId and FSecret, so only FName is sent, under the key
// "name".
TEST_F(DataServiceTest, ObjectBodiesDropIgnoredKeys)
{
    class TRow : public TModel
    {
    public:
        std::int32_t FId = 0;
        std::string FName, FSecret;

    protected:
        void DescribeFields(ModelFields &f) override
        {
            f.integer("FId", FId);
            f.text("FName", FName);
            f.text("FSecret", FSecret);
        }
    };
    auto row = std::make_shared<TRow>();
    row->FId = 5;
    row->FName = "Ana";
    row->FSecret = "x";
    auto db = client();
    force({{"service", "data"},
           {"status", 201},
           {"json", {{"success", true}, {"status", 201}, {"count", 1}, {"message", "ok"}}}});
    // The reply pointer holds the forced envelope read into FSuccess, FCount and FMessage.
    const auto reply = db->Post("standard/lojanova/clientenfce", TRequest("Insert", {row}), {"id", "secret"});
    EXPECT_EQ(lastRequest()["body"], R"({"message":"Insert","data":[{"name":"Ana"}]})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->FSuccess);
    EXPECT_EQ(reply->FCount, 1);
    EXPECT_EQ(reply->FMessage, "ok");
}

// Inputs in order: not JSON, not an object, no "data", "data" not a list, an element that is not
// an object, a mixed list, truncated text. Each one throws EDBRequestError, and the log emptied by
// clearLog stays empty.
TEST_F(DataServiceTest, BadBodiesRaiseAndNothingIsSent)
{
    auto db = client();
    sim.clearLog();
    for (const char *text : {"not json", "[1,2]", R"({"message":"x"})", R"({"data":{}})", R"({"data":[1]})",
                             R"({"data":[{"a":1},"b"]})", R"({"data":[{"a":1}])"}) {
        bool ok = true;
        EXPECT_THROW(db->Post("standard/lojanova/clientenfce", text, ok), EDBRequestError) << text;
        EXPECT_THROW(db->Patch("standard/lojanova/clientenfce", text, ok), EDBRequestError) << text;
    }
    EXPECT_TRUE(sim.requestLog("data").empty());
}

// GET takes 2xx, 400, 404, 417, 500 and 505 replies as its result. It fails on 3xx, 418 and 506.
// POST, PATCH and DELETE take only their success status.
TEST_F(DataServiceTest, StatusRulesForGetAndTheOtherVerbs)
{
    auto db = client();
    struct Case {
        const char *method;
        int status;
        bool replyTaken;
    } cases[] = {
        // A redirect is never followed nor taken as the reply: it fails, naming its status.
        {"GET", 200, true},     {"GET", 300, false},  {"GET", 307, false},  {"GET", 400, true},
        {"GET", 404, true},     {"GET", 417, true},   {"GET", 418, false},  {"GET", 500, true},
        {"GET", 505, true},     {"GET", 506, false},  {"GET", 308, false},  {"POST", 201, true},
        {"POST", 400, false},   {"POST", 300, false}, {"PATCH", 202, true}, {"PATCH", 404, false},
        {"DELETE", 500, false},
    };
    for (const auto &c : cases) {
        const std::string body = R"({"success":false,"status":)" + std::to_string(c.status) +
                                 R"(,"count":0,"message":"m)" + std::to_string(c.status) + R"("})";
        // The first forced reply is used up by Get("/"), which leaves a known text in LastMessage.
        // The second one is for the call under test.
        force({{"service", "data"}, {"status", c.status}, {"body", body}});
        db->Get("/", true); // a known reply text before each case
        force({{"service", "data"}, {"status", c.status}, {"body", body}});
        const std::string before = db->LastMessage();
        int errors = 0;
        db->OnError = [&](TDB &, const std::string &, const std::string &) { ++errors; };
        bool ok = true;
        Json doc;
        const std::string m = c.method;
        if (m == "GET")
            doc = db->Get("standard/lojanova/x", true);
        else if (m == "POST")
            doc = db->Post("standard/lojanova/x", R"({"message":"","data":[]})", ok);
        else if (m == "PATCH")
            doc = db->Patch("standard/lojanova/x/1", R"({"message":"","data":[]})", ok);
        else
            doc = db->Delete("standard/lojanova/x/1", ok);
        db->OnError = nullptr;
        const std::string label = m + " " + std::to_string(c.status);
        if (c.replyTaken) {
            EXPECT_EQ(errors, 0) << label;
            EXPECT_EQ(db->LastMessage(), body) << label;
            EXPECT_EQ(doc.value("status", 0), c.status) << label;
        } else {
            EXPECT_EQ(errors, 1) << label;
            EXPECT_TRUE(TDB::IsEmptyJSON(doc)) << label;
            EXPECT_EQ(db->LastMessage(), before) << label << ": a failed status keeps the previous reply";
            EXPECT_NE(db->LastError().find(std::to_string(c.status)), std::string::npos) << db->LastError();
        }
        if (m != "GET") {
            // Every forced body says "success":false, so ok is false whether or not the status was
            // taken.
            EXPECT_FALSE(ok) << label << ": \"success\" is false in every case";
        }
    }
}

// Reads a POST reply under status 200. Text values "true", "200" and "2" are accepted. A missing
// "count" or "success", or a non-numeric status, raises an error event. Empty, blank, "{}", HTML,
// an array or truncated text give no document and no event, yet still set LastError.
TEST_F(DataServiceTest, ReplyPreparation)
{
    auto db = client();
    struct Case {
        const char *body;
        bool failure;    // the request fails (error event)
        bool document;   // a non-empty document comes back
        bool textResult; // AResult of the text overloads
    } cases[] = {
        {R"({"success":true,"status":200,"count":3,"message":"ok"})", false, true, true},
        {R"({"success":"true","status":"200","count":"2"})", false, true, true},
        {R"({"success":false,"message":"recusado"})", false, true, false},
        {R"({"success":true,"status":404,"message":"sem status bom"})", false, true, true},
        {R"({"success":true,"status":200})", true, false, false},
        {R"({"status":200,"count":0})", true, false, false},
        {R"({"success":true,"status":"abc","count":0})", true, false, false},
        {"", false, false, false},
        {"   ", false, false, false},
        {"{}", false, false, false},
        {"<html><body>Erro</body></html>", false, false, false},
        {R"([{"success":true}])", false, false, false},
        {R"({"success":true,"status":200,"count":1)", false, false, false},
    };
    for (const auto &c : cases) {
        int errors = 0;
        db->OnError = [&](TDB &, const std::string &, const std::string &) { ++errors; };
        force({{"service", "data"}, {"status", 200}, {"body", c.body}});
        // ok starts opposite to the expected result, so each case proves the call writes it.
        bool ok = !c.textResult;
        const Json doc = db->Post("standard/lojanova/x", R"({"message":"","data":[]})", ok);
        EXPECT_EQ(errors, c.failure ? 1 : 0) << c.body;
        EXPECT_EQ(!TDB::IsEmptyJSON(doc), c.document) << c.body;
        EXPECT_EQ(ok, c.textResult) << c.body;
        EXPECT_EQ(db->LastMessage(), c.body) << "the raw reply is kept even when it cannot be read";
        if (!c.textResult) {
            EXPECT_FALSE(db->LastError().empty()) << c.body;
        }
    }

    int count = -1, cancelled = 0;
    db->OnError = nullptr;
    db->OnResponse = [&](TDB &, int n) { count = n; };
    db->OnCancelled = [&](TDB &) { ++cancelled; };
    // With a limit of 2 and 6 records in the reply, OnResponse still reports 6, DataCount is 6 and
    // OnCancelled fires once.
    db->SetDataLimit(2);
    db->Get("standard/lojanova/viewprodutovarejo", true);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(db->DataCount(), 6);
    EXPECT_EQ(cancelled, 1);

    // The third argument asks for "data" as a list: an object of lists gives an empty array, while
    // a list comes back as it is.
    const Json array = db->Get("standard/lojanova/viewprodutovarejo", true, true);
    EXPECT_TRUE(array.is_array() && array.empty()) << "\"data\" is an object of lists, not a list";
    force({{"service", "data"},
           {"json", {{"success", true}, {"status", 200}, {"count", 1}, {"data", {1, 2}}}}});
    EXPECT_EQ(db->Get("x", true, true), Json({1, 2}));
}

// Each failure reports the error class EHttpError and its own Portuguese text, keeps the previous
// LastMessage and ends within 10 seconds. arrange is repeated before every request because each
// request uses up its forced outcome.
TEST_F(DataServiceTest, TransportFailuresGiveTheFailureResultAndTheirOwnText)
{
    struct Case {
        const char *what;
        std::function<void(const PlatformSim &, TDB &)> arrange; // before each request
        const char *errorText;
    } cases[] = {
        {"service down", [](const PlatformSim &s, TDB &) { s.serviceDown("data"); },
         "serviço fora do ar / conexão recusada"},
        {"time-out",
         [](const PlatformSim &s, TDB &db) {
             db.SetTimeOut(1000);
             s.force({{"service", "data"}, {"delay", 3}, {"status", 200}, {"body", "{}"}});
         },
         "tempo esgotado"},
        {"connection dropped",
         [](const PlatformSim &s, TDB &) {
             s.force({{"service", "data"}, {"drop", true}});
         },
         "falha na comunicação"},
        {"untrusted certificate", [](const PlatformSim &, TDB &db) { db.SetCAFile(""); },
         "certificado recusado"},
    };
    for (const auto &c : cases) {
        // Reset per case because serviceDown and an empty CA file would otherwise carry over into
        // the next case.
        sim.reset();
        auto db = client();
        // A successful request first, so there is a LastMessage to show unchanged.
        db->Get("/", true);
        const std::string previous = db->LastMessage();
        std::string errorClass;
        db->OnError = [&](TDB &, const std::string &cls, const std::string &) { errorClass = cls; };
        const auto start = std::chrono::steady_clock::now();

        c.arrange(sim, *db);
        bool ok = true;
        const Json doc = db->Post("standard/lojanova/clientenfce", R"({"message":"","data":[]})", ok);
        EXPECT_FALSE(ok) << c.what;
        // A transport failure gives a null Json, not an empty object.
        EXPECT_TRUE(doc.is_null()) << c.what;
        EXPECT_EQ(errorClass, "EHttpError") << c.what;
        EXPECT_NE(db->LastError().find(c.errorText), std::string::npos) << c.what << ": " << db->LastError();
        EXPECT_EQ(db->LastMessage(), previous) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;

        c.arrange(sim, *db);
        EXPECT_TRUE(TDB::IsEmptyJSON(db->Get("standard/lojanova/viewemitente", true))) << c.what;
        c.arrange(sim, *db);
        EXPECT_EQ(db->Get("standard/lojanova/viewemitente", "model"), nullptr) << c.what;
        c.arrange(sim, *db);
        EXPECT_FALSE(TResultSet::CreateLoaded(*db)->Get("standard/lojanova/viewemitente")) << c.what;
        sim.serviceUp("data");
        sim.clearForced();
    }
}

// The first request of this client fails with 401, so LastMessage stays "".
TEST_F(DataServiceTest, AWrongPasswordIsRefused)
{
    auto db = client("errada");
    bool ok = true;
    db->Post("standard/lojanova/clientenfce", R"({"message":"","data":[]})", ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(db->LastError().find("401"), std::string::npos) << db->LastError();
    EXPECT_EQ(db->LastMessage(), "") << "a refused POST keeps no reply";

    // A GET takes the 401 envelope as its reply: the service's own words reach LastMessage.
    const Json doc = db->Get("/", true);
    EXPECT_EQ(doc["success"], false);
    EXPECT_NE(db->LastMessage().find("autorizado"), std::string::npos);
    const auto envelope = db->Get("/", "model");
    ASSERT_TRUE(envelope);
    EXPECT_FALSE(envelope->FSuccess);
}

TEST_F(DataServiceTest, A404EnvelopeMakesAnEmptyResultSet)
{
    auto db = client();
    const Json doc = db->Get("standard/lojanova/naoexiste", true);
    EXPECT_EQ(doc["success"], false);
    // LastMessage equals the compact, ASCII-escaped serialisation of the returned document.
    EXPECT_EQ(db->LastMessage(), doc.dump(-1, ' ', true));
    auto rs = TResultSet::CreateLoaded(*db);
    EXPECT_EQ(db->TimeOut(), 15000) << "the result set's long time-out is its own";
    EXPECT_FALSE(rs->Get("standard/lojanova/naoexiste"));
    EXPECT_EQ(rs->Count(), 0);
    EXPECT_TRUE(rs->Attributes().empty());
}

// The simulated table may mark "balcao" as "S" or "s", and the route's "s" matches both, so
// expected counts either case.
TEST_F(DataServiceTest, ResultSetWalksTheRecords)
{
    auto db = client();
    auto rs = TResultSet::CreateLoaded(*db);
    rs->ModelName = "vendedores";
    ASSERT_TRUE(rs->Get("compare/lojanova/vendedores/balcao/s")) << db->LastError();
    const Json rows = sim.table("lojanova", "vendedores");
    int expected = 0;
    for (const Json &r : rows)
        expected += r["balcao"] == "S" || r["balcao"] == "s";
    ASSERT_EQ(rs->Count(), expected);
    ASSERT_GT(expected, 1);
    EXPECT_EQ(rs->Attributes().front(), "id");
    EXPECT_EQ(rs->Attributes().size(), rows[0].size());

    EXPECT_TRUE(rs->Bof()) << "no record visited yet";
    // Before any move FieldByName reads record 1, and RecNo then reports 1.
    EXPECT_EQ(rs->FieldByName("id").AsInteger(), rs->Records()[0]["id"].get<int>())
        << "first access moves to 1";
    EXPECT_EQ(rs->RecNo(), 1);
    std::vector<std::string> names;
    for (rs->First(); !rs->Eof(); rs->Next())
        names.push_back(rs->FieldByName("nome").AsString());
    EXPECT_EQ(static_cast<int>(names.size()), expected);
    EXPECT_EQ(names[0], "Ana Lúcia");
    rs->Last();
    EXPECT_EQ(rs->RecNo(), expected);
    rs->First();
    // Prior from the first record sets Bof; a second Prior leaves it set.
    rs->Prior();
    rs->Prior();
    EXPECT_TRUE(rs->Bof());
}

// AsInteger refuses floats, text, Booleans, values beyond 32 bits such as 99999999999, and text
// that is not a number. AsTime of a date-time keeps only its time part, and a missing key raises a
// message that names it.
TEST(ResultSet, ValueReadings)
{
    TResultSet rs(Json::parse(R"({"success":true,"status":200,"count":1,"data":{"first":[
        {"i":12,"f":12.5,"s":"texto","n":null,"b":true,"si":"34","sf":"1.25","d":"2024-03-15",
         "dt":"2024-03-15T10:20:30.500Z","t":"10:20:30","big":99999999999,"bad":"x1"}],"second":[]}})"));
    struct Case {
        const char *key, *asString;
    } texts[] = {{"i", "12"}, {"f", "12.5"}, {"s", "texto"}, {"n", ""}, {"b", "true"}, {"si", "34"}};
    for (const auto &c : texts)
        EXPECT_EQ(rs.FieldByName(c.key).AsString(), c.asString) << c.key;
    EXPECT_EQ(rs.FieldByName("i").AsInteger(), 12);
    EXPECT_EQ(rs.FieldByName("si").AsInteger(), 34);
    EXPECT_DOUBLE_EQ(rs.FieldByName("f").AsFloat(), 12.5);
    EXPECT_DOUBLE_EQ(rs.FieldByName("sf").AsFloat(), 1.25);
    EXPECT_DOUBLE_EQ(rs.FieldByName("d").AsDate(), platform::encodeDate(2024, 3, 15));
    EXPECT_DOUBLE_EQ(rs.FieldByName("dt").AsDateTime(),
                     platform::encodeDateTime(2024, 3, 15, 10, 20, 30, 500));
    EXPECT_NEAR(rs.FieldByName("dt").AsTime(), platform::encodeTime(10, 20, 30, 500), 1e-9);
    EXPECT_DOUBLE_EQ(rs.FieldByName("t").AsTime(), platform::encodeTime(10, 20, 30));
    for (const char *key : {"f", "s", "b", "big", "bad"})
        EXPECT_THROW(rs.FieldByName(key).AsInteger(), platform::EConvertError) << key;
    EXPECT_THROW(rs.FieldByName("s").AsFloat(), platform::EConvertError);
    EXPECT_THROW(rs.FieldByName("s").AsDate(), platform::EConvertError);
    try {
        rs.FieldByName("preco").AsString();
        FAIL();
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "Value 'preco' not found");
    }
    // "first" precedes "second" in "data", so with no ModelName the first list is read.
    EXPECT_EQ(rs.Count(), 1) << "the first list when no model is named";

    // A reply without "success" throws, while "success":false yields an empty set even though
    // "data" holds rows.
    EXPECT_THROW(TResultSet(Json::parse(R"({"status":200})")), EDBReplyError) << "a reply without success";
    TResultSet refused(Json::parse(R"({"success":false,"data":{"x":[{"a":1}]}})"));
    EXPECT_EQ(refused.Count(), 0);
}

// Replies no real service sends: each one fails every kind of call, with a reason in LastError,
// and none crashes or reads as a success.
TEST_F(DataServiceTest, HostileRepliesFailWithAReason)
{
    // Each case names the text that LastError must contain.
    struct Case {
        const char *what;
        std::string body;
        int status;
        const char *reason; // a part of LastError
    } cases[] = {
        {"nested 70,000 levels deep", nestedReply(70000), 200, "Resposta inválida"},
        {"nested one level too deep", nestedReply(MaxJsonDepth), 200, "mais de 128 níveis"},
        {"a status of 2^64 - 1 (would wrap to -1)", fixture("status-beyond-64-bits.json"), 200, "\"status\""},
        {"a count of 2^32 (would read 0)", fixture("count-beyond-32-bits.json"), 200, "\"count\""},
        {"an empty body with 503", "", 503, "503"},
        {"an empty object", "{}", 200, "vazia"},
        {"an empty object with 500", "{}", 500, "500"},
        {"not JSON with 502", "<html>Bad gateway</html>", 502, "502"},
    };
    for (const auto &c : cases) {
        auto db = client();
        const auto arrange = [&] { force({{"service", "data"}, {"status", c.status}, {"body", c.body}}); };

        arrange();
        const Json doc = db->Get("standard/lojanova/viewprodutovarejo", true);
        EXPECT_TRUE(TDB::IsEmptyJSON(doc)) << c.what;
        EXPECT_NE(db->LastError().find(c.reason), std::string::npos) << c.what << ": " << db->LastError();
        EXPECT_EQ(db->DataCount(), 0) << c.what;

        arrange();
        auto rs = TResultSet::CreateLoaded(*db);
        EXPECT_FALSE(rs->Get("standard/lojanova/viewprodutovarejo")) << c.what;
        EXPECT_NE(db->LastError().find(c.reason), std::string::npos) << c.what << ": " << db->LastError();
        arrange();
        EXPECT_FALSE(rs->GetStreamed("standard/lojanova/viewprodutovarejo")) << c.what;
        EXPECT_NE(db->LastError().find(c.reason), std::string::npos) << c.what << ": " << db->LastError();

        if (c.status == 200) { // the other verbs refuse a failing status before reading the body
            arrange();
            bool ok = true;
            db->Post("standard/lojanova/x", R"({"message":"","data":[]})", ok);
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(db->LastError().find(c.reason), std::string::npos) << c.what << ": " << db->LastError();
            arrange();
            const auto envelope = db->Get("/", "model");
            if (envelope) { // an empty object is an envelope with its creation values
                EXPECT_EQ(c.body, "{}") << c.what;
            }
            EXPECT_NE(db->LastError().find(c.reason), std::string::npos) << c.what << ": " << db->LastError();
        }
    }
}

TEST_F(DataServiceTest, NestingUpToTheLimitIsRead)
{
    auto db = client();
    // The envelope is the first level: "x" holds the other 127.
    force({{"service", "data"}, {"status", 200}, {"body", nestedReply(MaxJsonDepth - 1)}});
    const Json doc = db->Get("x", true);
    EXPECT_EQ(doc.value("status", 0), 200) << db->LastError();
    EXPECT_TRUE(db->LastError().empty()) << db->LastError();
    // Brackets inside a text are no nesting.
    const std::string text = R"({"success":true,"status":200,"count":0,"message":")" + std::string(500, '[') +
                             std::string(500, '{') + R"(\"[{"})";
    force({{"service", "data"}, {"status", 200}, {"body", text}});
    // 500 '[' plus 500 '{' plus the decoded quote, '[' and '{' makes 1003 characters.
    EXPECT_EQ(db->Get("x", true).value("message", std::string()).size(), 1003u) << db->LastError();
}

// The first reply, from a fixture, lacks "data", and LastError names it. The second has "success"
// as the text "true", which the result set refuses even though a POST reply accepts that text.
TEST_F(DataServiceTest, AResultSetWithoutItsListSaysWhy)
{
    auto db = client();
    force({{"service", "data"}, {"status", 200}, {"body", fixture("without-data.json")}});
    auto rs = TResultSet::CreateLoaded(*db);
    rs->ModelName = "viewprodutovarejo";
    EXPECT_FALSE(rs->Get("standard/lojanova/viewprodutovarejo"));
    EXPECT_NE(db->LastError().find("\"data\""), std::string::npos) << db->LastError();

    force({{"service", "data"},
           {"json",
            {{"success", "true"},
             {"status", 200},
             {"count", 0},
             {"data", {{"viewprodutovarejo", Json::array()}}}}}});
    EXPECT_FALSE(rs->Get("standard/lojanova/viewprodutovarejo")) << "\"success\" must be the Boolean true";
    EXPECT_FALSE(db->LastError().empty());
}

// SetConnected(true) probes the service. A reply that is too deep leaves the connection closed,
// but DB() remains so that its LastError can be read.
TEST_F(DataServiceTest, TheProbeRefusesADeepReply)
{
    TCorvaleConnection connection;
    connection.SetURL(sim.dataBaseUrl());
    connection.SetCAFile(sim.endpoints().caFile);
    force({{"service", "data"}, {"status", 200}, {"body", nestedReply(70000)}});
    connection.SetConnected(true);
    EXPECT_FALSE(connection.Connected());
    ASSERT_NE(connection.DB(), nullptr);
    EXPECT_NE(connection.DB()->LastError().find("Resposta inválida"), std::string::npos)
        << connection.DB()->LastError();

    // A message that is no text is no message.
    force({{"service", "data"},
           {"json", {{"success", true}, {"status", 200}, {"count", 0}, {"message", {{"a", {1, 2}}}}}}});
    connection.SetConnected(true);
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(connection.Message(), "");
}

// "wraps" is 2^64 - 1 and "wide" is 2^63, both beyond a signed 64-bit integer. AsInteger refuses
// them, while AsString keeps the digits. Objects and lists are refused by both.
TEST(ResultSet, ValuesBeyondTheirTypeOrNotScalarAreRefused)
{
    TResultSet rs(Json::parse(R"({"success":true,"status":200,"count":1,"data":{"p":[
        {"wraps":18446744073709551615,"wide":9223372036854775808,"o":{"a":[1,2]},"l":[1],"t":"texto"}]}})"));
    struct Case {
        const char *key;
        const char *message; // of AsInteger
    } cases[] = {
        {"wraps", "'18446744073709551615' não é um valor inteiro válido"}, // would read -1
        {"wide", "'9223372036854775808' não é um valor inteiro válido"},
        {"o", "um objeto JSON não é um valor inteiro válido"},
        {"l", "uma lista JSON não é um valor inteiro válido"},
    };
    for (const auto &c : cases) {
        try {
            rs.FieldByName(c.key).AsInteger();
            ADD_FAILURE() << c.key;
        } catch (const platform::EConvertError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    for (const char *key : {"o", "l"})
        EXPECT_THROW(rs.FieldByName(key).AsString(), platform::EConvertError) << key;
    EXPECT_EQ(rs.FieldByName("wraps").AsString(), "18446744073709551615");
    EXPECT_EQ(rs.FieldByName("t").AsString(), "texto");
}
