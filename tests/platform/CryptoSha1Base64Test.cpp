/*
 * Checks sha1 against fixed 20-byte digests, one of them over a zero byte, and checks that
 * base64Decode undoes base64Encode, skips CR LF, takes input with its padding left off and raises
 * EConvertError on each malformed input listed.
 */
#include "platform/Crypto.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace platform;

namespace
{

std::string hex(const std::string &bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

} // namespace

TEST(Sha1, KnownDigests)
{
    struct Case {
        // A std::string, so the case holding a zero byte keeps both its bytes.
        std::string in;
        const char *digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {std::string("\0\xff", 2), "aa3e5dcdd77b153f2e59bd0d8794fde33cb4e486"},
    };
    for (const Case &c : cases) {
        const std::string d = sha1(c.in);
        EXPECT_EQ(d.size(), 20u);
        EXPECT_EQ(hex(d), c.digest) << c.in;
    }
}

TEST(Base64, DecodeReversesEncodeAndRejectsWhatNoEncoderWrites)
{
    for (const std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\x01\x80\xff senha"})
        EXPECT_EQ(base64Decode(base64Encode(s)), s) << s;
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(base64Decode("Zm8"), "fo");
    // A character outside the alphabet, a final group of one character, "=" before data and
    // padding other than the group needs must all raise.
    for (const char *bad : {"Zm9v!", "Z", "Zm9vY", "Zm=9v", "Zm9v===", "Zg=", "Zg==="})
        EXPECT_THROW(base64Decode(bad), EConvertError) << bad;
}
