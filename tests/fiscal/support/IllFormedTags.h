#pragma once

// Ways the authorised NFC-e sample ("nfce-autorizada.xml") can be spelt that XML does not allow,
// each with the reading error every road that decides or prints must raise for it: mostly a
// start tag that is not well-formed, where a lenient reading would drop an item or take another
// element's key, and the other markup around it that no XML parser reads; and characters XML
// forbids, which a conversion would step over ("5\0" "0.80" read as 0,80).

#include <string>
#include <string_view>
#include <vector>

namespace fiscal::testing
{

struct IllFormedSpelling {
    const char *name;
    std::string_view from; // the first place of the sample written otherwise
    std::string_view to;   // may hold a NUL
    const char *message;
};

const std::vector<IllFormedSpelling> &illFormedSpellings();

// The text with its first `from` written as `to`; as it was when it holds no `from`.
std::string spelt(std::string text, std::string_view from, std::string_view to);
std::string spelt(std::string sample, const IllFormedSpelling &spelling);

} // namespace fiscal::testing
