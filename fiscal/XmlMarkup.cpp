#include "fiscal/XmlMarkup.h"

#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <unordered_set>

namespace fiscal
{

namespace
{

using Kind = XmlMarkup::Kind;
using Flaw = XmlMarkup::Flaw;

// XML 1.0's NameStartChar and NameChar, beyond ASCII.
bool comecaNome(char32_t c)
{
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool continuaNome(char32_t c)
{
    return comecaNome(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Past the name that begins at text[at] and goes on beyond ASCII at text[k]: each character as
// UTF-8 spells it, bytes that spell none ending the name.
[[gnu::cold]] std::size_t nomeAlemDoAscii(std::string_view t, std::size_t at, std::size_t k)
{
    while (k < t.size()) {
        const std::uint8_t cl = xmlmarkup::classe(t[k]);
        if ((cl & xmlmarkup::AlemDoAscii) == 0) {
            if ((cl & xmlmarkup::ForaDeNome) != 0 || (k == at && (cl & xmlmarkup::NaoComeca) != 0))
                break;
            ++k;
            continue;
        }
        std::size_t depois = k;
        const char32_t c = platform::utf8Next(t, depois);
        const bool malformado = c == U'\uFFFD' && t.compare(k, 3, "\xEF\xBF\xBD") != 0;
        if (malformado || !(k == at ? comecaNome(c) : continuaNome(c)))
            break;
        k = depois;
    }
    return k;
}

// Only the flaw that comes first in a markup is told; where a character XML forbids stands, it is
// that character that is wrong, whatever the syntax expected there.
void falha(XmlMarkup &m, Flaw defeito, std::size_t onde, std::string_view atributo = {})
{
    if (m.flaw != Flaw::None && (onde > m.flawAt || (onde == m.flawAt && defeito != Flaw::Char)))
        return;
    m.flaw = defeito;
    m.flawAt = onde;
    m.flawAttribute = defeito == Flaw::Char ? std::string_view() : atributo;
}

// The markup's first character XML forbids, as a flaw, when it comes before any other.
void julgaCaracteres(XmlMarkup &m, std::string_view t, std::size_t lt)
{
    const std::size_t fim = m.flaw == Flaw::None ? m.end : std::min(m.end, m.flawAt + 1);
    if (const std::size_t p = firstForbiddenChar(t, lt, fim); p != std::string_view::npos)
        falha(m, Flaw::Char, p);
}

bool brancos(std::string_view t, std::size_t &k)
{
    const std::size_t antes = k;
    while (k < t.size() && isXmlBlank(t[k]))
        ++k;
    return k > antes;
}

// Past the first `fim` at or after `desde`; the text's end (incomplete) when there is none.
void ateFim(XmlMarkup &m, std::string_view t, std::size_t desde, std::string_view fim)
{
    const std::size_t f = t.find(fim, desde);
    m.complete = f != std::string_view::npos;
    m.end = m.complete ? f + fim.size() : t.size();
}

// A processing instruction's target is a name, followed by a blank or by its end.
bool alvoValido(std::string_view t, std::size_t alvo, std::size_t fim)
{
    const std::size_t f = xmlNameEnd(t, alvo);
    return f > alvo && (f == fim || (f < t.size() && isXmlBlank(t[f])));
}

// The names of one tag's attributes, to find one given twice: a tag holds a few, a hostile one
// thousands.
class NomesDaMarca
{
public:
    // False when the name was there already.
    bool novo(std::string_view nome)
    {
        for (std::size_t i = 0; i < FQuantos; ++i)
            if (FPrimeiros[i] == nome)
                return false;
        if (FQuantos < FPrimeiros.size()) {
            FPrimeiros[FQuantos++] = nome;
            return true;
        }
        if (!FDemais)
            FDemais.emplace();
        return FDemais->insert(nome).second;
    }

private:
    std::array<std::string_view, 4> FPrimeiros;
    std::size_t FQuantos = 0;
    std::optional<std::unordered_set<std::string_view>> FDemais;
};

// How far a document type's internal subset, from text[k] on, holds to XML's syntax: markup
// declarations ("<!NAME ...>", "<" and brackets only inside quoted literals), processing
// instructions, comments and parameter-entity references between blanks, then "]", blanks and the
// declaration's ">". True at that ">" (text[k]); false at the first flaw, or where the text ends,
// with `k` where the reading that only seeks the end takes over: outside any quoted literal,
// comment or instruction, and `noSubconjunto` telling whether the subset is still open there.
bool julgaSubconjunto(std::string_view t, std::size_t &k, bool &noSubconjunto, XmlMarkup &m)
{
    const std::size_t n = t.size();
    const auto erro = [&](std::size_t onde) {
        falha(m, Flaw::DocumentType, onde);
        return false;
    };
    noSubconjunto = true;
    for (;;) {
        brancos(t, k);
        if (k >= n)
            return false;
        const char c = t[k];
        if (c == ']') {
            ++k;
            noSubconjunto = false;
            brancos(t, k);
            return k < n && t[k] != '>' ? erro(k) : k < n;
        }
        if (c == '%') {
            const std::size_t fim = xmlNameEnd(t, k + 1);
            if (fim >= n)
                return false;
            if (fim == k + 1 || t[fim] != ';')
                return erro(fim);
            k = fim + 1;
            continue;
        }
        if (c != '<')
            return erro(k);
        if (k + 1 >= n)
            return false;
        if (t[k + 1] == '?') {
            const std::size_t f = t.find("?>", k + 2);
            if (f == std::string_view::npos)
                return false;
            if (!alvoValido(t, k + 2, f))
                return erro(xmlNameEnd(t, k + 2));
            k = f + 2;
            continue;
        }
        if (t[k + 1] != '!')
            return erro(k);
        if (t.compare(k, 4, "<!--") == 0) {
            const std::size_t f = t.find("-->", k + 4);
            if (f == std::string_view::npos)
                return false;
            k = f + 3;
            continue;
        }
        const std::size_t fim = xmlNameEnd(t, k + 2);
        if (fim == k + 2)
            return erro(k);
        for (k = fim;; ++k) {
            if (k >= n)
                return false;
            const char d = t[k];
            if (d == '>')
                break;
            if (d == '"' || d == '\'') {
                const std::size_t f = t.find(d, k + 1);
                if (f == std::string_view::npos)
                    return false;
                k = f;
            } else if (d == '<' || d == '[' || d == ']') {
                return erro(k);
            }
        }
        ++k;
    }
}

// How far a document type declaration, from text[k] right after "<!DOCTYPE", holds to XML's
// syntax: a blank and a name, then names and quoted literals between blanks (its external
// identifier), then its internal subset or its ">" (julgaSubconjunto says what is returned).
bool julgaTipo(std::string_view t, std::size_t &k, bool &noSubconjunto, XmlMarkup &m)
{
    const std::size_t n = t.size();
    const auto erro = [&](std::size_t onde) {
        falha(m, Flaw::DocumentType, onde);
        return false;
    };
    if (!brancos(t, k) || k >= n)
        return k < n ? erro(k) : false;
    const std::size_t nome = xmlNameEnd(t, k);
    if (nome == k)
        return erro(k);
    k = nome;
    for (;;) {
        const bool separado = brancos(t, k);
        if (k >= n)
            return false;
        const char c = t[k];
        if (c == '>')
            return true;
        if (c == '[') {
            ++k;
            return julgaSubconjunto(t, k, noSubconjunto, m);
        }
        if (!separado)
            return erro(k);
        if (c == '"' || c == '\'') {
            const std::size_t f = t.find(c, k + 1);
            if (f == std::string_view::npos)
                return false;
            k = f + 1;
            continue;
        }
        const std::size_t fim = xmlNameEnd(t, k);
        if (fim == k)
            return erro(k);
        k = fim;
    }
}

// A document type declaration ends at the first ">" after its internal subset, outside its
// quoted literals. The subset ends at the first "]" outside the literals, comments and processing
// instructions of its declarations, which may hold "]" and ">" as they please; a comment there
// ends, as everywhere, at the first "-->" after its "<!--". Its syntax is judged on the way; a
// flaw moves no end.
void declaracaoDeTipo(XmlMarkup &m, std::string_view t, std::size_t k)
{
    const std::size_t n = t.size();
    bool noSubconjunto = false;
    if (julgaTipo(t, k, noSubconjunto, m)) {
        m.end = k + 1;
        return;
    }
    while (k < n) {
        const char c = t[k];
        if (c == '"' || c == '\'') {
            const std::size_t f = t.find(c, k + 1);
            if (f == std::string_view::npos)
                break;
            k = f + 1;
            continue;
        }
        if (noSubconjunto && c == '<' && (t.compare(k, 4, "<!--") == 0 || t.compare(k, 2, "<?") == 0)) {
            const bool comentario = t[k + 1] == '!';
            const std::size_t f = t.find(comentario ? "-->" : "?>", k + (comentario ? 4 : 2));
            if (f == std::string_view::npos)
                break;
            k = f + (comentario ? 3 : 2);
            continue;
        }
        if (c == '[' && !noSubconjunto)
            noSubconjunto = true;
        else if (c == ']' && noSubconjunto)
            noSubconjunto = false;
        else if (c == '>' && !noSubconjunto) {
            m.end = k + 1;
            return;
        }
        ++k;
    }
    m.complete = false;
    m.insideSubset = noSubconjunto;
    m.end = n;
}

// Judges the attributes of a start tag from text[k], right after its name, up to the tag's ">" or
// its first flaw (XmlMarkup::Flaw); where it stopped, outside any quoted value.
std::size_t julgaAtributos(std::string_view t, std::size_t k, XmlMarkup &m)
{
    const std::size_t n = t.size();
    NomesDaMarca nomes;
    bool separado = false; // a blank since the element's name or the last value
    while (k < n && m.flaw == Flaw::None) {
        separado = brancos(t, k) || separado;
        if (k >= n || t[k] == '>')
            break;
        if (t[k] == '/') {
            if (k + 1 < n && t[k + 1] != '>')
                falha(m, Flaw::Unexpected, k);
            break;
        }
        const std::size_t inicioNome = k;
        k = xmlNameEnd(t, k);
        if (k == inicioNome) {
            falha(m, t[k] == '<' ? Flaw::LessThan : Flaw::Unexpected, k);
            break;
        }
        const std::string_view nome = t.substr(inicioNome, k - inicioNome);
        if (!separado) {
            falha(m, Flaw::NoBlank, inicioNome, nome);
            break;
        }
        if (!nomes.novo(nome)) {
            falha(m, Flaw::Repeated, inicioNome, nome);
            break;
        }
        brancos(t, k);
        if (k >= n)
            break;
        if (t[k] != '=') {
            falha(m, t[k] == '<' ? Flaw::LessThan : Flaw::NoEquals, k, nome);
            break;
        }
        ++k;
        brancos(t, k);
        if (k >= n)
            break;
        const char aspas = t[k];
        if (aspas != '"' && aspas != '\'') {
            falha(m, aspas == '<' ? Flaw::LessThan : Flaw::Unquoted, k, nome);
            break;
        }
        const void *q = std::memchr(t.data() + k + 1, aspas, n - k - 1);
        if (q == nullptr) {
            k = n;
            break;
        }
        const auto fecha = static_cast<std::size_t>(static_cast<const char *>(q) - t.data());
        if (const void *menor = std::memchr(t.data() + k + 1, '<', fecha - k - 1))
            falha(m, Flaw::LessThanInValue,
                  static_cast<std::size_t>(static_cast<const char *>(menor) - t.data()), nome);
        k = fecha + 1;
        separado = false;
    }
    return k;
}

} // namespace

std::size_t forbiddenCharAt(std::string_view t, std::size_t at)
{
    const auto c = static_cast<unsigned char>(t[at]);
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
    // EF BF BE and EF BF BF: U+FFFE and U+FFFF.
    if (c != 0xEF || at + 2 >= t.size())
        return 0;
    const auto c2 = static_cast<unsigned char>(t[at + 2]);
    return static_cast<unsigned char>(t[at + 1]) == 0xBF && (c2 == 0xBE || c2 == 0xBF) ? 3 : 0;
}

std::size_t firstForbiddenChar(std::string_view t, std::size_t from, std::size_t to)
{
    to = std::min(to, t.size());
    std::size_t k = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time while the text holds them, those past `to` left out: a tag's span
    // is mostly shorter.
    for (; k < to && k + 16 <= t.size(); k += 16) {
        unsigned marcados = xmlmarkup::suspeitos(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.data() + k)));
        if (to - k < 16)
            marcados &= (1u << (to - k)) - 1;
        for (; marcados != 0; marcados &= marcados - 1) {
            const std::size_t p = k + static_cast<std::size_t>(std::countr_zero(marcados));
            if (forbiddenCharAt(t, p) != 0)
                return p;
        }
    }
#endif
    for (; k < to; ++k) {
        const auto c = static_cast<unsigned char>(t[k]);
        if ((c < 0x20 || c == 0xEF) && forbiddenCharAt(t, k) != 0)
            return k;
    }
    return std::string_view::npos;
}

char32_t forbiddenCodePoint(std::string_view t, std::size_t at)
{
    if (forbiddenCharAt(t, at) == 1)
        return static_cast<unsigned char>(t[at]);
    return (char32_t{static_cast<unsigned char>(t[at]) & 0x0Fu} << 12) |
           (char32_t{static_cast<unsigned char>(t[at + 1]) & 0x3Fu} << 6) |
           char32_t{static_cast<unsigned char>(t[at + 2]) & 0x3Fu};
}

XmlMarkup scanLongEndTag(std::string_view t, std::size_t lt, std::size_t k, std::uint8_t)
{
    const std::size_t n = t.size();
    XmlMarkup m;
    m.kind = Kind::EndTag;
    m.name = t.substr(lt + 2, k - lt - 2);
    if (k < n && t[k] == '>') {
        m.end = k + 1;
    } else {
        while (k < n && isXmlBlank(t[k]))
            ++k;
        if (k < n && t[k] != '>')
            falha(m, t[k] == '<' ? Flaw::LessThan : Flaw::Unexpected, k);
        const void *gt = k < n ? std::memchr(t.data() + k, '>', n - k) : nullptr;
        m.complete = gt != nullptr;
        m.end = gt != nullptr ? static_cast<std::size_t>(static_cast<const char *>(gt) - t.data()) + 1 : n;
    }
    julgaCaracteres(m, t, lt);
    return m;
}

std::size_t xmlNameEnd(std::string_view t, std::size_t at)
{
    std::size_t k = at;
    for (; k < t.size(); ++k) {
        const std::uint8_t cl = xmlmarkup::classe(t[k]);
        if ((cl & (xmlmarkup::ForaDeNome | xmlmarkup::AlemDoAscii)) != 0)
            break;
        if (k == at && (cl & xmlmarkup::NaoComeca) != 0)
            return at;
    }
    return k < t.size() && (xmlmarkup::classe(t[k]) & xmlmarkup::AlemDoAscii) != 0 ? nomeAlemDoAscii(t, at, k)
                                                                                   : k;
}

XmlMarkup scanLongStartTag(std::string_view t, std::size_t lt, std::size_t k, std::uint8_t visto)
{
    const std::size_t n = t.size();
    XmlMarkup m;
    m.prefixed = (visto & xmlmarkup::DoisPontos) != 0;
    m.name = t.substr(lt + 1, k - lt - 1);
    const std::size_t depoisDoNome = k;
    if (const std::size_t fim = xmlmarkup::nomeSimples(visto, t[lt + 1]) ? k : xmlNameEnd(t, lt + 1);
        fim < k) {
        // A "<" after the name's first letters reads as another tag begun inside this one.
        falha(m, fim > lt + 1 && t[fim] == '<' ? Flaw::LessThan : Flaw::ElementName, fim);
    }
    // Judged while the tag holds to XML's syntax; from its first flaw on, only its end is sought.
    if (m.flaw == Flaw::None)
        k = julgaAtributos(t, k, m);
    // A value may hold ">" and "/>": the tag ends at the first ">" outside quotes.
    while (k < n && t[k] != '>') {
        if (t[k] == '"' || t[k] == '\'') {
            const void *q = std::memchr(t.data() + k + 1, t[k], n - k - 1);
            if (q == nullptr) {
                k = n;
                break;
            }
            k = static_cast<std::size_t>(static_cast<const char *>(q) - t.data());
        }
        ++k;
    }
    if (k >= n) {
        m.kind = XmlMarkup::Kind::StartTag;
        m.complete = false;
        m.longStartTag = depoisDoNome < n;
        m.end = n;
        julgaCaracteres(m, t, lt);
        return m;
    }
    m.end = k + 1;
    const bool vazio = t[k - 1] == '/';
    m.kind = vazio ? XmlMarkup::Kind::EmptyElementTag : XmlMarkup::Kind::StartTag;
    m.longStartTag = k - (vazio ? 1 : 0) > depoisDoNome;
    julgaCaracteres(m, t, lt);
    return m;
}

XmlMarkup scanDeclarationOrInstruction(std::string_view t, std::size_t lt)
{
    XmlMarkup m;
    if (t[lt + 1] == '?') {
        m.kind = Kind::Instruction;
        ateFim(m, t, lt + 2, "?>");
        if (m.complete && !alvoValido(t, lt + 2, m.end - 2))
            falha(m, Flaw::Instruction, xmlNameEnd(t, lt + 2));
    } else if (t.compare(lt, 4, "<!--") == 0) {
        m.kind = Kind::Comment;
        ateFim(m, t, lt + 4, "-->");
    } else if (t.compare(lt, 9, "<![CDATA[") == 0) {
        m.kind = Kind::CData;
        ateFim(m, t, lt + 9, "]]>");
        m.content = t.substr(lt + 9, (m.complete ? m.end - 3 : t.size()) - (lt + 9));
    } else if (t.compare(lt, 9, "<!DOCTYPE") == 0) {
        m.kind = Kind::Declaration;
        declaracaoDeTipo(m, t, lt + 9);
    } else {
        // Markup declarations belong in a document type's internal subset only.
        m.kind = Kind::Declaration;
        ateFim(m, t, lt + 2, ">");
        falha(m, Flaw::UnknownDeclaration, lt);
    }
    julgaCaracteres(m, t, lt);
    return m;
}

} // namespace fiscal
