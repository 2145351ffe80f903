#include "StandardReading.h"

#include "fiscal/FisUtil.h"
#include "fiscal/nfConversao.h"
#include "fiscal/nfLeitor.h"
#include "platform/Exception.h"
#include "platform/Text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <vector>

namespace fiscal::testing
{

namespace
{

// A field the parser's tree cannot settle: left out of the comparison.
struct Unsettled {
};

std::string numero(double v)
{
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string unidades(platform::Currency c)
{
    return std::to_string(c.units());
}

// A conversion of the parser's text as our readers convert theirs; "<erro>" when it fails,
// where our reader must have failed too.
std::string convertido(const std::function<std::string()> &conversao)
{
    try {
        return conversao();
    } catch (const platform::Exception &) {
        return "<erro>";
    }
}

bool maiusculasIguais(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

bool caractereXml(std::uint32_t cp)
{
    if (cp < 0x20)
        return cp == 0x9 || cp == 0xA || cp == 0xD;
    return cp <= 0xD7FF || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool semControles(std::string_view t)
{
    for (const char c : t)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

// What pugixml lets through but XML does not: control characters, and "&" that begins no
// reference to a character (pugixml keeps "&nbsp;" as written and turns "&#0;" into nothing).
bool bemFormadoAlemDoPugixml(std::string_view t)
{
    if (!semControles(t))
        return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '&')
            continue;
        const std::size_t pv = t.find(';', i + 1);
        if (pv == std::string_view::npos)
            return false;
        const std::string_view nome = t.substr(i + 1, pv - i - 1);
        if (nome == "amp" || nome == "lt" || nome == "gt" || nome == "quot" || nome == "apos")
            continue;
        if (nome.size() < 2 || nome[0] != '#')
            return false;
        const bool hexa = nome[1] == 'x';
        const std::string_view digitos = nome.substr(hexa ? 2 : 1);
        std::uint32_t cp = 0;
        const auto r = std::from_chars(digitos.data(), digitos.data() + digitos.size(), cp, hexa ? 16 : 10);
        if (digitos.empty() || r.ec != std::errc() || r.ptr != digitos.data() + digitos.size() || !caractereXml(cp))
            return false;
    }
    return true;
}

// The parser's tree in document order, each element with where its descendants end.
class Arvore
{
public:
    explicit Arvore(const pugi::xml_document &doc) { percorre(doc); }

    struct No {
        pugi::xml_node node;
        std::size_t fim = 0; // past its last descendant
    };
    std::vector<No> nos;

    // The group `nome` (exact name) inside element `dentro` (or the whole document), by the
    // readers' rule: the first such element that is not written as an empty-element tag; Ausente
    // when there is none. An element without any child may be either form, so when one comes
    // first and another follows, the reading cannot be settled.
    std::size_t grupo(std::size_t dentro, std::string_view nome) const
    {
        if (dentro == Ausente)
            return Ausente;
        const auto [de, ate] = faixa(dentro);
        std::size_t achado = Ausente;
        for (std::size_t i = de; i < ate; ++i) {
            if (nome != nos[i].node.name())
                continue;
            if (achado != Ausente)
                throw Unsettled();
            if (nos[i].node.first_child())
                return i;
            achado = i;
        }
        return achado;
    }

    // The text of field `nome` of group `g` by the readers' rule: the first element of the name in
    // any letter case among the group and its descendants, empty when there is none.
    std::string campo(std::size_t g, std::string_view nome, bool semCrLf = false) const
    {
        if (g == Ausente)
            return {};
        const auto [de, ate] = faixa(g);
        std::size_t achado = Ausente;
        for (std::size_t i = de; i < ate; ++i) {
            const std::string_view n = nos[i].node.name();
            if (const std::size_t doisPontos = n.find(':');
                doisPontos != std::string_view::npos && maiusculasIguais(n.substr(doisPontos + 1), nome))
                throw Unsettled();
            if (!maiusculasIguais(n, nome))
                continue;
            if (achado != Ausente)
                throw Unsettled();
            if (nos[i].node.first_child()) {
                achado = i;
                break;
            }
            achado = i;
        }
        if (achado == Ausente)
            return {};
        return texto(nos[achado].node, semCrLf);
    }

    // The value of attribute `nome` of the first element that carries it, from the first element
    // named `desde` on.
    std::string atributo(std::string_view nome, std::string_view desde) const
    {
        std::size_t i = 0;
        while (i < nos.size() && desde != nos[i].node.name())
            ++i;
        if (i == nos.size())
            i = 0;
        for (; i < nos.size(); ++i)
            if (const pugi::xml_attribute a = nos[i].node.attribute(std::string(nome).c_str())) {
                const std::string v = a.value();
                if (v.find('<') != std::string::npos)
                    throw Unsettled();
                return platform::trim(v);
            }
        return {};
    }

    // The entries of list `nome` inside `dentro`: each the first element of the name after the
    // one before and its descendants. One without any child may be skipped or not, so the list
    // cannot be settled.
    std::vector<std::size_t> lista(std::size_t dentro, std::string_view nome) const
    {
        std::vector<std::size_t> r;
        if (dentro == Ausente)
            return r;
        const auto [de, ate] = faixa(dentro);
        for (std::size_t i = de; i < ate; ++i) {
            if (nome != nos[i].node.name())
                continue;
            if (!nos[i].node.first_child())
                throw Unsettled();
            r.push_back(i);
            i = nos[i].fim - 1;
        }
        return r;
    }

    std::pair<std::size_t, std::size_t> faixa(std::size_t dentro) const
    {
        return dentro == Todo ? std::pair<std::size_t, std::size_t>{0, nos.size()}
                              : std::pair<std::size_t, std::size_t>{dentro, nos[dentro].fim};
    }

    static constexpr std::size_t Ausente = static_cast<std::size_t>(-1);
    static constexpr std::size_t Todo = Ausente - 1; // the whole document

private:
    void percorre(const pugi::xml_node &pai)
    {
        for (pugi::xml_node n = pai.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            const std::size_t i = nos.size();
            nos.push_back({n, 0});
            percorre(n);
            nos[i].fim = nos.size();
        }
    }

    // An element's text as a field's value: what the parser gives as its character data, its
    // text and CDATA sections in order, without the blanks at its ends that stand outside its
    // CDATA sections (a section's text is taken as written, its blanks too). An element with
    // elements inside, which our readers keep as written, cannot be compared.
    static std::string texto(const pugi::xml_node &e, bool semCrLf)
    {
        std::string r;
        // Where the CDATA sections' text begins and ends: the blanks trimmed stop there.
        std::size_t inicioCData = std::string::npos;
        std::size_t fimCData = 0;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element)
                throw Unsettled();
            const std::string_view valor = c.value();
            if (c.type() == pugi::node_cdata) {
                inicioCData = std::min(inicioCData, r.size());
                fimCData = r.size() + valor.size();
            }
            r += valor;
        }
        // The items drop their CR LF pairs before anything else; a CR the parser gives may have
        // been written as a reference, which is kept: the two cannot be told apart here.
        if (semCrLf && r.find('\r') != std::string::npos)
            throw Unsettled();
        const auto branco = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
        std::size_t de = 0;
        std::size_t ate = r.size();
        while (de < ate && de < inicioCData && branco(r[de]))
            ++de;
        while (ate > de && ate > fimCData && branco(r[ate - 1]))
            --ate;
        return r.substr(de, ate - de);
    }
};

// Puts field `nome` in `v` as `ler` gives it, unless the tree cannot settle it.
void poe(FieldValues &v, const std::string &nome, const std::function<std::string()> &ler)
{
    try {
        v[nome] = ler();
    } catch (const Unsettled &) {
    }
}

std::string inteiro(const std::string &t)
{
    return std::to_string(fieldInteger(t));
}

std::string valor(std::string_view tag, const std::string &t)
{
    return convertido([&] { return unidades(t.empty() ? platform::Currency() : amountOf(fieldNumber(tag, t))); });
}

std::string real(std::string_view tag, const std::string &t)
{
    return convertido([&] { return numero(t.empty() ? 0.0 : fieldNumber(tag, t)); });
}

std::string data(TnfTipoCampo tipo, const std::string &t)
{
    return convertido([&] { return numero(t.empty() ? 0.0 : fieldDate(tipo, t)); });
}

// The items: the parser's own selection of the layout's items, the "det" elements of infNFe that
// carry an nItem attribute, in document order. A text with a second infNFe (one written inside a
// field of the other) holds the items of two documents, which cannot be settled as one's.
void itens(const pugi::xml_document &doc, const Arvore &a, FieldValues &v)
{
    if (doc.select_nodes("//infNFe").size() > 1)
        return;
    const pugi::xpath_node_set dets = doc.select_nodes("//infNFe/det[@nItem]");
    int n = 0;
    for (const pugi::xpath_node &d : dets) {
        std::size_t i = 0;
        while (a.nos[i].node != d.node())
            ++i;
        const std::string k = "det[" + std::to_string(n++) + "].";
        poe(v, k + "xProd", [&] { return a.campo(a.grupo(i, "prod"), "xProd", true); });
        poe(v, k + "qCom", [&] { return valor("qCom", a.campo(a.grupo(i, "prod"), "qCom", true)); });
        poe(v, k + "vUnCom", [&] { return real("vUnCom", a.campo(a.grupo(i, "prod"), "vUnCom", true)); });
        poe(v, k + "vProd", [&] { return valor("vProd", a.campo(a.grupo(i, "prod"), "vProd", true)); });
    }
    v["det.count"] = std::to_string(n);
}

void pagamentos(const Arvore &a, FieldValues &v)
{
    try {
        const std::vector<std::size_t> pags = a.lista(Arvore::Todo, "detPag");
        v["pag.count"] = std::to_string(pags.size());
        for (std::size_t k = 0; k < pags.size(); ++k) {
            const std::string p = "pag[" + std::to_string(k) + "].";
            poe(v, p + "tPag", [&] {
                bool ok = false;
                return std::to_string(static_cast<int>(StrToFormaPagamento(ok, a.campo(pags[k], "tPag"))));
            });
            poe(v, p + "vPag", [&] { return valor("vPag", a.campo(pags[k], "vPag")); });
        }
    } catch (const Unsettled &) {
    }
}

// Text as written: line ends and blanks in attribute values untouched, blank character data kept,
// as our readers keep them.
pugi::xml_parse_result carrega(pugi::xml_document &doc, std::string_view xml)
{
    const unsigned opcoes = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata;
    return doc.load_buffer(xml.data(), xml.size(), opcoes, pugi::encoding_utf8);
}

} // namespace

bool standardRefuses(std::string_view xml)
{
    pugi::xml_document doc;
    return semControles(xml) && !carrega(doc, xml);
}

std::optional<FieldValues> standardValues(std::string_view xml)
{
    if (!bemFormadoAlemDoPugixml(xml))
        return std::nullopt;
    pugi::xml_document doc;
    if (!carrega(doc, xml))
        return std::nullopt;
    const Arvore a(doc);
    FieldValues v;
    std::string versao;
    poe(v, "infNFe.ID", [&] { return a.atributo("Id", "infNFe"); });
    try {
        versao = a.atributo("versao", "infNFe");
    } catch (const Unsettled &) {
        return v;
    }
    const double lida = FisUtil::StringToFloatDef(versao, -1);
    const double layout = lida > 0 ? lida : 2.0;

    const auto ide = [&] { return a.grupo(Arvore::Todo, "ide"); };
    poe(v, "ide.nNF", [&] { return inteiro(a.campo(ide(), "nNF")); });
    poe(v, "ide.dEmi", [&] {
        return layout >= 3 ? data(tcDatHor, a.campo(ide(), "dhEmi")) : data(tcDat, a.campo(ide(), "dEmi"));
    });
    poe(v, "ide.NFref", [&] {
        const std::size_t g = ide();
        std::string refs;
        for (std::size_t r : a.lista(g, "NFref"))
            refs += a.campo(r, "refNFe") + ";";
        return refs;
    });
    poe(v, "emit.xNome", [&] { return a.campo(a.grupo(Arvore::Todo, "emit"), "xNome"); });
    poe(v, "dest.CNPJCPF", [&] {
        const std::size_t g = a.grupo(Arvore::Todo, "dest");
        std::string cnpj = a.campo(g, "CNPJ");
        return cnpj.empty() ? a.campo(g, "CPF") : cnpj;
    });
    itens(doc, a, v);
    poe(v, "total.vNF", [&] {
        return valor("vNF", a.campo(a.grupo(a.grupo(Arvore::Todo, "total"), "ICMSTot"), "vNF"));
    });
    if (layout >= 4)
        pagamentos(a, v);
    poe(v, "infAdic.infCpl", [&] { return a.campo(a.grupo(Arvore::Todo, "infAdic"), "infCpl"); });
    const auto prot = [&] { return a.grupo(Arvore::Todo, "protNFe"); };
    poe(v, "protNFe.chNFe", [&] { return a.campo(prot(), "chNFe"); });
    poe(v, "protNFe.cStat", [&] { return inteiro(a.campo(prot(), "cStat")); });
    poe(v, "protNFe.xMotivo", [&] { return a.campo(prot(), "xMotivo"); });
    return v;
}

FieldValues treeValues(const TNFe &nfe)
{
    FieldValues v;
    v["infNFe.ID"] = nfe.infNFe.ID;
    v["ide.nNF"] = std::to_string(nfe.Ide.nNF);
    v["ide.dEmi"] = numero(nfe.Ide.dEmi);
    std::string refs;
    for (int i = 0; i < nfe.Ide.NFref.Count(); ++i)
        refs += nfe.Ide.NFref[i].refNFe + ";";
    v["ide.NFref"] = refs;
    v["emit.xNome"] = nfe.Emit.xNome;
    v["dest.CNPJCPF"] = nfe.Dest.CNPJCPF;
    v["det.count"] = std::to_string(nfe.Det.Count());
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        const std::string k = "det[" + std::to_string(i) + "].";
        const TProd &p = nfe.Det[i].Prod;
        v[k + "xProd"] = p.xProd;
        v[k + "qCom"] = unidades(p.qCom);
        v[k + "vUnCom"] = numero(p.vUnCom);
        v[k + "vProd"] = unidades(p.vProd);
    }
    v["total.vNF"] = unidades(nfe.Total.ICMSTot.vNF);
    v["pag.count"] = std::to_string(nfe.pag.Count());
    for (int i = 0; i < nfe.pag.Count(); ++i) {
        const std::string k = "pag[" + std::to_string(i) + "].";
        v[k + "tPag"] = std::to_string(static_cast<int>(nfe.pag[i].tPag));
        v[k + "vPag"] = unidades(nfe.pag[i].vPag);
    }
    v["infAdic.infCpl"] = nfe.InfAdic.infCpl;
    v["protNFe.chNFe"] = nfe.procNFe.chNFe;
    v["protNFe.cStat"] = std::to_string(nfe.procNFe.cStat);
    v["protNFe.xMotivo"] = nfe.procNFe.xMotivo;
    return v;
}

std::string differences(const FieldValues &standard, const FieldValues &tree)
{
    std::string r;
    for (const auto &[campo, esperado] : standard) {
        const auto it = tree.find(campo);
        const std::string lido = it == tree.end() ? "<ausente>" : it->second;
        if (lido != esperado)
            r += campo + ": " + lido + ", a standard parser reads " + esperado + "\n";
    }
    return r;
}

} // namespace fiscal::testing
