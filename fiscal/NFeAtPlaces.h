#pragma once

// The fields of an NF-e that our own proofs and checks rely on, each read at its one place in the
// layout by its exact name (LayoutPlaces): the emission's proof of which sale an NFC-e is, and the
// print's check that a download is the document asked for. The document tree keeps its lenient
// reading, which would take an "<INFCPL>" before the real "infCpl", or a "<CHNFE>" before the
// protocol's "chNFe", for the field; these never do. Values are converted as the tree's are, so a
// valid document gives the same either way.

#include "fiscal/NFeKeys.h"
#include "fiscal/XmlIndex.h"
#include "fiscal/nfConversao.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fiscal
{

struct NFeAtPlaces {
    struct Item {
        platform::Currency quantity; // det/prod/qCom
        double unitPrice = 0;        // det/prod/vUnCom
        platform::Currency total;    // det/prod/vProd
    };
    struct Payment {
        TnfFormaPagamento kind = fpDinheiro; // tPag
        platform::Currency amount;           // vPag
    };

    // nfeProc/NFe/infNFe, or NFe/infNFe for a document not yet processed: the key its Id holds,
    // digits only; empty when there is no such element.
    std::string key;
    // ide's cUF, mod, serie and nNF, and emit's CNPJ (or CPF).
    NFeNumbering numbering;
    platform::TDateTime emitted = 0;   // ide/dhEmi (dEmi before layout 3.10)
    std::string recipient;             // dest/CNPJ, or dest/CPF, digits only
    std::string additionalInformation; // infAdic/infCpl
    std::vector<Item> items;           // every det
    std::vector<Payment> payments;     // pag/detPag (every pag in layout 3.10; none in 2.00)
    platform::Currency total;          // total/ICMSTot/vNF

    // nfeProc/protNFe, with the key and the status of its infProt.
    bool hasProtocol = false;
    std::string protocolKey;
    std::int32_t protocolStatus = 0;

    NFeKeys keys() const { return {key, hasProtocol, protocolKey}; }
};

// Reads them from an index of a whole document; a value that cannot be converted raises
// platform::EConvertError naming its field, as the NF-e reader would.
NFeAtPlaces readAtPlaces(const XmlIndex &index);

} // namespace fiscal
