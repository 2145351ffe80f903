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
    // version "Não encontrei o atributo: versao". Dates that cannot be read, a number field
    // that is present but malformed or beyond the layout's 13 integer digits (the message
    // names the field), an item number that is not an integer, a retained-transport
    // municipality or a sugar-cane day that is not a whole number raise
    // platform::EConvertError. A failure leaves the tree filled up to the failing field.
    // Comments are invisible to the reader and CDATA sections are read as their text. One
    // index of the text's elements answers every group and field, and every list is walked
    // entry after entry, so the time grows with the text's length alone.
    bool LerXml();

private:
    TLeitor FLeitor;
    TNFe &FNFe;
};

} // namespace fiscal
