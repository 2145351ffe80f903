/*
 * Reads fiscal XML text through a table of levels and a small cache of indexed readers. rExtrai
 * cuts an element out of the text of level n − 1 (the whole Arquivo once any cut was made) and
 * stores it both as level n and as Grupo, so rCampo, rCampoCNPJCPF and rAtributo read whatever the
 * last cut produced and must follow it. Field reads go through the indexed reader of Grupo and end
 * in convertField, which decodes the raw content and passes it to fieldInteger, fieldNumber or the
 * date reader according to the field kind. The resulting FieldValue holds a text, an integer or a
 * double and converts between them, with amountOf turning doubles into currency.
 */
#include "fiscal/nfLeitor.h"

#include "fiscal/FisUtil.h"
#include "fiscal/IndexedReader.h"
#include "fiscal/ObjectList.h"
#include "fiscal/XmlIndex.h"
#include "fiscal/XmlMarkup.h"
#include "fiscal/XmlText.h"
#include "fiscal/nfAuxiliar.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

namespace fiscal
{

namespace
{

using platform::TDateTime;

// A date or time part: decimal digits only (no sign, blank or hexadecimal prefix).
int part(std::string_view content, std::ptrdiff_t index, std::ptrdiff_t count)
{
    // Positions are 1-based, as everywhere in this reader. Every character must be a digit and the
    // text must not be empty; each caller passes a count of 2 or 4, so v cannot overflow.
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

// The digit positions depend on the kind: tcDat reads year 1–4, month 6–7 and day 9–10, and
// tcDatHor adds hour 12–13, minute 15–16 and second 18–19. The CFe kinds read the same parts with
// no separators: year 1–4, month 5–6, day 7–8, then the hour from 9. tcDatVcto reads the day
// first, then month 4–5 and year 7–10. Separators are skipped and never checked, and any kind that
// is no date or time gives 0.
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
    // nearbyint rounds in the current rounding mode, which is half to even by default, so 2.5
    // gives 2 and 3.5 gives 4. The range test is written negated so that a NaN, for which both
    // comparisons are false, also raises.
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
    // An integer is scaled in 64 bits, so no int32 value overflows and the amount stays exact. A
    // double goes through amountOf, and a text is read as a double first.
    if (const auto *number = std::get_if<std::int32_t>(&value_))
        return platform::Currency::fromUnits(std::int64_t{*number} * platform::Currency::Scale);
    return amountOf(asDouble());
}

platform::TDateTime FieldValue::asDateTime() const
{
    if (const auto *text = std::get_if<std::string>(&value_))
        throw platform::EConvertError("'" + *text + "' não é uma data e hora válida");
    // Integers and doubles already are values on the date-time scale, so the numeric reading is
    // all that is needed.
    return asDouble();
}

// --- TLeitor ---------------------------------------------------------------------------------

struct TLeitor::Indexado {
    // texto is declared before leitor, so it is built first and leitor is made over the owned
    // copy. Copying is deleted so that no Indexado can hold a leitor over a texto it does not own.
    explicit Indexado(const std::string &t) : texto(t), leitor(texto) {}
    Indexado(const Indexado &) = delete;
    Indexado &operator=(const Indexado &) = delete;

    const std::string texto;
    IndexedReader leitor; // a view of texto
};

TLeitor::TLeitor() = default;

IndexedReader &TLeitor::indexado(const std::string &texto)
{
    // Texts are compared by value. useWholeText is called on a hit just as on a fresh entry, so
    // both paths hand back the reader in the same state.
    for (const std::shared_ptr<Indexado> &i : FIndexados)
        if (i != nullptr && i->texto == texto) {
            i->leitor.useWholeText();
            return i->leitor;
        }
    // A miss overwrites the two slots in turn. A cut indexes a level's text and field reads index
    // Grupo, so one slot holds each, and a run of rCampo calls on one Grupo keeps hitting. The
    // returned reader lives in its slot, so a reference to it holds only until a later miss
    // overwrites that slot.
    std::shared_ptr<Indexado> &vaga = FIndexados[FProximoIndexado++ % FIndexados.size()];
    vaga = std::make_shared<Indexado>(texto);
    vaga->leitor.useWholeText();
    return vaga->leitor;
}

const std::string &TLeitor::Nivel(int index) const
{
    checkListIndex(index, FNivel.size());
    // Entry 0 is never written. Before the first cut this returns that empty entry, and afterwards
    // the live Arquivo, which is how a replaced Arquivo reaches the next level-1 cut.
    if (index == 0 && FCortou)
        return Arquivo;
    return FNivel[static_cast<std::size_t>(index)];
}

bool TLeitor::CarregarArquivo(const std::string &CaminhoArquivo)
{
    const std::string text = platform::loadTextFile(CaminhoArquivo);
    // As a list of lines: CR, LF and CR LF all end a line, and every line gets CR LF back.
    std::string result;
    // The extra sixteenth is only a growth guess for the added CR bytes.
    result.reserve(text.size() + text.size() / 16);
    std::size_t i = 0;
    // Each break becomes CR LF, so a, CR, b, CR LF, c gives the three lines a, b and c, each
    // ending in CR LF. A text that already ends in a break gets no extra empty line, and an empty
    // file gives an empty Arquivo.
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
        // A CR directly followed by LF is one break. A CR followed by another CR counts as two
        // breaks and leaves an empty line.
        if (text[end] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
    }
    Arquivo = std::move(result);
    return true;
}

bool TLeitor::CarregarArquivo(std::istream &Stream)
{
    // Unlike the file overload, this keeps the bytes exactly as read, line ends included.
    Arquivo.assign(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
    return true;
}

const std::string &TLeitor::rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim, int item)
{
    // The check runs before FCortou or Grupo change, so a bad level leaves the reader as it was.
    if (nivel < 1 || nivel > NiveisMax)
        throwListIndexError(nivel);

    // From here on Nivel(0) is Arquivo, even if this cut finds nothing.
    FCortou = true;
    const std::string inicio = platform::trim(TagInicio);
    const std::string fim = platform::trim(TagFim);
    // Grupo is cleared first so that every early return below hands back an empty Grupo.
    Grupo.clear();
    // The element's name is the start tag's first word; what follows it ("nItem=\"3\"") is a
    // key the start tag must begin with. The closing tag, when named, is the element's own.
    const std::string_view nome = std::string_view(inicio).substr(0, inicio.find_first_of(" \t\r\n"));
    // For a one-word tag find_first_of gives npos, and substr then keeps the whole name. A closing
    // name other than the element's own can match nothing, so it gives no group.
    if (nome.empty() || (!fim.empty() && fim != nome))
        return Grupo;

    const XmlIndex &indice = indexado(Nivel(nivel - 1)).index();
    XmlIndex::Id e = indice.group(XmlIndex::Root, nome, XmlIndex::Root);
    // Each further search starts after the element last found, so item 3 takes the third element.
    // The key is checked only on that element, so det nItem="3" with item 1 comes back absent when
    // the first det carries another nItem.
    for (int i = 1; i < item && e != XmlIndex::None; ++i)
        e = indice.group(XmlIndex::Root, nome, indice.after(e), e);
    if (e == XmlIndex::None)
        return Grupo;
    // The key must be followed at once by '>' or an XML blank, so the key "det nIt" is refused on
    // "<det nItem=...>" because 'e' follows it. depois is the index just past the "<" and the key,
    // and testing it against the size keeps the read inside the tag.
    if (nome.size() < inicio.size()) {
        const std::string_view abertura = indice.startTag(e);
        const std::size_t depois = inicio.size() + 1;
        if (!abertura.starts_with("<" + inicio) || depois >= abertura.size() ||
            !(abertura[depois] == '>' || isXmlBlank(abertura[depois])))
            return Grupo;
    }
    // The element text is copied once, then copied into the level entry and moved into Grupo, so
    // the two are equal but independent.
    std::string grupo(indice.element(e));
    FNivel[static_cast<std::size_t>(nivel)] = grupo;
    Grupo = std::move(grupo);
    return Grupo;
}

FieldValue TLeitor::rCampo(TnfTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada)
{
    // This reads through Grupo's cached reader, so a run of fields of one group indexes it only
    // once.
    return indexado(Grupo).field(Tipo, platform::trim(TAG), platform::trim(TAGparada));
}

std::string TLeitor::rCampoCNPJCPF(std::string_view TAGparada)
{
    std::string result = rCampo(tcStr, "CNPJ", TAGparada).asString();
    // The CNPJ text is returned untrimmed; only the blank test trims it. Both reads use the same
    // stop tag.
    if (platform::trim(result).empty())
        result = rCampo(tcStr, "CPF", TAGparada).asString();
    return result;
}

FieldValue TLeitor::rAtributo(std::string_view Atributo, std::string_view Tag)
{
    std::string atributo = platform::trim(Atributo);
    // "Id=" names the attribute Id, as "Reference URI=" names attribute URI of a Reference.
    if (atributo.ends_with('='))
        atributo = platform::trimRight(atributo.substr(0, atributo.size() - 1));
    if (atributo.empty())
        return FieldValue();
    return FieldValue(indexado(Grupo).attribute(atributo, platform::trim(Tag)));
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
        // pos is 1-based, so the character before position p is Grupo[p - 2], and a p of 1 has
        // nothing before it. After a hit inside a longer name the search resumes one past it: for
        // "Id=" in <a xId="1" Id="2">, it skips xId= and lands on the second attribute. A miss
        // gives 0, which ends the loop.
        std::ptrdiff_t p = platform::pos(nome, Grupo, Inicio);
        while (p > 1 && xmltext::isNameChar(Grupo[static_cast<std::size_t>(p - 2)]))
            p = platform::pos(nome, Grupo, p + 1);
        return p;
    };
    if (Atributo.back() == '=')
        return static_cast<int>(inteiro(Atributo));
    const std::string nome(Atributo);
    // The blank form is searched only when the '=' form finds nothing.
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
    // Every non-digit is skipped, so "-5" reads 5 and "1.234" reads 1234. v is tested after each
    // digit, so it never exceeds about 2.1e10 and the 64-bit sum cannot overflow; "2147483648"
    // gives 0.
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
    // Each input character adds at most one character to ascii, so content under 64 bytes keeps n
    // below the buffer size at every step.
    if (conteudo.size() >= sizeof ascii)
        throw falha();
    // A leading '+' is dropped because std::from_chars accepts no leading plus; a '-' is kept.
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
    // The comma becomes a point because from_chars reads only the point. Digits may stand on one
    // side alone, so ".5" and "5," both read, but a lone "." has no digit and is refused.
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
    // Anything left over refuses the whole content: "1.234,56" stops at the comma after "1.234"
    // and fails here instead of reading 1.234.
    if (i != conteudo.size())
        throw falha();
    double v = 0;
    const auto r = std::from_chars(ascii, ascii + n, v);
    // A value too large for a double, such as "1e400", comes back from from_chars as a range error
    // and is refused here.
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
    // With a format but no precision, to_chars writes the shortest fixed text that reads back as
    // v.
    const auto r = std::to_chars(texto, texto + sizeof texto, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return platform::Currency::fromDouble(v);
    const char *p = texto;
    const bool negativo = *p == '-';
    if (negativo)
        ++p;
    std::int64_t unidades = 0;
    // The integer digits and at most four decimals become units, and the fifth decimal alone
    // decides the rounding, half up in magnitude before the sign is applied. For
    // 123456789012.34567 the units are 1234567890123456, and the fifth decimal, 7, raises them to
    // 1234567890123457, that is 123456789012.3457. The loop below pads fewer decimals with zeros.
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
    // Only date and time kinds give a value; any other kind gives 0.
    return lerData(Tipo, conteudo);
}

FieldValue convertField(TnfTipoCampo Tipo, std::string_view TAG, std::string_view bruto, bool dropCrLf)
{
    // Kinds ordered after tcDatHorCFe have no reading. This message upper-cases the tag, unlike
    // the conversion errors below.
    if (static_cast<int>(Tipo) > static_cast<int>(tcDatHorCFe))
        throw platform::Exception("Tag <" + platform::asciiUpper(platform::trim(TAG)) +
                                  "> com conteúdo inválido. " + platform::trim(bruto));
    xmltext::References refs;
    const std::string conteudo = xmltext::fieldText(bruto, dropCrLf, &refs);
    // The text kinds return before the reference checks, so a reference that names no character
    // never fails them.
    if (Tipo == tcStr || Tipo == tcEsp)
        return FieldValue(conteudo);
    const std::string tag = platform::trim(TAG);
    // What a reference spells counts as written there: one that names no character leaves
    // nothing to read, and an integer keeps its digits only, so any other character a reference
    // spells in it would vanish where XML says it stands.
    const auto falha = [&](std::string_view oque) {
        return platform::EConvertError("Tag <" + tag + "> com " + std::string(oque) + ": " + platform::trim(bruto));
    };
    if (refs.undecodable)
        throw falha("referência inválida");
    switch (Tipo) {
    case tcInt:
        if (refs.nonDigit)
            throw falha("número inválido");
        return FieldValue(fieldInteger(conteudo));
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10:
        // An empty number or date gives the integer 0, not the double 0.0, so isInteger is true
        // for it.
        if (conteudo.empty())
            return FieldValue(std::int32_t{0});
        return FieldValue(fieldNumber(tag, conteudo));
    default:
        if (conteudo.empty())
            return FieldValue(std::int32_t{0});
        // Without decoded references, the date reader's own error passes through and quotes the
        // text it saw. With them, that text differs from the raw content, so the error is replaced
        // by one that names the tag and the raw content.
        if (!refs.decoded)
            return FieldValue(lerData(Tipo, conteudo));
        try {
            return FieldValue(lerData(Tipo, conteudo));
        } catch (const platform::EConvertError &) {
            throw falha("data inválida");
        }
    }
}

} // namespace fiscal
