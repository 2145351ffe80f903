/*
 * Reads a file whole and turns its bytes into UTF-8 text. decodeTextBytes picks the encoding from
 * a leading byte-order mark, otherwise keeps valid UTF-8 as it is or converts it from
 * Windows-1252; both UTF-16 branches go through decodeUtf16.
 */
#include "platform/TextFile.h"

#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Windows1252.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

namespace {

std::string decodeUtf16(std::string_view bytes, bool bigEndian)
{
    const auto unit = [&](std::size_t k) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[k]);
        const auto b = static_cast<unsigned char>(bytes[k + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string r;
    std::size_t k = 0;
    while (k + 1 < bytes.size()) {
        char32_t u = unit(k);
        k += 2;
        // A high surrogate joins only a following low one: D83D then DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600; an unpaired one becomes U+FFFD and the next unit is read on its
        // own.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < bytes.size()) {
                const char32_t low = unit(k);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    k += 2;
                    r += utf8Encode(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            u = U'\uFFFD';
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            u = U'\uFFFD';
        }
        r += utf8Encode(u);
    }
    // An odd byte left at the end becomes U+FFFD.
    if (k < bytes.size())
        r += utf8Encode(U'\uFFFD');
    return r;
}

} // namespace

std::string decodeTextBytes(std::string_view bytes)
{
    // The marks are checked first, since the UTF-16 marks are not valid UTF-8 and would otherwise
    // fall through to Windows-1252.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return decodeUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return decodeUtf16(bytes.substr(2), true);
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return windows1252ToUtf8(bytes);
}

std::string readFileBytes(const std::string &path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        throw Exception("Não foi possível abrir o arquivo \"" + path + "\": " + std::strerror(errno));
    std::string data;
    char buf[65536];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        data.append(buf, n);
        // A short read means end of file or an error; ferror below tells the two apart.
        if (n < sizeof buf)
            break;
    }
    if (std::ferror(f.get()))
        throw Exception("Erro ao ler o arquivo \"" + path + "\"");
    return data;
}

std::string loadTextFile(const std::string &path)
{
    return decodeTextBytes(readFileBytes(path));
}

} // namespace platform
