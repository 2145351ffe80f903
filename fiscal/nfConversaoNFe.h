#pragma once

// The code tables that only the NF-e uses: model, layout and QR-code versions, purpose, scale
// indicator, freight mode, vehicle and weapon codes with the texts the DANFE prints for them,
// and the enumerations of the fiscal-document component and its DANFE settings.

#include "fiscal/nfConversao.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fiscal
{

// ---------------------------------------------------------------------------------------------
// Enumerations without converters.

enum TnfFormatoGravacao : std::uint8_t { fgXML, fgTXT };
FISCAL_ENUM_IDENTIFIERS(TnfFormatoGravacao);

enum TnfTagAssinatura : std::uint8_t { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
FISCAL_ENUM_IDENTIFIERS(TnfTagAssinatura);

enum TnfPercentualTributos : std::uint8_t { ptValorProdutos, ptValorNF, ptPersonalizado };
FISCAL_ENUM_IDENTIFIERS(TnfPercentualTributos);

enum TPosRecibo : std::uint8_t { prCabecalho, prRodape, prEsquerda };
FISCAL_ENUM_IDENTIFIERS(TPosRecibo);

enum TImprimirUnidQtdeValor : std::uint8_t { iuComercial, iuTributavel, iuComercialETributavel };
FISCAL_ENUM_IDENTIFIERS(TImprimirUnidQtdeValor);

enum TDetFormato : std::uint8_t { tdetInteger, tdetMascara };
FISCAL_ENUM_IDENTIFIERS(TDetFormato);

enum TnfindISSRet : std::uint8_t { iirSim, iirNao };
FISCAL_ENUM_IDENTIFIERS(TnfindISSRet);

// A service of the service table.
enum TLayOut : std::uint8_t {
    LayNfeRecepcao,
    LayNfeRetRecepcao,
    LayNfeCancelamento,
    LayNfeInutilizacao,
    LayNfeConsulta,
    LayNfeStatusServico,
    LayNfeCadastro,
    LayNFeCCe,
    LayNFeEvento,
    LayNFeEventoAN,
    LayNFeConsNFeDest,
    LayNFeDownloadNFe,
    LayNfeAutorizacao,
    LayNfeRetAutorizacao,
    LayAdministrarCSCNFCe,
    LayDistDFeInt,
    LayNFCeEPEC,
};
FISCAL_ENUM_IDENTIFIERS(TLayOut);

enum TSchemaNFe : std::uint8_t {
    schErro,
    schNfe,
    schcancNFe,
    schInutNFe,
    schEnvCCe,
    schEnvEventoCancNFe,
    schEnvConfRecebto,
    schEnvEPEC,
    schconsReciNFe,
    schconsSitNFe,
    schconsStatServ,
    schconsCad,
    schenvEvento,
    schconsNFeDest,
    schdownloadNFe,
    schretEnviNFe,
    schadmCscNFCe,
    schdistDFeInt,
    scheventoEPEC,
};
FISCAL_ENUM_IDENTIFIERS(TSchemaNFe);

// What the fiscal-document component is doing.
enum TStatusFisNFe : std::uint8_t {
    stIdle,
    stNFeStatusServico,
    stNFeRecepcao,
    stNFeRetRecepcao,
    stNFeConsulta,
    stNFeCancelamento,
    stNFeInutilizacao,
    stNFeRecibo,
    stNFeCadastro,
    stNFeEmail,
    stNFeCCe,
    stNFeEvento,
    stConsNFeDest,
    stDownloadNFe,
    stAdmCSCNFCe,
    stDistDFeInt,
    stEnvioWebService,
};
FISCAL_ENUM_IDENTIFIERS(TStatusFisNFe);

// ---------------------------------------------------------------------------------------------
// Document model, versions and purpose.

enum TnfFinalidadeNFe : std::uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
FISCAL_ENUM_IDENTIFIERS(TnfFinalidadeNFe);

enum TnfModeloDF : std::uint8_t { moNFe, moNFCe };
FISCAL_ENUM_IDENTIFIERS(TnfModeloDF);

// Layout version of a document.
enum TnfVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };
FISCAL_ENUM_IDENTIFIERS(TnfVersaoDF);

enum TnfVersaoQrCode : std::uint8_t { veqr000, veqr100, veqr200 };
FISCAL_ENUM_IDENTIFIERS(TnfVersaoQrCode);

std::string FinNFeToStr(TnfFinalidadeNFe t);
TnfFinalidadeNFe StrToFinNFe(bool &ok, std::string_view s);
std::string ModeloDFToStr(TnfModeloDF t);
TnfModeloDF StrToModeloDF(bool &ok, std::string_view s);
// The model's name as folder and service names use it: "NFCe" for moNFCe, "NFe" otherwise.
std::string ModeloDFToPrefixo(TnfModeloDF t);
std::string VersaoDFToStr(TnfVersaoDF t);
double VersaoDFToDbl(TnfVersaoDF t);
// The layout of a version number, by range (3.1 read from "3.10" is ve310); ok is always true.
TnfVersaoDF DblToVersaoDF(bool &ok, double d);
std::string VersaoQrCodeToStr(TnfVersaoQrCode t);
double VersaoQrCodeToDbl(TnfVersaoQrCode t);

// ---------------------------------------------------------------------------------------------
// Relevant-scale production.

enum TnfIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };
FISCAL_ENUM_IDENTIFIERS(TnfIndEscala);

std::string IndEscalaToStr(TnfIndEscala t);
TnfIndEscala StrToIndEscala(bool &ok, std::string_view s);

// ---------------------------------------------------------------------------------------------
// Freight, vehicles and weapons.

enum TnfModalidadeFrete : std::uint8_t {
    mfContaEmitente,
    mfContaDestinatario,
    mfContaTerceiros,
    mfProprioRemetente,
    mfProprioDestinatario,
    mfSemFrete,
};
FISCAL_ENUM_IDENTIFIERS(TnfModalidadeFrete);

// Kind of sale of a new vehicle.
enum TnfTipoOperacao : std::uint8_t { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
FISCAL_ENUM_IDENTIFIERS(TnfTipoOperacao);

enum TnfCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };
FISCAL_ENUM_IDENTIFIERS(TnfCondicaoVeiculo);

enum TnfTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };
FISCAL_ENUM_IDENTIFIERS(TnfTipoArma);

std::string modFreteToStr(TnfModalidadeFrete t);
TnfModalidadeFrete StrTomodFrete(bool &ok, std::string_view s);
// The freight mode as the DANFE prints it; layout 4.00 names the first two modes differently.
std::string modFreteToDesStr(TnfModalidadeFrete t, TnfVersaoDF versao);
std::string tpOPToStr(TnfTipoOperacao t);
TnfTipoOperacao StrTotpOP(bool &ok, std::string_view s);
std::string condVeicToStr(TnfCondicaoVeiculo t);
TnfCondicaoVeiculo StrTocondVeic(bool &ok, std::string_view s);
std::string tpArmaToStr(TnfTipoArma t);
TnfTipoArma StrTotpArma(bool &ok, std::string_view s);

// Printed texts of the vehicle and weapon detail of an item. Those taking the raw code of the
// vehicle group print an unknown code followed by "NÃO DEFINIDO" or "NÃO DEFINIDA".
std::string VeiculosTipoOperStr(TnfTipoOperacao TtpOP);
std::string VeiculosCondicaoStr(TnfCondicaoVeiculo condVeic);
std::string ArmaTipoStr(TnfTipoArma TtpArma);
std::string VeiculosRestricaoStr(std::int32_t iRestricao);
std::string VeiculosEspecieStr(std::int32_t iEspecie);
std::string VeiculosTipoStr(std::int32_t iTipoVeic);
std::string VeiculosCorDENATRANStr(std::string_view sCorDENATRAN);
std::string VeiculosCombustivelStr(std::string_view sTpComb);
std::string VeiculosVinStr(std::string_view sVin);

} // namespace fiscal
