/*
 * Converts the fiscal enumerations to and from the short texts that the document layouts use. Each
 * enumeration has a constant table of rows that pairs a value with its code, and sometimes with a
 * description or extra columns. The ToStr functions hand a table and a value to the codetable
 * helpers to read one column for that value. The StrTo functions hand a table and a text to those
 * helpers to find the value, and report the outcome through ok. The ICMS CST and CSOSN tables
 * carry several text columns, so one situation can be written, read and tagged with different
 * texts; event types instead go through a flat array of codes searched by position, and schema
 * names are rebuilt from file names and throw when unknown.
 */
#include "fiscal/nfConversao.h"

#include "platform/Exception.h"

namespace fiscal
{

namespace
{

using codetable::Code;
using codetable::codeOf;
using codetable::CodeRow;
using codetable::descriptionOf;
using codetable::NameRow;
using codetable::valueOfCode;

// Copies the code column of a row table into a fixed array in row order, so entry i of the result
// is the code of row i, and a row with no code gives an empty view. N is deduced from the table,
// so the result always has exactly one entry per row, and being constexpr it can fill a constinit
// array.
template <typename Row, std::size_t N> constexpr std::array<std::string_view, N> codesOf(const Row (&rows)[N])
{
    std::array<std::string_view, N> codes{};
    for (std::size_t i = 0; i < N; ++i)
        codes[i] = rows[i].code.value_or(std::string_view{});
    return codes;
}

// Pairs a numeric state code with its two-letter abbreviation, for CUFtoUF.
struct UFRow {
    // Numeric code compared against the argument of CUFtoUF.
    std::int32_t code;
    std::string_view uf;
};

// The rows are not ordered by code, so CUFtoUF has to scan them. Each code appears once. For
// example, 35 finds "SP", while 99 matches no row.
constexpr UFRow ufRows[] = {
    {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
    {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
    {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
    {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"},
};

// ---------------------------------------------------------------------------------------------

constexpr NameRow<TnfTipoCampo> tipoCampoRows[] = {
    FISCAL_ROW(tcStr),     FISCAL_ROW(tcInt),     FISCAL_ROW(tcDat),       FISCAL_ROW(tcDatHor),
    FISCAL_ROW(tcEsp),     FISCAL_ROW(tcDe2),     FISCAL_ROW(tcDe3),       FISCAL_ROW(tcDe4),
    FISCAL_ROW(tcDe10),    FISCAL_ROW(tcHor),     FISCAL_ROW(tcDe6),       FISCAL_ROW(tcDatCFe),
    FISCAL_ROW(tcHorCFe),  FISCAL_ROW(tcDatVcto), FISCAL_ROW(tcDatHorCFe), FISCAL_ROW(tcBoolStr),
    FISCAL_ROW(tcStrOrig), FISCAL_ROW(tcNumStr),
};

// ---------------------------------------------------------------------------------------------

constexpr CodeRow<TnfFormaPagamento> formaPagamentoRows[] = {
    FISCAL_ROW(fpDinheiro, "01", "Dinheiro"),
    FISCAL_ROW(fpCheque, "02", "Cheque"),
    FISCAL_ROW(fpCartaoCredito, "03", "Cartão de Crédito"),
    FISCAL_ROW(fpCartaoDebito, "04", "Cartão de Débito"),
    FISCAL_ROW(fpCreditoLoja, "05", "Crédito Loja"),
    FISCAL_ROW(fpValeAlimentacao, "10", "Vale Alimentação"),
    FISCAL_ROW(fpValeRefeicao, "11", "Vale Refeição"),
    FISCAL_ROW(fpValePresente, "12", "Vale Presente"),
    FISCAL_ROW(fpValeCombustivel, "13", "Vale Combustível"),
    FISCAL_ROW(fpDuplicataMercantil, "14", "Duplicata Mercantil"),
    FISCAL_ROW(fpBoletoBancario, "15", "Boleto Bancário"),
    FISCAL_ROW(fpSemPagamento, "90", "Sem Pagamento"),
    FISCAL_ROW(fpOutro, "99", "Outro"),
};

// The brand names are printed as they stand: "AmericanExpress" has no blank, "Diners Club" has.
constexpr CodeRow<TnfBandeiraCartao> bandeiraCartaoRows[] = {
    FISCAL_ROW(bcVisa, "01", "Visa"),
    FISCAL_ROW(bcMasterCard, "02", "MasterCard"),
    FISCAL_ROW(bcAmericanExpress, "03", "AmericanExpress"),
    FISCAL_ROW(bcSorocred, "04", "Sorocred"),
    FISCAL_ROW(bcDinersClub, "05", "Diners Club"),
    FISCAL_ROW(bcElo, "06", "Elo"),
    FISCAL_ROW(bcHipercard, "07", "Hipercard"),
    FISCAL_ROW(bcAura, "08", "Aura"),
    FISCAL_ROW(bcCabal, "09", "Cabal"),
    FISCAL_ROW(bcOutros, "99", "Outros"),
};

// tiNaoInformado has the empty text as its code rather than none, so writing it gives an empty
// string.
constexpr CodeRow<TtpIntegra> tpIntegraRows[] = {
    FISCAL_ROW(tiNaoInformado, ""),
    FISCAL_ROW(tiPagIntegrado, "1"),
    FISCAL_ROW(tiPagNaoIntegrado, "2"),
};

// ipNenhum, with the empty code, is listed after the three numbered indicators 0 to 2.
constexpr CodeRow<TnfIndicadorPagamento> indPagRows[] = {
    FISCAL_ROW(ipVista, "0"),
    FISCAL_ROW(ipPrazo, "1"),
    FISCAL_ROW(ipOutras, "2"),
    FISCAL_ROW(ipNenhum, ""),
};

// ---------------------------------------------------------------------------------------------

constexpr CodeRow<TnfTipoAmbiente> tpAmbRows[] = {
    FISCAL_ROW(taProducao, "1"),
    FISCAL_ROW(taHomologacao, "2"),
};

// Codes 1 to 9, one per emission type, in row order.
constexpr CodeRow<TnfTipoEmissao> tpEmisRows[] = {
    FISCAL_ROW(teNormal, "1"), FISCAL_ROW(teContingencia, "2"), FISCAL_ROW(teSCAN, "3"),
    FISCAL_ROW(teDPEC, "4"),   FISCAL_ROW(teFSDA, "5"),         FISCAL_ROW(teSVCAN, "6"),
    FISCAL_ROW(teSVCRS, "7"),  FISCAL_ROW(teSVCSP, "8"),        FISCAL_ROW(teOffLine, "9"),
};

// The six print types use codes 0 to 5 in row order, with tiSemGeracao as 0.
constexpr CodeRow<TnfTipoImpressao> tpImpRows[] = {
    FISCAL_ROW(tiSemGeracao, "0"),   FISCAL_ROW(tiRetrato, "1"), FISCAL_ROW(tiPaisagem, "2"),
    FISCAL_ROW(tiSimplificado, "3"), FISCAL_ROW(tiNFCe, "4"),    FISCAL_ROW(tiMsgEletronica, "5"),
};

// Codes 0 to 3 in row order.
constexpr CodeRow<TnfProcessoEmissao> procEmiRows[] = {
    FISCAL_ROW(peAplicativoContribuinte, "0"),
    FISCAL_ROW(peAvulsaFisco, "1"),
    FISCAL_ROW(peAvulsaContribuinte, "2"),
    FISCAL_ROW(peContribuinteAplicativoFisco, "3"),
};

constexpr CodeRow<TnfTipoNFe> tpNFRows[] = {
    FISCAL_ROW(tnEntrada, "0"),
    FISCAL_ROW(tnSaida, "1"),
};

constexpr CodeRow<TnfDestinoOperacao> destinoOperacaoRows[] = {
    FISCAL_ROW(doInterna, "1"),
    FISCAL_ROW(doInterestadual, "2"),
    FISCAL_ROW(doExterior, "3"),
};

constexpr CodeRow<TnfConsumidorFinal> consumidorFinalRows[] = {
    FISCAL_ROW(cfNao, "0"),
    FISCAL_ROW(cfConsumidorFinal, "1"),
};

// Codes run 0 to 5 and then jump to 9 for pcOutros, so a text such as "6" matches no row.
constexpr CodeRow<TnfPresencaComprador> presencaCompradorRows[] = {
    FISCAL_ROW(pcNao, "0"),
    FISCAL_ROW(pcPresencial, "1"),
    FISCAL_ROW(pcInternet, "2"),
    FISCAL_ROW(pcTeleatendimento, "3"),
    FISCAL_ROW(pcEntregaDomicilio, "4"),
    FISCAL_ROW(pcPresencialForaEstabelecimento, "5"),
    FISCAL_ROW(pcOutros, "9"),
};

// Only codes 1, 2 and 9 have rows, and 3 to 8 match nothing.
constexpr CodeRow<TnfindIEDest> indIEDestRows[] = {
    FISCAL_ROW(inContribuinte, "1"),
    FISCAL_ROW(inIsento, "2"),
    FISCAL_ROW(inNaoContribuinte, "9"),
};

// Each process origin also carries an upper-case description, which indProcToDescrStr returns.
constexpr CodeRow<TnfIndicadorProcesso> indProcRows[] = {
    FISCAL_ROW(ipSEFAZ, "0", "SEFAZ"),
    FISCAL_ROW(ipJusticaFederal, "1", "JUSTIÇA FEDERAL"),
    FISCAL_ROW(ipJusticaEstadual, "2", "JUSTIÇA ESTADUAL"),
    FISCAL_ROW(ipSecexRFB, "3", "SECEX / RFB"),
    FISCAL_ROW(ipOutros, "9", "OUTROS"),
};

// ECFModRefVazio holds the empty code. The other three codes are two-character texts.
constexpr CodeRow<TnfECFModRef> ecfModRefRows[] = {
    FISCAL_ROW(ECFModRefVazio, ""),
    FISCAL_ROW(ECFModRef2B, "2B"),
    FISCAL_ROW(ECFModRef2C, "2C"),
    FISCAL_ROW(ECFModRef2D, "2D"),
};

// ---------------------------------------------------------------------------------------------

// A document without CRT is taken as under the normal regime: the empty text reads as
// crtRegimeNormal, which is still written as "3".
constexpr CodeRow<TnfCRT> crtRows[] = {
    FISCAL_ROW(crtSimplesNacional, "1"),
    FISCAL_ROW(crtSimplesExcessoReceita, "2"),
    {.value = crtRegimeNormal, .identifier = "crtRegimeNormal", .code = "3", .alsoRead = ""},
};

// Goods origin codes run 0 to 8 in row order.
constexpr CodeRow<TnfOrigemMercadoria> origRows[] = {
    FISCAL_ROW(oeNacional, "0"),
    FISCAL_ROW(oeEstrangeiraImportacaoDireta, "1"),
    FISCAL_ROW(oeEstrangeiraAdquiridaBrasil, "2"),
    FISCAL_ROW(oeNacionalConteudoImportacaoSuperior40, "3"),
    FISCAL_ROW(oeNacionalProcessosBasicos, "4"),
    FISCAL_ROW(oeNacionalConteudoImportacaoInferiorIgual40, "5"),
    FISCAL_ROW(oeEstrangeiraImportacaoDiretaSemSimilar, "6"),
    FISCAL_ROW(oeEstrangeiraAdquiridaBrasilSemSimilar, "7"),
    FISCAL_ROW(oeNacionalConteudoImportacaoSuperior70, "8"),
};

// The ICMS situation is written as the layout's CST, but read from texts that tell the
// partition, repass and other-state groups apart from the plain situation of the same CST.
struct CstIcmsRow {
    // The ICMS situation the row stands for, and the key that CSTICMSToStr and CSTICMSToStrTagPos
    // look up.
    TnfCSTIcms value;
    // Filled by FISCAL_ROW with the value's own name, as the spelled-out row in crtRows shows.
    std::string_view identifier;
    // Text that CSTICMSToStr produces. Several rows share it, for instance "10" for both cst10 and
    // cstPart10.
    Code written;
    // Text that StrToCSTICMS matches. Apart from the rows that have none, each row's text is
    // distinct, so "10part" reads as cstPart10 while "10" reads as cst10.
    Code read;
    // Text that CSTICMSToStrTagPos produces, shared within a group: "06" for cst40, cst41 and
    // cst50, "10a" for both partition rows and "10b" for both repass rows.
    Code tagPos;
};

// Marks a column with no text at all, which is distinct from the empty text "" that cstVazio
// writes.
constexpr Code none = std::nullopt;

// cst45 has no text in any column. cstVazio writes the empty text but has no read text.
// cstICMSOutraUF writes "90" like cst90 but is read from "91", so a written "90" read back through
// the read column gives cst90.
constexpr CstIcmsRow cstIcmsRows[] = {
    FISCAL_ROW(cst00, "00", "00", "02"),          FISCAL_ROW(cst10, "10", "10", "03"),
    FISCAL_ROW(cst20, "20", "20", "04"),          FISCAL_ROW(cst30, "30", "30", "05"),
    FISCAL_ROW(cst40, "40", "40", "06"),          FISCAL_ROW(cst41, "41", "41", "06"),
    FISCAL_ROW(cst45, none, none, none),          FISCAL_ROW(cst50, "50", "50", "06"),
    FISCAL_ROW(cst51, "51", "51", "07"),          FISCAL_ROW(cst60, "60", "60", "08"),
    FISCAL_ROW(cst70, "70", "70", "09"),          FISCAL_ROW(cst80, "80", "80", "10"),
    FISCAL_ROW(cst81, "81", "81", "11"),          FISCAL_ROW(cst90, "90", "90", "12"),
    FISCAL_ROW(cstPart10, "10", "10part", "10a"), FISCAL_ROW(cstPart90, "90", "90part", "10a"),
    FISCAL_ROW(cstRep41, "41", "41rep", "10b"),   FISCAL_ROW(cstVazio, "", none, none),
    FISCAL_ROW(cstICMSOutraUF, "90", "91", none), FISCAL_ROW(cstICMSSN, "SN", "SN", none),
    FISCAL_ROW(cstRep60, "60", "60rep", "10b"),
};

// Per CSOSN value, holds the code it is written as, the text it is read from, and the tag name and
// tag id of the group it is written under.
struct CsosnRow {
    TnfCSOSNIcms value;
    std::string_view identifier;
    // Text from CSOSNIcmsToStr. For csosnVazio it is "0", while its read text is empty, so the two
    // directions differ for that row.
    Code written;
    // Text matched by StrToCSOSNIcms. It equals the written text in every row except csosnVazio.
    Code read;
    // Group name from CSOSNToStrTagPos. Codes 102, 103, 300 and 400 all fall under "102", and
    // codes 202 and 203 fall under "202".
    std::string_view tagName;
    // Group id from CSOSNToStrID, which moves in step with the tag name: "10d" goes with "102" and
    // "10f" goes with "202".
    std::string_view tagId;
};

// Worked example: csosn300 is written and read as "300" but is tagged "102" with id "10d", the
// same group as csosn102.
constexpr CsosnRow csosnRows[] = {
    FISCAL_ROW(csosnVazio, "0", "", "", ""),          FISCAL_ROW(csosn101, "101", "101", "101", "10c"),
    FISCAL_ROW(csosn102, "102", "102", "102", "10d"), FISCAL_ROW(csosn103, "103", "103", "102", "10d"),
    FISCAL_ROW(csosn201, "201", "201", "201", "10e"), FISCAL_ROW(csosn202, "202", "202", "202", "10f"),
    FISCAL_ROW(csosn203, "203", "203", "202", "10f"), FISCAL_ROW(csosn300, "300", "300", "102", "10d"),
    FISCAL_ROW(csosn400, "400", "400", "102", "10d"), FISCAL_ROW(csosn500, "500", "500", "500", "10g"),
    FISCAL_ROW(csosn900, "900", "900", "900", "10h"),
};

// dbiNenhum holds the empty code and is listed after the four numbered modes 0 to 3.
constexpr CodeRow<TnfDeterminacaoBaseIcms> modBCRows[] = {
    FISCAL_ROW(dbiMargemValorAgregado, "0"), FISCAL_ROW(dbiPauta, "1"), FISCAL_ROW(dbiPrecoTabelado, "2"),
    FISCAL_ROW(dbiValorOperacao, "3"),       FISCAL_ROW(dbiNenhum, ""),
};

// ST base modes run 0 to 5. Unlike modBCRows, this table has no empty-code row.
constexpr CodeRow<TnfDeterminacaoBaseIcmsST> modBCSTRows[] = {
    FISCAL_ROW(dbisPrecoTabelado, "0"),       FISCAL_ROW(dbisListaNegativa, "1"),
    FISCAL_ROW(dbisListaPositiva, "2"),       FISCAL_ROW(dbisListaNeutra, "3"),
    FISCAL_ROW(dbisMargemValorAgregado, "4"), FISCAL_ROW(dbisPauta, "5"),
};

// Codes are unpadded numeric texts running 1 to 12, then 16 and 90, so 13 to 15 and every other
// number match no row.
constexpr CodeRow<TnfMotivoDesoneracaoICMS> motDesICMSRows[] = {
    FISCAL_ROW(mdiTaxi, "1"),
    FISCAL_ROW(mdiDeficienteFisico, "2"),
    FISCAL_ROW(mdiProdutorAgropecuario, "3"),
    FISCAL_ROW(mdiFrotistaLocadora, "4"),
    FISCAL_ROW(mdiDiplomaticoConsular, "5"),
    FISCAL_ROW(mdiAmazoniaLivreComercio, "6"),
    FISCAL_ROW(mdiSuframa, "7"),
    FISCAL_ROW(mdiVendaOrgaosPublicos, "8"),
    FISCAL_ROW(mdiOutros, "9"),
    FISCAL_ROW(mdiDeficienteCondutor, "10"),
    FISCAL_ROW(mdiDeficienteNaoCondutor, "11"),
    FISCAL_ROW(mdiOrgaoFomento, "12"),
    FISCAL_ROW(mdiOlimpiadaRio2016, "16"),
    FISCAL_ROW(mdiSolicitadoFisco, "90"),
};

// Rows are not in code order: 00, 49, 50 and 99 come before 01 to 05 and 51 to 55, so a row's
// position says nothing about its code.
constexpr CodeRow<TnfCstIpi> cstIpiRows[] = {
    FISCAL_ROW(ipi00, "00"), FISCAL_ROW(ipi49, "49"), FISCAL_ROW(ipi50, "50"), FISCAL_ROW(ipi99, "99"),
    FISCAL_ROW(ipi01, "01"), FISCAL_ROW(ipi02, "02"), FISCAL_ROW(ipi03, "03"), FISCAL_ROW(ipi04, "04"),
    FISCAL_ROW(ipi05, "05"), FISCAL_ROW(ipi51, "51"), FISCAL_ROW(ipi52, "52"), FISCAL_ROW(ipi53, "53"),
    FISCAL_ROW(ipi54, "54"), FISCAL_ROW(ipi55, "55"),
};

// Two-digit codes 01 to 09, 49 to 56, 60 to 67, 70 to 75, 98 and 99, listed in code order.
constexpr CodeRow<TnfCstPis> cstPisRows[] = {
    FISCAL_ROW(pis01, "01"), FISCAL_ROW(pis02, "02"), FISCAL_ROW(pis03, "03"), FISCAL_ROW(pis04, "04"),
    FISCAL_ROW(pis05, "05"), FISCAL_ROW(pis06, "06"), FISCAL_ROW(pis07, "07"), FISCAL_ROW(pis08, "08"),
    FISCAL_ROW(pis09, "09"), FISCAL_ROW(pis49, "49"), FISCAL_ROW(pis50, "50"), FISCAL_ROW(pis51, "51"),
    FISCAL_ROW(pis52, "52"), FISCAL_ROW(pis53, "53"), FISCAL_ROW(pis54, "54"), FISCAL_ROW(pis55, "55"),
    FISCAL_ROW(pis56, "56"), FISCAL_ROW(pis60, "60"), FISCAL_ROW(pis61, "61"), FISCAL_ROW(pis62, "62"),
    FISCAL_ROW(pis63, "63"), FISCAL_ROW(pis64, "64"), FISCAL_ROW(pis65, "65"), FISCAL_ROW(pis66, "66"),
    FISCAL_ROW(pis67, "67"), FISCAL_ROW(pis70, "70"), FISCAL_ROW(pis71, "71"), FISCAL_ROW(pis72, "72"),
    FISCAL_ROW(pis73, "73"), FISCAL_ROW(pis74, "74"), FISCAL_ROW(pis75, "75"), FISCAL_ROW(pis98, "98"),
    FISCAL_ROW(pis99, "99"),
};

// Same codes and the same order as cstPisRows, with one row per COFINS situation.
constexpr CodeRow<TnfCstCofins> cstCofinsRows[] = {
    FISCAL_ROW(cof01, "01"), FISCAL_ROW(cof02, "02"), FISCAL_ROW(cof03, "03"), FISCAL_ROW(cof04, "04"),
    FISCAL_ROW(cof05, "05"), FISCAL_ROW(cof06, "06"), FISCAL_ROW(cof07, "07"), FISCAL_ROW(cof08, "08"),
    FISCAL_ROW(cof09, "09"), FISCAL_ROW(cof49, "49"), FISCAL_ROW(cof50, "50"), FISCAL_ROW(cof51, "51"),
    FISCAL_ROW(cof52, "52"), FISCAL_ROW(cof53, "53"), FISCAL_ROW(cof54, "54"), FISCAL_ROW(cof55, "55"),
    FISCAL_ROW(cof56, "56"), FISCAL_ROW(cof60, "60"), FISCAL_ROW(cof61, "61"), FISCAL_ROW(cof62, "62"),
    FISCAL_ROW(cof63, "63"), FISCAL_ROW(cof64, "64"), FISCAL_ROW(cof65, "65"), FISCAL_ROW(cof66, "66"),
    FISCAL_ROW(cof67, "67"), FISCAL_ROW(cof70, "70"), FISCAL_ROW(cof71, "71"), FISCAL_ROW(cof72, "72"),
    FISCAL_ROW(cof73, "73"), FISCAL_ROW(cof74, "74"), FISCAL_ROW(cof75, "75"), FISCAL_ROW(cof98, "98"),
    FISCAL_ROW(cof99, "99"),
};

// Single-letter codes, with ISSQNcSitTribVazio holding the empty code.
constexpr CodeRow<TnfISSQNcSitTrib> issqnCSitTribRows[] = {
    FISCAL_ROW(ISSQNcSitTribVazio, ""),   FISCAL_ROW(ISSQNcSitTribNORMAL, "N"),
    FISCAL_ROW(ISSQNcSitTribRETIDA, "R"), FISCAL_ROW(ISSQNcSitTribSUBSTITUTA, "S"),
    FISCAL_ROW(ISSQNcSitTribISENTA, "I"),
};

// RTISSNenhum uses "0" but is listed last, after the six regimes coded 1 to 6.
constexpr CodeRow<TnfRegTribISSQN> regTribISSQNRows[] = {
    FISCAL_ROW(RTISSMicroempresaMunicipal, "1"),
    FISCAL_ROW(RTISSEstimativa, "2"),
    FISCAL_ROW(RTISSSociedadeProfissionais, "3"),
    FISCAL_ROW(RTISSCooperativa, "4"),
    FISCAL_ROW(RTISSMEI, "5"),
    FISCAL_ROW(RTISSMEEPP, "6"),
    FISCAL_ROW(RTISSNenhum, "0"),
};

// Codes 1 to 7 in row order.
constexpr CodeRow<TnfindISS> indISSRows[] = {
    FISCAL_ROW(iiExigivel, "1"),
    FISCAL_ROW(iiNaoIncidencia, "2"),
    FISCAL_ROW(iiIsencao, "3"),
    FISCAL_ROW(iiExportacao, "4"),
    FISCAL_ROW(iiImunidade, "5"),
    FISCAL_ROW(iiExigSuspDecisaoJudicial, "6"),
    FISCAL_ROW(iiExigSuspProcessoAdm, "7"),
};

constexpr CodeRow<TnfindIncentivo> indIncentivoRows[] = {
    FISCAL_ROW(iiSim, "1"),
    FISCAL_ROW(iiNao, "2"),
};

// itSomaTotalNFe ("1") is listed before itNaoSomaTotalNFe ("0"), so row order here is not code
// order.
constexpr CodeRow<TnfIndicadorTotal> indTotRows[] = {
    FISCAL_ROW(itSomaTotalNFe, "1"),
    FISCAL_ROW(itNaoSomaTotalNFe, "0"),
};

// ---------------------------------------------------------------------------------------------

// Code and name of every event type. The names name the folders of the event files.
constexpr CodeRow<TnfTpEvento> tpEventoRows[] = {
    FISCAL_ROW(teNaoMapeado, "-99999", "NaoMapeado"),
    FISCAL_ROW(teCCe, "110110", "CCe"),
    FISCAL_ROW(teCancelamento, "110111", "Cancelamento"),
    FISCAL_ROW(teManifDestConfirmacao, "210200", "ManifDestConfirmacao"),
    FISCAL_ROW(teManifDestCiencia, "210210", "ManifDestCiencia"),
    FISCAL_ROW(teManifDestDesconhecimento, "210220", "ManifDestDesconhecimento"),
    FISCAL_ROW(teManifDestOperNaoRealizada, "210240", "ManifDestOperNaoRealizada"),
    FISCAL_ROW(teEncerramento, "110112", "Encerramento"),
    FISCAL_ROW(teEPEC, "110113", "EPEC"),
    FISCAL_ROW(teInclusaoCondutor, "110114", "InclusaoCondutor"),
    FISCAL_ROW(teMultiModal, "110160", "MultiModal"),
    FISCAL_ROW(teRegistroPassagem, "310620", "RegistroPassagem"),
    FISCAL_ROW(teRegistroPassagemBRId, "510620", "RegistroPassagemBRId"),
    FISCAL_ROW(teEPECNFe, "110140", "EPECNFe"),
    FISCAL_ROW(teRegistroCTe, "610600", "RegistroCTe"),
    FISCAL_ROW(teRegistroPassagemNFeCancelado, "610501", "RegistroPassagemNFeCancelado"),
    FISCAL_ROW(teRegistroPassagemNFeRFID, "610550", "RegistroPassagemNFeRFID"),
    FISCAL_ROW(teCTeCancelado, "610601", "CTeCancelado"),
    FISCAL_ROW(teMDFeCancelado, "610611", "MDFeCancelado"),
    FISCAL_ROW(teVistoriaSuframa, "990900", "VistoriaSuframa"),
    FISCAL_ROW(tePedProrrog1, "111500", "PedProrrog1"),
    FISCAL_ROW(tePedProrrog2, "111501", "PedProrrog2"),
    FISCAL_ROW(teCanPedProrrog1, "111502", "CanPedProrrog1"),
    FISCAL_ROW(teCanPedProrrog2, "111503", "CanPedProrrog2"),
    FISCAL_ROW(teEventoFiscoPP1, "411500", "EventoFiscoPP1"),
    FISCAL_ROW(teEventoFiscoPP2, "411501", "EventoFiscoPP2"),
    FISCAL_ROW(teEventoFiscoCPP1, "411502", "EventoFiscoCPP1"),
    FISCAL_ROW(teEventoFiscoCPP2, "411503", "EventoFiscoCPP2"),
    FISCAL_ROW(teRegistroPassagemNFe, "610500", "RegistroPassagemNFe"),
    FISCAL_ROW(teConfInternalizacao, "990910", "ConfInternalizacao"),
    FISCAL_ROW(teCTeAutorizado, "000000", "CTeAutorizado"),
    FISCAL_ROW(teMDFeAutorizado, "610610", "MDFeAutorizado"),
    FISCAL_ROW(tePrestDesacordo, "610110", "PrestDesacordo"),
    FISCAL_ROW(teGTV, "110170", "GTV"),
    FISCAL_ROW(teMDFeAutorizado2, "310610", "MDFeAutorizado2"),
    FISCAL_ROW(teNaoEmbarque, "110115", "NaoEmbarque"),
    FISCAL_ROW(teMDFeCancelado2, "310611", "MDFeCancelado2"),
    FISCAL_ROW(teMDFeAutorizadoComCTe, "610614", "MDFeAutorizadoComCTe"),
    FISCAL_ROW(teRegPasNfeProMDFe, "610510", "RegPasNfeProMDFe"),
    FISCAL_ROW(teRegPasNfeProMDFeCte, "610514", "RegPasNfeProMDFeCte"),
    FISCAL_ROW(teRegPasAutMDFeComCte, "610554", "RegPasAutMDFeComCte"),
    FISCAL_ROW(teCancelamentoMDFeAutComCTe, "610615", "CancelamentoMDFeAutComCTe"),
    FISCAL_ROW(teAverbacaoExportacao, "790700", "AverbacaoExportacao"),
    FISCAL_ROW(teAutCteComplementar, "240130", "AutCteComplementar"),
    FISCAL_ROW(teCancCteComplementar, "240131", "CancCteComplementar"),
    FISCAL_ROW(teCTeSubstituicao, "240140", "CTeSubstituicao"),
    FISCAL_ROW(teCTeAnulacao, "240150", "CTeAnulacao"),
    FISCAL_ROW(teLiberacaoEPEC, "240160", "LiberacaoEPEC"),
    FISCAL_ROW(teLiberacaoPrazoCanc, "240170", "LiberacaoPrazoCanc"),
    FISCAL_ROW(teAutorizadoRedespacho, "440130", "AutorizadoRedespacho"),
    FISCAL_ROW(teautorizadoRedespIntermed, "440140", "AutorizadoRedespIntermed"),
    FISCAL_ROW(teAutorizadoSubcontratacao, "440150", "AutorizadoSubcontratacao"),
    FISCAL_ROW(teautorizadoServMultimodal, "440160", "AutorizadoServMultimodal"),
    FISCAL_ROW(teCancSubst, "110112", "CancelamentoPorSubstituicao"),
};

// Only codes 1, 2, 3, 5, 6 and 9 have rows.
constexpr CodeRow<TnfTipoAutor> tipoAutorRows[] = {
    FISCAL_ROW(taEmpresaEmitente, "1"),
    FISCAL_ROW(taEmpresaDestinataria, "2"),
    FISCAL_ROW(taEmpresa, "3"),
    FISCAL_ROW(taFisco, "5"),
    FISCAL_ROW(taRFB, "6"),
    FISCAL_ROW(taOutros, "9"),
};

constexpr CodeRow<TnfIndOperacao> indOperacaoRows[] = {
    FISCAL_ROW(ioConsultaCSC, "1"),
    FISCAL_ROW(ioNovoCSC, "2"),
    FISCAL_ROW(ioRevogaCSC, "3"),
};

constexpr CodeRow<TSituacaoDFe> situacaoDFeRows[] = {
    FISCAL_ROW(snAutorizado, "1"),
    FISCAL_ROW(snDenegado, "2"),
    FISCAL_ROW(snCancelado, "3"),
    FISCAL_ROW(snEncerrado, "4"),
};

// Two-digit modal codes 01 to 06 in row order.
constexpr CodeRow<TpcteModal> tpModalRows[] = {
    FISCAL_ROW(mdRodoviario, "01"),  FISCAL_ROW(mdAereo, "02"),      FISCAL_ROW(mdAquaviario, "03"),
    FISCAL_ROW(mdFerroviario, "04"), FISCAL_ROW(mdDutoviario, "05"), FISCAL_ROW(mdMultimodal, "06"),
};

// Name-only rows. StrToSchemaDFe finds a schema by an identifier such as "schresNFe", built from a
// file name.
constexpr NameRow<TSchemaDFe> schemaDFeRows[] = {
    FISCAL_ROW(schresNFe),        FISCAL_ROW(schresEvento),      FISCAL_ROW(schprocNFe),
    FISCAL_ROW(schprocEventoNFe), FISCAL_ROW(schresCTe),         FISCAL_ROW(schprocCTe),
    FISCAL_ROW(schprocCTeOS),     FISCAL_ROW(schprocEventoCTe),  FISCAL_ROW(schresMDFe),
    FISCAL_ROW(schprocMDFe),      FISCAL_ROW(schprocEventoMDFe), FISCAL_ROW(schresBPe),
    FISCAL_ROW(schprocBPe),       FISCAL_ROW(schprocEventoBPe),
};

// ---------------------------------------------------------------------------------------------

constexpr CodeRow<TnfTipoViaTransp> tipoViaTranspRows[] = {
    FISCAL_ROW(tvMaritima, "1"),      FISCAL_ROW(tvFluvial, "2"),
    FISCAL_ROW(tvLacustre, "3"),      FISCAL_ROW(tvAerea, "4"),
    FISCAL_ROW(tvPostal, "5"),        FISCAL_ROW(tvFerroviaria, "6"),
    FISCAL_ROW(tvRodoviaria, "7"),    FISCAL_ROW(tvConduto, "8"),
    FISCAL_ROW(tvMeiosProprios, "9"), FISCAL_ROW(tvEntradaSaidaFicta, "10"),
    FISCAL_ROW(tvCourier, "11"),      FISCAL_ROW(tvHandcarry, "12"),
};

constexpr CodeRow<TnfTipoIntermedio> tipoIntermedioRows[] = {
    FISCAL_ROW(tiContaPropria, "1"),
    FISCAL_ROW(tiContaOrdem, "2"),
    FISCAL_ROW(tiEncomenda, "3"),
};

} // namespace

// In every line the third argument is the value of the last row of the table named second, for
// example cstRep60 for cstIcmsRows and itNaoSomaTotalNFe for indTotRows.
FISCAL_DEFINE_IDENTIFIERS(TnfTipoCampo, tipoCampoRows, tcNumStr)
FISCAL_DEFINE_IDENTIFIERS(TnfFormaPagamento, formaPagamentoRows, fpOutro)
FISCAL_DEFINE_IDENTIFIERS(TnfBandeiraCartao, bandeiraCartaoRows, bcOutros)
FISCAL_DEFINE_IDENTIFIERS(TtpIntegra, tpIntegraRows, tiPagNaoIntegrado)
FISCAL_DEFINE_IDENTIFIERS(TnfIndicadorPagamento, indPagRows, ipNenhum)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoAmbiente, tpAmbRows, taHomologacao)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoEmissao, tpEmisRows, teOffLine)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoImpressao, tpImpRows, tiMsgEletronica)
FISCAL_DEFINE_IDENTIFIERS(TnfProcessoEmissao, procEmiRows, peContribuinteAplicativoFisco)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoNFe, tpNFRows, tnSaida)
FISCAL_DEFINE_IDENTIFIERS(TnfDestinoOperacao, destinoOperacaoRows, doExterior)
FISCAL_DEFINE_IDENTIFIERS(TnfConsumidorFinal, consumidorFinalRows, cfConsumidorFinal)
FISCAL_DEFINE_IDENTIFIERS(TnfPresencaComprador, presencaCompradorRows, pcOutros)
FISCAL_DEFINE_IDENTIFIERS(TnfindIEDest, indIEDestRows, inNaoContribuinte)
FISCAL_DEFINE_IDENTIFIERS(TnfIndicadorProcesso, indProcRows, ipOutros)
FISCAL_DEFINE_IDENTIFIERS(TnfECFModRef, ecfModRefRows, ECFModRef2D)
FISCAL_DEFINE_IDENTIFIERS(TnfCRT, crtRows, crtRegimeNormal)
FISCAL_DEFINE_IDENTIFIERS(TnfOrigemMercadoria, origRows, oeNacionalConteudoImportacaoSuperior70)
FISCAL_DEFINE_IDENTIFIERS(TnfCSTIcms, cstIcmsRows, cstRep60)
FISCAL_DEFINE_IDENTIFIERS(TnfCSOSNIcms, csosnRows, csosn900)
FISCAL_DEFINE_IDENTIFIERS(TnfDeterminacaoBaseIcms, modBCRows, dbiNenhum)
FISCAL_DEFINE_IDENTIFIERS(TnfDeterminacaoBaseIcmsST, modBCSTRows, dbisPauta)
FISCAL_DEFINE_IDENTIFIERS(TnfMotivoDesoneracaoICMS, motDesICMSRows, mdiSolicitadoFisco)
FISCAL_DEFINE_IDENTIFIERS(TnfCstIpi, cstIpiRows, ipi55)
FISCAL_DEFINE_IDENTIFIERS(TnfCstPis, cstPisRows, pis99)
FISCAL_DEFINE_IDENTIFIERS(TnfCstCofins, cstCofinsRows, cof99)
FISCAL_DEFINE_IDENTIFIERS(TnfISSQNcSitTrib, issqnCSitTribRows, ISSQNcSitTribISENTA)
FISCAL_DEFINE_IDENTIFIERS(TnfRegTribISSQN, regTribISSQNRows, RTISSNenhum)
FISCAL_DEFINE_IDENTIFIERS(TnfindISS, indISSRows, iiExigSuspProcessoAdm)
FISCAL_DEFINE_IDENTIFIERS(TnfindIncentivo, indIncentivoRows, iiNao)
FISCAL_DEFINE_IDENTIFIERS(TnfIndicadorTotal, indTotRows, itNaoSomaTotalNFe)
FISCAL_DEFINE_IDENTIFIERS(TnfTpEvento, tpEventoRows, teCancSubst)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoAutor, tipoAutorRows, taOutros)
FISCAL_DEFINE_IDENTIFIERS(TnfIndOperacao, indOperacaoRows, ioRevogaCSC)
FISCAL_DEFINE_IDENTIFIERS(TSituacaoDFe, situacaoDFeRows, snEncerrado)
FISCAL_DEFINE_IDENTIFIERS(TpcteModal, tpModalRows, mdMultimodal)
FISCAL_DEFINE_IDENTIFIERS(TSchemaDFe, schemaDFeRows, schprocEventoBPe)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoViaTransp, tipoViaTranspRows, tvHandcarry)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoIntermedio, tipoIntermedioRows, tiEncomenda)

constinit const std::array<std::string_view, 54> TnfTpEventoString = codesOf(tpEventoRows);

// ---------------------------------------------------------------------------------------------

int StrToEnumerado2(bool &ok, std::string_view s, std::span<const std::string_view> AString)
{
    // ok is cleared first, so a failed search leaves it false. The returned 0 is also a valid
    // index, so only ok tells a miss from a match at position 0. An empty span is also a miss.
    ok = false;
    // Scans in order and returns at the first entry that sameTextAscii reports equal to s, so with
    // duplicate entries the later ones are never returned.
    for (std::size_t i = 0; i < AString.size(); ++i) {
        if (platform::sameTextAscii(AString[i], s)) {
            ok = true;
            return static_cast<int>(i);
        }
    }
    return 0;
}

std::string CUFtoUF(std::int32_t CUF)
{
    // Linear scan over the 27 rows, returning the first row whose code matches.
    for (const auto &row : ufRows)
        if (row.code == CUF)
            return std::string(row.uf);
    // An unknown code gives the empty string rather than an error.
    return {};
}

// ---------------------------------------------------------------------------------------------

std::string FormaPagamentoToStr(TnfFormaPagamento t)
{
    // Reads the code column for t. For example, fpValeAlimentacao gives "10".
    return codeOf(formaPagamentoRows, t);
}
TnfFormaPagamento StrToFormaPagamento(bool &ok, std::string_view s)
{
    // Matches s against the code column. Most readers below pass their table's first row as the
    // last argument; StrToCRT and StrToRegTribISSQN pass the last row, and StrToindTot passes the
    // second.
    return valueOfCode(ok, s, formaPagamentoRows, fpDinheiro);
}
std::string FormaPagamentoToDescricao(TnfFormaPagamento t)
{
    // Reads the description column with accents as written. For example, fpCartaoCredito gives
    // "Cartão de Crédito".
    return descriptionOf(formaPagamentoRows, t);
}
std::string BandeiraCartaoToStr(TnfBandeiraCartao t)
{
    return codeOf(bandeiraCartaoRows, t);
}
TnfBandeiraCartao StrToBandeiraCartao(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, bandeiraCartaoRows, bcVisa);
}
std::string BandeiraCartaoToDescStr(TnfBandeiraCartao t)
{
    return descriptionOf(bandeiraCartaoRows, t);
}
std::string tpIntegraToStr(TtpIntegra t)
{
    // tiNaoInformado gives the empty text.
    return codeOf(tpIntegraRows, t);
}
TtpIntegra StrTotpIntegra(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, tpIntegraRows, tiNaoInformado);
}
std::string IndpagToStr(TnfIndicadorPagamento t)
{
    // ipNenhum gives the empty text.
    return codeOf(indPagRows, t);
}
TnfIndicadorPagamento StrToIndpag(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, indPagRows, ipVista);
}

std::string TpAmbToStr(TnfTipoAmbiente t)
{
    return codeOf(tpAmbRows, t);
}
TnfTipoAmbiente StrToTpAmb(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, tpAmbRows, taProducao);
}
std::string TpEmisToStr(TnfTipoEmissao t)
{
    return codeOf(tpEmisRows, t);
}
TnfTipoEmissao StrToTpEmis(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, tpEmisRows, teNormal);
}
std::string TpImpToStr(TnfTipoImpressao t)
{
    return codeOf(tpImpRows, t);
}
TnfTipoImpressao StrToTpImp(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, tpImpRows, tiSemGeracao);
}
std::string procEmiToStr(TnfProcessoEmissao t)
{
    return codeOf(procEmiRows, t);
}
TnfProcessoEmissao StrToprocEmi(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, procEmiRows, peAplicativoContribuinte);
}
std::string tpNFToStr(TnfTipoNFe t)
{
    return codeOf(tpNFRows, t);
}
TnfTipoNFe StrToTpNF(bool &ok, std::string_view s)
{
    // tnEntrada, the row for "0", is the table's first row.
    return valueOfCode(ok, s, tpNFRows, tnEntrada);
}
std::string DestinoOperacaoToStr(TnfDestinoOperacao t)
{
    return codeOf(destinoOperacaoRows, t);
}
TnfDestinoOperacao StrToDestinoOperacao(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, destinoOperacaoRows, doInterna);
}
std::string ConsumidorFinalToStr(TnfConsumidorFinal t)
{
    return codeOf(consumidorFinalRows, t);
}
TnfConsumidorFinal StrToConsumidorFinal(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, consumidorFinalRows, cfNao);
}
std::string PresencaCompradorToStr(TnfPresencaComprador t)
{
    return codeOf(presencaCompradorRows, t);
}
TnfPresencaComprador StrToPresencaComprador(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, presencaCompradorRows, pcNao);
}
std::string indIEDestToStr(TnfindIEDest t)
{
    return codeOf(indIEDestRows, t);
}
TnfindIEDest StrToindIEDest(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, indIEDestRows, inContribuinte);
}
std::string indProcToStr(TnfIndicadorProcesso t)
{
    return codeOf(indProcRows, t);
}
TnfIndicadorProcesso StrToindProc(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, indProcRows, ipSEFAZ);
}
std::string indProcToDescrStr(TnfIndicadorProcesso t)
{
    // Returns the upper-case description, so ipSecexRFB gives "SECEX / RFB" here but "3" through
    // indProcToStr.
    return descriptionOf(indProcRows, t);
}
std::string ECFModRefToStr(TnfECFModRef t)
{
    return codeOf(ecfModRefRows, t);
}
TnfECFModRef StrToECFModRef(bool &ok, std::string_view s)
{
    // The empty text is ECFModRefVazio's code, and ECFModRefVazio is also the value passed.
    return valueOfCode(ok, s, ecfModRefRows, ECFModRefVazio);
}

std::string CRTToStr(TnfCRT t)
{
    return codeOf(crtRows, t);
}
TnfCRT StrToCRT(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, crtRows, crtRegimeNormal);
}
std::string OrigToStr(TnfOrigemMercadoria t)
{
    return codeOf(origRows, t);
}
TnfOrigemMercadoria StrToOrig(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, origRows, oeNacional);
}

std::string CSTICMSToStr(TnfCSTIcms t)
{
    // Uses the written column, so cstPart10 and cst10 both give "10" and cstICMSSN gives "SN". For
    // cst45 the column holds none.
    return std::string(codetable::textOf(cstIcmsRows, t, &CstIcmsRow::written));
}
TnfCSTIcms StrToCSTICMS(bool &ok, std::string_view s)
{
    // Matches the read column only, so each grouped situation needs its own text: "90part" gives
    // cstPart90, "91" gives cstICMSOutraUF and "60rep" gives cstRep60.
    return codetable::valueOf(ok, s, cstIcmsRows, cst00, &CstIcmsRow::read);
}
std::string CSTICMSToStrTagPos(TnfCSTIcms t)
{
    // Tag position column. cstICMSOutraUF, cstICMSSN, cstVazio and cst45 hold none here.
    return std::string(codetable::textOf(cstIcmsRows, t, &CstIcmsRow::tagPos));
}

std::string CSOSNIcmsToStr(TnfCSOSNIcms t)
{
    // csosnVazio writes "0", the only row whose written text differs from its read text.
    return std::string(codetable::textOf(csosnRows, t, &CsosnRow::written));
}
TnfCSOSNIcms StrToCSOSNIcms(bool &ok, std::string_view s)
{
    // The empty text reaches csosnVazio through its read column. "0" is not the read text of any
    // row.
    return codetable::valueOf(ok, s, csosnRows, csosnVazio, &CsosnRow::read);
}
std::string CSOSNToStrTagPos(TnfCSOSNIcms t)
{
    // csosn103 gives "102", the name of the group it shares with csosn102, csosn300 and csosn400.
    return std::string(codetable::textOf(csosnRows, t, &CsosnRow::tagName));
}
std::string CSOSNToStrID(TnfCSOSNIcms t)
{
    // Follows the same grouping as the tag name, so csosn203 gives "10f" like csosn202.
    return std::string(codetable::textOf(csosnRows, t, &CsosnRow::tagId));
}

std::string modBCToStr(TnfDeterminacaoBaseIcms t)
{
    // dbiNenhum gives the empty text.
    return codeOf(modBCRows, t);
}
TnfDeterminacaoBaseIcms StrTomodBC(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, modBCRows, dbiMargemValorAgregado);
}
std::string modBCSTToStr(TnfDeterminacaoBaseIcmsST t)
{
    return codeOf(modBCSTRows, t);
}
TnfDeterminacaoBaseIcmsST StrTomodBCST(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, modBCSTRows, dbisPrecoTabelado);
}
std::string motDesICMSToStr(TnfMotivoDesoneracaoICMS t)
{
    // mdiOlimpiadaRio2016 gives "16", the first code after the gap that follows 12.
    return codeOf(motDesICMSRows, t);
}
TnfMotivoDesoneracaoICMS StrTomotDesICMS(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, motDesICMSRows, mdiTaxi);
}
std::string CSTIPIToStr(TnfCstIpi t)
{
    return codeOf(cstIpiRows, t);
}
TnfCstIpi StrToCSTIPI(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, cstIpiRows, ipi00);
}
std::string CSTPISToStr(TnfCstPis t)
{
    return codeOf(cstPisRows, t);
}
TnfCstPis StrToCSTPIS(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, cstPisRows, pis01);
}
std::string CSTCOFINSToStr(TnfCstCofins t)
{
    return codeOf(cstCofinsRows, t);
}
TnfCstCofins StrToCSTCOFINS(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, cstCofinsRows, cof01);
}
std::string ISSQNcSitTribToStr(TnfISSQNcSitTrib t)
{
    // ISSQNcSitTribVazio gives the empty text. The others give one letter, such as "R" for
    // ISSQNcSitTribRETIDA.
    return codeOf(issqnCSitTribRows, t);
}
TnfISSQNcSitTrib StrToISSQNcSitTrib(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, issqnCSitTribRows, ISSQNcSitTribVazio);
}
std::string RegTribISSQNToStr(TnfRegTribISSQN t)
{
    // RTISSNenhum gives "0" even though it is the last row.
    return codeOf(regTribISSQNRows, t);
}
TnfRegTribISSQN StrToRegTribISSQN(bool &ok, std::string_view s)
{
    // Passes RTISSNenhum, the table's last row, where most readers pass their first.
    return valueOfCode(ok, s, regTribISSQNRows, RTISSNenhum);
}
std::string indISSToStr(TnfindISS t)
{
    return codeOf(indISSRows, t);
}
TnfindISS StrToindISS(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, indISSRows, iiExigivel);
}
std::string indIncentivoToStr(TnfindIncentivo t)
{
    return codeOf(indIncentivoRows, t);
}
TnfindIncentivo StrToindIncentivo(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, indIncentivoRows, iiSim);
}
std::string indTotToStr(TnfIndicadorTotal t)
{
    // itSomaTotalNFe gives "1".
    return codeOf(indTotRows, t);
}
TnfIndicadorTotal StrToindTot(bool &ok, std::string_view s)
{
    // Passes itNaoSomaTotalNFe, the row for "0", which is the table's second row.
    return valueOfCode(ok, s, indTotRows, itNaoSomaTotalNFe);
}

// ---------------------------------------------------------------------------------------------

TnfTpEvento StrToTpEvento(bool &ok, std::string_view s)
{
    // StrToEnumerado2 returns the position of the first code in TnfTpEventoString that equals s,
    // and the cast treats that position as the enum value, so tpEventoRows must list events in the
    // enum's order. Its 54 rows must also match the declared array size, or the initialization
    // does not compile. An unknown code gives position 0, teNaoMapeado, with ok false. "110112" is
    // the code of both teEncerramento and teCancSubst, and the earlier row wins, so "110112"
    // always reads as teEncerramento.
    return static_cast<TnfTpEvento>(StrToEnumerado2(ok, s, TnfTpEventoString));
}
std::string TpEventoToStr(TnfTpEvento t)
{
    // Hands t and the same array of codes to EnumeradoToStr2, so writing goes through the same row
    // positions that reading uses.
    return EnumeradoToStr2(t, TnfTpEventoString);
}
std::string TpEventoToDescStr(TnfTpEvento t)
{
    // Reads the name column. For example, teCancSubst gives "CancelamentoPorSubstituicao",
    // although it shares its code with teEncerramento.
    return descriptionOf(tpEventoRows, t);
}
std::string TipoAutorToStr(TnfTipoAutor t)
{
    return codeOf(tipoAutorRows, t);
}
TnfTipoAutor StrToTipoAutor(bool &ok, std::string_view s)
{
    // taEmpresaEmitente, code "1", is the first row.
    return valueOfCode(ok, s, tipoAutorRows, taEmpresaEmitente);
}
std::string IndOperacaoToStr(TnfIndOperacao t)
{
    return codeOf(indOperacaoRows, t);
}
TnfIndOperacao StrToIndOperacao(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, indOperacaoRows, ioConsultaCSC);
}
TSituacaoDFe StrToSituacaoDFe(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, situacaoDFeRows, snAutorizado);
}
TpcteModal StrToTpModal(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, tpModalRows, mdRodoviario);
}

// Unlike the other readers it has no ok flag: an unknown schema throws platform::Exception with
// the rebuilt name in the message. Example: "procNFe_v4.00" is cut at the first underscore to
// "procNFe" and gains the prefix to become "schprocNFe", which is then looked up. Text with no
// underscore is used whole, because find gives npos and substr then takes everything.
TSchemaDFe StrToSchemaDFe(std::string_view s)
{
    // A schema file name is the schema's name, an underscore and its version.
    std::string name(s.substr(0, s.find('_')));
    // A name that already starts with "sch" keeps its form, so both "resNFe_..." and
    // "schresNFe_..." reach schresNFe.
    if (!name.starts_with("sch"))
        name = "sch" + name;
    // enumFromIdentifier yields an empty result when no identifier matches, and control then falls
    // through to the throw.
    if (const auto value = enumFromIdentifier<TSchemaDFe>(name))
        return *value;
    throw platform::Exception("\"" + name + "\" não é um valor TSchemaDFe válido.");
}

// ---------------------------------------------------------------------------------------------

std::string TipoViaTranspToStr(TnfTipoViaTransp t)
{
    // tvEntradaSaidaFicta gives "10", the first of the two-digit codes.
    return codeOf(tipoViaTranspRows, t);
}
TnfTipoViaTransp StrToTipoViaTransp(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, tipoViaTranspRows, tvMaritima);
}
std::string TipoIntermedioToStr(TnfTipoIntermedio t)
{
    return codeOf(tipoIntermedioRows, t);
}
TnfTipoIntermedio StrToTipoIntermedio(bool &ok, std::string_view s)
{
    // tiContaPropria, code "1", is the first row.
    return valueOfCode(ok, s, tipoIntermedioRows, tiContaPropria);
}

} // namespace fiscal
