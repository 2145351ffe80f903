#include "ExeFolderTest.h"

#include "app/TdmPrincipalPrint.h"
#include "app/TdmPrincipalSettings.h"
#include "platform/Exception.h"
#include "tests/support/PlatformSim.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using testsupport::PlatformSim;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace
{

// Issued in May 2024 by the seed's store.
const std::string Chave = "35240511222333000181650010000000421000000424";

class PrintRequest : public ExeFolderTest
{
protected:
    const PlatformSim &sim = PlatformSim::shared();
    app::TdmPrincipalSettings settings;
    app::TdmPrincipalPrint print{settings};

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
        settings.FHostDFe = sim.endpoints().host;
        settings.FPortDFe = std::to_string(sim.endpoints().dfePort);
        settings.FEnterprise = "lojanova";
        settings.FPrinter = (m_folder / "recibo.pdf").string();
    }

    fs::path nfce() const { return m_folder / "TempData" / "nfce.xml"; }
    std::string read(const fs::path &file) const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Json downloads() const
    {
        Json list = Json::array();
        for (const auto &r : sim.requestLog("dfe"))
            if (r["method"] == "GET")
                list.push_back(r);
        return list;
    }
    void reply(const std::string &body, int status = 200) const
    {
        sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"status", status}, {"body", body}});
    }
    std::string failure(const std::string &key, const std::string &kind)
    {
        try {
            print.Imprimir(key, kind);
        } catch (const platform::Exception &e) {
            return e.what();
        }
        return "no exception";
    }
};

TEST_F(PrintRequest, DownloadsIntoTempDataWithTheIssuerAndPeriodOfTheKey)
{
    // A reply holding no NF-e: the download lands, and the print says the receipt did not print
    // instead of printing nothing.
    reply("<retorno>nada aqui</retorno>");
    const std::string message = failure(Chave, "danfe");
    EXPECT_NE(message.find("não contém uma NF-e"), std::string::npos) << message;

    EXPECT_EQ(read(nfce()), "<retorno>nada aqui</retorno>");
    const Json log = downloads();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"], "/?path=dfe&file=/xml/11222333000181/NFCe/202405/" + Chave + "-nfe.xml&type=xml");
}

TEST_F(PrintRequest, AFailedDownloadRaisesAndKeepsTheLastFile)
{
    fs::create_directories(nfce().parent_path());
    std::ofstream(nfce(), std::ios::binary) << "last";
    reply("não achei", 404);
    const std::string message = failure(Chave, "DANFE");
    EXPECT_NE(message.find("404"), std::string::npos) << message;
    EXPECT_EQ(read(nfce()), "last");

    sim.serviceDown("dfe");
    EXPECT_NE(failure(Chave, "DANFE"), "no exception");
    EXPECT_EQ(read(nfce()), "last");
    sim.serviceUp("dfe");
}

TEST_F(PrintRequest, TempDataThatCannotBeCreatedRaisesBeforeAnyRequest)
{
    std::ofstream(m_folder / "TempData") << "a file where the folder belongs";
    const std::string message = failure(Chave, "DANFE");
    EXPECT_NE(message.find("TempData"), std::string::npos) << message;
    EXPECT_TRUE(downloads().empty());
}

TEST_F(PrintRequest, NothingIsAskedForAKindWithNothingToDownloadOrAKeyOfTheWrongForm)
{
    for (const char *kind : {"RELATORIO", "", "INUTILIZACAO", "inutilizacao"}) {
        SCOPED_TRACE(kind);
        EXPECT_NO_THROW(print.Imprimir(Chave, kind));
    }
    EXPECT_FALSE(fs::exists(nfce()));

    for (const std::string &key : {Chave.substr(0, 43), std::string("35"), std::string(),
                                   Chave.substr(0, 20) + "/../" + Chave.substr(24)}) {
        SCOPED_TRACE(key);
        EXPECT_NE(failure(key, "DANFE"), "no exception");
    }
    EXPECT_TRUE(downloads().empty());
    EXPECT_FALSE(fs::exists(nfce()));
}

} // namespace
