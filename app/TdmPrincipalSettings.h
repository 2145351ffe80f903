#pragma once

#include "app/MessageBoxes.h"

#include <string>
#include <string_view>

namespace app {

// The settings half of the main data module: what "Config.ini" beside the executable holds, the
// mode of the run, the two message boxes every window uses and the password hash. The data
// module's connection and tables build on it.
class TdmPrincipalSettings {
public:
    TdmPrincipalSettings() = default;
    virtual ~TdmPrincipalSettings() = default;
    TdmPrincipalSettings(const TdmPrincipalSettings &) = delete;
    TdmPrincipalSettings &operator=(const TdmPrincipalSettings &) = delete;

    // "Config.ini" in the executable's folder.
    static std::string configPath();

    // Reads "Config.ini" into the fields, points the data-service connection at "Host" and
    // probes it. False, with nothing changed, when there is no such file. Raises
    // platform::Exception naming the file when it exists but cannot be read.
    bool GetConfig();

    // An information box captioned "Aviso...".
    void Aviso(const std::string &texto) const;
    // A Yes/No question captioned "Confirmação"; true only for Yes. Enter answers `padrao`.
    bool Confirma(const std::string &texto, MessageBoxes::Answer padrao = MessageBoxes::Answer::Yes) const;
    // The MD5 of the text's characters as ASCII bytes (a character outside ASCII counts as
    // "?"), as 32 upper-case hexadecimal digits: the form the data service stores passwords in.
    static std::string MD5(std::string_view texto);

    // The store's database name for a "Store" value: lower-cased (ASCII letters) and mapped.
    static std::string storeDatabase(std::string_view store);
    // The data service's address for a host; the port plays no part in it.
    static std::string dataServiceUrl(std::string_view host);

    // Used when "Config.ini" has no "Host": the maker's data server.
    static constexpr const char *kDefaultHost = "dados.kelvora.com.br";

    std::string FHost;
    std::string FPort;
    std::string FHostDFe;
    std::string FPortDFe;
    std::string FPrinter;
    std::string FTEF;
    std::string FUser;
    std::string FCustomer;
    std::string FPassword;
    std::string FEnterprise;
    bool FOnLine = false;
    // A CA bundle to trust besides the system's for the data service (key "CAFile", optional).
    std::string FCAFile;

    // Whether the data-service connection is up (the last probe succeeded).
    virtual bool dataServiceConnected() const { return false; }

protected:
    // Gives the connection its address and probes the service; the outcome is read later
    // through dataServiceConnected().
    virtual void connectDataService(const std::string &url) { (void)url; }
};

} // namespace app
