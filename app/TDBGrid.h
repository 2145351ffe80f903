#pragma once

#include <QTableView>

#include <memory>
#include <string>
#include <vector>

namespace platform
{
class MemTable;
}

namespace app
{

// A read-only grid over a memory table: one column per listed field, each cell the text the
// field shows (its display format or money form). The grid follows the table's current row,
// and picking a row in the grid makes it the table's current row. Tab leaves the grid.
class TDBGrid : public QTableView
{
public:
    struct Column {
        std::string fieldName;
        QString title;
        int width = 0; // pixels, 0 for the default; never narrower than the column's title
    };

    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    // Binds the grid to `table` (not owned; nullptr unbinds). The table must outlive the binding.
    void setDataSet(platform::MemTable *table, std::vector<Column> columns);
    platform::MemTable *dataSet() const;
    const std::vector<Column> &columns() const;

    // The text a cell shows; "" outside the rows.
    QString cellText(int row, int column) const;

private:
    class Model;
    std::unique_ptr<Model> m_model;
};

} // namespace app
