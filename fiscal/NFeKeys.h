#pragma once

// Which NF-e a document read into the tree is: the access key its identity names, and the one
// its authority's protocol names. Whoever takes a document for the one of a key (the emission's
// lookup, the print) takes it only when both name that key.

#include <string>

namespace fiscal
{

class TNFe;

// The access keys a read NF-e names, digits only.
struct NFeKeys {
    std::string key;          // its identity's (infNFe's Id)
    bool hasProtocol = false; // it carries its authority's protocol
    std::string protocolKey;  // the key the protocol names; empty without one

    // Whether it is the document of the access key `asked`: its identity names that key, and so
    // does its protocol when it has one. A protocol of another document beside it makes it the
    // document of no key.
    bool isOf(const std::string &asked) const;
};

// The keys of a document as the NF-e reader left it: a protocol is there when any of its status,
// key or number was read.
NFeKeys keysOf(const TNFe &nfe);

} // namespace fiscal
