/*
 * Holds the JSON text rules both services share: writing values as ASCII-only text, vetting and
 * parsing reply text, quoting values in error messages, reading and writing ISO 8601 date-times,
 * and deriving model keys. parseJson first runs checkedJsonText, which counts nesting and finds
 * the first bad UTF-8 byte in one pass. It then hands the text, or a repaired copy, to nlohmann's
 * parser and turns its out_of_range into a parse_error. utf8SequenceAt supplies the UTF-8 rule for
 * both that check and jsonExcerpt's character count.
 */
#include "dataplatform/JsonText.h"

#include "platform/Exception.h"
#include "platform/Text.h"

#include <cstdio>

namespace dataplatform
{

namespace
{

// Length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    std::size_t len;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    // The lead byte keeps 7 minus len payload bits: 0x7F >> 2 is 0x1F for a two-byte lead, 0x0F
    // for three and 0x07 for four.
    char32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), UTF-16
    // surrogates, and four-byte leads such as F5 that pass the mask but decode above U+10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

using platform::readDigits;

} // namespace

std::string jsonText(const Json &value)
{
    const std::string text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
    // A slash can only stand inside a string in JSON text, so every one of them is escaped.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

EJsonTooDeep::EJsonTooDeep(std::size_t position)
    : nlohmann::json::parse_error(nlohmann::json::parse_error::create(
          101, position,
          "resposta inválida: mais de " + std::to_string(MaxJsonDepth) + " níveis de aninhamento", nullptr))
{
}

std::string_view checkedJsonText(std::string_view text, std::string &storage)
{
    // One pass over the bytes: the nesting depth outside strings (a parser that accepts a prefix
    // of the text sees the same strings, so it never nests deeper than counted here) and the
    // first byte that is not UTF-8.
    int depth = 0;
    bool inString = false, escaped = false;
    std::size_t firstBad = text.size();
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes of 0x80 and up are never brackets or quotes, so skipping them keeps the depth
        // right; after the first bad byte, later ones go unchecked here because the repair pass
        // below reads them again.
        if (c >= 0x80) {
            if (firstBad == text.size()) {
                const std::size_t n = utf8SequenceAt(text, i);
                if (n == 0) {
                    firstBad = i;
                    ++i;
                } else {
                    i += n;
                }
            } else {
                ++i;
            }
            continue;
        }
        ++i;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // i already points past the bracket, so the position is one-based; the 129th bracket
            // opened without a close raises.
            if (++depth > MaxJsonDepth)
                throw EJsonTooDeep(i);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    if (firstBad == text.size())
        return text;
    storage.assign(text.substr(0, firstBad));
    // Valid sequences are copied whole, and each bad byte becomes a single '?', so a lone 0xE9 at
    // the end of "caf" plus that byte becomes "caf?".
    for (std::size_t i = firstBad; i < text.size();) {
        const std::size_t n = utf8SequenceAt(text, i);
        if (n == 0) {
            storage += '?';
            ++i;
        } else {
            storage.append(text.substr(i, n));
            i += n;
        }
    }
    return storage;
}

nlohmann::json::parse_error numberBeyondDouble(const nlohmann::json::out_of_range &e)
{
    // The library's out_of_range carries no position, so 0 is given and its own message is kept as
    // the reason.
    return nlohmann::json::parse_error::create(101, 0, e.what(), nullptr);
}

Json parseJson(std::string_view text)
{
    std::string storage;
    const std::string_view checked = checkedJsonText(text, storage);
    try {
        return Json::parse(checked.begin(), checked.end());
    } catch (const nlohmann::json::out_of_range &e) {
        throw numberBeyondDouble(e);
    }
}

std::string jsonKind(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object:
        return "um objeto JSON";
    case Json::value_t::array:
        return "uma lista JSON";
    case Json::value_t::string:
        return "um texto";
    case Json::value_t::boolean:
        return "um valor lógico";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "um número";
    case Json::value_t::null:
        return "nulo";
    default:
        return "um valor JSON sem uso aqui";
    }
}

std::string jsonExcerpt(const Json &value)
{
    // is_primitive also counts binary values, so they are excluded here and named by jsonKind's
    // default.
    if (!value.is_primitive() || value.is_binary())
        return jsonKind(value);
    constexpr std::size_t MaxCharacters = 40;
    const std::string text = value.is_string() ? value.get_ref<const std::string &>()
                                               : value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::size_t cut = 0, characters = 0;
    while (cut < text.size() && characters < MaxCharacters) {
        const std::size_t n = utf8SequenceAt(text, cut);
        // An invalid byte counts as one character, so the loop always advances; a 50-character
        // text gives its first 40 characters and "...", cut only between whole sequences.
        cut += n == 0 ? 1 : n;
        ++characters;
    }
    return cut < text.size() ? text.substr(0, cut) + "..." : text;
}

std::string isoDateTime(platform::TDateTime value)
{
    platform::DateParts d;
    platform::TimeParts t;
    platform::decodeDateTime(value, d, t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year, d.month, d.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return buf;
}

platform::TDateTime parseIsoDateTime(std::string_view text)
{
    // The lambda is typed to return TDateTime so each path can write return fail(), but it always
    // throws.
    const auto fail = [&]() -> platform::TDateTime {
        throw platform::EConvertError("'" + std::string(text) + "' não é uma data e hora ISO 8601 válida");
    };
    std::size_t i = 0;
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (!readDigits(text, i, 4, y) || i >= text.size() || text[i++] != '-' || !readDigits(text, i, 2, mo) ||
        i >= text.size() || text[i++] != '-' || !readDigits(text, i, 2, d))
        return fail();
    int offsetMinutes = 0;
    if (i < text.size() && (text[i] == 'T' || text[i] == ' ')) {
        ++i;
        if (!readDigits(text, i, 2, h) || i >= text.size() || text[i++] != ':' || !readDigits(text, i, 2, mi))
            return fail();
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!readDigits(text, i, 2, s))
                return fail();
            if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
                ++i;
                // Once scale reaches 0, further digits add nothing: ".5" gives 500 ms and ".1239"
                // gives 123.
                int scale = 100;
                const std::size_t start = i;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    ms += (text[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
                if (i == start)
                    return fail();
            }
        }
        if (i < text.size() && text[i] == 'Z') {
            ++i;
        } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            const int sign = text[i++] == '-' ? -1 : 1;
            int oh, om = 0;
            if (!readDigits(text, i, 2, oh))
                return fail();
            if (i < text.size() && text[i] == ':')
                ++i;
            // Minutes may be left off only at the end of the text: "+03" reads as three hours,
            // while "+03x" fails.
            if (i < text.size() && !readDigits(text, i, 2, om))
                return fail();
            offsetMinutes = sign * (oh * 60 + om);
        }
    }
    if (i != text.size())
        return fail();
    try {
        const platform::TDateTime local = platform::encodeDateTime(y, mo, d, h, mi, s, ms);
        // The offset is subtracted in days: 22:30 at -03:00 gives offsetMinutes -180, so the
        // result is 01:30 of the next day.
        return local - offsetMinutes / 1440.0;
    } catch (const platform::EConvertError &) {
        // An EConvertError from encodeDateTime is raised again with the whole text quoted in the
        // message.
        return fail();
    }
}

std::string modelKey(std::string_view fieldName)
{
    std::string key(fieldName);
    // Only one leading F or f is dropped and only an ASCII capital is lowered, so "Flag" gives
    // "lag" and an empty name stays empty.
    if (!key.empty() && (key.front() == 'F' || key.front() == 'f'))
        key.erase(0, 1);
    if (!key.empty() && key.front() >= 'A' && key.front() <= 'Z')
        key.front() = static_cast<char>(key.front() - 'A' + 'a');
    return key;
}

} // namespace dataplatform
