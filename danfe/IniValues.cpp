/*
 * Stores integers and Booleans as decimal text through the INI's string writer and reads them back
 * leniently, falling back to the default. A secret is kept as Base64 of its text, scrambled first
 * when a key is given.
 */
#include "danfe/IniValues.h"

#include "fiscal/FisUtil.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

namespace danfe::IniValues
{

void writeInteger(platform::IniFile &ini, std::string_view section, std::string_view key, long long value)
{
    ini.writeString(section, key, platform::intToStr(value));
}

long long readInteger(const platform::IniFile &ini, std::string_view section, std::string_view key,
                      long long defaultValue)
{
    std::int64_t value = 0;
    // Surrounding blanks are trimmed, so " 42 " reads as 42. A missing key, an empty value or text
    // such as "abc" returns the default.
    if (!platform::tryStrToInt64(platform::trim(ini.readString(section, key, "")), value))
        return defaultValue;
    return value;
}

void writeBool(platform::IniFile &ini, std::string_view section, std::string_view key, bool value)
{
    ini.writeString(section, key, value ? "1" : "0");
}

bool readBool(const platform::IniFile &ini, std::string_view section, std::string_view key, bool defaultValue)
{
    // Any non-zero integer, such as "2", reads as true.
    return readInteger(ini, section, key, defaultValue ? 1 : 0) != 0;
}

std::string encodeSecret(std::string_view plain, std::string_view key)
{
    return platform::base64Encode(key.empty() ? std::string(plain) : fiscal::FisUtil::StrCrypt(plain, key));
}

std::string decodeSecret(std::string_view stored, std::string_view key)
{
    const std::string bytes = platform::base64Decode(stored);
    // Decoding reverses the order of encoding: Base64 first, then StrCrypt under the same key.
    return key.empty() ? bytes : fiscal::FisUtil::StrCrypt(bytes, key);
}

} // namespace danfe::IniValues
