#pragma once

// The machinery under the fiscal code tables: every enumeration of the national layouts is
// defined once, as a constant table with one row per value in ordinal order (identifier, code,
// description...), and its converters and identifier texts are read from that table.

#include "platform/Text.h"

#include <concepts>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace fiscal
{

// Specialised (through FISCAL_ENUM_IDENTIFIERS) for every enumeration of the code-table modules.
template <typename E> struct EnumIdentifiers;

template <typename E>
concept FiscalEnum = std::is_enum_v<E> && requires(std::size_t ordinal)
{
    {
        EnumIdentifiers<E>::count()
        } -> std::convertible_to<std::size_t>;
    {
        EnumIdentifiers<E>::at(ordinal)
        } -> std::convertible_to<std::string_view>;
};

template <typename E> constexpr std::size_t enumOrdinal(E t) noexcept
{
    return static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(t));
}

// How many values the enumeration has; ordinals run from 0 to enumCount - 1.
template <FiscalEnum E> std::size_t enumCount()
{
    return EnumIdentifiers<E>::count();
}

// The value's identifier as the services write it ("fpDinheiro"); empty for an ordinal that is
// not a value of the enumeration.
template <FiscalEnum E> std::string_view enumIdentifier(E t)
{
    return EnumIdentifiers<E>::at(enumOrdinal(t));
}

// The value whose identifier equals `identifier` (letter case aside); nothing when none does.
template <FiscalEnum E> std::optional<E> enumFromIdentifier(std::string_view identifier)
{
    const std::size_t n = EnumIdentifiers<E>::count();
    for (std::size_t i = 0; i < n; ++i)
        if (platform::sameTextAscii(EnumIdentifiers<E>::at(i), identifier))
            return static_cast<E>(i);
    return std::nullopt;
}

namespace codetable
{

// A code in a table: absent when the value has no code in that direction, which is not the
// same as the empty code (a value may be written or read as the empty text).
using Code = std::optional<std::string_view>;

// The row of most tables: a value, its identifier, the code it is written and read as, and
// the printable description where the enumeration has one. `alsoRead` is a second text that
// reads as the value (the tax regime reads an empty text as the normal regime).
template <typename E> struct CodeRow {
    E value;
    std::string_view identifier;
    Code code = std::nullopt;
    std::string_view description = {};
    Code alsoRead = std::nullopt;
};

// The row of an enumeration that has no code table.
template <typename E> struct NameRow {
    E value;
    std::string_view identifier;
};

template <typename Rows> constexpr bool inOrdinalOrder(const Rows &rows)
{
    std::size_t i = 0;
    for (const auto &row : rows)
        if (enumOrdinal(row.value) != i++)
            return false;
    return true;
}

template <typename Rows> constexpr bool identifiersDistinct(const Rows &rows)
{
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].identifier.empty())
            return false;
        for (std::size_t j = i + 1; j < std::size(rows); ++j)
            if (platform::sameTextAscii(rows[i].identifier, rows[j].identifier))
                return false;
    }
    return true;
}

constexpr bool codeMatches(const Code &code, std::string_view s) noexcept
{
    return code && platform::sameTextAscii(*code, s);
}
constexpr bool codeMatches(std::string_view code, std::string_view s) noexcept
{
    return platform::sameTextAscii(code, s);
}

constexpr std::string_view textOrEmpty(const Code &code) noexcept
{
    return code.value_or(std::string_view{});
}
constexpr std::string_view textOrEmpty(std::string_view text) noexcept
{
    return text;
}

// The row of `t`, or nothing for an ordinal outside the table (rows are in ordinal order).
template <typename Rows, typename E> constexpr const auto *rowOf(const Rows &rows, E t) noexcept
{
    const std::size_t i = enumOrdinal(t);
    return i < std::size(rows) ? &rows[i] : nullptr;
}

// Value to text: the field of `t`'s row; empty when `t` has no row or the row has no such text.
template <typename Rows, typename E, typename Field>
constexpr std::string_view textOf(const Rows &rows, E t, Field field) noexcept
{
    const auto *row = rowOf(rows, t);
    return row ? textOrEmpty(row->*field) : std::string_view{};
}

// Text to value: the last row whose field (or one of the fields) equals `s`, compared whole and
// without regard to letter case; `fallback` with ok false when no row does.
template <typename Rows, typename E, typename... Fields>
constexpr E valueOf(bool &ok, std::string_view s, const Rows &rows, E fallback, Fields... fields) noexcept
{
    E result = fallback;
    ok = false;
    for (const auto &row : rows) {
        if ((codeMatches(row.*fields, s) || ...)) {
            result = row.value;
            ok = true;
        }
    }
    return result;
}

// The converters of a table of CodeRow (or of any row with `code` and `alsoRead`).
template <typename Rows, typename E> std::string codeOf(const Rows &rows, E t)
{
    using Row = std::remove_cvref_t<decltype(rows[0])>;
    return std::string(textOf(rows, t, &Row::code));
}

template <typename Rows, typename E> E valueOfCode(bool &ok, std::string_view s, const Rows &rows, E fallback)
{
    using Row = std::remove_cvref_t<decltype(rows[0])>;
    return valueOf(ok, s, rows, fallback, &Row::code, &Row::alsoRead);
}

template <typename Rows, typename E> std::string descriptionOf(const Rows &rows, E t)
{
    using Row = std::remove_cvref_t<decltype(rows[0])>;
    return std::string(textOf(rows, t, &Row::description));
}

} // namespace codetable
} // namespace fiscal

// A table row whose identifier text is the value's own name: FISCAL_ROW(fpDinheiro, "01", "Dinheiro").
#define FISCAL_ROW(value, ...)                                                                               \
    {                                                                                                        \
        value, #value __VA_OPT__(, ) __VA_ARGS__                                                             \
    }

// Declares, inside namespace fiscal, the identifier list of an enumeration.
#define FISCAL_ENUM_IDENTIFIERS(E)                                                                           \
    template <> struct EnumIdentifiers<E> {                                                                  \
        static std::size_t count() noexcept;                                                                 \
        static std::string_view at(std::size_t ordinal) noexcept;                                            \
    }

// Defines, inside namespace fiscal, the identifier list of an enumeration from its table, and
// checks at compile time that the table holds every value once, in ordinal order, up to `last`.
#define FISCAL_DEFINE_IDENTIFIERS(E, rows, last)                                                             \
    static_assert(std::size(rows) == ::fiscal::enumOrdinal(last) + 1, #rows " must end with " #last);        \
    static_assert(::fiscal::codetable::inOrdinalOrder(rows), #rows " must list " #E " in ordinal order");    \
    static_assert(::fiscal::codetable::identifiersDistinct(rows), #rows " repeats an identifier");           \
    std::size_t EnumIdentifiers<E>::count() noexcept                                                         \
    {                                                                                                        \
        return std::size(rows);                                                                              \
    }                                                                                                        \
    std::string_view EnumIdentifiers<E>::at(std::size_t ordinal) noexcept                                    \
    {                                                                                                        \
        return ordinal < std::size(rows) ? rows[ordinal].identifier : std::string_view{};                    \
    }
