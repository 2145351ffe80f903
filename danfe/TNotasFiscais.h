#pragma once

#include "danfe/NotaFiscal.h"

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace fiscal
{
class TFisComponent;
}

namespace danfe
{

class TConfiguracoesNFe;
class TFisNFe;

// The documents an NF-e component works on: loaded from a file, a stream or a text (a text
// may hold several documents one after the other) and handed to the linked DANFE component
// for printing. The collection owns its documents; clearing it frees everything read.
class TNotasFiscais
{
public:
    explicit TNotasFiscais(TFisNFe &AFisNFe);
    // AOwner must be a TFisNFe: anything else raises EFisNFeException
    // "AOwner deve ser do tipo TFisNFe".
    explicit TNotasFiscais(fiscal::TFisComponent *AOwner);
    ~TNotasFiscais();
    TNotasFiscais(const TNotasFiscais &) = delete;
    TNotasFiscais &operator=(const TNotasFiscais &) = delete;

    TFisNFe &FisNFe() const { return FFisNFe; }
    TConfiguracoesNFe &Configuracoes() const;

    NotaFiscal &Add();
    // A new document at Index (0 .. Count); fiscal::EListError for any other index.
    NotaFiscal &Insert(int Index);
    // fiscal::EListError for an index outside 0 .. Count - 1.
    NotaFiscal &Items(int Index);
    const NotaFiscal &Items(int Index) const;
    NotaFiscal &operator[](int Index) { return Items(Index); }
    const NotaFiscal &operator[](int Index) const { return Items(Index); }
    int Count() const { return static_cast<int>(FItens.size()); }
    void Clear();
    std::string GetNamePath() const { return "NotaFiscal"; }

    // Appends every document the text holds: each piece runs through the first "</nfeProc>"
    // (or "</procNFe>"), else through the first "</NFe>", and must be one whole XML document.
    // What is left without "</NFe>" is ignored when it is blank (XML's blanks), a whole document
    // of another kind or text without markup; when it is not whole and began an NF-e (or holds
    // markup but no element, or a character XML forbids) it raises platform::Exception saying
    // what is wrong (XmlWholeness). True when the collection then holds at least one document. A
    // document the reader rejects is not kept, and the reader's error propagates, so nothing cut
    // short is ever printed. AGerarNFe (regenerating the XML) is not available here and raises
    // EFisNFeException before anything is read.
    bool LoadFromString(const std::string &AXMLString, bool AGerarNFe = false);
    // The file's text (UTF-8, UTF-16 with its mark, or Windows-1252) through LoadFromString;
    // the documents it adds get NomeArq. A file that cannot be read raises platform::Exception.
    bool LoadFromFile(const std::string &CaminhoArquivo, bool AGerarNFe = false);
    // The stream's text from its start through LoadFromString.
    bool LoadFromStream(std::istream &AStream, bool AGerarNFe = false);

    // EFisNFeException "Componente DANFE não associado." when no DANFE component is linked.
    void VerificarDANFE();
    // Every document of the collection, through the linked DANFE component.
    void Imprimir();
    void ImprimirCancelado();
    void ImprimirResumido();
    void ImprimirPDF();
    void ImprimirResumidoPDF();

private:
    TFisNFe &FFisNFe;
    std::vector<std::unique_ptr<NotaFiscal>> FItens;
};

} // namespace danfe
