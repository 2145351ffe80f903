#include "dataplatform/TCorvaleConnection.h"
#include "dataplatform/TCorvaleView.h"
#include "dataplatform/TDB.h"
#include "dataplatform/TJobRequest.h"
#include "platform/Http.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PlatformSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using namespace dataplatform;
using namespace std::chrono_literals;
using platform::FieldType;
using testsupport::LoopbackServer;
using testsupport::PlatformSim;

namespace
{

using Clock = std::chrono::steady_clock;

// Runs `call` and checks that it ended near a 1500 ms time-out: not before, and not far past.
void expectEndsNearTheTimeOut(const std::function<void()> &call)
{
    const auto start = Clock::now();
    call();
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 3500ms);
}

} // namespace

TEST(ClientTimeOuts, EachServiceClientEndsAReplyThatTricklesAtItsTimeOut)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n";
    struct Case {
        const char *what;
        // Makes the request to the server and returns the failure it reported.
        std::function<std::string(const LoopbackServer &)> request;
    } cases[] = {
        {"data service",
         [](const LoopbackServer &server) {
             TDB db(server.url("/corvale/v2/kelvora"), "gesto", "senha", "Corvale");
             db.SetTimeOut(1500);
             EXPECT_TRUE(TDB::IsEmptyJSON(db.Get("compare/suporte/dfeconfig/cnpj/11222333000181", true)));
             return db.LastError();
         }},
        {"fiscal-document job",
         [](const LoopbackServer &server) {
             TJobRequest job;
             job.FHost = "127.0.0.1";
             job.FPort = server.port();
             job.Module().FName = "nfce";
             job.Module().FProc = "Status";
             job.ConnectTimeOut = 1500;
             job.ReadTimeOut = 1500;
             try {
                 job.Execute();
             } catch (const platform::EHttpError &e) {
                 EXPECT_EQ(e.kind(), platform::EHttpError::Kind::Timeout);
                 return std::string(e.what());
             }
             return std::string("<no failure>");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(LoopbackServer::trickle(head + "{\"success\":true", 200ms, 8s));
        std::string failure;
        expectEndsNearTheTimeOut([&] { failure = c.request(server); });
        EXPECT_EQ(failure.rfind("tempo esgotado", 0), 0u) << failure;
    }
}

namespace
{

class ReloadTimeOut : public ::testing::Test
{
protected:
    const PlatformSim &sim = PlatformSim::shared();
    TCorvaleConnection connection;

    void SetUp() override
    {
        sim.reset();
        connection.SetURL(sim.dataBaseUrl());
        connection.SetCAFile(sim.endpoints().caFile);
        connection.SetConnected(true);
        ASSERT_TRUE(connection.Connected());
        // The connection's own time-out, short for the test.
        connection.DB()->SetTimeOut(1500);
    }

    // The store's card brands, whole, or with `value` one of them looked up.
    void brands(TCorvaleView &v, const char *value = nullptr)
    {
        v.SetConnection(&connection);
        v.SetFieldDefs({{"id", FieldType::Integer},
                        {"code", FieldType::String, 3},
                        {"name", FieldType::String, 16},
                        {"enable", FieldType::String, 1},
                        {"nameDFe", FieldType::String, 16}});
        v.SetModelResponse("cartaobandeira");
        v.Params().ParamByName("route").SetAsString(value ? "compare/lojanova/cartaobandeira/id/:value"
                                                          : "standard/lojanova/cartaobandeira");
        if (value) {
            v.Params().Add("value").SetAsString(value);
            v.SetReloadTimeOut(0);
        }
    }

    void hang(const char *match) const
    {
        sim.force({{"service", "data"}, {"match", match}, {"hang", true}, {"hangFor", 8}});
    }
};

} // namespace

TEST_F(ReloadTimeOut, ATableReloadWaitsLongButLeavesTheConnectionsOwnTimeOutToEveryOtherRequest)
{
    TCorvaleView table;
    brands(table);
    // Slower than the connection's own time-out, yet the reload waits for it.
    sim.force({{"service", "data"}, {"match", "standard/lojanova/cartaobandeira"}, {"delay", 2.2}});
    ASSERT_TRUE(table.Reload()) << connection.DB()->LastError();
    EXPECT_GT(table.RecordCount(), 0);
    EXPECT_EQ(connection.DB()->TimeOut(), 1500);

    TDB &db = *connection.DB();
    TCorvaleView lookup;
    brands(lookup, "1");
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
        hang(c.route);
        bool ok = true;
        expectEndsNearTheTimeOut([&] { ok = c.request(); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(db.LastError().rfind("tempo esgotado", 0), 0u) << db.LastError();
        sim.clearForced();
    }
}
