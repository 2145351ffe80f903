#pragma once

// The general code tables of the national fiscal layouts: each classifying field of an NF-e,
// NFC-e or event travels as a short code ("01", "65", "110111") and lives in memory as a value
// of an enumeration. The converters never raise (StrToSchemaDFe aside): a code outside a table
// reads as the table's fallback with `ok` false, and a value without a code writes as the empty
// text. Every value also has its identifier (enumIdentifier / enumFromIdentifier), which is how
// the fiscal-document service receives the payment values.

#include "fiscal/CodeTable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace fiscal
{

// ---------------------------------------------------------------------------------------------
// Shared matchers over a code list and a value list of the same length.

// The value of the last row whose code equals `s` (whole, letter case aside); the first row's
// value with ok false when none does.
template <typename Codes, typename Values>
auto StrToEnumerado(bool &ok, std::string_view s, const Codes &AString, const Values &AEnumerados)
{
    using E = std::remove_cvref_t<decltype(AEnumerados[0])>;
    const std::size_t n = std::min(std::size(AString), std::size(AEnumerados));
    E result = std::size(AEnumerados) > 0 ? AEnumerados[0] : E{};
    ok = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (platform::sameTextAscii(AString[i], s)) {
            result = AEnumerados[i];
            ok = true;
        }
    }
    return result;
}

// The code of the last row that holds `t`; empty when no row does.
template <typename E, typename Codes, typename Values>
std::string EnumeradoToStr(E t, const Codes &AString, const Values &AEnumerados)
{
    const std::size_t n = std::min(std::size(AString), std::size(AEnumerados));
    std::string result;
    for (std::size_t i = 0; i < n; ++i)
        if (AEnumerados[i] == t)
            result = std::string(AString[i]);
    return result;
}

// The position of the first code equal to `s` in a list indexed by ordinal; 0 with ok false when
// none is.
int StrToEnumerado2(bool &ok, std::string_view s, std::span<const std::string_view> AString);

// The code at `t`'s ordinal; empty for an ordinal past the list.
template <typename E> std::string EnumeradoToStr2(E t, std::span<const std::string_view> AString)
{
    const std::size_t i = enumOrdinal(t);
    return i < AString.size() ? std::string(AString[i]) : std::string();
}

// Two-letter abbreviation of the federative unit with that IBGE code; empty for any other code.
std::string CUFtoUF(std::int32_t CUF);

// ---------------------------------------------------------------------------------------------
// Enumerations without converters.

// Kind of an XML field for the XML text reader.
enum TnfTipoCampo : std::uint8_t {
    tcStr,
    tcInt,
    tcDat,
    tcDatHor,
    tcEsp,
    tcDe2,
    tcDe3,
    tcDe4,
    tcDe10,
    tcHor,
    tcDe6,
    tcDatCFe,
    tcHorCFe,
    tcDatVcto,
    tcDatHorCFe,
    tcBoolStr,
    tcStrOrig,
    tcNumStr
};
FISCAL_ENUM_IDENTIFIERS(TnfTipoCampo);

// ---------------------------------------------------------------------------------------------
// Payment.

// Payment form (tPag).
enum TnfFormaPagamento : std::uint8_t {
    fpDinheiro,
    fpCheque,
    fpCartaoCredito,
    fpCartaoDebito,
    fpCreditoLoja,
    fpValeAlimentacao,
    fpValeRefeicao,
    fpValePresente,
    fpValeCombustivel,
    fpDuplicataMercantil,
    fpBoletoBancario,
    fpSemPagamento,
    fpOutro
};
FISCAL_ENUM_IDENTIFIERS(TnfFormaPagamento);

// Card brand (tBand).
enum TnfBandeiraCartao : std::uint8_t {
    bcVisa,
    bcMasterCard,
    bcAmericanExpress,
    bcSorocred,
    bcDinersClub,
    bcElo,
    bcHipercard,
    bcAura,
    bcCabal,
    bcOutros
};
FISCAL_ENUM_IDENTIFIERS(TnfBandeiraCartao);

// Whether a card payment went through an integrated terminal (tpIntegra).
enum TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
FISCAL_ENUM_IDENTIFIERS(TtpIntegra);

// Payment indicator (indPag).
enum TnfIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };
FISCAL_ENUM_IDENTIFIERS(TnfIndicadorPagamento);

std::string FormaPagamentoToStr(TnfFormaPagamento t);
TnfFormaPagamento StrToFormaPagamento(bool &ok, std::string_view s);
std::string FormaPagamentoToDescricao(TnfFormaPagamento t);
std::string BandeiraCartaoToStr(TnfBandeiraCartao t);
TnfBandeiraCartao StrToBandeiraCartao(bool &ok, std::string_view s);
std::string BandeiraCartaoToDescStr(TnfBandeiraCartao t);
std::string tpIntegraToStr(TtpIntegra t);
TtpIntegra StrTotpIntegra(bool &ok, std::string_view s);
std::string IndpagToStr(TnfIndicadorPagamento t);
TnfIndicadorPagamento StrToIndpag(bool &ok, std::string_view s);

// ---------------------------------------------------------------------------------------------
// Document identification.

enum TnfTipoAmbiente : std::uint8_t { taProducao, taHomologacao };
FISCAL_ENUM_IDENTIFIERS(TnfTipoAmbiente);

enum TnfTipoEmissao : std::uint8_t {
    teNormal,
    teContingencia,
    teSCAN,
    teDPEC,
    teFSDA,
    teSVCAN,
    teSVCRS,
    teSVCSP,
    teOffLine
};
FISCAL_ENUM_IDENTIFIERS(TnfTipoEmissao);

enum TnfTipoImpressao : std::uint8_t {
    tiSemGeracao,
    tiRetrato,
    tiPaisagem,
    tiSimplificado,
    tiNFCe,
    tiMsgEletronica
};
FISCAL_ENUM_IDENTIFIERS(TnfTipoImpressao);

enum TnfProcessoEmissao : std::uint8_t {
    peAplicativoContribuinte,
    peAvulsaFisco,
    peAvulsaContribuinte,
    peContribuinteAplicativoFisco
};
FISCAL_ENUM_IDENTIFIERS(TnfProcessoEmissao);

enum TnfTipoNFe : std::uint8_t { tnEntrada, tnSaida };
FISCAL_ENUM_IDENTIFIERS(TnfTipoNFe);

enum TnfDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };
FISCAL_ENUM_IDENTIFIERS(TnfDestinoOperacao);

enum TnfConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };
FISCAL_ENUM_IDENTIFIERS(TnfConsumidorFinal);

enum TnfPresencaComprador : std::uint8_t {
    pcNao,
    pcPresencial,
    pcInternet,
    pcTeleatendimento,
    pcEntregaDomicilio,
    pcPresencialForaEstabelecimento,
    pcOutros
};
FISCAL_ENUM_IDENTIFIERS(TnfPresencaComprador);

enum TnfindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };
FISCAL_ENUM_IDENTIFIERS(TnfindIEDest);

// Origin of a referenced process (indProc).
enum TnfIndicadorProcesso : std::uint8_t {
    ipSEFAZ,
    ipJusticaFederal,
    ipJusticaEstadual,
    ipSecexRFB,
    ipOutros
};
FISCAL_ENUM_IDENTIFIERS(TnfIndicadorProcesso);

// Model of a referenced fiscal-printer coupon.
enum TnfECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
FISCAL_ENUM_IDENTIFIERS(TnfECFModRef);

std::string TpAmbToStr(TnfTipoAmbiente t);
TnfTipoAmbiente StrToTpAmb(bool &ok, std::string_view s);
std::string TpEmisToStr(TnfTipoEmissao t);
TnfTipoEmissao StrToTpEmis(bool &ok, std::string_view s);
std::string TpImpToStr(TnfTipoImpressao t);
TnfTipoImpressao StrToTpImp(bool &ok, std::string_view s);
std::string procEmiToStr(TnfProcessoEmissao t);
TnfProcessoEmissao StrToprocEmi(bool &ok, std::string_view s);
std::string tpNFToStr(TnfTipoNFe t);
TnfTipoNFe StrToTpNF(bool &ok, std::string_view s);
std::string DestinoOperacaoToStr(TnfDestinoOperacao t);
TnfDestinoOperacao StrToDestinoOperacao(bool &ok, std::string_view s);
std::string ConsumidorFinalToStr(TnfConsumidorFinal t);
TnfConsumidorFinal StrToConsumidorFinal(bool &ok, std::string_view s);
std::string PresencaCompradorToStr(TnfPresencaComprador t);
TnfPresencaComprador StrToPresencaComprador(bool &ok, std::string_view s);
std::string indIEDestToStr(TnfindIEDest t);
TnfindIEDest StrToindIEDest(bool &ok, std::string_view s);
std::string indProcToStr(TnfIndicadorProcesso t);
TnfIndicadorProcesso StrToindProc(bool &ok, std::string_view s);
std::string indProcToDescrStr(TnfIndicadorProcesso t);
std::string ECFModRefToStr(TnfECFModRef t);
TnfECFModRef StrToECFModRef(bool &ok, std::string_view s);

// ---------------------------------------------------------------------------------------------
// Tax regime and item taxes.

enum TnfCRT : std::uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
FISCAL_ENUM_IDENTIFIERS(TnfCRT);

enum TnfOrigemMercadoria : std::uint8_t {
    oeNacional,
    oeEstrangeiraImportacaoDireta,
    oeEstrangeiraAdquiridaBrasil,
    oeNacionalConteudoImportacaoSuperior40,
    oeNacionalProcessosBasicos,
    oeNacionalConteudoImportacaoInferiorIgual40,
    oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar,
    oeNacionalConteudoImportacaoSuperior70
};
FISCAL_ENUM_IDENTIFIERS(TnfOrigemMercadoria);

enum TnfCSTIcms : std::uint8_t {
    cst00,
    cst10,
    cst20,
    cst30,
    cst40,
    cst41,
    cst45,
    cst50,
    cst51,
    cst60,
    cst70,
    cst80,
    cst81,
    cst90,
    cstPart10,
    cstPart90,
    cstRep41,
    cstVazio,
    cstICMSOutraUF,
    cstICMSSN,
    cstRep60
};
FISCAL_ENUM_IDENTIFIERS(TnfCSTIcms);

enum TnfCSOSNIcms : std::uint8_t {
    csosnVazio,
    csosn101,
    csosn102,
    csosn103,
    csosn201,
    csosn202,
    csosn203,
    csosn300,
    csosn400,
    csosn500,
    csosn900
};
FISCAL_ENUM_IDENTIFIERS(TnfCSOSNIcms);

enum TnfDeterminacaoBaseIcms : std::uint8_t {
    dbiMargemValorAgregado,
    dbiPauta,
    dbiPrecoTabelado,
    dbiValorOperacao,
    dbiNenhum
};
FISCAL_ENUM_IDENTIFIERS(TnfDeterminacaoBaseIcms);

enum TnfDeterminacaoBaseIcmsST : std::uint8_t {
    dbisPrecoTabelado,
    dbisListaNegativa,
    dbisListaPositiva,
    dbisListaNeutra,
    dbisMargemValorAgregado,
    dbisPauta
};
FISCAL_ENUM_IDENTIFIERS(TnfDeterminacaoBaseIcmsST);

enum TnfMotivoDesoneracaoICMS : std::uint8_t {
    mdiTaxi,
    mdiDeficienteFisico,
    mdiProdutorAgropecuario,
    mdiFrotistaLocadora,
    mdiDiplomaticoConsular,
    mdiAmazoniaLivreComercio,
    mdiSuframa,
    mdiVendaOrgaosPublicos,
    mdiOutros,
    mdiDeficienteCondutor,
    mdiDeficienteNaoCondutor,
    mdiOrgaoFomento,
    mdiOlimpiadaRio2016,
    mdiSolicitadoFisco
};
FISCAL_ENUM_IDENTIFIERS(TnfMotivoDesoneracaoICMS);

enum TnfCstIpi : std::uint8_t {
    ipi00,
    ipi49,
    ipi50,
    ipi99,
    ipi01,
    ipi02,
    ipi03,
    ipi04,
    ipi05,
    ipi51,
    ipi52,
    ipi53,
    ipi54,
    ipi55
};
FISCAL_ENUM_IDENTIFIERS(TnfCstIpi);

enum TnfCstPis : std::uint8_t {
    pis01,
    pis02,
    pis03,
    pis04,
    pis05,
    pis06,
    pis07,
    pis08,
    pis09,
    pis49,
    pis50,
    pis51,
    pis52,
    pis53,
    pis54,
    pis55,
    pis56,
    pis60,
    pis61,
    pis62,
    pis63,
    pis64,
    pis65,
    pis66,
    pis67,
    pis70,
    pis71,
    pis72,
    pis73,
    pis74,
    pis75,
    pis98,
    pis99
};
FISCAL_ENUM_IDENTIFIERS(TnfCstPis);

enum TnfCstCofins : std::uint8_t {
    cof01,
    cof02,
    cof03,
    cof04,
    cof05,
    cof06,
    cof07,
    cof08,
    cof09,
    cof49,
    cof50,
    cof51,
    cof52,
    cof53,
    cof54,
    cof55,
    cof56,
    cof60,
    cof61,
    cof62,
    cof63,
    cof64,
    cof65,
    cof66,
    cof67,
    cof70,
    cof71,
    cof72,
    cof73,
    cof74,
    cof75,
    cof98,
    cof99
};
FISCAL_ENUM_IDENTIFIERS(TnfCstCofins);

enum TnfISSQNcSitTrib : std::uint8_t {
    ISSQNcSitTribVazio,
    ISSQNcSitTribNORMAL,
    ISSQNcSitTribRETIDA,
    ISSQNcSitTribSUBSTITUTA,
    ISSQNcSitTribISENTA
};
FISCAL_ENUM_IDENTIFIERS(TnfISSQNcSitTrib);

enum TnfRegTribISSQN : std::uint8_t {
    RTISSMicroempresaMunicipal,
    RTISSEstimativa,
    RTISSSociedadeProfissionais,
    RTISSCooperativa,
    RTISSMEI,
    RTISSMEEPP,
    RTISSNenhum
};
FISCAL_ENUM_IDENTIFIERS(TnfRegTribISSQN);

enum TnfindISS : std::uint8_t {
    iiExigivel,
    iiNaoIncidencia,
    iiIsencao,
    iiExportacao,
    iiImunidade,
    iiExigSuspDecisaoJudicial,
    iiExigSuspProcessoAdm
};
FISCAL_ENUM_IDENTIFIERS(TnfindISS);

enum TnfindIncentivo : std::uint8_t { iiSim, iiNao };
FISCAL_ENUM_IDENTIFIERS(TnfindIncentivo);

enum TnfIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };
FISCAL_ENUM_IDENTIFIERS(TnfIndicadorTotal);

std::string CRTToStr(TnfCRT t);
TnfCRT StrToCRT(bool &ok, std::string_view s);
std::string OrigToStr(TnfOrigemMercadoria t);
TnfOrigemMercadoria StrToOrig(bool &ok, std::string_view s);
std::string CSTICMSToStr(TnfCSTIcms t);
TnfCSTIcms StrToCSTICMS(bool &ok, std::string_view s);
// Suffix of the layout identifier of the ICMS group that carries the situation.
std::string CSTICMSToStrTagPos(TnfCSTIcms t);
std::string CSOSNIcmsToStr(TnfCSOSNIcms t);
TnfCSOSNIcms StrToCSOSNIcms(bool &ok, std::string_view s);
// Suffixes of the name ("ICMSSN" + suffix) and of the identifier ("N" + suffix) of the group.
std::string CSOSNToStrTagPos(TnfCSOSNIcms t);
std::string CSOSNToStrID(TnfCSOSNIcms t);
std::string modBCToStr(TnfDeterminacaoBaseIcms t);
TnfDeterminacaoBaseIcms StrTomodBC(bool &ok, std::string_view s);
std::string modBCSTToStr(TnfDeterminacaoBaseIcmsST t);
TnfDeterminacaoBaseIcmsST StrTomodBCST(bool &ok, std::string_view s);
std::string motDesICMSToStr(TnfMotivoDesoneracaoICMS t);
TnfMotivoDesoneracaoICMS StrTomotDesICMS(bool &ok, std::string_view s);
std::string CSTIPIToStr(TnfCstIpi t);
TnfCstIpi StrToCSTIPI(bool &ok, std::string_view s);
std::string CSTPISToStr(TnfCstPis t);
TnfCstPis StrToCSTPIS(bool &ok, std::string_view s);
std::string CSTCOFINSToStr(TnfCstCofins t);
TnfCstCofins StrToCSTCOFINS(bool &ok, std::string_view s);
std::string ISSQNcSitTribToStr(TnfISSQNcSitTrib t);
TnfISSQNcSitTrib StrToISSQNcSitTrib(bool &ok, std::string_view s);
std::string RegTribISSQNToStr(TnfRegTribISSQN t);
TnfRegTribISSQN StrToRegTribISSQN(bool &ok, std::string_view s);
std::string indISSToStr(TnfindISS t);
TnfindISS StrToindISS(bool &ok, std::string_view s);
std::string indIncentivoToStr(TnfindIncentivo t);
TnfindIncentivo StrToindIncentivo(bool &ok, std::string_view s);
std::string indTotToStr(TnfIndicadorTotal t);
TnfIndicadorTotal StrToindTot(bool &ok, std::string_view s);

// ---------------------------------------------------------------------------------------------
// Events and the codes of service answers.

enum TnfTpEvento : std::uint8_t {
    teNaoMapeado,
    teCCe,
    teCancelamento,
    teManifDestConfirmacao,
    teManifDestCiencia,
    teManifDestDesconhecimento,
    teManifDestOperNaoRealizada,
    teEncerramento,
    teEPEC,
    teInclusaoCondutor,
    teMultiModal,
    teRegistroPassagem,
    teRegistroPassagemBRId,
    teEPECNFe,
    teRegistroCTe,
    teRegistroPassagemNFeCancelado,
    teRegistroPassagemNFeRFID,
    teCTeCancelado,
    teMDFeCancelado,
    teVistoriaSuframa,
    tePedProrrog1,
    tePedProrrog2,
    teCanPedProrrog1,
    teCanPedProrrog2,
    teEventoFiscoPP1,
    teEventoFiscoPP2,
    teEventoFiscoCPP1,
    teEventoFiscoCPP2,
    teRegistroPassagemNFe,
    teConfInternalizacao,
    teCTeAutorizado,
    teMDFeAutorizado,
    tePrestDesacordo,
    teGTV,
    teMDFeAutorizado2,
    teNaoEmbarque,
    teMDFeCancelado2,
    teMDFeAutorizadoComCTe,
    teRegPasNfeProMDFe,
    teRegPasNfeProMDFeCte,
    teRegPasAutMDFeComCte,
    teCancelamentoMDFeAutComCTe,
    teAverbacaoExportacao,
    teAutCteComplementar,
    teCancCteComplementar,
    teCTeSubstituicao,
    teCTeAnulacao,
    teLiberacaoEPEC,
    teLiberacaoPrazoCanc,
    teAutorizadoRedespacho,
    teautorizadoRedespIntermed,
    teAutorizadoSubcontratacao,
    teautorizadoServMultimodal,
    teCancSubst
};
FISCAL_ENUM_IDENTIFIERS(TnfTpEvento);

// The six-character code of every event type at the position of its ordinal. One code stands
// twice ("110112"), so reading it back gives the earlier value.
extern const std::array<std::string_view, 54> TnfTpEventoString;

enum TnfTipoAutor : std::uint8_t {
    taEmpresaEmitente,
    taEmpresaDestinataria,
    taEmpresa,
    taFisco,
    taRFB,
    taOutros
};
FISCAL_ENUM_IDENTIFIERS(TnfTipoAutor);

// Operation on the NFC-e security code.
enum TnfIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
FISCAL_ENUM_IDENTIFIERS(TnfIndOperacao);

enum TSituacaoDFe : std::uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };
FISCAL_ENUM_IDENTIFIERS(TSituacaoDFe);

enum TpcteModal : std::uint8_t {
    mdRodoviario,
    mdAereo,
    mdAquaviario,
    mdFerroviario,
    mdDutoviario,
    mdMultimodal
};
FISCAL_ENUM_IDENTIFIERS(TpcteModal);

// Schema of a distributed document; matched by its identifier, it has no code table.
enum TSchemaDFe : std::uint8_t {
    schresNFe,
    schresEvento,
    schprocNFe,
    schprocEventoNFe,
    schresCTe,
    schprocCTe,
    schprocCTeOS,
    schprocEventoCTe,
    schresMDFe,
    schprocMDFe,
    schprocEventoMDFe,
    schresBPe,
    schprocBPe,
    schprocEventoBPe
};
FISCAL_ENUM_IDENTIFIERS(TSchemaDFe);

TnfTpEvento StrToTpEvento(bool &ok, std::string_view s);
std::string TpEventoToStr(TnfTpEvento t);
// The event's name, which names the folder of its files.
std::string TpEventoToDescStr(TnfTpEvento t);
std::string TipoAutorToStr(TnfTipoAutor t);
TnfTipoAutor StrToTipoAutor(bool &ok, std::string_view s);
std::string IndOperacaoToStr(TnfIndOperacao t);
TnfIndOperacao StrToIndOperacao(bool &ok, std::string_view s);
TSituacaoDFe StrToSituacaoDFe(bool &ok, std::string_view s);
TpcteModal StrToTpModal(bool &ok, std::string_view s);
// The schema of a schema file name ("procNFe_v4.00"); raises platform::Exception when the name
// is no TSchemaDFe.
TSchemaDFe StrToSchemaDFe(std::string_view s);

// ---------------------------------------------------------------------------------------------
// Import declaration.

enum TnfTipoViaTransp : std::uint8_t {
    tvMaritima,
    tvFluvial,
    tvLacustre,
    tvAerea,
    tvPostal,
    tvFerroviaria,
    tvRodoviaria,
    tvConduto,
    tvMeiosProprios,
    tvEntradaSaidaFicta,
    tvCourier,
    tvHandcarry
};
FISCAL_ENUM_IDENTIFIERS(TnfTipoViaTransp);

enum TnfTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };
FISCAL_ENUM_IDENTIFIERS(TnfTipoIntermedio);

std::string TipoViaTranspToStr(TnfTipoViaTransp t);
TnfTipoViaTransp StrToTipoViaTransp(bool &ok, std::string_view s);
std::string TipoIntermedioToStr(TnfTipoIntermedio t);
TnfTipoIntermedio StrToTipoIntermedio(bool &ok, std::string_view s);

} // namespace fiscal
