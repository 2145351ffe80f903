#pragma once

#include "platform/report/ReportObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::report
{

struct PageSetup {
    Unit width = 21000, height = 29700;
    // A receipt page: one page whose height grows with its content.
    bool continuous = false;
    Unit marginLeft = 1000, marginTop = 1000, marginRight = 1000, marginBottom = 1000;
};

// A template as read from its file: the page, the default font, the variables with their default
// expressions and the bands in printing order.
struct ReportTemplate {
    std::string name;
    PageSetup page;
    FontSpec font;
    std::vector<std::pair<std::string, std::string>> variables;
    std::unique_ptr<ReportObject> title, pageHeader, summary, pageFooter;
    // Data bands in the order they print between the title and the summary.
    std::vector<std::unique_ptr<ReportObject>> body;

    // Every band and object (children, headers and footers included), in template order.
    std::vector<ReportObject *> all() const;
};

} // namespace platform::report
