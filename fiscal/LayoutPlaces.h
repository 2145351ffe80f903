#pragma once

// Reading an indexed XML text the way our own proofs and checks must: each field at its one place
// in the layout, reached from the root element by exact names ("nfeProc", "NFe", "infNFe", "ide",
// "nNF"), one child at a time. A same-named element elsewhere, or one spelt in another letter case,
// is never taken for a field, as the readers' lenient search (any letter case, any depth) would
// take it; the values are converted as the readers convert theirs (convertField), so that a valid
// document reads the same either way.

#include "fiscal/XmlIndex.h"
#include "fiscal/nfConversao.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fiscal
{

// The element reached from `from` by `path`, each step the first child named exactly so; None when
// a step is missing.
XmlIndex::Id placeOf(const XmlIndex &index, XmlIndex::Id from, std::initializer_list<std::string_view> path);

// The value of the field at `e`; None is an absent field: empty text, 0. An element holding
// elements of its own is no field, and raises platform::EConvertError naming it, as does a value
// that cannot be converted. `dropCrLf` reads it as an item's field is read (CR LF pairs dropped).
std::string textAt(const XmlIndex &index, XmlIndex::Id e, bool dropCrLf = false);
std::int32_t integerAt(const XmlIndex &index, XmlIndex::Id e, bool dropCrLf = false);
double numberAt(const XmlIndex &index, XmlIndex::Id e, bool dropCrLf = false);
platform::Currency amountAt(const XmlIndex &index, XmlIndex::Id e, bool dropCrLf = false);
platform::TDateTime dateAt(const XmlIndex &index, XmlIndex::Id e, TnfTipoCampo kind);

// The value of attribute `name` (exact) of element `e`, decoded; "" when it has none.
std::string attributeAt(const XmlIndex &index, XmlIndex::Id e, std::string_view name);

} // namespace fiscal
