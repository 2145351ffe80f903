#include "danfe/TNotasFiscais.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TFisDFeDANFeReport.h"
#include "danfe/TFisNFe.h"
#include "fiscal/FisUtil.h"
#include "fiscal/ObjectList.h"
#include "fiscal/XmlIndex.h"
#include "fiscal/XmlMarkup.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace danfe
{

namespace
{

TFisNFe &donoNFe(fiscal::TFisComponent *AOwner)
{
    auto *nfe = dynamic_cast<TFisNFe *>(AOwner);
    if (nfe == nullptr)
        throw EFisNFeException("AOwner deve ser do tipo TFisNFe");
    return *nfe;
}

// Where the first document of a text ends: past the first "</NFe>", "</nfeProc>" and
// "</procNFe>" end tags (npos when absent), read as the document reader reads markup, so that
// none is found inside a comment, a CDATA section, a processing instruction or a declaration,
// and one written with blanks before its ">" counts. One pass from tag to tag; it stops once
// what the cut needs is known, and looks for no end tag the caller knows is absent.
struct Fins {
    std::size_t nfe = std::string_view::npos;
    std::size_t nfeProc = std::string_view::npos;
    std::size_t procNFe = std::string_view::npos;
};

Fins procuraFins(std::string_view texto, bool buscaNfeProc, bool buscaProcNFe)
{
    Fins f;
    const std::size_t n = texto.size();
    std::size_t i = 0;
    while (i < n) {
        const void *p = std::memchr(texto.data() + i, '<', n - i);
        if (p == nullptr)
            break;
        const std::size_t lt = static_cast<std::size_t>(static_cast<const char *>(p) - texto.data());
        const fiscal::XmlMarkup m = fiscal::scanMarkup(texto, lt);
        i = m.end;
        if (m.kind != fiscal::XmlMarkup::Kind::EndTag || !m.complete)
            continue;
        if (f.nfe == std::string_view::npos && m.name == "NFe")
            f.nfe = m.end;
        else if (buscaNfeProc && f.nfeProc == std::string_view::npos && m.name == "nfeProc")
            f.nfeProc = m.end;
        else if (buscaProcNFe && f.procNFe == std::string_view::npos && m.name == "procNFe")
            f.procNFe = m.end;
        if (f.nfe != std::string_view::npos &&
            (f.nfeProc != std::string_view::npos || (!buscaNfeProc && (f.procNFe != std::string_view::npos || !buscaProcNFe))))
            break;
    }
    return f;
}

// Whether the reader, given the whole text as one document, notes the end tags that cutting it
// would find: it reads the text as it stands, with the same reading of markup, so that holds
// for any text with a single "</NFe"; one with more is cut the long way.
bool umDocumentoQueOLeitorLeIgual(std::string_view t)
{
    static constexpr std::string_view fimNFe = "</NFe";
    const void *primeiro = memmem(t.data(), t.size(), fimNFe.data(), fimNFe.size());
    if (primeiro == nullptr)
        return false;
    const auto depois = static_cast<std::size_t>(static_cast<const char *>(primeiro) - t.data()) + fimNFe.size();
    return memmem(t.data() + depois, t.size() - depois, fimNFe.data(), fimNFe.size()) == nullptr;
}

// Whether the text the document's reader read ends with the end tag that ends its first
// document, as procuraFins would cut it, after its "</NFe>".
bool lidoAteOFim(NotaFiscal &nota)
{
    fiscal::TNFeR::Fins f;
    if (!nota.NFeR().FinsDoTexto(f) || f.NFe == std::string::npos)
        return false;
    const std::size_t fim = f.nfeProc != std::string::npos   ? f.nfeProc
                            : f.procNFe != std::string::npos ? f.procNFe
                                                             : f.NFe;
    return fim == nota.NFeR().Leitor().Arquivo.size();
}

// Whether the text is valid UTF-8, as platform::isValidUtf8 says, with its ASCII runs (nearly
// the whole of an XML document) skipped eight bytes at a time.
bool utf8Valido(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, s.data() + i, 8);
            if ((bytes & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t tamanho = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (!platform::isValidUtf8(s.substr(i, tamanho)))
            return false;
        i += tamanho;
    }
    return true;
}

// The length of the text without the blanks at its end. Only XML's blanks: a control character
// there is no blank but a character XML forbids, which the reader must see.
std::size_t semBrancosNoFim(std::string_view s)
{
    std::size_t e = s.size();
    while (e > 0 && fiscal::isXmlBlank(s[e - 1]))
        --e;
    return e;
}

// The text without XML's blanks at both ends.
std::string_view aparado(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && fiscal::isXmlBlank(s[b]))
        ++b;
    while (e > b && fiscal::isXmlBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Whether what is left after the last document (`depoisDeOutros`) or the whole text is a
// document cut short: it is not whole, and it began an NF-e, or it ends inside markup, or it holds
// a character XML forbids, or, as the whole text, it holds markup but no element (a download cut
// right after its declaration). A whole document of another kind, comments after the documents,
// or text without markup are just no NF-e.
bool documentoCortado(const fiscal::XmlIndex &resto, bool depoisDeOutros)
{
    const fiscal::XmlWholeness &inteireza = resto.wholeness();
    if (inteireza.whole())
        return false;
    // No reading of a text gives a character XML forbids a pass, not even as what is left over.
    if (inteireza.endsInsideMarkup() ||
        fiscal::firstForbiddenChar(resto.text(), 0, resto.text().size()) != std::string_view::npos)
        return true;
    if (resto.count() == 1)
        return !depoisDeOutros && resto.text().find('<') != std::string_view::npos;
    for (const std::string_view nome : {"NFe", "nfeProc", "procNFe"})
        for (fiscal::XmlIndex::Id e = resto.firstNamed(nome); e != fiscal::XmlIndex::None; e = resto.nextSameName(e))
            if (resto.name(e) == nome)
                return true;
    return false;
}

} // namespace

TNotasFiscais::TNotasFiscais(TFisNFe &AFisNFe) : FFisNFe(AFisNFe) {}

TNotasFiscais::TNotasFiscais(fiscal::TFisComponent *AOwner) : FFisNFe(donoNFe(AOwner)) {}

TNotasFiscais::~TNotasFiscais() = default;

TConfiguracoesNFe &TNotasFiscais::Configuracoes() const
{
    return FFisNFe.Configuracoes();
}

NotaFiscal &TNotasFiscais::Add()
{
    FItens.push_back(std::make_unique<NotaFiscal>(*this));
    return *FItens.back();
}

NotaFiscal &TNotasFiscais::Insert(int Index)
{
    if (Index < 0 || Index > Count())
        fiscal::throwListIndexError(Index);
    auto it = FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*this));
    return **it;
}

NotaFiscal &TNotasFiscais::Items(int Index)
{
    fiscal::checkListIndex(Index, FItens.size());
    return *FItens[static_cast<std::size_t>(Index)];
}

const NotaFiscal &TNotasFiscais::Items(int Index) const
{
    fiscal::checkListIndex(Index, FItens.size());
    return *FItens[static_cast<std::size_t>(Index)];
}

void TNotasFiscais::Clear()
{
    FItens.clear();
}

bool TNotasFiscais::LoadFromString(const std::string &AXMLString, bool AGerarNFe)
{
    // Regenerating a document needs the NF-e writer, which this system does not have: saying
    // so beats handing back a collection the caller believes was regenerated.
    if (AGerarNFe)
        throw EFisNFeException("Geração do XML da NF-e não disponível");

    // The text is converted and checked once; the documents are then pieces of it. A
    // declaration written first is stepped over rather than cut out of a copy.
    std::string convertido;
    std::string_view XMLStr = AXMLString;
    std::string_view comDeclaracao = XMLStr;
    if (fiscal::FisUtil::XmlEhUTF8(XMLStr)) {
        const std::string declaracao = fiscal::FisUtil::ObtemDeclaracaoXML(XMLStr);
        // The declaration is stepped over or taken out unread: one that XML does not allow is
        // refused where the text holds it, as the reader refuses it.
        if (!declaracao.empty() && fiscal::scanMarkup(declaracao, 0).flaw != fiscal::XmlMarkup::Flaw::None)
            fiscal::XmlIndex(XMLStr).wholeness().require();
        if (!utf8Valido(XMLStr) || (!declaracao.empty() && !XMLStr.starts_with(declaracao))) {
            convertido = fiscal::FisUtil::ConverteXMLtoNativeString(XMLStr);
            XMLStr = convertido;
            comDeclaracao = XMLStr;
        } else {
            XMLStr.remove_prefix(declaracao.size());
        }
    }
    // A single document, read whole: the reader's reading of its markup says where it ends,
    // and when that is its last tag the piece the long way would cut is the one read.
    if (umDocumentoQueOLeitorLeIgual(XMLStr)) {
        const std::string_view peca = XMLStr.substr(0, semBrancosNoFim(XMLStr));
        NotaFiscal &nota = Add();
        bool inteiro = false;
        try {
            nota.LerXML(peca);
            inteiro = lidoAteOFim(nota);
        } catch (...) {
            // Cut the long way, the piece is read again and what it raises is raised then.
        }
        if (inteiro)
            return true;
        FItens.pop_back();
    }
    // An end tag missing from the rest of the text is not sought again for the next document.
    bool temNfeProc = true;
    bool temProcNFe = true;
    bool cortou = false;
    for (;;) {
        const Fins f = procuraFins(XMLStr, temNfeProc, temProcNFe);
        if (f.nfe == std::string_view::npos)
            break;
        std::size_t fim = f.nfeProc;
        temNfeProc = fim != std::string_view::npos;
        if (fim == std::string_view::npos && temProcNFe) {
            fim = f.procNFe;
            temProcNFe = fim != std::string_view::npos;
        }
        if (fim == std::string_view::npos)
            fim = f.nfe;

        const std::string_view peca = XMLStr.substr(0, fim);
        XMLStr = aparado(XMLStr.substr(fim));
        cortou = true;

        NotaFiscal &nota = Add();
        try {
            nota.LerXML(peca);
        } catch (...) {
            // A document the reader gave up on is half filled: it must not be printed.
            FItens.pop_back();
            throw;
        }
    }
    // A document cut short before its "</NFe>" must not vanish as if the text had held none: it
    // is refused saying what it lacks, where the text says it (with its declaration, when
    // nothing was cut from it: a download cut right after the declaration is one too).
    const std::string_view resto = cortou ? XMLStr : comDeclaracao;
    if (!aparado(resto).empty()) {
        const fiscal::XmlIndex indice(resto);
        if (documentoCortado(indice, cortou))
            indice.wholeness().require();
    }
    return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const std::string &CaminhoArquivo, bool AGerarNFe)
{
    const std::string texto = platform::loadTextFile(CaminhoArquivo);
    const int antes = Count();
    const bool carregou = LoadFromString(texto, AGerarNFe);
    if (carregou)
        for (int i = antes; i < Count(); ++i)
            Items(i).setNomeArq(CaminhoArquivo);
    return carregou;
}

bool TNotasFiscais::LoadFromStream(std::istream &AStream, bool AGerarNFe)
{
    AStream.clear();
    AStream.seekg(0);
    const std::string bytes{std::istreambuf_iterator<char>(AStream), std::istreambuf_iterator<char>()};
    return LoadFromString(platform::decodeTextBytes(bytes), AGerarNFe);
}

void TNotasFiscais::VerificarDANFE()
{
    if (FFisNFe.DANFE() == nullptr)
        throw EFisNFeException("Componente DANFE não associado.");
}

void TNotasFiscais::Imprimir()
{
    VerificarDANFE();
    FFisNFe.DANFE()->ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado()
{
    VerificarDANFE();
    FFisNFe.DANFE()->ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido()
{
    VerificarDANFE();
    FFisNFe.DANFE()->ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF()
{
    VerificarDANFE();
    FFisNFe.DANFE()->ImprimirDANFEPDF(nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF()
{
    VerificarDANFE();
    FFisNFe.DANFE()->ImprimirDANFEResumidoPDF(nullptr);
}

} // namespace danfe
