/*
 * Pins the platform checksum to fixed digests and checks that ChecksumStream, fed the same bytes
 * split in any way through add, ends on the digest one call to checksum gives. Digests are
 * compared as lowercase hex text.
 */
#include "platform/Checksum.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

using namespace platform;

namespace
{

std::string hex(const std::string &bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned char so bytes above 0x7F shift to 8..15 rather than to a negative index.
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

} // namespace

// The offline copies written today must check on any machine and in any later version: the
// checksum is the 128-bit XXH3 in its canonical (big-endian) bytes.
TEST(Checksum, KnownDigests)
{
    struct Case {
        const char *in;
        const char *digest;
    } cases[] = {
        {"", "99aa06d3014798d86001c324468d497f"},
        {"abc", "06b05ab6733a618578af5f94892f3950"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(checksum(c.in).size(), ChecksumBytes);
        EXPECT_EQ(hex(checksum(c.in)), c.digest) << c.in;
    }
}

TEST(Checksum, TakenInPiecesItIsTheChecksumOfTheWhole)
{
    std::string bytes(5000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 % 251);
    // Sizes that do not divide 5000 end on a short piece: 7 leaves 2 bytes last, 240 leaves 200
    // and 1024 leaves 904, while the last size feeds everything at once.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{240}, std::size_t{1024},
                                    bytes.size()}) {
        ChecksumStream sum;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            sum.add(std::string_view(bytes).substr(at, piece));
        EXPECT_EQ(sum.digest(), checksum(bytes)) << piece;
    }
    EXPECT_EQ(ChecksumStream().digest(), checksum(""));
}
