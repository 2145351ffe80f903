#include "CashierKeys.h"
#include "ExeFolderTest.h"
#include "ReceiptPdf.h"

#include "app/Startup.h"
#include "app/TFormLogin.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"
#include "danfe/ModuleDFe.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using app::TFormPrincipal;
using testsupport::PlatformSim;
using testsupport::TempExeDir;
using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

namespace
{

std::string readFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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

// The blocks of the XML between <tag> and </tag>, in order.
Strings blocks(const std::string &xml, const std::string &tag)
{
    Strings out;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    for (auto at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const auto end = xml.find(close, at);
        if (end == std::string::npos)
            break;
        out.push_back(xml.substr(at, end + close.size() - at));
    }
    return out;
}

class EndToEndSale : public ExeFolderTest
{
protected:
    const PlatformSim &sim = PlatformSim::shared();

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        sim.reset();
    }
    void TearDown() override
    {
        sim.reset();
        ExeFolderTest::TearDown();
    }
};

} // namespace

// A cashier's whole sale against the services: log in, ring up two products, name the customer,
// take cash and a card, emit the NFC-e and hand over the printed receipt.
TEST_F(EndToEndSale, FromLoginToThePrintedReceipt)
{
    const std::string printer = (m_folder / "recibo.pdf").string();
    std::string config = "[Default]\r\n";
    for (const auto &[k, v] : TempExeDir::with(TempExeDir::configFor(sim), "Printer", printer))
        config += k + "=" + v + "\r\n";
    writeConfig(config);

    app::TdmPrincipalServices dm;
    const bool started = app::startUp(dm, [](QDialog &dialog) {
        auto &login = dynamic_cast<app::TFormLogin &>(dialog);
        login.show();
        login.eUsuario->setText(QStringLiteral("CAIXA"));
        login.eSenha->setText(QStringLiteral("1234"));
        login.btOk->click();
        return login.result();
    });
    ASSERT_TRUE(started) << ::testing::PrintToString(m_boxes.texts());
    ASSERT_TRUE(dm.FOnLine);
    EXPECT_EQ(dm.FUser, "CAIXA");
    ASSERT_EQ(dm.FPrinter, printer);

    // The window prints through its own print request: download, report, printer, preview.
    auto w = std::make_unique<TFormPrincipal>(dm);
    w->resize(1280, 800);
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    w->eCodigo->setFocus();

    // Two coffees and three bottles of water, each at the price the window offers.
    const std::pair<const char *, const char *> items[] = {{"1001", "2"}, {"1005", "3"}};
    for (const auto &[codigo, quantidade] : items) {
        SCOPED_TRACE(codigo);
        retype(w->eCodigo, codigo);
        enter();
        ASSERT_EQ(QApplication::focusWidget(), w->eQuantidade);
        retype(w->eQuantidade, quantidade);
        enter();
        ASSERT_EQ(QApplication::focusWidget(), w->ePreco);
        enter();
    }
    ASSERT_EQ(w->FStatus, app::ssVenda);
    ASSERT_EQ(w->tbVenda.RecordCount(), 2);
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();

    // The customer by CPF, found in the register.
    key(Qt::Key_F3);
    ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgCliente);
    retype(w->eCliCPF, "529.982.247-25");
    m_boxes.answerQuestion(true);
    enter();
    ASSERT_EQ(w->pPrincipal->currentIndex(), TFormPrincipal::pgPagamento);
    EXPECT_EQ(w->FCliente->FID, 21);
    EXPECT_EQ(w->eValor->text().toStdString(), "47,55");

    // Part in cash, the rest on a debit card; covering the sale asks to emit.
    w->ePagamento->setFocus();
    w->ePagamento->setCurrentIndex(0);
    enter();
    retype(w->eValor, "20,00");
    enter();
    EXPECT_EQ(w->eValor->text().toStdString(), "27,55");
    m_boxes.answerQuestion(true);
    PreviewCloser closer;
    w->ePagamento->setFocus();
    w->ePagamento->setCurrentIndex(2);
    enter();
    ASSERT_EQ(QApplication::focusWidget(), w->eBandeira);
    w->eBandeira->setCurrentIndex(w->eBandeira->findText(QStringLiteral("VISA")));
    enter();
    ASSERT_EQ(QApplication::focusWidget(), w->eAutorizacao);
    type("778899");
    retype(w->eValor, "27,55");
    enter();

    EXPECT_EQ(m_boxes.texts(), (Strings{"Adicionar o Cliente selecionado?", "Confirma a Emissão da NFC-e?"}));
    // Emitted, printed, and the cashier free for the next customer.
    EXPECT_EQ(w->FStatus, app::ssLivre);
    EXPECT_EQ(w->eDisplay->text().toStdString(), "CAIXA LIVRE");
    EXPECT_EQ(w->tbVenda.RecordCount(), 0);
    EXPECT_EQ(closer.previews(), 1);

    // (1) The service holds the authorised NFC-e with the sale's items, customer and payments.
    const Json docs = sim.documents();
    ASSERT_EQ(docs.size(), 1u) << docs.dump();
    const Json &doc = docs[0];
    EXPECT_EQ(doc["status"], "authorised");
    EXPECT_EQ(doc["number"], 457);
    EXPECT_EQ(doc["customerCorporateCode"], "52998224725");
    EXPECT_DOUBLE_EQ(doc["total"].get<double>(), 47.55);
    EXPECT_EQ(sim.table("suporte", "dfeconfig")[0]["nfce"], 457);

    // The print's own download went with its print.
    EXPECT_TRUE(std::filesystem::is_empty(m_folder / "TempData"));
    const std::string chave = doc["key"];
    const std::filesystem::path served = m_folder / "servido.xml";
    ASSERT_TRUE(danfe::DownloadXML(sim.dfeBaseUrl(), chave, served.string(), chave.substr(6, 14),
                                   "20" + chave.substr(2, 4)));
    const std::string xml = readFile(served);
    ASSERT_NE(xml.find(chave), std::string::npos) << xml;
    const Strings det = blocks(xml, "prod");
    ASSERT_EQ(det.size(), 2u) << xml;
    for (const char *expected : {"<cProd>1001</cProd>", "CAFÉ TORRADO E MOÍDO 500G", "<vProd>37.80</vProd>"})
        EXPECT_NE(det[0].find(expected), std::string::npos) << expected << "\n" << det[0];
    for (const char *expected : {"<cProd>1005</cProd>", "ÁGUA MINERAL 1,5L", "<vProd>9.75</vProd>"})
        EXPECT_NE(det[1].find(expected), std::string::npos) << expected << "\n" << det[1];
    const Strings pag = blocks(xml, "detPag");
    ASSERT_EQ(pag.size(), 2u) << xml;
    for (const char *expected : {"<tPag>01</tPag>", "<vPag>20.00</vPag>"})
        EXPECT_NE(pag[0].find(expected), std::string::npos) << expected << "\n" << pag[0];
    for (const char *expected : {"<tPag>04</tPag>", "<vPag>27.55</vPag>", "<cAut>778899</cAut>"})
        EXPECT_NE(pag[1].find(expected), std::string::npos) << expected << "\n" << pag[1];
    EXPECT_NE(xml.find("<CPF>52998224725</CPF>"), std::string::npos) << xml;

    // (2) The receipt printed into the PDF: items, total, access key and the NFC-e's QR code.
    const ReceiptPdf receipt = ReceiptPdf::read(printer);
    ASSERT_GT(receipt.pages, 0) << receipt.text;
    for (const char *expected : {"CAFÉ TORRADO E MOÍDO 500G", "ÁGUA MINERAL 1,5L", "47,55"})
        EXPECT_NE(receipt.text.find(expected), std::string::npos) << expected << "\n" << receipt.text;
    std::string digits;
    for (char c : receipt.text)
        if (c >= '0' && c <= '9')
            digits += c;
    EXPECT_NE(digits.find(doc["key"].get<std::string>()), std::string::npos) << receipt.text;
    ASSERT_EQ(receipt.qrCodes.size(), 1u);
    EXPECT_FALSE(qrCodeOf(xml).empty());
    EXPECT_EQ(receipt.qrCodes[0], qrCodeOf(xml));
}
