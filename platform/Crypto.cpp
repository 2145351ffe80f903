/*
 * Wraps OpenSSL digests and random bytes and converts bytes to and from text. MD5 comes back as
 * lowercase hex through hexText and SHA-1 as raw bytes. Base64 is encoded by EVP_EncodeBlock and
 * decoded by a hand-written reader that skips blanks and refuses malformed text with
 * EConvertError. A failing OpenSSL call becomes platform::Exception.
 */
#include "platform/Crypto.h"

#include "platform/Exception.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform
{

std::string md5Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw Exception("Falha ao calcular o MD5");
    return hexText(std::string_view(reinterpret_cast<const char *>(digest), length));
}

// Each byte becomes two lowercase digits, high nibble first: 0xA7 gives "a7". An empty input gives
// an empty text.
std::string hexText(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    // RAND_bytes takes an int length, hence the cast. A count of zero skips the call and returns
    // an empty string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1)
        throw Exception("Falha ao obter bytes aleatórios do sistema");
    return out;
}

std::string sha1(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        throw Exception("Falha ao calcular o SHA-1");
    return std::string(reinterpret_cast<const char *>(digest), length);
}

std::string base64Encode(std::string_view bytes)
{
    // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes plus a terminating
    // NUL, hence the extra byte. Its return value, the length without the NUL, trims the result: 5
    // bytes give 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string base64Decode(std::string_view text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    // buffer gathers 6 bits per symbol, and a byte comes out whenever 8 or more are pending; bits
    // counts those not yet out. Tracing "TWE=": 'M' comes out after W, 'a' after E, and 2 bits are
    // left over.
    unsigned int buffer = 0;
    int bits = 0;
    std::size_t symbols = 0;
    // Padding only counts in the final check: "TWE" and "TWE=" are taken, but "TWE==" is refused
    // because 3 symbols plus 2 signs is not a multiple of 4.
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = value(c);
        // A symbol after any '=' is refused, so padding may only end the text.
        if (v < 0 || padding > 0)
            throw EConvertError("Texto Base64 inválido");
        buffer = (buffer << 6) | static_cast<unsigned int>(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // One symbol left over carries less than a byte: no encoder writes that.
    if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0))
        throw EConvertError("Texto Base64 inválido");
    return out;
}

} // namespace platform
