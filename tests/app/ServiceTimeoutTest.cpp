/*
 * Checks that a request to the simulated services that gets no reply ends near a 1500 ms time-out
 * instead of waiting on the hang. SetUp resets the shared simulator and writes a Config.ini built
 * from it. module() then reads that file and sets the online state and user directly, so each test
 * must call module() after SetUp. hang() forces the next matching request to stall, and
 * expectEndsNearTheTimeOut() times the call that meets it.
 */
#include "ExeFolderTest.h"

#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "platform/Http.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using app::TdmPrincipalServices;
using app::TFormPrincipal;
using testsupport::PlatformSim;
using testsupport::TempExeDir;
using namespace std::chrono_literals;

namespace
{

constexpr const char *IssuerCNPJ = "11222333000181";

class ServiceTimeOut : public ExeFolderTest
{
protected:
    void SetUp() override
    {
        ExeFolderTest::SetUp();
        // The simulator is shared by every test, so its state is reset before this test's settings
        // are derived from it.
        sim().reset();
        std::string config = "[Default]\r\n";
        // Each key and value the simulator supplies becomes one CRLF-ended line under [Default],
        // the form GetConfig reads.
        for (const auto &[key, value] : TempExeDir::configFor(sim()))
            config += key + "=" + value + "\r\n";
        writeConfig(config);
    }
    static const PlatformSim &sim() { return PlatformSim::shared(); }

    // A data module after reading the settings and an online login, whose connection's own
    // time-out is cut short for the test.
    std::unique_ptr<TdmPrincipalServices> module() const
    {
        auto dm = std::make_unique<TdmPrincipalServices>();
        EXPECT_TRUE(dm->GetConfig());
        dm->FOnLine = true;
        dm->FUser = "caixa";
        // 1500 ms is the figure the bounds in expectEndsNearTheTimeOut are set around.
        dm->dataClient().SetTimeOut(1500);
        return dm;
    }

    // Holds the next request whose descriptor holds `match` without a byte of reply.
    static void hang(const char *service, const char *match)
    {
        sim().force({{"service", service}, {"match", match}, {"hang", true}, {"hangFor", 8}});
    }

    // Runs `call` and checks that it ended near the 1500 ms time-out: not before, not far past.
    static void expectEndsNearTheTimeOut(const std::function<void()> &call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto took = std::chrono::steady_clock::now() - start;
        // The 1400 ms lower bound tolerates timer slack, and a call that gave up at once would
        // fail it.
        EXPECT_GE(took, 1400ms);
        EXPECT_LT(took, 3500ms);
    }

};

} // namespace

TEST_F(ServiceTimeOut, AfterTheSaleWindowReloadedItsTablesAHungRequestEndsAtTheConnectionsOwnTimeOut)
{
    auto dm = module();
    // Opened online, the sale window reloads its tables from the data service.
    const TFormPrincipal window(*dm);
    // Building the window must already have reloaded the products from the data service and cached
    // them to produtos.dat before any request is made to hang.
    ASSERT_GT(dm->rvProdutos.RecordCount(), 0);
    ASSERT_TRUE(std::filesystem::exists(m_folder / "produtos.dat"));

    struct Case {
        const char *what;
        const char *match;
        std::function<void()> request;
    } cases[] = {
        {"counter read", "dfeconfig", [&] { EXPECT_EQ(dm->GetNumero(IssuerCNPJ), 0); }},
        {"customer lookup", "clientenfce", [&] { EXPECT_EQ(dm->GetClienteNFCe("12345678909").FID, 0); }},
        {"counter update", "PATCH standard/suporte/dfeconfig",
         [&] { EXPECT_FALSE(dm->AtualizarNumero(457, 3)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hang("data", c.match);
        expectEndsNearTheTimeOut(c.request);
        // Lifts the forced hang so it cannot catch the next case's request.
        sim().clearForced();
    }
    // The window's reload must not have replaced the time-out this test set on the connection.
    EXPECT_EQ(dm->dataClient().TimeOut(), 1500);
}

TEST_F(ServiceTimeOut, AHungCancellationEndsAtItsTimeOut)
{
    auto dm = module();
    // Cancellation reads with its own time-out field, which is cut to the same 1500 ms separately
    // from the connection's.
    dm->CancelReadTimeOutMs = 1500;
    // Posts an authorised NFC-e with key and protocol as the current record, for Cancelar to act
    // on.
    dm->tbNFCe.Append();
    dm->tbNFCe.FieldByName("Chave").SetAsString("35240511222333000181650010000004571000004570");
    dm->tbNFCe.FieldByName("Protocolo").SetAsString("135240000000457");
    dm->tbNFCe.FieldByName("Status").SetAsString("AUTORIZADO");
    dm->tbNFCe.Post();
    hang("dfe", "nfce/Cancel");
    // Scripts the reason the operator types when Cancelar asks for one.
    m_boxes.answerInput("cliente desistiu da compra");
    expectEndsNearTheTimeOut([&] {
        try {
            dm->Cancelar();
            ADD_FAILURE() << "no failure";
        } catch (const platform::EHttpError &e) {
            // rfind at position 0 checks that the message starts with "tempo esgotado".
            EXPECT_EQ(std::string(e.what()).rfind("tempo esgotado", 0), 0u) << e.what();
        }
    });
}
