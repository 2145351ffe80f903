#pragma once

// The one reading of XML markup that every fiscal reader shares: the element index of the
// document readers, the field values they convert and the collection that cuts a text into
// documents all ask here what a "<" opens and where it ends. So a comment, a processing
// instruction, a declaration or a CDATA section hides the same tags from all of them, and a tag
// holds blanks where XML allows them for all of them ("<cUF >", "</vNF\r\n>").
//
// Damaged text is read as far as it goes: markup whose end never comes runs to the end of the
// text, and nothing is read past it. The same reading judges the markup's syntax as XML 1.0 does
// (a tag's names, "=", quoted values without "<", no attribute twice, blanks where XML puts them
// and nothing else inside; an instruction's name; which declarations there are, and a document
// type's own syntax; no character XML forbids anywhere in it) and tells the flaw that comes first
// in it, without moving the markup's end: a tag ends at its first ">" outside quotes whether or
// not it is well-formed. References are left to the reading of values (XmlText), which keeps the
// ones it cannot decode as written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        Stray,           // a "<" that opens nothing (damaged input), or that ends the text
    };

    // What breaks XML's syntax inside the markup. The last two are told by the pass that knows
    // where the markup stands; the scan finds the others.
    enum class Flaw : std::uint8_t {
        None,
        ElementName,        // a start tag's name is not an XML name
        LessThan,           // a "<" inside a tag, outside a quoted value
        Unexpected,         // anything else where a tag allows only blanks, a name, "/>" or ">"
        NoEquals,           // an attribute name not followed by "="
        Unquoted,           // an attribute value without quotes
        LessThanInValue,    // a "<" inside an attribute value
        Repeated,           // an attribute given twice in one tag
        NoBlank,            // an attribute right after the value before it
        Instruction,        // "<?" not followed by a name and a blank or "?>"
        UnknownDeclaration, // "<!" that opens no comment, CDATA section or document type
        DocumentType,       // a document type declaration that XML's syntax does not allow
        Stray,              // a "<" that opens no markup, inside the root element
        DocumentTypeInRoot, // a document type declaration inside the root element
        Char,               // a character XML forbids (forbiddenCharAt), in the markup or in a text
    };

    Kind kind = Kind::Stray;
    Flaw flaw = Flaw::None;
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
    // Where the flaw that comes first stands, and the attribute it concerns.
    std::size_t flawAt = 0;
    std::string_view flawAttribute;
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

// What a byte may be inside a tag, one look-up per byte: tags are most of a document. A byte
// beyond ASCII may begin a character that names allow, which only decoding it tells.
enum Classe : std::uint8_t {
    Branco = 1,
    Maior = 2,
    Barra = 4,
    DoisPontos = 8,
    ForaDeNome = 16, // no name holds it
    NaoComeca = 32,  // a name holds it, but never first: digits, "-" and "."
    AlemDoAscii = 64,
};

inline constexpr std::array<std::uint8_t, 256> classes = [] {
    std::array<std::uint8_t, 256> c{};
    for (unsigned b = 0; b < 0x80; ++b) {
        const bool letra = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':';
        const bool naoComeca = (b >= '0' && b <= '9') || b == '-' || b == '.';
        c[b] = letra ? 0 : naoComeca ? NaoComeca : ForaDeNome;
    }
    for (unsigned b = 0x80; b < 0x100; ++b)
        c[b] = AlemDoAscii;
    for (const unsigned char b : {' ', '\t', '\r', '\n'})
        c[b] |= Branco;
    c['>'] |= Maior;
    c['/'] |= Barra;
    c[':'] |= DoisPontos;
    return c;
}();

inline std::uint8_t classe(char c)
{
    return classes[static_cast<unsigned char>(c)];
}

// Whether a name whose bytes hold the classes `visto` and begin with `primeiro` is an XML name
// without decoding it: ASCII letters, digits, "_", ":", "-" and ".", begun by none of the last
// three or a digit.
inline bool nomeSimples(std::uint8_t visto, char primeiro)
{
    return (visto & (ForaDeNome | AlemDoAscii)) == 0 && (classe(primeiro) & NaoComeca) == 0;
}

} // namespace xmlmarkup

// Past the XML name that begins at text[at] (at itself when none does).
std::size_t xmlNameEnd(std::string_view text, std::size_t at);

// The bytes of the character at text[at] when XML 1.0 forbids it anywhere in a document: a control
// character other than tab, line feed and carriage return, or U+FFFE or U+FFFF as UTF-8 spells
// them. 0 for any other byte: bytes that are no UTF-8 (a surrogate's among them) are the text's
// encoding's business, which reads them as Windows-1252, not a character's.
std::size_t forbiddenCharAt(std::string_view text, std::size_t at);
// The first character XML forbids in text[from, to); npos when there is none.
std::size_t firstForbiddenChar(std::string_view text, std::size_t from, std::size_t to);

#if defined(__SSE2__)
namespace xmlmarkup
{
// Of sixteen bytes, one bit each for those that may begin a character XML forbids: a control
// character other than XML's blanks, or the first byte of U+FFFE and U+FFFF. Text is judged
// sixteen bytes at a time, the few bytes so marked one by one.
inline unsigned suspeitos(__m128i v)
{
    const __m128i ate1F = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i brancos = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    const __m128i ef = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xEF)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(brancos, ate1F), ef)));
}
} // namespace xmlmarkup
#endif
// The code point of the forbidden character at text[at], for the reading error.
char32_t forbiddenCodePoint(std::string_view text, std::size_t at);
// The end tag at text[lt] whose name was read up to text[k] (a blank, ">" or the text's end),
// holding the byte classes `seen`, when it is more than a plain name closed at once.
XmlMarkup scanLongEndTag(std::string_view text, std::size_t lt, std::size_t k, std::uint8_t seen);

// The markup that begins at text[lt], which must be a "<", when it opens with "<!" or "<?".
XmlMarkup scanDeclarationOrInstruction(std::string_view text, std::size_t lt);
// The start tag at text[lt] whose name was read up to text[k] (a blank, ">", "/" or the text's
// end), holding the byte classes `seen`, when it is more than a plain name: attributes, blanks,
// or a name that only decoding can judge.
XmlMarkup scanLongStartTag(std::string_view text, std::size_t lt, std::size_t k, std::uint8_t seen);

// The markup that begins at text[lt], which must be a "<". Tags are what a document is made of,
// so they are read here, where the readers' loops take them in line: a call for every tag would
// cost the reader more than all of its judging.
[[gnu::always_inline]] inline XmlMarkup scanMarkup(std::string_view t, std::size_t lt)
{
    using Kind = XmlMarkup::Kind;
    const std::size_t n = t.size();
    XmlMarkup m;
    m.end = lt + 1;
    // A "<" that ends the text is markup cut short, whatever it was to open.
    if (lt + 1 >= n) {
        m.complete = false;
        return m;
    }
    const char c = t[lt + 1];
    if (c == '!' || c == '?')
        return scanDeclarationOrInstruction(t, lt);
    if (c == '/') {
        // Only blanks may follow the name; whatever stands there instead is stepped over.
        std::size_t k = lt + 2;
        std::uint8_t visto = 0;
        for (; k < n; ++k) {
            const std::uint8_t cl = xmlmarkup::classe(t[k]);
            if ((cl & (xmlmarkup::Branco | xmlmarkup::Maior)) != 0)
                break;
            visto |= cl;
        }
        // A name that may hold a character XML forbids is read the long way.
        if (k < n && t[k] == '>' && (visto & (xmlmarkup::ForaDeNome | xmlmarkup::AlemDoAscii)) == 0) {
            m.kind = Kind::EndTag;
            m.name = t.substr(lt + 2, k - lt - 2);
            m.end = k + 1;
            return m;
        }
        return scanLongEndTag(t, lt, k, visto);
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
    // A plain name closed at once, as nearly every tag is, is read here.
    const bool fecha = k < n && t[k] == '>';
    const bool vazio = !fecha && k + 1 < n && t[k] == '/' && t[k + 1] == '>';
    if (!(fecha || vazio) || !xmlmarkup::nomeSimples(visto, t[lt + 1]))
        return scanLongStartTag(t, lt, k, visto);
    m.kind = vazio ? Kind::EmptyElementTag : Kind::StartTag;
    m.prefixed = (visto & xmlmarkup::DoisPontos) != 0;
    m.name = t.substr(lt + 1, k - lt - 1);
    m.end = k + (vazio ? 2 : 1);
    return m;
}

} // namespace fiscal
