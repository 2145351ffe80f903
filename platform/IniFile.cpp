#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool sameName(std::string_view a, std::string_view b)
{
    return sameTextAscii(a, b);
}

bool holdsLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

IniFile IniFile::fromText(std::string_view text)
{
    IniFile ini;
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        ini.m_bom = true;
        text.remove_prefix(kUtf8Bom.size());
    }
    ini.parse(text);
    return ini;
}

IniFile IniFile::load(const std::string &path)
{
    const std::string bytes = readFileBytes(path);
    IniFile ini;
    ini.m_bom = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    ini.parse(decodeTextBytes(bytes));
    return ini;
}

void IniFile::parse(std::string_view text)
{
    m_lines.clear();
    m_sectionNames.assign(1, std::string());

    // A file saved twice by a careless editor starts with two marks; a mark left in the text
    // would hide the first section header, and a write would then add a second one.
    while (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());

    // CR LF, LF or, from old editors, CR alone: the first line end found is the one written back.
    if (const auto firstBreak = text.find_first_of("\r\n"); firstBreak != std::string_view::npos) {
        if (text[firstBreak] == '\n')
            m_lineEnd = "\n";
        else
            m_lineEnd = firstBreak + 1 < text.size() && text[firstBreak + 1] == '\n' ? "\r\n" : "\r";
    }

    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++start;

        Line line;
        line.raw = std::string(raw);
        line.section = m_sectionNames.size() - 1;
        const std::string trimmed = trim(raw);
        if (trimmed.empty() || trimmed.front() == ';') {
            // blank or comment: kept as it is
        } else if (trimmed.front() == '[') {
            // A header cut short ("[Defa" at the end of a half-written file) still opens a
            // section of its own, so the keys after it are never taken for the previous section's.
            const auto close = trimmed.find(']');
            line.kind = Kind::Section;
            line.name = trim(std::string_view(trimmed).substr(
                1, close == std::string::npos ? std::string::npos : close - 1));
            m_sectionNames.push_back(line.name);
            line.section = m_sectionNames.size() - 1;
        } else if (const auto eq = trimmed.find('='); eq != std::string::npos && eq > 0) {
            line.kind = Kind::Key;
            line.name = trim(std::string_view(trimmed).substr(0, eq));
            line.value = trim(std::string_view(trimmed).substr(eq + 1));
            if (line.name.empty())
                line.kind = Kind::Other;
        }
        m_lines.push_back(std::move(line));
    }
}

std::string IniFile::text() const
{
    std::string out;
    for (const Line &line : m_lines) {
        out += line.raw;
        out += m_lineEnd;
    }
    return out;
}

void IniFile::save(const std::string &path) const
{
    std::string bytes = m_bom ? std::string(kUtf8Bom) : std::string();
    bytes += text();
    // The settings file holds the operator's password digest: a new one is the owner's alone.
    writeFileAtomically(path, bytes, 0600);
}

std::size_t IniFile::findKey(std::string_view section, std::string_view key) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Kind::Key && line.section != 0 && sameName(line.name, key) &&
            sameName(m_sectionNames[line.section], section))
            return i;
    }
    return std::string::npos;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const auto i = findKey(section, key);
    return i == std::string::npos ? std::string(defaultValue) : m_lines[i].value;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const
{
    return findKey(section, key) != std::string::npos;
}

bool IniFile::sectionExists(std::string_view section) const
{
    for (std::size_t s = 1; s < m_sectionNames.size(); ++s)
        if (sameName(m_sectionNames[s], section))
            return true;
    return false;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> names;
    for (std::size_t s = 1; s < m_sectionNames.size(); ++s) {
        bool seen = false;
        for (const auto &name : names)
            seen = seen || sameName(name, m_sectionNames[s]);
        if (!seen)
            names.push_back(m_sectionNames[s]);
    }
    return names;
}

std::vector<std::string> IniFile::keys(std::string_view section) const
{
    std::vector<std::string> names;
    for (const Line &line : m_lines) {
        if (line.kind != Kind::Key || line.section == 0 || !sameName(m_sectionNames[line.section], section))
            continue;
        bool seen = false;
        for (const auto &name : names)
            seen = seen || sameName(name, line.name);
        if (!seen)
            names.push_back(line.name);
    }
    return names;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string sectionName = trim(section);
    const std::string keyName = trim(key);
    const std::string text = trim(value);
    if (sectionName.empty() || holdsLineBreak(section) || sectionName.find(']') != std::string::npos)
        throw Exception("Nome de seção inválido para arquivo INI: \"" + std::string(section) + "\"");
    if (keyName.empty() || holdsLineBreak(key) || keyName.find('=') != std::string::npos ||
        keyName.front() == '[' || keyName.front() == ';')
        throw Exception("Nome de chave inválido para arquivo INI: \"" + std::string(key) + "\"");
    if (holdsLineBreak(value))
        throw Exception("O valor da chave \"" + keyName + "\" não pode ter quebra de linha.");

    if (const auto i = findKey(sectionName, keyName); i != std::string::npos) {
        // Keep the key as the file spells it, so a write changes nothing but the value.
        Line &line = m_lines[i];
        line.raw = line.name + "=" + text;
        line.value = text;
        return;
    }

    Line line;
    line.raw = keyName + "=" + text;
    line.kind = Kind::Key;
    line.name = keyName;
    line.value = text;

    // After the last key (or the header) of the first section of that name, so that blank lines
    // and the comments that introduce the next section stay where they are.
    std::size_t after = std::string::npos;
    std::size_t sectionIndex = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (sectionIndex == 0) {
            if (l.kind == Kind::Section && sameName(l.name, sectionName)) {
                sectionIndex = l.section;
                after = i;
            }
        } else if (l.section == sectionIndex && l.kind == Kind::Key) {
            after = i;
        } else if (l.section != sectionIndex) {
            break;
        }
    }
    if (sectionIndex != 0) {
        line.section = sectionIndex;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, std::move(line));
        return;
    }

    if (!m_lines.empty() && !trim(m_lines.back().raw).empty()) {
        Line blank;
        blank.section = m_sectionNames.size() - 1;
        m_lines.push_back(std::move(blank));
    }
    m_sectionNames.push_back(sectionName);
    Line header;
    header.raw = "[" + sectionName + "]";
    header.kind = Kind::Section;
    header.name = sectionName;
    header.section = m_sectionNames.size() - 1;
    m_lines.push_back(std::move(header));
    line.section = m_sectionNames.size() - 1;
    m_lines.push_back(std::move(line));
}

} // namespace platform
