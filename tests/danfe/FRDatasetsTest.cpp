/*
 * Pins the contract between the data module of TFisNFeDANFEFR and the report templates. It checks
 * the name, order, type and size of every dataset field, the fields defined when events and
 * voiding are loaded, the order in which datasets reach the report, the owner check, text cut to
 * field size, and the component settings kept in the data module. describe turns each field
 * definition into the compact "name T60" form used by the contract table, so a dataset's fields
 * compare as a vector of strings. Each test creates its own TFisNFeDANFEFR.
 */
#include "danfe/EFisNFeException.h"
#include "danfe/TFisNFeDANFEFR.h"
#include "danfe/TFisNFeFRClass.h"

#include "fiscal/TFisComponent.h"
#include "fiscal/nfNFe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace danfe;
using platform::report::Dataset;
using platform::report::FieldType;

namespace
{

// The templates in the shops were written against exactly these names, types and sizes:
// "T60" a text of 60 characters, "F" float, "I" integer, "D" date-time, "B" blob, "G" graphic.
struct Contract {
    const char *dataset;
    std::vector<std::string> fields;
};

// Built once, on first call, as a function-local static. Entries follow the module's dataset
// creation order, which differs from the order the report receives them (Parametros and Duplicatas
// come later there).
const std::vector<Contract> &contract()
{
    static const std::vector<Contract> c = {
        {"Identificacao",
         {"Id T44",
          "Versao F",
          "Chave T60",
          "cUF T2",
          "cNF T9",
          "NatOp T60",
          "IndPag T1",
          "Mod_ T2",
          "Serie T3",
          "NNF T11",
          "DEmi T19",
          "DSaiEnt T10",
          "TpNF T1",
          "CMunFG T7",
          "TpImp T1",
          "TpEmis T1",
          "CDV T1",
          "TpAmb T1",
          "FinNFe T1",
          "ProcEmi T1",
          "VerProc T6",
          "HoraSaida T10",
          "MensagemFiscal T200",
          "URL T1000"}},
        {"Emitente", {"CNPJ T18", "XNome T60",   "XFant T60", "XLgr T60",      "Nro T60",
                      "XCpl T60", "XBairro T60", "CMun T7",   "XMun T60",      "UF T2",
                      "CEP T9",   "CPais T4",    "XPais T60", "Fone T15",      "IE T15",
                      "IM T15",   "IEST T15",    "CRT T1",    "DESCR_CST T30", "DADOS_ENDERECO T1000"}},
        {"Destinatario",
         {"CNPJCPF T18", "XNome T60", "XLgr T60", "Nro T60", "XCpl T60", "XBairro T60", "CMun T7", "XMun T60",
          "UF T2", "CEP T9", "CPais T4", "XPais T60", "Fone T15", "IE T18", "Consumidor T150"}},
        {"DadosProdutos",
         {"CProd T60",
          "cEAN T60",
          "XProd T120",
          "infAdProd T1000",
          "NCM T9",
          "EXTIPI T8",
          "genero T8",
          "CFOP T4",
          "UCom T6",
          "QCom F",
          "VUnCom F",
          "VProd T22",
          "cEANTrib T60",
          "UTrib T6",
          "QTrib F",
          "vUnTrib F",
          "vFrete T22",
          "vOutro T22",
          "vSeg T22",
          "vDesc T22",
          "ORIGEM T1",
          "CST T3",
          "vBC T22",
          "pICMS T18",
          "vICMS T22",
          "vIPI T22",
          "pIPI T18",
          "VTotTrib T22",
          "ChaveNFe T50",
          "vISSQN T22",
          "vBcISSQN T22",
          "vBcST T22",
          "pMVAST T18",
          "pICMSST T18",
          "vICMSST T22",
          "nLote T20",
          "qLote F",
          "dFab D",
          "dVal D",
          "DescricaoProduto T2000",
          "Unidade T14",
          "Quantidade T50",
          "ValorUnitario T50",
          "Valorliquido T22",
          "ValorAcrescimos T22"}},
        {"Parametros",
         {"poscanhoto T1",
          "ResumoCanhoto T200",
          "Mensagem0 T60",
          "Imagem T256",
          "Sistema T300",
          "Usuario T60",
          "Fax T60",
          "Site T60",
          "Email T60",
          "Desconto T60",
          "TotalLiquido T60",
          "ChaveAcesso_Descricao T90",
          "Contingencia_ID T36",
          "Contingencia_Descricao T60",
          "Contingencia_Valor T60",
          "LinhasPorPagina I",
          "LogoExpandido T1",
          "DESCR_CST T30",
          "ConsultaAutenticidade T300",
          "sDisplayFormat T25",
          "iFormato I",
          "Casas_qCom I",
          "Casas_vUnCom I",
          "Mask_qCom T30",
          "Mask_vUnCom T30",
          "LogoCarregado B",
          "QrCodeCarregado G",
          "DescricaoViaEstabelec T30",
          "QtdeItens I",
          "ExpandirDadosAdicionaisAuto T1",
          "ImprimeDescAcrescItem I",
          "nProt T30",
          "dhRecbto D"}},
        {"Duplicatas", {"NDup T60", "DVenc T10", "VDup F", "ChaveNFe T50"}},
        {"CalculoImposto",
         {"VBC F",         "VICMS F",     "VBCST F",         "VST F",        "VProd F",
          "VFrete F",      "VSeg F",      "VDesc F",         "vICMSDeson F", "VII F",
          "VIPI F",        "VPIS F",      "VCOFINS F",       "VOutro F",     "VNF F",
          "VTotTrib F",    "VTribPerc F", "VTribFonte T100", "vTotPago F",   "vTroco F",
          "ValorApagar F", "VFCP F",      "VFCPST F",        "VFCPSTRet F",  "VIPIDevol F"}},
        {"Transportador",
         {"ModFrete T20", "CNPJCPF T18", "XNome T60", "IE T15", "XEnder T60", "XMun T60", "UF T2"}},
        {"Veiculo", {"PLACA T8", "UF T2", "RNTC T20"}},
        {"Volumes", {"QVol F", "Esp T60", "Marca T60", "NVol T60", "PesoL F", "PesoB F"}},
        {"Eventos", {}},
        {"ISSQN", {"vSERV F", "vBC F", "vISS F", "vDescIncond F", "vISSRet F"}},
        {"Fatura", {"iForma I", "Pagamento T20", "nFat T60", "vOrig F", "vDesc F", "vLiq F"}},
        {"LocalRetirada",
         {"CNPJ T18", "XLgr T60", "Nro T60", "XCpl T60", "XBairro T60", "CMun T7", "XMun T60", "UF T2",
          "XNome T60", "CEP T9", "CPais T4", "XPais T60", "Fone T15", "IE T15"}},
        {"LocalEntrega",
         {"CNPJ T18", "XLgr T60", "Nro T60", "XCpl T60", "XBairro T60", "CMun T7", "XMun T60", "UF T2",
          "XNome T60", "CEP T9", "CPais T4", "XPais T60", "Fone T15", "IE T15"}},
        {"InformacoesAdicionais", {"OBS T6900", "LinhasOBS I"}},
        {"Pagamento", {"tPag T50", "vPag F", "vTroco F", "CNPJ T50", "tBand T50", "cAut T20"}},
        {"Inutilizacao", {}},
    };
    return c;
}

// Text fields carry their size; other types carry only a letter. A type outside the switch gives
// "?", which matches no contract entry, so the comparison fails.
std::string describe(const platform::report::FieldDef &f)
{
    switch (f.type) {
    case FieldType::Text:
        return f.name + " T" + std::to_string(f.size);
    case FieldType::Float:
        return f.name + " F";
    case FieldType::Integer:
        return f.name + " I";
    case FieldType::DateTime:
        return f.name + " D";
    case FieldType::Blob:
        return f.name + " B";
    case FieldType::Graphic:
        return f.name + " G";
    }
    return f.name + " ?";
}

class OutroComponente : public fiscal::TFisComponent
{
};

} // namespace

// Compares by index, so a reordered, extra or missing dataset fails just as a changed field does.
TEST(TFisNFeFRClassContrato, EveryDatasetHasExactlyTheTemplatesFieldsInOrder)
{
    TFisNFeDANFEFR danfe;
    const auto &dataSets = danfe.dmDanfe().DataSets();
    // Stops here on a count mismatch, before the loop could index past either list.
    ASSERT_EQ(dataSets.size(), contract().size());
    for (std::size_t i = 0; i < dataSets.size(); ++i) {
        const Contract &c = contract()[i];
        const Dataset &ds = *dataSets[i];
        EXPECT_EQ(ds.name(), c.dataset) << "creation order";
        std::vector<std::string> got;
        for (const auto &f : ds.fields())
            got.push_back(describe(f));
        EXPECT_EQ(got, c.fields) << c.dataset;
    }
}

TEST(TFisNFeFRClassContrato, EventAndVoidingFieldsAreDefinedWhenLoaded)
{
    TFisNFeDANFEFR danfe;
    Dataset &eventos = danfe.dmDanfe().DataSet("Eventos");
    Dataset &inutilizacao = danfe.dmDanfe().DataSet("Inutilizacao");
    const std::vector<std::string> camposEventos = {"DescricaoTipoEvento T150",
                                                    "Modelo T2",
                                                    "Serie T3",
                                                    "Numero T9",
                                                    "MesAno T5",
                                                    "Barras T44",
                                                    "ChaveAcesso T60",
                                                    "cOrgao I",
                                                    "tpAmb T100",
                                                    "dhEvento D",
                                                    "TipoEvento T6",
                                                    "DescEvento T100",
                                                    "nSeqEvento I",
                                                    "versaoEvento T10",
                                                    "cStat I",
                                                    "xMotivo T100",
                                                    "nProt T20",
                                                    "dhRegEvento D",
                                                    "xJust B",
                                                    "xCondUso B",
                                                    "xCorrecao B"};
    const std::vector<std::string> camposInutilizacao = {
        "ID T44",   "CNPJ T20",    "nProt T20", "Modelo I",   "Serie I",   "Ano I",
        "nNFIni I", "nNFFin I",    "xJust T50", "versao T20", "TpAmb T32", "verAplic T20",
        "cStat I",  "xMotivo T50", "cUF T2",    "dhRecbto D"};

    // Defined again on every load: a second load neither doubles the fields nor keeps rows.
    for (int carga = 0; carga < 2; ++carga) {
        // Defining the fields again on each pass is what the loop checks: the field lists stay the
        // same and no row survives.
        danfe.dmDanfe().defineEventFields();
        danfe.dmDanfe().defineVoidingFields();
        std::vector<std::string> got;
        for (const auto &f : eventos.fields())
            got.push_back(describe(f));
        EXPECT_EQ(got, camposEventos);
        got.clear();
        for (const auto &f : inutilizacao.fields())
            got.push_back(describe(f));
        EXPECT_EQ(got, camposInutilizacao);
        // Defining the fields also opens the dataset, which starts closed.
        EXPECT_TRUE(eventos.active());
        EXPECT_EQ(eventos.rowCount(), 0);
        // A row is added at the end of each pass, so the second pass checks that defining the
        // fields again empties the dataset.
        eventos.append();
        eventos.setText("Modelo", "65");
        eventos.post();
    }
}

TEST(TFisNFeFRClassContrato, NewModuleHasEmptyOpenDatasetsExceptEventsAndVoiding)
{
    TFisNFeDANFEFR danfe;
    for (const auto &ds : danfe.dmDanfe().DataSets()) {
        // Events and voiding have no fields until they are defined, so only they start closed;
        // every dataset starts with no rows.
        const bool semCampos = ds->name() == "Eventos" || ds->name() == "Inutilizacao";
        EXPECT_EQ(ds->active(), !semCampos) << ds->name();
        EXPECT_EQ(ds->rowCount(), 0) << ds->name();
    }
    // Names reach the module in any letter case, as the templates write them.
    EXPECT_EQ(&danfe.dmDanfe().DataSet("calculoimposto"), &danfe.dmDanfe().DataSet("CalculoImposto"));
}

TEST(TFisNFeFRClassContrato, ReportReceivesTheEighteenDatasetsInTemplateOrder)
{
    TFisNFeDANFEFR danfe;
    auto &report = danfe.dmDanfe().frxReport();
    // A dataset already on the report must be gone after SetDataSetsToFrxReport, and the two calls
    // must not list any dataset twice.
    platform::report::Dataset alheio("Alheio");
    report.addDataset(alheio);

    danfe.dmDanfe().SetDataSetsToFrxReport();
    danfe.dmDanfe().SetDataSetsToFrxReport();

    std::vector<std::string> nomes;
    for (const Dataset *ds : report.datasets())
        nomes.push_back(ds->name());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Identificacao", "Emitente", "Destinatario", "DadosProdutos",
                                               "CalculoImposto", "Transportador", "Veiculo", "Volumes",
                                               "Eventos", "ISSQN", "Fatura", "LocalRetirada", "LocalEntrega",
                                               "InformacoesAdicionais", "Pagamento", "Parametros",
                                               "Duplicatas", "Inutilizacao"}));
    // After the datasets are set, the report's print handler is expected under this name.
    EXPECT_EQ(danfe.dmDanfe().OnReportPrint(), "frxReportOnReportPrint");
}

TEST(TFisNFeFRClassContrato, OwnerMustBeAnNFeDanfeComponent)
{
    OutroComponente outro;
    // A component of another type and a null owner are both rejected with the same message.
    for (fiscal::TFisComponent *owner :
         {static_cast<fiscal::TFisComponent *>(&outro), static_cast<fiscal::TFisComponent *>(nullptr)}) {
        try {
            // Only the constructor can raise here, so reaching the next line means the check did
            // not run.
            TFisNFeFRClass dm(owner);
            ADD_FAILURE() << "no exception";
        } catch (const EFisNFeException &e) {
            EXPECT_STREQ(e.what(), "AOwner deve ser do tipo TFisDFeDANFeReport");
        }
    }
}

TEST(TFisNFeFRClassContrato, LongTextReachesTheTemplateCutToItsField)
{
    TFisNFeDANFEFR danfe;
    fiscal::TNFe nfe;
    // 70 characters, accented ones among them: cut by characters, never inside one.
    nfe.Emit.EnderEmit.xLgr = "AVENIDA PRESIDENTE JUSCELINO KUBITSCHEK DE OLIVEIRA ÁÉÍÓÚ 1234567890AB";
    danfe.dmDanfe().setNFe(&nfe);
    // CarregaEmitente fills one Emitente row from the linked NFe. XLgr is T60, so the 70
    // characters are cut to the first 60, with the five accented letters counting once each.
    danfe.dmDanfe().CarregaEmitente();
    const Dataset &ds = danfe.dmDanfe().DataSet("Emitente");
    ASSERT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(std::get<std::string>(ds.value(0, "XLgr")),
              "AVENIDA PRESIDENTE JUSCELINO KUBITSCHEK DE OLIVEIRA ÁÉÍÓÚ 12");
}

TEST(TFisNFeDANFEFR, NewComponentDefaults)
{
    TFisNFeDANFEFR danfe;
    EXPECT_EQ(danfe.EspessuraBorda, 1);
    EXPECT_EQ(danfe.MarcaDaguaMSG, "");
    EXPECT_FALSE(danfe.ExpandirDadosAdicionaisAuto);
    EXPECT_EQ(danfe.FastFile(), "");
    EXPECT_EQ(danfe.FastFileEvento(), "");
    EXPECT_EQ(danfe.FastFileInutilizacao(), "");
    EXPECT_EQ(danfe.PrintMode(), pmDefault);
    EXPECT_EQ(danfe.PrintOnSheet(), 0);
    // A new component shows the system menu, minimize and maximize icons, without the caption
    // button.
    EXPECT_EQ(danfe.BorderIcon(), (TBorderIcons{biSystemMenu, biMinimize, biMaximize}));
    EXPECT_FALSE(danfe.ExibeCaptionButton());
    EXPECT_TRUE(danfe.IncorporarFontesPdf());
    EXPECT_TRUE(danfe.IncorporarBackgroundPdf());
    // The data module points back to its owning component and starts without an NFe.
    EXPECT_EQ(&danfe.dmDanfe().DANFEClassOwner(), &danfe);
    EXPECT_EQ(danfe.dmDanfe().NFe(), nullptr);
}

TEST(TFisNFeDANFEFR, SettingsLiveInTheDataModule)
{
    TFisNFeDANFEFR danfe;
    // Each setter writes through to the matching field of the data module, which the checks below
    // read directly.
    danfe.setFastFile("report/DANFeNFCe2.fr3");
    danfe.setFastFileEvento("report/EVENTOS.fr3");
    danfe.setFastFileInutilizacao("report/INUTILIZACAO.fr3");
    danfe.setPrintMode(pmScale);
    danfe.setPrintOnSheet(2);
    danfe.setBorderIcon({biSystemMenu});
    danfe.setExibeCaptionButton(true);
    const TFisNFeFRClass &dm = danfe.dmDanfe();
    EXPECT_EQ(dm.FastFile, "report/DANFeNFCe2.fr3");
    EXPECT_EQ(dm.FastFileEvento, "report/EVENTOS.fr3");
    EXPECT_EQ(dm.FastFileInutilizacao, "report/INUTILIZACAO.fr3");
    EXPECT_EQ(dm.PrintMode, pmScale);
    EXPECT_EQ(dm.PrintOnSheet, 2);
    EXPECT_EQ(dm.BorderIcon, TBorderIcons{biSystemMenu});
    EXPECT_TRUE(dm.ExibeCaptionButton);
}

// The PDF export takes these flags when the module is created. Changing them later updates the
// component's getters but leaves the export as it was.
TEST(TFisNFeDANFEFR, PdfInclusionFlagsReachTheExportOnlyAtCreation)
{
    TFisNFeDANFEFR danfe;
    EXPECT_TRUE(danfe.dmDanfe().frxPDFExport().EmbeddedFonts);
    EXPECT_TRUE(danfe.dmDanfe().frxPDFExport().Background);
    EXPECT_EQ(danfe.dmDanfe().frxPDFExport().Subject, "Exportando DANFE para PDF");

    danfe.setIncorporarFontesPdf(false);
    danfe.setIncorporarBackgroundPdf(false);
    EXPECT_FALSE(danfe.IncorporarFontesPdf());
    EXPECT_FALSE(danfe.IncorporarBackgroundPdf());
    EXPECT_TRUE(danfe.dmDanfe().frxPDFExport().EmbeddedFonts);
    EXPECT_TRUE(danfe.dmDanfe().frxPDFExport().Background);
}
