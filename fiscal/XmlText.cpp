#include "fiscal/XmlText.h"

#include "fiscal/XmlMarkup.h"
#include "platform/Text.h"

#include <array>
#include <utility>

namespace fiscal::xmltext
{

namespace
{

bool branco(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// Named entities that stand for accented letters. XML defines none of them, but emitters that
// escape as HTML does write them, and the shop's documents have always been read with them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> letras{{
    {"aacute", "á"}, {"Aacute", "Á"}, {"acirc", "â"},  {"Acirc", "Â"},  {"atilde", "ã"}, {"Atilde", "Ã"},
    {"agrave", "à"}, {"Agrave", "À"}, {"eacute", "é"}, {"Eacute", "É"}, {"ecirc", "ê"},  {"Ecirc", "Ê"},
    {"iacute", "í"}, {"Iacute", "Í"}, {"oacute", "ó"}, {"Oacute", "Ó"}, {"otilde", "õ"}, {"Otilde", "Õ"},
    {"ocirc", "ô"},  {"Ocirc", "Ô"},  {"uacute", "ú"}, {"Uacute", "Ú"}, {"uuml", "ü"},   {"Uuml", "Ü"},
    {"ccedil", "ç"}, {"Ccedil", "Ç"},
}};

// Whether XML allows the character in a document: a reference to any other names none.
bool caractereXml(char32_t cp)
{
    if (cp < 0x20)
        return cp == 0x9 || cp == 0xA || cp == 0xD;
    return (cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// A named reference: the five entities of XML and the accented letters above.
bool entidade(std::string_view nome, std::string &saida)
{
    if (nome == "amp")
        saida += '&';
    else if (nome == "lt")
        saida += '<';
    else if (nome == "gt")
        saida += '>';
    else if (nome == "quot")
        saida += '"';
    else if (nome == "apos")
        saida += '\'';
    else {
        for (const auto &[nomeDaLetra, letra] : letras)
            if (nome == nomeDaLetra) {
                saida += letra;
                return true;
            }
        return false;
    }
    return true;
}

// The reference that begins with the "&" at t[amp] ("&amp;", "&#38;", "&#x26;", "&#00038;"),
// appended to `saida` as the character it names; its length through ";", or 0 when it names no
// character and nothing was appended. Digits are read to their end, however many: a code past
// U+10FFFF stays past it, never wrapped into another character.
std::size_t referencia(std::string_view t, std::size_t amp, std::string &saida)
{
    std::size_t k = amp + 1;
    if (k < t.size() && t[k] == '#') {
        const bool hexa = k + 1 < t.size() && t[k + 1] == 'x';
        k += hexa ? 2 : 1;
        const std::size_t digitos = k;
        char32_t cp = 0;
        for (; k < t.size(); ++k) {
            const char c = t[k];
            const int v = hexa ? platform::hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (v < 0)
                break;
            if (cp <= 0x10FFFF)
                cp = cp * (hexa ? 16 : 10) + static_cast<char32_t>(v);
        }
        if (k == digitos || k >= t.size() || t[k] != ';' || !caractereXml(cp))
            return 0;
        saida += platform::utf8Encode(cp);
        return k + 1 - amp;
    }
    const std::size_t nome = k;
    while (k < t.size() && ((t[k] >= 'a' && t[k] <= 'z') || (t[k] >= 'A' && t[k] <= 'Z')))
        ++k;
    if (k >= t.size() || t[k] != ';' || !entidade(t.substr(nome, k - nome), saida))
        return 0;
    return k + 1 - amp;
}

// Appends character data (outside CDATA), tracking where the value's significant part ends:
// blanks before its first significant character are dropped.
struct Acumulador {
    std::string &saida;
    References refs;
    bool iniciou = false;
    std::size_t fimSignificativo = 0;
    // Where the first decoded character that is not a digit went; a blank trimmed from the end
    // later falls past the value.
    std::size_t primeiroNaoDigito = std::string::npos;

    void texto(std::string_view t)
    {
        std::size_t i = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '&') {
                const std::size_t antes = saida.size();
                if (const std::size_t tamanho = referencia(t, i, saida); tamanho > 0) {
                    refs.decoded = true;
                    // A reference that spells a blank is trimmed like one written plainly.
                    const bool soBranco = saida.size() == antes + 1 && branco(saida.back());
                    if (soBranco && !iniciou) {
                        saida.resize(antes);
                    } else {
                        if (!soBranco) {
                            iniciou = true;
                            fimSignificativo = saida.size();
                        }
                        if (primeiroNaoDigito == std::string::npos &&
                            !(saida.size() == antes + 1 && saida.back() >= '0' && saida.back() <= '9'))
                            primeiroNaoDigito = antes;
                    }
                    i += tamanho;
                    continue;
                }
                refs.undecodable = true;
            }
            if (branco(c)) {
                if (iniciou)
                    saida += c;
            } else {
                saida += c;
                iniciou = true;
                fimSignificativo = saida.size();
            }
            ++i;
        }
    }
    void verbatim(std::string_view t)
    {
        saida.append(t);
        iniciou = true;
        fimSignificativo = saida.size();
    }
};

} // namespace

void decodeReferences(std::string_view texto, std::string &saida)
{
    std::size_t i = 0;
    while (i < texto.size()) {
        const std::size_t amp = texto.find('&', i);
        if (amp == std::string_view::npos) {
            saida.append(texto.substr(i));
            return;
        }
        saida.append(texto.substr(i, amp - i));
        if (const std::size_t tamanho = referencia(texto, amp, saida); tamanho > 0) {
            i = amp + tamanho;
        } else {
            saida += '&';
            i = amp + 1;
        }
    }
}

std::string fieldText(std::string_view bruto, bool dropCrLf, References *references)
{
    std::string semQuebras;
    if (dropCrLf && bruto.find("\r\n") != std::string_view::npos) {
        semQuebras = platform::replaceAll(bruto, "\r\n", "");
        bruto = semQuebras;
    }
    // Plain text, the common case: only its blanks to trim.
    if (isPlain(bruto)) {
        if (references != nullptr)
            *references = References{};
        std::size_t b = 0, e = bruto.size();
        while (b < e && branco(bruto[b]))
            ++b;
        while (e > b && branco(bruto[e - 1]))
            --e;
        return std::string(bruto.substr(b, e - b));
    }

    std::string saida;
    saida.reserve(bruto.size());
    Acumulador acc{saida, {}};
    std::size_t i = 0;
    while (i < bruto.size()) {
        const std::size_t lt = bruto.find('<', i);
        if (lt == std::string_view::npos) {
            acc.texto(bruto.substr(i));
            break;
        }
        acc.texto(bruto.substr(i, lt - i));
        const XmlMarkup m = scanMarkup(bruto, lt);
        switch (m.kind) {
        case XmlMarkup::Kind::Comment:
        case XmlMarkup::Kind::Instruction:
        case XmlMarkup::Kind::Declaration:
            i = m.end;
            break;
        case XmlMarkup::Kind::CData:
            acc.verbatim(m.content);
            i = m.end;
            break;
        default:
            // Markup of a child element stays as written.
            acc.verbatim("<");
            i = lt + 1;
            break;
        }
    }
    saida.resize(acc.fimSignificativo);
    if (references != nullptr) {
        *references = acc.refs;
        references->nonDigit = acc.primeiroNaoDigito < saida.size();
    }
    return saida;
}

} // namespace fiscal::xmltext
