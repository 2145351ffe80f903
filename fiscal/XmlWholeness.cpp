/*
 * Collects the flaws a pass over an XML text reports, keeps only the one that begins earliest, and
 * words it as a Portuguese reading error. Every report goes through primeira, which decides
 * whether the new flaw replaces the kept one and clears the fields left by the old one; the caller
 * then stores only the fields its own flaw needs. error() chooses the wording by the kept Falha
 * and adds the line and column of the kept byte through place(). require() raises that same text.
 * Names and open-element lists are string_views, so whatever they view must outlive this object.
 */
#include "fiscal/XmlWholeness.h"

#include "platform/Exception.h"

#include <charconv>
#include <utility>

namespace fiscal
{

namespace
{

using Kind = XmlMarkup::Kind;

// The end tags a text lacks, innermost first. A hostile text may leave thousands open: the
// first ones say enough.
std::string fechamentos(const std::vector<std::string_view> &abertos)
{
    // At most sixteen end tags are written. With 20 elements open, the message lists the innermost
    // 16 and then "...", so a text left with thousands open still gives a short message.
    constexpr std::size_t Mostrados = 16;
    std::string r;
    for (std::size_t i = 0; i < abertos.size() && i < Mostrados; ++i)
        r += "</" + std::string(abertos[i]) + ">";
    if (abertos.size() > Mostrados)
        r += "...";
    return r;
}

// What markup the text ends inside, and what would have closed it.
std::pair<std::string, std::string> marcaAberta(Kind kind, std::string_view nome, bool noSubconjunto)
{
    // A document type that ended inside its internal subset needs "]>" to close rather than ">".
    // The default branch words start tags and empty-element tags.
    switch (kind) {
    case Kind::Comment:
        return {"de um comentário", "-->"};
    case Kind::CData:
        return {"de uma seção CDATA", "]]>"};
    case Kind::Instruction:
        return {"de uma instrução de processamento", "?>"};
    case Kind::Declaration:
        return {"de uma declaração", noSubconjunto ? "]>" : ">"};
    case Kind::EndTag:
        return {"da marca </" + std::string(nome), ">"};
    default:
        return {"da marca <" + std::string(nome), ">"};
    }
}

} // namespace

// With nothing kept yet, every report is accepted. After that, only a flaw that begins strictly
// before the kept one replaces it, so a second report at the same byte loses. With a flaw kept at
// byte 120, one at 80 replaces it, while one at 120 or 200 is dropped.
bool XmlWholeness::primeira(Falha falha, std::size_t onde)
{
    if (!whole() && onde >= FOnde)
        return false;
    FFalha = falha;
    FOnde = onde;
    // Name, attribute and open list are cleared on acceptance, so error() never mixes a displaced
    // flaw's details into the new one's message.
    FNome = {};
    FAtributo = {};
    FAbertos.clear();
    return true;
}

void XmlWholeness::textOutsideRoot(std::size_t at, XmlMarkup::Kind kind)
{
    if (primeira(Falha::ForaDaRaiz, at))
        FMarca = kind;
}

void XmlWholeness::secondRoot(std::size_t at, std::string_view name)
{
    if (primeira(Falha::SegundaRaiz, at))
        FNome = name;
}

void XmlWholeness::closesNothing(std::size_t at, std::string_view name)
{
    if (primeira(Falha::FechaNada, at))
        FNome = name;
}

void XmlWholeness::closesOuter(std::size_t at, std::string_view name, std::vector<std::string_view> open)
{
    if (!primeira(Falha::FechaDeFora, at))
        return;
    FNome = name;
    FAbertos = std::move(open);
}

void XmlWholeness::endsInside(std::size_t at, XmlMarkup::Kind kind, std::string_view name, bool insideSubset,
                              std::vector<std::string_view> open)
{
    if (!primeira(Falha::AcabaDentro, at))
        return;
    FMarca = kind;
    FNome = name;
    FNoSubconjunto = insideSubset;
    FAbertos = std::move(open);
}

void XmlWholeness::endsOpen(std::vector<std::string_view> open)
{
    // This flaw is placed at the text's end, so a flaw reported at any byte inside the text still
    // displaces it, even if it is reported later.
    if (primeira(Falha::AcabaAberto, FTexto.size()))
        FAbertos = std::move(open);
}

void XmlWholeness::noElement()
{
    primeira(Falha::SemElemento, FTexto.size());
}

void XmlWholeness::malformed(XmlMarkup::Flaw flaw, std::size_t at, XmlMarkup::Kind kind, std::string_view tag,
                             std::string_view attribute)
{
    if (!primeira(Falha::MalFormada, at))
        return;
    FDefeito = flaw;
    FMarca = kind;
    // A tag's name is told as far as it is a name: "<det" of "<det<Item=...".
    if (kind == Kind::StartTag || kind == Kind::EmptyElementTag || kind == Kind::EndTag) {
        // The offset comes from a pointer difference, so `tag` must view FTexto itself. Only the
        // bytes before the flaw are kept: a view starting at byte 11 with the flaw at 14 gives a
        // three-byte name, and a flaw at or before the view's start gives an empty name.
        const auto inicio = static_cast<std::size_t>(tag.data() - FTexto.data());
        FNome = tag.substr(0, at > inicio ? at - inicio : 0);
    }
    FAtributo = attribute;
}

void XmlWholeness::misplaced(std::size_t at, XmlMarkup::Flaw flaw)
{
    if (primeira(Falha::MalFormada, at))
        FDefeito = flaw;
}

std::string XmlWholeness::place(std::string_view texto, std::size_t at)
{
    // Lines end as XML ends them: CR LF, LF or a lone CR. A column counts characters: every byte
    // but the continuation bytes of UTF-8.
    const std::string_view antes = texto.substr(0, at);
    std::size_t linha = 1;
    std::size_t coluna = 1;
    for (std::size_t i = 0; i < antes.size(); ++i) {
        const char c = antes[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= texto.size() || texto[i + 1] != '\n'))) {
            ++linha;
            coluna = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') {
            ++coluna;
        }
    }
    return " (linha " + std::to_string(linha) + ", coluna " + std::to_string(coluna) + ")";
}

std::string XmlWholeness::defeito() const
{
    using Flaw = XmlMarkup::Flaw;
    const std::string marca = (FMarca == Kind::EndTag ? "</" : "<") + std::string(FNome) + ">";
    const std::string atributo(FAtributo);
    switch (FDefeito) {
    case Flaw::None:
        break;
    case Flaw::ElementName:
        return "nome de elemento inválido";
    case Flaw::LessThan:
        return "< dentro da marca " + marca;
    case Flaw::Unexpected:
        return "caractere inesperado na marca " + marca;
    case Flaw::NoEquals:
        return "atributo " + atributo + " sem = na marca " + marca;
    case Flaw::Unquoted:
        return "valor do atributo " + atributo + " sem aspas na marca " + marca;
    case Flaw::LessThanInValue:
        return "< no valor do atributo " + atributo + " da marca " + marca;
    case Flaw::Repeated:
        return "atributo " + atributo + " repetido na marca " + marca;
    case Flaw::NoBlank:
        return "falta espaço antes do atributo " + atributo + " na marca " + marca;
    case Flaw::Instruction:
        return "instrução de processamento mal formada";
    case Flaw::UnknownDeclaration:
        return "declaração desconhecida";
    case Flaw::DocumentType:
        return "declaração de tipo de documento mal formada";
    case Flaw::Stray:
        return "< que não abre nenhuma marca";
    case Flaw::DocumentTypeInRoot:
        return "declaração de tipo de documento dentro do elemento raiz";
    case Flaw::Char: {
        // Eight bytes hold any unsigned value in hexadecimal. The code point found at the kept
        // byte is upper-cased and left-padded to four digits, so 0x1F gives "U+001F".
        char hexa[8];
        const auto fim = std::to_chars(hexa, hexa + sizeof hexa,
                                       static_cast<unsigned>(forbiddenCodePoint(FTexto, FOnde)), 16)
                             .ptr;
        std::string codigo(hexa, fim);
        for (char &c : codigo)
            c = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
        return "caractere U+" + std::string(codigo.size() < 4 ? 4 - codigo.size() : 0, '0') + codigo +
               " não permitido em XML";
    }
    }
    return {};
}

std::string XmlWholeness::error() const
{
    // Every flaw tied to a byte appends onde(). SemElemento and AcabaAberto carry no place, since
    // they are kept at the text's end.
    switch (FFalha) {
    case Falha::Nenhuma:
        return {};
    case Falha::SemElemento:
        return "XML incompleto: o texto não tem nenhum elemento";
    case Falha::AcabaAberto:
        return "XML incompleto: o texto acaba sem " + fechamentos(FAbertos);
    case Falha::AcabaDentro: {
        const auto [oque, fecho] = marcaAberta(FMarca, FNome, FNoSubconjunto);
        return "XML incompleto: o texto acaba dentro " + oque + onde() + ", sem " + fecho + fechamentos(FAbertos);
    }
    case Falha::FechaDeFora:
        return "XML incompleto: sem " + fechamentos(FAbertos) + " antes de </" + std::string(FNome) + ">" + onde();
    case Falha::FechaNada:
        return "XML malformado: </" + std::string(FNome) + "> não fecha nenhum elemento aberto" + onde();
    case Falha::SegundaRaiz:
        return "XML malformado: segundo elemento raiz <" + std::string(FNome) + ">" + onde();
    case Falha::ForaDaRaiz:
        return std::string("XML malformado: ") +
               (FMarca == Kind::CData         ? "seção CDATA"
                : FMarca == Kind::Declaration ? "declaração"
                                                   : "texto") +
               " fora do elemento raiz" + onde();
    case Falha::MalFormada:
        return "XML malformado: " + defeito() + onde();
    }
    return {};
}

void XmlWholeness::require() const
{
    if (!whole())
        throw platform::Exception(error());
}

} // namespace fiscal
