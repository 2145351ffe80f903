#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::report
{

enum class FieldType { Text, Float, Integer, DateTime, Blob, Graphic };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    // Characters for a text field; other types ignore it.
    int size = 0;
};

// One cell. Text, blob and graphic hold bytes; float and date-time a double; integer an int32.
using FieldValue = std::variant<std::monostate, std::string, double, std::int32_t>;

// An in-memory table a template reads by name: typed field definitions and rows. Filled the way
// the report code has always filled its tables: define the fields, create it empty, then for each
// row append, set the fields and post. Field names match without regard to letter case.
class Dataset
{
public:
    explicit Dataset(std::string name);

    const std::string &name() const { return name_; }

    // Field definitions can change only while the dataset is closed.
    void addField(std::string_view name, FieldType type, int size = 0);
    void clearFields();
    const std::vector<FieldDef> &fields() const { return fields_; }
    // -1 when there is no such field.
    int fieldIndex(std::string_view name) const;

    // Opens the dataset empty, dropping every row it held.
    void createDataSet();
    void close();
    bool active() const { return active_; }

    void append();
    // A text longer than its field is cut to the field's size in characters (never inside a
    // UTF-8 sequence). setText also fills blob and graphic fields with raw bytes.
    void setText(std::string_view field, std::string_view value);
    void setFloat(std::string_view field, double value);
    void setInteger(std::string_view field, std::int32_t value);
    void setDateTime(std::string_view field, double value);
    void setNull(std::string_view field);
    void post();
    void cancel();
    bool editing() const { return editing_; }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const FieldValue &value(int row, int field) const;
    const FieldValue &value(int row, std::string_view field) const;

private:
    int requireField(std::string_view field) const;
    std::vector<FieldValue> &pendingRow(std::string_view field);

    std::string name_;
    std::vector<FieldDef> fields_;
    std::vector<std::vector<FieldValue>> rows_;
    std::vector<FieldValue> pending_;
    bool active_ = false;
    bool editing_ = false;
};

} // namespace platform::report
