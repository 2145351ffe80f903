#pragma once

#include "dataplatform/DFeModels.h"
#include "dataplatform/JsonText.h"
#include "fiscal/NFeKeys.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app
{

// What of a sale an NFC-e must hold to be that sale's: only what the fiscal-document service
// cannot rewrite (the customer's document, the items' quantities and amounts, the payments'
// kinds and amounts), never codes or texts. Amounts are whole cents.
struct SaleContent {
    struct Item {
        std::int64_t quantity = 0;   // in ten-thousandths, as the layout writes quantities
        std::int64_t unitCents = 0;  // the unit price
        std::int64_t totalCents = 0; // quantity x unit price, rounded to cents as the layout does
        bool operator==(const Item &) const = default;
    };
    struct Payment {
        fiscal::TnfFormaPagamento kind = fiscal::fpDinheiro;
        std::int64_t cents = 0;
        bool operator==(const Payment &) const = default;
    };
    std::string document; // the customer's CPF or CNPJ digits; empty without one
    std::vector<Item> items;
    std::vector<Payment> payments;
    bool operator==(const SaleContent &) const = default;
};

// The sale as an emission job carries it.
SaleContent saleContent(const dataplatform::TDFeCustomer *customer,
                        const std::vector<dataplatform::TDFeProduct> &products,
                        const std::vector<dataplatform::TPaymentForm> &payments);
// The same from a job's parameter as it was sent ("CreateNFCe"); raises when the text is not
// such a parameter.
SaleContent saleContent(const dataplatform::Json &param);

// Each sale gets a mark, a random identifier, when its first job is prepared; the job's
// observation carries it on a line of its own after the cashier's text, and the service keeps the
// observation in the NFC-e's additional information. An NFC-e that carries a mark says which sale
// it is, whatever else it holds.
std::string newSaleMark();
// The additional information an NFC-e holds at most (characters).
constexpr std::size_t MaxAdditionalInformation = 5000;
// The observation a job carries: the cashier's text, cut where it must be so that the whole fits
// the NFC-e's additional information, then the mark's line.
std::string observationWithMark(const std::string &observation, const std::string &mark);
// The mark of this program in a text (an NFC-e's additional information), in lower case: the last
// one written, since the mark's line comes after anything the cashier typed; empty without one.
std::string saleMarkIn(const std::string &text);
// The cashier's text of an observation a job carried: the mark's line the program wrote taken out.
std::string observationWithoutMark(const std::string &observation);

// The NFC-e `number` of the issuer `cnpj` (of the state `state`, its letters; any state when they
// name none), as an answer of the service must name it (fiscal::keyNames): model 65, in `series`
// once the journal saw the issuer's NFC-e authorised in one (any series before).
fiscal::OwnNFe ownNFCe(const std::string &cnpj, const std::string &state, std::optional<std::int32_t> series,
                       std::int32_t number);
// What the cashier reads of an authorisation whose `key` is not the one of `own`, after the
// service's reason; empty when it is.
std::string notOwnKey(const std::string &key, const fiscal::OwnNFe &own);

// An NFC-e as its XML holds it, each field read at its place in the layout (fiscal::NFeAtPlaces):
// what proves which sale it is goes by nothing the document tree's lenient reading might take
// for a field.
struct NFCeFacts {
    std::string key;        // the access key of its identity, digits only
    bool hasProtocol = false;
    std::string protocolKey; // the access key its protocol names; empty without a protocol
    std::int32_t number = 0;
    fiscal::NFeNumbering numbering;  // its own state, issuer, model, series and number
    std::int32_t protocolStatus = 0; // its protocol's status; 0 when it has no protocol yet
    std::string mark;                // the sale mark in its additional information; empty without one
    SaleContent content;
    std::int64_t totalCents = 0;
    platform::TDateTime emitted = 0;
    // Its protocol authorises it (status 100 or 150).
    bool authorised() const { return hasProtocol && fiscal::authorisingStatus(protocolStatus); }
};

// Reads an NF-e/NFC-e XML text; raises what the fiscal reader raises for it.
NFCeFacts readNFCe(const std::string &xml);

// Who a sale is to the list: the marks that are its own, and its content. Content alone proves a
// sale only when one of its jobs went out without a mark (an earlier version of the program
// wrote none): two purchases of the same goods paid alike have the same content.
struct SaleProof {
    std::vector<std::string> marks;
    SaleContent content;
    bool unmarkedJobs = false;
    // This till has read an NFC-e of its own with its mark: the service keeps the marks, so an
    // NFC-e without one was not sent by a job that carried one.
    bool marksKept = false;
};

// One entry of the service's list, as the list gives it.
struct ListedNFCe {
    std::string key;        // digits only
    std::int32_t number = 0;
    bool cancelled = false; // the list's status says so, or a cancellation event was found
};

// What one listed NFC-e is to a sale.
enum class NFCeVerdict {
    ThisSale,         // this sale's, authorised and not cancelled
    OtherSale,        // another sale's: another mark, or no mark and another content
    NotAuthorisedYet, // this sale's, without its protocol yet
    Cancelled,        // this sale's, cancelled at the service: no valid document of it
    Unproven,         // see Unproven for why
};

// Why a listed NFC-e proves nothing for a sale.
enum class Unproven {
    None,
    NotTheEntrys,     // the XML downloaded is another document than the entry's
    NoAuthorisation,  // its protocol is no authorisation (a denial, a rejection)
    MarksNotKnownKept, // it has no mark, and the service was never seen to keep the marks
};

// What the XML that gave `facts` holds, for the cashier to read when it is not an entry's document:
// "a chave K, número N", the key of its protocol when that is another's, and what of its own
// numbering disagrees with its key.
std::string documentHeld(const NFCeFacts &facts);

// Whether the XML that gave `facts` is the entry's document: its key and number, its own
// numbering the key's, and a protocol (when it has one) that names that key.
bool isEntrysDocument(const ListedNFCe &entry, const NFCeFacts &facts);

// The verdict on `entry`, whose XML gave `facts`. It is this sale's only when the XML's key and
// number are the entry's, and it carries one of the sale's marks, or carries no mark and the
// same content while the sale had an unmarked job; then it counts only authorised and not
// cancelled. Without a mark, and every job of the sale marked, it is another sale's once the
// service is known to keep marks, and unproven until then. `why` says why it is unproven.
NFCeVerdict judgeNFCe(const ListedNFCe &entry, const NFCeFacts &facts, const SaleProof &sale,
                      Unproven *why = nullptr);

} // namespace app
