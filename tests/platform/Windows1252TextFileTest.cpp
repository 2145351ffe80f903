/*
 * Tests the Windows-1252 code page conversion and the text file loader. The loader picks an
 * encoding from a byte order mark, else from UTF-8 validity, and always returns UTF-8. The
 * conversion tests check a full round trip of every byte and fixed character pairs. The file tests
 * decode byte strings in memory, then load a real temporary file and check that a missing file's
 * error names its path.
 */
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "platform/Windows1252.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace platform;

TEST(Windows1252, AllBytesSurviveARoundTrip)
{
    // All 256 byte values in order. 256 code points on the way out means each byte maps to exactly
    // one character, and equality on the way back means no two bytes share one.
    ByteText all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = windows1252ToUtf8(all);
    EXPECT_TRUE(isValidUtf8(utf8));
    EXPECT_EQ(utf8Length(utf8), 256u);
    EXPECT_EQ(utf8ToWindows1252(utf8), all);
}

TEST(Windows1252, KnownCharactersMapBothWays)
{
    struct Case {
        unsigned char byte;
        const char *utf8;
    } cases[] = {
        {0x80, "€"}, {0x8A, "Š"}, {0x93, "“"}, {0x99, "™"},
        {0xC7, "Ç"}, {0xE3, "ã"}, {0xFF, "ÿ"}, {0x41, "A"},
    };
    // Each pair is checked in both directions: a byte to UTF-8, and UTF-8 back to a one-byte
    // string.
    for (const auto &c : cases) {
        EXPECT_EQ(windows1252Char(c.byte), c.utf8);
        EXPECT_EQ(utf8ToWindows1252(c.utf8), ByteText(1, static_cast<char>(c.byte)));
    }
    // Characters outside the code page and malformed bytes become the replacement.
    EXPECT_EQ(utf8ToWindows1252("aő€\xE9z"), "a?\x80?z");
    // The second argument replaces the default '?' for characters with no byte.
    EXPECT_EQ(utf8ToWindows1252("ő", '_'), "_");
}

TEST(TextFile, ByteOrderMarkOrValidityDecidesTheEncoding)
{
    // A BOM selects UTF-8, UTF-16LE or UTF-16BE and is dropped from the result. Without one, valid
    // UTF-8 is kept and anything else is read as Windows-1252. In UTF-16, a surrogate pair joins
    // into one four-byte character. A lone surrogate and a trailing odd byte each become the
    // replacement character.
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"utf8 bom",
         std::string("\xEF\xBB\xBF"
                     "ação"),
         "ação"},
        {"utf8 plain", "ação €", "ação €"},
        {"windows-1252", std::string("a\xE7\xE3o \x80"), "ação €"},
        {"utf16le",
         std::string("\xFF\xFE"
                     "a\0\xE7\0\xAC\x20",
                     8),
         "aç€"},
        {"utf16be", std::string("\xFE\xFF\0a\0\xE7\x20\xAC", 8), "aç€"},
        {"utf16le surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {"utf16le lone surrogate and odd byte",
         std::string("\xFF\xFE\x3D\xD8"
                     "a\0x",
                     7),
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeTextBytes(c.bytes), c.text) << c.name;
}

TEST(TextFile, LoadsAFileAndNamesAMissingOne)
{
    // The process id keeps concurrent runs from sharing the directory.
    const auto dir = std::filesystem::temp_directory_path() / ("pdv-textfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "x.txt").string();
    {
        std::ofstream f(path, std::ios::binary);
        // Written in binary with the single Windows-1252 byte 0xE7 and no BOM, so the loader has
        // to fall back to the code page.
        f << "Pre\xE7o";
    }
    EXPECT_EQ(loadTextFile(path), "Preço");
    // readFileBytes returns the raw bytes, unlike loadTextFile which decodes them.
    EXPECT_EQ(readFileBytes(path), "Pre\xE7o");
    // Removing the directory makes the same path missing, and the error text must contain that
    // path.
    std::filesystem::remove_all(dir);
    try {
        loadTextFile(path);
        FAIL() << "no error for a missing file";
    } catch (const Exception &e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}
