#include "danfe/ModuleDFe.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Files that must never reach a printer: each raises, so that the operator learns the receipt
// or report did not print and can ask again, instead of an empty page or nothing at all.
TEST(ImprimirDanfe, AFileWithNothingOfItsKindRaises)
{
    const fs::path pasta = fs::temp_directory_path() / ("pdv-imprimir-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const auto arquivo = [&](const std::string &nome, const std::string &bytes) {
        std::ofstream((pasta / nome).string(), std::ios::binary) << bytes;
        return (pasta / nome).string();
    };
    struct Caso {
        const char *nome;
        std::string arquivo;
        const char *tipo;
    };
    const Caso casos[] = {
        {"receipt: missing file", (pasta / "nao-existe.xml").string(), "DANFE"},
        {"receipt: empty file", arquivo("vazio.xml", ""), "DANFE"},
        {"receipt: the service's error page", arquivo("erro.xml", "<html><body>404</body></html>"), "danfe"},
        {"event: missing file", (pasta / "nao-existe.xml").string(), "EVENTO"},
        {"event: an empty file", arquivo("evento-vazio.xml", ""), "evento"},
        {"voiding: missing file", (pasta / "nao-existe.xml").string(), "INUTILIZACAO"},
        {"voiding: not a voiding", arquivo("outro.xml", "<outro>nada</outro>"), "Inutilizacao"},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        try {
            danfe::ImprimirDanfe(caso.arquivo, (pasta / "saida.pdf").string(), "lojanova", caso.tipo);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception &e) {
            EXPECT_NE(std::string(e.what()).find(caso.arquivo), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(pasta / "saida.pdf"));
    }

    // A kind with no report prints nothing and reads nothing.
    EXPECT_NO_THROW(danfe::ImprimirDanfe((pasta / "nao-existe.xml").string(), "", "lojanova", "RELATORIO"));
    fs::remove_all(pasta);
}

// A receipt whose file was cut short is not printed: the operator reads what the file lacks.
TEST(ImprimirDanfe, AReceiptCutShortIsRefusedSayingWhatItLacks)
{
    const fs::path pasta = fs::temp_directory_path() / ("pdv-imprimir-cortado-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    std::ifstream in(std::string(PDV_SOURCE_DIR) + "/tests/fiscal/data/nfce-autorizada.xml", std::ios::binary);
    const std::string nfce{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string arquivo = (pasta / "nfce.xml").string();
    std::ofstream(arquivo, std::ios::binary) << nfce.substr(0, nfce.find("<pag>"));
    try {
        danfe::ImprimirDanfe(arquivo, (pasta / "saida.pdf").string(), "lojanova", "DANFE");
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_STREQ(e.what(), "XML incompleto: o texto acaba sem </infNFe></NFe></nfeProc>");
    }
    EXPECT_FALSE(fs::exists(pasta / "saida.pdf"));
    fs::remove_all(pasta);
}

// Event and voiding reports print once, on the printer given, and show no preview.
TEST(ImprimirDanfe, EventAndVoidingPrintOnceOnThePrinter)
{
    const fs::path pasta = fs::temp_directory_path() / ("pdv-imprimir-relatorios-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const std::string amostras = std::string(PDV_SOURCE_DIR) + "/tests/fiscal/data/";
    struct Caso {
        const char *arquivo;
        const char *tipo;
    };
    for (const Caso &caso : {Caso{"procEventoNFe-cancelamento.xml", "EVENTO"}, Caso{"procInutNFe.xml", "inutilizacao"}}) {
        SCOPED_TRACE(caso.tipo);
        const fs::path pdf = pasta / (std::string(caso.tipo) + ".pdf");
        danfe::ImprimirDanfe(amostras + caso.arquivo, pdf.string(), "lojanova", caso.tipo);
        EXPECT_TRUE(fs::exists(pdf));
        EXPECT_GT(fs::file_size(pdf), 0u);
    }
    fs::remove_all(pasta);
}

} // namespace
