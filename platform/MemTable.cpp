/*
 * Keeps a table of typed fields in memory, column by column, and moves one cursor over its rows in
 * the manner of a dataset. TField reads and converts the value under the cursor, and its setters
 * write to a one-row buffer that Post copies into the columns. A filter string is parsed into
 * terms joined by "and"; they select the rows of a view, which RecordCount, navigation and Locate
 * then use in place of the stored rows. Listeners hear DataChanged and Scrolled events, which are
 * held back while controls are disabled. SaveToFile and LoadFromFile move the whole table to and
 * from a binary copy that carries a checksum.
 */
#include "platform/MemTable.h"

#include "platform/AtomicFile.h"
#include "platform/Checksum.h"
#include "platform/Exception.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

// Integers and doubles go to and from the file through memcpy in native byte order, which matches
// the file's layout only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the table file is written little-endian");

namespace
{

// A file that does not begin with these bytes is refused before anything else in it is read.
constexpr char FileMagic[8] = {'P', 'D', 'V', 'T', 'A', 'B', 'L', '\x1a'};
// Copies are written in version 2: the content of version 1, then the checksum of every byte
// before it, so that a changed byte is seen as damage instead of loading as a changed price or
// name. Version 1 copies, written before, still load.
constexpr std::uint32_t FileVersion = 2;
// A copy whose header holds this version is loaded without a checksum test; any version other than
// these two is refused.
constexpr std::uint32_t UncheckedFileVersion = 1;
// The magic followed by the 32-bit version: the bytes readCopy must have before it can tell
// whether to sum.
constexpr std::size_t HeaderBytes = sizeof FileMagic + 4;

// Drops every byte up to and including the space at both ends, so tabs, line breaks and other
// control bytes count as blanks too; the result is a view into the same text.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// The byte length of the first `count` code points; a stray byte counts as one character.
std::size_t utf8Prefix(std::string_view s, std::size_t count)
{
    std::size_t i = 0;
    while (i < s.size() && count > 0) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four; a continuation byte or an invalid lead is taken alone. For "ção" and a
        // count of 2, the two 2-byte letters give 4.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text counts as one byte, so i never passes
        // s.size().
        if (i + len > s.size())
            len = 1;
        // A missing continuation byte also falls back to one byte, and the byte that broke the
        // sequence then starts a character of its own.
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                len = 1;
                break;
            }
        i += len;
        --count;
    }
    return i;
}

[[noreturn]] void notConvertible(std::string_view text, const char *what)
{
    // Every failed conversion raises EConvertError, naming the text as it was given, so
    // SetFiltered and Locate can tell it apart from other failures.
    throw EConvertError("'" + std::string(text) + "' não é " + what + " válido");
}

std::int64_t parseInteger(std::string_view text)
{
    std::string_view t = trimmed(text);
    // from_chars does not accept a leading '+', so one is removed here: "+42" gives 42, while
    // "++4" still fails.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole trimmed text must be the number: "12a" stops at 'a' and fails, an empty text
    // fails, and a value beyond int64 gives result_out_of_range and fails.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size())
        notConvertible(text, "um valor inteiro");
    return v;
}

double parseNumber(std::string_view text)
{
    std::string t(trimmed(text));
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    // Comma and point are both taken as the decimal separator, but only one may appear: "1,5" and
    // "1.5" give 1.5, while "1.234,5" fails, so grouped thousands are never read.
    if (std::count(t.begin(), t.end(), ',') + std::count(t.begin(), t.end(), '.') > 1)
        notConvertible(text, "um valor de ponto flutuante");
    std::replace(t.begin(), t.end(), ',', '.');
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // NaN and infinity are rejected too, since from_chars accepts "nan" and "inf".
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
        notConvertible(text, "um valor de ponto flutuante");
    return v;
}

// "dd/mm/yyyy" or ISO 8601 ("yyyy-mm-dd" with an optional time, fraction and zone, which a date
// field drops). Day and month in the Brazilian form may have one digit.
TDateTime parseDate(std::string_view text)
{
    const std::string_view t = trimmed(text);
    int y = 0, m = 0, d = 0;
    std::size_t i = 0;
    // notConvertible never returns; fail() only gives the lambda the return type that "return
    // fail()" needs.
    const auto fail = [&]() -> TDateTime { notConvertible(text, "uma data"); };
    // Ten or more characters with '-' at index 4 take the ISO path: a four-digit year, then a
    // two-digit month and day, and after them only the end of the text, 'T' or ' '; whatever
    // follows that separator is not read. Each readDigits call moves i on.
    if (t.size() >= 10 && t[4] == '-') {
        if (!readDigits(t, i, 4, y) || t[i++] != '-' || !readDigits(t, i, 2, m) || t[i++] != '-' ||
            !readDigits(t, i, 2, d))
            return fail();
        if (i < t.size() && t[i] != 'T' && t[i] != ' ')
            return fail();
    } else {
        // Otherwise two slashes are needed. The day before the first has one or two digits, the
        // month between them one or two, and the year after the second exactly four characters.
        const auto slash1 = t.find('/');
        const auto slash2 = slash1 == std::string_view::npos ? slash1 : t.find('/', slash1 + 1);
        if (slash2 == std::string_view::npos)
            return fail();
        std::size_t a = 0, b = slash1 + 1, c = slash2 + 1;
        if (slash1 < 1 || slash1 > 2 || slash2 - b < 1 || slash2 - b > 2 || t.size() - c != 4 ||
            !readDigits(t, a, slash1, d) || !readDigits(t, b, slash2 - slash1 - 1, m) ||
            !readDigits(t, c, 4, y))
            return fail();
    }
    // A day or month that encodeDate rejects raises EConvertError; it is caught so that the
    // message names the whole text instead.
    try {
        return encodeDate(y, m, d);
    } catch (const EConvertError &) {
        return fail();
    }
}

// The dates a Date field can hold: 0001-01-01 to 9999-12-31, as days since 1899-12-30.
constexpr double FirstDate = -693593;
constexpr double LastDate = 2958465;

bool dateInRange(double value)
{
    // NaN and infinity fail first. The upper bound is the day after the last one, so any time of
    // day on the last date passes.
    return std::isfinite(value) && value >= FirstDate && value < LastDate + 1;
}

std::string plainFloat(double value)
{
    // The general number form, used wherever a number must become text without a format of the
    // field's own.
    return formatFloatGeneral(value);
}

std::string plainCurrency(Currency value)
{
    const std::int64_t u = value.units();
    // The magnitude is taken in unsigned arithmetic, so negating the most negative units value
    // cannot overflow.
    const std::uint64_t a = u < 0 ? 0 - static_cast<std::uint64_t>(u) : static_cast<std::uint64_t>(u);
    std::string s = std::to_string(a / Currency::Scale);
    // Adding Scale puts a leading digit before the fraction so that its leading zeros survive
    // to_string, and substr(1) removes that digit; with a Scale of 100, 5 units give "105" and
    // then "05". Trailing zeros are dropped afterwards, so a whole amount has no comma.
    std::string frac = std::to_string(a % Currency::Scale + Currency::Scale).substr(1);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty())
        s += ',' + frac;
    return u < 0 ? "-" + s : s;
}

std::string plainDate(TDateTime value)
{
    const DateParts p = decodeDate(value);
    char buf[16];
    // Day, month and four-digit year, zero-padded and separated by slashes: the same form that
    // parseDate reads back.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.day, p.month, p.year);
    return buf;
}

} // namespace

std::string formatMoney(double value)
{
    const FormatSettings &fs = brazilianFormat();
    std::string s = formatFloat(value, ",0.00", fs);
    // The sign that formatFloat puts first is moved before the currency symbol, giving "-", the
    // symbol, a space and the digits, rather than the symbol followed by a negative number.
    if (!s.empty() && s.front() == '-')
        return "-" + fs.currencyString + " " + s.substr(1);
    return fs.currencyString + " " + s;
}

// ---------------------------------------------------------------------------------------------
// Storage: one column per field, so that a scan by one field (locate, filter) touches only that
// field's values, and saving and loading move whole arrays.

namespace detail
{
// One field's value outside the columns, as held by the row buffer and as read by TField. Only the
// member for the field's type is meaningful, and a fresh cell is null.
struct TableCell {
    bool null = true;
    std::int64_t i = 0; // Integer, Currency (units)
    double d = 0;       // Float, Date
    std::string s;      // String
};
} // namespace detail

namespace
{
using Cell = detail::TableCell;

// One field's values for every row. Only the vectors for its type are sized, and nulls holds one
// byte per row in every column. Text lives in one shared blob, and each row points at its bytes
// through offsets and lengths.
struct Column {
    FieldType type = FieldType::String;
    std::vector<std::uint8_t> nulls;
    std::vector<std::int32_t> ints;
    std::vector<std::int64_t> money;
    std::vector<double> reals;
    std::vector<std::uint64_t> offsets; // text: start in blob
    std::vector<std::uint32_t> lengths;
    std::string blob;

    // The row's bytes as a view into blob; the view holds only until blob next grows.
    std::string_view text(std::size_t row) const
    {
        return std::string_view(blob).substr(offsets[row], lengths[row]);
    }

    // Stores a cell into a row that already exists, so resize must have made room first. A null
    // cell writes zero into the value array.
    void set(std::size_t row, const Cell &c)
    {
        nulls[row] = c.null ? 1 : 0;
        switch (type) {
        case FieldType::Integer:
            ints[row] = c.null ? 0 : static_cast<std::int32_t>(c.i);
            break;
        case FieldType::Currency:
            money[row] = c.null ? 0 : c.i;
            break;
        case FieldType::Float:
        case FieldType::Date:
            reals[row] = c.null ? 0 : c.d;
            break;
        case FieldType::String:
            // Null and empty text take no blob bytes. Other text is appended; the bytes a row
            // pointed at before stay in blob, unreferenced, until clear(). SaveToFile writes only
            // the bytes each row points at.
            if (c.null || c.s.empty()) {
                offsets[row] = 0;
                lengths[row] = 0;
            } else {
                offsets[row] = blob.size();
                lengths[row] = static_cast<std::uint32_t>(c.s.size());
                blob += c.s;
            }
            break;
        }
    }

    // Fills only the null flag and the member for the column's type; the other members of c keep
    // what they held.
    void get(std::size_t row, Cell &c) const
    {
        c.null = nulls[row] != 0;
        switch (type) {
        case FieldType::Integer:
            c.i = ints[row];
            break;
        case FieldType::Currency:
            c.i = money[row];
            break;
        case FieldType::Float:
        case FieldType::Date:
            c.d = reals[row];
            break;
        case FieldType::String:
            c.s.assign(text(row));
            break;
        }
    }

    void resize(std::size_t n)
    {
        // New rows start null, so a row that has been appended but not yet set reads as empty in
        // every field.
        nulls.resize(n, 1);
        switch (type) {
        case FieldType::Integer:
            ints.resize(n);
            break;
        case FieldType::Currency:
            money.resize(n);
            break;
        case FieldType::Float:
        case FieldType::Date:
            reals.resize(n);
            break;
        case FieldType::String:
            offsets.resize(n);
            lengths.resize(n);
            break;
        }
    }

    void clear()
    {
        nulls.clear();
        ints.clear();
        money.clear();
        reals.clear();
        offsets.clear();
        lengths.clear();
        blob.clear();
    }
};

} // namespace

// The table's data while it is open. data_ is null while the table is closed, and Open and
// LoadFromFile replace it.
struct MemTable::Storage {
    std::vector<Column> columns;
    std::size_t rows = 0;
    std::vector<Cell> buffer; // the row being edited or appended
    // The storage row that Post writes back to in Edit state.
    std::size_t editRow = 0;

    // Adds one null row at the end of every column; Post then fills it from the buffer.
    void append()
    {
        for (auto &col : columns)
            col.resize(rows + 1);
        ++rows;
    }
};

// The six comparisons a filter term can hold, from the operators =, <>, <, >, <= and >=.
enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

// One parsed "field operator literal" term: String fields compare text, and every other type
// compares number.
struct MemTable::FilterTerm {
    std::size_t field = 0;
    CompareOp op = CompareOp::Eq;
    bool isText = false;
    std::string text;
    double number = 0;
};

// ---------------------------------------------------------------------------------------------
// TField

namespace
{

[[noreturn]] void notEditing()
{
    // Raised by any write through a TField while the table is in neither Edit nor Insert state.
    throw Exception("Dataset not in edit or insert mode");
}

// Integer columns store 32 bits, so a wider value is refused: 3000000000 raises EConvertError
// naming text.
std::int32_t toInt32(std::int64_t v, std::string_view text)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        notConvertible(text, "um valor inteiro");
    return static_cast<std::int32_t>(v);
}

std::int64_t roundToInt64(double v)
{
    // Bounds the value below the int64 limit (about 9.22e18) before llround, whose result is
    // unspecified beyond that limit.
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
        notConvertible(plainFloat(v), "um valor inteiro");
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(v);
}

// The plain text of a cell, with no display format applied: null gives "", Currency uses a decimal
// comma, and Date gives dd/mm/yyyy.
std::string cellText(const Cell &c, FieldType type)
{
    if (c.null)
        return {};
    switch (type) {
    case FieldType::Integer:
        return std::to_string(c.i);
    case FieldType::Currency:
        return plainCurrency(Currency::fromUnits(c.i));
    case FieldType::Float:
        return plainFloat(c.d);
    case FieldType::Date:
        return plainDate(c.d);
    case FieldType::String:
        return c.s;
    }
    return {};
}

// Edit and Insert are the states in which the row buffer holds the values that TField reads and
// writes.
bool pendingState(DataSetState s)
{
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

} // namespace

const FieldDef &TField::Def() const
{
    return table_->defs_[index_];
}
const std::string &TField::FieldName() const
{
    return Def().name;
}
FieldType TField::DataType() const
{
    return Def().type;
}
int TField::Size() const
{
    return Def().size;
}

// In Edit or Insert the buffer is the record, so values just set are read back before Post.
// Otherwise the stored row under the cursor is read, or a null cell when the table is closed or
// has no current row.
Cell TField::value() const
{
    const MemTable &t = *table_;
    if (pendingState(t.state_))
        return t.data_->buffer[index_];
    Cell c;
    if (t.data_ && t.cursor_ >= 0)
        t.data_->columns[index_].get(t.physicalRow(), c);
    return c;
}

// The setters' only way into the buffer, so every Set... call and Clear raise unless Edit or
// Append came first.
Cell &TField::writable()
{
    if (!pendingState(table_->state_))
        notEditing();
    return table_->data_->buffer[index_];
}

// Reads from the same sources as value(), but takes only the null flag and copies no cell.
bool TField::IsNull() const
{
    const MemTable &t = *table_;
    if (pendingState(t.state_))
        return t.data_->buffer[index_].null;
    if (!t.data_ || t.cursor_ < 0)
        return true;
    return t.data_->columns[index_].nulls[t.physicalRow()] != 0;
}

std::string TField::AsString() const
{
    const MemTable &t = *table_;
    // Browsing a String field reads straight from the blob and skips the Cell copy that value()
    // makes.
    if (!pendingState(t.state_) && DataType() == FieldType::String) {
        if (!t.data_ || t.cursor_ < 0)
            return {};
        return std::string(t.data_->columns[index_].text(t.physicalRow()));
    }
    return cellText(value(), DataType());
}

std::int32_t TField::AsInteger() const
{
    // A null cell gives 0 whatever the field's type.
    const Cell c = value();
    if (c.null)
        return 0;
    switch (DataType()) {
    case FieldType::Integer:
        return static_cast<std::int32_t>(c.i);
    case FieldType::String:
        // The text must be a whole integer within int32: "12" gives 12, while "12,5" fails.
        return toInt32(parseInteger(c.s), c.s);
    case FieldType::Float:
        // Rounds to the nearest whole number, halves away from zero, and the result must then fit
        // in int32.
        return toInt32(roundToInt64(c.d), plainFloat(c.d));
    case FieldType::Currency:
        return toInt32(roundToInt64(Currency::fromUnits(c.i).toDouble()),
                       plainCurrency(Currency::fromUnits(c.i)));
    case FieldType::Date:
        // Only a date in range becomes a day number: a cast of anything else is undefined.
        if (!dateInRange(c.d))
            notConvertible(plainFloat(c.d), "um valor inteiro");
        // The day number: the cast truncates toward zero, so the time of day is dropped.
        return toInt32(static_cast<std::int64_t>(c.d), plainDate(c.d));
    }
    return 0;
}

double TField::AsFloat() const
{
    // Currency converts through its units, and a String is parsed with either decimal separator.
    const Cell c = value();
    if (c.null)
        return 0;
    switch (DataType()) {
    case FieldType::Integer:
        return static_cast<double>(c.i);
    case FieldType::String:
        return parseNumber(c.s);
    case FieldType::Float:
    case FieldType::Date:
        return c.d;
    case FieldType::Currency:
        return Currency::fromUnits(c.i).toDouble();
    }
    return 0;
}

TDateTime TField::AsDateTime() const
{
    // An Integer or Currency value is taken as a day number, a String goes through parseDate, and
    // a Float is used as it stands.
    const Cell c = value();
    if (c.null)
        return 0;
    switch (DataType()) {
    case FieldType::String:
        return parseDate(c.s);
    case FieldType::Float:
    case FieldType::Date:
        return c.d;
    case FieldType::Integer:
        return static_cast<double>(c.i);
    case FieldType::Currency:
        return Currency::fromUnits(c.i).toDouble();
    }
    return 0;
}

Currency TField::AsCurrency() const
{
    const Cell c = value();
    if (c.null)
        return {};
    switch (DataType()) {
    case FieldType::Currency:
        return Currency::fromUnits(c.i);
    case FieldType::Integer:
        // An Integer holds whole currency amounts, so it is scaled up to the stored units.
        return Currency::fromUnits(c.i * Currency::Scale);
    case FieldType::String:
        return Currency::fromDouble(parseNumber(c.s));
    case FieldType::Float:
    case FieldType::Date:
        return Currency::fromDouble(c.d);
    }
    return {};
}

namespace
{

// A display format applies to the three numeric types. Without one, the currency flag formats
// Float and Currency as money, while Dates, text, and Integers with only the currency flag fall
// back to cellText.
std::string displayText(const Cell &c, const FieldDef &d)
{
    if (c.null)
        return {};
    double number = 0;
    if (d.type == FieldType::Integer)
        number = static_cast<double>(c.i);
    else if (d.type == FieldType::Float)
        number = c.d;
    else if (d.type == FieldType::Currency)
        number = Currency::fromUnits(c.i).toDouble();
    const bool numeric =
        d.type == FieldType::Float || d.type == FieldType::Currency || d.type == FieldType::Integer;
    if (numeric && !d.displayFormat.empty())
        return formatFloat(number, d.displayFormat);
    if ((d.type == FieldType::Float || d.type == FieldType::Currency) && d.currency)
        return formatMoney(number);
    return cellText(c, d.type);
}

// A grid paints this text from inside the window toolkit, which cannot carry an exception: a
// value that has no display form shows in the general number form, or not at all.
std::string safeDisplayText(const Cell &c, const FieldDef &d)
{
    try {
        return displayText(c, d);
    } catch (const std::exception &) {
    }
    // Second attempt: a Float or Date whose formatted form failed shows as a plain number, and any
    // other type shows nothing.
    try {
        if (d.type == FieldType::Float || d.type == FieldType::Date)
            return plainFloat(c.d);
    } catch (const std::exception &) {
    }
    return {};
}

} // namespace

// Never raises on a bad value, since it goes through safeDisplayText; in Edit or Insert it reads
// the buffer, as value() does.
std::string TField::DisplayText() const
{
    return safeDisplayText(value(), Def());
}

void TField::SetAsString(std::string_view text)
{
    Cell &c = writable();
    const FieldType type = DataType();
    // String fields take the text untrimmed, cut to Size characters (not bytes) when Size is
    // positive. An empty text is stored as an empty value that is not null.
    if (type == FieldType::String) {
        const int size = Size();
        c.s.assign(size > 0 ? text.substr(0, utf8Prefix(text, static_cast<std::size_t>(size))) : text);
        c.null = false;
        return;
    }
    // Any other type takes a blank text as null, so an empty or all-blank text clears the field
    // instead of failing.
    if (trimmed(text).empty()) {
        c.null = true;
        return;
    }
    // The parse runs before c is assigned, so a text that fails leaves the cell, null flag
    // included, as it was.
    switch (type) {
    case FieldType::Integer:
        c.i = toInt32(parseInteger(text), text);
        break;
    case FieldType::Float:
        c.d = parseNumber(text);
        break;
    case FieldType::Currency:
        c.i = Currency::fromDouble(parseNumber(text)).units();
        break;
    case FieldType::Date:
        c.d = parseDate(text);
        break;
    case FieldType::String:
        break;
    }
    c.null = false;
}

// Each type's own setter does the conversion. A Currency field goes through double, which holds
// integers exactly up to 2^53 in magnitude.
void TField::SetAsInteger(std::int64_t value)
{
    switch (DataType()) {
    case FieldType::Integer: {
        Cell &c = writable();
        c.i = toInt32(value, std::to_string(value));
        c.null = false;
        break;
    }
    case FieldType::String:
        SetAsString(std::to_string(value));
        break;
    case FieldType::Float:
    case FieldType::Date:
        SetAsFloat(static_cast<double>(value));
        break;
    case FieldType::Currency:
        SetAsCurrency(Currency::fromDouble(static_cast<double>(value)));
        break;
    }
}

void TField::SetAsFloat(double value)
{
    // Non-finite values are refused for every type before any conversion.
    if (!std::isfinite(value))
        notConvertible(plainFloat(value), "um valor de ponto flutuante");
    switch (DataType()) {
    case FieldType::Integer:
        // Rounds first, then SetAsInteger checks the int32 range.
        SetAsInteger(roundToInt64(value));
        break;
    case FieldType::String:
        SetAsString(plainFloat(value));
        break;
    case FieldType::Float: {
        Cell &c = writable();
        c.d = value;
        c.null = false;
        break;
    }
    case FieldType::Date:
        SetAsDateTime(value);
        break;
    case FieldType::Currency:
        SetAsCurrency(Currency::fromDouble(value));
        break;
    }
}

void TField::SetAsDateTime(TDateTime value)
{
    switch (DataType()) {
    case FieldType::Date: {
        // Checked before writable(), so an out-of-range date raises EConvertError even when the
        // table is not in Edit.
        if (!dateInRange(value))
            notConvertible(plainFloat(value), "uma data");
        Cell &c = writable();
        // Only the day is kept: 45000.75 is stored as 45000.
        c.d = std::trunc(value);
        c.null = false;
        break;
    }
    case FieldType::String:
        SetAsString(plainDate(value));
        break;
    // Integer, Float and Currency fields take the day number through SetAsFloat.
    default:
        SetAsFloat(value);
        break;
    }
}

void TField::SetAsCurrency(Currency value)
{
    switch (DataType()) {
    case FieldType::Currency: {
        Cell &c = writable();
        c.i = value.units();
        c.null = false;
        break;
    }
    case FieldType::String:
        SetAsString(plainCurrency(value));
        break;
    // Float, Integer and Date fields take the amount as a double through SetAsFloat, where an
    // Integer field then rounds to the nearest whole number.
    default:
        SetAsFloat(value.toDouble());
        break;
    }
}

void TField::Clear()
{
    // Resets the buffered cell to a fresh null Cell; like the setters, it needs Edit or Insert.
    Cell &c = writable();
    c = Cell{};
}

void TField::SetDisplayFormat(std::string format)
{
    // Changes the shared definition, so DisplayText and DisplayTextAt pick the format up at once,
    // and SaveToFile writes it into the copy.
    table_->defs_[index_].displayFormat = std::move(format);
}

void TField::SetCurrency(bool currency)
{
    // Read by displayText for Float and Currency fields that have no display format.
    table_->defs_[index_].currency = currency;
}

// ---------------------------------------------------------------------------------------------
// MemTable

MemTable::MemTable() = default;

MemTable::MemTable(std::vector<FieldDef> defs)
{
    SetFieldDefs(std::move(defs));
}

MemTable::~MemTable() = default;

void MemTable::SetFieldDefs(std::vector<FieldDef> defs)
{
    // Closes first, since the columns are typed by the old definitions and cannot be kept. The
    // parsed filter is dropped as well, because its terms hold field indexes; filterText_ stays.
    Close();
    defs_ = std::move(defs);
    filtered_ = false;
    filterTerms_.clear();
    rebuildFields();
}

void MemTable::rebuildFields()
{
    fields_.clear();
    lowerNames_.clear();
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        fields_.emplace_back(new TField(*this, i));
        // lowerNames_ keeps each name in ASCII lower case, index for index with fields_ and defs_.
        lowerNames_.push_back(asciiLower(defs_[i].name));
    }
}

// Does nothing when the table is already open. The table starts with zero rows, and a filter set
// while closed is applied to the empty view.
void MemTable::Open()
{
    if (Active())
        return;
    data_ = std::make_unique<Storage>();
    data_->columns.resize(defs_.size());
    for (std::size_t i = 0; i < defs_.size(); ++i)
        data_->columns[i].type = defs_[i].type;
    state_ = DataSetState::Browse;
    rebuildView();
    // With no rows, setCursor(-1) leaves the cursor at -1 with both bof and eof set.
    setCursor(-1);
    notify(TableEvent::DataChanged);
}

// Discards every row and any pending edit; the definitions, the fields and the filter terms stay
// for the next Open.
void MemTable::Close()
{
    if (!Active())
        return;
    state_ = DataSetState::Inactive;
    data_.reset();
    view_.clear();
    cursor_ = -1;
    eof_ = bof_ = true;
    notify(TableEvent::DataChanged);
}

void MemTable::checkActive() const
{
    if (!Active())
        throw Exception("Cannot perform this operation on a closed dataset");
}

// Navigation and Append post a pending edit or insert before moving, instead of discarding it, so
// moving away from a record keeps what was set.
void MemTable::checkBrowse()
{
    if (pendingState(state_))
        Post();
}

// Maps the cursor, a position in the view, to a storage row, and needs a cursor of 0 or more. With
// a filtered view of rows {2, 5, 9}, cursor 1 gives row 5.
std::size_t MemTable::physicalRow() const
{
    const auto k = static_cast<std::size_t>(cursor_);
    return filtered_ ? view_[k] : k;
}

// Reads a stored row by its 1-based position in the current view, without moving the cursor or
// consulting the edit buffer; a position or field out of range gives "". RecordCount is 0 while
// the table is closed, so data_ is never touched then.
std::string MemTable::DisplayTextAt(int recNo, std::size_t fieldIndex) const
{
    if (recNo < 1 || recNo > RecordCount() || fieldIndex >= defs_.size())
        return {};
    const auto k = static_cast<std::size_t>(recNo - 1);
    Cell c;
    data_->columns[fieldIndex].get(filtered_ ? view_[k] : k, c);
    return safeDisplayText(c, defs_[fieldIndex]);
}

int MemTable::RecordCount() const
{
    if (!Active())
        return 0;
    // When filtered, the count is the rows in the view, not in storage.
    return static_cast<int>(filtered_ ? view_.size() : data_->rows);
}

int MemTable::RecNo() const
{
    // The position is 1-based, and 0 means there is no current record.
    return cursor_ >= 0 ? static_cast<int>(cursor_) + 1 : 0;
}

// Clamps the position into the view. With 5 rows, 9 gives the last row (4), and -1 gives row 0
// with bof set. With no rows the cursor is -1 and both bof and eof hold.
void MemTable::setCursor(std::ptrdiff_t position)
{
    const auto count = static_cast<std::ptrdiff_t>(RecordCount());
    if (count == 0 || position < 0) {
        cursor_ = count == 0 ? -1 : 0;
        bof_ = true;
        eof_ = count == 0;
        return;
    }
    cursor_ = std::min(position, count - 1);
    bof_ = eof_ = false;
}

// The new row lives only in the buffer, with every field null; it reaches storage, after the last
// physical row, only on Post.
void MemTable::Append()
{
    checkActive();
    checkBrowse();
    data_->buffer.assign(defs_.size(), Cell{});
    state_ = DataSetState::Insert;
}

// A second Edit while editing keeps the buffer as it is. On an empty table, or an empty filtered
// view, Edit starts an insert instead.
void MemTable::Edit()
{
    checkActive();
    if (pendingState(state_))
        return;
    if (RecordCount() == 0) {
        Append();
        return;
    }
    // The buffer starts as a copy of the current row, so fields left unchanged are written back
    // unchanged.
    loadBuffer(physicalRow());
    data_->editRow = physicalRow();
    state_ = DataSetState::Edit;
}

void MemTable::loadBuffer(std::size_t row)
{
    data_->buffer.assign(defs_.size(), Cell{});
    for (std::size_t i = 0; i < defs_.size(); ++i)
        data_->columns[i].get(row, data_->buffer[i]);
}

// Does nothing outside Edit and Insert. Insert appends the buffer as a new last row, and Edit
// overwrites the row that Edit noted.
void MemTable::Post()
{
    if (!pendingState(state_))
        return;
    Storage &s = *data_;
    std::size_t row;
    if (state_ == DataSetState::Insert) {
        s.append();
        row = s.rows - 1;
    } else {
        row = s.editRow;
    }
    for (std::size_t i = 0; i < s.columns.size(); ++i)
        s.columns[i].set(row, s.buffer[i]);
    state_ = DataSetState::Browse;
    // The posted row may no longer pass the filter. view_ holds storage rows in ascending order,
    // so lower_bound finds the row when it still matches; otherwise the cursor goes to the last
    // row of the view, or to none when the view is empty.
    if (filtered_) {
        rebuildView();
        const auto it = std::lower_bound(view_.begin(), view_.end(), row);
        setCursor(it != view_.end() && *it == row ? it - view_.begin()
                                                  : static_cast<std::ptrdiff_t>(view_.size()) - 1);
    } else {
        setCursor(static_cast<std::ptrdiff_t>(row));
    }
    notify(TableEvent::DataChanged);
}

// Drops the buffer and leaves storage untouched; the cursor stays where it was, so an Append that
// is cancelled leaves no row.
void MemTable::Cancel()
{
    if (!pendingState(state_))
        return;
    state_ = DataSetState::Browse;
    data_->buffer.clear();
    notify(TableEvent::DataChanged);
}

// Any pending edit is discarded, not posted, and the columns keep their types and definitions.
void MemTable::EmptyDataSet()
{
    checkActive();
    state_ = DataSetState::Browse;
    for (auto &col : data_->columns)
        col.clear();
    data_->rows = 0;
    rebuildView();
    setCursor(-1);
    notify(TableEvent::DataChanged);
}

void MemTable::First()
{
    checkActive();
    checkBrowse();
    setCursor(0);
    // setCursor has just cleared both flags, so First marks bof, and Last marks eof, while still
    // standing on a row.
    bof_ = true;
    notify(TableEvent::Scrolled);
}

void MemTable::Last()
{
    checkActive();
    checkBrowse();
    setCursor(RecordCount() - 1);
    eof_ = true;
    notify(TableEvent::Scrolled);
}

// At the last row the cursor stays put and only eof is set, with no Scrolled event; bof stays set
// only when there are no rows.
void MemTable::Next()
{
    checkActive();
    checkBrowse();
    if (cursor_ >= 0 && cursor_ + 1 < RecordCount()) {
        ++cursor_;
        bof_ = eof_ = false;
        notify(TableEvent::Scrolled);
    } else {
        eof_ = true;
        bof_ = bof_ && RecordCount() == 0;
    }
}

// At the first row, or with no rows, only bof is set, and no event goes out.
void MemTable::Prior()
{
    checkActive();
    checkBrowse();
    if (cursor_ > 0) {
        --cursor_;
        bof_ = eof_ = false;
        notify(TableEvent::Scrolled);
    } else {
        bof_ = true;
    }
}

// ASCII letter case is ignored. Returns null when no field has the name, whereas FieldByName
// raises.
TField *MemTable::FindField(std::string_view name)
{
    for (std::size_t i = 0; i < lowerNames_.size(); ++i)
        if (sameTextAscii(lowerNames_[i], name))
            return fields_[i].get();
    return nullptr;
}

TField &MemTable::FieldByName(std::string_view name)
{
    if (TField *f = FindField(name))
        return *f;
    throw Exception("Field '" + std::string(name) + "' not found");
}

TField &MemTable::Fields(std::size_t index)
{
    if (index >= fields_.size())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return *fields_[index];
}

// ---------------------------------------------------------------------------------------------
// Filter

namespace
{

// One lexical piece of a filter string. End closes every token list, so the parser meets End
// before it can read past the list.
struct Token {
    enum Kind { Ident, Number, Text, Op, End } kind = End;
    std::string text;
};

[[noreturn]] void badFilter(const std::string &filter, const std::string &why)
{
    throw Exception("Filtro inválido \"" + filter + "\": " + why);
}

std::vector<Token> tokenize(const std::string &f)
{
    std::vector<Token> out;
    std::size_t i = 0;
    const auto isIdent = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
    };
    while (i < f.size()) {
        const char c = f[i];
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
        } else if (c == '\'') {
            // Text between single quotes, where a doubled quote stands for one quote: 'it''s'
            // gives it's.
            std::string t;
            ++i;
            for (;;) {
                if (i >= f.size())
                    badFilter(f, "texto sem aspas de fechamento");
                if (f[i] == '\'') {
                    if (i + 1 < f.size() && f[i + 1] == '\'') {
                        t += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t += f[i++];
            }
            out.push_back({Token::Text, t});
        } else if (c == '<' || c == '>' || c == '=') {
            // A '<', '>' or '=' takes a following '=' into the same token, and '<' also takes a
            // following '>', so "<=", ">=" and "<>" each come out as one token.
            std::string op(1, c);
            if (i + 1 < f.size() && (f[i + 1] == '=' || (c == '<' && f[i + 1] == '>')))
                op += f[++i];
            ++i;
            out.push_back({Token::Op, op});
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            // A number starts with a digit, a sign or a point and runs over digits and points
            // only. Whether it is valid is checked later by parseNumber or parseDate, so a lone
            // '-' becomes a Number token that fails there.
            std::size_t j = i + 1;
            while (j < f.size() && ((f[j] >= '0' && f[j] <= '9') || f[j] == '.'))
                ++j;
            out.push_back({Token::Number, f.substr(i, j - i)});
            i = j;
        } else if (isIdent(c)) {
            // Identifiers take letters, digits and '_'; a leading digit has already been taken as
            // a Number, so a name never starts with one.
            std::size_t j = i;
            while (j < f.size() && isIdent(f[j]))
                ++j;
            out.push_back({Token::Ident, f.substr(i, j - i)});
            i = j;
        } else {
            // Any other byte, non-ASCII letters included, makes the filter invalid.
            badFilter(f, std::string("caractere inesperado '") + c + "'");
        }
    }
    out.push_back({Token::End, {}});
    return out;
}

// Gives -1, 0 or 1 using only '<'.
template <class T> int threeWay(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// cmp must already be folded to -1, 0 or 1.
bool opHolds(CompareOp op, int cmp)
{
    switch (op) {
    case CompareOp::Eq:
        return cmp == 0;
    case CompareOp::Ne:
        return cmp != 0;
    case CompareOp::Lt:
        return cmp < 0;
    case CompareOp::Gt:
        return cmp > 0;
    case CompareOp::Le:
        return cmp <= 0;
    case CompareOp::Ge:
        return cmp >= 0;
    }
    return false;
}

// Currency is read in whole amounts (units / Scale), the same scale a filter or Locate literal is
// written in; Float and Date are read from reals.
double numericAt(const Column &col, std::size_t row)
{
    switch (col.type) {
    case FieldType::Integer:
        return col.ints[row];
    case FieldType::Currency:
        return static_cast<double>(col.money[row]) / Currency::Scale;
    default:
        return col.reals[row];
    }
}

} // namespace

// While unfiltered, the text is only stored. While a filter is active, the new text is parsed and
// applied at once, and a bad text raises.
void MemTable::SetFilter(std::string filter)
{
    filterText_ = std::move(filter);
    if (filtered_)
        SetFiltered(true);
}

void MemTable::SetFiltered(bool filtered)
{
    // A pending edit is posted before the view changes under it.
    if (Active())
        checkBrowse();
    if (!filtered) {
        filtered_ = false;
        filterTerms_.clear();
    } else {
        // The grammar is term { and term }, each term being field, operator and literal, as in
        // "Qtd > 0 and Tipo = 'A'". A parse error raises before filterTerms_ or filtered_ change,
        // so the previous filter stays in force.
        std::vector<FilterTerm> terms;
        const auto tokens = tokenize(filterText_);
        std::size_t i = 0;
        while (tokens[i].kind != Token::End) {
            if (!terms.empty()) {
                if (tokens[i].kind != Token::Ident || asciiLower(tokens[i].text) != "and")
                    badFilter(filterText_, "esperado \"and\"");
                ++i;
            }
            const Token &name = tokens[i];
            if (name.kind != Token::Ident)
                badFilter(filterText_, "esperado o nome de um campo");
            const TField *field = FindField(name.text);
            if (!field)
                throw Exception("Field '" + name.text + "' not found");
            const Token &op = tokens[i + 1];
            if (op.kind != Token::Op)
                badFilter(filterText_, "esperado um operador de comparação");
            const Token &lit = tokens[i + 2];
            if (lit.kind != Token::Number && lit.kind != Token::Text)
                badFilter(filterText_, "esperado um número ou um texto entre aspas");
            FilterTerm t;
            t.field = field->index_;
            t.op = op.text == "="    ? CompareOp::Eq
                   : op.text == "<>" ? CompareOp::Ne
                   : op.text == "<"  ? CompareOp::Lt
                   : op.text == ">"  ? CompareOp::Gt
                   : op.text == "<=" ? CompareOp::Le
                                     : CompareOp::Ge;
            const FieldType type = defs_[t.field].type;
            try {
                // A String field takes the literal as text, even an unquoted number token. A Date
                // takes a quoted literal as a date and an unquoted one as a day number. Other
                // types parse a number, and a failure becomes a filter error.
                if (type == FieldType::String) {
                    t.isText = true;
                    t.text = lit.text;
                } else if (type == FieldType::Date) {
                    t.number = lit.kind == Token::Text ? parseDate(lit.text) : parseNumber(lit.text);
                } else {
                    t.number = parseNumber(lit.text);
                }
            } catch (const EConvertError &e) {
                badFilter(filterText_, e.what());
            }
            terms.push_back(std::move(t));
            i += 3;
        }
        filterTerms_ = std::move(terms);
        filtered_ = true;
    }
    // On a closed table the terms are only stored, and Open builds the view from them.
    if (Active()) {
        rebuildView();
        setCursor(0);
        notify(TableEvent::DataChanged);
    }
}

// Every term must hold. A null cell fails every term, '<>' included. Text compares byte by byte,
// so case matters, and numbers compare as doubles.
bool MemTable::rowMatches(std::size_t row) const
{
    for (const FilterTerm &t : filterTerms_) {
        const Column &col = data_->columns[t.field];
        if (col.nulls[row])
            return false;
        const int cmp = t.isText ? col.text(row).compare(t.text) : threeWay(numericAt(col, row), t.number);
        // compare() may return any negative or positive value, so it is folded to -1, 0 or 1 for
        // opHolds.
        if (!opHolds(t.op, cmp < 0 ? -1 : cmp > 0 ? 1 : 0))
            return false;
    }
    return true;
}

// view_ lists the matching storage rows in ascending order. It stays empty when unfiltered, since
// positions are then storage rows themselves.
void MemTable::rebuildView()
{
    view_.clear();
    if (!filtered_ || !data_)
        return;
    for (std::size_t r = 0; r < data_->rows; ++r)
        if (rowMatches(r))
            view_.push_back(r);
}

// ---------------------------------------------------------------------------------------------
// Locate

bool MemTable::Locate(std::string_view fieldNames, const std::vector<std::string> &values,
                      LocateOptions options)
{
    // fieldNames is a ';'-separated list, paired in order with values. An unknown field or a
    // missing value raises, while a value the field cannot parse makes Locate return false.
    checkActive();
    struct Key {
        const Column *col;
        bool null;
        double number;
        std::string text;
    };
    std::vector<Key> keys;
    std::size_t start = 0;
    std::size_t n = 0;
    // Using '<=' lets the text after the last ';' be read as a name too, so "A;B" yields two keys,
    // and a trailing ';' yields an empty name, which FieldByName rejects.
    while (start <= fieldNames.size()) {
        auto end = fieldNames.find(';', start);
        if (end == std::string_view::npos)
            end = fieldNames.size();
        const std::string_view name = trimmed(fieldNames.substr(start, end - start));
        TField &f = FieldByName(name);
        if (n >= values.size())
            throw Exception("Locate: falta o valor do campo '" + std::string(name) + "'");
        // For a field that is not a String, a blank value means "find a null cell"; for a String
        // field, a blank value is searched as text.
        Key k{&data_->columns[f.index_],
              trimmed(values[n]).empty() && f.DataType() != FieldType::String,
              0,
              {}};
        if (!k.null) {
            try {
                switch (f.DataType()) {
                case FieldType::String:
                    // caseInsensitive folds ASCII letters only, here on the key and below on each
                    // row's text.
                    k.text = options.caseInsensitive ? asciiLower(values[n]) : values[n];
                    break;
                case FieldType::Date:
                    k.number = parseDate(values[n]);
                    break;
                default:
                    k.number = parseNumber(values[n]);
                }
            } catch (const EConvertError &) {
                return false; // a value the field cannot hold matches no row
            }
        }
        keys.push_back(std::move(k));
        ++n;
        start = end + 1;
    }

    const auto matches = [&](std::size_t row) {
        for (const Key &k : keys) {
            const bool isNull = k.col->nulls[row] != 0;
            // A null key matches only null cells, and a null cell matches only a null key.
            if (k.null || isNull) {
                if (k.null != isNull)
                    return false;
                continue;
            }
            // Text keys compare as below. Every other type must equal its key exactly as a double,
            // with Currency read in whole amounts through numericAt.
            if (k.col->type == FieldType::String) {
                std::string_view v = k.col->text(row);
                std::string folded;
                if (options.caseInsensitive) {
                    folded = asciiLower(v);
                    v = folded;
                }
                // partialKey compares the row's leading bytes: the key "ab" matches "abc" but not
                // "a".
                if (options.partialKey ? v.substr(0, k.text.size()) != k.text : v != k.text)
                    return false;
            } else if (numericAt(*k.col, row) != k.number) {
                return false;
            }
        }
        return true;
    };

    // Scans the current view in order and stops at the first match; when nothing matches, the
    // cursor and the state stay as they were.
    const auto count = static_cast<std::size_t>(RecordCount());
    for (std::size_t pos = 0; pos < count; ++pos) {
        const std::size_t row = filtered_ ? view_[pos] : pos;
        if (matches(row)) {
            // A pending edit is posted only once a match has been found.
            checkBrowse();
            setCursor(static_cast<std::ptrdiff_t>(pos));
            notify(TableEvent::Scrolled);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Listeners

void MemTable::DisableControls()
{
    // Calls nest, so each DisableControls needs an EnableControls of its own.
    ++controlsDisabled_;
}

void MemTable::EnableControls()
{
    // An EnableControls call at a count of zero is ignored. At the last one, the events held back
    // go out once each, DataChanged before Scrolled, however many were raised meanwhile.
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0)
        return;
    const bool data = pendingData_, scroll = pendingScroll_;
    pendingData_ = pendingScroll_ = false;
    if (data)
        notify(TableEvent::DataChanged);
    if (scroll)
        notify(TableEvent::Scrolled);
}

// Ids count up from nextListenerId_ and are never handed out twice, so RemoveListener with an old
// id removes no other listener.
int MemTable::AddListener(Listener listener)
{
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void MemTable::RemoveListener(int id)
{
    // An unknown id is ignored.
    std::erase_if(listeners_, [id](const auto &l) { return l.first == id; });
}

void MemTable::notify(TableEvent event)
{
    if (controlsDisabled_ > 0) {
        (event == TableEvent::DataChanged ? pendingData_ : pendingScroll_) = true;
        return;
    }
    // Listeners are called from a copy, so a listener that adds or removes listeners does not
    // disturb this loop; a listener removed during the loop is still called this once.
    const auto copy = listeners_;
    for (const auto &l : copy)
        l.second(event);
}

// ---------------------------------------------------------------------------------------------
// File storage. Layout (little-endian): magic, version, field count, per field its type, size,
// currency flag, name and display format; row count; then column by column the null flags
// (one byte per row) and the values: int32, int64 or double arrays, or for text the byte
// length of every row followed by all the bytes; last, from version 2 on, the checksum.

namespace
{

// A copy of zero bytes may come with null pointers (an empty table's columns).
void copyOut(void *to, const void *from, std::size_t n)
{
    if (n > 0)
        std::memcpy(to, from, n);
}

// Without a target it only counts, so that the copy's buffer is taken once at its final size:
// grown by doubling, it would hold up to twice the table beside the table itself.
class Writer
{
public:
    explicit Writer(std::string *out = nullptr) : out_(out) {}
    void bytes(const void *p, std::size_t n)
    {
        if (out_)
            out_->append(static_cast<const char *>(p), n);
        size_ += n;
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u32(std::uint32_t v) { bytes(&v, 4); }
    void u64(std::uint64_t v) { bytes(&v, 8); }
    // A 32-bit length followed by the bytes, which Reader::str reads back.
    void str(std::string_view s)
    {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    std::size_t size() const { return size_; }

private:
    std::string *out_;
    std::size_t size_ = 0;
};

class Reader
{
public:
    // Reads sequentially from data_ and raises platform::Exception naming path_ when the data run
    // short or hold an impossible value.
    Reader(std::string_view data, std::string path) : data_(data), path_(std::move(path)) {}
    const char *take(std::size_t n)
    {
        // Written as n > size - pos, so a huge n from a damaged count cannot overflow pos_ + n.
        if (n > data_.size() - pos_)
            truncated();
        const char *p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
    std::uint32_t u32()
    {
        std::uint32_t v;
        std::memcpy(&v, take(4), 4);
        return v;
    }
    std::uint64_t u64()
    {
        std::uint64_t v;
        std::memcpy(&v, take(8), 8);
        return v;
    }
    std::string str(std::uint32_t max)
    {
        // The length is checked against max before any bytes are taken, so a damaged length is
        // refused as damage.
        const std::uint32_t n = u32();
        if (n > max)
            corrupt();
        return std::string(take(n), n);
    }
    std::size_t remaining() const { return data_.size() - pos_; }
    [[noreturn]] void truncated() const
    {
        throw Exception("O arquivo \"" + path_ + "\" está truncado ou danificado e não pode ser carregado");
    }
    [[noreturn]] void corrupt() const
    {
        throw Exception("O arquivo \"" + path_ + "\" está danificado e não pode ser carregado");
    }

private:
    std::string_view data_;
    std::string path_;
    std::size_t pos_ = 0;
};

std::string systemError(const std::string &what, const std::string &path, int err)
{
    return what + " \"" + path + "\": " + std::strerror(err);
}

// Whether a copy that begins with `header` carries a checksum: only those written since copies
// have one pay for computing it.
bool carriesChecksum(std::string_view header)
{
    if (header.size() < HeaderBytes || std::memcmp(header.data(), FileMagic, sizeof FileMagic) != 0)
        return false;
    std::uint32_t version = 0;
    std::memcpy(&version, header.data() + sizeof FileMagic, sizeof version);
    // Any other version, a file too short or other magic gets no sum, and LoadFromFile then
    // refuses the file or reads it without a checksum.
    return version == FileVersion;
}

// The whole file, read in pieces. When its header says it carries a checksum, `sum` takes every
// byte but the last ChecksumBytes (where the checksum stands), each piece as soon as it is read;
// otherwise `sum` takes nothing.
std::string readCopy(const std::string &path, ChecksumStream &sum)
{
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Exception(systemError("Não foi possível abrir o arquivo", path, errno));
    struct stat st {
    };
    // Only a regular file is read, since the size from fstat sets the buffer and a pipe or device
    // would not give a usable one.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        // err is 0 when fstat succeeded but the file is not regular, so EINVAL is reported
        // instead.
        throw Exception(systemError("Não foi possível abrir o arquivo", path, err ? err : EINVAL));
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    // The bytes to sum are all but the trailing checksum; a file no longer than a checksum has
    // none to sum.
    const std::size_t summed = bytes.size() > ChecksumBytes ? bytes.size() - ChecksumBytes : 0;
    // Reads in 512 KiB pieces, and each piece is summed as soon as it arrives.
    constexpr std::size_t Piece = std::size_t{512} << 10;
    std::size_t done = 0;
    std::size_t added = 0;
    bool known = false, summing = false;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, std::min(bytes.size() - done, Piece));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 before the size that fstat gave means the file shrank, and it fails as EIO.
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw Exception(systemError("Não foi possível ler o arquivo", path, err));
        }
        done += static_cast<std::size_t>(n);
        // The version is known once the header is in, or once the whole file is in if it is
        // shorter; summing is decided then, and each later read feeds sum the new bytes below
        // summed. For a 1 MiB copy, the first piece is summed whole and the second up to the
        // checksum.
        if (!known && (done >= HeaderBytes || done == bytes.size())) {
            known = true;
            summing = carriesChecksum(std::string_view(bytes).substr(0, done));
        }
        if (summing && added < std::min(done, summed)) {
            sum.add(std::string_view(bytes).substr(added, std::min(done, summed) - added));
            added = std::min(done, summed);
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace

void MemTable::SaveToFile(const std::string &path) const
{
    // Writes only posted rows: the buffer in Edit or Insert is not in Storage and is left out.
    checkActive();
    const Storage &s = *data_;
    const auto write = [&](Writer &w) {
        w.bytes(FileMagic, sizeof FileMagic);
        w.u32(FileVersion);
        w.u32(static_cast<std::uint32_t>(defs_.size()));
        for (const FieldDef &d : defs_) {
            w.u8(static_cast<std::uint8_t>(d.type));
            // A negative size is written as 0.
            w.u32(static_cast<std::uint32_t>(std::max(d.size, 0)));
            w.u8(d.currency ? 1 : 0);
            w.str(d.name);
            w.str(d.displayFormat);
        }
        w.u64(s.rows);
        for (const Column &col : s.columns) {
            w.bytes(col.nulls.data(), s.rows);
            switch (col.type) {
            case FieldType::Integer:
                w.bytes(col.ints.data(), s.rows * 4);
                break;
            case FieldType::Currency:
                w.bytes(col.money.data(), s.rows * 8);
                break;
            case FieldType::Float:
            case FieldType::Date:
                w.bytes(col.reals.data(), s.rows * 8);
                break;
            case FieldType::String:
                // Text columns write the lengths, then each row's bytes in row order. Offsets are
                // not saved; LoadFromFile rebuilds them as running sums, so unreferenced blob
                // bytes do not reach the copy.
                w.bytes(col.lengths.data(), s.rows * 4);
                for (std::size_t r = 0; r < s.rows; ++r)
                    w.bytes(col.blob.data() + col.offsets[r], col.lengths[r]);
                break;
            }
        }
    };
    // The first pass only counts; the second writes into a buffer reserved for that size plus the
    // checksum.
    Writer counter;
    write(counter);
    std::string out;
    out.reserve(counter.size() + ChecksumBytes);
    Writer w(&out);
    write(w);
    // The checksum covers every byte before it, header included, which is exactly what readCopy
    // sums on load.
    out += checksum(out);
    writeFileAtomically(path, out);
}

void MemTable::LoadFromFile(const std::string &path)
{
    ChecksumStream sum;
    // readCopy has already summed the bytes before the checksum when the header asks for it.
    const std::string bytes = readCopy(path, sum);
    if (bytes.size() < sizeof FileMagic || std::memcmp(bytes.data(), FileMagic, sizeof FileMagic) != 0)
        throw Exception("O arquivo \"" + path + "\" não é uma cópia de tabela deste programa");
    Reader header(bytes, path);
    header.take(sizeof FileMagic);
    const std::uint32_t version = header.u32();
    // content starts after the magic and the version; for a checked copy, its last ChecksumBytes
    // hold the stored checksum.
    std::string_view content = std::string_view(bytes).substr(HeaderBytes);
    if (version == FileVersion) {
        if (content.size() < ChecksumBytes)
            header.truncated();
        // A copy whose digest differs from the stored checksum is refused as damaged rather than
        // loaded.
        if (sum.digest() != content.substr(content.size() - ChecksumBytes))
            header.corrupt();
        content.remove_suffix(ChecksumBytes);
    } else if (version != UncheckedFileVersion) {
        throw Exception("O arquivo \"" + path + "\" tem a versão " + std::to_string(version) +
                        ", que este programa não lê");
    }

    Reader r(content, path);
    const std::uint32_t fieldCount = r.u32();
    // Upper bounds on the field count, the field size and the name lengths make a damaged count
    // fail before it drives any allocation.
    if (fieldCount > 4096)
        r.corrupt();
    std::vector<FieldDef> defs(fieldCount);
    for (FieldDef &d : defs) {
        const std::uint8_t type = r.u8();
        // Field types are numbered up to Currency, so any larger byte is damage.
        if (type > static_cast<std::uint8_t>(FieldType::Currency))
            r.corrupt();
        d.type = static_cast<FieldType>(type);
        const std::uint32_t size = r.u32();
        if (size > 1'000'000)
            r.corrupt();
        d.size = static_cast<int>(size);
        d.currency = r.u8() != 0;
        d.name = r.str(1024);
        d.displayFormat = r.str(1024);
    }
    // rows arrives as 64 bits. With 3 fields and 30 bytes left, the check below allows at most 10
    // rows.
    const std::uint64_t rows = r.u64();
    // Every row takes at least its null flags; a count beyond what the file can hold is damage,
    // not a reason to allocate.
    if ((fieldCount == 0 && rows != 0) || (fieldCount > 0 && rows > r.remaining() / fieldCount))
        r.truncated();
    auto storage = std::make_unique<Storage>();
    storage->rows = static_cast<std::size_t>(rows);
    storage->columns.resize(fieldCount);
    const std::size_t n = storage->rows;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        Column &col = storage->columns[i];
        col.type = defs[i].type;
        // take raises when fewer than n bytes remain, so each array is bounded by the file.
        const char *nulls = r.take(n);
        col.nulls.assign(nulls, nulls + n);
        switch (col.type) {
        case FieldType::Integer:
            // Dividing, rather than multiplying, keeps n * 4 from overflowing in the test.
            if (n > r.remaining() / 4)
                r.truncated();
            col.ints.resize(n);
            copyOut(col.ints.data(), r.take(n * 4), n * 4);
            break;
        case FieldType::Currency:
            if (n > r.remaining() / 8)
                r.truncated();
            col.money.resize(n);
            copyOut(col.money.data(), r.take(n * 8), n * 8);
            break;
        case FieldType::Float:
        case FieldType::Date:
            if (n > r.remaining() / 8)
                r.truncated();
            col.reals.resize(n);
            copyOut(col.reals.data(), r.take(n * 8), n * 8);
            // Only what a field can be given may come back from a copy: a damaged cell (NaN,
            // infinity, a date beyond year 9999) would fail later, when a grid paints it.
            for (std::size_t k = 0; k < n; ++k) {
                double &v = col.reals[k];
                // A null cell's stored value is ignored and reset to 0, as set() would have stored
                // it.
                if (col.nulls[k])
                    v = 0;
                else if (col.type == FieldType::Float ? !std::isfinite(v) : !dateInRange(v))
                    r.corrupt();
            }
            break;
        case FieldType::String: {
            if (n > r.remaining() / 4)
                r.truncated();
            col.lengths.resize(n);
            copyOut(col.lengths.data(), r.take(n * 4), n * 4);
            col.offsets.resize(n);
            std::uint64_t total = 0;
            for (std::size_t k = 0; k < n; ++k) {
                // Offsets are running sums of the lengths: lengths 3, 0 and 2 give offsets 0, 3
                // and 3 and a blob of 5 bytes.
                col.offsets[k] = total;
                total += col.lengths[k];
            }
            // total is 64-bit, so many long lengths cannot wrap it before this test.
            if (total > r.remaining())
                r.truncated();
            col.blob.assign(r.take(static_cast<std::size_t>(total)), static_cast<std::size_t>(total));
            // What a field is given is cut to its size; a copy must not bring back more.
            if (const auto size = static_cast<std::size_t>(defs[i].size); size > 0)
                for (std::size_t k = 0; k < n; ++k)
                    if (col.lengths[k] > size) // no character is shorter than a byte
                        col.lengths[k] = static_cast<std::uint32_t>(utf8Prefix(col.text(k), size));
            break;
        }
        }
    }
    // Bytes left over after the last column mean the layout does not match, which counts as
    // damage.
    if (r.remaining() != 0)
        r.corrupt();

    // Nothing above touched the table: a bad file leaves it as it was.
    state_ = DataSetState::Inactive;
    // Any edit in progress ends with the old storage; the state passes through Inactive while
    // defs_ and the fields are replaced.
    defs_ = std::move(defs);
    rebuildFields();
    data_ = std::move(storage);
    state_ = DataSetState::Browse;
    // The filter text is parsed again for the new fields; a filter that no longer fits them is
    // dropped instead of failing the load.
    if (filtered_) {
        try {
            SetFiltered(true);
        } catch (const Exception &) {
            filtered_ = false;
            filterTerms_.clear();
        }
    }
    rebuildView();
    // The cursor goes to the first row, or to -1 when there is none.
    setCursor(0);
    notify(TableEvent::DataChanged);
}

} // namespace platform
