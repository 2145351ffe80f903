#pragma once

#include "fiscal/nfLeitor.h"
#include "fiscal/nfNFe.h"

#include <cstddef>
#include <string>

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
    const TLeitor &Leitor() const { return FLeitor; }
    TNFe &NFe() { return FNFe; }

    // Fills the tree from Leitor().Arquivo and returns true. A text that is not one whole,
    // well-formed XML document (XmlWholeness: cut short, markup that does not close as it opens,
    // a tag XML does not allow) raises platform::Exception saying what is wrong and where, before
    // anything is read. A text whose infNFe start tag lacks an Id holding digits raises
    // platform::Exception "Não encontrei o atributo: Id"; one without a readable version "Não
    // encontrei o atributo: versao"; an item (det) without its number "Não encontrei o atributo:
    // nItem (linha L, coluna C)". Dates that cannot be read, a number field
    // that is present but malformed or beyond the layout's 13 integer digits (the message
    // names the field), an item number that is not an integer, a retained-transport
    // municipality or a sugar-cane day that is not a whole number raise
    // platform::EConvertError. A failure leaves the tree filled up to the failing field.
    // Comments are invisible to the reader and CDATA sections are read as their text. One
    // index of the text's elements answers every group and field, and every list is walked
    // entry after entry, so the time grows with the text's length alone.
    bool LerXml();

    // Where the text last read ends its first "NFe", "nfeProc" and "procNFe" elements: past
    // the first end tag of each name, as the markup was read (npos for a name without one).
    // The document collection cuts a text into documents at these end tags; once a text was
    // read, it need not be read again to find them.
    struct Fins {
        std::size_t NFe = std::string::npos;
        std::size_t nfeProc = std::string::npos;
        std::size_t procNFe = std::string::npos;
    };
    // False when no text was read yet, or the text holds an end tag that closes nothing or
    // never ends, where the elements cannot tell.
    bool FinsDoTexto(Fins &AFins) const;

private:
    TLeitor FLeitor;
    TNFe &FNFe;
    Fins FFins;
    bool FFinsConhecidos = false;
};

} // namespace fiscal
