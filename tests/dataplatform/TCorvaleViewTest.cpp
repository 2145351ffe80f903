/*
 * Runs TCorvaleView and TCorvaleConnection against the shared platform simulator. The fixture
 * resets the simulator before each test and points the connection at its data service and CA file.
 * brands builds a view of card brands whose route is filled from named parameters. The tests cover
 * the probe made by SetConnected, route substitution and encoding, and Reload filling, keeping or
 * emptying the rows. They also cover the long reload time-out against the connection's own, and
 * how cut, mangled, wrongly shaped or too deeply nested replies are taken. Faults come from
 * sim.force and serviceDown, which the tests undo before the next case.
 */
#include "dataplatform/TCorvaleView.h"
#include "dataplatform/TCorvaleConnection.h"
#include "tests/support/PlatformSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

using namespace dataplatform;
using platform::FieldType;
using testsupport::PlatformSim;

namespace
{

class ViewTest : public ::testing::Test
{
protected:
    // One simulator serves every test, so SetUp resets it to keep forced replies and state from
    // passing between tests.
    const PlatformSim &sim = PlatformSim::shared();
    TCorvaleConnection connection;

    void SetUp() override
    {
        sim.reset();
        connection.SetURL(sim.dataBaseUrl());
        connection.SetCAFile(sim.endpoints().caFile);
    }

    // A view of the card brands: route "compare/:db/:model/:attribute/:value".
    void brands(TCorvaleView &v)
    {
        v.SetConnection(&connection);
        // The sizes are the lengths Reload cuts text to: code keeps 3 characters and name keeps
        // 16.
        v.SetFieldDefs({{"id", FieldType::Integer},
                        {"code", FieldType::String, 3},
                        {"name", FieldType::String, 16},
                        {"enable", FieldType::String, 1},
                        {"nameDFe", FieldType::String, 16}});
        v.SetModelResponse("cartaobandeira");
        // Each :name in the route is replaced by the parameter of that name, filled by the four
        // parameters added below.
        v.Params().ParamByName("route").SetAsString("compare/:db/:model/:attribute/:value");
        for (const char *p : {"db", "model", "attribute", "value"})
            v.Params().Add(p);
        v.Params().ParamByName("db").SetAsString("lojanova");
        v.Params().ParamByName("model").SetAsString("cartaobandeira");
        v.Params().ParamByName("attribute").SetAsString("enable");
        v.Params().ParamByName("value").SetAsString("s");
    }

    std::vector<std::string> names(TCorvaleView &v, const char *field = "name")
    {
        std::vector<std::string> out;
        // Walks from the first row until Eof, leaving the cursor at Eof.
        for (v.First(); !v.Eof(); v.Next())
            out.push_back(v.FieldByName(field).AsString());
        return out;
    }
};

} // namespace

TEST_F(ViewTest, ProbeConnectsOnSuccessOnly)
{
    // A new connection uses v2 and has no DB until it is connected.
    EXPECT_EQ(connection.APIVersion(), TAPIVersion::v2);
    EXPECT_EQ(connection.DB(), nullptr);
    connection.SetConnected(true);
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(connection.Message(), "Corvale data service (simulator) online");
    // The probe shows in the simulator's log as the last request to the data service.
    EXPECT_EQ(sim.requestLog("data").back()["path"], "/corvale/v2/kelvora//");
    connection.SetConnected(false);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.Message(), "");

    // Each failed probe leaves a fresh connection disconnected with an empty message, though its
    // DB exists. The service is put back and forcing cleared after each case.
    struct Case {
        const char *what;
        std::function<void()> arrange;
    } cases[] = {
        {"success false",
         [&] {
             sim.force(
                 {{"service", "data"}, {"json", {{"success", false}, {"status", 200}, {"message", "não"}}}});
         }},
        {"not JSON",
         [&] {
             sim.force({{"service", "data"}, {"body", "<html/>"}});
         }},
        {"service down", [&] { sim.serviceDown("data"); }},
    };
    for (const auto &c : cases) {
        c.arrange();
        TCorvaleConnection other;
        other.SetURL(sim.dataBaseUrl());
        other.SetCAFile(sim.endpoints().caFile);
        other.SetConnected(true);
        EXPECT_FALSE(other.Connected()) << c.what;
        EXPECT_EQ(other.Message(), "") << c.what;
        EXPECT_NE(other.DB(), nullptr) << c.what;
        sim.serviceUp("data");
        sim.clearForced();
    }
}

TEST_F(ViewTest, RouteSubstitution)
{
    TCorvaleView v;
    brands(v);
    EXPECT_EQ(v.ResolvedRoute(), "compare/lojanova/cartaobandeira/enable/s");

    v.Params().ParamByName("db").SetAsString("suporte");
    v.Params().ParamByName("model").SetAsString("dfeconfig");
    v.Params().ParamByName("attribute").SetAsString("cnpj");
    v.Params().ParamByName("value").SetAsString("11222333000181");
    EXPECT_EQ(v.ResolvedRoute(), "compare/suporte/dfeconfig/cnpj/11222333000181");

    v.Clear();
    v.Params().ParamByName("value").SetAsString("x");
    EXPECT_EQ(v.ResolvedRoute(), "compare/:db/:model/:attribute/x")
        << "null parameters leave their placeholders";

    // Each case starts from Clear, then sets the route, db to "DB" and the value. The value is
    // percent-encoded byte by byte in UTF-8, so ã becomes %C3%A3, and "/", " ", "?" and "#" become
    // %2F, %20, %3F and %23.
    struct Case {
        const char *route, *value, *resolved;
    } cases[] = {
        {"compare/:DB/:Value", "s", "compare/DB/s"}, // names match placeholders without regard to case
        {"x/:value/:value", "a/b c?d#e", "x/a%2Fb%20c%3Fd%23e/a%2Fb%20c%3Fd%23e"},
        {"x/:value", "João", "x/Jo%C3%A3o"},
        {"x/:value", ":db", "x/%3Adb"}, // a value never becomes a placeholder
        {"x/:value", "..", "x/%2E%2E"}, // never a step to the parent folder
        {"x/:value", ".", "x/%2E"},
    };
    for (const auto &c : cases) {
        v.Clear();
        v.Params().ParamByName("route").SetAsString(c.route);
        v.Params().ParamByName("db").SetAsString("DB");
        v.Params().ParamByName("value").SetAsString(c.value);
        EXPECT_EQ(v.ResolvedRoute(), c.resolved) << c.route << " " << c.value;
    }
    v.Params().ParamByName("route").SetAsString("standard/:db");
    // A query text of only spaces adds nothing. Any other text is appended after '?' as given,
    // with its trailing space kept.
    v.SetQueryParams("  ");
    EXPECT_EQ(v.ResolvedRoute(), "standard/DB");
    v.SetQueryParams("limit=5 ");
    EXPECT_EQ(v.ResolvedRoute(), "standard/DB?limit=5 ");
}

TEST_F(ViewTest, ReloadFillsKeepsOrEmpties)
{
    TCorvaleView v;
    brands(v);
    EXPECT_TRUE(v.Reload()) << "the connection is probed first";
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(connection.DB()->TimeOut(), 15000) << "the reload's long time-out is its own";
    // The expected rows are those whose enable is "S" or "s", so matching the value "s" is
    // expected to ignore case.
    Json rows = Json::array();
    for (const Json &r : sim.table("lojanova", "cartaobandeira"))
        if (r["enable"] == "S" || r["enable"] == "s")
            rows.push_back(r);
    ASSERT_GT(rows.size(), 1u);
    ASSERT_EQ(v.RecordCount(), static_cast<int>(rows.size()));
    EXPECT_EQ(v.RecNo(), 1);
    EXPECT_EQ(v.FieldByName("name").AsString(), rows[0]["name"]);
    EXPECT_EQ(v.FieldByName("id").AsInteger(), rows[0]["id"]);

    // A failed reload keeps the rows.
    const auto before = names(v);
    // A status 500 with an HTML body makes Reload return false without touching the rows.
    sim.force({{"service", "data"}, {"status", 500}, {"body", "<html>erro</html>"}});
    EXPECT_FALSE(v.Reload());
    EXPECT_EQ(names(v), before);
    // With the service down and the connection dropped, the probe fails as well and the connection
    // stays disconnected.
    sim.serviceDown("data");
    connection.SetConnected(false);
    EXPECT_FALSE(v.Reload());
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(names(v), before);
    sim.serviceUp("data");

    // An empty list empties the table.
    v.Params().ParamByName("value").SetAsString("nenhum");
    EXPECT_TRUE(v.Reload());
    EXPECT_EQ(v.RecordCount(), 0);
    EXPECT_TRUE(connection.Connected()) << "the reload reconnected";
}

TEST_F(ViewTest, AReloadWaitsLongButLeavesTheConnectionsOwnTimeOutToEveryOtherRequest)
{
    connection.SetConnected(true);
    TDB &db = *connection.DB();
    db.SetTimeOut(1500); // the connection's own, short for the test
    TCorvaleView table;
    brands(table);
    // Slower than the connection's own time-out, yet the reload of a whole table waits for it.
    sim.force({{"service", "data"}, {"match", "compare/lojanova/cartaobandeira"}, {"delay", 2.2}});
    ASSERT_TRUE(table.Reload()) << db.LastError();
    EXPECT_GT(table.RecordCount(), 0);
    // The connection's time-out is back to 1500 after the reload.
    EXPECT_EQ(db.TimeOut(), 1500);

    TCorvaleView lookup;
    brands(lookup);
    // With its reload time-out at 0, the lookup is expected to give up after the connection's own
    // 1500 ms, like the plain Get and Patch.
    lookup.SetReloadTimeOut(0);
    struct Case {
        const char *what;
        const char *route;
        std::function<bool()> request; // true when it succeeded
    } cases[] = {
        {"counter read", "compare/suporte/dfeconfig",
         [&] { return !TDB::IsEmptyJSON(db.Get("compare/suporte/dfeconfig/cnpj/11222333000181", true)); }},
        {"order update", "pedidosmestre",
         [&] {
             bool ok = false;
             db.Patch("standard/lojanova/pedidosmestre/1", R"({"message":"Patch","data":[{"status":"F"}]})",
                      ok);
             return ok;
         }},
        {"lookup", "compare/lojanova/cartaobandeira", [&] { return lookup.Reload(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each request hangs for 8 s. Failing between 1.4 s and 3.5 s shows the 1500 ms time-out
        // was used, not the hang's length or the reload's longer wait.
        sim.force({{"service", "data"}, {"match", c.route}, {"hang", true}, {"hangFor", 8}});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.request());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(1400));
        EXPECT_LT(took, std::chrono::milliseconds(3500));
        // rfind from position 0 tests that LastError starts with the time-out text.
        EXPECT_EQ(db.LastError().rfind("tempo esgotado", 0), 0u) << db.LastError();
        sim.clearForced();
    }
}

TEST_F(ViewTest, ReplyRecordsAgainstTheTable)
{
    TCorvaleView v;
    brands(v);
    // An empty model response makes Reload take the first list in "data".
    v.SetModelResponse("");
    connection.SetConnected(true);
    const auto reply = [&](const Json &data) {
        sim.force(
            {{"service", "data"},
             {"json", {{"success", true}, {"status", 200}, {"count", 1}, {"message", ""}, {"data", data}}}});
    };

    reply({{"first", {{{"id", 1}, {"name", "A"}}}}, {"second", {{{"id", 2}, {"name", "B"}}}}});
    EXPECT_TRUE(v.Reload());
    EXPECT_EQ(names(v), std::vector<std::string>{"A"}) << "no model named: the first list";

    // A null code reads as empty, and "12345" is cut to the 3 characters of code. The name is cut
    // to 16 characters, and the text "2" is taken for the integer id.
    reply({{"x",
            {{{"id", 1}, {"name", "Bandeira com nome longo"}, {"code", nullptr}},
             {{"name", "B"}, {"id", "2"}, {"code", "12345"}}}}});
    EXPECT_TRUE(v.Reload());
    EXPECT_EQ(names(v), (std::vector<std::string>{"Bandeira com nom", "B"})) << "cut to the field's size";
    v.First();
    EXPECT_EQ(v.FieldByName("code").AsString(), "");
    v.Next();
    EXPECT_EQ(v.FieldByName("code").AsString(), "123");

    // rowsKept is the row count left after the failure. Records before the bad one stay, so a key
    // missing in the third record leaves two rows and an unknown field in the first leaves none.
    struct Bad {
        Json records;
        const char *message;
        int rowsKept;
    } bad[] = {
        {{{{"id", 1}, {"name", "A"}, {"bandeira", "x"}}}, "Field 'bandeira' not found", 0},
        {{{{"id", 1}, {"name", "A"}}, {{"id", 2}, {"name", "B"}}, {{"id", 3}}}, "Value 'name' not found", 2},
    };
    for (const auto &b : bad) {
        reply({{"x", b.records}});
        try {
            v.Reload();
            ADD_FAILURE() << b.message;
        } catch (const platform::Exception &e) {
            EXPECT_STREQ(e.what(), b.message);
        }
        EXPECT_EQ(v.RecordCount(), b.rowsKept) << b.message;
        // After the error the view is back in Browse with its controls enabled.
        EXPECT_EQ(v.State(), platform::DataSetState::Browse);
        EXPECT_FALSE(v.ControlsDisabled());
    }
    // A fraction given for the integer id raises EConvertError.
    reply({{"x", {{{"id", 12.5}}}}});
    EXPECT_THROW(v.Reload(), platform::EConvertError);
}

TEST_F(ViewTest, CutAndMangledRepliesNeverBreakTheTable)
{
    TCorvaleView v;
    brands(v);
    ASSERT_TRUE(v.Reload());
    const int rows = v.RecordCount();
    const std::string reply =
        R"({"success":true,"status":200,"count":2,"message":"","datatype":"cartaobandeira",)"
        R"("data":{"cartaobandeira":[{"id":1,"name":"A\u00e7o"},{"id":2,"name":"B"}]}})";
    // Every cut of the reply, and the reply with one byte replaced by a character that JSON
    // gives meaning to.
    std::vector<std::string> bodies;
    // Steps of 3 and of 5 sample the cuts and positions rather than taking every one.
    for (std::size_t n = 0; n < reply.size(); n += 3)
        bodies.push_back(reply.substr(0, n));
    for (std::size_t i = 0; i < reply.size(); i += 5)
        for (const char c : {'"', '{', ']', '\\', ':', '\x01'})
            bodies.push_back(std::string(reply).replace(i, 1, 1, c));
    for (const std::string &body : bodies) {
        sim.force({{"service", "data"}, {"status", 200}, {"body", body}});
        try {
            // A successful reload can hold at most the reply's two records; a failed one must keep
            // the earlier rows.
            if (v.Reload())
                EXPECT_LE(v.RecordCount(), 2) << body;
            else
                EXPECT_EQ(v.RecordCount(), rows) << body;
        } catch (const platform::Exception &) {
            // a record naming a field the table lacks, or a value it cannot hold: raised by design
        }
        EXPECT_EQ(v.State(), platform::DataSetState::Browse) << body;
        EXPECT_FALSE(v.ControlsDisabled()) << body;
        // When a body changed the rows, the real table is loaded again, so the next body is
        // checked against the same count.
        if (v.RecordCount() != rows) {
            sim.clearForced();
            ASSERT_TRUE(v.Reload());
        }
    }
}

TEST_F(ViewTest, AValueThatIsNoScalarIsRefusedAndNeverQuotedWhole)
{
    TCorvaleView v;
    brands(v);
    ASSERT_TRUE(v.Reload());
    const int rows = v.RecordCount();

    // PDV_TEST_DATA_DIR names the folder of test data. The reply in this file gives name an object
    // as its value.
    std::ifstream in(std::string(PDV_TEST_DATA_DIR) + "/record-value-is-an-object.json", std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sim.force({{"service", "data"}, {"status", 200}, {"body", body}});
    try {
        v.Reload();
        FAIL() << "an object was taken as a name";
    } catch (const platform::EConvertError &e) {
        EXPECT_STREQ(e.what(), "O valor de 'name' é um objeto JSON, não um valor simples");
    }
    EXPECT_EQ(v.RecordCount(), 0) << "the list was emptied before the bad record, as for any bad value";

    // A record value nested past the limit: the reply is refused whole and the rows stay.
    ASSERT_TRUE(v.Reload());
    std::string deep = R"({"success":true,"status":200,"count":1,"data":{"cartaobandeira":[{"id":1,"name":)";
    // 70000 opening and closing brackets go past MaxJsonDepth, so the whole reply is refused
    // before any record is taken. Reload returns false and the earlier rows stay.
    deep += std::string(70000, '[') + std::string(70000, ']') + "}]}}";
    sim.force({{"service", "data"}, {"status", 200}, {"body", deep}});
    EXPECT_FALSE(v.Reload());
    EXPECT_EQ(v.RecordCount(), rows);
    // The failure is reported through the DB's LastError.
    EXPECT_NE(connection.DB()->LastError().find("Resposta inválida"), std::string::npos);
}
