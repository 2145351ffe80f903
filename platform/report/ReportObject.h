#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::report
{

// Lengths in the engine are whole hundredths of a millimetre.
using Unit = int;

enum class ObjectKind {
    // Bands
    Title,
    PageHeader,
    Data,
    Header,
    Footer,
    Child,
    Summary,
    PageFooter,
    // Objects placed on a band
    Text,
    Picture,
    Line,
    Rect,
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct FontSpec {
    std::string family = "DejaVu Sans";
    double size = 8; // points
    bool bold = false;
    bool italic = false;
};

// A band or an object of a loaded template. The report code finds these by name, shows or hides
// them and sets pictures, as it did with the report pack this engine replaces; a change stays
// for every later preparation of the same template.
struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    std::string name;
    bool visible = true;
    // A condition over fields and variables; the object prints only while it holds.
    std::string visibleIf;

    // Position on its band (objects) or height (bands).
    Unit left = 0, top = 0, width = 0, height = 0;

    // Text
    std::string text;
    FontSpec font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wordWrap = true;
    bool stretch = false;
    std::uint32_t color = 0x000000; // RGB

    // Picture: from a blob or graphic field ("Dataset.Field"), else the one set by code.
    std::string field;
    QImage picture;
    bool keepAspect = true;
    bool center = true;
    // Off for a QR code or any picture whose pixels must stay sharp squares.
    bool smooth = true;

    // Line and rectangle
    Unit lineWidth = 20;
    bool filled = false;
    std::uint32_t fillColor = 0xFFFFFF;

    // Bands
    std::string dataset; // data band: one print per row; empty: printed once
    std::vector<std::unique_ptr<ReportObject>> objects;
    std::unique_ptr<ReportObject> header; // data band
    std::unique_ptr<ReportObject> footer; // data band
    std::unique_ptr<ReportObject> child;  // any band: printed right after it
    bool repeatHeader = true;             // header again on every new page of a data band

    bool isBand() const { return kind < ObjectKind::Text; }
};

} // namespace platform::report
