/*
 * Implements the fiscal layout helpers as free functions over digit strings and the platform's
 * date and text routines. Key extraction first strips non-digits with FisUtil::OnlyNumber and
 * reads fields through numberAt, which turns any unreadable field into 0. ValidarChave chains the
 * check digit, state, month and issuer document checks, and turns any raised exception into false.
 * The state table serves lookups in both directions; GetUTC and IsHorarioDeVerao share the dotted
 * state lists and the Sunday and Easter calculations. The document checks reduce FisValidador's
 * messages to a Boolean.
 */
#include "fiscal/nfAuxiliar.h"

#include "fiscal/FisUtil.h"
#include "fiscal/FisValidador.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <array>
#include <cmath>
#include <ctime>

namespace fiscal::nfAuxiliar {

using namespace platform;

namespace {

struct StateCode {
    int code;
    const char *uf;
};

// The two parallel lists of the original, in their order; 90 and 91 are DF as well.
constexpr std::array<StateCode, 29> States = {{
    {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"}, {32, "ES"},
    {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"}, {25, "PB"}, {41, "PR"},
    {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"}, {11, "RO"}, {14, "RR"}, {42, "SC"},
    {35, "SP"}, {28, "SE"}, {17, "TO"}, {90, "DF"}, {91, "DF"},
}};

// Weights for the key digits: 2 to 9, repeating leftward from the last weight, so the 43rd digit
// is weighted 2.
constexpr std::string_view KeyWeights = "4329876543298765432987654329876543298765432";

// Reads `count` digits at `index` in copy's numbering. A field past the end, or one that is not
// numeric, yields 0, the same as a field of zeros.
int numberAt(const std::string &digits, int index, int count)
{
    int v = 0;
    return tryStrToInt(copy(digits, index, count), v) ? v : 0;
}

// Wrapping the abbreviation in dots makes only a whole entry match: "S" becomes ".S." and misses
// ".MS.", and an empty UF becomes "..", which no list holds.
bool occursIn(std::string_view UF, std::string_view list)
{
    return pos("." + std::string(UF) + ".", list) > 0;
}

} // namespace

// --- Access key ---

bool GerarDigito(int &Digito, std::string_view chave)
{
    // Non-digits are dropped first, so a formatted key also works. The digit comes from the
    // weighted sum mod 11: a remainder of 0 or 1 gives 0, and a remainder of 7 gives 4.
    const std::string digits = FisUtil::OnlyNumber(chave);
    if (digits.size() < 43)
        return false;
    int sum = 0;
    for (std::size_t k = 0; k < 43; ++k)
        sum += (digits[k] - '0') * (KeyWeights[k] - '0');
    const int remainder = sum % 11;
    Digito = remainder <= 1 ? 0 : 11 - remainder;
    return digits.size() == 43;
}

bool ValidarChave(std::string_view chave)
{
    try {
        const std::string digits = FisUtil::OnlyNumber(chave);
        if (digits.size() != 44)
            return false;
        int digit = -1;
        // Passing exactly 43 digits lets GerarDigito report success; its digit is then compared
        // with the 44th.
        if (!GerarDigito(digit, digits.substr(0, 43)) || digit != digits[43] - '0')
            return false;
        if (!ValidarCodigoUF(numberAt(digits, 1, 2)))
            return false;
        if (!ValidarAAMM(copy(digits, 3, 4)))
            return false;
        // Keys of series 920-969 carry the issuer's CPF in the eleven digits from position 10; all
        // others carry a CNPJ in the fourteen digits from position 7.
        const int serie = numberAt(digits, 23, 3);
        if (serie >= 920 && serie <= 969)
            return ValidarCPF(copy(digits, 10, 11));
        return ValidarCNPJ(copy(digits, 7, 14));
    } catch (...) {
        return false;
    }
}

std::string ExtrairModeloChaveAcesso(std::string_view AChave)
{
    if (!ValidarChave(AChave))
        return {};
    return copy(FisUtil::OnlyNumber(AChave), 21, 2);
}

int ExtrairTipoEmissaoChaveAcesso(std::string_view AChave)
{
    // The model is read only from a valid key, so an invalid key never returns 0 here.
    if (ExtrairModeloChaveAcesso(AChave) == "59")
        return 0;
    return numberAt(FisUtil::OnlyNumber(AChave), 35, 1);
}

int ExtrairUFChaveAcesso(std::string_view AChave)
{
    return numberAt(FisUtil::OnlyNumber(AChave), 1, 2);
}

int ExtrairCodigoChaveAcesso(std::string_view AChave)
{
    const std::string digits = FisUtil::OnlyNumber(AChave);
    // For the same reason, an invalid key whose model digits are 59 still reads the eight-digit
    // field.
    if (ExtrairModeloChaveAcesso(AChave) == "59")
        return numberAt(digits, 38, 6);
    return numberAt(digits, 36, 8);
}

int ExtrairDigitoChaveAcesso(std::string_view AChave)
{
    const std::string digits = FisUtil::OnlyNumber(AChave);
    return digits.empty() ? 0 : digits.back() - '0';
}

// --- States ---

std::string CodigoParaUF(int codigo)
{
    for (const auto &s : States)
        if (s.code == codigo)
            return s.uf;
    return {};
}

bool ValidarCodigoUF(int Codigo)
{
    return !CodigoParaUF(Codigo).empty();
}

int UFparaCodigo(std::string_view UF)
{
    // DF appears three times in the table; the first entry, 53, is the code returned.
    for (const auto &s : States)
        if (UF == s.uf)
            return s.code;
    return 0;
}

bool ValidarUF(std::string_view UF)
{
    return UF == "EX" || UFparaCodigo(UF) != 0;
}

// --- Dates, times and numbers ---

std::string DateTimeTodh(TDateTime DataHora)
{
    DateParts d;
    TimeParts t;
    decodeDateTime(DataHora, d, t);
    return IntToStrZero(d.year, 4) + "-" + IntToStrZero(d.month, 2) + "-" + IntToStrZero(d.day, 2) + "T" +
           IntToStrZero(t.hour, 2) + ":" + IntToStrZero(t.minute, 2) + ":" + IntToStrZero(t.second, 2);
}

std::string IntToStrZero(int Numero, int tamanho)
{
    if (tamanho <= 0)
        return {};
    // Prefixes `tamanho` zeros and keeps the last `tamanho` characters: (7, 3) gives "007", and
    // (12345, 3) gives "345".
    const std::string text = std::string(static_cast<std::size_t>(tamanho), '0') + intToStr(Numero);
    return text.substr(text.size() - static_cast<std::size_t>(tamanho));
}

bool ValidarAAMM(std::string_view AAMM)
{
    if (AAMM.size() != 4 || !FisUtil::StrIsNumber(AAMM))
        return false;
    const int month = (AAMM[2] - '0') * 10 + (AAMM[3] - '0');
    return month >= 1 && month <= 12;
}

bool ValidarNumeros(std::string_view s)
{
    return FisUtil::StrIsNumber(s);
}

int RetornarPosEx(std::string_view SubStr, std::string_view S, int Offset)
{
    return static_cast<int>(pos(SubStr, S, Offset));
}

// --- UTC offset ---

std::string GetUTC(std::string_view UF, TDateTime dataHora)
{
    const TTimeZoneConf &conf = TimeZoneConf();
    if (conf.ModoDeteccao() == tzSistema)
        return GetUTCSistema();
    if (conf.ModoDeteccao() == tzManual)
        return conf.TimeZoneStr();
    // The codes "90" and "91" and an empty state are all read as DF.
    const std::string uf = UF == "90" || UF == "91" || UF.empty() ? std::string("DF") : std::string(UF);
    // States in the first list get -04:00 and those in the second get -03:00, each an hour later
    // during daylight saving. Acre is -05:00 and never shifts, and any other value gets -03:00.
    if (occursIn(uf, ".AM.RR.RO.MT.MS."))
        return IsHorarioDeVerao(uf, dataHora) ? "-03:00" : "-04:00";
    if (occursIn(uf, ".AP.PA.MA.PI.TO.GO.CE.RN.PB.PE.AL.SE.BA.MG.ES.RJ.SP.PR.SC.RS.DF."))
        return IsHorarioDeVerao(uf, dataHora) ? "-02:00" : "-03:00";
    if (occursIn(uf, ".AC."))
        return "-05:00";
    return "-03:00";
}

std::string GetUTCSistema()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is in seconds east of UTC: -10800 becomes -180 minutes and then "-03:00". Sign and
    // magnitude are handled apart, so -90 minutes prints "-01:30".
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return std::string(offsetMinutes < 0 ? "-" : "+") + IntToStrZero(static_cast<int>(magnitude / 60), 2) +
           ":" + IntToStrZero(static_cast<int>(magnitude % 60), 2);
}

bool IsHorarioDeVerao(std::string_view UF, TDateTime dataHora)
{
    const int month = decodeDate(dataHora).month;
    const int year = decodeDate(dataHora).year;
    // A season runs from late one year into February of the next, so January to September belong
    // to the season that began the year before. A date in January 2018 is checked against the
    // season from October 2017 to February 2018.
    const int startYear = month <= 9 ? year - 1 : year;
    // Brazil abolished daylight saving in 2019: the season that began in November 2018 was the
    // last one.
    if (startYear >= 2019)
        return false;
    return GetInicioDoHorarioDeVerao(startYear) <= dataHora &&
           dataHora <= GetFimDoHorarioDeVerao(startYear + 1) &&
           occursIn(UF, ".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.");
}

TDateTime GetInicioDoHorarioDeVerao(int ano)
{
    return ano < 2018 ? GetTerceiroDomingoDoMes(ano, 10) : GetPrimeiroDomingoDoMes(ano, 11);
}

TDateTime GetFimDoHorarioDeVerao(int ano)
{
    // When the third Sunday of February falls on Carnival Sunday, the end moves a week later.
    const TDateTime third = GetTerceiroDomingoDoMes(ano, 2);
    const TDateTime carnivalSunday = GetDataDoCarnaval(ano) - 2;
    return third == carnivalSunday ? third + 7 : third;
}

TDateTime GetPrimeiroDomingoDoMes(int ano, int mes)
{
    for (int day = 1; day <= 7; ++day) {
        const TDateTime d = encodeDate(ano, mes, day);
        if (dayOfWeek(d) == 1)
            return d;
    }
    return encodeDate(ano, mes, 1); // unreachable: a week always holds a Sunday
}

TDateTime GetTerceiroDomingoDoMes(int ano, int mes)
{
    return GetPrimeiroDomingoDoMes(ano, mes) + 14;
}

TDateTime GetDataDoCarnaval(int ano)
{
    return GetDataDaPascoa(ano) - 47;
}

TDateTime GetDataDaPascoa(int ano)
{
    // The full Gregorian computus (anonymous Gregorian algorithm).
    const int a = ano % 19;
    const int b = ano / 100;
    const int c = ano % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return encodeDate(ano, month, day);
}

TTimeZoneConf &TimeZoneConf()
{
    static TTimeZoneConf instance;
    return instance;
}

// --- XML text ---

std::string ReverterFiltroTextoXML(std::string_view aTexto)
{
    std::string r = replaceAll(aTexto, "&amp;", "&");
    r = replaceAll(r, "&lt;", "<");
    r = replaceAll(r, "&gt;", ">");
    r = replaceAll(r, "&quot;", "\"");
    r = replaceAll(r, "&#39;", "'");

    // Each hexadecimal reference is one character. One that is not well formed is kept as
    // written, so a stray "&#x" in a free-text field cannot stop a document from loading.
    std::string out;
    out.reserve(r.size());
    std::size_t i = 0;
    while (i < r.size()) {
        const std::size_t at = r.find("&#x", i);
        if (at == std::string::npos) {
            out.append(r, i, std::string::npos);
            break;
        }
        out.append(r, i, at - i);
        const std::size_t semicolon = r.find(';', at + 3);
        char32_t cp = 0;
        // A reference needs one to six hex digits before its ';'. "&#x41;" becomes "A", while
        // "&#x;" and "&#xZZ;" fail.
        bool ok = semicolon != std::string::npos && semicolon > at + 3 && semicolon - (at + 3) <= 6;
        for (std::size_t k = at + 3; ok && k < semicolon; ++k) {
            const int v = hexDigitValue(r[k]);
            ok = v >= 0;
            cp = cp * 16 + static_cast<char32_t>(v < 0 ? 0 : v);
        }
        // Zero, values above U+10FFFF and surrogate halves have no UTF-8 character, so they stay
        // literal.
        ok = ok && cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out += utf8Encode(cp);
            i = semicolon + 1;
        } else {
            // Only "&#x" is copied, and scanning resumes right after it, so the text that follows
            // a malformed reference is still searched for later references.
            out += "&#x";
            i = at + 3;
        }
    }
    return trim(out);
}

int HexToInt(std::string_view Hex)
{
    if (Hex.empty() || Hex.size() > 8)
        throw EConvertError("'" + std::string(Hex) + "' não é um valor inteiro válido");
    int v = 0;
    for (char c : Hex) {
        const int d = hexDigitValue(c);
        if (d < 0)
            throw EConvertError("'" + std::string(Hex) + "' não é um valor inteiro válido");
        v = v * 16 + d;
    }
    return v;
}

std::string HexToAscii(std::string_view Texto)
{
    std::string r;
    // Each code is written as UTF-8, so pairs from 80 to FF become two bytes; "E9" gives the two
    // bytes of "é". An odd final digit is converted alone.
    for (std::size_t i = 0; i < Texto.size(); i += 2)
        r += utf8Encode(static_cast<char32_t>(HexToInt(Texto.substr(i, 2))));
    return r;
}

// --- Boolean document checks ---

bool ValidarCPF(const std::string &numero)
{
    return FisValidador::ValidarCPF(numero).empty();
}

bool ValidarCNPJ(const std::string &numero)
{
    return FisValidador::ValidarCNPJ(numero).empty();
}

bool ValidarGTIN(const std::string &numero)
{
    return FisValidador::ValidarGTIN(numero).empty();
}

bool ValidarPrefixoGTIN(const std::string &numero)
{
    return FisValidador::ValidarPrefixoGTIN(numero).empty();
}

bool ValidarIE(const std::string &IE, const std::string &UF)
{
    return FisValidador::ValidarIE(IE, UF).empty();
}

// --- Other layout helpers ---

std::string ExecutarAjusteTagNro(bool Corrigir, std::string_view Nro)
{
    std::string r = trim(Nro);
    // "5" becomes "005" and "12" becomes "012". Longer numbers, and any with a non-digit, are only
    // trimmed.
    if (Corrigir && FisUtil::StrIsNumber(r)) {
        if (r.size() == 1)
            r = "00" + r;
        else if (r.size() == 2)
            r = "0" + r;
    }
    return r;
}

std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos,
                            bool SubstituirQuebrasLinha, std::string_view QuebraLinha)
{
    std::string r = RetirarAcentos ? FisUtil::TiraAcentos(aTexto) : std::string(aTexto);
    r = FisUtil::ParseText(r, false, true);
    if (RetirarEspacos)
        while (r.find("  ") != std::string::npos)
            r = replaceAll(r, "  ", " ");
    if (SubstituirQuebrasLinha)
        r = FisUtil::ChangeLineBreak(r, QuebraLinha);
    return trim(r);
}

bool ValidarMod(int modelo, double versao)
{
    if (versao >= 4)
        return modelo == 1 || modelo == 2;
    return modelo == 1;
}

bool ValidarMunicipio(int Municipio)
{
    if (Municipio == 9999999)
        return true;
    const std::string code = intToStr(Municipio);
    // Municipalities created after the check-digit rule: their codes are accepted as listed.
    static constexpr std::string_view Exceptions[] = {"2201919", "2202251", "2201988", "2611533", "3117836",
                                                      "3152131", "4305871", "5203939", "5203962"};
    // A listed code is accepted as it stands. Any other code sharing its first six digits is
    // refused outright, without testing the check digit.
    bool prefixListed = false;
    for (std::string_view listed : Exceptions) {
        if (code == listed)
            return true;
        if (code.size() >= 6 && listed.substr(0, 6) == std::string_view(code).substr(0, 6))
            prefixListed = true;
    }
    if (prefixListed)
        return false;
    if (static_cast<int>(code.size()) != TAMANHO)
        return false;
    if (!ValidarCodigoUF(numberAt(code, 1, 2)) || copy(code, 3, 4) == "0000")
        return false;
    int sum = 0;
    // Weights 1,2,1,2,1,2 apply over the first six digits, and the digits of each product are
    // added, so 8 x 2 = 16 adds 7. The check digit brings the sum up to a multiple of ten: a sum
    // of 23 gives 7.
    for (int k = 0; k < 6; ++k) {
        const int product = (code[static_cast<std::size_t>(k)] - '0') * (k % 2 == 0 ? 1 : 2);
        sum += product / 10 + product % 10;
    }
    const int remainder = sum % 10;
    const int digit = remainder == 0 ? 0 : 10 - remainder;
    return digit == code[6] - '0';
}

bool ValidarISUF(std::string_view ISUF)
{
    // The text needs more than eight digits overall, and then its first nine characters, as given,
    // must all be digits.
    if (FisUtil::OnlyNumber(ISUF).size() <= 8)
        return false;
    const std::string first = copy(ISUF, 1, 9);
    if (first.size() < 9 || !FisUtil::StrIsNumber(first))
        return false;
    int sum = 0;
    // Weights 9 down to 1 apply over the first nine characters, taken mod 11: a remainder of 0 or
    // 1 gives 0, otherwise 11 minus it. The result is compared with the ninth character.
    for (int k = 0; k < 9; ++k)
        sum += (first[static_cast<std::size_t>(k)] - '0') * (9 - k);
    const int remainder = sum % 11;
    const int digit = remainder <= 1 ? 0 : 11 - remainder;
    return digit == first[8] - '0';
}

bool SubStrEmSubStr(std::string_view SubStr1, std::string_view SubStr2)
{
    // Empty items are skipped, so a bare "|" is never searched for. A pos above 0 means the item
    // was found.
    for (const std::string &item : FisUtil::Split('|', SubStr2))
        if (!item.empty() && pos("|" + item, SubStr1) > 0)
            return true;
    return false;
}

} // namespace fiscal::nfAuxiliar
