#pragma once

#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// The kinds of value a memory-table field holds.
enum class FieldType {
    Integer,  // 32-bit signed
    String,   // text of at most `size` characters (code points); size 0 is unlimited
    Float,    // double
    Date,     // date only (a date-time value without its time)
    Currency, // fixed-point money
};

struct FieldDef {
    FieldDef() = default;
    FieldDef(std::string name_, FieldType type_, int size_ = 0, std::string displayFormat_ = {},
             bool currency_ = false)
        : name(std::move(name_)), type(type_), size(size_), displayFormat(std::move(displayFormat_)),
          currency(currency_)
    {
    }

    std::string name;
    FieldType type = FieldType::String;
    int size = 0;
    // A numeric mask ("###,###,##0.00") for the shown text; empty shows the plain value.
    std::string displayFormat;
    // Shown as money ("R$ 1.234,56") when there is no display format.
    bool currency = false;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // text fields: the value is a prefix
};

class MemTable;
namespace detail
{
struct TableCell;
}

// One field of a memory table. Reads and writes go to the table's current row (or to the row
// being edited or appended). A null value reads as "", 0 or a zero date.
class TField
{
public:
    const std::string &FieldName() const;
    FieldType DataType() const;
    int Size() const;
    const FieldDef &Def() const;

    bool IsNull() const;
    std::string AsString() const;
    std::int32_t AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    Currency AsCurrency() const;
    // The text a grid shows: the display format, the money form, or the plain text.
    std::string DisplayText() const;

    // Writing needs the table in Edit or Insert state. Text is converted by the field's type:
    // an empty text leaves the field null; a number accepts ',' or '.' as its decimal separator;
    // a date accepts "dd/mm/yyyy" and ISO 8601 ("yyyy-mm-dd", optionally with a time).
    // A text that does not convert raises EConvertError. Text fields keep at most their size in
    // characters.
    void SetAsString(std::string_view value);
    void SetAsInteger(std::int64_t value);
    void SetAsFloat(double value);
    void SetAsDateTime(TDateTime value);
    void SetAsCurrency(Currency value);
    void Clear();

    void SetDisplayFormat(std::string format);
    void SetCurrency(bool currency);

private:
    friend class MemTable;
    TField(MemTable &table, std::size_t index) : table_(&table), index_(index) {}
    detail::TableCell value() const;
    detail::TableCell &writable();
    MemTable *table_;
    std::size_t index_;
};

// Why a table tells its listeners (grids, change handlers) something happened.
enum class TableEvent {
    DataChanged, // rows, structure or filter changed
    Scrolled,    // another row became the current one
};

// The in-memory table the server-filled views and the local lists are built on: typed fields,
// rows with nulls, a current row that moves to the first, next, previous or last row (a move past
// the last row stays on it and marks the end of the table, Eof; one before the first marks its
// beginning, Bof), a simple filter, locate, display formats, and a binary file of its own for the
// offline copies.
class MemTable
{
public:
    MemTable();
    explicit MemTable(std::vector<FieldDef> defs);
    virtual ~MemTable();
    MemTable(const MemTable &) = delete;
    MemTable &operator=(const MemTable &) = delete;

    // Structure. Changing it closes the table.
    const std::vector<FieldDef> &FieldDefs() const { return defs_; }
    void SetFieldDefs(std::vector<FieldDef> defs);

    // An open table holds rows; closing drops them.
    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }

    // Append starts a new row (Insert state) that Post adds at the end; Edit copies the current
    // row (an empty table appends instead); Cancel drops the pending change. Moving to another
    // row posts a pending change first.
    void Append();
    void Edit();
    void Post();
    void Cancel();
    // Removes every row; the structure stays.
    void EmptyDataSet();

    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // 1-based number of the current row among the visible ones; 0 when there is none.
    int RecNo() const;
    // Rows visible through the filter.
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // What a grid shows for a field of a visible row (1-based, as RecNo), read without moving
    // to it and without seeing a pending change; "" outside the rows.
    std::string DisplayTextAt(int recNo, std::size_t fieldIndex) const;

    // Field lookup without regard to case; FieldByName raises "Field 'x' not found".
    TField &FieldByName(std::string_view name);
    TField *FindField(std::string_view name);
    TField &Fields(std::size_t index);
    std::size_t FieldCount() const { return defs_.size(); }

    // A filter is a conjunction of comparisons of a field with a number or a quoted text:
    //   pedido = 12        descricao = 'ARROZ'      id >= 10 and id < 20
    // Operators = <> < > <= >=; "and" in any case. Text compares exactly; a null field never
    // matches. A filter that does not parse raises when it is switched on.
    void SetFilter(std::string filter);
    const std::string &Filter() const { return filterText_; }
    void SetFiltered(bool filtered);
    bool Filtered() const { return filtered_; }

    // Moves to the first visible row whose fields (names separated by ';') hold the values
    // (compared as the field's type: "12" finds the integer 12). False and no move when none.
    bool Locate(std::string_view fieldNames, const std::vector<std::string> &values,
                LocateOptions options = {});

    // Grids suspend their updates while a table is filled row by row.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return controlsDisabled_ > 0; }
    using Listener = std::function<void(TableEvent)>;
    int AddListener(Listener listener);
    void RemoveListener(int id);

    // The whole table (structure and every row, filter ignored) to a file of this program's own
    // format ending in a checksum of its content, written to a temporary file in the same folder
    // and renamed over the old one, so the old copy survives any failure. Raises
    // platform::Exception when it cannot be written.
    void SaveToFile(const std::string &path) const;
    // Replaces structure and rows with a file written by SaveToFile; display formats come with
    // it. A missing, truncated or foreign file, or one whose checksum does not match ("está
    // danificado"), raises platform::Exception and leaves the table as it was. A copy written
    // before copies carried a checksum loads without one. Text cells longer than their field
    // are cut to its size.
    void LoadFromFile(const std::string &path);

private:
    friend class TField;
    struct Storage;
    struct FilterTerm;

    void checkActive() const;
    void checkBrowse();
    void rebuildFields();
    void rebuildView();
    bool rowMatches(std::size_t row) const;
    std::size_t physicalRow() const;
    void setCursor(std::ptrdiff_t position);
    void notify(TableEvent event);
    void loadBuffer(std::size_t row);

    std::vector<FieldDef> defs_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<std::string> lowerNames_;
    std::unique_ptr<Storage> data_;
    DataSetState state_ = DataSetState::Inactive;

    std::ptrdiff_t cursor_ = -1; // index into the visible rows
    bool eof_ = true;
    bool bof_ = true;

    std::string filterText_;
    bool filtered_ = false;
    std::vector<FilterTerm> filterTerms_;
    std::vector<std::size_t> view_; // visible rows when filtered

    int controlsDisabled_ = 0;
    bool pendingData_ = false;
    bool pendingScroll_ = false;
    int nextListenerId_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

// Money as shown by a currency field: "R$ 1.234,56", "-R$ 0,50".
std::string formatMoney(double value);

} // namespace platform
