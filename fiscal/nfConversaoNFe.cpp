/*
 * Maps the NF-e specific enumerations to and from their layout codes, identifiers, version numbers
 * and the texts printed on the DANFE. Each enumeration has one constant row table, and
 * FISCAL_DEFINE_IDENTIFIERS ties that table to the identifier conversion. The public converters
 * only pick a table and hand it to the codetable helpers: codeOf writes a code, and valueOfCode
 * reads one back with the fallback value each function names. The vehicle-group texts do not use
 * these tables. They look up the element's number in a fixed list and append a "not defined"
 * suffix when the number is missing.
 */
#include "fiscal/nfConversaoNFe.h"

#include "platform/Text.h"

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

// Name-only rows hold a value and its identifier but no layout code, so these enumerations get an
// identifier conversion and nothing else.
constexpr NameRow<TnfFormatoGravacao> formatoGravacaoRows[] = {
    FISCAL_ROW(fgXML),
    FISCAL_ROW(fgTXT),
};

constexpr NameRow<TnfTagAssinatura> tagAssinaturaRows[] = {
    FISCAL_ROW(taSempre),
    FISCAL_ROW(taNunca),
    FISCAL_ROW(taSomenteSeAssinada),
    FISCAL_ROW(taSomenteParaNaoAssinada),
};

constexpr NameRow<TnfPercentualTributos> percentualTributosRows[] = {
    FISCAL_ROW(ptValorProdutos),
    FISCAL_ROW(ptValorNF),
    FISCAL_ROW(ptPersonalizado),
};

constexpr NameRow<TPosRecibo> posReciboRows[] = {
    FISCAL_ROW(prCabecalho),
    FISCAL_ROW(prRodape),
    FISCAL_ROW(prEsquerda),
};

constexpr NameRow<TImprimirUnidQtdeValor> imprimirUnidQtdeValorRows[] = {
    FISCAL_ROW(iuComercial),
    FISCAL_ROW(iuTributavel),
    FISCAL_ROW(iuComercialETributavel),
};

constexpr NameRow<TDetFormato> detFormatoRows[] = {
    FISCAL_ROW(tdetInteger),
    FISCAL_ROW(tdetMascara),
};

constexpr NameRow<TnfindISSRet> indISSRetRows[] = {
    FISCAL_ROW(iirSim),
    FISCAL_ROW(iirNao),
};

constexpr NameRow<TLayOut> layOutRows[] = {
    FISCAL_ROW(LayNfeRecepcao),        FISCAL_ROW(LayNfeRetRecepcao),
    FISCAL_ROW(LayNfeCancelamento),    FISCAL_ROW(LayNfeInutilizacao),
    FISCAL_ROW(LayNfeConsulta),        FISCAL_ROW(LayNfeStatusServico),
    FISCAL_ROW(LayNfeCadastro),        FISCAL_ROW(LayNFeCCe),
    FISCAL_ROW(LayNFeEvento),          FISCAL_ROW(LayNFeEventoAN),
    FISCAL_ROW(LayNFeConsNFeDest),     FISCAL_ROW(LayNFeDownloadNFe),
    FISCAL_ROW(LayNfeAutorizacao),     FISCAL_ROW(LayNfeRetAutorizacao),
    FISCAL_ROW(LayAdministrarCSCNFCe), FISCAL_ROW(LayDistDFeInt),
    FISCAL_ROW(LayNFCeEPEC),
};

constexpr NameRow<TSchemaNFe> schemaNFeRows[] = {
    FISCAL_ROW(schErro),           FISCAL_ROW(schNfe),          FISCAL_ROW(schcancNFe),
    FISCAL_ROW(schInutNFe),        FISCAL_ROW(schEnvCCe),       FISCAL_ROW(schEnvEventoCancNFe),
    FISCAL_ROW(schEnvConfRecebto), FISCAL_ROW(schEnvEPEC),      FISCAL_ROW(schconsReciNFe),
    FISCAL_ROW(schconsSitNFe),     FISCAL_ROW(schconsStatServ), FISCAL_ROW(schconsCad),
    FISCAL_ROW(schenvEvento),      FISCAL_ROW(schconsNFeDest),  FISCAL_ROW(schdownloadNFe),
    FISCAL_ROW(schretEnviNFe),     FISCAL_ROW(schadmCscNFCe),   FISCAL_ROW(schdistDFeInt),
    FISCAL_ROW(scheventoEPEC),
};

constexpr NameRow<TStatusFisNFe> statusFisNFeRows[] = {
    FISCAL_ROW(stIdle),
    FISCAL_ROW(stNFeStatusServico),
    FISCAL_ROW(stNFeRecepcao),
    FISCAL_ROW(stNFeRetRecepcao),
    FISCAL_ROW(stNFeConsulta),
    FISCAL_ROW(stNFeCancelamento),
    FISCAL_ROW(stNFeInutilizacao),
    FISCAL_ROW(stNFeRecibo),
    FISCAL_ROW(stNFeCadastro),
    FISCAL_ROW(stNFeEmail),
    FISCAL_ROW(stNFeCCe),
    FISCAL_ROW(stNFeEvento),
    FISCAL_ROW(stConsNFeDest),
    FISCAL_ROW(stDownloadNFe),
    FISCAL_ROW(stAdmCSCNFCe),
    FISCAL_ROW(stDistDFeInt),
    FISCAL_ROW(stEnvioWebService),
};

// ---------------------------------------------------------------------------------------------

constexpr CodeRow<TnfFinalidadeNFe> finNFeRows[] = {
    FISCAL_ROW(fnNormal, "1"),
    FISCAL_ROW(fnComplementar, "2"),
    FISCAL_ROW(fnAjuste, "3"),
    FISCAL_ROW(fnDevolucao, "4"),
};

// The model codes are "55" and "65"; StrToModeloDF reads any other text as moNFe with ok false.
constexpr CodeRow<TnfModeloDF> modeloDFRows[] = {
    FISCAL_ROW(moNFe, "55"),
    FISCAL_ROW(moNFCe, "65"),
};

// A version written as a code and used as a number.
template <typename E> struct VersionRow {
    E value;
    std::string_view identifier;
    // The text written to the document, for example "3.10" for ve310.
    Code code;
    // What the ...ToDbl converters return; the ve310 row gives 3.1.
    double number;
};

// No StrTo reader uses this table; a version read as a number goes through the ranges in
// DblToVersaoDF instead.
constexpr VersionRow<TnfVersaoDF> versaoDFRows[] = {
    FISCAL_ROW(ve200, "2.00", 2.0),
    FISCAL_ROW(ve300, "3.00", 3.0),
    FISCAL_ROW(ve310, "3.10", 3.1),
    FISCAL_ROW(ve400, "4.00", 4.0),
};

// QR-code versions are whole numbers, so their codes carry no decimal part ("0", "1", "2").
constexpr VersionRow<TnfVersaoQrCode> versaoQrCodeRows[] = {
    FISCAL_ROW(veqr000, "0", 0.0),
    FISCAL_ROW(veqr100, "1", 1.0),
    FISCAL_ROW(veqr200, "2", 2.0),
};

// ieNenhum has the empty code, so IndEscalaToStr(ieNenhum) writes the same empty text as a value
// with no row.
constexpr CodeRow<TnfIndEscala> indEscalaRows[] = {
    FISCAL_ROW(ieRelevante, "S"),
    FISCAL_ROW(ieNaoRelevante, "N"),
    FISCAL_ROW(ieNenhum, ""),
};

// ---------------------------------------------------------------------------------------------

// Layout 4.00 renamed the first two freight modes; the DANFE prints the name of the document's
// own layout.
struct FreteRow {
    TnfModalidadeFrete value;
    std::string_view identifier;
    Code code;
    // Used for every version except ve400; with ve310, mfContaEmitente prints "0 - EMITENTE".
    std::string_view textBefore400;
    // Used only when the version is ve400; there mfContaEmitente prints "0 - REMETENTE".
    std::string_view text400;
};

// The codes jump from "4" to "9", so a text such as "5" has no row and reads back as the fallback.
constexpr FreteRow modFreteRows[] = {
    FISCAL_ROW(mfContaEmitente, "0", "0 - EMITENTE", "0 - REMETENTE"),
    FISCAL_ROW(mfContaDestinatario, "1", "1 - DEST/REM", "1 - DESTINATARIO"),
    FISCAL_ROW(mfContaTerceiros, "2", "2 - TERCEIROS", "2 - TERCEIROS"),
    FISCAL_ROW(mfProprioRemetente, "3", "3 - PROP/REMT", "3 - PROP/REMT"),
    FISCAL_ROW(mfProprioDestinatario, "4", "4 - PROP/DEST", "4 - PROP/DEST"),
    FISCAL_ROW(mfSemFrete, "9", "9 - SEM FRETE", "9 - SEM FRETE"),
};

// The third field is the printed description read by VeiculosTipoOperStr. toOutros comes last but
// has the code "0".
constexpr CodeRow<TnfTipoOperacao> tpOPRows[] = {
    FISCAL_ROW(toVendaConcessionaria, "1", "1-VENDA CONCESSIONÁRIA"),
    FISCAL_ROW(toFaturamentoDireto, "2", "2-FAT. DIRETO CONS. FINAL"),
    FISCAL_ROW(toVendaDireta, "3", "3-VENDA DIRETA"),
    FISCAL_ROW(toOutros, "0", "0-OUTROS"),
};

constexpr CodeRow<TnfCondicaoVeiculo> condVeicRows[] = {
    FISCAL_ROW(cvAcabado, "1", "1-ACABADO"),
    FISCAL_ROW(cvInacabado, "2", "2-INACABADO"),
    FISCAL_ROW(cvSemiAcabado, "3", "3-SEMI-ACABADO"),
};

constexpr CodeRow<TnfTipoArma> tpArmaRows[] = {
    FISCAL_ROW(taUsoPermitido, "0", "0-USO PERMITIDO"),
    FISCAL_ROW(taUsoRestrito, "1", "1-USO RESTRITO"),
};

// Texts of the vehicle group chosen by the element's number.
struct NumberText {
    // The number the document carries for the element, compared with ==.
    std::int32_t code;
    std::string_view text;
};

// Two spellings of the suffix for an undefined number; each vehicle text function chooses one of
// them.
constexpr std::string_view naoDefinido = "NÃO DEFINIDO";
constexpr std::string_view naoDefinida = "NÃO DEFINIDA";

// Numbers 5 to 8 are absent, so VeiculosRestricaoStr(5) yields "5NÃO DEFINIDO": the digits and the
// suffix are joined with no separator.
constexpr NumberText restricaoTexts[] = {
    {0, "0-NÃO HÁ"},
    {1, "1-ALIENAÇÃO FIDUCIÁRIA"},
    {2, "2-RESERVA DE DOMICÍLIO"},
    {3, "3-RESERVA DE DOMÍNIO"},
    {4, "4-PENHOR DE VEÍCULOS"},
    {9, "9-OUTRAS"},
};

// Only 1 to 7 are listed; VeiculosEspecieStr(0) yields "0NÃO DEFINIDA".
constexpr NumberText especieTexts[] = {
    {1, "01-PASSAGEIRO"}, {2, "02-CARGA"},    {3, "03-MISTO"},   {4, "04-CORRIDA"},
    {5, "05-TRAÇÃO"},     {6, "06-ESPECIAL"}, {7, "07-COLEÇÃO"},
};

constexpr NumberText tipoVeiculoTexts[] = {
    {1, "01-BICICLETA"},
    {2, "02-CICLOMOTOR"},
    {3, "03-MOTONETA"},
    {4, "04-MOTOCICLETA"},
    {5, "05-TRICICLO"},
    {6, "06-AUTOMÓVEL"},
    {7, "07-MICROONIBUS"},
    {8, "08-ONIBUS"},
    {9, "09-BONDE"},
    {10, "10-REBOQUE"},
    {11, "11-SEMI-REBOQUE"},
    {12, "12-CHARRETE"},
    {13, "13-CAMIONETA"},
    {14, "14-CAMINHÃO"},
    {15, "15-CARROÇA"},
    {16, "16-CARRO DE MÃO"},
    {17, "17-CAMINHÃO TRATOR"},
    {18, "18-TRATOR DE RODAS"},
    {19, "19-TRATOR DE ESTEIRAS"},
    {20, "20-TRATOR MISTO"},
    {21, "21-QUADRICICLO"},
    {22, "22-CHASSI/PLATAFORMA"},
    {23, "23-CAMINHONETE"},
    {24, "24-SIDE-CAR"},
    {25, "25-UTILITÁRIO"},
    {26, "26-MOTOR-CASA"},
};

// The color arrives as text. A code of "4" reads as 4 and prints "04-BRANCA"; a code of "17"
// prints "17NÃO DEFINIDA".
constexpr NumberText corDENATRANTexts[] = {
    {1, "01-AMARELO"}, {2, "02-AZUL"},    {3, "03-BEGE"},      {4, "04-BRANCA"},
    {5, "05-CINZA"},   {6, "06-DOURADA"}, {7, "07-GRENÁ"},     {8, "08-LARANJA"},
    {9, "09-MARROM"},  {10, "10-PRATA"},  {11, "11-PRETA"},    {12, "12-ROSA"},
    {13, "13-ROXA"},   {14, "14-VERDE"},  {15, "15-VERMELHA"}, {16, "16-FANTASIA"},
};

// The fuel type also arrives as text and is read through textCodeText, so 1 to 18 print from the
// list and anything else gets the "NÃO DEFINIDO" suffix.
constexpr NumberText combustivelTexts[] = {
    {1, "01-ÁLCOOL"},
    {2, "02-GASOLINA"},
    {3, "03-DIESEL"},
    {4, "04-GASOGÊNIO"},
    {5, "05-GÁS METANO"},
    {6, "06-ELETRICO/F INTERNA"},
    {7, "07-ELETRICO/F EXTERNA"},
    {8, "08-GASOLINA/GNC"},
    {9, "09-ÁLCOOL/GNC"},
    {10, "10-DIESEL / GNC"},
    {11, "11-VIDE CAMPO OBSERVAÇÃO"},
    {12, "12-ÁLCOOL/GNV"},
    {13, "13-GASOLINA/GNV"},
    {14, "14-DIESEL/GNV"},
    {15, "15-GÁS NATURAL VEICULAR"},
    {16, "16-ÁLCOOL/GASOLINA"},
    {17, "17-GASOLINA/ÁLCOOL/GNV"},
    {18, "18-GASOLINA/ELÉTRICO"},
};

// A linear scan that returns the first row with an equal number. The view it returns points into
// the static list, so it stays valid after the call.
template <std::size_t N>
std::optional<std::string_view> textOfNumber(const NumberText (&texts)[N], std::int32_t code)
{
    for (const auto &row : texts)
        if (row.code == code)
            return row.text;
    return std::nullopt;
}

// A number outside the list prints as its digits followed by the words for "not defined".
template <std::size_t N>
std::string numberText(const NumberText (&texts)[N], std::int32_t code, std::string_view undefinedWords)
{
    if (const auto text = textOfNumber(texts, code))
        return std::string(*text);
    return platform::intToStr(code) + std::string(undefinedWords);
}

// A text code is read as a whole integer (a text that is none counts as 0, which no list holds);
// a code outside the list prints as given, followed by the words for "not defined".
template <std::size_t N>
std::string textCodeText(const NumberText (&texts)[N], std::string_view code, std::string_view undefinedWords)
{
    // A non-numeric code becomes 0, which no list holds, so "x" prints as "xNÃO DEFINIDA" and an
    // empty code prints as the suffix alone.
    if (const auto text = textOfNumber(texts, platform::strToIntDef(code, 0)))
        return std::string(*text);
    return std::string(code) + std::string(undefinedWords);
}

} // namespace

// Each line passes its table together with the value of that table's last row.
FISCAL_DEFINE_IDENTIFIERS(TnfFormatoGravacao, formatoGravacaoRows, fgTXT)
FISCAL_DEFINE_IDENTIFIERS(TnfTagAssinatura, tagAssinaturaRows, taSomenteParaNaoAssinada)
FISCAL_DEFINE_IDENTIFIERS(TnfPercentualTributos, percentualTributosRows, ptPersonalizado)
FISCAL_DEFINE_IDENTIFIERS(TPosRecibo, posReciboRows, prEsquerda)
FISCAL_DEFINE_IDENTIFIERS(TImprimirUnidQtdeValor, imprimirUnidQtdeValorRows, iuComercialETributavel)
FISCAL_DEFINE_IDENTIFIERS(TDetFormato, detFormatoRows, tdetMascara)
FISCAL_DEFINE_IDENTIFIERS(TnfindISSRet, indISSRetRows, iirNao)
FISCAL_DEFINE_IDENTIFIERS(TLayOut, layOutRows, LayNFCeEPEC)
FISCAL_DEFINE_IDENTIFIERS(TSchemaNFe, schemaNFeRows, scheventoEPEC)
FISCAL_DEFINE_IDENTIFIERS(TStatusFisNFe, statusFisNFeRows, stEnvioWebService)
FISCAL_DEFINE_IDENTIFIERS(TnfFinalidadeNFe, finNFeRows, fnDevolucao)
FISCAL_DEFINE_IDENTIFIERS(TnfModeloDF, modeloDFRows, moNFCe)
FISCAL_DEFINE_IDENTIFIERS(TnfVersaoDF, versaoDFRows, ve400)
FISCAL_DEFINE_IDENTIFIERS(TnfVersaoQrCode, versaoQrCodeRows, veqr200)
FISCAL_DEFINE_IDENTIFIERS(TnfIndEscala, indEscalaRows, ieNenhum)
FISCAL_DEFINE_IDENTIFIERS(TnfModalidadeFrete, modFreteRows, mfSemFrete)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoOperacao, tpOPRows, toOutros)
FISCAL_DEFINE_IDENTIFIERS(TnfCondicaoVeiculo, condVeicRows, cvSemiAcabado)
FISCAL_DEFINE_IDENTIFIERS(TnfTipoArma, tpArmaRows, taUsoRestrito)

// ---------------------------------------------------------------------------------------------

std::string FinNFeToStr(TnfFinalidadeNFe t)
{
    return codeOf(finNFeRows, t);
}
TnfFinalidadeNFe StrToFinNFe(bool &ok, std::string_view s)
{
    // An unknown code reads as fnNormal, the first row, with ok false.
    return valueOfCode(ok, s, finNFeRows, fnNormal);
}
std::string ModeloDFToStr(TnfModeloDF t)
{
    return codeOf(modeloDFRows, t);
}
TnfModeloDF StrToModeloDF(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, modeloDFRows, moNFe);
}
// Any value other than moNFCe gets "NFe", including a value outside modeloDFRows.
std::string ModeloDFToPrefixo(TnfModeloDF t)
{
    return t == moNFCe ? "NFCe" : "NFe";
}

std::string VersaoDFToStr(TnfVersaoDF t)
{
    return codeOf(versaoDFRows, t);
}
double VersaoDFToDbl(TnfVersaoDF t)
{
    // rowOf yields null for a value with no row, so the result is then 0.0 and not an error.
    const auto *row = codetable::rowOf(versaoDFRows, t);
    return row ? row->number : 0.0;
}
// Maps a version number onto ranges rather than exact matches: 2.5 gives ve200, 3.05 gives ve300,
// 3.5 gives ve310, and 5 gives ve400. ok is set true in every case. A NaN fails every comparison
// and so also falls through to ve400.
TnfVersaoDF DblToVersaoDF(bool &ok, double d)
{
    ok = true;
    if (d < 3)
        return ve200;
    if (d < 3.1)
        return ve300;
    if (d < 4)
        return ve310;
    return ve400;
}
std::string VersaoQrCodeToStr(TnfVersaoQrCode t)
{
    return codeOf(versaoQrCodeRows, t);
}
double VersaoQrCodeToDbl(TnfVersaoQrCode t)
{
    const auto *row = codetable::rowOf(versaoQrCodeRows, t);
    return row ? row->number : 0.0;
}

std::string IndEscalaToStr(TnfIndEscala t)
{
    return codeOf(indEscalaRows, t);
}
TnfIndEscala StrToIndEscala(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, indEscalaRows, ieRelevante);
}

// ---------------------------------------------------------------------------------------------

std::string modFreteToStr(TnfModalidadeFrete t)
{
    return codeOf(modFreteRows, t);
}
TnfModalidadeFrete StrTomodFrete(bool &ok, std::string_view s)
{
    // FreteRow is not a CodeRow, so the code field is named through a member pointer. "9" reads as
    // mfSemFrete, and unknown text reads as mfContaEmitente with ok false.
    return codetable::valueOf(ok, s, modFreteRows, mfContaEmitente, &FreteRow::code);
}
// Only ve400 chooses text400. mfContaDestinatario prints "1 - DEST/REM" with ve310 and "1 -
// DESTINATARIO" with ve400.
std::string modFreteToDesStr(TnfModalidadeFrete t, TnfVersaoDF versao)
{
    return std::string(
        codetable::textOf(modFreteRows, t, versao == ve400 ? &FreteRow::text400 : &FreteRow::textBefore400));
}
std::string tpOPToStr(TnfTipoOperacao t)
{
    return codeOf(tpOPRows, t);
}
TnfTipoOperacao StrTotpOP(bool &ok, std::string_view s)
{
    // The fallback is toVendaConcessionaria, the first row, not toOutros even though toOutros has
    // the code "0".
    return valueOfCode(ok, s, tpOPRows, toVendaConcessionaria);
}
std::string condVeicToStr(TnfCondicaoVeiculo t)
{
    return codeOf(condVeicRows, t);
}
TnfCondicaoVeiculo StrTocondVeic(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, condVeicRows, cvAcabado);
}
std::string tpArmaToStr(TnfTipoArma t)
{
    return codeOf(tpArmaRows, t);
}
TnfTipoArma StrTotpArma(bool &ok, std::string_view s)
{
    return valueOfCode(ok, s, tpArmaRows, taUsoPermitido);
}

// descriptionOf returns the row's third field, for example "3-VENDA DIRETA" for toVendaDireta.
std::string VeiculosTipoOperStr(TnfTipoOperacao TtpOP)
{
    return descriptionOf(tpOPRows, TtpOP);
}
std::string VeiculosCondicaoStr(TnfCondicaoVeiculo condVeic)
{
    return descriptionOf(condVeicRows, condVeic);
}
std::string ArmaTipoStr(TnfTipoArma TtpArma)
{
    return descriptionOf(tpArmaRows, TtpArma);
}
// Every vehicle text function below takes the document's number, or its text code, and prints the
// matching list entry.
std::string VeiculosRestricaoStr(std::int32_t iRestricao)
{
    return numberText(restricaoTexts, iRestricao, naoDefinido);
}
std::string VeiculosEspecieStr(std::int32_t iEspecie)
{
    return numberText(especieTexts, iEspecie, naoDefinida);
}
std::string VeiculosTipoStr(std::int32_t iTipoVeic)
{
    return numberText(tipoVeiculoTexts, iTipoVeic, naoDefinido);
}
std::string VeiculosCorDENATRANStr(std::string_view sCorDENATRAN)
{
    return textCodeText(corDENATRANTexts, sCorDENATRAN, naoDefinida);
}
std::string VeiculosCombustivelStr(std::string_view sTpComb)
{
    return textCodeText(combustivelTexts, sTpComb, naoDefinido);
}
// The comparison is exact and case-sensitive, so "r" prints "NÃO DEFINIDA". Unlike the other
// vehicle texts, the unknown case carries no code prefix.
std::string VeiculosVinStr(std::string_view sVin)
{
    if (sVin == "R")
        return "R-REMARCADO";
    if (sVin == "N")
        return "N-NORMAL";
    return std::string(naoDefinida);
}

} // namespace fiscal
