#include "danfe/NotaFiscal.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TConfiguracoesNFe.h"
#include "danfe/TFisDFeDANFeReport.h"
#include "danfe/TFisNFe.h"
#include "danfe/TNotasFiscais.h"
#include "fiscal/FisDFeUtil.h"
#include "fiscal/FisUtil.h"
#include "platform/Text.h"

#include <array>
#include <string_view>
#include <utility>

namespace danfe
{

namespace
{

// Named entities that stand for plain letters; XML itself defines only &apos; of them, the
// accented ones come from emitters that escape like HTML.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> entidadesDeLetras{{
    {"aacute", "á"}, {"Aacute", "Á"}, {"acirc", "â"},  {"Acirc", "Â"},  {"atilde", "ã"}, {"Atilde", "Ã"},
    {"agrave", "à"}, {"Agrave", "À"}, {"eacute", "é"}, {"Eacute", "É"}, {"ecirc", "ê"},  {"Ecirc", "Ê"},
    {"iacute", "í"}, {"Iacute", "Í"}, {"oacute", "ó"}, {"Oacute", "Ó"}, {"otilde", "õ"}, {"Otilde", "Õ"},
    {"ocirc", "ô"},  {"Ocirc", "Ô"},  {"uacute", "ú"}, {"Uacute", "Ú"}, {"uuml", "ü"},   {"Uuml", "Ü"},
    {"ccedil", "ç"}, {"Ccedil", "Ç"}, {"apos", "'"},
}};

// A decimal character reference ("#233") that names a character plain text may hold.
bool referenciaDecimal(std::string_view nome, std::string &caractere)
{
    if (nome.size() < 2 || nome.size() > 8 || nome[0] != '#')
        return false;
    char32_t cp = 0;
    for (char c : nome.substr(1)) {
        if (c < '0' || c > '9')
            return false;
        cp = cp * 10 + static_cast<char32_t>(c - '0');
    }
    // Markup characters stay escaped for the reader, which un-escapes them field by field;
    // control characters and non-characters are left as written.
    if (cp == '&' || cp == '<' || cp == '>' || cp == '"' || cp == '\'' || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r'))
        return false;
    caractere = platform::utf8Encode(cp);
    return true;
}

// Replaces, in one left-to-right pass, the references that stand for plain characters. The
// markup ones (&amp; &lt; &gt; &quot; and their numeric forms) are left for the reader: turned
// into markup here, a "&lt;total" in a description would be taken for a tag and cut the
// document short, and un-escaped again there, "&amp;amp;" would lose one level too many.
//
// The same pass drops the layout's default namespace declarations, which the reader has no use
// for: one pass over the document instead of one for each job.
std::string decodificarLetras(std::string_view texto)
{
    static constexpr std::string_view espacoDeNomes = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    std::string r;
    r.reserve(texto.size());
    std::size_t i = 0;
    std::size_t ns = texto.find(espacoDeNomes);
    std::size_t amp = texto.find('&');
    while (i < texto.size()) {
        if (ns != std::string_view::npos && ns < i)
            ns = texto.find(espacoDeNomes, i);
        if (amp != std::string_view::npos && amp < i)
            amp = texto.find('&', i);
        if (ns != std::string_view::npos && (amp == std::string_view::npos || ns < amp)) {
            r.append(texto.substr(i, ns - i));
            i = ns + espacoDeNomes.size();
            continue;
        }
        if (amp == std::string_view::npos) {
            r.append(texto.substr(i));
            break;
        }
        r.append(texto.substr(i, amp - i));
        const std::size_t fim = texto.find(';', amp + 1);
        std::string caractere;
        bool trocado = false;
        if (fim != std::string_view::npos && fim - amp <= 9) {
            const std::string_view nome = texto.substr(amp + 1, fim - amp - 1);
            for (const auto &[entidade, letra] : entidadesDeLetras)
                if (nome == entidade) {
                    caractere = letra;
                    trocado = true;
                    break;
                }
            if (!trocado)
                trocado = referenciaDecimal(nome, caractere);
        }
        if (trocado) {
            r += caractere;
            i = fim + 1;
        } else {
            // Only the '&' is copied: what follows ("amp;eacute;") holds no '&' of its own,
            // so "&amp;eacute;" can never be read as an accented letter.
            r += '&';
            i = amp + 1;
        }
    }
    return r;
}

} // namespace

NotaFiscal::NotaFiscal(TNotasFiscais &Collection)
    : FColecao(Collection), FNFeR(FNFe), FConfiguracoes(Collection.Configuracoes())
{
    const TGeralConfNFe &geral = FConfiguracoes.Geral();
    FNFe.Ide.modelo = platform::strToIntDef(fiscal::ModeloDFToStr(geral.ModeloDF()), 0);
    FNFe.infNFe.SetVersao(fiscal::VersaoDFToDbl(geral.VersaoDF));
    FNFe.Ide.tpNF = fiscal::tnSaida;
    FNFe.Ide.indPag = fiscal::ipVista;
    FNFe.Ide.verProc = "FisNFe";
    FNFe.Ide.tpAmb = FConfiguracoes.WebServices().Ambiente;
    FNFe.Ide.tpEmis = geral.FormaEmissao;
    if (const TFisDFeDANFeReport *danfe = Collection.FisNFe().DANFE())
        FNFe.Ide.tpImp = danfe->TipoDANFE();
    FNFe.Emit.EnderEmit.xPais = "BRASIL";
    FNFe.Emit.EnderEmit.cPais = 1058;
    FNFe.Emit.EnderEmit.nro = "SEM NUMERO";
    FNFe.Dest.EnderDest.xPais = "BRASIL";
    FNFe.Dest.EnderDest.cPais = 1058;
}

void NotaFiscal::setXMLOriginal(std::string_view AValue)
{
    FXMLOriginal = fiscal::FisUtil::ConverteXMLtoUTF8(AValue);
    FAssinado = fiscal::FisDFeUtil::XmlEstaAssinado(FXMLOriginal);
}

bool NotaFiscal::LerXML(std::string_view AXML)
{
    setXMLOriginal(AXML);
    FNFeR.Leitor().Arquivo = decodificarLetras(AXML);
    FNFeR.LerXml();
    return true;
}

void NotaFiscal::Imprimir()
{
    TFisDFeDANFeReport *danfe = FColecao.FisNFe().DANFE();
    if (danfe == nullptr)
        throw EFisNFeException("Componente DANFE não associado.");
    danfe->ImprimirDANFE(&FNFe);
}

void NotaFiscal::ImprimirPDF()
{
    TFisDFeDANFeReport *danfe = FColecao.FisNFe().DANFE();
    if (danfe == nullptr)
        throw EFisNFeException("Componente DANFE não associado.");
    danfe->ImprimirDANFEPDF(&FNFe);
}

} // namespace danfe
