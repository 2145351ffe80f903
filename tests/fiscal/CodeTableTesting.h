#pragma once

// Helpers for the code-table tests: a converter call as a row of a table of cases, and the
// round trip over every value of an enumeration.

#include "fiscal/CodeTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace fiscal::testing
{

// What a code-to-value converter gave: the value by identifier, and the flag.
struct Reading {
    std::string identifier;
    bool ok;
    bool operator==(const Reading &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Reading &r)
{
    return os << r.identifier << (r.ok ? " (ok)" : " (not ok)");
}

// The flag starts true so that a converter that forgets to clear it on a miss is caught.
template <auto StrTo> Reading read(std::string_view s)
{
    bool ok = true;
    const auto value = StrTo(ok, s);
    return {std::string(enumIdentifier(value)), ok};
}

struct ReadCase {
    const char *converter;
    std::function<Reading(std::string_view)> convert;
    std::string_view text;
    Reading expected;
};

inline void expectReadings(std::initializer_list<ReadCase> cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(c.convert(c.text), c.expected) << c.converter << "(\"" << c.text << "\")";
}

struct TextCase {
    const char *call;
    std::function<std::string()> text;
    std::string_view expected;
};

inline void expectTexts(std::initializer_list<TextCase> cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(c.text(), c.expected) << c.call;
}

// Every value writes a code that reads back as the same value, except the values named in
// `sharedCodes`, whose code another value also writes (or which have no code that reads back).
template <FiscalEnum E, typename ToStr, typename StrTo>
void expectRoundTrips(ToStr toStr, StrTo strTo, std::initializer_list<std::string_view> sharedCodes = {})
{
    for (const auto name : sharedCodes)
        EXPECT_TRUE(enumFromIdentifier<E>(name).has_value()) << "no value named " << name;
    ASSERT_GT(enumCount<E>(), 0u);
    for (std::size_t i = 0; i < enumCount<E>(); ++i) {
        const auto value = static_cast<E>(i);
        const auto name = enumIdentifier(value);
        bool excluded = false;
        for (const auto shared : sharedCodes)
            excluded = excluded || shared == name;
        if (excluded)
            continue;
        const std::string code = toStr(value);
        bool ok = false;
        const E back = strTo(ok, code);
        EXPECT_TRUE(ok) << name << " writes \"" << code << "\", which does not read back";
        EXPECT_EQ(enumIdentifier(back), name) << "\"" << code << "\"";
    }
}

// Every value's identifier finds the value again; an ordinal past the enumeration has none.
template <FiscalEnum E> void expectIdentifiersRoundTrip()
{
    const std::size_t n = enumCount<E>();
    for (std::size_t i = 0; i < n; ++i) {
        const auto value = static_cast<E>(i);
        const auto found = enumFromIdentifier<E>(enumIdentifier(value));
        ASSERT_TRUE(found.has_value()) << enumIdentifier(value);
        EXPECT_EQ(*found, value);
    }
    EXPECT_EQ(enumIdentifier(static_cast<E>(n)), "");
}

} // namespace fiscal::testing
