#pragma once

#include "platform/report/ReportObject.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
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

    // Builds the index of names that find() reads; the template reader calls it once the bands
    // are read. Call it again after adding or renaming a band or object by hand.
    void indexNames();
    // A band or object by its name, letter case ignored; nullptr when absent or unnamed.
    ReportObject *find(std::string_view name) const;

private:
    struct IgnoreCase {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::map<std::string, ReportObject *, IgnoreCase> byName_;
};

} // namespace platform::report
