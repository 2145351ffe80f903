// The NFC-e receipt of 1, 100 and 1,000 items through the print module into a PDF file: the
// print alone (reading the XML, filling the datasets, laying the receipt out, writing the PDF)
// and the print module's whole request, the print followed by the preview of the same pages.
// The preview is closed as soon as it has painted its pages, so the run never waits on a hand.
// Run build/bench/receipt_bench; it needs no display (offscreen by default).
//
// After the benchmarks, a summary times the cases again in interleaved rounds and holds two
// promises of the receipt to targets: the preview shows the pages the print laid out, so the
// whole request costs at most 1.3 times the print alone; and the print grows no faster than its
// items.

#include "danfe/ModuleDFe.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "GeneratedDocuments.h"
#include "InterleavedRounds.h"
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
void imprimirUmaVez(const std::string &xml)
{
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

// The print module's whole request for a receipt: the print, then the preview of it. The
// preview closes at once only while a FechaPreview lives.
void imprimirEPreviewUmaVez(const std::string &xml)
{
    danfe::ImprimirDanfe(xml, arquivos().pdf(), "LOJA-DO-BENCHMARK", "DANFE");
}

void imprimir(benchmark::State &state)
{
    const std::string xml = arquivos().documento(static_cast<int>(state.range(0)));
    for (auto _ : state)
        imprimirUmaVez(xml);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void imprimirEPreview(benchmark::State &state)
{
    const std::string xml = arquivos().documento(static_cast<int>(state.range(0)));
    FechaPreview fecha;
    for (auto _ : state)
        imprimirEPreviewUmaVez(xml);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(imprimir)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(imprimirEPreview)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// --- Summary -----------------------------------------------------------------------------------

void resumo()
{
    FechaPreview fecha;
    bench::InterleavedRounds rodadas;
    // The two cases of each target side by side, so that they run one right after the other.
    const auto imprime = [&](int itens) {
        rodadas.add("print " + std::to_string(itens) + " items",
                    [xml = arquivos().documento(itens)] { imprimirUmaVez(xml); });
    };
    const auto imprimeEMostra = [&](int itens) {
        rodadas.add("print and preview " + std::to_string(itens) + " items",
                    [xml = arquivos().documento(itens)] { imprimirEPreviewUmaVez(xml); });
    };
    imprime(1);
    imprimeEMostra(1);
    imprimeEMostra(100);
    imprime(100);
    imprime(1000);
    imprimeEMostra(1000);
    rodadas.run(15);

    rodadas.printCases();
    rodadas.printTargets({
        {"1 item: print and preview / print alone", "print and preview 1 items", "print 1 items", 1.3},
        {"100 items: print and preview / print alone", "print and preview 100 items", "print 100 items", 1.3},
        {"1,000 items: print and preview / print alone", "print and preview 1000 items", "print 1000 items",
         1.3},
        {"print alone: 1,000 items / 100 items", "print 1000 items", "print 100 items", 8.0},
    });
}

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
    resumo();
    return 0;
}
