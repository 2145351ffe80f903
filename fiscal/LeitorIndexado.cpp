/*
 * Walks an indexed XML text by levels: FNiveis holds the element at each level and FAtual the
 * group that fields are read from. extrai starts a level, and proximo advances it past the
 * previous entry. The numeric and date readings share conteudo. It gives a trimmed view of the
 * text when the field is plain, or else a view of the mutable FRascunho, which the next conteudo
 * call overwrites. texto decodes references, while conteudo keeps them.
 */
#include "fiscal/LeitorIndexado.h"

#include "fiscal/ObjectList.h"
#include "fiscal/XmlTexto.h"

namespace fiscal
{

namespace
{

bool branco(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view aparado(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && branco(s[b]))
        ++b;
    while (e > b && branco(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

LeitorIndexado::LeitorIndexado(std::string_view texto) : FIndice(texto)
{
    // Levels never cut stay None, so proximo on them returns false.
    FNiveis.fill(XmlIndex::Nenhum);
    FNiveis[0] = XmlIndex::Raiz;
}

bool LeitorIndexado::extrai(int nivel, std::string_view tag)
{
    if (nivel < 1 || nivel > TLeitor::NiveisMax)
        throwListIndexError(nivel);
    const Id dentro = FNiveis[static_cast<std::size_t>(nivel - 1)];
    const Id e = FIndice.grupo(dentro, tag, dentro);
    // Set even on failure: a failed extrai empties the current group and keeps the level.
    FAtual = e;
    if (e == XmlIndex::Nenhum)
        return false;
    FNiveis[static_cast<std::size_t>(nivel)] = e;
    return true;
}

bool LeitorIndexado::proximo(int nivel, std::string_view tag)
{
    if (nivel < 1 || nivel > TLeitor::NiveisMax)
        throwListIndexError(nivel);
    const Id dentro = FNiveis[static_cast<std::size_t>(nivel - 1)];
    const Id anterior = FNiveis[static_cast<std::size_t>(nivel)];
    FAtual = XmlIndex::Nenhum;
    if (dentro == XmlIndex::Nenhum || anterior == XmlIndex::Nenhum)
        return false;
    // The search starts past everything the previous entry holds, so a nested element of the same
    // name is not taken as the next entry.
    const Id e = FIndice.grupo(dentro, tag, FIndice.depois(anterior), anterior);
    FAtual = e;
    if (e == XmlIndex::Nenhum)
        return false;
    FNiveis[static_cast<std::size_t>(nivel)] = e;
    return true;
}

void LeitorIndexado::fixa(int nivel, Id e)
{
    if (nivel < 1 || nivel > TLeitor::NiveisMax)
        throwListIndexError(nivel);
    FNiveis[static_cast<std::size_t>(nivel)] = e;
    FAtual = e;
}

std::string LeitorIndexado::textoDoGrupo() const
{
    if (FAtual == XmlIndex::Nenhum)
        return {};
    std::string_view t = FIndice.elemento(FAtual);
    while (!t.empty() && branco(t.back()))
        t.remove_suffix(1);
    return std::string(t);
}

std::string_view LeitorIndexado::conteudo(std::string_view tag) const
{
    const std::string_view bruto = FIndice.campo(FAtual, tag);
    // Plain means no '<' (so no comment or CDATA to strip) and, only while semCRLF is set, no CR
    // LF; '&' is not checked because references are kept.
    if (bruto.find('<') == std::string_view::npos &&
        (!semCRLF || bruto.find("\r\n") == std::string_view::npos))
        return aparado(bruto);
    // FRascunho is overwritten on each call, so the caller must use or copy the view before
    // reading another field; bruto copies it.
    FRascunho = XmlTexto::valor(bruto, false, semCRLF);
    return FRascunho;
}

std::string LeitorIndexado::texto(std::string_view tag) const
{
    const std::string_view bruto = FIndice.campo(FAtual, tag);
    // Unlike conteudo, '&' also sends the field to decoding, and true asks XmlTexto::valor to
    // resolve references.
    if (bruto.find('<') == std::string_view::npos && bruto.find('&') == std::string_view::npos &&
        (!semCRLF || bruto.find("\r\n") == std::string_view::npos))
        return std::string(aparado(bruto));
    return XmlTexto::valor(bruto, true, semCRLF);
}

std::string LeitorIndexado::bruto(std::string_view tag) const
{
    return std::string(conteudo(tag));
}

std::int32_t LeitorIndexado::inteiro(std::string_view tag) const
{
    return LerInteiroCampo(conteudo(tag));
}

double LeitorIndexado::numero(std::string_view tag) const
{
    const std::string_view c = conteudo(tag);
    // Empty content reads as 0 without reaching LerNumeroCampo.
    return c.empty() ? 0.0 : LerNumeroCampo(tag, c);
}

platform::Currency LeitorIndexado::valor(std::string_view tag) const
{
    const std::string_view c = conteudo(tag);
    return c.empty() ? platform::Currency() : ValorDeNumero(LerNumeroCampo(tag, c));
}

platform::TDateTime LeitorIndexado::data(TnfTipoCampo tipo, std::string_view tag) const
{
    const std::string_view c = conteudo(tag);
    return c.empty() ? 0.0 : LerDataCampo(tipo, c);
}

FieldValue LeitorIndexado::campo(TnfTipoCampo tipo, std::string_view tag) const
{
    // The raw field content goes to ConverterCampo as it is, neither trimmed nor unwrapped here.
    return ConverterCampo(tipo, tag, FIndice.campo(FAtual, tag), semCRLF);
}

std::string LeitorIndexado::cnpjCpf() const
{
    std::string r = texto("CNPJ");
    // CPF is read only when CNPJ is blank after trimming.
    if (aparado(r).empty())
        r = texto("CPF");
    return r;
}

std::string LeitorIndexado::atributo(std::string_view nome, std::string_view tag) const
{
    if (FAtual == XmlIndex::Nenhum)
        return {};
    const XmlIndex &ix = FIndice;
    Id desde = FAtual;
    if (!tag.empty()) {
        // Any element named so: the attribute is sought from its start tag on.
        for (Id e = FAtual; e < ix.depois(FAtual); ++e)
            if (e != XmlIndex::Raiz && ix.nome(e) == tag) {
                desde = e;
                break;
            }
    }
    std::string_view elemento;
    if (const std::size_t espaco = nome.rfind(' '); espaco != std::string_view::npos) {
        // "Reference URI" gives element "Reference" and attribute "URI".
        elemento = nome.substr(0, espaco);
        nome = nome.substr(espaco + 1);
    }
    for (Id e = desde; e < ix.depois(FAtual); ++e) {
        if (e == XmlIndex::Raiz)
            continue;
        // With an element named, only elements of that name whose first attribute is `nome` are
        // tried.
        if (!elemento.empty() && (ix.nome(e) != elemento || ix.primeiroAtributo(e) != nome))
            continue;
        std::string_view v;
        if (ix.atributo(e, nome, v))
            return XmlTexto::valor(v, true);
    }
    return {};
}

} // namespace fiscal
