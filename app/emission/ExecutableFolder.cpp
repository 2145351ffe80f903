/*
 * Finds the running executable's folder by reading the /proc/self/exe link, or the working
 * directory when that read fails, unless a folder set earlier overrides it; each result ends in
 * "/".
 */
#include "app/emission/ExecutableFolder.h"

#include <filesystem>
#include <system_error>

namespace app {

namespace {

// Empty means no override is set.
std::string overridden;

std::string withSlash(std::string folder)
{
    // An empty folder becomes "/" here.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string executableFolder()
{
    if (!overridden.empty())
        return overridden;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return withSlash(std::filesystem::current_path().string());
    return withSlash(exe.parent_path().string());
}

void setExecutableFolder(const std::string &folder)
{
    overridden = folder.empty() ? std::string() : withSlash(folder);
}

} // namespace app
