#pragma once

// The pieces of XML syntax the fiscal readers understand in a field's text: comments,
// processing instructions and declarations (skipped), CDATA sections (taken verbatim) and
// references (each decoded exactly once). This is the one decoder of references: every field
// and attribute value of every fiscal reader is decoded here before it is converted.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace fiscal::xmltext
{

// What the references of a field's value were, for the readings that turn it into a number.
struct References {
    // A "&" outside CDATA that begins no reference naming a character ("&#0;", "&nbsp;", a lone
    // "&"): a text keeps it as written, a number cannot be read with it.
    bool undecodable = false;
    // Some reference was decoded.
    bool decoded = false;
    // A decoded reference inside the trimmed value spells something other than a digit.
    bool nonDigit = false;
};

// The value of a field whose raw content (what stands between its start and end tags) is `raw`:
// comments, processing instructions and declarations left out, CDATA sections unwrapped and the
// references outside them replaced in one pass (so "&amp;lt;" reads "&lt;"): the five entities
// of XML, the decimal and hexadecimal character references, and the named accented letters
// that some emitters write as HTML does ("&eacute;"). Blanks and control characters outside
// CDATA sections are trimmed from both ends, those a reference spells included. A reference
// that is not well formed, or that names no character XML allows, stays as written. With
// `dropCrLf`, every CR LF pair of the raw content is dropped first. `references`, when given,
// tells what the references were.
std::string fieldText(std::string_view raw, bool dropCrLf = false, References *references = nullptr);

// Whether raw content reads as it is written but for its blanks: no markup, no reference and,
// with `dropCrLf`, no CR that may begin a pair to drop. Nearly every field is so; it is asked of
// every one, so each byte it looks for is sought with memchr.
inline bool isPlain(std::string_view raw, bool dropCrLf = false)
{
    // An absent field's view may point nowhere, which memchr must not be given.
    if (raw.empty())
        return true;
    const char *p = raw.data();
    const std::size_t n = raw.size();
    return std::memchr(p, '<', n) == nullptr && std::memchr(p, '&', n) == nullptr &&
           (!dropCrLf || std::memchr(p, '\r', n) == nullptr);
}

// Appends `text` with its references decoded as fieldText does.
void decodeReferences(std::string_view text, std::string &out);

// Whether `c` may stand in an element or attribute name.
inline bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace fiscal::xmltext
