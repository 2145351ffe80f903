#pragma once

#include "platform/report/ReportTemplate.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::report
{

// The tag and version a template file must carry.
inline constexpr const char *TemplateFormatTag = "pdv-report";
inline constexpr int TemplateFormatVersion = 1;

// Reads a template from its UTF-8 JSON text. `source` names it in error messages (the file
// name, or a description for a template given as text). Raises ReportError for text that is
// not JSON, a wrong format tag or version, an unknown key, a missing or out-of-range value, or
// a name used twice.
std::unique_ptr<ReportTemplate> readTemplate(std::string_view json, const std::string &source);

} // namespace platform::report
