#pragma once

// The pieces of XML syntax the fiscal readers understand in a field's text: comments (skipped),
// CDATA sections (taken verbatim) and character references (each decoded exactly once).

#include <cstddef>
#include <string>
#include <string_view>

namespace fiscal::xmltext
{

// The value of a field whose raw content (what stands between its start and end tags) is
// `raw`: comments left out, CDATA sections unwrapped and, with `decode`, the predefined
// entities and the decimal and hexadecimal character references replaced in one pass (so
// "&amp;lt;" reads "&lt;"). Blanks and control characters outside CDATA sections are trimmed
// from both ends, those a reference spells included. A reference that is not well formed, or
// that names no character a text may hold, stays as written. With `dropCrLf`, every CR LF pair
// of the raw content is dropped first.
std::string fieldText(std::string_view raw, bool decode, bool dropCrLf = false);

// Appends `text` with its references decoded as fieldText does.
void decodeReferences(std::string_view text, std::string &out);

// `text` with its comments and CDATA sections hidden: each of their bytes, delimiters
// included, becomes a blank, so that positions in the result are positions in `text` and no
// search finds a tag inside them. A copy of `text` itself when it holds neither.
std::string hideMarkup(std::string_view text);

// Whether `c` may stand in an element or attribute name.
inline bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace fiscal::xmltext
