#pragma once

#include "fiscal/nfNFe.h"
#include "fiscal/nfNFeR.h"

#include <string>
#include <string_view>

namespace danfe
{

class TConfiguracoesNFe;
class TNotasFiscais;

// One NF-e/NFC-e of the component's collection: its document tree, the reader that fills the
// tree, and the XML text it was read from.
class NotaFiscal
{
public:
    // A document of the collection, its tree given the component's defaults (model, layout
    // version, environment, emission type, the DANFE kind when a DANFE is linked, and the
    // addresses' "BRASIL" and "SEM NUMERO"); reading XML overwrites what the XML holds.
    explicit NotaFiscal(TNotasFiscais &Collection);
    NotaFiscal(const NotaFiscal &) = delete;
    NotaFiscal &operator=(const NotaFiscal &) = delete;

    fiscal::TNFe &NFe() { return FNFe; }
    const fiscal::TNFe &NFe() const { return FNFe; }
    fiscal::TNFeR &NFeR() { return FNFeR; }
    const fiscal::TNFeR &NFeR() const { return FNFeR; }
    TConfiguracoesNFe &Configuracoes() const { return FConfiguracoes; }

    // Keeps the text as XMLOriginal and reads it, as it stands, into the tree: every reference
    // of the XML is decoded exactly once, as its field is read. Errors of the reader propagate.
    bool LerXML(std::string_view AXML);

    const std::string &XML() const { return FXMLOriginal; }
    void setXML(const std::string &AValue) { LerXML(AValue); }
    // The text read, declared as UTF-8.
    const std::string &XMLOriginal() const { return FXMLOriginal; }
    // Stores the text as UTF-8 and, when it holds a signature, as XMLAssinado too.
    void setXMLOriginal(std::string_view AValue);
    // The stored text when it is signed; empty otherwise.
    const std::string &XMLAssinado() const { return FAssinado ? FXMLOriginal : FSemAssinatura; }

    // Validation is never run here: these stay empty.
    const std::string &Alertas() const { return FAlertas; }
    const std::string &ErroValidacao() const { return FErroValidacao; }
    const std::string &ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
    const std::string &ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }

    // The file the document was loaded from.
    const std::string &NomeArq() const { return FNomeArq; }
    void setNomeArq(const std::string &AValue) { FNomeArq = AValue; }

    // This document alone through the linked DANFE component; EFisNFeException
    // "Componente DANFE não associado." without one.
    void Imprimir();
    void ImprimirPDF();

private:
    TNotasFiscais &FColecao;
    fiscal::TNFe FNFe;
    fiscal::TNFeR FNFeR;
    TConfiguracoesNFe &FConfiguracoes;
    // The signed text is the stored one: a flag, not a second copy of a whole document.
    bool FAssinado = false;
    std::string FSemAssinatura;
    std::string FXMLOriginal;
    std::string FAlertas;
    std::string FErroValidacao;
    std::string FErroValidacaoCompleto;
    std::string FErroRegrasdeNegocios;
    std::string FNomeArq;
};

} // namespace danfe
