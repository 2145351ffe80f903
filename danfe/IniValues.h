#pragma once

#include "platform/IniFile.h"

#include <string>
#include <string_view>

// Integers and Booleans in the settings' INI documents, written and read the way the profile
// functions of the original platform did: Booleans as "1" and "0", a value that is no integer
// read as the default.
namespace danfe::IniValues
{

void writeInteger(platform::IniFile &ini, std::string_view section, std::string_view key, long long value);
long long readInteger(const platform::IniFile &ini, std::string_view section, std::string_view key,
                      long long defaultValue);
void writeBool(platform::IniFile &ini, std::string_view section, std::string_view key, bool value);
bool readBool(const platform::IniFile &ini, std::string_view section, std::string_view key,
              bool defaultValue);

// An enumeration is stored as its ordinal; an ordinal that names no value keeps `current`.
template <typename E>
E readEnum(const platform::IniFile &ini, std::string_view section, std::string_view key, E current, E last)
{
    const long long ordinal = readInteger(ini, section, key, static_cast<long long>(current));
    if (ordinal < 0 || ordinal > static_cast<long long>(last))
        return current;
    return static_cast<E>(ordinal);
}

// A secret as the INI holds it: scrambled under `key` when it is not empty, then Base64.
std::string encodeSecret(std::string_view plain, std::string_view key);
// The reverse; raises platform::EConvertError for a text that is not Base64.
std::string decodeSecret(std::string_view stored, std::string_view key);

} // namespace danfe::IniValues
