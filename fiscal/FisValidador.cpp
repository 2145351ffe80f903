/*
 * Builds the free-function checks and masks of FisValidador on top of TFisValidador,
 * TFisCalcDigito and the FisUtil text helpers. Each Validar function sets up a fresh validator, so
 * no state is shared between calls. Most Formatar functions first reduce their input to digits or
 * trimmed text, then pad or cut it with PadLeft. The phone, IE and generic masks end in
 * FormatarMascaraNumerica, which fills a '*' pattern from the right.
 */
#include "fiscal/FisValidador.h"

#include "fiscal/FisUtil.h"
#include "platform/Text.h"

#include <vector>

namespace fiscal::FisValidador {

using namespace platform;

namespace {

// Appends the 1-based copy of each (index, count) part of s, and after each part the next
// separator while any are left. Four parts with three separators leave the last part bare, as in
// "123.456.789-09".
std::string pieces(const std::string &s, std::initializer_list<std::pair<int, int>> parts,
                   std::initializer_list<const char *> separators)
{
    std::string r;
    auto sep = separators.begin();
    for (const auto &[index, count] : parts) {
        r += copy(s, index, count);
        if (sep != separators.end())
            r += *sep++;
    }
    return r;
}

// Splits s into one string per UTF-8 character, so masks and values are walked character by
// character and a multi-byte character is never split.
std::vector<std::string> codePoints(std::string_view s)
{
    std::vector<std::string> r;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        utf8Next(s, i);
        r.emplace_back(s.substr(start, i - start));
    }
    return r;
}

} // namespace

std::string ValidarDocumento(TFisValTipoDocto TipoDocto, const std::string &Documento,
                             const std::string &Complemento)
{
    // Exceptions are switched off, so Validar reports failure by returning false and the message
    // is read from MsgErro instead.
    TFisValidador validador;
    validador.setRaiseExcept(false);
    validador.setPermiteVazio(false);
    validador.setTipoDocto(TipoDocto);
    validador.setDocumento(Documento);
    validador.setComplemento(Complemento);
    return validador.Validar() ? std::string() : validador.MsgErro();
}

std::string ValidarCPF(const std::string &Documento)
{
    return ValidarDocumento(docCPF, Documento);
}

std::string ValidarCNPJ(const std::string &Documento)
{
    return ValidarDocumento(docCNPJ, Documento);
}

std::string ValidarIE(const std::string &AIE, const std::string &AUF)
{
    return ValidarDocumento(docInscEst, AIE, AUF);
}

std::string ValidarGTIN(const std::string &Documento)
{
    return ValidarDocumento(docGTIN, Documento);
}

std::string ValidarPrefixoGTIN(const std::string &Documento)
{
    return ValidarDocumento(docPrefixoGTIN, Documento);
}

std::string Modulo11(const std::string &Documento, int Peso, int Base)
{
    TFisValidador validador;
    // Peso and Base go in as the initial and final multipliers of the validator's own digit
    // calculator, and the check digit is read back as an integer.
    TFisCalcDigito &modulo = validador.Modulo();
    modulo.setDocumento(Documento);
    modulo.setMultiplicadorInicial(Peso);
    modulo.setMultiplicadorFinal(Base);
    modulo.setFormulaDigito(frModulo11);
    modulo.Calcular();
    return intToStr(modulo.DigitoFinal());
}

std::string FormatarCPF(std::string_view AValue)
{
    const std::string s = FisUtil::PadLeft(FisUtil::OnlyNumber(AValue), 11, U'0');
    return pieces(s, {{1, 3}, {4, 3}, {7, 3}, {10, 2}}, {".", ".", "-"});
}

std::string FormatarCNPJ(std::string_view AValue)
{
    const std::string s = FisUtil::PadLeft(FisUtil::OnlyNumber(AValue), 14, U'0');
    return pieces(s, {{1, 2}, {3, 3}, {6, 3}, {9, 4}, {13, 2}}, {".", ".", "/", "-"});
}

std::string FormatarCNPJouCPF(std::string_view AValue)
{
    const std::string digits = FisUtil::OnlyNumber(AValue);
    if (digits.empty())
        return {};
    // More than a CPF's 11 digits can only be a CNPJ (perhaps without its leading zeros);
    // printing it as a cut CPF would show somebody else's document.
    return digits.size() > 11 ? FormatarCNPJ(digits) : FormatarCPF(digits);
}

std::string FormatarCEP(std::string_view AValue)
{
    std::string digits = FisUtil::OnlyNumber(AValue);
    // "1234" is padded to "01234", gets "000" and prints "01234-000"; "123456" is padded to
    // "00123456" and prints "00123-456"; more than eight digits keep the first eight.
    if (digits.size() < 5)
        digits = FisUtil::PadLeft(digits, 5, U'0');
    if (digits.size() == 5)
        digits += "000";
    else
        digits = FisUtil::PadLeft(digits, 8, U'0');
    return copy(digits, 1, 5) + "-" + copy(digits, 6, 3);
}

std::string FormatarCEP(int AValue)
{
    return FormatarCEP(intToStr(AValue));
}

std::string FormatarFone(std::string_view AValue, std::string_view DDDPadrao)
{
    std::string fone = FisUtil::OnlyNumber(AValue);
    // Recorded before the zeros are stripped because the 10-digit case below uses it. "0800 123
    // 4567" becomes "8001234567", whose 2nd and 3rd characters are "00", so it takes
    // "****-***-****" and prints "0800-123-4567", the missing digit filled with '0'.
    const bool comecaComZero = !fone.empty() && fone[0] == '0';
    fone = FisUtil::RemoveZerosEsquerda(fone);
    if (fone.empty() || fone == "0")
        return {};
    // Only the first two characters of DDDPadrao are used, so a 9-digit number becomes 11 digits
    // and takes the "(**)*****-****" mask.
    if (fone.size() <= 9 && !DDDPadrao.empty())
        fone = copy(DDDPadrao, 1, 2) + fone;
    // "55 011 98765 4321" has 14 digits; the zeros after "55" are dropped, leaving 13, which
    // prints "+55(11)98765-4321".
    if (fone.size() > 12) {
        // A country code followed by an area code written with its trunk zero.
        std::string rest = fone.substr(2);
        const std::size_t nz = rest.find_first_not_of('0');
        rest = nz == std::string::npos ? std::string() : rest.substr(nz);
        fone = fone.substr(0, 2) + rest;
    }
    std::string mask;
    switch (fone.size()) {
    case 9:
        mask = "*****-****";
        break;
    case 10:
        mask = comecaComZero && copy(fone, 2, 2) == "00" ? "****-***-****" : "(**)****-****";
        break;
    case 11:
        mask = "(**)*****-****";
        break;
    case 12:
        mask = "+**(**)****-****";
        break;
    default:
        // Fewer than nine digits take the eight-slot local mask; missing digits become '0' and
        // extra ones at the left are dropped.
        mask = fone.size() > 12 ? "+**(**)*****-****" : "****-****";
        break;
    }
    return FormatarMascaraNumerica(fone, mask);
}

std::string FormatarMascaraNumerica(std::string_view ANumValue, std::string_view Mascara)
{
    if (Mascara.empty())
        return {};
    const std::vector<std::string> value = codePoints(trim(ANumValue));
    const std::vector<std::string> mask = codePoints(Mascara);
    std::vector<std::string> out(mask.size());
    // Walks mask and value from their ends: value "123" with mask "**-**" gives "01-23".
    std::size_t next = value.size();
    for (std::size_t k = mask.size(); k > 0; --k) {
        const std::string &m = mask[k - 1];
        if (m == "*")
            out[k - 1] = next > 0 ? value[--next] : "0";
        else
            out[k - 1] = m;
    }
    std::string r;
    for (const std::string &piece : out)
        r += piece;
    return r;
}

std::string FormatarCheque(std::string_view AValue)
{
    // Only trimmed, not reduced to digits: "123" becomes "0000123" and prints "000012-3".
    const std::string s = FisUtil::PadLeft(trim(AValue), 7, U'0');
    return utf8Copy(s, 1, 6) + "-" + utf8Copy(s, 7, 1);
}

std::string FormatarPIS(std::string_view AValue)
{
    const std::string s = FisUtil::PadLeft(trim(AValue), 11, U'0');
    return utf8Copy(s, 1, 2) + "." + utf8Copy(s, 3, 5) + "." + utf8Copy(s, 8, 3) + "." + utf8Copy(s, 11, 1);
}

std::string FormatarSUFRAMA(std::string_view AValue)
{
    return std::string(AValue);
}

std::string FormatarIE(std::string_view AValue, std::string_view UF)
{
    // "ISENTO" in any case, blanks around it ignored, is returned as given and not masked.
    if (asciiUpper(trim(AValue)) == "ISENTO")
        return std::string(AValue);
    // The mask is chosen from the text as given, so separators in AValue count toward the lengths
    // MascaraIE compares, while only letters and digits fill the mask.
    return FormatarMascaraNumerica(FisUtil::OnlyAlphaNum(AValue), MascaraIE(AValue, UF));
}

std::string MascaraIE(std::string_view AValue, std::string_view UF)
{
    const std::string uf = asciiUpper(UF);
    // Counted in characters; used by the states whose mask depends on the length, and for an
    // unknown UF, which gets one '*' per character.
    const auto length = static_cast<std::ptrdiff_t>(utf8Length(AValue));
    auto in = [&](std::initializer_list<const char *> ufs) {
        for (const char *u : ufs)
            if (uf == u)
                return true;
        return false;
    };
    if (uf == "AC")
        return "**.***.***/***-**";
    if (in({"AL", "AP", "ES", "MA", "PI"}))
        return "*********";
    if (in({"AM", "GO", "MS", "SE"}))
        return "**.***.***-*";
    if (uf == "BA")
        return "*******-**";
    if (in({"CE", "PB", "RR"}))
        return "********-*";
    if (uf == "DF")
        return "***********-**";
    if (uf == "MT")
        return "**********-*";
    if (uf == "MG")
        return "***.***.***/****";
    if (uf == "PA")
        return "**-******-*";
    if (uf == "PR")
        return "***.*****-**";
    if (uf == "PE")
        return length < 10 ? "*******-**" : "**.*.***.*******-*";
    if (uf == "RJ")
        return "**.***.**-*";
    if (uf == "RN")
        return length < 10 ? "**.***.***-*" : "**.*.***.***-*";
    if (uf == "RS")
        return "***/*******";
    if (uf == "RO")
        return length < 14 ? "***.*****-*" : "*************-*";
    if (uf == "SC")
        return "***.***.***";
    // Only an upper-case 'P' at the start, with more text after it, selects the mask with the
    // extra leading slot, which takes that letter.
    if (uf == "SP")
        return AValue.size() > 1 && AValue[0] == 'P' ? "*-********.*/***" : "***.***.***.***";
    if (uf == "TO")
        return length == 11 ? "**.**.******-*" : "**.***.***-*";
    return repeat("*", length);
}

} // namespace fiscal::FisValidador
