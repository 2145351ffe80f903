#include "ColecaoTesting.h"
#include "DanfeTesting.h"
#include "PdfTesting.h"
#include "PreviewTesting.h"

#include "danfe/ModuleDFe.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfNFe.h"
#include "platform/Currency.h"
#include "platform/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace danfe;
using danfetest::amostra;
using danfetest::amostraDoLeitor;
using danfetest::modelo;
using danfetest::TempFolder;
using danfetest::textoDoPdf;

namespace
{

double numero(const std::string &texto)
{
    double valor = -1;
    std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return valor;
}

// Width and height, in points, of every page of a PDF.
std::vector<std::pair<double, double>> tamanhosDasPaginas(const std::string &arquivo)
{
    const std::string info =
        danfetest::executar("pdfinfo", {"-f", "1", "-l", "100000", QString::fromStdString(arquivo)});
    std::vector<std::pair<double, double>> out;
    static const std::regex linha(R"re(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)re");
    for (std::sregex_iterator it(info.begin(), info.end(), linha), fim; it != fim; ++it)
        out.emplace_back(numero((*it)[1]), numero((*it)[2]));
    return out;
}

// The PDF's text as one line: a caption that wraps on the narrow receipt is still found whole.
std::string emUmaLinha(const std::string &texto)
{
    std::string out;
    for (char c : texto) {
        const char espaco = c == '\n' || c == '\f' || c == '\r' ? ' ' : c;
        if (espaco == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += espaco;
    }
    return out;
}

// How far from the top of the first page, in points, the first word of a PDF is printed.
double topoDaPrimeiraPalavra(const std::string &arquivo)
{
    const std::string caixas = danfetest::executar(
        "pdftotext", {"-bbox", "-f", "1", "-l", "1", QString::fromStdString(arquivo), "-"});
    static const std::regex palavra(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)")re");
    std::smatch achado;
    if (!std::regex_search(caixas, achado, palavra))
        return -1;
    return numero(achado[1]);
}

constexpr double PontosPorMilimetro = 72 / 25.4;

// The sample NFC-e with its items replaced by `quantidade` copies of the first one, each with its
// own code ("000001") and name ("PRODUTO 0001").
std::string nfceComItens(int quantidade)
{
    const std::string xml = danfetest::textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    const std::size_t inicio = xml.find("<det nItem=");
    const std::size_t fimDoPrimeiro = xml.find("</det>", inicio) + 6;
    const std::size_t fim = xml.rfind("</det>") + 6;
    std::string item = xml.substr(inicio, fimDoPrimeiro - inicio);
    item.replace(item.find("<infAdProd>"), item.find("</infAdProd>") + 12 - item.find("<infAdProd>"), "");
    const auto trocar = [](std::string &texto, const std::string &de, const std::string &para) {
        const std::size_t a = texto.find(de);
        const std::size_t b = texto.find('<', a + de.size());
        texto.replace(a, b - a, de + para);
    };
    std::string itens;
    for (int i = 1; i <= quantidade; ++i) {
        std::string copia = item;
        copia.replace(0, copia.find('>') + 1, "<det nItem=\"" + std::to_string(i) + "\">");
        trocar(copia, "<cProd>", fiscal::FisUtil::IntToStrZero(i, 6));
        trocar(copia, "<xProd>", "PRODUTO " + fiscal::FisUtil::IntToStrZero(i, 4));
        itens += copia;
    }
    return xml.substr(0, inicio) + itens + xml.substr(fim);
}

// The print module's components, set up as it sets them, printing into a PDF file of the test.
class Recibo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nfe.setDANFE(&danfe);
        danfe.MostraPreview = false;
        danfe.MostraStatus = false;
        danfe.MostraSetup = false;
        danfe.setFastFile(modelo("DANFeNFCe2.fr3"));
        danfe.Impressora = pasta.file("recibo.pdf");
        ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
    }
    fiscal::TNFe &doc() { return nfe.NotasFiscais().Items(0).NFe(); }

    TempFolder pasta;
    TFisNFe nfe;
    TFisNFeDANFEFR danfe;
};

// An inspector reads the state of the document off the paper: a cancelled or denied NFC-e, one
// in contingency still awaiting authorisation and one issued in homologation all say so near the
// top, and the protocol is captioned for what it is.
TEST_F(Recibo, SituacaoDoDocumentoNoPapel)
{
    const std::string autorizada = amostraDoLeitor("nfce-autorizada.xml");
    const std::string cancelada = amostra("nfce-cancelada.xml");
    // Through the print module: an authorised document downloaded for printing never says
    // cancelled; one whose protocol records the cancellation does.
    const auto peloModulo = [&](const std::string &xml) {
        return [this, xml] {
            danfetest::FechaPreviews fecha;
            danfe::ImprimirDanfe(xml, pasta.file("modulo.pdf"), "LOJA-SEM-LOGO", "DANFE");
            EXPECT_EQ(fecha.previews(), 1);
            return pasta.file("modulo.pdf");
        };
    };
    const auto peloComponente = [&](std::function<void()> ajuste) {
        return [this, ajuste] {
            danfe.Cancelada = false;
            nfe.NotasFiscais().Clear();
            EXPECT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
            ajuste();
            nfe.NotasFiscais().Imprimir();
            return danfe.Impressora;
        };
    };
    struct Caso {
        const char *nome;
        std::function<std::string()> imprimir;
        std::vector<std::string> presentes;
        std::vector<std::string> ausentes;
    };
    const Caso casos[] = {
        {"autorizada, pelo módulo de impressão",
         peloModulo(autorizada),
         {"PROTOCOLO DE AUTORIZAÇÃO DE USO 135250000123456 14/03/2025 15:42:09"},
         {"Cancelada", "CANCELAMENTO", "denegada", "HOMOLOGAÇÃO", "sem Autorização"}},
        {"cancelada pelo status 101, pelo módulo de impressão",
         peloModulo(cancelada),
         {"NFe Cancelada", "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO 135250000123456"},
         {"PROTOCOLO DE AUTORIZAÇÃO"}},
        {"cancelada pela propriedade Cancelada",
         peloComponente([&] { danfe.Cancelada = true; }),
         {"NFe Cancelada", "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO 135250000123456"},
         {"PROTOCOLO DE AUTORIZAÇÃO"}},
        {"denegada",
         peloComponente([&] { doc().procNFe.cStat = 110; }),
         {"NFe denegada pelo Fisco", "PROTOCOLO DE DENEGAÇÃO DE USO 135250000123456"},
         {"PROTOCOLO DE AUTORIZAÇÃO", "Cancelada"}},
        {"homologação",
         peloComponente([&] { doc().Ide.tpAmb = fiscal::taHomologacao; }),
         {"NFe sem Valor Fiscal - HOMOLOGAÇÃO", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"},
         {"Cancelada"}},
        {"contingência aguardando autorização",
         peloComponente([&] {
             doc().Ide.tpEmis = fiscal::teOffLine;
             doc().procNFe.nProt.clear();
         }),
         {"NFe sem Autorização de Uso da SEFAZ", "EMITIDA EM CONTINGÊNCIA", "Pendente de autorização"},
         {"PROTOCOLO DE", "Cancelada"}},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string texto = emUmaLinha(textoDoPdf(caso.imprimir()));
        for (const auto &p : caso.presentes)
            EXPECT_NE(texto.find(p), std::string::npos) << p << "\n" << texto;
        for (const auto &a : caso.ausentes)
            EXPECT_EQ(texto.find(a), std::string::npos) << a << "\n" << texto;
        // The state stands out right under the title, before the items.
        if (texto.find("NFe ") != std::string::npos) {
            EXPECT_LT(texto.find("NFe "), texto.find("CÓDIGO DESCRIÇÃO")) << texto;
        }
    }
}

// How many times `trecho` is printed in `texto`.
std::size_t vezes(const std::string &texto, const std::string &trecho)
{
    std::size_t n = 0;
    for (std::size_t at = texto.find(trecho); at != std::string::npos; at = texto.find(trecho, at + 1))
        ++n;
    return n;
}

// An NFC-e issued in contingency says so once. Authorised since, it shows its protocol and is
// never called pending; still awaiting authorisation, it says that once too. The contingency note
// starts a line of its own after the shop's closing words.
TEST_F(Recibo, ContingenciaDitaUmaVezNoPapel)
{
    struct Caso {
        const char *nome;
        bool autorizada;
        fiscal::TnfTipoAmbiente ambiente;
        std::size_t pendente;
    } casos[] = {
        {"autorizada depois da contingência", true, fiscal::taProducao, 0},
        {"aguardando autorização", false, fiscal::taProducao, 1},
        {"aguardando autorização, em homologação", false, fiscal::taHomologacao, 1},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        nfe.NotasFiscais().Clear();
        ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
        doc().Ide.tpEmis = fiscal::teOffLine;
        doc().Ide.tpAmb = caso.ambiente;
        if (!caso.autorizada) {
            doc().procNFe.nProt.clear();
            doc().procNFe.dhRecbto = 0;
        }
        nfe.NotasFiscais().Imprimir();
        const std::string pdf = textoDoPdf(danfe.Impressora);
        const std::string texto = emUmaLinha(pdf);
        EXPECT_EQ(vezes(texto, "EMITIDA EM CONTINGÊNCIA"), 1u) << texto;
        EXPECT_EQ(vezes(texto, "Pendente de autorização"), caso.pendente) << texto;
        EXPECT_EQ(vezes(texto, "PROTOCOLO DE AUTORIZAÇÃO DE USO 135250000123456"), caso.autorizada ? 1u : 0u)
            << texto;
        EXPECT_EQ(vezes(pdf, "preferência!DANFE"), 0u) << pdf;
        EXPECT_EQ(vezes(texto, "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS"), 1u)
            << texto;
    }
}

// A store with no logo file gets no empty band: the receipt starts with the issuer's name at the
// top margin.
TEST(ReciboNFCePeloModulo, SemArquivoDeLogoOReciboComecaNoTopo)
{
    TempFolder pasta;
    const std::string loja = "LOJA-SEM-LOGO-" + std::to_string(::getpid());
    ASSERT_FALSE(std::filesystem::exists(danfe::LogoPath(loja)));
    const std::string pdf = pasta.file("recibo.pdf");
    danfetest::FechaPreviews fecha;
    danfe::ImprimirDanfe(amostraDoLeitor("nfce-autorizada.xml"), pdf, loja, "DANFE");
    const double topo = topoDaPrimeiraPalavra(pdf);
    // The template's top margin is 3 mm; the empty logo band would push the text past 22 mm.
    EXPECT_GT(topo, 0);
    EXPECT_LT(topo, 8 * PontosPorMilimetro);
    EXPECT_EQ(textoDoPdf(pdf).find("MERCEARIA SÃO JOÃO & FILHOS LTDA"),
              textoDoPdf(pdf).find_first_not_of(" \n"));
}

// The receipt is laid out once: the preview paints the pages the print just used.
TEST(ReciboNFCePeloModulo, ImpressaoEPreviewComUmaSoPreparacao)
{
    TempFolder pasta;
    const std::string pdf = pasta.file("recibo.pdf");
    danfetest::FechaPreviews fecha;
    const long antes = platform::report::Report::preparationCount();
    danfe::ImprimirDanfe(amostraDoLeitor("nfce-autorizada.xml"), pdf, "LOJA1", "DANFE");
    EXPECT_EQ(platform::report::Report::preparationCount() - antes, 1);
    EXPECT_EQ(fecha.previews(), 1);
    EXPECT_EQ(fecha.paginas(), 1);
    // A receipt is a narrow strip: the preview opens it at the page's width.
    EXPECT_GT(fecha.larguraDoRecibo(), 0.85);
    EXPECT_LE(fecha.larguraDoRecibo(), 1.0);
    EXPECT_NE(textoDoPdf(pdf).find("NFC-e nº 000.001.234 Série 1"), std::string::npos);
}

// The cashier reads a long receipt in the preview as easily as a short one: it opens at the same
// zoom, the page's width, whatever the number of items.
TEST(ReciboNFCePeloModulo, PreviewNaMesmaLarguraComUmOuMilItens)
{
    TempFolder pasta;
    const auto zoom = [&](int itens) {
        const std::string xml = pasta.write("nfce-" + std::to_string(itens) + ".xml", nfceComItens(itens));
        danfetest::FechaPreviews fecha(QSize(692, 512));
        danfe::ImprimirDanfe(xml, pasta.file("recibo.pdf"), "LOJA-SEM-LOGO", "DANFE");
        EXPECT_EQ(fecha.previews(), 1);
        return fecha.zoom();
    };
    const double umItem = zoom(1);
    EXPECT_GT(umItem, 1.0);
    EXPECT_DOUBLE_EQ(zoom(1000), umItem);
}

// A receipt of a thousand items stays one continuous page for the roll printer; into a PDF file
// it goes as pages no taller than the engine's limit, cut between lines, all items in order.
TEST_F(Recibo, MilItensEmPaginasQueOsLeitoresDePdfAbrem)
{
    nfe.NotasFiscais().Clear();
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(nfceComItens(1000)));
    ASSERT_EQ(doc().Det.Count(), 1000);

    ASSERT_TRUE(danfe.dmDanfe().PrepareReport(nullptr));
    const auto &preparadas = danfe.dmDanfe().frxReport().preparedPages();
    ASSERT_EQ(preparadas.size(), 1u);
    EXPECT_TRUE(preparadas[0].continuous);
    EXPECT_GT(preparadas[0].height(), platform::report::MaxPdfPageHeight);

    nfe.NotasFiscais().Imprimir();
    const auto tamanhos = tamanhosDasPaginas(danfe.Impressora);
    ASSERT_GE(tamanhos.size(), 2u);
    const double limite = platform::report::MaxPdfPageHeight / 100.0 * PontosPorMilimetro;
    double total = 0;
    for (const auto &[largura, altura] : tamanhos) {
        EXPECT_NEAR(largura, 80 * PontosPorMilimetro, 0.5);
        EXPECT_LE(altura, limite + 0.5);
        total += altura;
    }
    // Nothing is lost between the pages but the repeated margins.
    EXPECT_NEAR(total,
                preparadas[0].height() / 100.0 * PontosPorMilimetro +
                    (tamanhos.size() - 1) * (300 + 600) / 100.0 * PontosPorMilimetro,
                1);

    const std::string texto = textoDoPdf(danfe.Impressora);
    std::size_t onde = 0;
    for (int i = 1; i <= 1000; ++i) {
        const std::string linha =
            fiscal::FisUtil::IntToStrZero(i, 6) + " PRODUTO " + fiscal::FisUtil::IntToStrZero(i, 4);
        const std::size_t achou = texto.find(linha, onde);
        ASSERT_NE(achou, std::string::npos) << linha;
        onde = achou + linha.size();
    }
    EXPECT_NE(texto.find("Qtde. total de itens 1000", onde), std::string::npos);
}

// The parts shown or hidden for a document are decided for each document of a collection printed
// together: the contingency warning only on the notes issued in contingency, and the pending
// line only on the one still without its protocol.
TEST_F(Recibo, PartesFixasDecididasParaCadaNotaDaColecao)
{
    const std::string xml = danfetest::textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    nfe.NotasFiscais().Clear();
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(xml + xml + xml));
    nfe.NotasFiscais().Items(1).NFe().Ide.tpEmis = fiscal::teOffLine;
    nfe.NotasFiscais().Items(2).NFe().Ide.tpEmis = fiscal::teOffLine;
    nfe.NotasFiscais().Items(2).NFe().procNFe.nProt.clear();
    ASSERT_TRUE(danfe.dmDanfe().PrepareReport(nullptr));
    const auto &paginas = danfe.dmDanfe().frxReport().preparedPages();
    ASSERT_EQ(paginas.size(), 3u);
    const auto mostra = [](const platform::report::PreparedPage &pagina, const std::string &nome) {
        for (const auto &item : pagina.items)
            if (item.name == nome)
                return true;
        return false;
    };
    const struct {
        const char *objeto;
        bool normal, autorizada, pendente;
    } casos[] = {
        {"AvisoContingencia", false, true, true},
        {"ContingenciaPendente", false, false, true},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.objeto);
        EXPECT_EQ(mostra(paginas[0], caso.objeto), caso.normal);
        EXPECT_EQ(mostra(paginas[1], caso.objeto), caso.autorizada);
        EXPECT_EQ(mostra(paginas[2], caso.objeto), caso.pendente);
    }
}

// Amounts at the top of the layout print whole; amounts that no sum can hold stop the print
// with the reason instead of a wrapped, negative total.
TEST_F(Recibo, ValoresNoLimiteDoLeiauteESomasConferidas)
{
    const platform::Currency maior = platform::Currency::fromUnits(99999999999999900); // 9.999.999.999.999,99
    doc().Det[0].Prod.vOutro = maior;
    doc().Det[0].Prod.vFrete = maior;
    doc().Det[0].Prod.vDesc = platform::Currency();
    ASSERT_TRUE(danfe.dmDanfe().PrepareReport(nullptr));
    const auto &produtos = danfe.dmDanfe().DataSet("DadosProdutos");
    const auto texto = [&](const char *campo) {
        const auto *v = std::get_if<std::string>(&produtos.value(0, campo));
        return v ? *v : std::string("<nulo>");
    };
    EXPECT_EQ(texto("vFrete"), "9.999.999.999.999,99");
    EXPECT_EQ(texto("vOutro"), "9.999.999.999.999,99");
    EXPECT_EQ(texto("ValorAcrescimos"), "10.000.000.000.037,79");

    struct Caso {
        const char *nome;
        std::function<void(fiscal::TNFe &)> estragar;
    };
    const std::int64_t limite = std::numeric_limits<std::int64_t>::max();
    const Caso casos[] = {
        {"item: valor mais acréscimos",
         [&](fiscal::TNFe &n) { n.Det[0].Prod.vOutro = platform::Currency::fromUnits(limite); }},
        {"item: valor menos desconto",
         [&](fiscal::TNFe &n) { n.Det[0].Prod.vDesc = platform::Currency::fromUnits(-limite); }},
        {"total a pagar",
         [&](fiscal::TNFe &n) { n.Total.ICMSTot.vOutro = platform::Currency::fromUnits(limite); }},
        {"total pago com o troco",
         [&](fiscal::TNFe &n) { n.Total.ICMSTot.vNF = platform::Currency::fromUnits(limite - 10); }},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        nfe.NotasFiscais().Clear();
        ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
        caso.estragar(doc());
        std::filesystem::remove(danfe.Impressora);
        try {
            nfe.NotasFiscais().Imprimir();
            ADD_FAILURE() << "nothing raised";
        } catch (const platform::EConvertError &e) {
            EXPECT_STREQ(e.what(),
                         "Valores do documento fora do intervalo permitido: o DANFE não pode ser impresso.");
        }
        EXPECT_FALSE(std::filesystem::exists(danfe.Impressora));
    }
}

} // namespace
