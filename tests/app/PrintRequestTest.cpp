/*
 * Exercises TdmPrincipalPrint::Imprimir against the shared PlatformSim. Each test points the
 * settings at the simulated DF-e service and at a PDF file path used as the printer, then either
 * forces the download's reply or lets it through. It then checks the exception text, the GETs
 * logged, what is left in TempData and, through ReceiptPdf, what reached the paper. A
 * PreviewCloser, created before the print, closes the modal preview a successful print opens and
 * counts it. The last test spawns PDV_PRINT_PROCESS twice against one folder and reads the PDFs
 * named after each key and round.
 */
#include "ExeFolderTest.h"

#include "app/TdmPrincipalPrint.h"
#include "app/TdmPrincipalServices.h"
#include "app/TdmPrincipalSettings.h"
#include "danfe/ModuleDFe.h"
#include "ReceiptPdf.h"
#include "platform/Exception.h"
#include "tests/support/PlatformSim.h"
#include "tests/support/TempExeDir.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

using testsupport::PlatformSim;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace
{

// Issued in May 2024 by the seed's store.
const std::string Chave = "35240511222333000181650010000000421000000424";

// settings is declared before print, so it is constructed first and exists when print is built
// from it; SetUp fills its fields afterwards, before any test calls Imprimir.
class PrintRequest : public ExeFolderTest
{
protected:
    const PlatformSim &sim = PlatformSim::shared();
    app::TdmPrincipalSettings settings;
    app::TdmPrincipalPrint print{settings};

    void SetUp() override
    {
        ExeFolderTest::SetUp();
        // The simulator is one object for the whole run; resetting it drops forced replies, downed
        // services and logged requests left by an earlier test.
        sim.reset();
        settings.FHostDFe = sim.endpoints().host;
        settings.FPortDFe = std::to_string(sim.endpoints().dfePort);
        settings.FEnterprise = "lojanova";
        // The printer is a file path in the test's folder, so a print that got through leaves
        // recibo.pdf there and a refused one leaves no file, which the tests check with
        // fs::exists.
        settings.FPrinter = (m_folder / "recibo.pdf").string();
    }

    fs::path tempData() const { return m_folder / "TempData"; }
    // What the prints left in "TempData": the names of its files.
    std::vector<std::string> leftInTempData() const
    {
        std::vector<std::string> names;
        // With the error_code overload a missing or unreadable TempData yields an empty list
        // instead of throwing, so "nothing left" and "folder never made" read the same.
        std::error_code none;
        for (const auto &entry : fs::directory_iterator(tempData(), none))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string read(const fs::path &file) const
    {
        // A missing file opens as a failed stream and reads as an empty string.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Json downloads() const
    {
        Json list = Json::array();
        // Only GET requests to the dfe service count as downloads, kept in the order the simulator
        // logged them.
        for (const auto &r : sim.requestLog("dfe"))
            if (r["method"] == "GET")
                list.push_back(r);
        return list;
    }
    void reply(const std::string &body, int status = 200) const
    {
        // Every download GET of the dfe service gets this body and status from the simulator in
        // place of the XML it holds.
        sim.force({{"service", "dfe"}, {"match", "GET /?path=dfe"}, {"status", status}, {"body", body}});
    }
    std::string failure(const std::string &key, const std::string &kind)
    {
        // Only platform::Exception is caught and turned into its text; any other exception escapes
        // to the test, and a call that returns gives "no exception".
        try {
            print.Imprimir(key, kind);
        } catch (const platform::Exception &e) {
            return e.what();
        }
        return "no exception";
    }
    // The XML the service holds for a key, as a download of the test's own fetches it.
    std::string served(const std::string &key, const std::string &kind = "DANFE") const
    {
        // Fetches through danfe::DownloadXML into a scratch file rather than through Imprimir, so
        // the XML can be compared with what was printed; the file is removed so it never shows in
        // the folder checks. The issuer is the 14 characters from offset 6 of the key and the
        // period is "20" plus the 4 from offset 2; for Chave these give the issuer and period
        // folders of the path the first test expects.
        const fs::path file = m_folder / "servido.xml";
        EXPECT_TRUE(danfe::DownloadXML(sim.dfeBaseUrl(), key, file.string(), key.substr(6, 14),
                                       "20" + key.substr(2, 4), kind));
        const std::string xml = read(file);
        fs::remove(file);
        return xml;
    }
};

TEST_F(PrintRequest, DownloadsIntoTempDataWithTheIssuerAndPeriodOfTheKey)
{
    // A reply holding no NF-e: the download lands, and the print says the receipt did not print
    // instead of printing nothing.
    reply("<retorno>nada aqui</retorno>");
    // The kind is matched without regard to case: "danfe" downloads just as "DANFE" does.
    EXPECT_EQ(failure(Chave, "danfe"),
              "O XML recebido para a chave " + Chave + " não contém uma NF-e: o DANFE não foi impresso.");
    // The downloaded file is removed even when the print is refused.
    EXPECT_EQ(leftInTempData(), std::vector<std::string>{});

    const Json log = downloads();
    ASSERT_EQ(log.size(), 1u);
    // The path is built from the key alone: issuer, document type folder and period, then the key
    // followed by "-nfe.xml".
    EXPECT_EQ(log[0]["path"], "/?path=dfe&file=/xml/11222333000181/NFCe/202405/" + Chave + "-nfe.xml&type=xml");
}

TEST_F(PrintRequest, AFailedDownloadRaisesAndLeavesTempDataAsItWas)
{
    // The file an earlier version of the program printed from is nobody's to replace or remove.
    fs::create_directories(tempData());
    // A file the print did not create must survive both a refused reply and an unreachable
    // service, unchanged in name and content.
    std::ofstream(tempData() / "nfce.xml", std::ios::binary) << "last";
    reply("não achei", 404);
    const std::string message = failure(Chave, "DANFE");
    // The HTTP status of the reply must appear in the message.
    EXPECT_NE(message.find("404"), std::string::npos) << message;
    EXPECT_EQ(leftInTempData(), std::vector<std::string>{"nfce.xml"});
    EXPECT_EQ(read(tempData() / "nfce.xml"), "last");

    // A downed service fails at the connection rather than with a status, so only the raising is
    // checked, not the text.
    sim.serviceDown("dfe");
    EXPECT_NE(failure(Chave, "DANFE"), "no exception");
    EXPECT_EQ(leftInTempData(), std::vector<std::string>{"nfce.xml"});
    EXPECT_EQ(read(tempData() / "nfce.xml"), "last");
    // The service is brought back before the test ends.
    sim.serviceUp("dfe");
}

TEST_F(PrintRequest, TempDataThatCannotBeCreatedRaisesBeforeAnyRequest)
{
    // A plain file named TempData makes the folder impossible to create; the message must name it,
    // and the empty download log shows the check comes before any request.
    std::ofstream(m_folder / "TempData") << "a file where the folder belongs";
    const std::string message = failure(Chave, "DANFE");
    EXPECT_NE(message.find("TempData"), std::string::npos) << message;
    EXPECT_TRUE(downloads().empty());
}

TEST_F(PrintRequest, NothingIsAskedForAKindWithNothingToDownloadOrAKeyOfTheWrongForm)
{
    // These kinds, the empty one and a lower-case one included, return without error, download
    // nothing and create no file.
    for (const char *kind : {"RELATORIO", "", "INUTILIZACAO", "inutilizacao"}) {
        SCOPED_TRACE(kind);
        EXPECT_NO_THROW(print.Imprimir(Chave, kind));
    }
    EXPECT_EQ(leftInTempData(), std::vector<std::string>{});

    // Keys of 43, 2 and 0 characters, and one of the right 44 characters (20 + 4 + 20) holding
    // "/../" in place of four digits, must each raise before any request is made.
    for (const std::string &key : {Chave.substr(0, 43), std::string("35"), std::string(),
                                   Chave.substr(0, 20) + "/../" + Chave.substr(24)}) {
        SCOPED_TRACE(key);
        EXPECT_NE(failure(key, "DANFE"), "no exception");
    }
    // Checked after both loops: none of the eight calls reached the service or left a file.
    EXPECT_TRUE(downloads().empty());
    EXPECT_EQ(leftInTempData(), std::vector<std::string>{});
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
    // 4200 and a null customer go to CriarDFe with two coffees at 18,90 and one mug at 9,50: 2 ×
    // 18,90 + 9,50 = 47,30, the total the receipt test looks for, paid by 50 in cash.
    const auto answer = dm.CriarDFe(4200, issuer, nullptr,
                                    {product(1001, "7891234567895", "CAFÉ TORRADO E MOÍDO 500G", 2, 18.9),
                                     product(1002, "7894900011517", "CANECA PORCELANA 300ML", 1, 9.5)},
                                    {cash}, "Volte sempre");
    // Status 100 is expected; the key is returned even when it is not, and the caller then checks
    // its length.
    EXPECT_EQ(answer.FStat, 100) << answer.FMotive;
    return answer.FKey;
}

// The text between <qrCode> and </qrCode>, without its CDATA wrapping.
std::string qrCodeOf(const std::string &xml)
{
    // Only the first opening and first closing tag are used; without either the result is empty.
    const auto begin = xml.find("<qrCode>");
    const auto end = xml.find("</qrCode>");
    if (begin == std::string::npos || end == std::string::npos)
        return {};
    // 8 is the length of "<qrCode>". Content starting with "<![CDATA[" loses 9 characters in front
    // and "]]>" behind, 12 in all, so "<![CDATA[abc]]>" gives "abc"; the size check keeps substr
    // in range for a wrapper too short to hold both.
    std::string qr = xml.substr(begin + 8, end - begin - 8);
    if (qr.rfind("<![CDATA[", 0) == 0 && qr.size() >= 12)
        qr = qr.substr(9, qr.size() - 12);
    return qr;
}

} // namespace

TEST_F(PrintRequest, TheAuthorisedNFCePrintsOnThePrinterThenShowsOnceInThePreview)
{
    // The config is an INI "[Default]" section with CRLF line ends, one key=value line per setting
    // the simulator supplies.
    std::string text = "[Default]\r\n";
    for (const auto &[key, value] : testsupport::TempExeDir::configFor(sim))
        text += key + "=" + value + "\r\n";
    writeConfig(text);
    app::TdmPrincipalServices dm;
    ASSERT_TRUE(dm.GetConfig());
    dm.FOnLine = true;
    // Printing into a PDF file in the test folder lets ReceiptPdf read the receipt back as
    // printed.
    dm.FPrinter = (m_folder / "recibo.pdf").string();
    const std::string key = emitSale(dm);
    ASSERT_EQ(key.size(), 44u);

    app::TdmPrincipalPrint request(dm);
    // Created before Imprimir so its 50 ms poll is already queued when the preview's modal event
    // loop starts; it closes the preview once it shows pages.
    PreviewCloser closer;
    request.Imprimir(key, "DANFE");
    // The file downloaded for this print must be gone once Imprimir returns.
    EXPECT_EQ(leftInTempData(), std::vector<std::string>{}) << "the downloaded file goes with its print";

    // Fetched after the print, so this download cannot be the file the print used.
    const std::string xml = served(key);
    ASSERT_NE(xml.find(key), std::string::npos) << "the service's NFC-e";
    EXPECT_EQ(closer.previews(), 1);
    const ReceiptPdf receipt = ReceiptPdf::read(dm.FPrinter);
    ASSERT_GT(receipt.pages, 0) << receipt.text;
    EXPECT_EQ(closer.pages(), receipt.pages) << "the preview shows the receipt that was printed";
    for (const char *expected : {"CAFÉ TORRADO E MOÍDO 500G", "CANECA PORCELANA 300ML", "47,30"})
        EXPECT_NE(receipt.text.find(expected), std::string::npos) << expected << "\n" << receipt.text;
    // The key may be printed in groups separated by spaces; keeping only digits lets find match
    // all 44 in a row.
    std::string digits;
    for (char c : receipt.text)
        if (c >= '0' && c <= '9')
            digits += c;
    EXPECT_NE(digits.find(key), std::string::npos) << "the access key, however it is grouped";
    ASSERT_EQ(receipt.qrCodes.size(), 1u);
    // The QR code decoded from the rendered page must equal the XML's qrCode text with its CDATA
    // wrapper stripped.
    EXPECT_EQ(receipt.qrCodes[0], qrCodeOf(xml));
    EXPECT_EQ(receipt.text.find("CANCELAD"), std::string::npos) << "an authorised receipt never prints as cancelled";
}

namespace
{

// The digits of a printed text, where an access key stands however it is grouped.
std::string digitsOf(const std::string &text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// Replaces only the first match at or after `after`; with no match, or `after` past the end, the
// text comes back unchanged.
std::string replacedOnce(std::string text, const std::string &from, const std::string &to, std::size_t after = 0)
{
    const std::size_t at = text.find(from, after);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// A download that answers another NFC-e, holds a second one or carries another NFC-e's protocol
// prints nothing: the cashier reads which key was asked for and which came, and can ask again.
// The same for an event.
TEST_F(PrintRequest, OnlyTheDocumentAskedForIsPrinted)
{
    // Two sales, 457 and 458, give two keys the simulator serves; their XMLs are fetched while
    // both are still authorised.
    const std::string first = sim.otherSale(457, 9.99)["key"];
    const std::string second = sim.otherSale(458, 3.25)["key"];
    const std::string nfce457 = served(first);
    const std::string nfce458 = served(second);
    // Both are then cancelled so each also has an event for the EVENTO downloads to fetch; 135 is
    // the status expected for the cancellation.
    ASSERT_EQ(sim.cancelDocument(457)["stat"], 135);
    ASSERT_EQ(sim.cancelDocument(458)["stat"], 135);
    const std::string event457 = served(first, "EVENTO");
    const std::string event458 = served(second, "EVENTO");
    // Starting the search at "<protNFe" makes the swap hit a key at or after 458's protocol,
    // leaving everything before it as 458's; were "<protNFe" absent nothing would change, which
    // the next ASSERT catches.
    const std::string foreignProtocol =
        replacedOnce(nfce458, "<chNFe>" + second + "</chNFe>", "<chNFe>" + first + "</chNFe>", nfce458.find("<protNFe"));
    ASSERT_NE(foreignProtocol, nfce458);

    // Both refusal texts name the key asked for (second) and what came instead, and end with what
    // was not printed.
    const auto receipt = [&](const std::string &received) {
        return "O XML recebido não é o da NFC-e pedida: pedida a chave " + second + ", " + received +
               "; o DANFE não foi impresso.";
    };
    const auto report = [&](const std::string &received) {
        return "O XML recebido não é o do evento da NFC-e pedida: pedida a chave " + second + ", " + received +
               "; o relatório não foi impresso.";
    };
    const auto body = [](const std::string &text) { return Json{{"body", text}}; };
    struct Case {
        const char *what;
        const char *kind;
        Json fault;
        std::string message;
    };
    // "serveOther" makes the service answer another NFC-e, while "body" replaces the reply
    // outright. The kinds vary in case, and one body joins two XMLs with a newline, so neither
    // case nor separator may let a wrong document through.
    const Case cases[] = {
        {"the service answers another NFC-e", "DANFE", {{"serveOther", true}}, receipt("recebida a chave " + first)},
        {"a second NFC-e after the one asked for", "DANFE", body(nfce458 + nfce457),
         receipt("recebidas 2 NF-e, das chaves " + second + " e " + first)},
        {"the one asked for after another", "danfe", body(nfce457 + "\n" + nfce458),
         receipt("recebidas 2 NF-e, das chaves " + first + " e " + second)},
        {"another NFC-e's protocol", "DANFE", body(foreignProtocol),
         receipt("recebida a chave " + second + " com o protocolo da chave " + first)},
        {"another NFC-e's event", "EVENTO", body(event457), report("recebido o evento da chave " + first)},
        {"a second event", "Evento", body(event458 + event457),
         report("recebidos 2 eventos, das chaves " + second + " e " + first)},
    };
    PreviewCloser closer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json fault = {{"service", "dfe"}, {"match", "GET /?path=dfe"}};
        // update adds the case's keys to the base service and route, so every case keeps the same
        // match and only changes the answer.
        fault.update(c.fault);
        sim.force(fault);
        EXPECT_EQ(failure(second, c.kind), c.message);
        // No PDF file is created for a refused download, and the downloaded file is removed as
        // well.
        EXPECT_FALSE(fs::exists(settings.FPrinter)) << "nothing reached the printer";
        EXPECT_EQ(leftInTempData(), std::vector<std::string>{});
    }
    // None of the six refusals opened a preview.
    EXPECT_EQ(closer.previews(), 0);

    // Asked again while the service answers right, each prints the one asked for.
    for (const char *kind : {"DANFE", "EVENTO"}) {
        SCOPED_TRACE(kind);
        // Each kind must now print the key asked for and never the other; the PDF is removed after
        // each so the next check reads only its own print.
        print.Imprimir(second, kind);
        const std::string text = ReceiptPdf::run("pdftotext", {"-layout", QString::fromStdString(settings.FPrinter), "-"});
        EXPECT_NE(digitsOf(text).find(second), std::string::npos) << text;
        EXPECT_EQ(digitsOf(text).find(first), std::string::npos) << text;
        fs::remove(settings.FPrinter);
        EXPECT_EQ(leftInTempData(), std::vector<std::string>{});
    }
    // Across the two successful prints exactly one preview with pages was counted.
    EXPECT_EQ(closer.previews(), 1);
}

// Every print downloads into a file of its own, which goes with the print; a file that a print
// cut short by a power cut left goes at a later print once it is an hour old, while the file of
// a print under way in another program, and files that are not a print's, stay.
TEST_F(PrintRequest, WhatAnInterruptedPrintLeftGoesOnceItIsOld)
{
    const std::string key = sim.otherSale(457, 9.99)["key"];
    fs::create_directories(tempData());
    // A run id of 32 characters fills names shaped kind-run-number.xml, with a hidden variant
    // ending in an extra suffix.
    const std::string run(32, 'a');
    const std::vector<std::string> old = {"nfce-" + run + "-1.xml", "evento-" + run + "-2.xml",
                                          "inutilizacao-" + run + "-3.xml", ".nfce-" + run + "-4.xml.Ab12Cd"};
    // Kept: a same-shaped file left fresh, and two files of other shapes aged like the old ones,
    // so only shape and age together decide what goes.
    const std::vector<std::string> kept = {"nfce-" + run + "-5.xml", "nfce.xml", "notas.txt"};
    for (const auto &names : {old, kept})
        for (const std::string &name : names)
            std::ofstream(tempData() / name) << "<nfeProc/>";
    // Taken from file_time_type's clock so last_write_time receives a time on the filesystem's own
    // clock; two hours is past the one-hour limit.
    const auto twoHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const std::string &name : old)
        fs::last_write_time(tempData() / name, twoHoursAgo);
    for (const char *name : {"nfce.xml", "notas.txt"})
        fs::last_write_time(tempData() / name, twoHoursAgo);

    PreviewCloser closer;
    print.Imprimir(key, "DANFE");
    EXPECT_EQ(closer.previews(), 1);
    std::vector<std::string> left = leftInTempData();
    // Directory order is unspecified, so both lists are sorted before comparing; the 4 old files
    // must be gone and the 3 kept ones present.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// Two programs in one folder print at the same moment, each its own NFC-e, round after round:
// every receipt is the one its program asked for.
TEST_F(PrintRequest, TwoProgramsInOneFolderEachPrintTheirOwn)
{
    // Both children read this config from the shared folder.
    std::string config = "[Default]\r\n";
    for (const auto &[key, value] : testsupport::TempExeDir::configFor(sim))
        config += key + "=" + value + "\r\n";
    writeConfig(config);
    const std::string first = sim.otherSale(457, 9.99)["key"];
    const std::string second = sim.otherSale(458, 3.25)["key"];
    // 100 rounds each, run at the same time, so downloads into the one TempData overlap again and
    // again.
    constexpr int Rounds = 100;

    const std::string folder = m_folder.string() + "/";
    const std::string rounds = std::to_string(Rounds);
    std::vector<std::pair<pid_t, std::string>> programs;
    for (const std::string &key : {first, second}) {
        // Each child's standard output goes to <key>.log in the folder, which is shown when that
        // child fails.
        const std::string log = folder + key + ".log";
        posix_spawn_file_actions_t output;
        posix_spawn_file_actions_init(&output);
        posix_spawn_file_actions_addopen(&output, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child gets the folder with a trailing slash, its own key and the round count; argv
        // ends with nullptr as posix_spawn requires.
        char *const argv[] = {const_cast<char *>(PDV_PRINT_PROCESS), const_cast<char *>(folder.c_str()),
                              const_cast<char *>(key.c_str()), const_cast<char *>(rounds.c_str()), nullptr};
        pid_t pid = 0;
        // environ hands this process's environment to the child unchanged.
        const int spawned = ::posix_spawn(&pid, PDV_PRINT_PROCESS, &output, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&output);
        ASSERT_EQ(spawned, 0);
        programs.emplace_back(pid, key);
    }
    for (const auto &[pid, key] : programs) {
        SCOPED_TRACE(key);
        int status = 0;
        bool ended = false;
        // Polls with WNOHANG every 50 ms for at most 300000 ms, five minutes, for each child in
        // turn.
        for (int waited = 0; waited < 300000 && !ended; waited += 50) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                QThread::msleep(50);
        }
        // A child that outlived the wait is killed and reaped so it neither runs on after the test
        // nor stays a zombie; ended stays false and the expectation fails.
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(folder + key + ".log");
    }

    // Each round's PDF, named <key>-<round>.pdf, must hold its own key and not the other child's.
    for (const auto &[own, other] : {std::pair{first, second}, std::pair{second, first}}) {
        for (int round = 1; round <= Rounds; ++round) {
            SCOPED_TRACE(own + " round " + std::to_string(round));
            const std::string pdf = folder + own + "-" + std::to_string(round) + ".pdf";
            const std::string digits = digitsOf(ReceiptPdf::run("pdftotext", {QString::fromStdString(pdf), "-"}));
            EXPECT_NE(digits.find(own), std::string::npos) << "the receipt of the NFC-e asked for";
            EXPECT_EQ(digits.find(other), std::string::npos) << "never the other program's";
        }
    }
    // After 200 prints in all, nothing is left in TempData.
    EXPECT_EQ(leftInTempData(), std::vector<std::string>{});
}
