#include "fiscal/XmlMarkup.h"

namespace fiscal
{

namespace
{

using Kind = XmlMarkup::Kind;

// Past the first `fim` at or after `desde`; the text's end (incomplete) when there is none.
void ateFim(XmlMarkup &m, std::string_view t, std::size_t desde, std::string_view fim)
{
    const std::size_t f = t.find(fim, desde);
    m.complete = f != std::string_view::npos;
    m.end = m.complete ? f + fim.size() : t.size();
}

// A document type declaration ends at the first ">" after its internal subset, outside its
// quoted literals. The subset ends at the first "]" outside the literals, comments and processing
// instructions of its declarations, which may hold "]" and ">" as they please; a comment there
// ends, as everywhere, at the first "-->" after its "<!--".
void declaracaoDeTipo(XmlMarkup &m, std::string_view t, std::size_t k)
{
    const std::size_t n = t.size();
    bool noSubconjunto = false;
    while (k < n) {
        const char c = t[k];
        if (c == '"' || c == '\'') {
            const std::size_t f = t.find(c, k + 1);
            if (f == std::string_view::npos)
                break;
            k = f + 1;
            continue;
        }
        if (noSubconjunto && c == '<' && (t.compare(k, 4, "<!--") == 0 || t.compare(k, 2, "<?") == 0)) {
            const bool comentario = t[k + 1] == '!';
            const std::size_t f = t.find(comentario ? "-->" : "?>", k + (comentario ? 4 : 2));
            if (f == std::string_view::npos)
                break;
            k = f + (comentario ? 3 : 2);
            continue;
        }
        if (c == '[' && !noSubconjunto)
            noSubconjunto = true;
        else if (c == ']' && noSubconjunto)
            noSubconjunto = false;
        else if (c == '>' && !noSubconjunto) {
            m.end = k + 1;
            return;
        }
        ++k;
    }
    m.complete = false;
    m.insideSubset = noSubconjunto;
    m.end = n;
}

} // namespace

XmlMarkup scanDeclarationOrInstruction(std::string_view t, std::size_t lt)
{
    XmlMarkup m;
    if (t[lt + 1] == '?') {
        m.kind = Kind::Instruction;
        ateFim(m, t, lt + 2, "?>");
    } else if (t.compare(lt, 4, "<!--") == 0) {
        m.kind = Kind::Comment;
        ateFim(m, t, lt + 4, "-->");
    } else if (t.compare(lt, 9, "<![CDATA[") == 0) {
        m.kind = Kind::CData;
        ateFim(m, t, lt + 9, "]]>");
        m.content = t.substr(lt + 9, (m.complete ? m.end - 3 : t.size()) - (lt + 9));
    } else if (t.compare(lt, 9, "<!DOCTYPE") == 0) {
        m.kind = Kind::Declaration;
        declaracaoDeTipo(m, t, lt + 9);
    } else {
        m.kind = Kind::Declaration;
        ateFim(m, t, lt + 2, ">");
    }
    return m;
}

} // namespace fiscal
