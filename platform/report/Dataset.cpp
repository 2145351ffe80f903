/*
 * Holds an in-memory table: field definitions that change only while closed, committed rows, and
 * one pending row being filled. Calls must come in order: addField while closed, createDataSet,
 * then for each row append, the set calls, and post or cancel. active_ and editing_ enforce this
 * order by throwing ReportError. Readers get cells through value, which answers one shared empty
 * value for any position out of range.
 */
#include "platform/report/Dataset.h"

#include "platform/report/ReportError.h"
#include "platform/report/ReportText.h"

namespace platform::report
{

namespace
{
// Returned by reference for every out-of-range read, so it lives at namespace scope rather than on
// the stack.
const FieldValue nullValue{};
}

Dataset::Dataset(std::string name) : name_(std::move(name)) {}

// A name that trims to nothing is refused, and duplicates are found through fieldIndex ignoring
// letter case, so "Valor" after "VALOR" is rejected.
void Dataset::addField(std::string_view name, FieldType type, int size)
{
    if (active_)
        throw ReportError("Conjunto de dados \"" + name_ + "\" aberto: não é possível definir campos");
    if (text::trim(name).empty())
        throw ReportError("Conjunto de dados \"" + name_ + "\": campo sem nome");
    if (fieldIndex(name) >= 0)
        throw ReportError("Conjunto de dados \"" + name_ + "\": campo \"" + std::string(name) +
                          "\" duplicado");
    fields_.push_back(FieldDef{std::string(name), type, size});
}

void Dataset::clearFields()
{
    if (active_)
        throw ReportError("Conjunto de dados \"" + name_ + "\" aberto: não é possível definir campos");
    fields_.clear();
}

int Dataset::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (text::equalsIgnoreCase(fields_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

void Dataset::createDataSet()
{
    // Field definitions are kept; only committed rows and any half-filled row are dropped.
    rows_.clear();
    pending_.clear();
    editing_ = false;
    active_ = true;
}

void Dataset::close()
{
    rows_.clear();
    pending_.clear();
    editing_ = false;
    active_ = false;
}

void Dataset::append()
{
    if (!active_)
        throw ReportError("Conjunto de dados \"" + name_ + "\" fechado");
    // Appending while a row is pending posts it first, as the datasets this replaces did.
    if (editing_)
        post();
    // Each cell of the new row starts empty (std::monostate), one cell per defined field.
    pending_.assign(fields_.size(), FieldValue{});
    editing_ = true;
}

int Dataset::requireField(std::string_view field) const
{
    int index = fieldIndex(field);
    if (index < 0)
        throw ReportError("Campo \"" + std::string(field) + "\" não encontrado no conjunto de dados \"" +
                          name_ + "\"");
    return index;
}

std::vector<FieldValue> &Dataset::pendingRow(std::string_view field)
{
    if (!editing_)
        throw ReportError("Conjunto de dados \"" + name_ + "\" não está em inclusão (campo \"" +
                          std::string(field) + "\")");
    return pending_;
}

void Dataset::setText(std::string_view field, std::string_view value)
{
    // requireField runs before pendingRow, so an unknown field is reported even when no row is
    // pending.
    int index = requireField(field);
    auto &row = pendingRow(field);
    const FieldDef &def = fields_[index];
    switch (def.type) {
    case FieldType::Text:
        // A text field keeps at most def.size characters, through text::firstCharacters; blob and
        // graphic fields keep every byte.
        row[index] = std::string(text::firstCharacters(value, def.size));
        break;
    case FieldType::Blob:
    case FieldType::Graphic:
        row[index] = std::string(value);
        break;
    default:
        throw ReportError("Campo \"" + def.name + "\" do conjunto de dados \"" + name_ + "\" não é texto");
    }
}

void Dataset::setFloat(std::string_view field, double value)
{
    int index = requireField(field);
    auto &row = pendingRow(field);
    if (fields_[index].type != FieldType::Float)
        throw ReportError("Campo \"" + fields_[index].name + "\" do conjunto de dados \"" + name_ +
                          "\" não é numérico");
    row[index] = value;
}

void Dataset::setInteger(std::string_view field, std::int32_t value)
{
    int index = requireField(field);
    auto &row = pendingRow(field);
    // An integer goes into a float field as a double; any other field type refuses it.
    if (fields_[index].type == FieldType::Integer)
        row[index] = value;
    else if (fields_[index].type == FieldType::Float)
        row[index] = static_cast<double>(value);
    else
        throw ReportError("Campo \"" + fields_[index].name + "\" do conjunto de dados \"" + name_ +
                          "\" não é numérico");
}

void Dataset::setDateTime(std::string_view field, double value)
{
    int index = requireField(field);
    auto &row = pendingRow(field);
    if (fields_[index].type != FieldType::DateTime)
        throw ReportError("Campo \"" + fields_[index].name + "\" do conjunto de dados \"" + name_ +
                          "\" não é data-hora");
    row[index] = value;
}

void Dataset::setNull(std::string_view field)
{
    int index = requireField(field);
    // A field of any type may be cleared.
    pendingRow(field)[index] = FieldValue{};
}

void Dataset::post()
{
    if (!editing_)
        throw ReportError("Conjunto de dados \"" + name_ + "\" não está em inclusão");
    // clear() afterwards makes the emptied state explicit instead of relying on the moved-from
    // contents.
    rows_.push_back(std::move(pending_));
    pending_.clear();
    editing_ = false;
}

void Dataset::cancel()
{
    // Dropping the pending row leaves committed rows untouched; with no row pending it changes
    // nothing.
    pending_.clear();
    editing_ = false;
}

const FieldValue &Dataset::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= static_cast<int>(fields_.size()))
        return nullValue;
    const auto &cells = rows_[row];
    // A row with fewer cells than there are fields answers the empty value for the missing ones.
    return field < static_cast<int>(cells.size()) ? cells[field] : nullValue;
}

const FieldValue &Dataset::value(int row, std::string_view field) const
{
    // Unlike the index form, an unknown field name throws instead of answering the empty value.
    return value(row, requireField(field));
}

} // namespace platform::report
