#include "fiscal/XmlText.h"

#include "fiscal/XmlMarkup.h"
#include "platform/Text.h"

namespace fiscal::xmltext
{

namespace
{

bool branco(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// The character a reference names ("amp", "#38", "#x26"), or no character (false).
bool referencia(std::string_view nome, std::string &saida)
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
        if (nome.size() < 2 || nome[0] != '#')
            return false;
        const bool hexa = nome[1] == 'x';
        const std::string_view digitos = nome.substr(hexa ? 2 : 1);
        if (digitos.empty() || digitos.size() > (hexa ? 6u : 7u))
            return false;
        char32_t cp = 0;
        for (char c : digitos) {
            const int v = hexa ? platform::hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (v < 0)
                return false;
            cp = cp * (hexa ? 16 : 10) + static_cast<char32_t>(v);
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        saida += platform::utf8Encode(cp);
    }
    return true;
}

// Appends character data (outside CDATA), tracking where the value's significant part ends:
// `inicio` is false until the first significant character, blanks before it are dropped.
struct Acumulador {
    std::string &saida;
    bool decodificar;
    bool iniciou = false;
    std::size_t fimSignificativo = 0;

    void texto(std::string_view t)
    {
        std::size_t i = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '&' && decodificar) {
                const std::size_t pv = t.find(';', i + 1);
                if (pv != std::string_view::npos && pv - i <= 10) {
                    const std::size_t antes = saida.size();
                    if (referencia(t.substr(i + 1, pv - i - 1), saida)) {
                        // A reference that spells a blank is trimmed like one written plainly.
                        const bool soBranco = saida.size() == antes + 1 && branco(saida.back());
                        if (soBranco && !iniciou)
                            saida.resize(antes);
                        else if (!soBranco) {
                            iniciou = true;
                            fimSignificativo = saida.size();
                        }
                        i = pv + 1;
                        continue;
                    }
                }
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
        const std::size_t pv = texto.find(';', amp + 1);
        if (pv != std::string_view::npos && pv - amp <= 10 && referencia(texto.substr(amp + 1, pv - amp - 1), saida)) {
            i = pv + 1;
        } else {
            saida += '&';
            i = amp + 1;
        }
    }
}

std::string fieldText(std::string_view bruto, bool decodificarReferencias, bool dropCrLf)
{
    std::string semQuebras;
    if (dropCrLf && bruto.find("\r\n") != std::string_view::npos) {
        semQuebras = platform::replaceAll(bruto, "\r\n", "");
        bruto = semQuebras;
    }
    // Plain text, the common case: only its blanks to trim.
    const bool marcacao = bruto.find('<') != std::string_view::npos;
    const bool referencias = decodificarReferencias && bruto.find('&') != std::string_view::npos;
    if (!marcacao && !referencias) {
        std::size_t b = 0, e = bruto.size();
        while (b < e && branco(bruto[b]))
            ++b;
        while (e > b && branco(bruto[e - 1]))
            --e;
        return std::string(bruto.substr(b, e - b));
    }

    std::string saida;
    saida.reserve(bruto.size());
    Acumulador acc{saida, decodificarReferencias};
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
    return saida;
}

} // namespace fiscal::xmltext
