#include "danfe/TNotasFiscais.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TFisDFeDANFeReport.h"
#include "danfe/TFisNFe.h"
#include "fiscal/FisUtil.h"
#include "fiscal/ObjectList.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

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

// The first `agulha` in `texto` outside comments and CDATA sections; npos when none. The
// closing tags are sought in whole documents, where a search that stops at every "<" is slow.
std::size_t procura(std::string_view texto, std::string_view agulha)
{
    const auto busca = [&](std::string_view a, std::size_t desde) {
        const void *p = memmem(texto.data() + desde, texto.size() - desde, a.data(), a.size());
        return p == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char *>(p) - texto.data());
    };
    // Each search goes forward only: the next hit, and the next comment or CDATA section
    // before it, which moves the search past its end.
    std::size_t achado = busca(agulha, 0);
    std::size_t marcacao = busca("<!", 0);
    while (achado != std::string_view::npos && marcacao != std::string_view::npos && marcacao < achado) {
        const bool comentario = texto.substr(marcacao).starts_with("<!--");
        const bool cdata = texto.substr(marcacao).starts_with("<![CDATA[");
        std::size_t fim = marcacao + 2;
        if (comentario || cdata) {
            fim = busca(comentario ? "-->" : "]]>", marcacao + (comentario ? 4 : 9));
            if (fim == std::string_view::npos)
                return std::string_view::npos;
            fim += 3;
        }
        if (achado < fim)
            achado = busca(agulha, fim);
        marcacao = busca("<!", fim);
    }
    return achado;
}

// The text without the characters up to the blank at both ends, as platform::trim.
std::string_view aparado(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return s.substr(b, e - b);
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
    if (fiscal::FisUtil::XmlEhUTF8(XMLStr)) {
        const std::string declaracao = fiscal::FisUtil::ObtemDeclaracaoXML(XMLStr);
        if (!platform::isValidUtf8(XMLStr) || (!declaracao.empty() && !XMLStr.starts_with(declaracao))) {
            convertido = fiscal::FisUtil::ConverteXMLtoNativeString(XMLStr);
            XMLStr = convertido;
        } else {
            XMLStr.remove_prefix(declaracao.size());
        }
    }
    // An end tag missing from the rest of the text is not sought again for the next document.
    bool temNfeProc = true;
    bool temProcNFe = true;
    for (std::size_t fimNFe = procura(XMLStr, "</NFe>"); fimNFe != std::string_view::npos;
         fimNFe = procura(XMLStr, "</NFe>")) {
        std::size_t fim = temNfeProc ? procura(XMLStr, "</nfeProc>") : std::string_view::npos;
        temNfeProc = fim != std::string_view::npos;
        if (fim == std::string_view::npos && temProcNFe) {
            fim = procura(XMLStr, "</procNFe>");
            temProcNFe = fim != std::string_view::npos;
        }
        if (fim != std::string_view::npos)
            fim += 10;
        else
            fim = fimNFe + 6;

        const std::string peca(XMLStr.substr(0, fim));
        XMLStr = aparado(XMLStr.substr(fim));

        NotaFiscal &nota = Add();
        try {
            nota.LerXML(peca);
        } catch (...) {
            // A document the reader gave up on is half filled: it must not be printed.
            FItens.pop_back();
            throw;
        }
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
