/*
 * Reads the till's settings from the "Default" section of the INI file beside the executable, then
 * connects the data service; it also supplies the message boxes and the password hash the windows
 * use. GetConfig fills every field before it calls connectDataService, a virtual hook that
 * subclasses override to use those fields, so the fields must be set first.
 */
#include "app/TdmPrincipalSettings.h"

#include "app/emission/ExecutableFolder.h"
#include "app/MessageBoxes.h"
#include "platform/Crypto.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

#include <filesystem>
#include <system_error>

namespace app {

namespace {

// Every key GetConfig reads lives in this one section.
constexpr const char *kSection = "Default";

} // namespace

std::string TdmPrincipalSettings::configPath()
{
    return executableFolder() + "Config.ini";
}

std::string TdmPrincipalSettings::storeDatabase(std::string_view store)
{
    // A name outside the mapping is returned lower-cased as it is; an empty "Store" gives an empty
    // name.
    std::string name = platform::asciiLower(store);
    if (name == "kelvora")
        name = "lojanova";
    if (name == "valdoraq")
        name = "valdora";
    // The cedilla is no ASCII letter: only a name spelt with the upper-case "Ç" matches here.
    if (platform::asciiUpper(name) == "MORIÇAVA")
        name = "moricava";
    return name;
}

std::string TdmPrincipalSettings::dataServiceUrl(std::string_view host)
{
    return "https://" + std::string(host) + "/corvale/v2/kelvora";
}

bool TdmPrincipalSettings::GetConfig()
{
    const std::string path = configPath();
    // The error_code overload does not throw, so a path that cannot be inspected counts as no file
    // and gives false.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;

    platform::IniFile ini;
    try {
        ini = platform::IniFile::load(path);
    } catch (const platform::Exception &e) {
        // The reader's own message follows the explanation after a carriage return, as the
        // module's other messages do.
        throw platform::Exception(std::string("O arquivo de configurações não pôde ser lido.\r") + e.what());
    }
    FHost = ini.readString(kSection, "Host", kDefaultHost);
    FPort = ini.readString(kSection, "Port", "4300");
    FTEF = ini.readString(kSection, "TEF", "NÃO INTEGRADO");
    FPrinter = ini.readString(kSection, "Printer", "");
    FCustomer = ini.readString(kSection, "Customer", "");
    FEnterprise = storeDatabase(ini.readString(kSection, "Store", ""));
    FUser = platform::asciiLower(ini.readString(kSection, "User", ""));
    FPassword = ini.readString(kSection, "Password", "");
    FHostDFe = ini.readString(kSection, "HostDFe", "");
    FPortDFe = ini.readString(kSection, "PortDFe", "");
    FCAFile = ini.readString(kSection, "CAFile", "");

    // Connecting comes last because the connection hook reads FCAFile, which is read just above.
    connectDataService(dataServiceUrl(FHost));
    return true;
}

void TdmPrincipalSettings::Aviso(const std::string &texto) const
{
    messageBoxes().information(texto);
}

bool TdmPrincipalSettings::Confirma(const std::string &texto, MessageBoxes::Answer padrao) const
{
    return messageBoxes().question(texto, padrao);
}

std::string TdmPrincipalSettings::MD5(std::string_view texto)
{
    // Each character becomes one byte; one that needs two UTF-16 units (beyond U+FFFF) becomes
    // two question marks, as the conversion from UTF-16 to ASCII made it.
    std::string ascii;
    ascii.reserve(texto.size());
    for (const char c : texto) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            ascii += c;
        else if (byte >= 0xF0)
            ascii += "??";
        else if (byte >= 0xC0)
            ascii += '?';
        // continuation bytes belong to the character already counted
    }
    return platform::asciiUpper(platform::md5Hex(ascii));
}

} // namespace app
