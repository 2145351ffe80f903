#pragma once

#include <string>

namespace app {

// The folder of the running executable, ending in "/": "Config.ini", the offline copies,
// "TempData" and "report" live there. Tests point it at a folder of their own.
std::string executableFolder();

// Replaces the folder for the rest of the run (a trailing "/" is added when missing); an empty
// text goes back to the executable's real folder.
void setExecutableFolder(const std::string &folder);

} // namespace app
