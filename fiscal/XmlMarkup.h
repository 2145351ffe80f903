#pragma once

// The one reading of XML markup that every fiscal reader shares: the element index of the
// document readers, the field values they convert and the collection that cuts a text into
// documents all ask here what a "<" opens and where it ends. So a comment, a processing
// instruction, a declaration or a CDATA section hides the same tags from all of them, and a tag
// holds blanks where XML allows them for all of them ("<cUF >", "</vNF\r\n>").
//
// Damaged text is read as far as it goes: markup whose end never comes runs to the end of the
// text, and nothing is read past it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fiscal
{

struct XmlMarkup {
    enum class Kind : std::uint8_t {
        StartTag,        // "<name ...>"
        EmptyElementTag, // "<name .../>"
        EndTag,          // "</name ...>"
        Comment,         // "<!-- ... -->"
        CData,           // "<![CDATA[ ... ]]>"
        Instruction,     // "<? ... ?>", the XML declaration among them
        Declaration,     // "<!DOCTYPE ...>" and the other "<!" declarations
        Stray,           // a "<" that opens nothing: plain text in damaged input
    };

    Kind kind = Kind::Stray;
    // Whether its end was found; when not, `end` is the end of the text.
    bool complete = true;
    // A start tag with something besides its name: attributes, or blanks before ">" or "/>".
    bool longStartTag = false;
    // A start tag whose name carries a namespace prefix ("nfe:vNF").
    bool prefixed = false;
    // A document type declaration whose end never came inside its internal subset.
    bool insideSubset = false;
    // Past the markup's last character.
    std::size_t end = 0;
    // A tag's name, as written right after "<" or "</"; a CDATA section's content.
    std::string_view name;
    std::string_view content;
};

// Whether `c` is a blank that XML allows inside a tag.
inline bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

namespace xmlmarkup
{

// What a byte may be inside a tag, one look-up per byte: tags are most of a document.
enum Classe : std::uint8_t { Branco = 1, Maior = 2, Barra = 4, DoisPontos = 8 };

inline constexpr std::array<std::uint8_t, 256> classes = [] {
    std::array<std::uint8_t, 256> c{};
    for (const unsigned char b : {' ', '\t', '\r', '\n'})
        c[b] = Branco;
    c['>'] = Maior;
    c['/'] = Barra;
    c[':'] = DoisPontos;
    return c;
}();

inline std::uint8_t classe(char c)
{
    return classes[static_cast<unsigned char>(c)];
}

} // namespace xmlmarkup

// The markup that begins at text[lt], which must be a "<", when it opens with "<!" or "<?".
XmlMarkup scanDeclarationOrInstruction(std::string_view text, std::size_t lt);

// The markup that begins at text[lt], which must be a "<". Tags are what a document is made of,
// so they are read here, where the readers' loops can take them in line.
inline XmlMarkup scanMarkup(std::string_view t, std::size_t lt)
{
    using Kind = XmlMarkup::Kind;
    const std::size_t n = t.size();
    XmlMarkup m;
    m.end = lt + 1;
    if (lt + 1 >= n)
        return m;
    const char c = t[lt + 1];
    if (c == '!' || c == '?')
        return scanDeclarationOrInstruction(t, lt);
    if (c == '/') {
        // Only blanks may follow the name; whatever stands there instead is stepped over.
        std::size_t k = lt + 2;
        while (k < n && (xmlmarkup::classe(t[k]) & (xmlmarkup::Branco | xmlmarkup::Maior)) == 0)
            ++k;
        m.kind = Kind::EndTag;
        m.name = t.substr(lt + 2, k - lt - 2);
        if (k < n && t[k] == '>') {
            m.end = k + 1;
            return m;
        }
        const void *gt = k < n ? std::memchr(t.data() + k, '>', n - k) : nullptr;
        m.complete = gt != nullptr;
        m.end = gt != nullptr ? static_cast<std::size_t>(static_cast<const char *>(gt) - t.data()) + 1 : n;
        return m;
    }
    std::size_t k = lt + 1;
    std::uint8_t visto = 0;
    for (; k < n; ++k) {
        const std::uint8_t cl = xmlmarkup::classe(t[k]);
        if ((cl & (xmlmarkup::Branco | xmlmarkup::Maior | xmlmarkup::Barra)) != 0)
            break;
        visto |= cl;
    }
    if (k == lt + 1)
        return m;
    m.prefixed = (visto & xmlmarkup::DoisPontos) != 0;
    m.name = t.substr(lt + 1, k - lt - 1);
    // Attributes up to a ">" outside quotes: a value may hold ">" and "/>".
    const std::size_t depoisDoNome = k;
    while (k < n && t[k] != '>') {
        if (t[k] == '"' || t[k] == '\'') {
            const void *q = std::memchr(t.data() + k + 1, t[k], n - k - 1);
            if (q == nullptr) {
                k = n;
                break;
            }
            k = static_cast<std::size_t>(static_cast<const char *>(q) - t.data());
        }
        ++k;
    }
    if (k >= n) {
        m.kind = Kind::StartTag;
        m.complete = false;
        m.longStartTag = depoisDoNome < n;
        m.end = n;
        return m;
    }
    m.end = k + 1;
    const bool vazio = t[k - 1] == '/';
    m.kind = vazio ? Kind::EmptyElementTag : Kind::StartTag;
    m.longStartTag = k - (vazio ? 1 : 0) > depoisDoNome;
    return m;
}

} // namespace fiscal
