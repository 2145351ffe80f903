/*
 * Exercises danfe::DownloadXML against the shared service simulator and a loopback server, and
 * checks danfe::LogoPath's folder rule. Before each test the fixture resets the simulator and
 * makes a fresh temporary folder for this process. Its helpers write and read the target file,
 * count any other file left in the folder, list the GET requests the simulator logged for the dfe
 * service, and force that service's reply. Most cases first write "old" into the target, so the
 * file after the call shows whether it was replaced. They also clear the log before calling, so
 * the request list holds only that call's requests.
 */
#include "danfe/ModuleDFe.h"
#include "fiscal/FisUtil.h"
#include "platform/Exception.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PlatformSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using testsupport::PlatformSim;
namespace fs = std::filesystem;

namespace
{

const std::string Chave = "35240511222333000181650010000000421000000424";
const std::string Cnpj = "11222333000181";
const std::string AnoMes = "202405";
const std::string Recibo = "<nfeProc versao=\"4.00\"><NFe>recibo</NFe></nfeProc>";

class DownloadXML : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulator is shared by every test, so forced replies, logs and a service left down
        // by an earlier test would otherwise carry into this one.
        sim().reset();
        // The process id keeps test processes running side by side out of each other's folder, and
        // remove_all first clears whatever an earlier run with the same id left behind.
        m_pasta = fs::temp_directory_path() / ("pdv-download-" + std::to_string(::getpid()));
        fs::remove_all(m_pasta);
        fs::create_directories(m_pasta);
    }
    void TearDown() override { fs::remove_all(m_pasta); }

    static const PlatformSim &sim() { return PlatformSim::shared(); }
    std::string arquivo() const { return (m_pasta / "nfce.xml").string(); }
    // Binary mode keeps the bytes exactly as given, so lido can compare them with the reply body
    // character for character.
    void escrever(const std::string &bytes) const { std::ofstream(arquivo(), std::ios::binary) << bytes; }
    std::string lido() const
    {
        std::ifstream in(arquivo(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // What the folder holds besides the file: a failed download must not leave its temporary.
    int outrosArquivos() const
    {
        int n = 0;
        // Each entry not named nfce.xml adds one through the bool-to-int conversion, so any
        // temporary a download left behind makes the count non-zero.
        for (const auto &e : fs::directory_iterator(m_pasta))
            n += e.path().filename() != "nfce.xml";
        return n;
    }
    nlohmann::ordered_json downloads() const
    {
        nlohmann::ordered_json lista = nlohmann::ordered_json::array();
        // Only GET entries count as downloads, so other entries the simulator logs for dfe do not
        // make a case look as if it fetched something.
        for (const auto &r : sim().requestLog("dfe"))
            if (r["method"] == "GET")
                lista.push_back(r);
        return lista;
    }
    void responder(const std::string &corpo, int status = 200) const
    {
        // Forces the dfe service to answer requests matched by "GET /?path=dfe" with this status
        // and body; the status defaults to 200.
        sim().force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"status", status}, {"body", corpo}});
    }

    fs::path m_pasta;
};

TEST_F(DownloadXML, FetchesTheDocumentOrItsEventFromTheServiceFileRoute)
{
    const std::string documento =
        "/?path=dfe&file=/xml/" + Cnpj + "/NFCe/" + AnoMes + "/" + Chave + "-nfe.xml&type=xml";
    const std::string evento = "/?path=dfe&file=/xml/evento/" + Cnpj + "/NFCe/" + AnoMes + "/ID" + Chave +
                               "-procEventoNFe.xml&type=xml";
    struct Caso {
        const char *tipo; // nullptr: the five-argument form
        std::string endereco;
    };
    // The lower-case "danfe" and mixed-case "Evento" show the kind is matched regardless of letter
    // case. The call without a kind takes the document route, the same as "DANFE".
    for (const Caso &caso : {Caso{nullptr, documento}, Caso{"DANFE", documento}, Caso{"danfe", documento},
                             Caso{"EVENTO", evento}, Caso{"Evento", evento}}) {
        SCOPED_TRACE(caso.tipo ? caso.tipo : "five arguments");
        sim().clearLog();
        escrever("old");
        responder(Recibo);
        // The base URL comes from the simulator, so the logged path is exactly the route
        // DownloadXML built; for example, the event route adds "/evento" after "/xml" and "ID"
        // before the key.
        const bool ok = caso.tipo ? danfe::DownloadXML(sim().dfeBaseUrl(), Chave, arquivo(), Cnpj, AnoMes, caso.tipo)
                                  : danfe::DownloadXML(sim().dfeBaseUrl(), Chave, arquivo(), Cnpj, AnoMes);
        EXPECT_TRUE(ok);
        EXPECT_EQ(lido(), Recibo);
        EXPECT_EQ(outrosArquivos(), 0);
        const auto pedidos = downloads();
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0]["path"], caso.endereco);
    }
}

// The temporary folder starts empty, so a missing file afterwards shows that a 404 creates no file
// at all.
TEST_F(DownloadXML, AKeyTheServiceNeverIssuedIsNotFound)
{
    // No forced reply: the simulator knows no document of this key and answers 404.
    EXPECT_THROW(danfe::DownloadXML(sim().dfeBaseUrl(), Chave, arquivo(), Cnpj, AnoMes), platform::Exception);
    EXPECT_FALSE(fs::exists(arquivo()));
}

// A 200 with an empty body counts as success: the old content is truncated to nothing instead of
// kept, unlike the failures below.
TEST_F(DownloadXML, AnEmptyReplyIsAnEmptyFile)
{
    escrever("old");
    responder("");
    EXPECT_TRUE(danfe::DownloadXML(sim().dfeBaseUrl(), Chave, arquivo(), Cnpj, AnoMes));
    EXPECT_EQ(lido(), "");
}

TEST_F(DownloadXML, AFailedDownloadRaisesAndReplacesNothing)
{
    struct Caso {
        const char *nome;
        nlohmann::ordered_json saida;
    };
    const Caso casos[] = {
        {"not found", {{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"status", 404}, {"body", "não achei"}}},
        {"server error", {{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"status", 500}, {"body", Recibo}}},
        {"connection dropped", {{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"drop", true}}},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever("old");
        sim().force(caso.saida);
        try {
            danfe::DownloadXML(sim().dfeBaseUrl(), Chave, arquivo(), Cnpj, AnoMes);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception &e) {
            // Whatever the failure, the message must carry the key asked for, so the operator can
            // tell which document did not arrive.
            EXPECT_NE(std::string(e.what()).find(Chave), std::string::npos) << e.what();
        }
        EXPECT_EQ(lido(), "old");
        EXPECT_EQ(outrosArquivos(), 0);
    }

    // A service that is down makes a separate failure from the forced replies above. It is brought
    // back up at the end so the shared simulator is not left down.
    sim().serviceDown("dfe");
    EXPECT_THROW(danfe::DownloadXML(sim().dfeBaseUrl(), Chave, arquivo(), Cnpj, AnoMes), platform::Exception);
    EXPECT_EQ(lido(), "old");
    sim().serviceUp("dfe");
}

TEST_F(DownloadXML, APeerThatTricklesOrFallsSilentIsGivenUpAtTheTimeOut)
{
    using namespace std::chrono_literals;
    using testsupport::LoopbackServer;
    // The head promises 100000 bytes of body, so the client has reason to keep waiting while fewer
    // arrive.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n";
    const struct {
        const char *nome;
        LoopbackServer::Answer resposta;
    } casos[] = {
        {"one byte every 200 ms", LoopbackServer::trickle(head + "<nfeProc", 200ms, 8s)},
        {"silent", LoopbackServer::silence(8s)},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever("old");
        LoopbackServer servidor(caso.resposta);
        const auto inicio = std::chrono::steady_clock::now();
        try {
            // The last argument passes the two 1500 ms time limits. With a byte every 200 ms no
            // single wait reaches 1500 ms, yet the test demands a time-out within 3500 ms, so the
            // bound must cover the transfer as a whole.
            danfe::DownloadXML(servidor.url(""), Chave, arquivo(), Cnpj, AnoMes, "DANFE", {1500, 1500});
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception &e) {
            const std::string texto = e.what();
            // rfind with position 0 can only match at the start, so comparing its result with 0
            // tests that the message begins with this text.
            EXPECT_EQ(texto.rfind("Não foi possível baixar o XML da chave " + Chave + ": tempo esgotado", 0),
                      0u)
                << texto;
        }
        const auto levou = std::chrono::steady_clock::now() - inicio;
        // Expected between 1400 and 3500 ms: not before the 1500 ms limit, with slack for timing,
        // and well before the 8 s the server would keep going.
        EXPECT_GE(levou, 1400ms);
        EXPECT_LT(levou, 3500ms);
        EXPECT_EQ(lido(), "old");
        EXPECT_EQ(outrosArquivos(), 0);
    }
}

TEST_F(DownloadXML, AFileThatCannotBeWrittenRaises)
{
    responder(Recibo);
    // The "missing" folder is never created, so writing the downloaded body must fail even though
    // the download itself succeeds.
    const std::string semPasta = (m_pasta / "missing" / "nfce.xml").string();
    EXPECT_THROW(danfe::DownloadXML(sim().dfeBaseUrl(), Chave, semPasta, Cnpj, AnoMes), platform::Exception);
}

TEST_F(DownloadXML, AKindWithNoRouteMakesNoRequestAndLeavesTheFileAlone)
{
    // A kind with no route, the empty string included, returns false instead of raising, sends no
    // request, and leaves the old file untouched.
    for (const char *tipo : {"INUTILIZACAO", "inutilizacao", "NFE", ""}) {
        SCOPED_TRACE(tipo);
        sim().clearLog();
        escrever("old");
        EXPECT_FALSE(danfe::DownloadXML(sim().dfeBaseUrl(), Chave, arquivo(), Cnpj, AnoMes, tipo));
        EXPECT_EQ(lido(), "old");
        EXPECT_TRUE(downloads().empty());
    }
}

TEST_F(DownloadXML, PartsOfTheWrongFormRaiseBeforeAnyRequest)
{
    const std::string url = sim().dfeBaseUrl();
    struct Caso {
        const char *nome;
        std::string url, chave, cnpj, anoMes;
    };
    // Most bad parts keep their usual length and differ only in their characters. For example,
    // "../" plus the key from its fourth digit is still 44 characters, and "1122233300/181" is 14
    // like a CNPJ, so a check on length alone would not reject them.
    const Caso casos[] = {
        {"key of 43 digits", url, Chave.substr(1), Cnpj, AnoMes},
        {"key with a query", url, Chave.substr(0, 40) + "&x=1", Cnpj, AnoMes},
        {"key leaving the folder", url, "../" + Chave.substr(3), Cnpj, AnoMes},
        {"empty key", url, "", Cnpj, AnoMes},
        {"CNPJ of 13 digits", url, Chave, Cnpj.substr(1), AnoMes},
        {"CNPJ with a slash", url, Chave, "1122233300/181", AnoMes},
        {"period of 5 digits", url, Chave, Cnpj, "20245"},
        {"period with letters", url, Chave, Cnpj, "2024MA"},
        {"ftp address", "ftp://127.0.0.1:21", Chave, Cnpj, AnoMes},
        {"file address", "file:///etc", Chave, Cnpj, AnoMes},
        {"address without a scheme", "127.0.0.1:4300", Chave, Cnpj, AnoMes},
    };
    // The log is cleared once, before the loop, and the single check after it proves that none of
    // the 22 calls sent a request.
    sim().clearLog();
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever("old");
        responder(Recibo);
        EXPECT_THROW(danfe::DownloadXML(caso.url, caso.chave, arquivo(), caso.cnpj, caso.anoMes), platform::Exception);
        EXPECT_THROW(danfe::DownloadXML(caso.url, caso.chave, arquivo(), caso.cnpj, caso.anoMes, "EVENTO"),
                     platform::Exception);
        EXPECT_EQ(lido(), "old");
        // Each case forces a 200 reply so that a request sent in spite of a bad part would
        // download and replace the file. The forced reply is cleared before the next case.
        sim().clearForced();
    }
    EXPECT_TRUE(downloads().empty());
}

TEST(LogoPath, TheStoreNamesABitmapInsideTheReportFolder)
{
    const std::string relatorios = fiscal::FisUtil::ApplicationPath() + "report/";
    // The store name is joined as given under the application's report folder with ".bmp"
    // appended. Even an empty name gives a path, ".bmp", while any name that is absolute or holds
    // "..", "/" or "\" gives "".
    EXPECT_EQ(danfe::LogoPath("lojanova"), relatorios + "lojanova.bmp");
    EXPECT_EQ(danfe::LogoPath(""), relatorios + ".bmp");
    EXPECT_EQ(danfe::LogoPath("loja nova ç"), relatorios + "loja nova ç.bmp");
    for (const char *foraDaPasta : {"../lojanova", "../../etc/logo", "/tmp/logo", "loja/nova", "..\\logo"})
        EXPECT_EQ(danfe::LogoPath(foraDaPasta), "") << foraDaPasta;
}

} // namespace
