#pragma once

#include "platform/report/Dataset.h"
#include "platform/report/Report.h"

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

    TFisNFeDANFEClass *FDANFEClassOwner = nullptr;
    const fiscal::TNFe *FNFe = nullptr;
    fiscal::TEventoNFe *FEvento = nullptr;
    fiscal::TRetInutNFe *FInutilizacao = nullptr;
    std::unique_ptr<platform::report::Report> FfrxReport;
    TfrxPDFExport FfrxPDFExport;
    std::string FOnReportPrint;
    std::vector<std::unique_ptr<platform::report::Dataset>> FDataSets;
};

} // namespace danfe
