#pragma once

#include <string>
#include <string_view>
#include <vector>

// A text as a list of lines and back, as the service table and the parameter files are held.
namespace danfe::TextLines
{

// Lines end in CR LF, LF or CR; a line break at the very end adds no empty line.
std::vector<std::string> split(std::string_view text);
// Each line followed by CR LF.
std::string join(const std::vector<std::string> &lines);

} // namespace danfe::TextLines
