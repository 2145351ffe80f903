#pragma once

// Documents built the way real ones look, in any size: an authorised NFC-e with a mix of the
// usual tax groups (one line, about 0.7 KB per item), an NFC-e with a long payment list and
// an event batch return. The readers' tests and the reader benchmark share them.

#include <string>

namespace fiscal::testing
{

// An authorised NFC-e (layout 4.00, nfeProc) of `itens` items.
std::string generatedNFCe(int itens);
// An authorised NFC-e of three items paid in `pagamentos` payments ("detPag").
std::string generatedPayments(int pagamentos);
// An event batch return ("retEnvEvento") of `eventos` registered events.
std::string generatedEventBatch(int eventos);

} // namespace fiscal::testing
