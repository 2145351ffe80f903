#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An INI document ("[Section]" headers, "Key=Value" lines, ";" comments) held in memory, in place
// of the Windows profile functions: the settings file beside the executable and the INI texts
// that other modules load. Section and key names are matched without regard to the case of ASCII
// letters; names and values are trimmed of blanks. A write changes only the line it concerns (or
// adds one), so every other line, comment and blank line of the document stays as it was.
class IniFile {
public:
    IniFile() = default;

    // A document read from text (UTF-8; lines end in CR LF, LF or CR alone). Byte-order marks at
    // the start are dropped, however many there are.
    static IniFile fromText(std::string_view text);

    // A document read from a file: UTF-8 with or without a BOM, UTF-16 with a BOM, or, for a file
    // written by another program, Windows-1252. Raises platform::Exception naming the file when
    // it cannot be read; a missing file is such a failure, so callers test for it first.
    static IniFile load(const std::string &path);

    // Writes the document as UTF-8 (with one BOM when it was read with one) to a temporary file
    // renamed over `path`, so a failure never leaves a half-written file. A new file may be read
    // and written by its owner only; a file replaced keeps its permissions. Raises
    // platform::Exception naming the file on failure.
    void save(const std::string &path) const;

    // The whole document as text, with the line ends it was read with (CR LF for a new one).
    std::string text() const;

    // The value of `key` in `section`; `defaultValue` when the key is absent, "" when it is
    // present with nothing after "=". The first occurrence wins when a name repeats.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Replaces the value of `key` in place, or adds the key at the end of its section, or adds
    // the section at the end of the document. Raises platform::Exception for a name or value
    // that a line cannot hold (a line break, "=" in a key, "]" in a section name, empty names).
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;

    // Section names in order of first appearance, and the keys of one section in file order.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw; // the line as read, without its line end
        Kind kind = Kind::Other;
        std::string name;        // section name or key, trimmed
        std::string value;       // trimmed value of a key line
        std::size_t section = 0; // index of the section a key belongs to (0: before any header)
    };

    void parse(std::string_view text);
    // Index of the line holding `key` of `section`, or npos.
    std::size_t findKey(std::string_view section, std::string_view key) const;

    std::vector<Line> m_lines;
    std::vector<std::string> m_sectionNames{std::string()}; // per section index, [0] = before any header
    std::string m_lineEnd = "\r\n";
    bool m_bom = false;
};

} // namespace platform
