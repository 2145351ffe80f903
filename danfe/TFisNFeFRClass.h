#pragma once

#include "platform/report/Dataset.h"
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"

#include <QImage>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal
{
class TEventoNFe;
class TFisComponent;
class TNFe;
class TRetInutNFe;
} // namespace fiscal

namespace danfe
{

class TFisNFeDANFEClass;

// How the pages of a DANFE are put on the printer's sheets.
enum TfrxPrintMode { pmDefault, pmSplit, pmJoin, pmScale };

// The icons of the preview window's border.
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = std::set<TBorderIcon>;

// What the PDF export of a report takes from the component. Fonts and background are copied
// when the data module is created; changing the component's settings later does not reach here.
struct TfrxPDFExport {
    bool Background = true;
    bool EmbeddedFonts = true;
    std::string Subject;
    bool ShowProgress = false;
    std::string Author;
    std::string Creator;
    std::string Producer;
    std::string Title;
    std::string Keywords;
    bool ShowDialog = false;
    std::string FileName;
};

// The print settings a preparation copies from the DANFE component; the print, the preview and
// the printer the preview prints on all read them.
struct TfrxPrintOptions {
    int Copies = 1;
    bool ShowDialog = false;
    // Kept for the shop's settings: every page prints on a sheet of its own size.
    TfrxPrintMode PrintMode = pmDefault;
    int PrintOnSheet = 0;
    // Empty: the system's default printer. A name ending in ".pdf" prints to that file.
    std::string Printer;
};

struct TfrxPreviewOptions {
    bool AllowEdit = true;
    bool ShowCaptions = false;
};

// The report data module of the DANFE component: the datasets the templates read ("Emitente",
// "DadosProdutos", "Parametros" ...), each field with its fixed name, type and size, and the
// routines that fill them from an NF-e or NFC-e. The datasets are made once, when the module is
// created, and every fill replaces the rows of the one before.
class TFisNFeFRClass
{
public:
    // The owner must be an NF-e DANFE component; it is not owned and all DANFE settings are read
    // through it. Raises the NF-e exception "AOwner deve ser do tipo TFisDFeDANFeReport" otherwise.
    explicit TFisNFeFRClass(fiscal::TFisComponent *AOwner);
    virtual ~TFisNFeFRClass();
    TFisNFeFRClass(const TFisNFeFRClass &) = delete;
    TFisNFeFRClass &operator=(const TFisNFeFRClass &) = delete;

    TFisNFeDANFEClass &DANFEClassOwner() const { return *FDANFEClassOwner; }

    // The document being printed (not owned); none until a print sets it.
    const fiscal::TNFe *NFe() const { return FNFe; }
    void setNFe(const fiscal::TNFe *ANFe) { FNFe = ANFe; }
    // The event batch and the voiding return being printed (not owned).
    fiscal::TEventoNFe *Evento() const { return FEvento; }
    void setEvento(fiscal::TEventoNFe *AEvento) { FEvento = AEvento; }
    fiscal::TRetInutNFe *Inutilizacao() const { return FInutilizacao; }
    void setInutilizacao(fiscal::TRetInutNFe *AInutilizacao) { FInutilizacao = AInutilizacao; }

    platform::report::Report &frxReport() { return *FfrxReport; }
    TfrxPDFExport &frxPDFExport() { return FfrxPDFExport; }
    // The report-print script procedure a template may define.
    const std::string &OnReportPrint() const { return FOnReportPrint; }

    // Every dataset in the order they were created.
    const std::vector<std::unique_ptr<platform::report::Dataset>> &DataSets() const { return FDataSets; }
    // A dataset by its template name (any letter case); raises platform::Exception for a name
    // that is not one of them, which is a programming error.
    platform::report::Dataset &DataSet(std::string_view Name) const;

    // Empties the report's dataset list and hands it the eighteen datasets in the order the
    // templates were written against. Every preparation calls it first.
    void SetDataSetsToFrxReport();

    // Eventos and Inutilizacao have no fields until an event or a voiding is loaded: these close
    // the dataset, define its fields again and open it empty.
    void defineEventFields();
    void defineVoidingFields();

    // Fills every NF-e dataset from NFe(), in the order one reads the other.
    void CarregaDadosNFe();
    void CarregaParametros();
    void CarregaIdentificacao();
    void CarregaEmitente();
    void CarregaDestinatario();
    void CarregaDadosProdutos();
    void CarregaCalculoImposto();
    void CarregaTransportador();
    void CarregaVeiculo();
    void CarregaVolumes();
    void CarregaDuplicatas();
    void CarregaISSQN();
    void CarregaLocalRetirada();
    void CarregaLocalEntrega();
    void CarregaFatura();
    void CarregaPagamento();
    void CarregaInformacoesAdicionais();

    // Event and voiding fills: Eventos from Evento(), one row per event; Parametros (from the
    // settings and whatever NFe() holds) and Inutilizacao from Inutilizacao().
    void CarregaDadosEventos();
    void CarregaDadosInutilizacao();

    // Loads the template, applies the DANFE's print settings, fills the datasets and lays the
    // report out. With no document, every document of the linked NF-e component's collection
    // becomes consecutive pages of one report; an empty collection answers false. Raises
    // EFisNFeDANFEFR for a template that is not named or does not exist and for a missing link.
    bool PrepareReport(const fiscal::TNFe *ANFE = nullptr);
    // The event batch (and, when the collection holds a document, its NF-e) of the linked
    // component. Raises EFisNFeDANFEFR when the batch holds no event.
    bool PrepareReportEvento();
    // The voiding document of the linked component. Raises EFisNFeDANFEFR when nothing was loaded.
    bool PrepareReportInutilizacao();

    // Prepare, then show the preview (MostraPreview) or print on the DANFE's printer. A
    // preparation that answers false prints and shows nothing. The event and voiding reports
    // ignore ANFE.
    void ImprimirDANFE(const fiscal::TNFe *ANFE = nullptr);
    void ImprimirDANFEResumido(const fiscal::TNFe *ANFE = nullptr);
    void ImprimirEVENTO(const fiscal::TNFe *ANFE = nullptr);
    void ImprimirINUTILIZACAO(const fiscal::TNFe *ANFE = nullptr);
    // The pages of the last preparation in the preview (MostraPreview) or on the DANFE's printer,
    // without preparing them again; nothing when nothing is prepared. `Trabalho` names the job.
    void MostrarPreparado(const std::string &Trabalho);
    // Prepare, then write a PDF into the DANFE's PDF folder; frxPDFExport().FileName is the file
    // written, empty when the preparation answered false.
    void ImprimirDANFEPDF(const fiscal::TNFe *ANFE = nullptr);
    void ImprimirEVENTOPDF(const fiscal::TNFe *ANFE = nullptr);
    void ImprimirINUTILIZACAOPDF(const fiscal::TNFe *ANFE = nullptr);

    // The report after a preparation with no document given, or none when the template setting
    // is blank or the preparation answered false. The preparation's errors pass through.
    platform::report::Report *GetPreparedReport();
    platform::report::Report *GetPreparedReportEvento();
    platform::report::Report *GetPreparedReportInutilizacao();

    // The QR code of the text, one pixel per module with a one-module white border.
    static void PintarQRCode(const std::string &QRCodeData, QImage &APict);
    // Before each band and object prints: logo and title bands shown with the logo, the QR code
    // painted, the protocol, approximate-tax and contingency parts shown when they apply.
    void frxReportBeforePrint(platform::report::ReportObject &Sender);
    // The preview window's border icons.
    void frxReportPreview(platform::report::PreviewOptions &Preview) const;

    const TfrxPrintOptions &frxPrintOptions() const { return FPrintOptions; }
    const TfrxPreviewOptions &frxPreviewOptions() const { return FPreviewOptions; }
    bool frxShowProgress() const { return FShowProgress; }

    // The text the NFC-e's QR code carries: the one the XML brings, else the address the linked
    // NF-e component builds (empty without one). Raises what GetURLQRCode raises (no CSC set).
    std::string qrCodeText() const;

    // City names as the DANFE prints them: upper case, accents dropped, punctuation removed
    // ("São José d'Oeste" gives "SAO JOSE D'OESTE").
    static std::string CollateBr(std::string_view Str);

    // Report settings the DANFE component reaches through its own properties.
    std::string FastFile;
    std::string FastFileEvento;
    std::string FastFileInutilizacao;
    TfrxPrintMode PrintMode = pmDefault;
    int PrintOnSheet = 0;
    bool ExibeCaptionButton = false;
    TBorderIcons BorderIcon{biSystemMenu, biMinimize, biMaximize};
    bool IncorporarFontesPdf = true;
    bool IncorporarBackgroundPdf = true;

private:
    platform::report::Dataset &addDataSet(std::string_view Name);
    void carregaLocal(platform::report::Dataset &ds, bool entrega);
    void carregarModelo(const std::string &Arquivo, const std::string &Descricao);
    void aplicarConfiguracoes(bool danfe);
    void esquecerDocumentoLiberado();
    void mostrarOuImprimir(const std::string &Trabalho);
    bool preparar(bool limparPaginas);
    void decidirPartesFixas();
    void exportarPDF(const std::string &Titulo, const std::string &Arquivo, bool proprioFontesFundo);

    TFisNFeDANFEClass *FDANFEClassOwner = nullptr;
    const fiscal::TNFe *FNFe = nullptr;
    fiscal::TEventoNFe *FEvento = nullptr;
    fiscal::TRetInutNFe *FInutilizacao = nullptr;
    std::unique_ptr<platform::report::Report> FfrxReport;
    TfrxPDFExport FfrxPDFExport;
    std::string FOnReportPrint;
    std::vector<std::unique_ptr<platform::report::Dataset>> FDataSets;
    TfrxPrintOptions FPrintOptions;
    TfrxPreviewOptions FPreviewOptions;
    bool FShowProgress = true;
    bool FPartesFixasDecididas = false;
};

} // namespace danfe
