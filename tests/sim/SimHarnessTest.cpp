/*
 * Checks the shared platform simulator the other tests talk to: its TLS certificate verifies
 * against its own CA file for both the loopback address and the name, a forced outcome is served
 * and logged, a service can be stopped and started, tables can be replaced and restored, and
 * TempExeDir writes a config pointing at the simulator. The simulator is one shared instance, so
 * every test starts from reset().
 */
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using testsupport::PlatformSim;
using testsupport::TempExeDir;

namespace {

// libcurl write callback: appends size * count bytes to the string given as WRITEDATA and returns
// that same count, since any other return makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// rc is the transport result; status stays 0 when no HTTP response arrived.
struct Reply {
    CURLcode rc = CURLE_OK;
    long status = 0;
    std::string body;
};

// A bare HTTPS GET that trusts only the simulator's CA file, as the program's client will.
Reply httpsGet(const std::string& url, const std::string& caFile) {
    Reply r;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    // A 10-second cap, so an unresponsive simulator fails the request instead of blocking the
    // test.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    r.rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_cleanup(curl);
    return r;
}

class SimHarness : public ::testing::Test {
protected:
    void SetUp() override { sim.reset(); }
    // A reference to the single shared simulator, not a copy.
    const PlatformSim& sim = PlatformSim::shared();
};

TEST_F(SimHarness, CertificateVerifiesWithTheCaFileForAddressAndName) {
    // Both the address and the name must pass verification with the same CA file.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        // No Authorization header is sent, so a well-formed 401 JSON envelope proves the TLS
        // handshake and routing worked.
        auto r = httpsGet("https://" + host + ":" + std::to_string(sim.endpoints().dataPort) + "/corvale/v2/kelvora//",
                          sim.endpoints().caFile);
        ASSERT_EQ(r.rc, CURLE_OK) << host << ": " << curl_easy_strerror(r.rc);
        EXPECT_EQ(r.status, 401) << "a request without Authorization header is refused";
        auto env = nlohmann::ordered_json::parse(r.body);
        EXPECT_EQ(env["success"], false);
        EXPECT_EQ(env["status"], 401);
    }
}

TEST_F(SimHarness, WithoutTheCaFileTheCertificateIsNotTrusted) {
    // A missing CA file must make the request fail; any error code other than CURLE_OK is
    // accepted.
    auto r = httpsGet(sim.dataBaseUrl() + "//", "/nonexistent-ca.pem");
    EXPECT_NE(r.rc, CURLE_OK);
}

TEST_F(SimHarness, ForcedOutcomeAndLogAreSeenThroughTheControlEndpoint) {
    // The forced reply answers the next data-service request; the log records the route without
    // its leading slash.
    sim.force({{"service", "data"}, {"status", 503}, {"body", "<html>maintenance</html>"}});
    auto r = httpsGet(sim.dataBaseUrl() + "/standard/lojanova/viewemitente", sim.endpoints().caFile);
    ASSERT_EQ(r.rc, CURLE_OK);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "<html>maintenance</html>");

    auto log = sim.requestLog("data");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["route"], "standard/lojanova/viewemitente");
    EXPECT_EQ(log[0]["status"], 503);

    // Consumed: the next request is answered normally (here: refused for lack of a digest header).
    r = httpsGet(sim.dataBaseUrl() + "/standard/lojanova/viewemitente", sim.endpoints().caFile);
    EXPECT_EQ(r.status, 401);
}

TEST_F(SimHarness, ServiceDownRefusesConnectionsUntilUpAgain) {
    sim.serviceDown("data");
    auto r = httpsGet(sim.dataBaseUrl() + "//", sim.endpoints().caFile);
    // While down, the port refuses connections rather than answering with an error status.
    EXPECT_EQ(r.rc, CURLE_COULDNT_CONNECT);
    sim.serviceUp("data");
    r = httpsGet(sim.dataBaseUrl() + "//", sim.endpoints().caFile);
    EXPECT_EQ(r.rc, CURLE_OK);
}

TEST_F(SimHarness, TablesCanBeReadAndReplacedAndResetRestoresTheSeed) {
    auto users = sim.table("suporte", "usuario");
    ASSERT_FALSE(users.empty());
    sim.setTable("suporte", "usuario", nlohmann::ordered_json::array());
    EXPECT_TRUE(sim.table("suporte", "usuario").empty());
    sim.reset();
    // reset brings back the seeded rows that were read before the table was emptied.
    EXPECT_EQ(sim.table("suporte", "usuario"), users);
}

TEST_F(SimHarness, TempExeDirHoldsAConfigPointingAtTheSimulator) {
    std::filesystem::path folder;
    {
        // Scoped so the destructor runs before the check that the folder is gone.
        TempExeDir dir;
        folder = dir.path();
        std::ifstream in(dir.configFile());
        std::stringstream text;
        text << in.rdbuf();
        const auto& e = sim.endpoints();
        EXPECT_EQ(text.str(), "[Default]\nHost=127.0.0.1:" + std::to_string(e.dataPort) +
                                  "\nPort=" + std::to_string(e.dfePort) +
                                  "\nTEF=NÃO INTEGRADO\nPrinter=\nCustomer=1\nStore=lojanova\nUser=\n"
                                  "HostDFe=127.0.0.1\nPortDFe=" + std::to_string(e.dfePort) +
                                  "\nCAFile=" + e.caFile + "\n");
        // configFor gives the default keys, with replaces Store and without drops CAFile; the
        // rewritten file must show both changes.
        auto keys = TempExeDir::without(TempExeDir::with(TempExeDir::configFor(sim), "Store", "Kelvora"), "CAFile");
        dir.writeConfig(keys);
        std::ifstream again(dir.configFile());
        std::stringstream text2;
        text2 << again.rdbuf();
        EXPECT_NE(text2.str().find("Store=Kelvora\n"), std::string::npos);
        EXPECT_EQ(text2.str().find("CAFile="), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    // empty() gives a folder with no config file.
    auto bare = TempExeDir::empty();
    EXPECT_FALSE(std::filesystem::exists(bare.configFile()));
}

} // namespace
