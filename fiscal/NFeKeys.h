#pragma once

// Which NF-e an access key names, and which NF-e a document is: the one rule that the emission
// (a job's reply, the service's list, the document it downloads) and the print (the document it
// was asked for) go by. An access key holds, besides its month, emission type and code, the
// state, the issuer's CNPJ, the model, the series and the number of its NF-e; a service's answer
// counts for one of our NF-e only when its key holds those of ours, and a document is the one of
// a key only when its own content states the same and its protocol, when it has one, names that
// key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal
{

class TNFe;

// Where an NF-e's number belongs, and the number.
struct NFeNumbering {
    std::int32_t cUF = 0;
    std::string cnpj; // 14 digits: the issuer's CNPJ, or its CPF after three zeros, as the key holds it
    std::int32_t model = 0;
    std::int32_t series = 0;
    std::int32_t number = 0;
    bool operator==(const NFeNumbering &) const = default;
};

// The numbering the digits of an access key hold at their places: 44 digits and nothing else;
// nothing for any other text.
std::optional<NFeNumbering> numberingOfKey(std::string_view key);
// Whether `key` is 44 digits whose last is the check digit of the others.
bool checkDigitRight(std::string_view key);

// An issuer's CNPJ (or CPF) as an access key holds it: its digits, zeros before them up to 14;
// empty without digits.
std::string keyCnpj(std::string_view cnpjOrCpf);

// The NF-e an answer of the service must name to be one of ours. A state of 0, or no series,
// is not known yet and holds any.
struct OwnNFe {
    std::int32_t cUF = 0;
    std::string cnpj;
    std::int32_t model = 0;
    std::optional<std::int32_t> series;
    std::int32_t number = 0;
};

// Whether `key` is the access key of `own`: 44 digits with the right check digit, holding its
// state, CNPJ, model, series and number.
bool keyNames(std::string_view key, const OwnNFe &own);

// What of a document's own numbering (its ide and emit) disagrees with what its key holds, as
// the operator reads it ("número 9000 (a chave diz 1234)"), in the key's order; empty when all
// agree.
std::vector<std::string> disagreements(const NFeNumbering &document, const NFeNumbering &key);

// The statuses of a protocol that authorise the use of an NF-e (100, 150), and those that
// record its cancellation (101, 135, 151, 155).
bool authorisingStatus(std::int32_t cStat);
bool cancellingStatus(std::int32_t cStat);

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
// The numbering the document tree states: its ide's state, model, series and number, and its
// issuer's CNPJ or CPF.
NFeNumbering numberingOf(const TNFe &nfe);

} // namespace fiscal
