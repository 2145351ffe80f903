#pragma once

// Where a downloaded document can be cut short at an element's boundary, for the tests and the
// fuzz target that check that no reader takes such a text for a whole document.

#include <cstddef>
#include <string_view>
#include <vector>

namespace fiscal::testing
{

// The places before each tag's "<" and after its ">", for every start, end and empty-element tag,
// up to the root's end tag (excluded): the text cut at any of them is not one whole document. A
// tag is found from its "<" to the first ">" after it, so the document's comments, CDATA
// sections and attribute values must hold no "<" or ">".
std::vector<std::size_t> elementBoundaries(std::string_view xml);

} // namespace fiscal::testing
