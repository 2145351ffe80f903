#pragma once

// Where a downloaded document can be cut short at an element's boundary, for the tests and the
// fuzz target that check that no reader takes such a text for a whole document.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal::testing
{

// The places before each tag's "<" and after its ">", for every start, end and empty-element tag,
// up to the root's end tag (excluded): the text cut at any of them is not one whole document. A
// tag is taken from a "<" to the first ">" after it, so where comments, CDATA sections or
// attribute values hold "<" or ">" some places fall inside them, where the text is cut short all
// the same.
std::vector<std::size_t> elementBoundaries(std::string_view xml);
// The text cut short at each of those places.
std::vector<std::string> cutsAtElementBoundaries(std::string_view xml);

} // namespace fiscal::testing
