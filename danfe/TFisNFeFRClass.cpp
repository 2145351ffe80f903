/*
 * Fills the named datasets that the DANFE, event and voiding report templates read, and drives
 * preparation, print, preview and PDF export of those reports. The constructor creates every
 * dataset in kDataSets order. Each Carrega method empties its dataset and writes rows from the
 * current document FNFe, the event batch FEvento or the voiding FInutilizacao, using the owning
 * DANFE component's settings and text builders. A Prepare method loads the template with
 * carregarModelo, applies the print settings, fills the data and calls preparar, which re-arms the
 * before-print hook. That hook decides once per preparation which fixed template parts show, and
 * it paints the NFC-e QR code.
 */
#include "danfe/TFisNFeFRClass.h"

#include "danfe/EFisNFeDANFEFR.h"
#include "danfe/EFisNFeException.h"
#include "danfe/TFisNFe.h"
#include "danfe/TFisNFeDANFEClass.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "fiscal/FisDFeUtil.h"
#include "fiscal/FisUtil.h"
#include "fiscal/FisValidador.h"
#include "fiscal/NFeKeys.h"
#include "fiscal/nfConversao.h"
#include "fiscal/nfConversaoNFe.h"
#include "fiscal/nfNFe.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "platform/report/QrCode.h"
#include "platform/report/ReportOutput.h"

#include <cmath>
#include <filesystem>

namespace danfe
{

using platform::report::Dataset;
using platform::report::FieldType;

namespace
{

// Short aliases so the field tables below read as name, type and size.
constexpr FieldType Text = FieldType::Text;
constexpr FieldType Float = FieldType::Float;
constexpr FieldType Integer = FieldType::Integer;
constexpr FieldType DateTime = FieldType::DateTime;
constexpr FieldType Blob = FieldType::Blob;
constexpr FieldType Graphic = FieldType::Graphic;

// One field definition. The size matters for text fields, where stored() cuts values to it; most
// other types carry 0.
struct FieldRow {
    const char *name;
    FieldType type;
    int size;
};

// The contract with the templates: each dataset's fields in the order the templates were
// written against. Changing a name, a type or a size breaks the shop's receipts.
const std::vector<FieldRow> &identificacaoFields()
{
    // A function-local static, built on the first call and reused afterwards. kDataSets can
    // therefore hold the function rather than a copy of the table, and redefine can take the table
    // by reference.
    static const std::vector<FieldRow> f = {
        {"Id", Text, 44},
        {"Versao", Float, 0},
        {"Chave", Text, 60},
        {"cUF", Text, 2},
        {"cNF", Text, 9},
        {"NatOp", Text, 60},
        {"IndPag", Text, 1},
        {"Mod_", Text, 2},
        {"Serie", Text, 3},
        {"NNF", Text, 11},
        {"DEmi", Text, 19},
        {"DSaiEnt", Text, 10},
        {"TpNF", Text, 1},
        {"CMunFG", Text, 7},
        {"TpImp", Text, 1},
        {"TpEmis", Text, 1},
        {"CDV", Text, 1},
        {"TpAmb", Text, 1},
        {"FinNFe", Text, 1},
        {"ProcEmi", Text, 1},
        {"VerProc", Text, 6},
        {"HoraSaida", Text, 10},
        {"MensagemFiscal", Text, 200},
        {"URL", Text, 1000},
    };
    return f;
}

// DADOS_ENDERECO holds the address block that CarregaEmitente assembles from the other fields of
// the row. DESCR_CST labels the tax-code column as CSOSN or CST, depending on CRT.
const std::vector<FieldRow> &emitenteFields()
{
    static const std::vector<FieldRow> f = {
        {"CNPJ", Text, 18},  {"XNome", Text, 60}, {"XFant", Text, 60},     {"XLgr", Text, 60},
        {"Nro", Text, 60},   {"XCpl", Text, 60},  {"XBairro", Text, 60},   {"CMun", Text, 7},
        {"XMun", Text, 60},  {"UF", Text, 2},     {"CEP", Text, 9},        {"CPais", Text, 4},
        {"XPais", Text, 60}, {"Fone", Text, 15},  {"IE", Text, 15},        {"IM", Text, 15},
        {"IEST", Text, 15},  {"CRT", Text, 1},    {"DESCR_CST", Text, 30}, {"DADOS_ENDERECO", Text, 1000},
    };
    return f;
}

// Consumidor is filled only for model 65. It holds the buyer block that CarregaDestinatario
// builds, and it is empty for every other model.
const std::vector<FieldRow> &destinatarioFields()
{
    static const std::vector<FieldRow> f = {
        {"CNPJCPF", Text, 18}, {"XNome", Text, 60},   {"XLgr", Text, 60},        {"Nro", Text, 60},
        {"XCpl", Text, 60},    {"XBairro", Text, 60}, {"CMun", Text, 7},         {"XMun", Text, 60},
        {"UF", Text, 2},       {"CEP", Text, 9},      {"CPais", Text, 4},        {"XPais", Text, 60},
        {"Fone", Text, 15},    {"IE", Text, 18},      {"Consumidor", Text, 150},
    };
    return f;
}

// A money text holds the largest amount of the layout whole ("9.999.999.999.999,99"), with
// room for a sign and for the extra digit of a sum of two such amounts.
constexpr int kTamanhoValor = 22;

// One row per item. Money amounts are stored as masked text of kTamanhoValor. QCom, VUnCom, QTrib
// and vUnTrib stay Float so the template can format them with the Parametros masks. Unidade,
// Quantidade and ValorUnitario hold whichever units ImprimeValor selects.
const std::vector<FieldRow> &dadosProdutosFields()
{
    static const std::vector<FieldRow> f = {
        {"CProd", Text, 60},
        {"cEAN", Text, 60},
        {"XProd", Text, 120},
        {"infAdProd", Text, 1000},
        {"NCM", Text, 9},
        {"EXTIPI", Text, 8},
        {"genero", Text, 8},
        {"CFOP", Text, 4},
        {"UCom", Text, 6},
        {"QCom", Float, 0},
        {"VUnCom", Float, 0},
        {"VProd", Text, kTamanhoValor},
        {"cEANTrib", Text, 60},
        {"UTrib", Text, 6},
        {"QTrib", Float, 0},
        {"vUnTrib", Float, 0},
        {"vFrete", Text, kTamanhoValor},
        {"vOutro", Text, kTamanhoValor},
        {"vSeg", Text, kTamanhoValor},
        {"vDesc", Text, kTamanhoValor},
        {"ORIGEM", Text, 1},
        {"CST", Text, 3},
        {"vBC", Text, kTamanhoValor},
        {"pICMS", Text, 18},
        {"vICMS", Text, kTamanhoValor},
        {"vIPI", Text, kTamanhoValor},
        {"pIPI", Text, 18},
        {"VTotTrib", Text, kTamanhoValor},
        {"ChaveNFe", Text, 50},
        {"vISSQN", Text, kTamanhoValor},
        {"vBcISSQN", Text, kTamanhoValor},
        {"vBcST", Text, kTamanhoValor},
        {"pMVAST", Text, 18},
        {"pICMSST", Text, 18},
        {"vICMSST", Text, kTamanhoValor},
        {"nLote", Text, 20},
        {"qLote", Float, 0},
        {"dFab", DateTime, 0},
        {"dVal", DateTime, 0},
        {"DescricaoProduto", Text, 2000},
        {"Unidade", Text, 14},
        {"Quantidade", Text, 50},
        {"ValorUnitario", Text, 50},
        {"Valorliquido", Text, kTamanhoValor},
        {"ValorAcrescimos", Text, kTamanhoValor},
    };
    return f;
}

// Always a single row: CarregaParametros writes it even when no document is loaded. LogoCarregado
// holds the logo file's bytes when Logo names an existing file, and the Logo text itself
// otherwise.
const std::vector<FieldRow> &parametrosFields()
{
    static const std::vector<FieldRow> f = {
        {"poscanhoto", Text, 1},
        {"ResumoCanhoto", Text, 200},
        {"Mensagem0", Text, 60},
        {"Imagem", Text, 256},
        {"Sistema", Text, 300},
        {"Usuario", Text, 60},
        {"Fax", Text, 60},
        {"Site", Text, 60},
        {"Email", Text, 60},
        {"Desconto", Text, 60},
        {"TotalLiquido", Text, 60},
        {"ChaveAcesso_Descricao", Text, 90},
        {"Contingencia_ID", Text, 36},
        {"Contingencia_Descricao", Text, 60},
        {"Contingencia_Valor", Text, 60},
        {"LinhasPorPagina", Integer, 0},
        {"LogoExpandido", Text, 1},
        {"DESCR_CST", Text, 30},
        {"ConsultaAutenticidade", Text, 300},
        {"sDisplayFormat", Text, 25},
        {"iFormato", Integer, 0},
        {"Casas_qCom", Integer, 0},
        {"Casas_vUnCom", Integer, 0},
        {"Mask_qCom", Text, 30},
        {"Mask_vUnCom", Text, 30},
        {"LogoCarregado", Blob, 0},
        {"QrCodeCarregado", Graphic, 1000},
        {"DescricaoViaEstabelec", Text, 30},
        {"QtdeItens", Integer, 0},
        {"ExpandirDadosAdicionaisAuto", Text, 1},
        {"ImprimeDescAcrescItem", Integer, 0},
        {"nProt", Text, 30},
        {"dhRecbto", DateTime, 0},
    };
    return f;
}

// Left without rows when CarregaDuplicatas skips cash documents; otherwise one row per instalment.
const std::vector<FieldRow> &duplicatasFields()
{
    static const std::vector<FieldRow> f = {
        {"NDup", Text, 60}, {"DVenc", Text, 10}, {"VDup", Float, 0}, {"ChaveNFe", Text, 50}};
    return f;
}

// All totals are Float except VTribFonte. vTroco and vTotPago are written only when change was
// given, so otherwise they stay unset.
const std::vector<FieldRow> &calculoImpostoFields()
{
    static const std::vector<FieldRow> f = {
        {"VBC", Float, 0},         {"VICMS", Float, 0},       {"VBCST", Float, 0},    {"VST", Float, 0},
        {"VProd", Float, 0},       {"VFrete", Float, 0},      {"VSeg", Float, 0},     {"VDesc", Float, 0},
        {"vICMSDeson", Float, 0},  {"VII", Float, 0},         {"VIPI", Float, 0},     {"VPIS", Float, 0},
        {"VCOFINS", Float, 0},     {"VOutro", Float, 0},      {"VNF", Float, 0},      {"VTotTrib", Float, 0},
        {"VTribPerc", Float, 0},   {"VTribFonte", Text, 100}, {"vTotPago", Float, 0}, {"vTroco", Float, 0},
        {"ValorApagar", Float, 0}, {"VFCP", Float, 0},        {"VFCPST", Float, 0},   {"VFCPSTRet", Float, 0},
        {"VIPIDevol", Float, 0},
    };
    return f;
}

const std::vector<FieldRow> &transportadorFields()
{
    static const std::vector<FieldRow> f = {
        {"ModFrete", Text, 20}, {"CNPJCPF", Text, 18}, {"XNome", Text, 60}, {"IE", Text, 15},
        {"XEnder", Text, 60},   {"XMun", Text, 60},    {"UF", Text, 2},
    };
    return f;
}

const std::vector<FieldRow> &veiculoFields()
{
    static const std::vector<FieldRow> f = {{"PLACA", Text, 8}, {"UF", Text, 2}, {"RNTC", Text, 20}};
    return f;
}

const std::vector<FieldRow> &volumesFields()
{
    static const std::vector<FieldRow> f = {
        {"QVol", Float, 0}, {"Esp", Text, 60},   {"Marca", Text, 60},
        {"NVol", Text, 60}, {"PesoL", Float, 0}, {"PesoB", Float, 0},
    };
    return f;
}

const std::vector<FieldRow> &issqnFields()
{
    static const std::vector<FieldRow> f = {{"vSERV", Float, 0},
                                            {"vBC", Float, 0},
                                            {"vISS", Float, 0},
                                            {"vDescIncond", Float, 0},
                                            {"vISSRet", Float, 0}};
    return f;
}

const std::vector<FieldRow> &faturaFields()
{
    static const std::vector<FieldRow> f = {
        {"iForma", Integer, 0}, {"Pagamento", Text, 20}, {"nFat", Text, 60},
        {"vOrig", Float, 0},    {"vDesc", Float, 0},     {"vLiq", Float, 0},
    };
    return f;
}

const std::vector<FieldRow> &localFields()
{
    static const std::vector<FieldRow> f = {
        {"CNPJ", Text, 18},    {"XLgr", Text, 60}, {"Nro", Text, 60},  {"XCpl", Text, 60},
        {"XBairro", Text, 60}, {"CMun", Text, 7},  {"XMun", Text, 60}, {"UF", Text, 2},
        {"XNome", Text, 60},   {"CEP", Text, 9},   {"CPais", Text, 4}, {"XPais", Text, 60},
        {"Fone", Text, 15},    {"IE", Text, 15},
    };
    return f;
}

const std::vector<FieldRow> &informacoesAdicionaisFields()
{
    // OBS holds the whole additional-information text as CRLF-ended lines. LinhasOBS is only ever
    // 0 or 1, telling whether OBS has any text.
    static const std::vector<FieldRow> f = {{"OBS", Text, 6900}, {"LinhasOBS", Integer, 0}};
    return f;
}

const std::vector<FieldRow> &pagamentoFields()
{
    static const std::vector<FieldRow> f = {
        {"tPag", Text, 50}, {"vPag", Float, 0},  {"vTroco", Float, 0},
        {"CNPJ", Text, 50}, {"tBand", Text, 50}, {"cAut", Text, 20},
    };
    return f;
}

// Eventos and Inutilizacao get these only when an event or a voiding is loaded.
const std::vector<FieldRow> &eventosFields()
{
    // The three free texts are Blob because a justification, the conditions of use and a
    // correction can run past any fixed text size.
    static const std::vector<FieldRow> f = {
        {"DescricaoTipoEvento", Text, 150},
        {"Modelo", Text, 2},
        {"Serie", Text, 3},
        {"Numero", Text, 9},
        {"MesAno", Text, 5},
        {"Barras", Text, 44},
        {"ChaveAcesso", Text, 60},
        {"cOrgao", Integer, 0},
        {"tpAmb", Text, 100},
        {"dhEvento", DateTime, 0},
        {"TipoEvento", Text, 6},
        {"DescEvento", Text, 100},
        {"nSeqEvento", Integer, 0},
        {"versaoEvento", Text, 10},
        {"cStat", Integer, 0},
        {"xMotivo", Text, 100},
        {"nProt", Text, 20},
        {"dhRegEvento", DateTime, 0},
        {"xJust", Blob, 0},
        {"xCondUso", Blob, 0},
        {"xCorrecao", Blob, 0},
    };
    return f;
}

const std::vector<FieldRow> &inutilizacaoFields()
{
    // Filled from the voiding return. The numeric identifiers are Integer here, while TpAmb holds
    // the environment text that ambiente() produces.
    static const std::vector<FieldRow> f = {
        {"ID", Text, 44},      {"CNPJ", Text, 20},    {"nProt", Text, 20},    {"Modelo", Integer, 0},
        {"Serie", Integer, 0}, {"Ano", Integer, 0},   {"nNFIni", Integer, 0}, {"nNFFin", Integer, 0},
        {"xJust", Text, 50},   {"versao", Text, 20},  {"TpAmb", Text, 32},    {"verAplic", Text, 20},
        {"cStat", Integer, 0}, {"xMotivo", Text, 50}, {"cUF", Text, 2},       {"dhRecbto", DateTime, 0},
    };
    return f;
}

// The dataset closed, its fields defined anew and opened empty.
void redefine(Dataset &ds, const std::vector<FieldRow> &fields)
{
    // Used only for the datasets whose shape is set at load time. After this the dataset is open
    // and empty, so each load starts with no rows of an earlier event or voiding.
    ds.close();
    ds.clearFields();
    for (const FieldRow &f : fields)
        ds.addField(f.name, f.type, f.size);
    ds.createDataSet();
}

// The empty table for Eventos and Inutilizacao at creation. Both exist by name, and so can be
// handed to the report, before any event or voiding defines their fields.
const std::vector<FieldRow> &noFields()
{
    static const std::vector<FieldRow> f;
    return f;
}

// One entry of the creation table: the dataset's name, the function that returns its fields, and
// whether it is opened at creation.
struct DataSetRow {
    const char *name;
    const std::vector<FieldRow> &(*fields)();
    // Eventos and Inutilizacao get their fields when an event or a voiding is loaded.
    bool openAtCreation;
};

// Creation order, which is also the order of DataSets().
const DataSetRow kDataSets[] = {
    {"Identificacao", identificacaoFields, true},
    {"Emitente", emitenteFields, true},
    {"Destinatario", destinatarioFields, true},
    {"DadosProdutos", dadosProdutosFields, true},
    {"Parametros", parametrosFields, true},
    {"Duplicatas", duplicatasFields, true},
    {"CalculoImposto", calculoImpostoFields, true},
    {"Transportador", transportadorFields, true},
    {"Veiculo", veiculoFields, true},
    {"Volumes", volumesFields, true},
    {"Eventos", noFields, false},
    {"ISSQN", issqnFields, true},
    {"Fatura", faturaFields, true},
    {"LocalRetirada", localFields, true},
    {"LocalEntrega", localFields, true},
    {"InformacoesAdicionais", informacoesAdicionaisFields, true},
    {"Pagamento", pagamentoFields, true},
    {"Inutilizacao", noFields, false},
};

// The order in which the report receives them.
const char *const kReportOrder[] = {
    "Identificacao",  "Emitente",
    "Destinatario",   "DadosProdutos",
    "CalculoImposto", "Transportador",
    "Veiculo",        "Volumes",
    "Eventos",        "ISSQN",
    "Fatura",         "LocalRetirada",
    "LocalEntrega",   "InformacoesAdicionais",
    "Pagamento",      "Parametros",
    "Duplicatas",     "Inutilizacao",
};

// A mask with grouped thousands, at least one integer digit and always two decimals. Every masked
// money text in DadosProdutos goes through it.
const char *const kMaskValor = "###,###,##0.00";
// CRLF ends each OBS line, and a bare CR breaks lines inside memo texts such as the address and
// product description.
const char *const kCRLF = "\r\n";
const char *const kCR = "\r";
// LF then CR: the pair that joins the lines of Mensagem0, including the watermark appended after
// the status line.
const char *const kLFCR = "\n\r";

// Printed for every emission type except teContingencia and teFSDA, whose case in
// CarregaParametros clears it.
const char *const kConsultaAutenticidade = "Consulta de autenticidade no portal nacional da NF-e\r"
                                           "www.nfe.fazenda.gov.br/portal ou no site da Sefaz autorizadora";
// Used whenever the component's Sistema is empty.
const char *const kSistemaPadrao = "PDV - Sistema de Ponto de Venda";

std::string intText(std::int64_t v)
{
    // Integers become text fields through here: codes such as cUF, cMun and the series.
    return platform::intToStr(v);
}

double money(platform::Currency c)
{
    // Currency becomes double only at the moment a Float field is written. Sums are made on
    // Currency with mais and menos before that.
    return c.toDouble();
}

std::string mask(double v)
{
    return fiscal::FisUtil::FormatFloatBr(v, kMaskValor);
}

std::string mask(platform::Currency c)
{
    return mask(c.toDouble());
}

// Sums of the document's amounts: amounts near the type's limit never wrap into a negative
// total on the receipt; the print stops with the reason instead.
platform::Currency somaConferida(platform::Currency a, platform::Currency b, int sinal)
{
    // Works on Currency's raw units. sinal > 0 adds, and any other value subtracts. The builtins
    // report a wrap instead of letting it happen: adding 1 unit to the largest int64 sets estourou
    // and throws instead of returning a negative total.
    std::int64_t resultado = 0;
    const bool estourou = sinal > 0 ? __builtin_add_overflow(a.units(), b.units(), &resultado)
                                    : __builtin_sub_overflow(a.units(), b.units(), &resultado);
    if (estourou)
        throw platform::EConvertError(
            "Valores do documento fora do intervalo permitido: o DANFE não pode ser "
            "impresso.");
    return platform::Currency::fromUnits(resultado);
}

platform::Currency mais(platform::Currency a, platform::Currency b)
{
    // Checked a + b.
    return somaConferida(a, b, 1);
}

platform::Currency menos(platform::Currency a, platform::Currency b)
{
    // Checked a − b.
    return somaConferida(a, b, -1);
}

// What a text field holds once written: the value cut to the field's size.
std::string stored(const Dataset &ds, std::string_view field, std::string_view value)
{
    // Fields the dataset lacks, non-text fields and text fields without a size come back whole.
    // Callers build texts that join several fields through this, so those texts match what each
    // field holds.
    const int index = ds.fieldIndex(field);
    if (index < 0)
        return std::string(value);
    const auto &def = ds.fields()[static_cast<std::size_t>(index)];
    if (def.type != FieldType::Text || def.size <= 0)
        return std::string(value);
    return platform::utf8Left(value, def.size);
}

// Closes the dataset and opens it again empty, so a fill never keeps rows of an earlier document.
void recreate(Dataset &ds)
{
    // Unlike redefine, this keeps the field definitions and drops only the rows.
    ds.close();
    ds.createDataSet();
}

std::string textOf(const Dataset &ds, int row, std::string_view field)
{
    // A value that is not a string reads as empty, so a missing or non-text value never stops the
    // caller's comparison.
    const auto &v = ds.value(row, field);
    if (const auto *s = std::get_if<std::string>(&v))
        return *s;
    return {};
}


bool isDenegacao(int cStat)
{
    // Shared by the status line and the protocol caption in CarregaParametros, so both treat the
    // same statuses as a denial.
    return cStat == 110 || cStat == 301 || cStat == 302 || cStat == 303;
}

std::string dataHoraOuVazio(platform::TDateTime dt)
{
    // A zero date-time means no date and prints as nothing.
    return dt == 0 ? std::string() : fiscal::FisUtil::FormatDateTimeBr(dt);
}

// The time of day in the fixed Brazilian long time format.
std::string hora(platform::TDateTime dt)
{
    return fiscal::FisUtil::FormatDateTimeBr(dt, "hh:nn:ss");
}

} // namespace

TFisNFeFRClass::TFisNFeFRClass(fiscal::TFisComponent *AOwner)
{
    // The fill reads the NF-e DANFE settings, so only that kind of component can own the module.
    FDANFEClassOwner = dynamic_cast<TFisNFeDANFEClass *>(AOwner);
    if (FDANFEClassOwner == nullptr)
        throw EFisNFeException("AOwner deve ser do tipo TFisDFeDANFeReport");

    // The report is owned through FfrxReport. Its before-print callback reaches
    // frxReportBeforePrint for each object about to print, and that hook drives the fixed-part
    // decision and the QR code.
    FfrxReport = std::make_unique<platform::report::Report>();
    FfrxReport->setOnBeforePrint(
        [this](platform::report::ReportObject &Sender) { frxReportBeforePrint(Sender); });
    FOnReportPrint = "frxReportOnReportPrint";

    // Copied once here; later changes to the module's flags are not seen by the export.
    // exportarPDF may also clear both flags on the export itself.
    FfrxPDFExport.Background = IncorporarBackgroundPdf;
    FfrxPDFExport.EmbeddedFonts = IncorporarFontesPdf;
    FfrxPDFExport.Subject = "Exportando DANFE para PDF";
    FfrxPDFExport.ShowProgress = false;

    // Creates every dataset in table order and defines its fields. Eventos and Inutilizacao get
    // none and stay closed until defineEventFields or defineVoidingFields shapes them.
    for (const DataSetRow &row : kDataSets) {
        Dataset &ds = addDataSet(row.name);
        for (const FieldRow &f : row.fields())
            ds.addField(f.name, f.type, f.size);
        if (row.openAtCreation)
            ds.createDataSet();
    }
}

TFisNFeFRClass::~TFisNFeFRClass() = default;

Dataset &TFisNFeFRClass::addDataSet(std::string_view Name)
{
    // Each dataset is held through unique_ptr, so references returned here stay valid while the
    // vector grows.
    FDataSets.push_back(std::make_unique<Dataset>(std::string(Name)));
    return *FDataSets.back();
}

// A linear, ASCII case-insensitive search by name; the first match is returned.
Dataset &TFisNFeFRClass::DataSet(std::string_view Name) const
{
    for (const auto &ds : FDataSets)
        if (platform::sameTextAscii(ds->name(), Name))
            return *ds;
    // An unknown name throws rather than returning a dataset the caller would then fill by
    // mistake.
    throw platform::Exception("Dataset do DANFE inexistente: " + std::string(Name));
}

void TFisNFeFRClass::SetDataSetsToFrxReport()
{
    // Replaces the report's whole dataset list in kReportOrder, which differs from creation order:
    // Parametros and Duplicatas come near the end.
    FfrxReport->clearDatasets();
    for (const char *name : kReportOrder)
        FfrxReport->addDataset(DataSet(name));
}

// Called on every event load, so rows of an earlier batch never stay behind.
void TFisNFeFRClass::defineEventFields()
{
    redefine(DataSet("Eventos"), eventosFields());
}

// Called on every voiding load, for the same reason.
void TFisNFeFRClass::defineVoidingFields()
{
    redefine(DataSet("Inutilizacao"), inutilizacaoFields());
}

void TFisNFeFRClass::CarregaDadosNFe()
{
    // Parametros goes first because CarregaDadosProdutos reloads it when the dataset is closed.
    // Identificacao precedes Destinatario, which reads Mod_ from the Identificacao row.
    CarregaParametros();
    CarregaIdentificacao();
    CarregaEmitente();
    CarregaDestinatario();
    CarregaDadosProdutos();
    CarregaCalculoImposto();
    CarregaTransportador();
    CarregaVeiculo();
    CarregaVolumes();
    CarregaDuplicatas();
    CarregaISSQN();
    CarregaLocalRetirada();
    CarregaLocalEntrega();
    CarregaFatura();
    CarregaPagamento();
    CarregaInformacoesAdicionais();
}

std::string TFisNFeFRClass::CollateBr(std::string_view Str)
{
    // Decodes UTF-8 one code point at a time into upper-case ASCII. Accented Latin letters become
    // their base letter, lower case goes up, and digits, space, apostrophe and hyphen stay. Other
    // non-ASCII becomes a space, and other ASCII is dropped. For example, "São Paulo/SP" becomes
    // "SAO PAULOSP".
    std::string result;
    std::size_t i = 0;
    while (i < Str.size()) {
        const char32_t c = platform::utf8Next(Str, i);
        if (c == U'Y' || c == U'Ý' || c == U'ý' || c == U'ÿ')
            result += 'Y';
        else if ((c >= U'À' && c <= U'Å') || (c >= U'à' && c <= U'å'))
            result += 'A';
        else if (c == U'Ç' || c == U'ç')
            result += 'C';
        else if ((c >= U'È' && c <= U'Ë') || (c >= U'è' && c <= U'ë'))
            result += 'E';
        else if ((c >= U'Ì' && c <= U'Ï') || (c >= U'ì' && c <= U'ï'))
            result += 'I';
        else if (c == U'Ñ' || c == U'ñ')
            result += 'N';
        else if ((c >= U'Ò' && c <= U'Ö') || (c >= U'ò' && c <= U'ö'))
            result += 'O';
        else if ((c >= U'Ù' && c <= U'Ü') || (c >= U'ù' && c <= U'ü'))
            result += 'U';
        else if (c >= U'a' && c <= U'z')
            result += static_cast<char>(c - U'a' + U'A');
        else if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U' ' || c == U'\'' || c == U'-')
            result += static_cast<char>(c);
        else if (c > 127)
            result += ' ';
    }
    return result;
}

std::string TFisNFeFRClass::qrCodeText() const
{
    // No document gives no QR text, so frxReportBeforePrint paints an empty code.
    if (FNFe == nullptr)
        return {};
    const fiscal::TNFe &nfe = *FNFe;
    // The QR code carried in the document's supplement wins when it is not blank.
    if (!platform::trim(nfe.infNFeSupl.qrCode).empty())
        return nfe.infNFeSupl.qrCode;
    TFisNFe *fisNFe = FDANFEClassOwner->FisNFe();
    if (fisNFe == nullptr)
        return {};
    // A foreign buyer's id is sent in place of the CNPJ/CPF when present.
    const std::string destinatario =
        !nfe.Dest.idEstrangeiro.empty() ? nfe.Dest.idEstrangeiro : nfe.Dest.CNPJCPF;
    // Built by the owner's FisNFe component from the document's identification, totals and
    // signature digest. Without that component the text is empty.
    return fisNFe->GetURLQRCode(nfe.Ide.cUF, nfe.Ide.tpAmb, fiscal::FisUtil::OnlyNumber(nfe.infNFe.ID),
                                destinatario, nfe.Ide.dEmi, nfe.Total.ICMSTot.vNF, nfe.Total.ICMSTot.vICMS,
                                nfe.signature.DigestValue, nfe.infNFe.GetVersao());
}

void TFisNFeFRClass::CarregaParametros()
{
    TFisNFeDANFEClass &danfe = *FDANFEClassOwner;
    Dataset &ds = DataSet("Parametros");
    // Emptied, then exactly one row is appended, whatever the document.
    recreate(ds);
    ds.append();

    std::string mensagem0;
    std::string consultaAutenticidade = kConsultaAutenticidade;
    // Defaults written before the document branch, so a load without a document still has these
    // fields set.
    ds.setText("poscanhoto", intText(static_cast<int>(danfe.PosCanhoto)));
    ds.setText("ResumoCanhoto", "");
    ds.setText("Contingencia_ID", "");

    if (FNFe != nullptr) {
        const fiscal::TNFe &nfe = *FNFe;
        const auto &ide = nfe.Ide;
        const auto &proc = nfe.procNFe;

        if (danfe.ExibeResumoCanhoto) {
            if (!danfe.TextoResumoCanhoto.empty())
                ds.setText("ResumoCanhoto", danfe.TextoResumoCanhoto);
            else
                ds.setText("ResumoCanhoto", "Emissão: " + fiscal::FisUtil::FormatDateBr(ide.dEmi) +
                                                "  Dest/Reme: " + nfe.Dest.xNome + "  Valor Total: " +
                                                fiscal::FisUtil::FormatFloatBr(money(nfe.Total.ICMSTot.vNF)));
        }

        // Relies on the enum's order: every emission type from teContingencia to teSVCSP counts as
        // contingency.
        const bool contingencia = ide.tpEmis >= fiscal::teContingencia && ide.tpEmis <= fiscal::teSVCSP;
        // The test environment overrides every production status: its message says so, with a
        // contingency and cancellation note where they apply.
        if (ide.tpAmb == fiscal::taHomologacao) {
            if (contingencia) {
                if (fiscal::cancellingStatus(proc.cStat))
                    mensagem0 = std::string("NFe sem Valor Fiscal - HOMOLOGAÇÃO ") + kLFCR +
                                "NFe em Contingência - CANCELADA";
                else
                    mensagem0 =
                        std::string("NFe sem Valor Fiscal - HOMOLOGAÇÃO") + kLFCR + "NFe em Contingência";
            } else {
                mensagem0 = "NFe sem Valor Fiscal - HOMOLOGAÇÃO";
            }
        } else if (ide.tpEmis == fiscal::teNormal || ide.tpEmis == fiscal::teSCAN ||
                   ide.tpEmis == fiscal::teDPEC || ide.tpEmis == fiscal::teOffLine) {
            // The first matching case wins. A cancellation asked for by the cashier, or recorded
            // in the protocol, beats a denial, which beats a missing authorization. "EMISSÃO
            // NORMAL" appears only for a simplified print that has some protocol.
            if (danfe.Cancelada)
                mensagem0 = "NFe Cancelada";
            else if (!proc.nProt.empty() && fiscal::cancellingStatus(proc.cStat))
                mensagem0 = "NFe Cancelada";
            else if (isDenegacao(proc.cStat))
                mensagem0 = "NFe denegada pelo Fisco";
            else if (danfe.Protocolo.empty() && proc.nProt.empty())
                mensagem0 = "NFe sem Autorização de Uso da SEFAZ";
            else if (ide.tpImp == fiscal::tiSimplificado)
                mensagem0 = "EMISSÃO NORMAL";
        }

        // Sets the key caption and the protocol block for each emission type. Types without a case
        // leave those fields as they are.
        switch (ide.tpEmis) {
        case fiscal::teNormal:
        case fiscal::teSCAN:
        case fiscal::teSVCAN:
        case fiscal::teSVCRS:
        case fiscal::teSVCSP: {
            ds.setText("ChaveAcesso_Descricao", "CHAVE DE ACESSO");
            ds.setText("Contingencia_ID", "");
            // A cancelled document says so whether the cashier asked for it or the protocol
            // records it; the statuses are those of the status line above.
            if (danfe.Cancelada || fiscal::cancellingStatus(proc.cStat))
                ds.setText("Contingencia_Descricao", "PROTOCOLO DE HOMOLOGAÇÃO DO CANCELAMENTO");
            else if (isDenegacao(proc.cStat))
                ds.setText("Contingencia_Descricao", "PROTOCOLO DE DENEGAÇÃO DE USO");
            else
                ds.setText("Contingencia_Descricao", "PROTOCOLO DE AUTORIZAÇÃO DE USO");

            // The component's protocol wins over the document's. For example, "135-xyz" has the
            // dash at position 4, so nProt is "135" and dhRecbto is parsed from "xyz", falling
            // back to 0 when that is not a date-time.
            if (!danfe.Protocolo.empty()) {
                ds.setText("Contingencia_Valor", danfe.Protocolo);
                const auto traco = platform::pos("-", danfe.Protocolo);
                if (traco > 0) {
                    ds.setText("nProt", platform::trim(platform::copy(danfe.Protocolo, 1, traco - 1)));
                    ds.setDateTime("dhRecbto",
                                   fiscal::FisUtil::StringToDateTimeDef(
                                       platform::trim(platform::copyFrom(danfe.Protocolo, traco + 1)), 0));
                } else {
                    ds.setText("nProt", platform::trim(danfe.Protocolo));
                    ds.setDateTime("dhRecbto", 0);
                }
            } else if (!proc.nProt.empty()) {
                ds.setText("Contingencia_Valor", proc.nProt + " " + dataHoraOuVazio(proc.dhRecbto));
                ds.setText("nProt", proc.nProt);
                ds.setDateTime("dhRecbto", proc.dhRecbto);
            } else {
                // Neither protocol exists, so the value field says the document lacks
                // authorization.
                ds.setText("Contingencia_Valor", "NFe sem Autorização de Uso da SEFAZ");
            }
            break;
        }
        case fiscal::teContingencia:
        case fiscal::teFSDA: {
            // The contingency key comes from the owner's FisNFe component. Without that component
            // it is empty, and so is the formatted value.
            std::string chave;
            if (TFisNFe *fisNFe = danfe.FisNFe())
                chave = fisNFe->GerarChaveContingencia(nfe);
            ds.setText("ChaveAcesso_Descricao", "CHAVE DE ACESSO");
            ds.setText("Contingencia_ID", chave);
            ds.setText("Contingencia_Descricao", "DADOS DA NF-E");
            ds.setText("Contingencia_Valor", fiscal::FisDFeUtil::FormatarChaveAcesso(chave));
            // An emission in these modes has no authorization yet to look up, so the authenticity
            // line is left out.
            consultaAutenticidade.clear();
            break;
        }
        // The document's protocol, when present, is shown as an authorization. Otherwise the
        // caption asks for the DPEC number, which is printed only when the component has a
        // protocol.
        case fiscal::teDPEC:
            if (!proc.nProt.empty()) {
                ds.setText("Contingencia_Descricao", "PROTOCOLO DE AUTORIZAÇÃO DE USO");
                ds.setText("Contingencia_Valor", proc.nProt + " " + dataHoraOuVazio(proc.dhRecbto));
            } else {
                ds.setText("Contingencia_Descricao", "NÚMERO DE REGISTRO DPEC");
                if (!danfe.Protocolo.empty())
                    ds.setText("Contingencia_Valor", danfe.Protocolo);
            }
            break;
        case fiscal::teOffLine:
            // The offline type prints the document's protocol even when it is empty, giving just a
            // space.
            ds.setText("Contingencia_Valor", proc.nProt + " " + dataHoraOuVazio(proc.dhRecbto));
            ds.setText("nProt", proc.nProt);
            ds.setDateTime("dhRecbto", proc.dhRecbto);
            break;
        }

        // Written only when a document is loaded.
        ds.setInteger("QtdeItens", nfe.Det.Count());
    }

    // The separator goes in only when there is a status line, so the watermark alone starts the
    // text.
    if (!mensagem0.empty())
        mensagem0 += kLFCR;
    // Only the report component carries a watermark; any other owner adds nothing.
    if (auto *fr = dynamic_cast<TFisNFeDANFEFR *>(FDANFEClassOwner))
        mensagem0 += fr->MarcaDaguaMSG;
    ds.setText("Mensagem0", mensagem0);
    ds.setText("ConsultaAutenticidade", consultaAutenticidade);

    ds.setText("LogoExpandido", danfe.ExpandeLogoMarca ? "1" : "0");
    ds.setText("Sistema", danfe.Sistema.empty() ? std::string(kSistemaPadrao) : danfe.Sistema);
    ds.setText("Usuario", danfe.Usuario.empty() ? std::string() : " - " + danfe.Usuario);
    ds.setText("Fax", danfe.Fax.empty() ? std::string() : " - FAX " + danfe.Fax);
    ds.setText("Site", danfe.Site);
    ds.setText("Email", danfe.Email);

    // Column captions that follow the component's display choices.
    ds.setText("Desconto", danfe.ImprimeDescPorPercentual ? "%" : "VALOR");
    ds.setText("TotalLiquido", danfe.ImprimeTotalLiquido ? "LÍQUIDO" : "TOTAL");
    ds.setInteger("LinhasPorPagina", 0);
    const auto *fr = dynamic_cast<const TFisNFeDANFEFR *>(FDANFEClassOwner);
    // The templates read this as "S" or "N".
    ds.setText("ExpandirDadosAdicionaisAuto", fr != nullptr && fr->ExpandirDadosAdicionaisAuto ? "S" : "N");

    // A format pattern handed to the templates as text. The decimal counts and masks below come
    // from the owner's CasasDecimais.
    ds.setText("sDisplayFormat", "###,###,###,##0.%.*d");
    const TCasasDecimais &casas = danfe.CasasDecimais();
    ds.setInteger("iFormato", static_cast<int>(casas.Formato));
    ds.setText("Mask_qCom", casas.MaskqCom);
    ds.setText("Mask_vUnCom", casas.MaskvUnCom);
    ds.setInteger("Casas_qCom", casas.qCom());
    ds.setInteger("Casas_vUnCom", casas.vUnCom());

    // Without a Logo, Imagem and LogoCarregado stay unset. decidirPartesFixas then hides the logo
    // band because Imagem is empty.
    if (!danfe.Logo.empty()) {
        ds.setText("Imagem", danfe.Logo);
        std::error_code ec;
        // Errors from the file check go to ec instead of throwing, so an unreadable path is
        // treated as logo text.
        if (std::filesystem::is_regular_file(danfe.Logo, ec))
            ds.setText("LogoCarregado", platform::readFileBytes(danfe.Logo));
        else
            ds.setText("LogoCarregado", danfe.Logo);
    }
    // Posts the single row.
    ds.post();
}

void TFisNFeFRClass::CarregaIdentificacao()
{
    Dataset &ds = DataSet("Identificacao");
    // Always emptied. Without a document it stays empty, which CarregaDestinatario reads as "not
    // model 65".
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const fiscal::TNFe &nfe = *FNFe;
    const auto &ide = nfe.Ide;
    const double versao = nfe.infNFe.GetVersao();

    ds.append();
    ds.setText("Id", fiscal::FisUtil::OnlyNumber(nfe.infNFe.ID));
    ds.setFloat("Versao", versao);
    ds.setText("Chave", fiscal::FisDFeUtil::FormatarChaveAcesso(nfe.infNFe.ID));
    ds.setText("cUF", intText(ide.cUF));
    ds.setText("cNF", intText(ide.cNF));
    ds.setText("NatOp", ide.natOp);
    ds.setText("IndPag", fiscal::IndpagToStr(ide.indPag));
    ds.setText("Mod_", intText(ide.modelo));
    ds.setText("Serie", intText(ide.serie));
    ds.setText("NNF", fiscal::FisDFeUtil::FormatarNumeroDocumentoFiscal(intText(ide.nNF)));
    // Model 65 shows the emission time as well as the date.
    if (ide.modelo == 65)
        ds.setText("DEmi", fiscal::FisUtil::FormatDateTimeBr(ide.dEmi));
    else
        ds.setText("DEmi", fiscal::FisUtil::FormatDateBr(ide.dEmi));
    // A zero exit date prints as nothing.
    ds.setText("DSaiEnt", ide.dSaiEnt == 0 ? std::string() : fiscal::FisUtil::FormatDateBr(ide.dSaiEnt));
    ds.setText("TpNF", fiscal::tpNFToStr(ide.tpNF));
    ds.setText("CMunFG", intText(ide.cMunFG));
    ds.setText("TpImp", fiscal::TpImpToStr(ide.tpImp));
    ds.setText("TpEmis", fiscal::TpEmisToStr(ide.tpEmis));
    ds.setText("CDV", intText(ide.cDV));
    ds.setText("TpAmb", fiscal::TpAmbToStr(ide.tpAmb));
    ds.setText("FinNFe", fiscal::FinNFeToStr(ide.finNFe));
    ds.setText("ProcEmi", fiscal::procEmiToStr(ide.procEmi));
    ds.setText("VerProc", ide.verProc);

    // Layout 2.00 keeps the exit time in hSaiEnt. Later layouts carry it in the fraction of
    // dSaiEnt: a fraction of 0.5 prints 12:00:00, and a whole day prints nothing.
    if (std::abs(versao - 2.0) < 1e-9) {
        ds.setText("HoraSaida", ide.hSaiEnt == 0 ? std::string() : hora(ide.hSaiEnt));
    } else {
        const double parteHora = ide.dSaiEnt - std::floor(ide.dSaiEnt);
        // Below half a millisecond is midnight once the time is rounded to whole milliseconds.
        ds.setText("HoraSaida", parteHora < 0.5 / 86400000.0 ? std::string() : hora(ide.dSaiEnt));
    }

    // Only model 65 gets the fiscal message and consultation URL. Every other model has both
    // blank.
    if (ide.modelo == 65) {
        // Test environment first, then a contingency emission that has no protocol yet, then the
        // default caption.
        if (ide.tpAmb == fiscal::taHomologacao)
            ds.setText("MensagemFiscal", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
        else if (ide.tpEmis != fiscal::teNormal && nfe.procNFe.nProt.empty())
            ds.setText("MensagemFiscal",
                       std::string("EMITIDA EM CONTINGÊNCIA") + kCRLF + "Pendente de autorização");
        else
            ds.setText("MensagemFiscal", "ÁREA DE MENSAGEM FISCAL");

        // The document's own URL wins. Otherwise the owner's FisNFe component builds one, and
        // without that component URL stays unset.
        if (!nfe.infNFeSupl.urlChave.empty())
            ds.setText("URL", nfe.infNFeSupl.urlChave);
        else if (TFisNFe *fisNFe = FDANFEClassOwner->FisNFe())
            ds.setText("URL", fisNFe->GetURLConsultaNFCe(ide.cUF, ide.tpAmb, versao));
    } else {
        ds.setText("MensagemFiscal", "");
        ds.setText("URL", "");
    }
    ds.post();
}

void TFisNFeFRClass::CarregaEmitente()
{
    TFisNFeDANFEClass &danfe = *FDANFEClassOwner;
    Dataset &ds = DataSet("Emitente");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const auto &emitente = FNFe->Emit;
    const auto &end = emitente.EnderEmit;
    using namespace fiscal::FisValidador;

    // Formatted once, so the fields and the address line below use the same text.
    const std::string cnpj = FormatarCNPJouCPF(emitente.CNPJCPF);
    const std::string cep = FormatarCEP(end.CEP);
    const std::string fone = FormatarFone(end.fone, "");
    const std::string xMun = CollateBr(end.xMun);
    const std::string crt = fiscal::CRTToStr(emitente.CRT);

    ds.append();
    ds.setText("CNPJ", cnpj);
    // The printed name comes from the owner's ManterNomeImpresso, which is given both the legal
    // and the trade name.
    ds.setText("XNome", danfe.ManterNomeImpresso(emitente.xNome, emitente.xFant));
    ds.setText("XFant", emitente.xFant);
    ds.setText("XLgr", end.xLgr);
    ds.setText("Nro", end.nro);
    ds.setText("XCpl", end.xCpl);
    ds.setText("XBairro", end.xBairro);
    ds.setText("CMun", intText(end.cMun));
    ds.setText("XMun", xMun);
    ds.setText("UF", end.UF);
    ds.setText("CEP", cep);
    ds.setText("CPais", intText(end.cPais));
    ds.setText("XPais", end.xPais);
    ds.setText("Fone", fone);
    ds.setText("IE", emitente.IE);
    ds.setText("IM", emitente.IM);
    ds.setText("IEST", emitente.IEST);
    ds.setText("CRT", crt);
    // Compares what the CRT field holds, trimmed, with "1": that value labels the column CSOSN,
    // and any other value labels it CST.
    ds.setText("DESCR_CST", platform::trim(stored(ds, "CRT", crt)) == "1" ? "CSOSN" : "CST");

    // The address line is built from what the row holds, as the template would read it back.
    auto campo = [&](std::string_view name, std::string_view value) {
        return platform::trim(stored(ds, name, value));
    };
    // Built as "XLgr, Nro[, XCpl] - XBairro - XMun - UF - CEP: cep", then a CR and " Fone: fone".
    // Fax, site and email are added only when non-blank, the last two each on a line of its own.
    std::string endereco = campo("XLgr", end.xLgr) + ", " + campo("Nro", end.nro);
    const std::string xCpl = campo("XCpl", end.xCpl);
    if (!xCpl.empty())
        endereco += ", " + xCpl;
    endereco += " - " + campo("XBairro", end.xBairro) + " - " + campo("XMun", xMun) + " - " +
                campo("UF", end.UF) + " - CEP: " + campo("CEP", cep) + kCR + " Fone: " + campo("Fone", fone);
    const std::string fax = platform::trim(danfe.Fax);
    if (!fax.empty())
        endereco += " - FAX: " + FormatarFone(fax, "");
    const std::string site = platform::trim(danfe.Site);
    if (!site.empty())
        endereco += kCR + site;
    const std::string email = platform::trim(danfe.Email);
    if (!email.empty())
        endereco += kCR + email;
    ds.setText("DADOS_ENDERECO", endereco);
    ds.post();
}

void TFisNFeFRClass::CarregaDestinatario()
{
    Dataset &ds = DataSet("Destinatario");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const auto &dest = FNFe->Dest;
    const auto &end = dest.EnderDest;
    using namespace fiscal::FisValidador;

    // A foreign id is printed as given. Otherwise the CNPJ or CPF is formatted.
    const std::string cnpjcpf =
        !dest.idEstrangeiro.empty() ? dest.idEstrangeiro : FormatarCNPJouCPF(dest.CNPJCPF);
    const std::string xMun = CollateBr(end.xMun);

    ds.append();
    ds.setText("CNPJCPF", cnpjcpf);
    ds.setText("IE", dest.IE);
    ds.setText("XNome", dest.xNome);
    ds.setText("XLgr", end.xLgr);
    ds.setText("Nro", end.nro);
    ds.setText("XCpl", end.xCpl);
    ds.setText("XBairro", end.xBairro);
    ds.setText("UF", end.UF);
    ds.setText("XPais", end.xPais);
    ds.setText("CMun", intText(end.cMun));
    ds.setText("CPais", intText(end.cPais));
    ds.setText("XMun", xMun);
    ds.setText("CEP", FormatarCEP(end.CEP));
    ds.setText("Fone", FormatarFone(end.fone, ""));
    ds.setText("Consumidor", "");

    // Reads the row CarregaIdentificacao wrote, so it must run after it. An empty Identificacao
    // leaves Consumidor blank.
    const Dataset &ident = DataSet("Identificacao");
    if (ident.rowCount() > 0 && textOf(ident, 0, "Mod_") == "65") {
        auto campo = [&](std::string_view name, std::string_view value) {
            return platform::trim(stored(ds, name, value));
        };
        const std::string doc = campo("CNPJCPF", cnpjcpf);
        const std::string nome = campo("XNome", dest.xNome);
        std::string consumidor;
        // A foreign id labels the buyer as foreign. A blank document gives the
        // unidentified-consumer text. Otherwise an 11-character raw CNPJCPF is labelled CPF, and
        // any other length is labelled CNPJ.
        if (!dest.idEstrangeiro.empty())
            consumidor = "ESTRANGEIRO: " + doc + " " + nome;
        else if (doc.empty())
            consumidor = "CONSUMIDOR NÃO IDENTIFICADO";
        else
            consumidor = (dest.CNPJCPF.size() == 11 ? "CPF: " : "CNPJ: ") + doc + " " + nome;

        // The street line is added only when there is a street, and the number follows it even
        // when blank.
        const std::string xLgr = campo("XLgr", end.xLgr);
        if (!xLgr.empty())
            consumidor += kCR + xLgr + ", " + campo("Nro", end.nro);
        const std::string xCpl = campo("XCpl", end.xCpl);
        if (!xCpl.empty())
            consumidor += kCR + xCpl;
        // The neighbourhood, city and state line depends on the city alone.
        const std::string mun = campo("XMun", xMun);
        if (!mun.empty())
            consumidor += kCR + campo("XBairro", end.xBairro) + " - " + mun + "/" + campo("UF", end.UF);
        ds.setText("Consumidor", consumidor);
    }
    ds.post();
}

void TFisNFeFRClass::CarregaDadosProdutos()
{
    TFisNFeDANFEClass &danfe = *FDANFEClassOwner;
    // Lets this method run on its own: when Parametros is closed it is loaded first, since the
    // templates read its masks alongside these rows.
    if (!DataSet("Parametros").active())
        CarregaParametros();

    Dataset &ds = DataSet("DadosProdutos");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const fiscal::TNFe &nfe = *FNFe;

    // One row per item, written in the items' order. The index i goes to the owner's builders,
    // which return empty text for an index outside the items.
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const auto &det = nfe.Det[i];
        const auto &prod = det.Prod;
        const auto &icms = det.Imposto.ICMS;

        ds.append();
        ds.setText("ChaveNFe", nfe.infNFe.ID);
        ds.setText("CProd", danfe.ManterCodigo(prod.cEAN, prod.cProd));
        ds.setText("cEAN", prod.cEAN);
        // Each ';' in the description becomes a line break.
        ds.setText("XProd", platform::replaceAll(prod.xProd, ";", kCR));
        ds.setText("VProd", danfe.ManterVprod(money(prod.vProd), money(prod.vDesc)));
        ds.setText("VTotTrib", danfe.ManterdvTotTrib(money(det.Imposto.vTotTrib)));
        ds.setText("infAdProd", danfe.ManterinfAdProd(nfe, i));
        ds.setText("DescricaoProduto", danfe.ManterXProd(nfe, i));
        ds.setText("NCM", prod.NCM);
        ds.setText("EXTIPI", prod.EXTIPI);
        ds.setText("CFOP", prod.CFOP);
        ds.setText("genero", "");
        ds.setText("UCom", prod.uCom);
        ds.setText("cEANTrib", prod.cEANTrib);
        ds.setText("UTrib", prod.uTrib);
        ds.setFloat("QCom", money(prod.qCom));
        ds.setFloat("QTrib", money(prod.qTrib));
        ds.setFloat("VUnCom", prod.vUnCom);
        ds.setFloat("vUnTrib", prod.vUnTrib);
        ds.setText("vFrete", mask(prod.vFrete));
        ds.setText("vSeg", mask(prod.vSeg));
        ds.setText("vOutro", mask(prod.vOutro));

        // Unit, quantity and unit value come from what the row holds (units cut to their size).
        const std::string uCom = stored(ds, "UCom", prod.uCom);
        const std::string uTrib = stored(ds, "UTrib", prod.uTrib);
        const double qCom = money(prod.qCom);
        const double qTrib = money(prod.qTrib);
        const auto comercial = [&] {
            ds.setText("Unidade", uCom);
            ds.setText("Quantidade", danfe.FormatarQuantidade(qCom, true));
            ds.setText("ValorUnitario", danfe.FormatarValorUnitario(prod.vUnCom));
        };
        // Picks commercial, taxable or both units for the unit, quantity and unit value. With
        // iuComercialETributavel, matching units print once as commercial.
        switch (danfe.ImprimeValor) {
        case fiscal::iuComercial:
            comercial();
            break;
        case fiscal::iuTributavel:
            ds.setText("Unidade", uTrib);
            ds.setText("Quantidade", danfe.FormatarQuantidade(qTrib, true));
            ds.setText("ValorUnitario", danfe.FormatarValorUnitario(prod.vUnTrib));
            break;
        case fiscal::iuComercialETributavel:
            // Compares the stored units, so two units that differ only past the field's size print
            // once.
            if (uCom != uTrib) {
                ds.setText("Unidade", danfe.ManterUnidades(uCom, uTrib));
                ds.setText("Quantidade", danfe.ManterQuantidades(qCom, qTrib));
                ds.setText("ValorUnitario", danfe.ManterValoresUnitarios(prod.vUnCom, prod.vUnTrib));
            } else {
                comercial();
            }
            break;
        }

        // ManterVDesc returns the discount value, or its percentage when ImprimeDescPorPercentual
        // is set. It is masked like the other amounts.
        ds.setText("vDesc", mask(danfe.ManterVDesc(prod.vDesc, prod.vUnCom, qCom)));
        ds.setText("ORIGEM", fiscal::OrigToStr(icms.orig));
        ds.setText("CST", danfe.ManterCst(nfe.Emit.CRT, icms.CSOSN, icms.CST));
        ds.setText("vBC", mask(icms.vBC));
        ds.setText("pICMS", mask(icms.pICMS));
        ds.setText("vICMS", mask(icms.vICMS));
        ds.setText("vBcST", mask(icms.vBCST));
        ds.setText("pMVAST", mask(icms.pMVAST));
        ds.setText("pICMSST", mask(icms.pICMSST));
        ds.setText("vICMSST", mask(icms.vICMSST));
        ds.setText("vIPI", mask(det.Imposto.IPI.vIPI));
        ds.setText("pIPI", mask(det.Imposto.IPI.pIPI));
        ds.setText("vISSQN", mask(det.Imposto.ISSQN.vISSQN));
        ds.setText("vBcISSQN", mask(det.Imposto.ISSQN.vBC));
        // Checked sums: vProd 100,00 with vDesc 10,00 gives Valorliquido 90,00. An overflow throws
        // and stops the whole load.
        ds.setText("Valorliquido", mask(menos(prod.vProd, prod.vDesc)));
        ds.setText("ValorAcrescimos", mask(mais(prod.vProd, prod.vOutro)));
        ds.post();
    }
}

void TFisNFeFRClass::CarregaCalculoImposto()
{
    TFisNFeDANFEClass &danfe = *FDANFEClassOwner;
    Dataset &ds = DataSet("CalculoImposto");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    // Always one row when a document is loaded; the totals come from the ICMS total group.
    const auto &tot = FNFe->Total.ICMSTot;

    ds.append();
    ds.setFloat("VBC", money(tot.vBC));
    ds.setFloat("VICMS", money(tot.vICMS));
    ds.setFloat("VBCST", money(tot.vBCST));
    ds.setFloat("VST", money(tot.vST));
    ds.setFloat("VProd", money(tot.vProd));
    ds.setFloat("VFrete", money(tot.vFrete));
    ds.setFloat("VSeg", money(tot.vSeg));
    ds.setFloat("VDesc", money(tot.vDesc));
    ds.setFloat("vICMSDeson", money(tot.vICMSDeson));
    ds.setFloat("VII", money(tot.vII));
    ds.setFloat("VIPI", money(tot.vIPI));
    ds.setFloat("VPIS", money(tot.vPIS));
    ds.setFloat("VCOFINS", money(tot.vCOFINS));
    ds.setFloat("VOutro", money(tot.vOutro));
    ds.setFloat("VNF", money(tot.vNF));
    ds.setFloat("VTotTrib", money(tot.vTotTrib));
    ds.setFloat("VFCP", money(tot.vFCP));
    ds.setFloat("VFCPST", money(tot.vFCPST));
    ds.setFloat("VFCPSTRet", money(tot.vFCPSTRet));
    ds.setFloat("VIPIDevol", money(tot.vIPIDevol));
    // vProd − vDesc − vICMSDeson + vOutro, each step checked. For example, 100 − 10 − 0 + 5 gives
    // 95.
    ds.setFloat("ValorApagar", money(mais(menos(menos(tot.vProd, tot.vDesc), tot.vICMSDeson), tot.vOutro)));
    // The percentage's base (products or invoice total, or a custom value) is chosen by the
    // owner's TributosPercentual.
    ds.setFloat("VTribPerc", danfe.ManterVTribPerc(money(tot.vTotTrib), money(tot.vProd), money(tot.vNF)));
    // Left unset when no source is configured.
    if (!danfe.FonteTributos.empty())
        ds.setText("VTribFonte", "(Fonte: " + danfe.FonteTributos + ")");

    // What the customer handed over is the invoice total plus the change; with a discount the
    // products' total would overstate it.
    const platform::Currency troco = FNFe->pag.vTroco;
    // Only a positive change is shown. For example, vNF 95 with change 5 gives vTotPago 100.
    if (troco > platform::Currency()) {
        ds.setFloat("vTroco", money(troco));
        ds.setFloat("vTotPago", money(mais(tot.vNF, troco)));
    }
    ds.post();
}

void TFisNFeFRClass::CarregaTransportador()
{
    Dataset &ds = DataSet("Transportador");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const auto &transp = FNFe->Transp;
    const auto &t = transp.Transporta;
    bool ok = false;
    // The freight description depends on the layout version, converted from the document's numeric
    // version.
    const fiscal::TnfVersaoDF versao = fiscal::DblToVersaoDF(ok, FNFe->infNFe.GetVersao());

    ds.append();
    ds.setText("ModFrete", fiscal::modFreteToDesStr(transp.modFrete, versao));
    ds.setText("CNPJCPF", fiscal::FisValidador::FormatarCNPJouCPF(t.CNPJCPF));
    ds.setText("XNome", t.xNome);
    ds.setText("IE", t.IE);
    ds.setText("XEnder", t.xEnder);
    ds.setText("UF", t.UF);
    ds.setText("XMun", CollateBr(t.xMun));
    ds.post();
}

void TFisNFeFRClass::CarregaVeiculo()
{
    Dataset &ds = DataSet("Veiculo");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const auto &v = FNFe->Transp.veicTransp;
    // One row, even when the document names no vehicle.
    ds.append();
    ds.setText("PLACA", v.placa);
    ds.setText("UF", v.UF);
    ds.setText("RNTC", v.RNTC);
    ds.post();
}

void TFisNFeFRClass::CarregaVolumes()
{
    Dataset &ds = DataSet("Volumes");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const auto &vols = FNFe->Transp.Vol;
    // One row per volume; no volumes leaves the dataset empty.
    for (int i = 0; i < vols.Count(); ++i) {
        const auto &v = vols[i];
        ds.append();
        ds.setFloat("QVol", v.qVol);
        ds.setText("Esp", v.esp);
        ds.setText("Marca", v.marca);
        ds.setText("NVol", v.nVol);
        ds.setFloat("PesoL", money(v.pesoL));
        ds.setFloat("PesoB", money(v.pesoB));
        ds.post();
    }
}

void TFisNFeFRClass::CarregaDuplicatas()
{
    Dataset &ds = DataSet("Duplicatas");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const fiscal::TNFe &nfe = *FNFe;
    // Invoice shown, cash payment and layout up to 3.10: no instalment rows. The 1e-9 tolerance
    // keeps a stored 3.10 from comparing as just above 3.10.
    if (FDANFEClassOwner->ExibeCampoFatura && nfe.Ide.indPag == fiscal::ipVista &&
        nfe.infNFe.GetVersao() <= 3.10 + 1e-9)
        return;
    for (int i = 0; i < nfe.Cobr.Dup.Count(); ++i) {
        const auto &dup = nfe.Cobr.Dup[i];
        ds.append();
        ds.setText("ChaveNFe", nfe.infNFe.ID);
        ds.setText("NDup", dup.nDup);
        ds.setText("DVenc", fiscal::FisUtil::FormatDateBr(dup.dVenc));
        ds.setFloat("VDup", money(dup.vDup));
        ds.post();
    }
}

void TFisNFeFRClass::CarregaISSQN()
{
    Dataset &ds = DataSet("ISSQN");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const auto &iss = FNFe->Total.ISSQNtot;
    // Always one row when a document is loaded, with all-zero totals when there is no service.
    ds.append();
    ds.setFloat("vSERV", money(iss.vServ));
    ds.setFloat("vBC", money(iss.vBC));
    ds.setFloat("vISS", money(iss.vISS));
    ds.setFloat("vDescIncond", money(iss.vDescIncond));
    ds.setFloat("vISSRet", money(iss.vISSRet));
    ds.post();
}

void TFisNFeFRClass::carregaLocal(Dataset &ds, bool entrega)
{
    recreate(ds);
    if (FNFe == nullptr)
        return;
    // Delivery and pickup are both read through TLocal, so one routine fills either dataset.
    const fiscal::TLocal &local = entrega ? static_cast<const fiscal::TLocal &>(FNFe->Entrega)
                                          : static_cast<const fiscal::TLocal &>(FNFe->Retirada);
    // A place without a CNPJ/CPF leaves the dataset empty, which the template reads as no such
    // place.
    if (local.CNPJCPF.empty())
        return;
    using namespace fiscal::FisValidador;
    ds.append();
    ds.setText("CNPJ", FormatarCNPJouCPF(local.CNPJCPF));
    ds.setText("XLgr", local.xLgr);
    ds.setText("Nro", local.nro);
    ds.setText("XCpl", local.xCpl);
    ds.setText("XBairro", local.xBairro);
    ds.setText("UF", local.UF);
    ds.setText("XNome", local.xNome);
    ds.setText("XPais", local.xPais);
    ds.setText("IE", local.IE);
    ds.setText("CMun", intText(local.cMun));
    ds.setText("XMun", CollateBr(local.xMun));
    ds.setText("CEP", FormatarCEP(local.CEP));
    ds.setText("Fone", FormatarFone(local.fone, ""));
    ds.post();
}

void TFisNFeFRClass::CarregaLocalRetirada()
{
    carregaLocal(DataSet("LocalRetirada"), false);
}

void TFisNFeFRClass::CarregaLocalEntrega()
{
    carregaLocal(DataSet("LocalEntrega"), true);
}

void TFisNFeFRClass::CarregaFatura()
{
    Dataset &ds = DataSet("Fatura");
    recreate(ds);
    // Turning ExibeCampoFatura off leaves the dataset empty.
    if (FNFe == nullptr || !FDANFEClassOwner->ExibeCampoFatura)
        return;
    const fiscal::TNFe &nfe = *FNFe;
    // Layout 4.00 and later; the tolerance keeps a stored 4.00 from reading as just below it.
    const bool v400 = nfe.infNFe.GetVersao() >= 4.00 - 1e-9;
    const auto indPag = nfe.Ide.indPag;
    const auto &fat = nfe.Cobr.Fat;

    // A row with no invoice number and nothing to say about the payment is not printed.
    if (fat.nFat.empty() && (v400 || indPag == fiscal::ipOutras))
        return;

    ds.append();
    ds.setInteger("iForma", static_cast<int>(indPag));
    // From layout 4.00 the caption is fixed. Before it, the payment kind names it: layout 3.10
    // with ipPrazo and no nFat gives one row saying "PAGAMENTO A PRAZO" with no amounts.
    if (v400) {
        ds.setText("Pagamento", "DADOS DA FATURA");
    } else {
        switch (indPag) {
        case fiscal::ipVista:
            ds.setText("Pagamento", "PAGAMENTO À VISTA");
            break;
        case fiscal::ipPrazo:
            ds.setText("Pagamento", "PAGAMENTO A PRAZO");
            break;
        case fiscal::ipOutras:
            ds.setText("Pagamento", "OUTROS");
            break;
        // ipNenhum leaves Pagamento unset.
        case fiscal::ipNenhum:
            break;
        }
    }
    // The amounts are written only with an invoice number.
    if (!fat.nFat.empty()) {
        ds.setText("nFat", fat.nFat);
        ds.setFloat("vOrig", money(fat.vOrig));
        ds.setFloat("vDesc", money(fat.vDesc));
        ds.setFloat("vLiq", money(fat.vLiq));
    }
    ds.post();
}

void TFisNFeFRClass::CarregaPagamento()
{
    Dataset &ds = DataSet("Pagamento");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const auto &pag = FNFe->pag;
    // One row per payment; the card brand is described even for payments without one.
    for (int i = 0; i < pag.Count(); ++i) {
        const auto &p = pag[i];
        ds.append();
        ds.setText("tPag", fiscal::FormaPagamentoToDescricao(p.tPag));
        ds.setFloat("vPag", money(p.vPag));
        // Cash names no acquirer: an empty CNPJ stays empty instead of printing one of zeros.
        ds.setText("CNPJ", p.CNPJ.empty() ? std::string() : fiscal::FisValidador::FormatarCNPJ(p.CNPJ));
        ds.setText("tBand", fiscal::BandeiraCartaoToDescStr(p.tBand));
        ds.setText("cAut", p.cAut);
        ds.post();
    }
}

void TFisNFeFRClass::CarregaInformacoesAdicionais()
{
    TFisNFeDANFEClass &danfe = *FDANFEClassOwner;
    Dataset &ds = DataSet("InformacoesAdicionais");
    recreate(ds);
    if (FNFe == nullptr)
        return;
    const fiscal::TNFe &nfe = *FNFe;
    // The referenced documents first, then the fiscal and taxpayer texts, each produced by the
    // owner's builders.
    std::string texto = danfe.ManterDocreferenciados(nfe) + danfe.ManterInfAdFisco(nfe) +
                        danfe.ManterObsFisco(nfe) + danfe.ManterProcreferenciado(nfe) +
                        danfe.ManterInfContr(nfe) + danfe.ManterInfCompl(nfe);
    // The shop's own closing words seldom end with a separator; the contingency note would be
    // printed glued to their last word.
    const std::string contingencia = danfe.ManterContingencia(nfe);
    // Tests the trimmed end, so trailing blanks after a ';' still count as a separator. For
    // example, "Obrigado" followed by "X;" becomes "Obrigado;X;".
    const std::string antes = platform::trimRight(texto);
    if (!contingencia.empty() && !antes.empty() && antes.back() != ';')
        texto += ';';
    texto += contingencia;
    ds.append();
    // A text of blanks alone counts as empty.
    if (platform::trim(texto).empty()) {
        ds.setText("OBS", "");
        ds.setInteger("LinhasOBS", 0);
    } else {
        std::string obs;
        // Each ';'-separated piece becomes one CRLF-ended line of OBS.
        for (const std::string &linha : fiscal::FisUtil::Split(';', texto))
            obs += linha + kCRLF;
        ds.setText("OBS", obs);
        ds.setInteger("LinhasOBS", 1);
    }
    ds.post();
}

// --- Events and voidings --------------------------------------------------------------------

namespace
{

const char *const kProducao = "PRODUÇÃO";
const char *const kHomologacao = "HOMOLOGAÇÃO - SEM VALOR FISCAL";

// Any value other than production reads as homologation.
std::string ambiente(fiscal::TnfTipoAmbiente tpAmb)
{
    return tpAmb == fiscal::taProducao ? kProducao : kHomologacao;
}

double numberOf(const Dataset &ds, int row, std::string_view field)
{
    // Accepts a double or a 32-bit integer; any other value reads as 0.
    const auto &v = ds.value(row, field);
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (const auto *i = std::get_if<std::int32_t>(&v))
        return *i;
    return 0;
}

// A voiding document that no load has touched: nothing to print.
bool semInutilizacao(const fiscal::TinutNFe &inut)
{
    const fiscal::TRetInutNFe &ret = inut.RetInutNFe;
    // Every identifying field is empty or zero. A voiding with any one of them set counts as
    // loaded.
    return inut.ID.empty() && ret.Id.empty() && ret.nProt.empty() && ret.cStat == 0 && ret.CNPJ.empty() &&
           ret.nNFIni == 0 && ret.nNFFin == 0;
}

} // namespace

void TFisNFeFRClass::CarregaDadosEventos()
{
    // Defined even when no batch is loaded, so the dataset is open and empty.
    defineEventFields();
    if (FEvento == nullptr)
        return;
    Dataset &ds = DataSet("Eventos");
    // One row per event in the batch, in batch order.
    for (int i = 0; i < FEvento->Evento.Count(); ++i) {
        const auto &item = FEvento->Evento[i];
        const fiscal::TInfEvento &evento = item.InfEvento;
        const fiscal::TRetInfEvento &registro = item.RetInfEvento;
        const std::string &chave = evento.chNFe;

        ds.append();
        ds.setText("DescricaoTipoEvento", fiscal::TInfEvento::DescricaoTipoEvento(evento.tpEvento));
        // Cut from the access key at its fixed 1-based positions: model, series and number. MesAno
        // swaps the key's year-and-month pair into month/year.
        ds.setText("Modelo", platform::copy(chave, 21, 2));
        ds.setText("Serie", platform::copy(chave, 23, 3));
        ds.setText("Numero", platform::copy(chave, 26, 9));
        ds.setText("MesAno", platform::copy(chave, 5, 2) + "/" + platform::copy(chave, 3, 2));
        ds.setText("Barras", chave);
        ds.setText("ChaveAcesso", fiscal::FisDFeUtil::FormatarChaveAcesso(chave));
        ds.setInteger("cOrgao", evento.getcOrgao());
        ds.setText("tpAmb", ambiente(evento.tpAmb));
        ds.setDateTime("dhEvento", evento.dhEvento);
        ds.setText("TipoEvento", evento.getTipoEvento());
        ds.setText("DescEvento", evento.getDescEvento());
        ds.setInteger("nSeqEvento", evento.nSeqEvento);
        ds.setText("versaoEvento", evento.versaoEvento);
        ds.setInteger("cStat", registro.cStat);
        ds.setText("xMotivo", registro.xMotivo);
        ds.setText("nProt", registro.nProt);
        ds.setDateTime("dhRegEvento", registro.dhRegEvento);
        // A correction letter gets its conditions and correction text. Every other event gets only
        // its justification.
        if (evento.tpEvento == fiscal::teCCe) {
            // The conditions of use read better one clause a line.
            std::string condicoes = platform::replaceAll(evento.detEvento.xCondUso(), "com: I", "com:\r I");
            ds.setText("xCondUso", platform::replaceAll(condicoes, ";", ";\r"));
            ds.setText("xCorrecao", platform::replaceAll(evento.detEvento.xCorrecao, ";", kCR));
        } else {
            ds.setText("xJust", evento.detEvento.xJust);
        }
        ds.post();
    }
}

void TFisNFeFRClass::CarregaDadosInutilizacao()
{
    // Reloads Parametros because the voiding template reads it too. FNFe may already be null here,
    // giving the no-document row.
    CarregaParametros();
    // Redefined on every load, so rows of an earlier voiding are dropped.
    defineVoidingFields();
    if (FInutilizacao == nullptr)
        return;
    const fiscal::TRetInutNFe &inut = *FInutilizacao;
    Dataset &ds = DataSet("Inutilizacao");
    // The voiding has exactly one row.
    ds.append();
    ds.setText("ID", fiscal::FisUtil::OnlyNumber(inut.Id));
    ds.setText("CNPJ", fiscal::FisValidador::FormatarCNPJ(inut.CNPJ));
    ds.setText("nProt", inut.nProt);
    ds.setInteger("Modelo", inut.Modelo);
    ds.setInteger("Serie", inut.Serie);
    ds.setInteger("Ano", inut.ano);
    ds.setInteger("nNFIni", inut.nNFIni);
    ds.setInteger("nNFFin", inut.nNFFin);
    ds.setText("xJust", inut.xJust);
    ds.setText("versao", inut.versao);
    ds.setText("TpAmb", ambiente(inut.tpAmb));
    ds.setText("verAplic", inut.verAplic);
    ds.setInteger("cStat", inut.cStat);
    ds.setText("xMotivo", inut.xMotivo);
    // Prints the state code as its abbreviation.
    ds.setText("cUF", fiscal::CUFtoUF(inut.cUF));
    ds.setDateTime("dhRecbto", inut.dhRecbto);
    ds.post();
}

// --- Preparation, print, preview and PDF ----------------------------------------------------

void TFisNFeFRClass::carregarModelo(const std::string &Arquivo, const std::string &Descricao)
{
    // Attaches the datasets before the template is loaded, so a load that fails for a blank
    // setting leaves the report holding the datasets.
    SetDataSetsToFrxReport();
    if (platform::trim(Arquivo).empty())
        throw EFisNFeDANFEFR("Caminho do arquivo de impressão " + Descricao + " não assinalado.");
    // A setting ending in ".fr3", in any case, is a path that must exist. Anything else is loaded
    // as template text, named by Descricao.
    if (Arquivo.size() >= 4 && platform::asciiUpper(Arquivo.substr(Arquivo.size() - 4)) == ".FR3") {
        std::error_code ec;
        if (!std::filesystem::exists(Arquivo, ec))
            throw EFisNFeDANFEFR("Caminho do arquivo de impressão " + Descricao + " \"" + Arquivo +
                                 "\" inválido.");
        FfrxReport->loadFromFile(Arquivo);
    } else {
        FfrxReport->loadFromText(Arquivo, "modelo " + Descricao);
    }
}

void TFisNFeFRClass::aplicarConfiguracoes(bool danfe)
{
    const TFisNFeDANFEClass &owner = *FDANFEClassOwner;
    // Copies, dialog, progress and printer come from the owner on every preparation.
    FPrintOptions.Copies = owner.NumCopias();
    FPrintOptions.ShowDialog = owner.MostraSetup;
    // Print mode, sheet and edit lock apply only to the DANFE; events and voidings keep what
    // earlier preparations set.
    if (danfe) {
        FPrintOptions.PrintMode = PrintMode;
        FPrintOptions.PrintOnSheet = PrintOnSheet;
        FPreviewOptions.AllowEdit = false;
    }
    FShowProgress = owner.MostraStatus;
    FPreviewOptions.ShowCaptions = ExibeCaptionButton;
    FPrintOptions.Printer = owner.Impressora;
}

void TFisNFeFRClass::esquecerDocumentoLiberado()
{
    // The document of an earlier print may have left the collection (and memory) since; only a
    // document the collection still holds may be read again.
    if (FNFe == nullptr)
        return;
    // Compares addresses, not contents. A document the collection still holds is kept, and without
    // the FisNFe component the document is always forgotten.
    if (TFisNFe *fisNFe = FDANFEClassOwner->FisNFe()) {
        const TNotasFiscais &notas = fisNFe->NotasFiscais();
        for (int i = 0; i < notas.Count(); ++i)
            if (&notas.Items(i).NFe() == FNFe)
                return;
    }
    FNFe = nullptr;
}

bool TFisNFeFRClass::preparar(bool limparPaginas)
{
    // Re-arms the fixed-part decision, so each preparation judges its own document.
    FPartesFixasDecididas = false;
    return FfrxReport->prepare(limparPaginas);
}

bool TFisNFeFRClass::PrepareReport(const fiscal::TNFe *ANFE)
{
    // Throws for a blank or missing template before any data is loaded.
    carregarModelo(FastFile, "do DANFE");
    aplicarConfiguracoes(true);

    bool resultado = false;
    // A document passed by the caller is printed alone.
    if (ANFE != nullptr) {
        FNFe = ANFE;
        CarregaDadosNFe();
        resultado = preparar(true);
    } else {
        TFisNFe *fisNFe = FDANFEClassOwner->FisNFe();
        if (fisNFe == nullptr)
            throw EFisNFeDANFEFR("Propriedade FisNFe não assinalada.");
        TNotasFiscais &notas = fisNFe->NotasFiscais();
        // Each document of the collection is loaded in turn. The first preparation clears the
        // pages and later ones add to them, so the result is that of the last. An empty collection
        // returns false and leaves FNFe as it was.
        for (int i = 0; i < notas.Count(); ++i) {
            FNFe = &notas.Items(i).NFe();
            CarregaDadosNFe();
            resultado = preparar(i == 0);
        }
    }

    // Margins apply only when the last loaded document is model 55.
    if (FNFe != nullptr && FNFe->Ide.modelo == 55) {
        // Centimetres in the settings, hundredths of a millimetre on the page.
        const TFisNFeDANFEClass &owner = *FDANFEClassOwner;
        // 1 cm is 1000 hundredths of a millimetre: 0.8 gives 800. The value is rounded to the
        // nearest unit.
        const auto unidades = [](double cm) { return static_cast<int>(std::lround(cm * 1000)); };
        for (auto &page : FfrxReport->preparedPages()) {
            // A margin of 0 or less keeps the template's own.
            if (owner.MargemSuperior > 0)
                page.marginTop = unidades(owner.MargemSuperior);
            if (owner.MargemInferior > 0)
                page.marginBottom = unidades(owner.MargemInferior);
            if (owner.MargemEsquerda > 0)
                page.marginLeft = unidades(owner.MargemEsquerda);
            if (owner.MargemDireita > 0)
                page.marginRight = unidades(owner.MargemDireita);
        }
    }
    return resultado;
}

bool TFisNFeFRClass::PrepareReportEvento()
{
    carregarModelo(FastFileEvento, "do EVENTO");
    aplicarConfiguracoes(false);

    TFisNFe *fisNFe = FDANFEClassOwner->FisNFe();
    if (fisNFe == nullptr)
        throw EFisNFeDANFEFR("Propriedade FisNFe não assinalada.");
    // A batch with no event would print an empty report as if something had been registered.
    if (fisNFe->EventoNFe().Evento.Count() == 0)
        throw EFisNFeDANFEFR("Evento não foi assinalado.");
    // Drops a document the collection no longer holds before FEvento is set, so the hook never
    // reads freed memory.
    esquecerDocumentoLiberado();
    FEvento = &fisNFe->EventoNFe();
    CarregaDadosEventos();

    TNotasFiscais &notas = fisNFe->NotasFiscais();
    // With a document in the collection, the first one is loaded as well and the template is told
    // so through PossuiNFe.
    if (notas.Count() > 0) {
        FfrxReport->setVariable("PossuiNFe", "'S'");
        FNFe = &notas.Items(0).NFe();
        CarregaDadosNFe();
    }
    return preparar(true);
}

bool TFisNFeFRClass::PrepareReportInutilizacao()
{
    carregarModelo(FastFileInutilizacao, "de INUTILIZAÇÃO");
    aplicarConfiguracoes(false);

    TFisNFe *fisNFe = FDANFEClassOwner->FisNFe();
    if (fisNFe == nullptr)
        throw EFisNFeDANFEFR("Propriedade FisNFe não assinalada.");
    if (semInutilizacao(fisNFe->InutNFe()))
        throw EFisNFeDANFEFR("INUTILIZAÇÃO não foi assinalada.");
    // Same reason as for events: a stale document would otherwise reach the before-print hook.
    esquecerDocumentoLiberado();
    // Only the return part of the voiding is read.
    FInutilizacao = &fisNFe->InutNFe().RetInutNFe;
    CarregaDadosInutilizacao();
    return preparar(true);
}

void TFisNFeFRClass::frxReportPreview(platform::report::PreviewOptions &Preview) const
{
    // The preview's title-bar buttons follow BorderIcon.
    Preview.minimizeButton = BorderIcon.count(biMinimize) > 0;
    Preview.maximizeButton = BorderIcon.count(biMaximize) > 0;
    Preview.buttonCaptions = FPreviewOptions.ShowCaptions;
}

void TFisNFeFRClass::mostrarOuImprimir(const std::string &Trabalho)
{
    platform::report::PrintOptions opcoes;
    opcoes.printer = FPrintOptions.Printer;
    opcoes.copies = FPrintOptions.Copies;
    opcoes.jobName = Trabalho;
    opcoes.showDialog = FPrintOptions.ShowDialog;
    // MostraPreview chooses preview or direct print; both use the same printer, copies, job name
    // and dialog settings.
    if (FDANFEClassOwner->MostraPreview) {
        platform::report::PreviewOptions aparencia;
        frxReportPreview(aparencia);
        platform::report::previewPages(FfrxReport->preparedPages(), opcoes, aparencia);
    } else {
        platform::report::printPages(FfrxReport->preparedPages(), opcoes);
    }
}

void TFisNFeFRClass::MostrarPreparado(const std::string &Trabalho)
{
    // Nothing happens when no pages were prepared.
    if (!FfrxReport->preparedPages().empty())
        mostrarOuImprimir(Trabalho);
}

void TFisNFeFRClass::ImprimirDANFE(const fiscal::TNFe *ANFE)
{
    if (PrepareReport(ANFE))
        mostrarOuImprimir("DANFE");
}

void TFisNFeFRClass::ImprimirDANFEResumido(const fiscal::TNFe *ANFE)
{
    // The condensed request prints the same report as the full one.
    ImprimirDANFE(ANFE);
}

void TFisNFeFRClass::ImprimirEVENTO(const fiscal::TNFe *)
{
    // Preview or print only when preparation produced a report.
    if (PrepareReportEvento())
        mostrarOuImprimir("Evento");
}

void TFisNFeFRClass::ImprimirINUTILIZACAO(const fiscal::TNFe *)
{
    if (PrepareReportInutilizacao())
        mostrarOuImprimir("Inutilização");
}

void TFisNFeFRClass::exportarPDF(const std::string &Titulo, const std::string &Arquivo,
                                 bool semFontesNemFundo)
{
    const TFisNFeDANFEClass &owner = *FDANFEClassOwner;
    TfrxPDFExport &pdf = FfrxPDFExport;
    // The product name fills every author field. The title also serves as subject and keywords.
    pdf.Author = owner.Sistema;
    pdf.Creator = owner.Sistema;
    pdf.Producer = owner.Sistema;
    pdf.Title = Titulo;
    pdf.Subject = Titulo;
    pdf.Keywords = Titulo;
    // Clears both flags on the export itself, so they stay off for every later export of this
    // module.
    if (semFontesNemFundo) {
        pdf.EmbeddedFonts = false;
        pdf.Background = false;
    }
    // Restores the dialog flag when the function leaves, including when directory creation or the
    // export throws.
    struct RestauraDialogo {
        TfrxPDFExport &pdf;
        bool antes;
        ~RestauraDialogo() { pdf.ShowDialog = antes; }
    } restaura{pdf, pdf.ShowDialog};
    pdf.ShowDialog = false;

    // The folder is PathPDF with a trailing delimiter, and it is created when missing.
    pdf.FileName = fiscal::FisUtil::PathWithDelim(FDANFEClassOwner->PathPDF()) + Arquivo;
    const std::filesystem::path pasta = std::filesystem::path(pdf.FileName).parent_path();
    if (!pasta.empty())
        std::filesystem::create_directories(pasta);
    platform::report::exportPdf(FfrxReport->preparedPages(), pdf.FileName, {pdf.Title, pdf.Creator});
}

void TFisNFeFRClass::ImprimirDANFEPDF(const fiscal::TNFe *ANFE)
{
    // Clears the name when nothing was prepared, so the component's ArquivoPDF becomes empty
    // rather than naming an old file.
    if (!PrepareReport(ANFE)) {
        FfrxPDFExport.FileName.clear();
        return;
    }
    // Named from the digits of the last loaded document's Id plus "-nfe.pdf". After a collection,
    // that is the collection's last document.
    exportarPDF("Nota Fiscal Eletrônica", fiscal::FisUtil::OnlyNumber(FNFe->infNFe.ID) + "-nfe.pdf", true);
}

void TFisNFeFRClass::ImprimirEVENTOPDF(const fiscal::TNFe *)
{
    if (!PrepareReportEvento()) {
        FfrxPDFExport.FileName.clear();
        return;
    }
    // Digits only, as for the other exports: the Id comes from the file and must never add a
    // folder to the name.
    exportarPDF("Eventos Nota Fiscal Eletrônica",
                fiscal::FisUtil::OnlyNumber(FEvento->Evento[0].InfEvento.id) + "-procEventoNFe.pdf", false);
}

void TFisNFeFRClass::ImprimirINUTILIZACAOPDF(const fiscal::TNFe *)
{
    // Same clearing as for the DANFE.
    if (!PrepareReportInutilizacao()) {
        FfrxPDFExport.FileName.clear();
        return;
    }
    // Named from the digits of the voiding's Id.
    exportarPDF("Inutilização de Numeração",
                fiscal::FisUtil::OnlyNumber(FInutilizacao->Id) + "-procInutNFe.pdf", false);
}

platform::report::Report *TFisNFeFRClass::GetPreparedReport()
{
    // A blank template gives null without throwing; a template that fails to load still throws.
    if (!platform::trim(FastFile).empty() && PrepareReport(nullptr))
        return FfrxReport.get();
    return nullptr;
}

platform::report::Report *TFisNFeFRClass::GetPreparedReportEvento()
{
    // Same rule for the event template.
    if (!platform::trim(FastFileEvento).empty() && PrepareReportEvento())
        return FfrxReport.get();
    return nullptr;
}

platform::report::Report *TFisNFeFRClass::GetPreparedReportInutilizacao()
{
    // Same rule for the voiding template.
    if (!platform::trim(FastFileInutilizacao).empty() && PrepareReportInutilizacao())
        return FfrxReport.get();
    return nullptr;
}

void TFisNFeFRClass::PintarQRCode(const std::string &QRCodeData, QImage &APict)
{
    // Replaces the picture with the QR code of the given text.
    APict = platform::report::qrCodeImage(QRCodeData);
}

void TFisNFeFRClass::frxReportBeforePrint(platform::report::ReportObject &Sender)
{
    // Without a document, no fixed part is changed and no QR code is painted.
    if (FNFe == nullptr)
        return;
    // Which fixed parts show depends on the document and its datasets, never on the object about
    // to print: decided on the first object of each preparation.
    if (!FPartesFixasDecididas) {
        FPartesFixasDecididas = true;
        decidirPartesFixas();
    }
    // Only a model 65 print paints the QR code, and only into the picture object named ImgQrCode.
    if (FNFe->Ide.modelo == 65 && Sender.kind == platform::report::ObjectKind::Picture &&
        Sender.name == "ImgQrCode")
        PintarQRCode(qrCodeText(), Sender.picture);
}

void TFisNFeFRClass::decidirPartesFixas()
{
    platform::report::Report &report = *FfrxReport;
    const Dataset &parametros = DataSet("Parametros");
    // The logo shows only when Parametros has a non-empty Imagem.
    const bool temImagem = parametros.rowCount() > 0 && !textOf(parametros, 0, "Imagem").empty();
    // The logo follows the band that carries it.
    const auto mostrarComLogo = [&](const char *faixa) {
        // A template without the band leaves both the band and the logo as designed.
        platform::report::ReportObject *objeto = report.findObject(faixa);
        if (objeto == nullptr)
            return;
        objeto->visible = temImagem;
        if (platform::report::ReportObject *logo = report.findObject("ImgLogo"))
            logo->visible = objeto->visible;
    };
    const auto mostrar = [&](const char *nome, bool visivel) {
        if (platform::report::ReportObject *objeto = report.findObject(nome))
            objeto->visible = visivel;
    };

    // Model 55 changes only the simplified print's header; other prints keep the template's fixed
    // parts.
    if (FNFe->Ide.modelo == 55) {
        if (FNFe->Ide.tpImp == fiscal::tiSimplificado)
            mostrarComLogo("PageHeader1");
        return;
    }
    if (FNFe->Ide.modelo != 65)
        return;

    mostrarComLogo("ReportTitle1");
    // The contingency or protocol value shows only when it has text.
    mostrar("Memo25", parametros.rowCount() > 0 && !textOf(parametros, 0, "Contingencia_Valor").empty());
    const Dataset &imposto = DataSet("CalculoImposto");
    // The tax line shows only for totals above zero.
    mostrar("ValorTributos", imposto.rowCount() > 0 && numberOf(imposto, 0, "VTotTrib") > 0);
    // Both contingency parts show for any emission type other than normal.
    const bool contingencia = FNFe->Ide.tpEmis != fiscal::teNormal;
    mostrar("ChildContingenciaCabecalho", contingencia);
    mostrar("ChildContingenciaIdentificacao", contingencia);
}

} // namespace danfe
