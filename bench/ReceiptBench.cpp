// The NFC-e receipt of 1, 100 and 1,000 items through the print module into a PDF file: the
// print alone (reading the XML, filling the datasets, laying the receipt out, writing the PDF)
// and the print module's whole request, the print followed by the preview of the same pages.
// The preview is closed as soon as it has painted its pages, so the run never waits on a hand.
// Run build/bench/receipt_bench; it needs no display (offscreen by default).

#include "danfe/ModuleDFe.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "GeneratedDocuments.h"
#include "fiscal/FisUtil.h"

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// A folder of the run with the document of each size and the PDF the receipt prints into.
class Arquivos
{
public:
    Arquivos()
        : pasta_(std::filesystem::temp_directory_path() / ("pdv-receipt-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(pasta_);
    }
    ~Arquivos()
    {
        std::error_code ec;
        std::filesystem::remove_all(pasta_, ec);
    }

    std::string documento(int itens) const
    {
        const std::string arquivo = (pasta_ / ("nfce-" + std::to_string(itens) + ".xml")).string();
        if (!std::filesystem::exists(arquivo))
            std::ofstream(arquivo, std::ios::binary) << fiscal::testing::generatedNFCe(itens);
        return arquivo;
    }
    std::string pdf() const { return (pasta_ / "recibo.pdf").string(); }

private:
    std::filesystem::path pasta_;
};

const Arquivos &arquivos()
{
    static const Arquivos a;
    return a;
}

// While it lives, every preview closes as soon as it shows its pages.
class FechaPreview
{
public:
    FechaPreview()
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            QWidget *janela = QApplication::activeModalWidget();
            auto *preview = janela ? janela->findChild<QPrintPreviewWidget *>() : nullptr;
            if (preview && preview->pageCount() > 0)
                janela->close();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// What the print module does before its preview: read the XML and print it on the printer.
void imprimir(benchmark::State &state)
{
    const std::string xml = arquivos().documento(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        danfe::TFisNFe fisNFe;
        danfe::TFisNFeDANFEFR danfe;
        fisNFe.setDANFE(&danfe);
        danfe.MostraPreview = false;
        danfe.MostraStatus = false;
        danfe.MostraSetup = false;
        danfe.Impressora = arquivos().pdf();
        fisNFe.NotasFiscais().LoadFromFile(xml, false);
        danfe.setFastFile(fiscal::FisUtil::ApplicationPath() + "report/DANFeNFCe2.fr3");
        fisNFe.NotasFiscais().Imprimir();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The print module's whole request for a receipt: the print, then the preview of it.
void imprimirEPreview(benchmark::State &state)
{
    const std::string xml = arquivos().documento(static_cast<int>(state.range(0)));
    FechaPreview fecha;
    for (auto _ : state)
        danfe::ImprimirDanfe(xml, arquivos().pdf(), "LOJA-DO-BENCHMARK", "DANFE");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(imprimir)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(imprimirEPreview)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts, printing and the preview need a GUI application, but never a display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication aplicacao(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
