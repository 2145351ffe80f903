/*
 * Checks that both the data-service client and the fiscal-document job give up on a reply whose
 * body never completes. Each must end near its 1500 ms time-out with a message beginning "tempo
 * esgotado". Each case gets its own LoopbackServer and returns the failure text it saw, which the
 * loop checks for timing and wording.
 */
#include "dataplatform/TDB.h"
#include "dataplatform/TJobRequest.h"
#include "platform/Http.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using namespace dataplatform;
using namespace std::chrono_literals;
using testsupport::LoopbackServer;

namespace
{

using Clock = std::chrono::steady_clock;

// Runs `call` and checks that it ended near a 1500 ms time-out: not before, and not far past.
void expectEndsNearTheTimeOut(const std::function<void()> &call)
{
    const auto start = Clock::now();
    call();
    const auto took = Clock::now() - start;
    // The lower bound allows only 100 ms of slack under 1500 ms, so ending early fails. The upper
    // bound leaves room for a slow machine.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 3500ms);
}

} // namespace

TEST(ClientTimeOuts, EachServiceClientEndsAReplyThatTricklesAtItsTimeOut)
{
    // The header declares 100000 body bytes but the server starts with only a short JSON fragment,
    // so the reply cannot be read to its end before the time-out.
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
             // On failure Get is expected to give back empty JSON and keep the reason in LastError
             // instead of throwing.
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
             // Reaching here means no time-out was raised, and this marker then fails the prefix
             // check below.
             return std::string("<no failure>");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(LoopbackServer::trickle(head + "{\"success\":true", 200ms, 8s));
        std::string failure;
        expectEndsNearTheTimeOut([&] { failure = c.request(server); });
        // rfind from position 0 can only match at the start, so this asks that the message begins
        // with the phrase.
        EXPECT_EQ(failure.rfind("tempo esgotado", 0), 0u) << failure;
    }
}
