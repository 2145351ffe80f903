#pragma once

#include "dataplatform/DFeModels.h"
#include "dataplatform/JsonText.h"
#include "platform/DateTime.h"

#include <cstdint>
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

// An NFC-e as its authorised XML holds it.
struct NFCeFacts {
    bool authorised = false; // its protocol's status is 100 or 150
    SaleContent content;
    std::int64_t totalCents = 0;
    platform::TDateTime emitted = 0;
};

// Reads an NF-e/NFC-e XML text with the fiscal reader; raises what the reader raises.
NFCeFacts readNFCe(const std::string &xml);

// True only for an authorised NFC-e that holds `sale`: the same document (both may be absent),
// the same items in the same order and the same payments in the same order.
bool holdsSale(const NFCeFacts &nfce, const SaleContent &sale);

} // namespace app
