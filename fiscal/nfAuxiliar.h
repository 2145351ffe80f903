#pragma once

#include "fiscal/TTimeZoneConf.h"
#include "platform/DateTime.h"

#include <string>
#include <string_view>

// Helpers that know the national fiscal layouts: the 44-digit access key, the IBGE state
// codes, the date-time text and UTC offset of the XML layouts, and the reversal of XML text
// escaping. The key checks and the Boolean document checks never raise.
namespace fiscal::nfAuxiliar {

using platform::TDateTime;

// Length of a municipality code.
inline constexpr int TAMANHO = 7;

// --- Access key --------------------------------------------------------------------------------

// Check digit of the first 43 digits of the key; true only when it has exactly 43 digits.
bool GerarDigito(int &Digito, std::string_view chave);
// 44 digits, right check digit, known state, month 01-12, and a valid CNPJ (or CPF for the
// series 920-969) of the issuer.
bool ValidarChave(std::string_view chave);
// Digits 21-22 of a valid key; "" otherwise.
std::string ExtrairModeloChaveAcesso(std::string_view AChave);
// Digit 35 (0 when missing); 0 for a model 59 key.
int ExtrairTipoEmissaoChaveAcesso(std::string_view AChave);
int ExtrairUFChaveAcesso(std::string_view AChave);
// Digits 36-43 (38-43 for model 59).
int ExtrairCodigoChaveAcesso(std::string_view AChave);
int ExtrairDigitoChaveAcesso(std::string_view AChave);

// --- States ------------------------------------------------------------------------------------

// The abbreviation of an IBGE state code (90 and 91 are DF); "" for any other code.
std::string CodigoParaUF(int codigo);
bool ValidarCodigoUF(int Codigo);
// The code of one of the 27 abbreviations (exact upper case); 0 for "EX" and anything else.
int UFparaCodigo(std::string_view UF);
// The 27 abbreviations and "EX".
bool ValidarUF(std::string_view UF);

// --- Dates, times and numbers ------------------------------------------------------------------

// yyyy-mm-ddThh:nn:ss, no fraction, no offset.
std::string DateTimeTodh(TDateTime DataHora);
// The number's text left-padded with zeros; a longer number keeps its LAST tamanho characters.
std::string IntToStrZero(int Numero, int tamanho);
// Four digits, the last two a month 01-12.
bool ValidarAAMM(std::string_view AAMM);
bool ValidarNumeros(std::string_view s);
// Position of SubStr in S at or after Offset (1-based); 0 when absent.
int RetornarPosEx(std::string_view SubStr, std::string_view S, int Offset = 1);

// --- UTC offset --------------------------------------------------------------------------------

// The offset an XML date-time of that state and moment carries, by the mode of TimeZoneConf().
std::string GetUTC(std::string_view UF, TDateTime dataHora);
// The computer's current offset, "-03:00".
std::string GetUTCSistema();
// Brazilian daylight saving for the state at that moment. The seasons ended with the one that
// closed in February 2019.
bool IsHorarioDeVerao(std::string_view UF, TDateTime dataHora);
TDateTime GetInicioDoHorarioDeVerao(int ano);
TDateTime GetFimDoHorarioDeVerao(int ano);
TDateTime GetPrimeiroDomingoDoMes(int ano, int mes);
TDateTime GetTerceiroDomingoDoMes(int ano, int mes);
// Carnival Tuesday: Easter minus 47 days.
TDateTime GetDataDoCarnaval(int ano);
// Easter Sunday (Gregorian).
TDateTime GetDataDaPascoa(int ano);
// The module's settings, created on first use.
TTimeZoneConf &TimeZoneConf();

// --- XML text ----------------------------------------------------------------------------------

// Undoes XML escaping: &amp; first (so "&amp;lt;" ends as "<"), then &lt; &gt; &quot; &#39;,
// then every hexadecimal reference "&#x...;" as its character; a malformed reference stays as
// literal text. The result is trimmed.
std::string ReverterFiltroTextoXML(std::string_view aTexto);
// Each pair of hexadecimal digits the character of that code (a last single digit alone).
// Raises platform::EConvertError for a text that is not hexadecimal.
std::string HexToAscii(std::string_view Texto);
int HexToInt(std::string_view Hex);

// --- Boolean document checks -------------------------------------------------------------------

bool ValidarCPF(const std::string &numero);
bool ValidarCNPJ(const std::string &numero);
bool ValidarGTIN(const std::string &numero);
bool ValidarPrefixoGTIN(const std::string &numero);
bool ValidarIE(const std::string &IE, const std::string &UF);

// --- Other layout helpers ----------------------------------------------------------------------

// With Corrigir, an all-digit number of one or two digits padded to three.
std::string ExecutarAjusteTagNro(bool Corrigir, std::string_view Nro);
// Accents removed (RetirarAcentos), XML-escaped, double blanks reduced (RetirarEspacos), line
// breaks replaced (SubstituirQuebrasLinha), trimmed.
std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos,
                            bool SubstituirQuebrasLinha, std::string_view QuebraLinha);
template <class T> T IIf(bool condicao, const T &Verdadeiro, const T &Falso)
{
    return condicao ? Verdadeiro : Falso;
}
// Layout 4.00 and later: model 1 or 2; earlier: model 1.
bool ValidarMod(int modelo, double versao);
// IBGE municipality code with its check digit (9999999, abroad, is accepted).
bool ValidarMunicipio(int Municipio);
// SUFRAMA registration check digit; false for a registration that is not digits.
bool ValidarISUF(std::string_view ISUF);
// SubStr2 is "|a|b|": true when "|a" or "|b" occurs in SubStr1.
bool SubStrEmSubStr(std::string_view SubStr1, std::string_view SubStr2);

} // namespace fiscal::nfAuxiliar
