#include "fiscal/XmlIndex.h"

#include "fiscal/XmlMarkup.h"
#include "fiscal/XmlText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace fiscal
{

namespace
{

char maiuscula(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The name's first eight bytes with their ASCII letters upper-cased, all eight at once: every
// element and every field sought needs one, and a byte at a time cost the reader a tenth of its
// time. A shorter name is gathered in a register, never read past its end.
std::uint64_t chaveCaixaDe(std::string_view nome)
{
    static_assert(std::endian::native == std::endian::little,
                  "a key holds the name's bytes in memory order, as firstWithPrefix's masks take it");
    std::uint64_t k = 0;
    if (nome.size() >= 8) {
        std::memcpy(&k, nome.data(), 8);
    } else {
        for (std::size_t i = 0; i < nome.size(); ++i)
            k |= std::uint64_t{static_cast<unsigned char>(nome[i])} << (8 * i);
    }
    constexpr std::uint64_t uns = 0x0101010101010101ull;
    // Below 0x80 no byte carries into the next: the high bit of each sum says where the byte
    // stands against 'a' and past 'z'; bytes of 0x80 and above are left as they are.
    const std::uint64_t baixos = k & (0x7F * uns);
    const std::uint64_t desdeA = baixos + (0x80 - 'a') * uns;
    const std::uint64_t alemDeZ = baixos + (0x80 - 'z' - 1) * uns;
    const std::uint64_t minusculas = desdeA & ~alemDeZ & ~k & (0x80 * uns);
    return k - (minusculas >> 2);
}

// The bit of a name's signature, from its upper-cased key and length.
std::uint32_t bitDe(std::uint64_t chaveCaixa, std::size_t tamanho)
{
    return std::uint32_t{1} << (((chaveCaixa ^ tamanho) * 0x9E3779B97F4A7C15ull) >> 59);
}

bool iguaisSemCaixa(const char *a, const char *b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (maiuscula(a[i]) != maiuscula(b[i]))
            return false;
    return true;
}

} // namespace

XmlIndex::XmlIndex(std::string_view texto) : FTexto(texto), FInteireza(texto)
{
    // Offsets are 32-bit: a text beyond 4 GiB is indexed up to there.
    if (FTexto.size() >= std::numeric_limits<std::uint32_t>::max())
        FTexto = FTexto.substr(0, std::numeric_limits<std::uint32_t>::max() - 1);
    FElementos.reserve(FTexto.size() / 12 + 4);
    // A group's text holds a few names, a whole document some hundreds.
    FNomes.resize(std::clamp<std::size_t>(std::bit_ceil(FTexto.size() / 64 + 1), 16, 512));
    indexar();
}

void XmlIndex::indexar()
{
    const std::string_view t = FTexto;
    const std::size_t n = t.size();
    Elemento raiz;
    raiz.fechamento = static_cast<std::uint32_t>(n);
    raiz.marcas = Fechado;
    FElementos.push_back(raiz);

    std::vector<Id> abertos;
    abertos.reserve(64);
    // Closing an element hands its signature to the element that holds it (the one open
    // below it on the stack, or the whole text).
    const auto fecha = [&](Id e, std::size_t fechamento, bool fechou) {
        Elemento &el = FElementos[e];
        FElementos[abertos.size() >= 2 ? abertos[abertos.size() - 2] : 0].assinatura |= el.assinatura;
        el.fechamento = static_cast<std::uint32_t>(fechamento);
        el.depois = static_cast<Id>(FElementos.size());
        if (fechou)
            el.marcas |= Fechado;
    };

    // The names of the elements open, innermost first, down to the one at `ate` of the stack:
    // asked for only once the text proved not whole.
    const auto nomesAbertos = [&](std::size_t ate = 0) {
        std::vector<std::string_view> nomes;
        for (std::size_t s = abertos.size(); s-- > ate;)
            nomes.push_back(name(abertos[s]));
        return nomes;
    };

    std::size_t i = 0;
    while (i < n) {
        const std::size_t lt = proximaMarca(i);
        if (lt >= n)
            break;
        const XmlMarkup m = scanMarkup(t, lt);
        i = m.end;
        if (m.flaw == XmlMarkup::Flaw::Char) [[unlikely]] {
            // Reading on, XML meets the character before whatever else the markup lacks, its end
            // included. An end tag that holds one closes nothing.
            if (FInteireza.whole())
                FInteireza.malformed(m.flaw, m.flawAt, m.kind, m.name, m.flawAttribute);
            if (m.kind == XmlMarkup::Kind::EndTag)
                FFechoSolto = true;
            if (!m.complete)
                break;
            if (m.kind != XmlMarkup::Kind::StartTag && m.kind != XmlMarkup::Kind::EmptyElementTag)
                continue;
        }
        if (m.kind == XmlMarkup::Kind::EndTag) {
            // The innermost open element of that name is closed; those opened inside it and
            // never closed end here too.
            const std::string_view nome = m.name;
            bool fechou = false;
            const std::size_t topo = abertos.size();
            for (std::size_t s = topo; s-- > 0;) {
                const Elemento &el = FElementos[abertos[s]];
                if (el.tamanhoNome == nome.size() && t.compare(el.inicio + 1, el.tamanhoNome, nome) == 0) {
                    // Anything but the innermost element closed whole leaves the text not whole.
                    if ((s + 1 < topo || !m.complete) && FInteireza.whole()) [[unlikely]] {
                        if (!m.complete) {
                            std::vector<std::string_view> nomes = nomesAbertos();
                            if (s + 1 == topo)
                                nomes.erase(nomes.begin()); // its ">" would close it
                            FInteireza.endsInside(lt, m.kind, m.name, m.insideSubset, std::move(nomes));
                        } else {
                            FInteireza.closesOuter(lt, nome, nomesAbertos(s + 1));
                        }
                    }
                    while (abertos.size() > s + 1) {
                        fecha(abertos.back(), lt, false);
                        abertos.pop_back();
                    }
                    fecha(abertos.back(), lt, true);
                    abertos.pop_back();
                    fechou = true;
                    break;
                }
            }
            if (!fechou || !m.complete) {
                FFechoSolto = true;
                if (!fechou && FInteireza.whole()) {
                    if (m.complete)
                        FInteireza.closesNothing(lt, nome);
                    else
                        FInteireza.endsInside(lt, m.kind, m.name, m.insideSubset, nomesAbertos());
                }
            }
            if (m.flaw != XmlMarkup::Flaw::None && m.complete && FInteireza.whole()) [[unlikely]]
                FInteireza.malformed(m.flaw, m.flawAt, m.kind, m.name, m.flawAttribute);
            continue;
        }
        if (m.kind != XmlMarkup::Kind::StartTag && m.kind != XmlMarkup::Kind::EmptyElementTag) {
            if (!FInteireza.whole())
                continue;
            if (!m.complete)
                FInteireza.endsInside(lt, m.kind, m.name, m.insideSubset, nomesAbertos());
            else if (m.flaw != XmlMarkup::Flaw::None)
                FInteireza.malformed(m.flaw, m.flawAt, m.kind, m.name, m.flawAttribute);
            // Inside the root, a "<" opens markup, and a document type has no place; around it,
            // what stands there is judged once the root is known.
            else if (!abertos.empty() && m.kind == XmlMarkup::Kind::Stray)
                FInteireza.misplaced(lt, XmlMarkup::Flaw::Stray);
            else if (!abertos.empty() && m.kind == XmlMarkup::Kind::Declaration)
                FInteireza.misplaced(lt, XmlMarkup::Flaw::DocumentTypeInRoot);
            continue;
        }
        if (!m.complete) {
            // A start tag cut short ends the text; the element it opens would be open too.
            if (FInteireza.whole()) {
                std::vector<std::string_view> nomes = nomesAbertos();
                nomes.insert(nomes.begin(), m.name);
                FInteireza.endsInside(lt, m.kind, m.name, m.insideSubset, std::move(nomes));
            }
            break;
        }
        if (m.flaw != XmlMarkup::Flaw::None && FInteireza.whole()) [[unlikely]]
            FInteireza.malformed(m.flaw, m.flawAt, m.kind, m.name, m.flawAttribute);
        Elemento el;
        el.tamanhoNome = static_cast<std::uint16_t>(std::min<std::size_t>(m.name.size(), 0xFFFF));
        const std::string_view nome = m.name.substr(0, el.tamanhoNome);
        el.chaveCaixa = chaveCaixaDe(nome);
        el.assinatura = bitDe(el.chaveCaixa, nome.size());
        el.inicio = static_cast<std::uint32_t>(lt);
        // A name cut short is read back from the text like a long start tag.
        if (m.longStartTag || m.name.size() > 0xFFFF)
            el.marcas |= Longa;
        const Id id = static_cast<Id>(FElementos.size());
        if (m.prefixed)
            FPrefixados.push_back(id);
        Nome &porNome = nomeDe(el.chaveCaixa, el.tamanhoNome);
        if (porNome.ultimo != None)
            FElementos[porNome.ultimo].proximoMesmoNome = id;
        else
            porNome.primeiro = id;
        porNome.ultimo = id;
        if (m.kind == XmlMarkup::Kind::EmptyElementTag) {
            el.marcas |= Vazio | Fechado;
            el.fechamento = static_cast<std::uint32_t>(m.end);
            el.depois = id + 1;
            FElementos[abertos.empty() ? 0 : abertos.back()].assinatura |= el.assinatura;
            FElementos.push_back(el);
        } else {
            FElementos.push_back(el);
            abertos.push_back(id);
        }
    }
    if (!abertos.empty() && FInteireza.whole())
        FInteireza.endsOpen(nomesAbertos());
    while (!abertos.empty()) {
        fecha(abertos.back(), n, false);
        abertos.pop_back();
    }
    FElementos[0].depois = static_cast<Id>(FElementos.size());

    // Around the root, judged once the root is known: the element found first.
    if (FElementos.size() == 1) {
        julgaForaDaRaiz(0, n, true);
        FInteireza.noElement();
        return;
    }
    julgaForaDaRaiz(0, FElementos[1].inicio, true);
    if ((FElementos[1].marcas & Fechado) != 0) {
        const std::string_view elemento = element(1);
        julgaForaDaRaiz(static_cast<std::size_t>(elemento.data() + elemento.size() - t.data()), n, false);
    }
}

void XmlIndex::julgaTexto(std::size_t de, std::size_t ate)
{
    if (!FInteireza.whole())
        return;
    if (const std::size_t k = firstForbiddenChar(FTexto, de, ate); k != std::string_view::npos)
        FInteireza.malformed(XmlMarkup::Flaw::Char, k, XmlMarkup::Kind::Stray, {}, {});
}

std::size_t XmlIndex::proximaMarca(std::size_t i)
{
    // Between two tags nearly always stands nothing at all, and otherwise a short value: the text
    // is read sixteen bytes at a time, a "<" ending the look, and what may be a character XML
    // forbids (a control character other than XML's blanks, or the first byte of U+FFFE and
    // U+FFFF) before it sent to be judged.
    const std::string_view t = FTexto;
    const std::size_t n = t.size();
    if (i < n && t[i] == '<')
        return i;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.data() + i));
        const auto menores = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
        const unsigned suspeitos = xmlmarkup::suspeitos(v);
        if (menores != 0) {
            const std::size_t lt = i + static_cast<std::size_t>(std::countr_zero(menores));
            if ((suspeitos & ((menores & (0u - menores)) - 1)) != 0) [[unlikely]]
                julgaTexto(i, lt);
            return lt;
        }
        if (suspeitos != 0) [[unlikely]]
            julgaTexto(i, i + 16);
    }
#endif
    const std::size_t lt = std::min(t.find('<', i), n);
    julgaTexto(i, lt);
    return lt;
}

void XmlIndex::julgaForaDaRaiz(std::size_t de, std::size_t ate, bool antes)
{
    // Only blanks may stand between the markup there; a byte order mark may begin the text.
    const std::string_view t = FTexto;
    if (de == 0 && t.starts_with("\xEF\xBB\xBF"))
        de = 3;
    while (de < ate) {
        const std::size_t lt = std::min(t.find('<', de), ate);
        for (std::size_t k = de; k < lt; ++k)
            if (!isXmlBlank(t[k])) {
                FInteireza.textOutsideRoot(k, XmlMarkup::Kind::Stray);
                return;
            }
        if (lt >= ate)
            return;
        const XmlMarkup m = scanMarkup(t, lt);
        // Markup cut short and end tags were judged as they were indexed.
        if (!m.complete || m.kind == XmlMarkup::Kind::EndTag) {
            de = m.end;
            continue;
        }
        // Comments and instructions may stand anywhere, a document type before the root.
        switch (m.kind) {
        case XmlMarkup::Kind::Comment:
        case XmlMarkup::Kind::Instruction:
            break;
        case XmlMarkup::Kind::StartTag:
        case XmlMarkup::Kind::EmptyElementTag:
            FInteireza.secondRoot(lt, m.name);
            return;
        default:
            if (!(antes && m.kind == XmlMarkup::Kind::Declaration && t.compare(lt, 9, "<!DOCTYPE") == 0)) {
                FInteireza.textOutsideRoot(lt, m.kind);
                return;
            }
        }
        de = m.end;
    }
}

std::size_t XmlIndex::fimDaAbertura(const Elemento &el) const
{
    if ((el.marcas & Vazio) != 0)
        return el.fechamento;
    if ((el.marcas & Longa) == 0)
        return el.inicio + 1 + el.tamanhoNome + 1;
    // The tag was read whole when it was indexed: read again, it ends where it ended then.
    return scanMarkup(FTexto, el.inicio).end;
}

std::string_view XmlIndex::name(Id e) const
{
    const Elemento &el = FElementos[e];
    return e == Root ? std::string_view() : FTexto.substr(el.inicio + 1, el.tamanhoNome);
}

std::string_view XmlIndex::element(Id e) const
{
    const Elemento &el = FElementos[e];
    if (e == Root)
        return FTexto;
    // A closed element ends at its closing tag's ">"; one never closed, where it was cut off.
    std::size_t fim = el.fechamento;
    if ((el.marcas & (Fechado | Vazio)) == Fechado) {
        const std::size_t gt = FTexto.find('>', el.fechamento);
        fim = gt == std::string_view::npos ? FTexto.size() : gt + 1;
    }
    return FTexto.substr(el.inicio, fim - el.inicio);
}

std::string_view XmlIndex::startTag(Id e) const
{
    const Elemento &el = FElementos[e];
    return FTexto.substr(el.inicio, fimDaAbertura(el) - el.inicio);
}

namespace
{

std::size_t espalha(std::uint64_t chave, std::size_t tamanho, std::size_t mascara)
{
    return static_cast<std::size_t>(((chave ^ tamanho) * 0x9E3779B97F4A7C15ull) >> 40) & mascara;
}

} // namespace

XmlIndex::Nome &XmlIndex::nomeDe(std::uint64_t chave, std::size_t tamanho)
{
    if ((FQuantosNomes + 1) * 2 > FNomes.size()) {
        std::vector<Nome> antigos(FNomes.size() * 2);
        antigos.swap(FNomes);
        for (const Nome &n : antigos) {
            if (n.primeiro == None)
                continue;
            std::size_t i = espalha(n.chave, n.tamanho, FNomes.size() - 1);
            while (FNomes[i].primeiro != None)
                i = (i + 1) & (FNomes.size() - 1);
            FNomes[i] = n;
        }
    }
    std::size_t i = espalha(chave, tamanho, FNomes.size() - 1);
    for (;; i = (i + 1) & (FNomes.size() - 1)) {
        Nome &n = FNomes[i];
        if (n.primeiro == None) {
            n.chave = chave;
            n.tamanho = static_cast<std::uint32_t>(tamanho);
            ++FQuantosNomes;
            return n;
        }
        if (n.chave == chave && n.tamanho == tamanho)
            return n;
    }
}

const XmlIndex::Nome *XmlIndex::procuraNome(std::uint64_t chave, std::size_t tamanho) const
{
    for (std::size_t i = espalha(chave, tamanho, FNomes.size() - 1);; i = (i + 1) & (FNomes.size() - 1)) {
        const Nome &n = FNomes[i];
        if (n.primeiro == None)
            return nullptr;
        if (n.chave == chave && n.tamanho == tamanho)
            return &n;
    }
}

template <typename F>
void XmlIndex::candidatos(Id dentro, Id desde, std::string_view nome, Id anterior, F &&visita) const
{
    if (nome.empty() || dentro == None || nome.size() > 0xFFFF)
        return;
    const std::uint64_t k = chaveCaixaDe(nome);
    const auto tamanho = static_cast<std::uint32_t>(nome.size());
    const Elemento *els = FElementos.data();
    const std::uint32_t bit = bitDe(k, nome.size());
    if ((els[dentro].assinatura & bit) == 0)
        return;
    const Id fim = els[dentro].depois;
    const Id inicio = desde < dentro ? dentro : desde;
    const auto mesmoNome = [&](const Elemento &el) {
        return el.chaveCaixa == k && el.tamanhoNome == tamanho &&
               (tamanho <= 8 || iguaisSemCaixa(FTexto.data() + el.inicio + 1 + 8, nome.data() + 8, tamanho - 8));
    };
    // A small group is walked, stepping over the subtrees its signature rules out.
    if (fim - inicio <= 64) {
        for (Id e = inicio; e < fim;) {
            const Elemento &el = els[e];
            if ((el.assinatura & bit) == 0) {
                e = el.depois;
                continue;
            }
            if (mesmoNome(el) && visita(e))
                return;
            ++e;
        }
        return;
    }
    Id c = None;
    if (anterior != None && anterior < inicio && mesmoNome(els[anterior])) {
        c = els[anterior].proximoMesmoNome;
    } else if (const Nome *n = procuraNome(k, tamanho)) {
        c = n->primeiro;
    }
    for (; c != None && c < fim; c = els[c].proximoMesmoNome)
        if (c >= inicio && mesmoNome(els[c]) && visita(c))
            return;
}

XmlIndex::Id XmlIndex::group(Id dentro, std::string_view nome, Id desde, Id anterior) const
{
    Id achado = None;
    candidatos(dentro, desde, nome, anterior, [&](Id e) {
        const Elemento &el = FElementos[e];
        if (FTexto.compare(el.inicio + 1, el.tamanhoNome, nome) != 0 || (el.marcas & (Fechado | Vazio)) != Fechado)
            return false;
        achado = e;
        return true;
    });
    return achado;
}

XmlIndex::Id XmlIndex::firstWithPrefix(std::string_view prefix) const
{
    // Names told apart by letter case share an entry of the names' table and its chain, so
    // each chain that may hold the prefix is walked to its first element that does, in the
    // prefix's own letter case: a "<Total/>" before "<total>" hides nothing.
    if (prefix.empty())
        return FElementos.size() > 1 ? 1 : None;
    if (prefix.size() <= 8) {
        const std::uint64_t chave = chaveCaixaDe(prefix);
        std::uint64_t mascara = 0;
        std::memset(&mascara, 0xFF, prefix.size());
        Id primeiro = None;
        for (const Nome &n : FNomes) {
            if (n.primeiro == None || n.primeiro >= primeiro || n.tamanho < prefix.size() ||
                (n.chave & mascara) != chave)
                continue;
            for (Id e = n.primeiro; e != None && e < primeiro; e = FElementos[e].proximoMesmoNome)
                if (name(e).starts_with(prefix)) {
                    primeiro = e;
                    break;
                }
        }
        return primeiro;
    }
    for (Id e = 1; e < FElementos.size(); ++e)
        if (name(e).starts_with(prefix))
            return e;
    return None;
}

XmlIndex::Id XmlIndex::firstNamed(std::string_view name) const
{
    if (name.empty() || name.size() > 0xFFFF)
        return None;
    const Nome *n = procuraNome(chaveCaixaDe(name), name.size());
    return n == nullptr ? None : n->primeiro;
}

bool XmlIndex::firstEndTag(std::string_view nome, std::size_t &fim) const
{
    fim = std::string_view::npos;
    if (FFechoSolto)
        return false;
    // Every end tag closed an element, so the first one of the name is the earliest closing
    // of an element of that name.
    std::uint32_t primeiro = std::numeric_limits<std::uint32_t>::max();
    for (Id e = firstNamed(nome); e != None; e = nextSameName(e)) {
        const Elemento &el = FElementos[e];
        if ((el.marcas & (Fechado | Vazio)) == Fechado && el.fechamento < primeiro && name(e) == nome)
            primeiro = el.fechamento;
    }
    if (primeiro != std::numeric_limits<std::uint32_t>::max()) {
        const std::size_t gt = FTexto.find('>', primeiro);
        fim = gt == std::string_view::npos ? FTexto.size() : gt + 1;
    }
    return true;
}

XmlIndex::Field XmlIndex::field(Id dentro, std::string_view nome) const
{
    Field f;
    if (dentro == None || nome.empty())
        return f;
    const Elemento *els = FElementos.data();
    candidatos(dentro, dentro, nome, None, [&](Id e) {
        if ((els[e].marcas & Vazio) != 0)
            return false;
        f.element = e;
        return true;
    });
    // A document that uses namespace prefixes is rare: its prefixed elements are kept aside.
    if (!FPrefixados.empty()) {
        const Id fim = std::min(f.element, after(dentro));
        for (auto it = std::lower_bound(FPrefixados.begin(), FPrefixados.end(), dentro);
             it != FPrefixados.end() && *it < fim; ++it) {
            const std::string_view n = name(*it);
            const std::string_view local = n.substr(n.rfind(':') + 1);
            if ((els[*it].marcas & Vazio) == 0 && local.size() == nome.size() &&
                iguaisSemCaixa(local.data(), nome.data(), nome.size())) {
                f.element = *it;
                f.prefixed = true;
                return f;
            }
        }
    }
    if (f.element == None)
        return f;
    const Elemento &el = els[f.element];
    f.closed = (el.marcas & Fechado) != 0;
    if (!f.closed)
        return f;
    // The content ends at the first closing tag of the name: a same-named element inside
    // closes before the field's own.
    std::uint32_t ate = el.fechamento;
    if (el.depois > f.element + 1)
        candidatos(f.element, f.element + 1, nome, None, [&](Id d) {
            if ((els[d].marcas & (Fechado | Vazio)) == Fechado && els[d].fechamento < ate)
                ate = els[d].fechamento;
            return false;
        });
    const std::size_t inicio = fimDaAbertura(el);
    f.content = FTexto.substr(inicio, ate - inicio);
    return f;
}

XmlIndex::Id XmlIndex::child(Id pai, std::string_view nome, Id anterior) const
{
    if (pai == None || pai >= count())
        return None;
    const Id fim = after(pai);
    for (Id e = anterior == None ? pai + 1 : after(anterior); e < fim; e = after(e))
        if (name(e) == nome)
            return e;
    return None;
}

std::string_view XmlIndex::content(Id e) const
{
    if (e == None || e == Root)
        return e == Root ? FTexto : std::string_view();
    const Elemento &el = FElementos[e];
    if ((el.marcas & (Fechado | Vazio)) != Fechado)
        return {};
    const std::size_t inicio = fimDaAbertura(el);
    return FTexto.substr(inicio, el.fechamento - inicio);
}

bool XmlIndex::attribute(Id e, std::string_view nome, std::string_view &valor) const
{
    if (e == None || e == Root || nome.empty())
        return false;
    const Elemento &el = FElementos[e];
    if ((el.marcas & Longa) == 0)
        return false;
    const std::string_view t = FTexto;
    std::size_t k = el.inicio + 1 + el.tamanhoNome;
    const std::size_t fim = fimDaAbertura(el) - 1;
    while (k < fim) {
        while (k < fim && (isXmlBlank(t[k]) || t[k] == '/'))
            ++k;
        const std::size_t inicioNome = k;
        while (k < fim && xmltext::isNameChar(t[k]))
            ++k;
        const std::string_view nomeAtributo = t.substr(inicioNome, k - inicioNome);
        if (nomeAtributo.empty())
            return false;
        while (k < fim && isXmlBlank(t[k]))
            ++k;
        if (k >= fim || t[k] != '=')
            return false;
        ++k;
        while (k < fim && isXmlBlank(t[k]))
            ++k;
        if (k >= fim || (t[k] != '"' && t[k] != '\''))
            return false;
        const char aspas = t[k];
        const std::size_t fecha = t.find(aspas, k + 1);
        if (fecha == std::string_view::npos || fecha > fim)
            return false;
        if (nomeAtributo == nome) {
            valor = t.substr(k + 1, fecha - k - 1);
            return true;
        }
        k = fecha + 1;
    }
    return false;
}

std::string_view XmlIndex::firstAttribute(Id e) const
{
    if (e == None || e == Root)
        return {};
    const Elemento &el = FElementos[e];
    const std::string_view t = FTexto;
    std::size_t k = el.inicio + 1 + el.tamanhoNome;
    const std::size_t fim = fimDaAbertura(el) - 1;
    while (k < fim && isXmlBlank(t[k]))
        ++k;
    const std::size_t inicioNome = k;
    while (k < fim && xmltext::isNameChar(t[k]))
        ++k;
    return t.substr(inicioNome, k - inicioNome);
}

} // namespace fiscal
