#pragma once

#include "tests/support/PlatformSim.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Keys of section "Default" of a "Config.ini", in the order they are written.
using ConfigKeys = std::vector<std::pair<std::string, std::string>>;

// A temporary folder that stands for the executable's folder, removed with the object.
// By default it holds a "Config.ini" that points the program at the simulator.
class TempExeDir {
public:
    // A folder with the simulator's "Config.ini" (configFor(sim)).
    explicit TempExeDir(const PlatformSim& sim = PlatformSim::shared());
    // A folder with exactly these keys in "Config.ini".
    explicit TempExeDir(const ConfigKeys& keys);
    // An empty folder: no "Config.ini" at all.
    static TempExeDir empty();

    TempExeDir(const TempExeDir&) = delete;
    TempExeDir& operator=(const TempExeDir&) = delete;
    TempExeDir(TempExeDir&& other) noexcept;
    ~TempExeDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path configFile() const { return path_ / "Config.ini"; }

    // Rewrites "Config.ini" with these keys (UTF-8, section "Default").
    void writeConfig(const ConfigKeys& keys) const;

    // Host = host:data port (no scheme), Port = PortDFe = the fiscal-document service's port
    // (the emission job goes to "Port"), HostDFe = host, CAFile = the simulator's CA, Store =
    // the seed's store, Customer = the seed's walk-in customer code, TEF "NÃO INTEGRADO".
    static ConfigKeys configFor(const PlatformSim& sim);
    // Replaces the value of a key in the list (appends it when missing).
    static ConfigKeys with(ConfigKeys keys, const std::string& key, const std::string& value);
    // Drops a key from the list.
    static ConfigKeys without(ConfigKeys keys, const std::string& key);

private:
    struct NoConfig {};
    explicit TempExeDir(NoConfig);
    std::filesystem::path path_;
};

} // namespace testsupport
