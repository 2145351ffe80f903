#include "fiscal/nfLeitor.h"

#include "fiscal/FisUtil.h"
#include "fiscal/ObjectList.h"
#include "fiscal/nfAuxiliar.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <cmath>
#include <cstddef>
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

// The text with its first `count` code points removed.
std::string dropChars(std::string_view s, std::ptrdiff_t count)
{
    return std::string(s.substr(bytesOfChars(s, count)));
}

// Position of the group's closing tag: "</tag>" or, failing that, "</tag:"; 0 when neither.
std::ptrdiff_t closingTag(std::string_view text, const std::string &tag)
{
    const std::ptrdiff_t p = platform::pos("</" + tag + ">", text);
    return p > 0 ? p : platform::pos("</" + tag + ":", text);
}

// The bytes through the closing tag at `j` (its '>' or ':'), plus `extraChars` code points.
std::string cutAfterClosing(std::string_view text, std::ptrdiff_t j, const std::string &tag, int extraChars)
{
    const std::size_t end = static_cast<std::size_t>(j - 1) + tag.size() + 3;
    return std::string(text.substr(0, end + bytesOfChars(text.substr(end), extraChars)));
}

int part(std::string_view content, std::ptrdiff_t index, std::ptrdiff_t count)
{
    return platform::strToInt(platform::copy(content, index, count));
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
    return platform::Currency::fromDouble(asDouble());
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

std::string TLeitor::rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim, int item)
{
    if (nivel < 1 || nivel > NiveisMax)
        throwListIndexError(nivel);

    FNivel[0] = Arquivo;
    const std::string inicio = platform::trim(TagInicio);
    std::string fim = platform::trim(TagFim);
    if (fim.empty())
        fim = inicio;
    Grupo.clear();
    if (inicio.empty())
        return {};
    const auto L = static_cast<std::ptrdiff_t>(platform::utf8Length(fim));

    std::string texto = FNivel[static_cast<std::size_t>(nivel - 1)];

    // Skip the groups before the wanted one.
    const std::string fechamento = "</" + fim + ">";
    for (int i = 1; i < item && !texto.empty(); ++i) {
        const std::ptrdiff_t p = platform::pos(fechamento, texto);
        if (p > 0)
            texto.erase(0, static_cast<std::size_t>(p - 1) + fechamento.size());
        else
            texto = dropChars(texto, L + 2);
    }

    // Up to the first closing tag, and one character more.
    std::ptrdiff_t j = closingTag(texto, fim);
    texto = j > 0 ? cutAfterClosing(texto, j, fim, 1) : platform::utf8Left(texto, L + 3);

    std::ptrdiff_t i = platform::pos("<" + inicio + ">", texto);
    if (i == 0)
        i = platform::pos("<" + inicio + " ", texto);
    if (i == 0)
        i = platform::pos("<" + inicio + ":", texto);
    if (i == 0)
        return {};

    texto.erase(0, static_cast<std::size_t>(i - 1));
    j = closingTag(texto, fim);
    std::string grupo =
        platform::trimRight(j > 0 ? cutAfterClosing(texto, j, fim, 0) : platform::utf8Left(texto, L + 2));

    FNivel[static_cast<std::size_t>(nivel)] = grupo;
    Grupo = grupo;
    return grupo;
}

FieldValue TLeitor::rCampo(TnfTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada)
{
    const std::string tag = platform::asciiUpper(platform::trim(TAG));
    const std::string upper = platform::asciiUpper(Grupo);
    const std::string abertura = "<" + tag + ">";

    const std::ptrdiff_t b = platform::pos(abertura, upper);
    std::ptrdiff_t c = b;
    const std::string parada = platform::trim(TAGparada);
    if (!parada.empty()) {
        c = platform::pos("<" + platform::asciiUpper(parada) + ">", upper);
        if (c == 0)
            c = b;
    }

    std::string conteudo;
    if (b > 0 && c >= b) {
        const std::ptrdiff_t inicio = b + static_cast<std::ptrdiff_t>(abertura.size());
        const std::ptrdiff_t fim = platform::pos("</" + tag + ">", upper);
        if (fim >= inicio)
            conteudo = platform::trim(platform::copy(Grupo, inicio, fim - inicio));
    }

    if (static_cast<int>(Tipo) > static_cast<int>(tcDatHorCFe))
        throw platform::Exception("Tag <" + tag + "> com conteúdo inválido. " + conteudo);

    switch (Tipo) {
    case tcStr:
        return FieldValue(conteudo.empty() ? std::string() : nfAuxiliar::ReverterFiltroTextoXML(conteudo));
    case tcEsp:
        return FieldValue(conteudo);
    case tcInt:
        return FieldValue(static_cast<std::int32_t>(platform::strToIntDef(FisUtil::OnlyNumber(conteudo), 0)));
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe6:
    case tcDe10:
        if (conteudo.empty())
            return FieldValue(std::int32_t{0});
        return FieldValue(FisUtil::StringToFloatDef(conteudo, 0));
    default:
        if (conteudo.empty())
            return FieldValue(std::int32_t{0});
        return FieldValue(lerData(Tipo, conteudo));
    }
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

    const std::ptrdiff_t t = platform::pos(tag, Grupo);
    std::ptrdiff_t a = PosAtributo(atributo, Grupo, 1);
    if (t > 0 && a < t)
        a = PosAtributo(atributo, Grupo, static_cast<int>(t));
    if (a <= 0)
        return FieldValue();

    std::string resto =
        platform::trim(platform::copyFrom(Grupo, a + static_cast<std::ptrdiff_t>(atributo.size())));
    const std::ptrdiff_t aspasDuplas = platform::pos("\"", resto);
    const std::ptrdiff_t apostrofo = platform::pos("'", resto);
    if (aspasDuplas == 0 && apostrofo == 0)
        return FieldValue();
    const char *aspas = apostrofo > 0 && (aspasDuplas == 0 || apostrofo < aspasDuplas) ? "'" : "\"";

    resto = platform::trim(platform::copyFrom(resto, platform::pos(aspas, resto) + 1));
    const std::ptrdiff_t fecha = platform::pos(aspas, resto);
    if (fecha <= 1)
        return FieldValue();
    return FieldValue(nfAuxiliar::ReverterFiltroTextoXML(platform::copy(resto, 1, fecha - 1)));
}

int TLeitor::PosLast(std::string_view SubStr, std::string_view S)
{
    return static_cast<int>(platform::posLast(SubStr, S));
}

int PosAtributo(std::string_view Atributo, std::string_view Grupo, int Inicio)
{
    if (Atributo.empty())
        return 0;
    if (Atributo.back() == '=')
        return static_cast<int>(platform::pos(Atributo, Grupo, Inicio));
    const std::string nome(Atributo);
    std::ptrdiff_t p = platform::pos(nome + "=", Grupo, Inicio);
    if (p == 0)
        p = platform::pos(nome + " ", Grupo, Inicio);
    return static_cast<int>(p);
}

} // namespace fiscal
