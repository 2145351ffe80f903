#include "danfe/TNotasFiscais.h"

#include "danfe/EFisNFeException.h"
#include "danfe/TFisDFeDANFeReport.h"
#include "danfe/TFisNFe.h"
#include "fiscal/FisUtil.h"
#include "fiscal/ObjectList.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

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

    std::string XMLStr = fiscal::FisUtil::ConverteXMLtoNativeString(AXMLString);
    while (XMLStr.find("</NFe>") != std::string::npos) {
        std::size_t fim = XMLStr.find("</nfeProc>");
        if (fim == std::string::npos)
            fim = XMLStr.find("</procNFe>");
        if (fim != std::string::npos)
            fim += 10;
        else
            fim = XMLStr.find("</NFe>") + 6;

        const std::string peca = XMLStr.substr(0, fim);
        XMLStr = platform::trim(std::string_view(XMLStr).substr(fim));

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
