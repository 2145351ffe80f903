/*
 * Drives the DANFE report component end to end against sample fiscal documents and checks what
 * ends up in printed PDFs, prepared report pages, datasets and print options. The Impressao
 * fixture links a TFisNFe to a TFisNFeDANFEFR. It turns off preview, status and setup, points the
 * DANFE at the receipt, event and voiding templates, and sends printing to a PDF in a temporary
 * folder. Most tests load a sample NFC-e, then either print through the collection, event or
 * voiding entry points and read the PDF back, or call the prepare methods of dmDanfe() and inspect
 * the prepared pages. Preparing again replaces the previous pages, so page and item lookups are
 * repeated after each preparation.
 */
#include "ColecaoTesting.h"
#include "DanfeTesting.h"
#include "PdfTesting.h"

#include "danfe/EFisNFeDANFEFR.h"
#include "danfe/ModuleDFe.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "danfe/TFisNFeFRClass.h"
#include "fiscal/EFisDFeException.h"
#include "fiscal/FisUtil.h"
#include "fiscal/nfNFe.h"
#include "platform/Currency.h"
#include "platform/report/ReportOutput.h"

#include <QApplication>
#include <QImage>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTimer>

// The UTF-8 form of the reader's results (inline in the header; no effect on the library).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace danfe;
using danfetest::amostraDoLeitor;
using danfetest::executar;
using danfetest::infoDoPdf;
using danfetest::modelo;
using danfetest::TempFolder;
using danfetest::textoDoPdf;

namespace
{

// The QR code found on the first page of a PDF rasterised at a thermal printer's resolution.
std::string qrCodeDoPdf(const std::string &arquivo, const TempFolder &pasta)
{
    // The PNG goes beside the other temporary files. With -singlefile the tool adds no page-number
    // suffix, so the image is exactly base plus ".png".
    const QString base = QString::fromStdString(pasta.file("pagina"));
    // Only page 1 is rasterised (-f 1 -l 1), in grey, at 203 dpi. The tool's output is kept so
    // that a missing image can report why.
    const std::string saida = executar("pdftoppm", {"-r", "203", "-gray", "-png", "-singlefile", "-f", "1",
                                                    "-l", "1", QString::fromStdString(arquivo), base});
    QImage pagina(base + ".png");
    // A null image means rasterising failed. The returned marker then carries the tool output and
    // cannot equal any QR payload, so the comparison fails with that output in its message.
    if (pagina.isNull())
        return "<sem imagem: " + saida + ">";
    // Grayscale8 holds one byte per pixel, which is the layout the Lum image view below reads.
    pagina = pagina.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints dicas;
    dicas.setFormats(ZXing::BarcodeFormat::QRCode);
    // The stride is passed as bytesPerLine because Qt pads scan lines to 32-bit boundaries, so
    // using the width alone would skew the rows.
    const ZXing::Result lido =
        ZXing::ReadBarcode(ZXing::ImageView(pagina.constBits(), pagina.width(), pagina.height(),
                                            ZXing::ImageFormat::Lum, static_cast<int>(pagina.bytesPerLine())),
                           dicas);
    // A failed read returns a marker instead of decoded text, so a mismatch shows plainly that
    // nothing was decoded.
    return lido.isValid() ? lido.text() : "<nenhum QR code>";
}

// Flattens the prepared pages in page order, keeping each page's text lines in their own order,
// which is the shape tem() searches.
std::vector<std::string> linhas(const platform::report::Report &relatorio)
{
    std::vector<std::string> todas;
    for (const auto &pagina : relatorio.preparedPages())
        for (auto &linha : pagina.textLines())
            todas.push_back(linha);
    return todas;
}

// Whether the text shows up, also when it wraps onto a second line.
bool tem(const std::vector<std::string> &todas, const std::string &procurada)
{
    // Joining with a space lets a phrase that is split at a space across two lines still match,
    // e.g. "Valor" ending one line and "a pagar" starting the next.
    std::string junto;
    for (const auto &linha : todas)
        junto += linha + " ";
    return junto.find(procurada) != std::string::npos;
}

// Returns the first prepared item on the page with exactly that name, or null when the preparation
// hid it or never produced it. The pointer refers into the page, so tests look it up again after
// every preparation.
const platform::report::PreparedItem *item(const platform::report::PreparedPage &pagina,
                                           const std::string &nome)
{
    for (const auto &i : pagina.items)
        if (i.name == nome)
            return &i;
    return nullptr;
}

// The print module's pair of components: an NF-e component linked to the report DANFE, set up
// as a print is (no preview, no dialog, no progress), printing into a PDF file of the test.
class Impressao : public ::testing::Test
{
protected:
    // The DANFE is linked before anything is loaded, and all three templates are set so that each
    // report kind can be prepared without further setup.
    void SetUp() override
    {
        nfe.setDANFE(&danfe);
        // With preview, status and setup off, Imprimir writes straight to the configured printer
        // without opening any window.
        danfe.MostraPreview = false;
        danfe.MostraStatus = false;
        danfe.MostraSetup = false;
        // Sistema is the text expected at the foot of the receipt and the voiding report, and as
        // the Creator of exported PDFs.
        danfe.Sistema = "PDV Loja Teste 2025";
        danfe.setFastFile(modelo("DANFeNFCe2.fr3"));
        danfe.setFastFileEvento(modelo("EVENTOS.fr3"));
        danfe.setFastFileInutilizacao(modelo("INUTILIZACAO.fr3"));
        // Naming a file as the printer sends every print into this PDF, which the tests then read
        // back with the PDF helpers.
        danfe.Impressora = pasta.file("impressora.pdf");
    }

    void carregarNFCe()
    {
        // Loads the authorised sample NFC-e into the collection. Tests that need a note call this
        // first.
        ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
    }
    // doc(i) gives mutable access to the i-th loaded note, so tests can change its fields before
    // preparing or printing again.
    fiscal::TNFe &doc(int i = 0) { return nfe.NotasFiscais().Items(i).NFe(); }
    TFisNFeFRClass &dm() { return danfe.dmDanfe(); }
    // Reads the report held by the data module as it was last prepared.
    std::vector<std::string> linhasPreparadas() { return linhas(dm().frxReport()); }

    // Members are destroyed in reverse order of declaration: first the DANFE, then the NF-e
    // component, then the folder and its files.
    TempFolder pasta;
    TFisNFe nfe;
    TFisNFeDANFEFR danfe;
};

TEST_F(Impressao, ReciboNFCeSaiNaImpressoraComAsLinhasDoCupomEOQrCodeDoDocumento)
{
    carregarNFCe();
    // Imprimir on the collection goes through the linked DANFE. With no preview, it yields a
    // single-page PDF.
    nfe.NotasFiscais().Imprimir();

    const std::string pdf = danfe.Impressora;
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // The info text pads its labels with spaces, so the expected "Pages:" match includes them.
    EXPECT_NE(infoDoPdf(pdf).find("Pages:           1"), std::string::npos) << infoDoPdf(pdf);
    const std::string texto = textoDoPdf(pdf);
    // In the order a consumer reads the receipt.
    const std::vector<std::string> esperadas = {
        "MERCEARIA SÃO JOÃO & FILHOS LTDA",
        "CNPJ: 11.222.333/0001-81 IE: 111222333444",
        "RUA DAS ACÁCIAS, 120, LOJA 2 - VILA MARIANA - SAO PAULO",
        "CEP: 04101-000",
        "Fone: (11)3333-4444",
        "DANFE NFC-e",
        "Documento Auxiliar da Nota Fiscal de",
        "Consumidor Eletrônica",
        "CÓDIGO DESCRIÇÃO QTDE UN x VL UNIT VL LÍQUIDO",
        "000123 CAFÉ TORRADO E MOÍDO 500G",
        "2,00 UN x 18,90 37,80",
        "000457 AÇÚCAR CRISTAL 1KG",
        "3,00 UN x 4,59 13,00",
        "desconto -0,77",
        "Qtde. total de itens 2",
        "Valor total R$ 51,57",
        "Desconto R$ -0,77",
        "Valor a pagar R$ 50,80",
        "FORMA DE PAGAMENTO VALOR PAGO R$",
        "Dinheiro 25,00",
        "Cartão de Crédito 30,80",
        "MasterCard Autorização A1B2C3",
        "Troco R$ 5,00",
        "Informação dos Tributos Totais Incidentes (Lei Federal",
        "12.741/2012): R$ 12,56",
        "Consulte pela Chave de Acesso em",
        "https://www.nfce.fazenda.sp.gov.br/consulta",
        "3525 0311 2223 3300 0181 6500 1000 0012 3411 2345 6786",
        "CONSUMIDOR",
        "CPF: 714.602.380-01 JOSÉ DA CONCEIÇÃO",
        "NFC-e nº 000.001.234 Série 1",
        "Emissão: 14/03/2025 15:42:07",
        "PROTOCOLO DE AUTORIZAÇÃO DE USO",
        "135250000123456 14/03/2025 15:42:09",
        "Informações adicionais de interesse do contribuinte",
        "Caixa: 01 - MARIA JOSÉ",
        "PDV Loja Teste 2025",
    };
    // The expected totals are consistent. 2 × 18,90 = 37,80. 3 × 4,59 = 13,77, and less the 0,77
    // discount that is 13,00. 37,80 + 13,77 = 51,57, minus 0,77 gives 50,80. Paying 25,00 + 30,80
    // = 55,80 gives 5,00 change.
    std::size_t onde = 0;
    for (const auto &linha : esperadas) {
        // Each search starts just past the previous match, so the lines must appear in this order
        // rather than merely somewhere in the text.
        const std::size_t achou = texto.find(linha, onde);
        ASSERT_NE(achou, std::string::npos) << "\"" << linha << "\" (depois da posição " << onde << ")\n"
                                            << texto;
        // Skipping the whole match means an expected line cannot be satisfied by text already
        // matched by the line before it.
        onde = achou + linha.size();
    }
    // Authorised in production with a normal emission: no fiscal or contingency warning.
    for (const char *ausente : {"HOMOLOGAÇÃO", "CONTINGÊNCIA", "ÁREA DE MENSAGEM FISCAL"})
        EXPECT_EQ(texto.find(ausente), std::string::npos) << ausente;

    // The code decoded from the rasterised page must equal the qrCode carried in the loaded XML.
    // This shows the receipt prints the document's own code rather than building one.
    EXPECT_EQ(qrCodeDoPdf(pdf, pasta), doc().infNFeSupl.qrCode);
    // ImgQrCode is looked up on the pages the data module kept from the print just made.
    const auto *qr = item(dm().frxReport().preparedPages()[0], "ImgQrCode");
    ASSERT_NE(qr, nullptr);
    // Wide enough for any phone to read it off a thermal receipt.
    EXPECT_GE(qr->width, 2500);
    // The picture is not smoothed, which keeps module edges hard at thermal resolution.
    EXPECT_FALSE(qr->smooth);
}

TEST_F(Impressao, SemQrCodeNoXmlOQrCodeEOEnderecoQueOComponenteMonta)
{
    carregarNFCe();
    fiscal::TNFe &nota = doc();
    // With both the QR code and the consult URL removed from the note, the component has to build
    // them from the key, environment, consumer, totals, digest and the shop's CSC settings.
    nota.infNFeSupl.qrCode.clear();
    nota.infNFeSupl.urlChave.clear();
    nfe.Configuracoes().Geral().setIdCSC("1");
    nfe.Configuracoes().Geral().setCSC("CSC-DE-TESTE-123");
    // The expected URL comes from the component's own GetURLQRCode with the inputs the print uses
    // (state 35, production, version 4.00). The test therefore checks that printing goes through
    // this builder, not the URL format itself.
    const std::string esperado = nfe.GetURLQRCode(
        35, fiscal::taProducao, "35250311222333000181650010000012341123456786", "71460238001", nota.Ide.dEmi,
        nota.Total.ICMSTot.vNF, nota.Total.ICMSTot.vICMS, "1JOTcOPq4q3fcyTvh2TyF4M5UUU=", 4.00);
    // An empty result would make the equality check below meaningless.
    ASSERT_FALSE(esperado.empty());

    nfe.NotasFiscais().Imprimir();
    EXPECT_EQ(qrCodeDoPdf(danfe.Impressora, pasta), esperado);
    // The consult address printed under the key must be the one GetURLConsultaNFCe returns for the
    // same state, environment and version.
    EXPECT_NE(textoDoPdf(danfe.Impressora).find(nfe.GetURLConsultaNFCe(35, fiscal::taProducao, 4.00)),
              std::string::npos);

    // Without the shop's CSC no QR code can be made that an authority accepts: no receipt.
    nfe.Configuracoes().Geral().setCSC("");
    // The earlier PDF is removed so the check below shows that the failed print wrote no file.
    std::filesystem::remove(danfe.Impressora);
    // With an empty CSC, Imprimir raises EFisDFeException before anything reaches the printer.
    EXPECT_THROW(nfe.NotasFiscais().Imprimir(), fiscal::EFisDFeException);
    EXPECT_FALSE(std::filesystem::exists(danfe.Impressora));
}

TEST_F(Impressao, AvisosDeHomologacaoEContingenciaSoQuandoSeAplicam)
{
    carregarNFCe();
    // Each case sets the environment, the emission type and whether the protocol number is kept,
    // and lists phrases that must and must not appear.
    struct Caso {
        const char *nome;
        fiscal::TnfTipoAmbiente ambiente;
        fiscal::TnfTipoEmissao emissao;
        bool comProtocolo;
        std::vector<std::string> presentes;
        std::vector<std::string> ausentes;
    };
    // The two contingency cases differ only in the protocol. Without it the receipt shows
    // "Pendente de autorização" in place of the authorisation line. With it the contingency notice
    // stays and the protocol prints as well.
    const Caso casos[] = {
        {"normal",
         fiscal::taProducao,
         fiscal::teNormal,
         true,
         {"PROTOCOLO DE AUTORIZAÇÃO DE USO 135250000123456"},
         {"EMITIDA EM", "Pendente de autorização", "NFe"}},
        {"homologação",
         fiscal::taHomologacao,
         fiscal::teNormal,
         true,
         {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"},
         {"EMITIDA EM CONTINGÊNCIA"}},
        {"contingência pendente",
         fiscal::taProducao,
         fiscal::teOffLine,
         false,
         {"EMITIDA EM CONTINGÊNCIA", "Pendente de autorização"},
         {"PROTOCOLO DE", "HOMOLOGAÇÃO"}},
        {"contingência autorizada",
         fiscal::taProducao,
         fiscal::teOffLine,
         true,
         {"EMITIDA EM CONTINGÊNCIA", "PROTOCOLO DE AUTORIZAÇÃO DE USO 135250000123456"},
         {"HOMOLOGAÇÃO"}},
    };
    // The sample's protocol is saved so that cases can blank it and later put it back.
    const std::string protocolo = doc().procNFe.nProt;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        doc().Ide.tpAmb = caso.ambiente;
        doc().Ide.tpEmis = caso.emissao;
        // Cases that need the protocol restore it, since an earlier case may have cleared it.
        doc().procNFe.nProt = caso.comProtocolo ? protocolo : std::string();
        // Preparing without printing is enough here, because only the prepared text lines are
        // checked. The nullptr argument makes it use the collection's notes.
        ASSERT_TRUE(dm().PrepareReport(nullptr));
        const auto todas = linhasPreparadas();
        for (const auto &p : caso.presentes)
            EXPECT_TRUE(tem(todas, p)) << p;
        for (const auto &a : caso.ausentes)
            EXPECT_FALSE(tem(todas, a)) << a;
    }
}

TEST_F(Impressao, LogoDaLojaNoTopoQuandoOArquivoExiste)
{
    carregarNFCe();
    // The logo goes in a report subfolder of the temporary folder and is saved as a BMP.
    std::filesystem::create_directories(pasta.path() / "report");
    const std::string logo = pasta.file("report/LOJA1.bmp");
    QImage imagem(120, 60, QImage::Format_RGB32);
    imagem.fill(Qt::darkBlue);
    ASSERT_TRUE(imagem.save(QString::fromStdString(logo), "BMP"));

    // Before Logo is set there is no ImgLogo item, and the issuer name sits near the top (top
    // below 100).
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    EXPECT_EQ(item(dm().frxReport().preparedPages()[0], "ImgLogo"), nullptr);
    const auto *nome = item(dm().frxReport().preparedPages()[0], "EmitenteNome");
    ASSERT_NE(nome, nullptr);
    EXPECT_LT(nome->top, 100);

    // Pointing Logo at an existing file adds the picture and pushes the issuer name below the
    // picture's bottom edge.
    danfe.Logo = logo;
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    const auto &pagina = dm().frxReport().preparedPages()[0];
    const auto *desenho = item(pagina, "ImgLogo");
    ASSERT_NE(desenho, nullptr);
    EXPECT_FALSE(desenho->picture.isNull());
    EXPECT_GT(item(pagina, "EmitenteNome")->top, desenho->top + desenho->height);

    // A logo named by a store whose bitmap is missing is simply left out.
    danfe.Logo = pasta.file("report/OUTRA.bmp");
    // A path to a missing bitmap still prepares without error, yielding either no item or an empty
    // picture.
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    const auto *vazio = item(dm().frxReport().preparedPages()[0], "ImgLogo");
    EXPECT_TRUE(vazio == nullptr || vazio->picture.isNull());
}

TEST_F(Impressao, ImagemDoReciboNaPastaDoBuild)
{
    carregarNFCe();
    // The logo is cleared so the image depends only on the template and the note.
    danfe.Logo.clear();
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    const auto &pagina = dm().frxReport().preparedPages()[0];
    // The page is rendered at 300 dpi. The receipt is 80 mm wide, so 80 / 25.4 × 300 ≈ 944.9,
    // which rounds to 945 pixels, as checked below.
    const QImage imagem = platform::report::renderPage(pagina, 300);
    // The images are written to the build folder so they remain after the run for visual
    // inspection.
    const std::string arquivo = std::string(PDV_BINARY_DIR) + "/danfe-nfce-recibo.png";
    ASSERT_TRUE(imagem.save(QString::fromStdString(arquivo), "PNG"));
    EXPECT_EQ(imagem.width(), static_cast<int>(std::lround(80 / 25.4 * 300)));

    // The event and voiding reports beside it, for whoever edits the templates.
    ASSERT_TRUE(nfe.EventoNFe().LerXML(amostraDoLeitor("procEventoNFe-cancelamento.xml")));
    // Event and voiding pages are rendered at 100 dpi. Their save results are not asserted, so
    // only the reads and preparations can fail here.
    ASSERT_TRUE(dm().PrepareReportEvento());
    platform::report::renderPage(dm().frxReport().preparedPages()[0], 100)
        .save(QString::fromStdString(std::string(PDV_BINARY_DIR) + "/danfe-evento.png"), "PNG");
    ASSERT_TRUE(nfe.InutNFe().LerXML(amostraDoLeitor("procInutNFe.xml")));
    ASSERT_TRUE(dm().PrepareReportInutilizacao());
    platform::report::renderPage(dm().frxReport().preparedPages()[0], 100)
        .save(QString::fromStdString(std::string(PDV_BINARY_DIR) + "/danfe-inutilizacao.png"), "PNG");
}

TEST_F(Impressao, EventoEmA4ComANotaQuandoAColecaoTemUma)
{
    // Only the event is loaded, so the collection of notes is empty at this point.
    ASSERT_TRUE(nfe.EventoNFe().LerXML(amostraDoLeitor("procEventoNFe-cancelamento.xml")));
    nfe.ImprimirEvento();
    const std::string pdf = danfe.Impressora;
    // The A4 page size shows up in the info text's "pts (A4)" suffix.
    EXPECT_NE(infoDoPdf(pdf).find(" pts (A4)"), std::string::npos) << infoDoPdf(pdf);
    std::string texto = textoDoPdf(pdf);
    for (const char *linha :
         {"CANCELAMENTO DE NF-e", "Simples representação do evento indicado abaixo.",
          "3524 0511 2223 3300 0181 6500 1000 0001 2311 2345 6788", "05/24", "HOMOLOGAÇÃO - SEM VALOR FISCAL",
          "14/05/2024 10:20:30", "110111", "Cancelamento", "135 - Evento registrado e vinculado a NF-e",
          "135240000067890", "14/05/2024 10:20:45", "JUSTIFICATIVA",
          "Cliente desistiu da compra após a emissão", "Página 1 de 1"})
        EXPECT_NE(texto.find(linha), std::string::npos) << linha << "\n" << texto;
    // No NF-e in the collection: the note's parties are not printed and the variable keeps its default.
    EXPECT_EQ(texto.find("EMITENTE"), std::string::npos);
    // The report variable holds a quoted literal: 'N' here, and 'S' once a note is loaded.
    EXPECT_EQ(dm().frxReport().variable("PossuiNFe"), "'N'");

    // With the note loaded its issuer and consumer print with the event.
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfce-autorizada.xml")));
    // ImprimirEvento overwrites the same PDF, which is why the text is read again.
    nfe.ImprimirEvento();
    texto = textoDoPdf(pdf);
    EXPECT_EQ(dm().frxReport().variable("PossuiNFe"), "'S'");
    for (const char *linha :
         {"EMITENTE", "MERCEARIA SÃO JOÃO & FILHOS LTDA", "DESTINATÁRIO", "714.602.380-01"})
        EXPECT_NE(texto.find(linha), std::string::npos) << linha << "\n" << texto;

    // A correction letter prints its correction and conditions of use, one clause a line.
    nfe.EventoNFe().Evento.Clear();
    // The list is cleared first so the cancellation event does not stay beside the correction
    // letter.
    ASSERT_TRUE(nfe.EventoNFe().LerXML(amostraDoLeitor("procEventoNFe-cce.xml")));
    // This is prepared only, not printed. The CC-e shows its correction and conditions and no
    // justification section.
    ASSERT_TRUE(dm().PrepareReportEvento());
    const auto todas = linhasPreparadas();
    EXPECT_TRUE(tem(todas, "CARTA DE CORREÇÃO ELETRÔNICA"));
    EXPECT_TRUE(tem(todas, "CORREÇÃO"));
    EXPECT_TRUE(tem(todas, "CONDIÇÕES DE USO"));
    EXPECT_FALSE(tem(todas, "JUSTIFICATIVA"));
}

TEST_F(Impressao, InutilizacaoEmA4)
{
    ASSERT_TRUE(nfe.InutNFe().LerXML(amostraDoLeitor("procInutNFe.xml")));
    // With no note loaded, the voiding report prints in A4 from the voiding XML alone, with the
    // Sistema text at its foot.
    nfe.ImprimirInutilizacao();
    const std::string pdf = danfe.Impressora;
    EXPECT_NE(infoDoPdf(pdf).find(" pts (A4)"), std::string::npos) << infoDoPdf(pdf);
    const std::string texto = textoDoPdf(pdf);
    // The 41-digit Id joins state 35, year 24, the 14-digit CNPJ, model 65, series 001 and the
    // range 000000120 to 000000125. The report also prints these as 24, 65, 120 and 125.
    for (const char *linha :
         {"INUTILIZAÇÃO DE NUMERAÇÃO", "11.222.333/0001-81", "SP", "24", "65", "120", "125",
          "HOMOLOGAÇÃO - SEM VALOR FISCAL", "35241122233300018165001000000120000000125",
          "102 - Inutilizacao de numero homologado", "135240000080001", "17/05/2024 08:30:15",
          "SP_NFCE_PL_009_V400", "Falha no sistema de emissão pulou a numeração", "PDV Loja Teste 2025"})
        EXPECT_NE(texto.find(linha), std::string::npos) << linha << "\n" << texto;
}

TEST_F(Impressao, ErrosDePreparacao)
{
    carregarNFCe();
    enum Relatorio { Danfe, Evento, Inutilizacao };
    // Maps the enum to the matching prepare method. The trailing false only covers values outside
    // the three cases.
    const auto preparar = [&](Relatorio r) {
        switch (r) {
        case Danfe:
            return dm().PrepareReport(nullptr);
        case Evento:
            return dm().PrepareReportEvento();
        case Inutilizacao:
            return dm().PrepareReportInutilizacao();
        }
        return false;
    };
    // Sets the template of the chosen report kind, so one table of cases covers all three.
    const auto definirModelo = [&](Relatorio r, const std::string &valor) {
        if (r == Danfe)
            danfe.setFastFile(valor);
        else if (r == Evento)
            danfe.setFastFileEvento(valor);
        else
            danfe.setFastFileInutilizacao(valor);
    };
    // Both documents are loaded up front so that each case fails on its template path alone.
    ASSERT_TRUE(nfe.EventoNFe().LerXML(amostraDoLeitor("procEventoNFe-cancelamento.xml")));
    ASSERT_TRUE(nfe.InutNFe().LerXML(amostraDoLeitor("procInutNFe.xml")));

    // Both extensions, ".FR3" and ".fr3", are taken as file paths. A missing file therefore yields
    // "inválido" instead of being parsed as template text.
    const std::string faltando = pasta.file("nao-existe/DANFe.FR3");
    const std::string faltandoMinusculo = pasta.file("nao-existe/eventos.fr3");
    struct Caso {
        Relatorio relatorio;
        std::string modelo;
        std::string mensagem;
    };
    // Blank and whitespace-only settings, including spaces and a tab, count as not set. A missing
    // file is quoted inside the message.
    const Caso casos[] = {
        {Danfe, "   ", "Caminho do arquivo de impressão do DANFE não assinalado."},
        {Danfe, faltando, "Caminho do arquivo de impressão do DANFE \"" + faltando + "\" inválido."},
        {Evento, "", "Caminho do arquivo de impressão do EVENTO não assinalado."},
        {Evento, faltandoMinusculo,
         "Caminho do arquivo de impressão do EVENTO \"" + faltandoMinusculo + "\" inválido."},
        {Inutilizacao, " \t", "Caminho do arquivo de impressão de INUTILIZAÇÃO não assinalado."},
        {Inutilizacao, faltando,
         "Caminho do arquivo de impressão de INUTILIZAÇÃO \"" + faltando + "\" inválido."},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.mensagem);
        definirModelo(caso.relatorio, caso.modelo);
        try {
            preparar(caso.relatorio);
            // Reaching this line means the preparation raised nothing.
            ADD_FAILURE() << "nada foi levantado";
        } catch (const EFisNFeDANFEFR &e) {
            EXPECT_EQ(std::string(e.what()), caso.mensagem);
        }
        // The fixture's template is restored so later cases and the rest of the test see a working
        // setup.
        definirModelo(caso.relatorio, modelo(caso.relatorio == Danfe    ? "DANFeNFCe2.fr3"
                                             : caso.relatorio == Evento ? "EVENTOS.fr3"
                                                                        : "INUTILIZACAO.fr3"));
    }

    // Nothing loaded on the NF-e component: no event, no voiding.
    TFisNFe vazio;
    // A fresh component pair with nothing loaded, so the event and voiding preparations fail for
    // missing data rather than for missing templates.
    TFisNFeDANFEFR outro;
    vazio.setDANFE(&outro);
    outro.setFastFileEvento(modelo("EVENTOS.fr3"));
    outro.setFastFileInutilizacao(modelo("INUTILIZACAO.fr3"));
    // Returns the EFisDFeException-derived EFisNFeDANFEFR message, or "<nada>" when the action
    // raised nothing, so a missing exception shows up as a mismatch.
    const auto mensagemDe = [](const std::function<void()> &acao) -> std::string {
        try {
            acao();
        } catch (const EFisNFeDANFEFR &e) {
            return e.what();
        }
        return "<nada>";
    };
    EXPECT_EQ(mensagemDe([&] { outro.dmDanfe().PrepareReportEvento(); }), "Evento não foi assinalado.");
    EXPECT_EQ(mensagemDe([&] { outro.dmDanfe().PrepareReportInutilizacao(); }),
              "INUTILIZAÇÃO não foi assinalada.");

    // A DANFE with no NF-e component linked.
    vazio.setDANFE(nullptr);
    // The DANFE template is set too, so all three preparations fail on the missing link alone.
    outro.setFastFile(modelo("DANFeNFCe2.fr3"));
    // Unary plus turns each captureless lambda into a function pointer, which gives the
    // initializer list a single element type.
    for (auto acao : {+[](TFisNFeFRClass &d) { d.PrepareReport(nullptr); },
                      +[](TFisNFeFRClass &d) { d.PrepareReportEvento(); },
                      +[](TFisNFeFRClass &d) { d.PrepareReportInutilizacao(); }})
        EXPECT_EQ(mensagemDe([&] { acao(outro.dmDanfe()); }), "Propriedade FisNFe não assinalada.");
    // A document given needs no link.
    EXPECT_TRUE(outro.dmDanfe().PrepareReport(&doc()));
}

TEST_F(Impressao, ModeloDadoComoTextoEColecaoDeVariasNotas)
{
    // Not a ".fr3" name: the setting is the template itself.
    danfe.setFastFile(R"({"format": "pdv-report", "version": 1,
      "page": {"width": 80, "continuous": true},
      "bands": [{"type": "data", "name": "Linha", "dataset": "Identificacao", "height": 5, "objects": [
        {"type": "text", "name": "Numero", "width": 60, "height": 5, "text": "Nota [Identificacao.NNF]"}]}]})");
    // An empty collection prepares nothing, prints nothing and raises nothing.
    EXPECT_FALSE(dm().PrepareReport(nullptr));
    EXPECT_EQ(danfe.PreparedReport(), nullptr);
    // With an empty collection, Imprimir writes no PDF and raises nothing.
    nfe.NotasFiscais().Imprimir();
    EXPECT_FALSE(std::filesystem::exists(danfe.Impressora));

    const std::string xml = danfetest::textoDe(amostraDoLeitor("nfce-autorizada.xml"));
    // Three concatenated copies of the XML load as three notes.
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(xml + xml + xml));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 3);
    // Renumbering the second and third notes makes each page distinguishable.
    doc(1).Ide.nNF = 1235;
    doc(2).Ide.nNF = 1236;
    // PreparedReport prepares on request, so it picks up the new numbers. Each note gets its own
    // page.
    platform::report::Report *relatorio = danfe.PreparedReport();
    ASSERT_NE(relatorio, nullptr);
    ASSERT_EQ(relatorio->pageCount(), 3);
    const char *numeros[] = {"Nota 000.001.234", "Nota 000.001.235", "Nota 000.001.236"};
    // Each page holds exactly one text line. For example, nNF 1234 formats as "000.001.234" after
    // the template's "Nota " prefix.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(relatorio->preparedPages()[p].textLines(), std::vector<std::string>{numeros[p]});

    // A blank template makes PreparedReport return null instead of raising, unlike PrepareReport
    // in the error test.
    danfe.setFastFile("  ");
    EXPECT_EQ(danfe.PreparedReport(), nullptr);
}

TEST_F(Impressao, MargensEConfiguracoesDeImpressao)
{
    // An NF-e (model 55) takes the DANFE's margins, in centimetres, where they are set.
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromFile(amostraDoLeitor("nfe-transporte-cobranca.xml")));
    // Model 55 is the NF-e case, where the DANFE margins are applied.
    ASSERT_EQ(doc().Ide.modelo, 55);
    danfe.setFastFile(R"({"format": "pdv-report", "version": 1,
      "page": {"width": 210, "height": 297, "margins": {"left": 7, "top": 7, "right": 7, "bottom": 7}},
      "bands": [{"type": "data", "name": "Linha", "dataset": "Emitente", "height": 5, "objects": [
        {"type": "text", "name": "Nome", "width": 100, "height": 5, "text": "[Emitente.XNome]"}]}]})");
    // Margins are given in centimetres and stored on the page in hundredths of a millimetre. 0.8
    // cm = 8 mm = 800, and 1.25 cm = 12.5 mm = 1250.
    danfe.MargemSuperior = 0.8;
    // Zero and negative values are not applied, so bottom and right keep the template's 7 mm, i.e.
    // 700.
    danfe.MargemInferior = 0;
    danfe.MargemEsquerda = 1.25;
    danfe.MargemDireita = -1;
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    for (const auto &pagina : dm().frxReport().preparedPages()) {
        EXPECT_EQ(pagina.marginTop, 800);
        EXPECT_EQ(pagina.marginBottom, 700);
        EXPECT_EQ(pagina.marginLeft, 1250);
        EXPECT_EQ(pagina.marginRight, 700);
    }
    // An NFC-e keeps the receipt's own margins.
    nfe.NotasFiscais().Clear();
    // The template is switched back to the receipt. Its own margins, 300 top and 400 left, win
    // even though the DANFE margins are still set.
    carregarNFCe();
    danfe.setFastFile(modelo("DANFeNFCe2.fr3"));
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    EXPECT_EQ(dm().frxReport().preparedPages()[0].marginTop, 300);
    EXPECT_EQ(dm().frxReport().preparedPages()[0].marginLeft, 400);

    // The print settings come from the DANFE on every preparation.
    danfe.setNumCopias(2);
    danfe.setPrintMode(pmScale);
    danfe.setPrintOnSheet(2);
    danfe.MostraStatus = true;
    danfe.setExibeCaptionButton(true);
    danfe.Impressora = pasta.file("duas-vias.PDF");
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    const TfrxPrintOptions &opcoes = dm().frxPrintOptions();
    EXPECT_EQ(opcoes.Copies, 2);
    // ShowDialog stays false because MostraSetup was turned off in SetUp.
    EXPECT_FALSE(opcoes.ShowDialog);
    EXPECT_EQ(opcoes.PrintMode, pmScale);
    EXPECT_EQ(opcoes.PrintOnSheet, 2);
    EXPECT_EQ(opcoes.Printer, danfe.Impressora);
    // MostraStatus turns on the progress display and ExibeCaptionButton turns on captions, while
    // editing in the preview stays off.
    EXPECT_TRUE(dm().frxShowProgress());
    EXPECT_TRUE(dm().frxPreviewOptions().ShowCaptions);
    EXPECT_FALSE(dm().frxPreviewOptions().AllowEdit);
    // Two copies of a one-page receipt give two pages. The upper-case ".PDF" name still produces a
    // readable PDF.
    nfe.NotasFiscais().Imprimir();
    EXPECT_NE(infoDoPdf(danfe.Impressora).find("Pages:           2"), std::string::npos);

    // The event report takes copies and printer but leaves the print mode as it was.
    danfe.setPrintMode(pmSplit);
    danfe.setNumCopias(3);
    ASSERT_TRUE(nfe.EventoNFe().LerXML(amostraDoLeitor("procEventoNFe-cancelamento.xml")));
    // PrepareReportEvento copies the copy count and the printer but not PrintMode, so the pmScale
    // from the last DANFE preparation remains.
    ASSERT_TRUE(dm().PrepareReportEvento());
    EXPECT_EQ(dm().frxPrintOptions().Copies, 3);
    EXPECT_EQ(dm().frxPrintOptions().PrintMode, pmScale);

    // No printer named: the system's default one.
    danfe.Impressora.clear();
    // An empty Impressora reaches the print options as an empty printer name.
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    EXPECT_EQ(dm().frxPrintOptions().Printer, "");
}

TEST_F(Impressao, PreviewUmaVezDepoisDaImpressaoModal)
{
    carregarNFCe();
    // The border icons leave out minimise, so the preview window must have no minimise button.
    danfe.setBorderIcon({biSystemMenu, biMaximize});
    int previews = 0;
    int paginas = -1;
    bool modal = false;
    bool minimizar = true;
    int tentativas = 0;
    // Polls every 50 ms, up to 200 tries (about 10 s), for the active modal window holding a
    // preview with pages. It records what it finds and closes the window so the modal call can
    // return.
    std::function<void()> observar = [&] {
        QWidget *janela = QApplication::activeModalWidget();
        auto *preview = janela ? janela->findChild<QPrintPreviewWidget *>() : nullptr;
        if (preview && preview->pageCount() > 0) {
            ++previews;
            modal = janela->isModal();
            paginas = preview->pageCount();
            minimizar = janela->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
            janela->close();
        } else if (++tentativas < 200) {
            // Rescheduling through the std::function keeps polling without blocking the event loop
            // that the modal preview runs.
            QTimer::singleShot(50, observar);
        } else if (janela) {
            // After the last try, any other modal window is closed so the test cannot hang.
            janela->close();
        }
    };

    // The print module's sequence: first on the printer, then the same receipt in the preview.
    nfe.NotasFiscais().Imprimir();
    ASSERT_TRUE(std::filesystem::exists(danfe.Impressora));
    // The printed file's write time is kept to show later that the preview printed nothing.
    const auto impresso = std::filesystem::last_write_time(danfe.Impressora);
    EXPECT_EQ(previews, 0);

    danfe.MostraPreview = true;
    // The timer must be armed before Imprimir, because the preview blocks in its own modal loop
    // and the timer fires inside it.
    QTimer::singleShot(50, observar);
    nfe.NotasFiscais().Imprimir();
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(paginas, 1);
    EXPECT_FALSE(minimizar);
    // The preview printed nothing by itself.
    EXPECT_EQ(std::filesystem::last_write_time(danfe.Impressora), impresso);
}

TEST_F(Impressao, ExportacaoEmPdfNaPastaDosPdfs)
{
    // The PDF folder does not exist yet. The exports below still end up with files inside it.
    danfe.setPathPDF(pasta.file("pdf/loja"));
    // Nothing to prepare: no file.
    danfe.ImprimirDANFEPDF(nullptr);
    EXPECT_EQ(danfe.ArquivoPDF(), "");

    carregarNFCe();
    // The file is named after the 44-digit access key plus "-nfe.pdf".
    danfe.ImprimirDANFEPDF(nullptr);
    EXPECT_EQ(danfe.ArquivoPDF(),
              pasta.file("pdf/loja/35250311222333000181650010000012341123456786-nfe.pdf"));
    const std::string info = infoDoPdf(danfe.ArquivoPDF());
    EXPECT_NE(info.find("Title:           Nota Fiscal Eletrônica"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         PDV Loja Teste 2025"), std::string::npos) << info;
    // Fonts are not embedded and no export dialog is shown.
    EXPECT_FALSE(dm().frxPDFExport().EmbeddedFonts);
    EXPECT_FALSE(dm().frxPDFExport().ShowDialog);

    ASSERT_TRUE(nfe.EventoNFe().LerXML(amostraDoLeitor("procEventoNFe-cancelamento.xml")));
    // The event PDF name is the digits of the event Id, i.e. type 110111, the access key and
    // sequence 01, plus "-procEventoNFe.pdf".
    danfe.ImprimirEVENTOPDF(nullptr);
    EXPECT_EQ(danfe.ArquivoPDF(),
              pasta.file("pdf/loja/1101113524051122233300018165001000000123112345678801-procEventoNFe.pdf"));
    EXPECT_NE(infoDoPdf(danfe.ArquivoPDF()).find("Title:           Eventos Nota Fiscal Eletrônica"),
              std::string::npos);

    ASSERT_TRUE(nfe.InutNFe().LerXML(amostraDoLeitor("procInutNFe.xml")));
    // The voiding PDF is named after the 41-digit voiding Id.
    danfe.ImprimirINUTILIZACAOPDF(nullptr);
    EXPECT_EQ(danfe.ArquivoPDF(),
              pasta.file("pdf/loja/35241122233300018165001000000120000000125-procInutNFe.pdf"));
    EXPECT_TRUE(std::filesystem::exists(danfe.ArquivoPDF()));
}

TEST_F(Impressao, ExportacaoDeEventoNaoSaiDaPastaDosPdfs)
{
    // The event's Id comes from the downloaded file; only its digits name the PDF.
    danfe.setPathPDF(pasta.file("loja/pdf/eventos"));
    // After its prefix, the sample Id holds parent-folder steps and path separators.
    ASSERT_TRUE(nfe.EventoNFe().LerXML(std::string(PDV_TEST_DATA_DIR) + "/procEventoNFe-id-hostil.xml"));
    ASSERT_EQ(nfe.EventoNFe().Evento[0].InfEvento.id, "ID../../../x/pwned");
    danfe.ImprimirEVENTOPDF(nullptr);
    // With only digits kept, the name is just the suffix "-procEventoNFe.pdf", inside the chosen
    // folder.
    EXPECT_EQ(danfe.ArquivoPDF(), pasta.file("loja/pdf/eventos/-procEventoNFe.pdf"));

    // Every file under the temporary folder is listed relative to it. A single entry shows nothing
    // was written elsewhere.
    std::vector<std::string> escritos;
    for (const auto &e : std::filesystem::recursive_directory_iterator(pasta.file("")))
        if (!e.is_directory())
            escritos.push_back(e.path().lexically_relative(pasta.file("")).string());
    EXPECT_EQ(escritos, std::vector<std::string>{"loja/pdf/eventos/-procEventoNFe.pdf"});
    EXPECT_FALSE(std::filesystem::exists(pasta.file("x")));
}

TEST_F(Impressao, RelatorioDeEventoNaoLeNotaJaLiberada)
{
    // A note printed earlier and then cleared from the collection is never read again.
    carregarNFCe();
    // After the receipt is prepared, clearing the collection frees the note. The voiding
    // preparation must not keep referring to it.
    ASSERT_TRUE(dm().PrepareReport(nullptr));
    nfe.NotasFiscais().Clear();
    ASSERT_TRUE(nfe.InutNFe().LerXML(amostraDoLeitor("procInutNFe.xml")));
    ASSERT_TRUE(dm().PrepareReportInutilizacao());
    // After preparing the voiding report, the data module holds no note.
    EXPECT_EQ(dm().NFe(), nullptr);
    EXPECT_TRUE(tem(linhasPreparadas(), "INUTILIZAÇÃO DE NUMERAÇÃO"));
}

TEST_F(Impressao, PartesDoModeloMostradasOuEscondidasAntesDeImprimir)
{
    // Every name the preparation shows, hides or fills, in one small template.
    danfe.setFastFile(R"({"format": "pdv-report", "version": 1,
      "page": {"width": 80, "continuous": true},
      "bands": [
        {"type": "title", "name": "ReportTitle1", "height": 5, "objects": [
          {"type": "picture", "name": "ImgLogo", "width": 10, "height": 5, "field": "Parametros.LogoCarregado"}]},
        {"type": "pageHeader", "name": "PageHeader1", "height": 5, "objects": [
          {"type": "text", "name": "Cabecalho", "width": 60, "height": 5, "text": "cabeçalho"}],
         "child": {"name": "ChildContingenciaCabecalho", "height": 5, "objects": [
          {"type": "text", "name": "AvisoCabecalho", "width": 60, "height": 5, "text": "contingência"}]}},
        {"type": "data", "name": "Corpo", "height": 25, "objects": [
          {"type": "text", "name": "Memo25", "width": 60, "height": 5, "text": "protocolo"},
          {"type": "text", "name": "ValorTributos", "top": 5, "width": 60, "height": 5, "text": "tributos"},
          {"type": "picture", "name": "ImgQrCode", "top": 10, "width": 15, "height": 15, "smooth": false}],
         "child": {"name": "ChildContingenciaIdentificacao", "height": 5, "objects": [
          {"type": "text", "name": "AvisoIdentificacao", "width": 60, "height": 5, "text": "pendente"}]}}]})");
    // A small black BMP serves as the logo.
    const std::string logo = pasta.file("logo.bmp");
    QImage imagem(20, 10, QImage::Format_RGB32);
    imagem.fill(Qt::black);
    ASSERT_TRUE(imagem.save(QString::fromStdString(logo), "BMP"));

    // Returns the names of the items on the first prepared page, i.e. the parts that were shown.
    const auto partes = [&] {
        std::set<std::string> nomes;
        for (const auto &i : dm().frxReport().preparedPages().at(0).items)
            nomes.insert(i.name);
        return nomes;
    };
    // For an NFC-e, the page header and the QR picture appear in every case.
    const std::set<std::string> sempre = {"Cabecalho", "ImgQrCode"};
    carregarNFCe();
    fiscal::TNFe &nota = doc();

    struct Caso {
        const char *nome;
        std::function<void()> preparar;
        std::set<std::string> mostradas;
    };
    const Caso casos[] = {
        {"NFC-e autorizada", [] {}, {"Memo25", "ValorTributos"}},
        {"com logo", [&] { danfe.Logo = logo; }, {"ImgLogo", "Memo25", "ValorTributos"}},
        {"sem tributos aproximados", [&] { nota.Total.ICMSTot.vTotTrib = platform::Currency(); }, {"Memo25"}},
        {"em contingência",
         [&] { nota.Ide.tpEmis = fiscal::teOffLine; },
         {"Memo25", "ValorTributos", "AvisoCabecalho", "AvisoIdentificacao"}},
    };
    // Each case starts with no logo and, after preparing, puts back normal emission and the tax
    // total. Each case therefore differs from the base by one change.
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        danfe.Logo.clear();
        caso.preparar();
        // The note is passed directly, so the preparation does not use the collection.
        ASSERT_TRUE(dm().PrepareReport(&nota));
        std::set<std::string> esperadas = sempre;
        esperadas.insert(caso.mostradas.begin(), caso.mostradas.end());
        EXPECT_EQ(partes(), esperadas);
        nota.Ide.tpEmis = fiscal::teNormal;
        // Puts back the tax total that the "sem tributos aproximados" case zeroes.
        nota.Total.ICMSTot.vTotTrib = platform::Currency::fromUnits(125600);
    }

    // A simplified NF-e shows its page header (and the logo) only with a logo; the rest keeps
    // what the template says and no QR code is painted.
    nota.Ide.modelo = 55;
    nota.Ide.tpImp = fiscal::tiSimplificado;
    ASSERT_TRUE(dm().PrepareReport(&nota));
    // Without a logo, the header band, its contingency child and the QR code are absent, while the
    // identification child still shows.
    EXPECT_EQ(partes(), (std::set<std::string>{"Memo25", "ValorTributos", "AvisoIdentificacao"}));
    danfe.Logo = logo;
    ASSERT_TRUE(dm().PrepareReport(&nota));
    // With a logo, the title and header bands show along with both contingency children, but there
    // is still no QR code.
    EXPECT_EQ(partes(), (std::set<std::string>{"ImgLogo", "Cabecalho", "AvisoCabecalho", "Memo25",
                                               "ValorTributos", "AvisoIdentificacao"}));
}

TEST_F(Impressao, CartaDeCorrecaoComCondicoesDeUsoUmaClausulaPorLinha)
{
    // The event is built in memory rather than read from XML, with no NF-e loaded.
    auto &item = nfe.EventoNFe().Evento.New();
    item.InfEvento.tpEvento = fiscal::teCCe;
    item.InfEvento.chNFe = "35250311222333000181650010000012341123456786";
    item.InfEvento.detEvento.setxCondUso("Uso regulado com: I - as variaveis; II - a correcao de dados");
    item.InfEvento.detEvento.xCorrecao = "Endereco;Numero 45";
    item.InfEvento.detEvento.xJust = "nao se aplica";
    item.RetInfEvento.cStat = 135;
    // PrepareReportEvento fills the "Eventos" dataset, whose single row is read directly here.
    ASSERT_TRUE(dm().PrepareReportEvento());
    const auto &ds = dm().DataSet("Eventos");
    ASSERT_EQ(ds.rowCount(), 1);
    // Returns the named field when it holds text, and "<nulo>" for any other value.
    const auto texto = [&](const char *campo) {
        const auto *v = std::get_if<std::string>(&ds.value(0, campo));
        return v ? *v : std::string("<nulo>");
    };
    // The conditions keep their punctuation and get a carriage return after the colon and after
    // each semicolon, so each clause prints on its own line.
    EXPECT_EQ(texto("xCondUso"), "Uso regulado com:\r I - as variaveis;\r II - a correcao de dados");
    // In the correction, each semicolon is replaced by a carriage return.
    EXPECT_EQ(texto("xCorrecao"), "Endereco\rNumero 45");
    // For a CC-e the justification is not text, even though xJust was set.
    EXPECT_EQ(texto("xJust"), "<nulo>");
    // These values come from the access key. "2503" at positions 3–6 gives "03/25". After the
    // 14-digit CNPJ come "65", "001" and "000001234".
    EXPECT_EQ(texto("Modelo"), "65");
    EXPECT_EQ(texto("Serie"), "001");
    EXPECT_EQ(texto("Numero"), "000001234");
    EXPECT_EQ(texto("MesAno"), "03/25");
    EXPECT_EQ(texto("DescricaoTipoEvento"), "CARTA DE CORREÇÃO ELETRÔNICA");
}

TEST(ImprimirDanfe, ReciboEDepoisOPreviewEventoEInutilizacaoComOsModelosDaPastaReport)
{
    TempFolder pasta;
    const std::string pdf = pasta.file("caixa.pdf");
    int previews = 0;
    int tentativas = 0;
    // Uses the same polling as the fixture's preview test, but only counts previews.
    std::function<void()> observar = [&] {
        QWidget *janela = QApplication::activeModalWidget();
        auto *preview = janela ? janela->findChild<QPrintPreviewWidget *>() : nullptr;
        if (preview && preview->pageCount() > 0) {
            ++previews;
            janela->close();
        } else if (++tentativas < 200) {
            QTimer::singleShot(50, observar);
        }
    };
    QTimer::singleShot(50, observar);
    // The receipt is printed to the PDF and then previewed once, using the templates of the report
    // folder.
    danfe::ImprimirDanfe(amostraDoLeitor("nfce-autorizada.xml"), pdf, "LOJA1", "danfe");
    EXPECT_EQ(previews, 1);
    EXPECT_NE(textoDoPdf(pdf).find("NFC-e nº 000.001.234 Série 1"), std::string::npos) << textoDoPdf(pdf);
    // The decoded QR code must match this exact URL from the sample.
    EXPECT_EQ(qrCodeDoPdf(pdf, pasta), "https://www.nfce.fazenda.sp.gov.br/"
                                       "qrcode?p=35250311222333000181650010000012341123456786|2|1|1|"
                                       "452FA1301CDA884033CF219F83E50355E9B42769");

    // The event and voiding kinds print to the same PDF without a preview, so the preview count
    // stays at 1.
    danfe::ImprimirDanfe(amostraDoLeitor("procEventoNFe-cancelamento.xml"), pdf, "LOJA1", "EVENTO");
    EXPECT_NE(infoDoPdf(pdf).find(" pts (A4)"), std::string::npos);
    EXPECT_NE(textoDoPdf(pdf).find("CANCELAMENTO DE NF-e"), std::string::npos);
    danfe::ImprimirDanfe(amostraDoLeitor("procInutNFe.xml"), pdf, "LOJA1", "Inutilizacao");
    EXPECT_NE(textoDoPdf(pdf).find("INUTILIZAÇÃO DE NUMERAÇÃO"), std::string::npos);
    // Only the receipt is previewed.
    EXPECT_EQ(previews, 1);
}

TEST(ModelosInstalados, OBuildPoeOsModelosNaPastaReportAoLadoDoPrograma)
{
    for (const char *nome : {"DANFeNFCe2.fr3", "EVENTOS.fr3", "INUTILIZACAO.fr3"}) {
        // The build must copy each template into app/report beside the program, with the same text
        // as the source template.
        const std::string instalado = std::string(PDV_BINARY_DIR) + "/app/report/" + nome;
        ASSERT_TRUE(std::filesystem::exists(instalado)) << instalado;
        EXPECT_EQ(danfetest::textoDe(instalado), danfetest::textoDe(modelo(nome))) << nome;
    }
}

} // namespace
