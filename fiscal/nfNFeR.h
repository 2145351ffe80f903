#pragma once

#include "fiscal/nfLeitor.h"
#include "fiscal/nfNFe.h"

namespace fiscal
{

// Reads one NF-e or NFC-e XML text (a bare "NFe" or a processed "nfeProc" with its protocol,
// layouts 2.00, 3.10 and 4.00) into a document tree. This is how an authorised document that
// the shop downloads comes back into memory before its DANFE is printed.
//
// The caller puts the text into Leitor().Arquivo and calls LerXml. The reader neither creates
// nor resets the tree: groups that the text lacks keep what the tree held, so a fresh tree is
// what a caller normally hands over. The text stays lossless UTF-8 throughout.
class TNFeR
{
public:
    // The tree is not owned; it must outlive the reader.
    explicit TNFeR(TNFe &AOwner);
    TNFeR(const TNFeR &) = delete;
    TNFeR &operator=(const TNFeR &) = delete;

    TLeitor &Leitor() { return FLeitor; }
    TNFe &NFe() { return FNFe; }

    // Fills the tree from Leitor().Arquivo and returns true. A text without an infNFe Id holding
    // digits raises platform::Exception "Não encontrei o atributo: Id"; one without a readable
    // version "Não encontrei o atributo: versao". Dates that cannot be read, an item number
    // that is not an integer, a retained-transport municipality or a sugar-cane day that is not
    // a whole number raise platform::EConvertError. A failure leaves the tree filled up to the
    // failing field.
    bool LerXml();

private:
    TLeitor FLeitor;
    TNFe &FNFe;
};

} // namespace fiscal
