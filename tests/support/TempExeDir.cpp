/*
 * Gives each test its own executable folder. A unique directory is made under the system temp
 * path, and a "Config.ini" with a "[Default]" section is written there. The private NoConfig
 * constructor only creates the folder, and the public constructors delegate to it before writing
 * keys. Destruction removes the tree; a move clears the source's path, so only one object deletes
 * the folder. with and without edit copies of a key list.
 */
#include "tests/support/TempExeDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

std::filesystem::path makeTempDir() {
    // mkdtemp replaces the trailing XXXXXX in place inside pattern's buffer and creates the
    // directory with mode 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "pdv-exe-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

} // namespace

TempExeDir::TempExeDir(NoConfig) : path_(makeTempDir()) {}

TempExeDir::TempExeDir(const PlatformSim& sim) : TempExeDir(NoConfig{}) {
    writeConfig(configFor(sim));
}

TempExeDir::TempExeDir(const ConfigKeys& keys) : TempExeDir(NoConfig{}) {
    writeConfig(keys);
}

TempExeDir TempExeDir::empty() {
    return TempExeDir(NoConfig{});
}

TempExeDir::TempExeDir(TempExeDir&& other) noexcept : path_(std::move(other.path_)) {
    // An empty path makes the moved-from destructor skip removal.
    other.path_.clear();
}

TempExeDir::~TempExeDir() {
    if (!path_.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
}

void TempExeDir::writeConfig(const ConfigKeys& keys) const {
    // Binary mode keeps "\n" line endings as written, and trunc drops any earlier content.
    std::ofstream out(configFile(), std::ios::binary | std::ios::trunc);
    out << "[Default]\n";
    for (const auto& [key, value] : keys) out << key << '=' << value << "\n";
    // The stream state is checked after all writes, so a failure at any step shows up here.
    if (!out) throw std::runtime_error("cannot write " + configFile().string());
}

ConfigKeys TempExeDir::configFor(const PlatformSim& sim) {
    const auto& e = sim.endpoints();
    return {
        {"Host", sim.dataHost()},
        {"Port", std::to_string(e.dfePort)},
        {"TEF", "NÃO INTEGRADO"},
        {"Printer", ""},
        {"Customer", "1"},
        {"Store", "lojanova"},
        {"User", ""},
        {"HostDFe", e.host},
        {"PortDFe", std::to_string(e.dfePort)},
        {"CAFile", e.caFile},
    };
}

// Only the first matching key is replaced; e.g. with({{"A","1"}}, "B", "2") appends, giving A=1
// then B=2.
ConfigKeys TempExeDir::with(ConfigKeys keys, const std::string& key, const std::string& value) {
    for (auto& kv : keys) {
        if (kv.first == key) {
            kv.second = value;
            return keys;
        }
    }
    keys.emplace_back(key, value);
    return keys;
}

ConfigKeys TempExeDir::without(ConfigKeys keys, const std::string& key) {
    // Removes every entry with that key, duplicates included.
    std::erase_if(keys, [&](const auto& kv) { return kv.first == key; });
    return keys;
}

} // namespace testsupport
