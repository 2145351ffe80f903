#include "ExeFolderTest.h"

#include "app/TdmPrincipalPrint.h"
#include "app/TdmPrincipalServices.h"
#include "app/TdmPrincipalSettings.h"
#include "ReceiptPdf.h"
#include "platform/Exception.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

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

// The seed's store sells two coffees and a mug for cash; the service authorises the NFC-e.
std::string emitSale(app::TdmPrincipalServices &dm)
{
    dataplatform::TDFeIssuer issuer;
    issuer.FID = 1;
    issuer.FCorporateCode = "11222333000181";
    issuer.FIE = "110042490";
    issuer.FName = "Loja Nova Comércio de Utilidades Ltda";
    issuer.FTrade = "Loja Nova";
    issuer.FZipCode = 1310100;
    issuer.FStreet = "Avenida Paulista";
    issuer.FNumber = "1000";
    issuer.FNeighborhood = "Bela Vista";
    issuer.FCodeCity = 3550308;
    issuer.FCity = "São Paulo";
    issuer.FState = "SP";
    issuer.FCRT = 3;
    const auto product = [](std::int32_t id, const char *ean, const char *name, std::int32_t amount, double price) {
        dataplatform::TDFeProduct p;
        p.FId = id;
        p.FEAN = ean;
        p.FName = name;
        p.FNCM = "09012100";
        p.FCFOP = "5102";
        p.FUnity = "UN";
        p.FAmmount = amount;
        p.FPrice = price;
        p.FCST = "00";
        p.FICMS = 18;
        return p;
    };
    dataplatform::TPaymentForm cash;
    cash.FPayment = fiscal::fpDinheiro;
    cash.FValue = 50;
    cash.FInt = fiscal::tiPagNaoIntegrado;
    const auto answer = dm.CriarDFe(4200, issuer, nullptr,
                                    {product(1001, "7891234567895", "CAFÉ TORRADO E MOÍDO 500G", 2, 18.9),
                                     product(1002, "7894900011517", "CANECA PORCELANA 300ML", 1, 9.5)},
                                    {cash}, "Volte sempre");
    EXPECT_EQ(answer.FStat, 100) << answer.FMotive;
    return answer.FKey;
}

// The text between <qrCode> and </qrCode>, without its CDATA wrapping.
std::string qrCodeOf(const std::string &xml)
{
    const auto begin = xml.find("<qrCode>");
    const auto end = xml.find("</qrCode>");
    if (begin == std::string::npos || end == std::string::npos)
        return {};
    std::string qr = xml.substr(begin + 8, end - begin - 8);
    if (qr.rfind("<![CDATA[", 0) == 0 && qr.size() >= 12)
        qr = qr.substr(9, qr.size() - 12);
    return qr;
}

} // namespace

TEST_F(PrintRequest, TheAuthorisedNFCePrintsOnThePrinterThenShowsOnceInThePreview)
{
    std::string text = "[Default]\r\n";
    for (const auto &[key, value] : testsupport::TempExeDir::configFor(sim))
        text += key + "=" + value + "\r\n";
    writeConfig(text);
    app::TdmPrincipalServices dm;
    ASSERT_TRUE(dm.GetConfig());
    dm.FOnLine = true;
    dm.FPrinter = (m_folder / "recibo.pdf").string();
    const std::string key = emitSale(dm);
    ASSERT_EQ(key.size(), 44u);

    app::TdmPrincipalPrint request(dm);
    PreviewCloser closer;
    request.Imprimir(key, "DANFE");

    const std::string xml = read(nfce());
    ASSERT_NE(xml.find(key), std::string::npos) << "the downloaded NFC-e";
    EXPECT_EQ(closer.previews(), 1);
    const ReceiptPdf receipt = ReceiptPdf::read(dm.FPrinter);
    ASSERT_GT(receipt.pages, 0) << receipt.text;
    EXPECT_EQ(closer.pages(), receipt.pages) << "the preview shows the receipt that was printed";
    for (const char *expected : {"CAFÉ TORRADO E MOÍDO 500G", "CANECA PORCELANA 300ML", "47,30"})
        EXPECT_NE(receipt.text.find(expected), std::string::npos) << expected << "\n" << receipt.text;
    std::string digits;
    for (char c : receipt.text)
        if (c >= '0' && c <= '9')
            digits += c;
    EXPECT_NE(digits.find(key), std::string::npos) << "the access key, however it is grouped";
    ASSERT_EQ(receipt.qrCodes.size(), 1u);
    EXPECT_EQ(receipt.qrCodes[0], qrCodeOf(xml));
    EXPECT_EQ(receipt.text.find("CANCELAD"), std::string::npos) << "an authorised receipt never prints as cancelled";
}
