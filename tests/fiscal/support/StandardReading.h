#pragma once

// What a standard XML parser (pugixml) reads in an NF-e text, for the fields the till relies on:
// the key, the number, the date, the parties, the items, the total, the payments, the protocol.
// Our readers must give the same values; the differential tests and the NF-e reader's fuzz
// target compare them field by field.
//
// Groups and fields are looked up in the parser's tree as the layout places them (a group is the
// first element of its exact name, a field the first element of its name in any letter case
// inside the group); the items are those the parser itself selects, the "det" elements of infNFe
// that carry nItem; a value is the text the parser gives, without the blanks at its ends outside
// its CDATA sections, and is converted by the same conversions: what is compared is how the XML
// was read, and no rule of our readers' own stands on this side. A field whose value the parser's
// tree cannot settle (its name repeated where the first is an empty element, elements inside it,
// a namespace prefix, CR LF inside an item, which the items drop; the items of a text holding a
// second infNFe) is left out of the comparison.

#include "fiscal/nfNFe.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fiscal::testing
{

// Field name ("ide.nNF", "det[1].qCom") to value, written as treeValues writes it.
using FieldValues = std::map<std::string, std::string>;

// The fields as pugixml reads `xml`; nullopt when pugixml refuses the text, or when the text
// breaks a rule of XML that pugixml does not check (a control character, a reference to no
// character, an entity XML does not define), so that no parser would agree on it.
std::optional<FieldValues> standardValues(std::string_view xml);

// Whether pugixml refuses `xml`, a text without a control character (which XML forbids and pugixml
// may take for the text's end): no road that decides or prints may read such a text as a
// document.
bool standardRefuses(std::string_view xml);

// The same fields of a tree our readers filled.
FieldValues treeValues(const TNFe &nfe);

// Every field of `standard` whose value in `tree` differs, one line each:
// "ide.nNF: 4900, a standard parser reads 100"; empty when they agree.
std::string differences(const FieldValues &standard, const FieldValues &tree);

} // namespace fiscal::testing
