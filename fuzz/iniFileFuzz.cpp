// Feeds arbitrary bytes to the settings-file reader as "Config.ini" reaches it, then writes the
// keys the program writes and checks that nothing is lost on the way: a value written reads
// back, and the text written reads back to the same document.

#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    platform::IniFile ini = platform::IniFile::fromText(platform::decodeTextBytes(bytes));

    for (const std::string &section : ini.sections())
        for (const std::string &key : ini.keys(section))
            (void)ini.readString(section, key, "");
    (void)ini.readString("Default", "Host", "padrão");
    (void)ini.sectionExists("Default");

    // Names and values taken from the input too, so the refusals are exercised as well.
    const std::string_view half = bytes.substr(0, bytes.size() / 2);
    try {
        ini.writeString("Default", half, "valor");
    } catch (const platform::Exception &) {
    }
    try {
        ini.writeString(half, "Chave", bytes.substr(bytes.size() / 2));
    } catch (const platform::Exception &) {
    }

    ini.writeString("Default", "User", "caixa");
    ini.writeString("Default", "Password", "81DC9BDB52D04DC20036DBD8313ED055");
    if (ini.readString("Default", "User", "") != "caixa")
        __builtin_trap();

    const std::string text = ini.text();
    const platform::IniFile again = platform::IniFile::fromText(text);
    if (again.text() != text || again.readString("Default", "Password", "") != "81DC9BDB52D04DC20036DBD8313ED055")
        __builtin_trap();
    return 0;
}
