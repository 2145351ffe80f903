/*
 * Parses the template expression language into plain structs. parseText walks a text byte by byte,
 * collecting literal runs and handing each bracketed part to parseReference. parseCondition looks
 * for one comparison operator outside brackets and quotes and parses each side with parseOperand,
 * which accepts a reference, a quoted text or a number. Every error goes through fail as a
 * ReportError prefixed with the caller's `where`.
 */
#include "platform/report/Expression.h"

#include "platform/report/ReportError.h"
#include "platform/report/ReportText.h"

namespace platform::report::expr
{

namespace
{

[[noreturn]] void fail(const std::string &where, const std::string &what)
{
    throw ReportError(where + ": " + what);
}

Reference parseReference(std::string_view inner, const std::string &where)
{
    Reference out;
    std::string_view body = inner;
    // The mask is everything after the first '|' and is kept untrimmed, so "[Venda.Valor| 0.00]"
    // has the mask " 0.00"; only the part before the bar is trimmed.
    if (auto bar = inner.find('|'); bar != std::string_view::npos) {
        body = inner.substr(0, bar);
        out.mask = std::string(inner.substr(bar + 1));
        if (out.mask.empty())
            fail(where, "máscara vazia em \"[" + std::string(inner) + "]\"");
    }
    body = text::trim(body);
    if (body.empty())
        fail(where, "referência vazia \"[" + std::string(inner) + "]\"");
    // Only the first dot splits, so "[A.B.C]" names dataset "A" and field "B.C".
    if (auto dot = body.find('.'); dot != std::string_view::npos) {
        out.dataset = std::string(text::trim(body.substr(0, dot)));
        out.name = std::string(text::trim(body.substr(dot + 1)));
        if (out.dataset.empty() || out.name.empty())
            fail(where, "referência inválida \"[" + std::string(inner) + "]\"");
    } else {
        out.name = std::string(body);
    }
    return out;
}

} // namespace

std::vector<Segment> parseText(std::string_view text, const std::string &where)
{
    std::vector<Segment> out;
    std::string literal;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '[') {
            literal += c;
            ++i;
            continue;
        }
        // "[[" gives a literal "[", while "]" has no special meaning outside a reference: "Total:
        // [[x] [Venda.Valor|0.00]" yields the literal "Total: [x] " and one reference with the
        // mask "0.00".
        if (i + 1 < text.size() && text[i + 1] == '[') {
            literal += '[';
            i += 2;
            continue;
        }
        auto close = text.find(']', i + 1);
        if (close == std::string_view::npos)
            fail(where, "\"[\" sem \"]\" no texto \"" + std::string(text) + "\"");
        if (!literal.empty()) {
            out.push_back(Segment{false, std::move(literal), {}});
            literal.clear();
        }
        out.push_back(Segment{true, {}, parseReference(text.substr(i + 1, close - i - 1), where)});
        i = close + 1;
    }
    if (!literal.empty())
        out.push_back(Segment{false, std::move(literal), {}});
    return out;
}

Operand parseOperand(std::string_view raw, const std::string &where)
{
    std::string_view s = text::trim(raw);
    Operand out;
    if (s.empty())
        fail(where, "expressão vazia");
    if (s.front() == '[') {
        if (s.back() != ']' || s.size() < 2)
            fail(where, "expressão inválida \"" + std::string(raw) + "\"");
        out.kind = Operand::Kind::Reference;
        out.reference = parseReference(s.substr(1, s.size() - 2), where);
        return out;
    }
    if (s.front() == '\'') {
        // Pascal-style literal: a doubled quote stands for one.
        std::string value;
        std::size_t i = 1;
        for (;;) {
            if (i >= s.size())
                fail(where, "texto sem aspas de fechamento em \"" + std::string(raw) + "\"");
            // Inside quotes a doubled quote adds one quote and the scan continues; a single quote
            // ends the text, so 'it''s' gives it's.
            if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    value += '\'';
                    i += 2;
                    continue;
                }
                break;
            }
            value += s[i++];
        }
        // The closing quote must be the last character, so "'a' b" is refused.
        if (i + 1 != s.size())
            fail(where, "expressão inválida \"" + std::string(raw) + "\"");
        out.kind = Operand::Kind::Text;
        out.text = std::move(value);
        return out;
    }
    double n = 0;
    if (text::parseNumber(s, n)) {
        out.kind = Operand::Kind::Number;
        out.number = n;
        return out;
    }
    fail(where, "expressão inválida \"" + std::string(raw) +
                    "\" (use [Conjunto.Campo], [Variável], 'texto' ou um número)");
}

Condition parseCondition(std::string_view text, const std::string &where)
{
    // Find the operator outside brackets and quotes.
    bool inQuote = false;
    // depth counts brackets so that an operator inside "[...]" is skipped, and quoted text is
    // passed over until its closing quote.
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuote) {
            if (c == '\'')
                inQuote = false;
            continue;
        }
        if (c == '\'')
            inQuote = true;
        else if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (depth == 0 && (c == '=' || c == '<' || c == '>' || c == '!')) {
            std::size_t len = 1;
            // An operator takes two characters when '=' follows it or when it is '<' followed by
            // '>': in "[A.B] >= 3" the scan stops at '>', takes ">=", and parses "[A.B] " and " 3"
            // as the two sides.
            if (i + 1 < text.size() && (text[i + 1] == '=' || (c == '<' && text[i + 1] == '>')))
                len = 2;
            std::string op(text.substr(i, len));
            // A lone "!" is refused and "!=" is stored as "<>", so later code sees a single
            // spelling of inequality.
            if (op == "!")
                fail(where, "operador inválido em \"" + std::string(text) + "\"");
            if (op == "!=")
                op = "<>";
            Condition out;
            out.left = parseOperand(text.substr(0, i), where);
            out.op = op;
            out.right = parseOperand(text.substr(i + len), where);
            return out;
        }
    }
    // With no operator the whole text is one operand, and op stays empty.
    Condition out;
    out.left = parseOperand(text, where);
    return out;
}

} // namespace platform::report::expr
