/*
 * Tests for the platform text helpers: 1-based copy and search, trimming, ASCII-only case folding,
 * fixed-width digit reading, single-pass replacement, UTF-8 counting, cutting, padding and
 * validation, and integer parsing. Most tests are table-driven and stream each case's inputs into
 * the failure message, so a failing row identifies itself. Every test is independent and uses only
 * literals.
 */
#include "platform/Text.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace platform;

// copy counts from one. Index 4 with count 100 stops at the end and gives "def". Index 7 is past
// the end and gives "". Indexes 0 and -5 act as 1. A count of zero or less gives "".
TEST(Text, CopyAndPosCountFromOneAndNeverReadPastTheEnd)
{
    struct Case {
        const char *s;
        std::ptrdiff_t index, count;
        const char *expected;
    } cases[] = {
        {"abcdef", 1, 3, "abc"}, {"abcdef", 4, 100, "def"}, {"abcdef", 7, 1, ""},  {"abcdef", 0, 2, "ab"},
        {"abcdef", -5, 2, "ab"}, {"abcdef", 2, 0, ""},      {"abcdef", 2, -1, ""}, {"", 1, 1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(copy(c.s, c.index, c.count), c.expected) << c.s << " " << c.index << " " << c.count;
    // copyFrom is also 1-based, so 3 starts at "c" and runs to the end.
    EXPECT_EQ(copyFrom("abcdef", 3), "cdef");

    // pos returns a 1-based position and 0 when nothing is found, so 0 never means the first
    // character.
    EXPECT_EQ(pos("cd", "abcdcd"), 3);
    // The third argument is a 1-based start. Starting at 4 skips the "cd" at 3 and finds the one
    // at 5.
    EXPECT_EQ(pos("cd", "abcdcd", 4), 5);
    EXPECT_EQ(pos("x", "abc"), 0);
    // An empty needle reports 0 rather than matching at 1.
    EXPECT_EQ(pos("", "abc"), 0);
    // A start of 0 or one past the text is not clamped; both report 0.
    EXPECT_EQ(pos("a", "abc", 0), 0);
    EXPECT_EQ(pos("a", "abc", 9), 0);
    // posLast returns the 1-based start of the last occurrence.
    EXPECT_EQ(posLast("cd", "abcdcd"), 5);
    EXPECT_EQ(posLast("x", "abc"), 0);
}

TEST(Text, TrimStripsEveryControlCharacterAndBlankButNotAccentedText)
{
    // Tab, CR, LF, space and the control bytes 0x01 and 0x1F are stripped at both ends. The inner
    // space and the multibyte "á" stay.
    EXPECT_EQ(trim("\t\r\n  á b \x01\x1F"), "á b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trimLeft("  a "), "a ");
    EXPECT_EQ(trimRight("  a \n"), "  a");
    // U+00A0 (no-break space) is above the blank and stays.
    EXPECT_EQ(trim("\xC2\xA0x"), "\xC2\xA0x");
}

TEST(Text, AsciiCaseFoldingLeavesAccentedLettersAlone)
{
    // Only ASCII a-z and A-Z change. The bytes of "ç" and "ã" pass through untouched, so "ação"
    // becomes "AçãO".
    EXPECT_EQ(asciiUpper("ação abc"), "AçãO ABC");
    EXPECT_EQ(asciiLower("AÇÃO ABC"), "aÇÃo abc");
    EXPECT_TRUE(sameTextAscii("Encoding", "ENCODING"));
    EXPECT_FALSE(sameTextAscii("a", "ab"));
    // The comparison is ASCII-only, so accented letters that differ only in case still count as
    // different.
    EXPECT_FALSE(sameTextAscii("ação", "AÇÃO"));
    // This compiles only if sameTextAscii is constexpr.
    static_assert(sameTextAscii("fpDinheiro", "FPDINHEIRO"), "the code tables compare at compile time");
}

TEST(Text, FixedDigitRunsAndHexDigits)
{
    struct Case {
        const char *text;
        std::size_t at, n;
        bool ok;
        int value;
        std::size_t after;
    };
    // at is a 0-based start, n the exact digit count, and after the expected index once the call
    // returns. "2024-5" at 5 has one digit before the end, so it fails and leaves i at 5. A
    // non-digit inside the run also fails and leaves i unmoved. n = 0 succeeds without moving.
    for (const Case &c :
         {Case{"2024-05", 0, 4, true, 2024, 4}, Case{"2024-05", 5, 2, true, 5, 7},
          Case{"2024-5", 5, 2, false, 0, 5}, Case{"20a4", 0, 4, false, 0, 0}, Case{"", 0, 0, true, 0, 0}}) {
        std::size_t i = c.at;
        // v starts at -1, so a success has to overwrite it. On failure its value is not checked.
        int v = -1;
        EXPECT_EQ(readDigits(c.text, i, c.n, v), c.ok) << c.text << " at " << c.at;
        EXPECT_EQ(i, c.after) << c.text << " at " << c.at;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Both letter cases are accepted. Any non-hex character, including '/' just below '0', gives
    // -1.
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('9'), 9);
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    EXPECT_EQ(hexDigitValue('g'), -1);
    EXPECT_EQ(hexDigitValue('/'), -1);
}

TEST(Text, ReplaceAllDoesNotRescanReplacedText)
{
    // Inserted text is not searched again. Each of the three "a" becomes "aa" once, giving six,
    // and the loop always ends.
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
    // One pass only: the "&" produced from "&amp;" does not join with "lt;" into anything further.
    EXPECT_EQ(replaceAll("&amp;lt;", "&amp;", "&"), "&lt;");
    // An empty pattern leaves the input as it is.
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

TEST(Text, CodePointCountingCuttingAndPaddingKeepSequencesWhole)
{
    // Code points are counted, not bytes: "ã" and "€" are one character each, giving 11 for 14
    // bytes.
    EXPECT_EQ(utf8Length("São Paulo €"), 11u);
    EXPECT_EQ(utf8Left("Ação", 2), "Aç");
    EXPECT_EQ(utf8Left("€€€", 1), "€");
    EXPECT_EQ(utf8Left("ab", 5), "ab");
    // Positions are 1-based code points. P ã o, space, d e, space puts "a" at 8, and three
    // characters give "açú".
    EXPECT_EQ(utf8Copy("Pão de açúcar", 8, 3), "açú");
    // Width is in code points: one "ã" plus two fill characters makes 3.
    EXPECT_EQ(utf8PadLeft("ã", 3, "0"), "00ã");
    EXPECT_EQ(utf8PadRight("ã", 3), "ã  ");
    // Padding also cuts text longer than the width, keeping whole sequences.
    EXPECT_EQ(utf8PadLeft("ééééé", 3, "0"), "ééé");
    EXPECT_EQ(utf8PadRight("ééééé", 2, " "), "éé");
}

TEST(Text, Utf8ValidityRejectsMalformedSequences)
{
    struct Case {
        const char *bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"ação €", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xE9", false},
        {"\xC3", false},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"a\x80"
         "b",
         false},
        {"\xEF\xBF\xBD", true},
    };
    // Each case is one byte string and whether it must be accepted whole. A single bad sequence
    // anywhere, like the stray byte between "a" and "b", rejects it.
    for (const auto &c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
    // A malformed byte counts as one character and never makes a cut run past the end.
    EXPECT_EQ(utf8Length("a\xE9"
                         "b"),
              3u);
    // A truncated sequence at the end comes back as it is; the cut never reads past the
    // terminator.
    EXPECT_EQ(utf8Left("\xE2\x82", 5), "\xE2\x82");
}

// Leading blanks and a + or - sign are allowed. Trailing blanks, decimals, a bare sign and a
// doubled sign are rejected. "$" and "0x" mark hex. The limits are exact: INT64_MAX passes, one
// more fails, and INT64_MIN passes.
TEST(Text, IntegersReadAsTheRuntimeReadsThem)
{
    struct Case {
        const char *text;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {"42", true, 42},
        {"  -7", true, -7},
        {"+8", true, 8},
        {"$1F", true, 31},
        {"0x10", true, 16},
        {"", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"-", false, 0},
        {"--1", false, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"-9223372036854775808", true, INT64_MIN},
    };
    for (const auto &c : cases) {
        // v is reset for each case and compared only when parsing succeeds.
        std::int64_t v = 0;
        EXPECT_EQ(tryStrToInt64(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int small = 0;
    // 3000000000 fits in 64 bits but not in int, so the narrower parser must reject it.
    EXPECT_FALSE(tryStrToInt("3000000000", small));
    EXPECT_EQ(strToIntDef("x", 9), 9);
    // The throwing form reports bad text as EConvertError, while strToIntDef returns the default
    // instead.
    EXPECT_THROW(strToInt("1a"), EConvertError);
    EXPECT_EQ(intToStr(-120), "-120");
}
