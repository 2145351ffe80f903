#pragma once

#include <string>
#include <string_view>
#include <vector>

// The small expression language of templates: "[Dataset.Field]", "[Dataset.Field|mask]",
// "[Variable]" inside texts, and one-comparison conditions for "visibleIf".
namespace platform::report::expr
{

struct Reference {
    // Dataset empty: a variable (or Page / TotalPages).
    std::string dataset;
    std::string name;
    std::string mask;
};

struct Segment {
    bool isReference = false;
    std::string literal;
    Reference reference;
};

// Splits a text into literal runs and references. "[[" is a literal "[". Raises ReportError
// (with `where` in the message) for a "[" that is never closed or an empty reference.
std::vector<Segment> parseText(std::string_view text, const std::string &where);

struct Operand {
    enum class Kind { Reference, Text, Number } kind = Kind::Text;
    Reference reference;
    std::string text;
    double number = 0;
};

// One operand ("[Parametros.Imagem]": true when not empty and not zero), or two joined by
// one of = <> != < <= > >=.
struct Condition {
    Operand left;
    std::string op; // empty for a single operand
    Operand right;
};

Condition parseCondition(std::string_view text, const std::string &where);
// A variable's value is one operand: 'text', a number or a reference.
Operand parseOperand(std::string_view text, const std::string &where);

} // namespace platform::report::expr
