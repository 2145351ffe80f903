#pragma once

// The pieces of XML syntax the fiscal readers understand in a field's text: comments,
// processing instructions and declarations (skipped), CDATA sections (taken verbatim) and
// character references (each decoded exactly once).

#include <cstddef>
#include <string>
#include <string_view>

namespace fiscal::xmltext
{

// The value of a field whose raw content (what stands between its start and end tags) is
// `raw`: comments, processing instructions and declarations left out, CDATA sections unwrapped
// and, with `decode`, the predefined entities and the decimal and hexadecimal character
// references replaced in one pass (so "&amp;lt;" reads "&lt;"). Blanks and control characters outside CDATA sections are trimmed
// from both ends, those a reference spells included. A reference that is not well formed, or
// that names no character a text may hold, stays as written. With `dropCrLf`, every CR LF pair
// of the raw content is dropped first.
std::string fieldText(std::string_view raw, bool decode, bool dropCrLf = false);

// Appends `text` with its references decoded as fieldText does.
void decodeReferences(std::string_view text, std::string &out);

// Whether `c` may stand in an element or attribute name.
inline bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace fiscal::xmltext
