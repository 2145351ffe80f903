#include "fiscal/nfLeitor.h"

#include "fiscal/FisUtil.h"
#include "fiscal/ObjectList.h"
#include "fiscal/XmlText.h"
#include "fiscal/nfAuxiliar.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <iterator>
#include <limits>

namespace fiscal
{

namespace
{

using platform::TDateTime;

// Byte length of the first `count` code points of `s` (all of `s` when shorter).
std::size_t bytesOfChars(std::string_view s, std::ptrdiff_t count)
{
    std::size_t i = 0;
    for (std::ptrdiff_t n = 0; n < count && i < s.size(); ++n)
        platform::utf8Next(s, i);
    return i;
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The needle at `at`; with `folded`, the text's letters a-z compare as A-Z (the needle is
// upper case already).
bool equalsAt(const char *at, std::string_view needle, bool folded)
{
    if (!folded)
        return std::memcmp(at, needle.data(), needle.size()) == 0;
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (upperAscii(at[k]) != needle[k])
            return false;
    return true;
}

// 0-based position of the first `needle` in `text`; npos when absent. Every field and every
// group is found by searching its enclosing text from the start again, whole documents
// included, so this is the reader's inner loop. Candidates are the places where two bytes of
// the needle match, sixteen places at a time: the first letter of the tag name and the last
// byte, which together are rare in XML (a '<' is everywhere).
std::size_t searchTag(std::string_view text, std::string_view needle, bool folded)
{
    const std::size_t n = needle.size();
    const std::size_t m = text.size();
    if (n == 0)
        return 0;
    if (n > m)
        return std::string_view::npos;
    const std::size_t a =
        n >= 3 && needle[0] == '<' && needle[1] == '/' ? 2 : (n >= 2 && needle[0] == '<' ? 1 : 0);
    const std::size_t b = n - 1;
    const char *d = text.data();
    std::size_t i = 0;
#ifdef __SSE2__
    const auto alvo = [folded](char c, bool outraCaixa) {
        return _mm_set1_epi8(folded && outraCaixa && isAsciiLetter(c) ? static_cast<char>(c ^ 0x20) : c);
    };
    const __m128i a1 = alvo(needle[a], false), a2 = alvo(needle[a], true);
    const __m128i b1 = alvo(needle[b], false), b2 = alvo(needle[b], true);
    for (; i + 16 + n - 1 <= m; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i + a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i + b));
        const __m128i ma = _mm_or_si128(_mm_cmpeq_epi8(va, a1), _mm_cmpeq_epi8(va, a2));
        const __m128i mb = _mm_or_si128(_mm_cmpeq_epi8(vb, b1), _mm_cmpeq_epi8(vb, b2));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ma, mb)));
        while (mask != 0) {
            const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
            if (equalsAt(d + i + bit, needle, folded))
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + n <= m; ++i)
        if (equalsAt(d + i, needle, folded))
            return i;
    return std::string_view::npos;
}

// 0-based position of `needle` in `text` at or after `from`; npos when absent.
std::size_t find(std::string_view text, std::string_view needle, std::size_t from = 0)
{
    if (from > text.size())
        return std::string_view::npos;
    const std::size_t p = searchTag(text.substr(from), needle, false);
    return p == std::string_view::npos ? p : p + from;
}

// platform::pos with the fast search: 1-based position of `sub` in `s` at or after `offset`;
// 0 when absent, when `sub` is empty or when `offset` is below 1 or past the end.
std::ptrdiff_t posDesde(std::string_view sub, std::string_view s, std::ptrdiff_t offset = 1)
{
    if (sub.empty() || offset < 1 || offset > static_cast<std::ptrdiff_t>(s.size()))
        return 0;
    const std::size_t p = find(s, sub, static_cast<std::size_t>(offset - 1));
    return p == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(p) + 1;
}

// The text without the characters up to the blank at both ends, as platform::trim.
std::string_view trimView(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    std::size_t e = s.size();
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return s.substr(b, e - b);
}

// The 1-based position of `needle` (upper case) in `text` read as if upper-cased; 0 when
// absent. Same result as searching an upper-cased copy, without making one for every field.
std::ptrdiff_t posFolded(std::string_view needle, std::string_view text)
{
    const std::size_t p = searchTag(text, needle, true);
    return p == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(p) + 1;
}

// 0-based position of the group's closing tag: the first "</tag>" or, failing that, the first
// "</tag:"; npos when neither. One pass over the text finds both.
std::size_t closingTag(std::string_view text, const std::string &tag)
{
    const std::string prefixo = "</" + tag;
    std::size_t comDoisPontos = std::string_view::npos;
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = find(text, prefixo, from);
        if (p == std::string_view::npos || p + prefixo.size() >= text.size())
            return comDoisPontos;
        const char depois = text[p + prefixo.size()];
        if (depois == '>')
            return p;
        if (depois == ':' && comDoisPontos == std::string_view::npos)
            comDoisPontos = p;
        from = p + 1;
    }
}

// The text through the closing tag at `j` (its '>' or ':'), plus `extraChars` code points.
std::string_view cutAfterClosing(std::string_view text, std::size_t j, const std::string &tag, int extraChars)
{
    const std::size_t end = j + tag.size() + 3;
    return text.substr(0, end + bytesOfChars(text.substr(end), extraChars));
}

// A date or time part: decimal digits only (no sign, blank or hexadecimal prefix).
int part(std::string_view content, std::ptrdiff_t index, std::ptrdiff_t count)
{
    const std::string texto = platform::copy(content, index, count);
    int v = 0;
    for (char c : texto) {
        if (c < '0' || c > '9')
            throw platform::EConvertError("'" + texto + "' não é um valor inteiro válido");
        v = v * 10 + (c - '0');
    }
    if (texto.empty())
        throw platform::EConvertError("'' não é um valor inteiro válido");
    return v;
}

TDateTime lerData(TnfTipoCampo tipo, std::string_view c)
{
    using platform::encodeDate;
    using platform::encodeTime;
    switch (tipo) {
    case tcDat:
        return encodeDate(part(c, 1, 4), part(c, 6, 2), part(c, 9, 2));
    case tcDatHor: {
        const TDateTime date = encodeDate(part(c, 1, 4), part(c, 6, 2), part(c, 9, 2));
        return date + encodeTime(part(c, 12, 2), part(c, 15, 2), part(c, 18, 2), 0);
    }
    case tcHor:
        return encodeTime(part(c, 1, 2), part(c, 4, 2), part(c, 7, 2), 0);
    case tcDatCFe:
        return encodeDate(part(c, 1, 4), part(c, 5, 2), part(c, 7, 2));
    case tcHorCFe:
        return encodeTime(part(c, 1, 2), part(c, 3, 2), part(c, 5, 2), 0);
    case tcDatVcto:
        return encodeDate(part(c, 7, 4), part(c, 4, 2), part(c, 1, 2));
    case tcDatHorCFe: {
        const TDateTime date = encodeDate(part(c, 1, 4), part(c, 5, 2), part(c, 7, 2));
        return date + encodeTime(part(c, 9, 2), part(c, 11, 2), part(c, 13, 2), 0);
    }
    default:
        return 0;
    }
}

} // namespace

// --- FieldValue ------------------------------------------------------------------------------

std::string FieldValue::asString() const
{
    if (const auto *text = std::get_if<std::string>(&value_))
        return *text;
    if (const auto *number = std::get_if<std::int32_t>(&value_))
        return platform::intToStr(*number);
    return platform::formatFloatGeneral(std::get<double>(value_));
}

std::int32_t FieldValue::asInteger() const
{
    if (const auto *text = std::get_if<std::string>(&value_))
        return platform::strToInt(*text);
    if (const auto *number = std::get_if<std::int32_t>(&value_))
        return *number;
    const double rounded = std::nearbyint(std::get<double>(value_));
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max()))
        throw platform::EConvertError("Valor fora do intervalo de um inteiro");
    return static_cast<std::int32_t>(rounded);
}

double FieldValue::asDouble() const
{
    if (const auto *text = std::get_if<std::string>(&value_))
        return platform::strToFloat(*text);
    if (const auto *number = std::get_if<std::int32_t>(&value_))
        return *number;
    return std::get<double>(value_);
}

platform::Currency FieldValue::asCurrency() const
{
    if (const auto *number = std::get_if<std::int32_t>(&value_))
        return platform::Currency::fromUnits(std::int64_t{*number} * platform::Currency::Scale);
    return amountOf(asDouble());
}

platform::TDateTime FieldValue::asDateTime() const
{
    if (const auto *text = std::get_if<std::string>(&value_))
        throw platform::EConvertError("'" + *text + "' não é uma data e hora válida");
    return asDouble();
}

// --- TLeitor ---------------------------------------------------------------------------------

TLeitor::TLeitor() = default;

const std::string &TLeitor::Nivel(int index) const
{
    checkListIndex(index, FNivel.size());
    if (index == 0 && FCortou)
        return Arquivo;
    return FNivel[static_cast<std::size_t>(index)];
}

bool TLeitor::CarregarArquivo(const std::string &CaminhoArquivo)
{
    const std::string text = platform::loadTextFile(CaminhoArquivo);
    // As a list of lines: CR, LF and CR LF all end a line, and every line gets CR LF back.
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            result.append(text, i, std::string::npos);
            result += "\r\n";
            break;
        }
        result.append(text, i, end - i);
        result += "\r\n";
        i = end + 1;
        if (text[end] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
    }
    Arquivo = std::move(result);
    return true;
}

bool TLeitor::CarregarArquivo(std::istream &Stream)
{
    Arquivo.assign(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
    return true;
}

const std::string &TLeitor::rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim, int item)
{
    if (nivel < 1 || nivel > NiveisMax)
        throwListIndexError(nivel);

    FCortou = true;
    const std::string inicio = platform::trim(TagInicio);
    std::string fim = platform::trim(TagFim);
    if (fim.empty())
        fim = inicio;
    Grupo.clear();
    if (inicio.empty())
        return Grupo;
    const auto L = static_cast<std::ptrdiff_t>(platform::utf8Length(fim));

    // The working text is a view of the level above (of the whole text itself for level 1,
    // which may be megabytes): only the group found is copied. Tags are sought in a copy whose
    // comments and CDATA sections are blanked out, so that nothing inside them is ever found;
    // the group is then cut from the text itself at the same place.
    const std::string_view original = Nivel(nivel - 1);
    std::string mascara;
    std::string_view texto = original;
    if (original.find("<!") != std::string_view::npos) {
        mascara = xmltext::hideMarkup(original);
        texto = mascara;
    }
    const char *base = texto.data();

    // Skip the groups before the wanted one.
    const std::string fechamento = "</" + fim + ">";
    for (int i = 1; i < item && !texto.empty(); ++i) {
        const std::size_t p = find(texto, fechamento);
        if (p != std::string_view::npos)
            texto.remove_prefix(p + fechamento.size());
        else
            texto.remove_prefix(bytesOfChars(texto, L + 2));
    }

    // Up to the first closing tag, and one character more.
    std::size_t j = closingTag(texto, fim);
    texto = j != std::string_view::npos ? cutAfterClosing(texto, j, fim, 1)
                                        : texto.substr(0, bytesOfChars(texto, L + 3));

    std::size_t i = find(texto, "<" + inicio + ">");
    if (i == std::string_view::npos)
        i = find(texto, "<" + inicio + " ");
    if (i == std::string_view::npos)
        i = find(texto, "<" + inicio + ":");
    if (i == std::string_view::npos)
        return Grupo;

    // The start tag lies before the closing tag found above, which is therefore also the first
    // one after it: the group ends there.
    const std::string_view achado = trimView(j != std::string_view::npos
                                                 ? cutAfterClosing(texto, j, fim, 0).substr(i)
                                                 : texto.substr(i, bytesOfChars(texto.substr(i), L + 2)));
    const auto desde = static_cast<std::size_t>(achado.data() - base);
    std::size_t ate = desde + achado.size();
    // Blanked comments count one character per byte: never end inside a character.
    while (ate < original.size() && (static_cast<unsigned char>(original[ate]) & 0xC0) == 0x80)
        ++ate;
    std::string grupo(original.substr(desde, ate - desde));
    // Trailing blanks only: the leading ones were never part of the group.
    grupo = platform::trimRight(grupo);

    FNivel[static_cast<std::size_t>(nivel)] = grupo;
    Grupo = std::move(grupo);
    return Grupo;
}

FieldValue TLeitor::rCampo(TnfTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada)
{
    // Tags of fields match in any letter case: the group is searched as if upper-cased, and
    // with its comments and CDATA sections blanked out.
    const std::string tag = platform::asciiUpper(platform::trim(TAG));
    const std::string abertura = "<" + tag + ">";
    std::string mascara;
    std::string_view busca = Grupo;
    if (busca.find("<!") != std::string_view::npos) {
        mascara = xmltext::hideMarkup(Grupo);
        busca = mascara;
    }

    const std::ptrdiff_t b = posFolded(abertura, busca);
    std::ptrdiff_t c = b;
    const std::string parada = platform::trim(TAGparada);
    if (!parada.empty()) {
        c = posFolded("<" + platform::asciiUpper(parada) + ">", busca);
        if (c == 0)
            c = b;
    }

    std::string_view bruto;
    if (b > 0 && c >= b) {
        const std::ptrdiff_t inicio = b + static_cast<std::ptrdiff_t>(abertura.size());
        // The first closing tag of the group: before the field (then the field is empty) or after.
        const std::string fechamento = "</" + tag + ">";
        std::ptrdiff_t fim = posFolded(fechamento, busca.substr(0, static_cast<std::size_t>(b - 1)));
        if (fim == 0) {
            fim = posFolded(fechamento, busca.substr(static_cast<std::size_t>(inicio - 1)));
            if (fim > 0)
                fim += inicio - 1;
        }
        if (fim >= inicio)
            bruto = std::string_view(Grupo).substr(static_cast<std::size_t>(inicio - 1),
                                                   static_cast<std::size_t>(fim - inicio));
    }
    return convertField(Tipo, platform::trim(TAG), bruto);
}

std::string TLeitor::rCampoCNPJCPF(std::string_view TAGparada)
{
    std::string result = rCampo(tcStr, "CNPJ", TAGparada).asString();
    if (platform::trim(result).empty())
        result = rCampo(tcStr, "CPF", TAGparada).asString();
    return result;
}

FieldValue TLeitor::rAtributo(std::string_view Atributo, std::string_view Tag)
{
    const std::string atributo = platform::trim(Atributo);
    if (atributo.empty())
        return FieldValue();
    const std::string tag = platform::trim(Tag);

    // Names are sought with comments and CDATA sections blanked out; the value is read from
    // the group itself.
    std::string mascara;
    std::string_view busca = Grupo;
    if (busca.find("<!") != std::string_view::npos) {
        mascara = xmltext::hideMarkup(Grupo);
        busca = mascara;
    }

    const std::ptrdiff_t t = posDesde(tag, busca);
    std::ptrdiff_t a = PosAtributo(atributo, busca, 1);
    if (t > 0 && a < t)
        a = PosAtributo(atributo, busca, static_cast<int>(t));
    if (a <= 0)
        return FieldValue();

    // Views, not copies: the attributes of the root are read from the whole document.
    const std::size_t depoisDoNome = static_cast<std::size_t>(a - 1) + atributo.size();
    std::string_view resto = trimView(busca.substr(depoisDoNome));
    const std::size_t aspasDuplas = resto.find('"');
    const std::size_t apostrofo = resto.find('\'');
    if (aspasDuplas == std::string_view::npos && apostrofo == std::string_view::npos)
        return FieldValue();
    const char aspas = apostrofo != std::string_view::npos &&
                               (aspasDuplas == std::string_view::npos || apostrofo < aspasDuplas)
                           ? '\''
                           : '"';

    resto = trimView(resto.substr(resto.find(aspas) + 1));
    const std::size_t fecha = resto.find(aspas);
    if (fecha == std::string_view::npos || fecha == 0)
        return FieldValue();
    const auto desde = static_cast<std::size_t>(resto.data() - busca.data());
    return FieldValue(xmltext::fieldText(std::string_view(Grupo).substr(desde, fecha), true));
}

int TLeitor::PosLast(std::string_view SubStr, std::string_view S)
{
    return static_cast<int>(platform::posLast(SubStr, S));
}

int PosAtributo(std::string_view Atributo, std::string_view Grupo, int Inicio)
{
    if (Atributo.empty())
        return 0;
    // Found by its whole name: "xId=" is no "Id=", nor "xversao=" a "versao=".
    const auto inteiro = [&](std::string_view nome) {
        std::ptrdiff_t p = posDesde(nome, Grupo, Inicio);
        while (p > 1 && xmltext::isNameChar(Grupo[static_cast<std::size_t>(p - 2)]))
            p = posDesde(nome, Grupo, p + 1);
        return p;
    };
    if (Atributo.back() == '=')
        return static_cast<int>(inteiro(Atributo));
    const std::string nome(Atributo);
    std::ptrdiff_t p = inteiro(nome + "=");
    if (p == 0)
        p = inteiro(nome + " ");
    return static_cast<int>(p);
}

// --- Field conversion ------------------------------------------------------------------------

std::int32_t fieldInteger(std::string_view conteudo)
{
    // Its digits, wherever they stand; 0 when they do not fit.
    std::int64_t v = 0;
    for (char c : conteudo) {
        if (c < '0' || c > '9')
            continue;
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<std::int32_t>::max())
            return 0;
    }
    return static_cast<std::int32_t>(v);
}

double fieldNumber(std::string_view TAG, std::string_view conteudo)
{
    // Sign, digits, "." or "," as the decimal separator and an exponent, as numbers are
    // written; anything else (a hexadecimal prefix, a thousands separator, "NaN", "inf") and
    // anything that is no finite double is refused, not read as zero.
    char ascii[64];
    std::size_t n = 0;
    std::size_t i = 0;
    const auto falha = [&] {
        return platform::EConvertError("Tag <" + std::string(TAG) + "> com número inválido: " + std::string(conteudo));
    };
    if (conteudo.size() >= sizeof ascii)
        throw falha();
    if (i < conteudo.size() && (conteudo[i] == '+' || conteudo[i] == '-')) {
        if (conteudo[i] == '-')
            ascii[n++] = '-';
        ++i;
    }
    bool digito = false;
    while (i < conteudo.size() && conteudo[i] >= '0' && conteudo[i] <= '9') {
        ascii[n++] = conteudo[i++];
        digito = true;
    }
    if (i < conteudo.size() && (conteudo[i] == '.' || conteudo[i] == ',')) {
        ascii[n++] = '.';
        ++i;
        while (i < conteudo.size() && conteudo[i] >= '0' && conteudo[i] <= '9') {
            ascii[n++] = conteudo[i++];
            digito = true;
        }
    }
    if (!digito)
        throw falha();
    if (i < conteudo.size() && (conteudo[i] == 'e' || conteudo[i] == 'E')) {
        ascii[n++] = 'e';
        ++i;
        if (i < conteudo.size() && (conteudo[i] == '+' || conteudo[i] == '-'))
            ascii[n++] = conteudo[i++];
        bool expoente = false;
        while (i < conteudo.size() && conteudo[i] >= '0' && conteudo[i] <= '9') {
            ascii[n++] = conteudo[i++];
            expoente = true;
        }
        if (!expoente)
            throw falha();
    }
    if (i != conteudo.size())
        throw falha();
    double v = 0;
    const auto r = std::from_chars(ascii, ascii + n, v);
    if (r.ec != std::errc() || r.ptr != ascii + n || !std::isfinite(v))
        throw falha();
    // The layout's largest value has 13 integer digits: beyond it a value is damage, and
    // summing such values would overflow the amounts they become.
    if (std::fabs(v) >= 1e13)
        throw platform::EConvertError("Tag <" + std::string(TAG) + "> com valor acima do máximo do leiaute: " +
                                      std::string(conteudo));
    return v;
}

platform::Currency amountOf(double v)
{
    // Below a hundred billion the product by ten thousand is exact enough to round; above it
    // (the layout goes up to 13 integer digits) the decimal the double stands for is read
    // back from its shortest form, so that 9999999999999.99 stays whole.
    if (!(std::fabs(v) >= 1e11) || std::fabs(v) >= 9e14)
        return platform::Currency::fromDouble(v);
    char texto[64];
    const auto r = std::to_chars(texto, texto + sizeof texto, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return platform::Currency::fromDouble(v);
    const char *p = texto;
    const bool negativo = *p == '-';
    if (negativo)
        ++p;
    std::int64_t unidades = 0;
    for (; p < r.ptr && *p != '.'; ++p)
        unidades = unidades * 10 + (*p - '0');
    int casas = 0;
    bool arredonda = false;
    if (p < r.ptr && *p == '.')
        for (++p; p < r.ptr; ++p, ++casas) {
            if (casas < 4)
                unidades = unidades * 10 + (*p - '0');
            else if (casas == 4)
                arredonda = *p >= '5';
        }
    for (; casas < 4; ++casas)
        unidades *= 10;
    if (arredonda)
        ++unidades;
    return platform::Currency::fromUnits(negativo ? -unidades : unidades);
}

platform::TDateTime fieldDate(TnfTipoCampo Tipo, std::string_view conteudo)
{
    return lerData(Tipo, conteudo);
}

FieldValue convertField(TnfTipoCampo Tipo, std::string_view TAG, std::string_view bruto, bool dropCrLf)
{
    if (static_cast<int>(Tipo) > static_cast<int>(tcDatHorCFe))
        throw platform::Exception("Tag <" + platform::asciiUpper(platform::trim(TAG)) +
                                  "> com conteúdo inválido. " + platform::trim(bruto));
    const std::string conteudo = xmltext::fieldText(bruto, Tipo == tcStr, dropCrLf);
    switch (Tipo) {
    case tcStr:
    case tcEsp:
        return FieldValue(conteudo);
    case tcInt:
        return FieldValue(fieldInteger(conteudo));
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10:
        if (conteudo.empty())
            return FieldValue(std::int32_t{0});
        return FieldValue(fieldNumber(platform::trim(TAG), conteudo));
    default:
        if (conteudo.empty())
            return FieldValue(std::int32_t{0});
        return FieldValue(lerData(Tipo, conteudo));
    }
}

} // namespace fiscal
