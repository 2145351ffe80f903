/*
 * Shows a MemTable in a QTableView through a private table model. The model maps each listed
 * column to a field index by case-insensitive ASCII name and listens to the table for changes.
 * Selection runs both ways: a table change moves the grid's selection to the table's current
 * record, and a picked grid row moves the table's cursor. The m_following flag stops each
 * direction from setting off the other. Grid rows are zero-based; the table's RecNo and
 * DisplayTextAt rows are one-based.
 */
#include "app/TDBGrid.h"

#include "app/ErrorGuard.h"
#include "platform/MemTable.h"
#include "platform/Text.h"

#include <QAbstractTableModel>
#include <QHeaderView>

#include <algorithm>

namespace app
{

class TDBGrid::Model : public QAbstractTableModel
{
public:
    explicit Model(TDBGrid &grid) : m_grid(grid) {}
    ~Model() override { unbind(); }

    // The reset wraps the rebinding so views drop their cached rows. The old listener is removed
    // first, so a table left behind no longer calls into this model. With no table the indexes
    // stay empty; text and cellData test m_table before reading them.
    void bind(platform::MemTable *table, std::vector<Column> columns)
    {
        beginResetModel();
        unbind();
        m_table = table;
        m_columns = std::move(columns);
        m_fieldIndexes.clear();
        if (m_table) {
            for (const Column &c : m_columns)
                m_fieldIndexes.push_back(fieldIndex(c.fieldName));
            m_listener = m_table->AddListener([this](platform::TableEvent event) { tableChanged(event); });
        }
        endResetModel();
        followCurrentRow();
    }

    platform::MemTable *table() const { return m_table; }
    const std::vector<Column> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !m_table ? 0 : m_table->RecordCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }

    QString text(int row, int column) const
    {
        // A column whose field name matches no field has index -1 and shows empty. The row is
        // grid-based, hence the row + 1 for the table.
        if (!m_table || column < 0 || column >= columnCount() || m_fieldIndexes[column] < 0)
            return {};
        return QString::fromStdString(
            m_table->DisplayTextAt(row + 1, static_cast<std::size_t>(m_fieldIndexes[column])));
    }

    // Qt calls this while it paints and cannot carry an exception through: a cell whose text
    // cannot be made shows empty.
    QVariant data(const QModelIndex &index, int role) const override
    {
        try {
            return cellData(index, role);
        } catch (const std::exception &) {
            return {};
        }
    }

    QVariant cellData(const QModelIndex &index, int role) const
    {
        if (!index.isValid() || !m_table || index.column() < 0 || index.column() >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return text(index.row(), index.column());
        // Integer, Float and Currency fields align right and every other type left, all centred
        // vertically.
        if (role == Qt::TextAlignmentRole && m_fieldIndexes[index.column()] >= 0) {
            const auto type = m_table->FieldDefs()[m_fieldIndexes[index.column()]].type;
            const bool number = type == platform::FieldType::Integer || type == platform::FieldType::Float ||
                                type == platform::FieldType::Currency;
            return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < columnCount())
            return m_columns[section].title;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // The cashier picked a row: it becomes the table's current row.
    void pickRow(int row)
    {
        // The pick is skipped while the grid is following the table, for a row outside the table,
        // or when the row is already current. The flag stays set while the cursor moves, so the
        // table events this raises do not call followCurrentRow back.
        if (!m_table || m_following || row < 0 || row >= m_table->RecordCount() ||
            row + 1 == m_table->RecNo())
            return;
        m_following = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_following};
        // The cursor walks from the first record: picking row 2 calls First and then Next twice,
        // landing on RecNo 3.
        m_table->First();
        for (int i = 0; i < row && !m_table->Eof(); ++i)
            m_table->Next();
    }

private:
    int fieldIndex(const std::string &name) const
    {
        for (std::size_t i = 0; i < m_table->FieldCount(); ++i)
            if (platform::sameTextAscii(m_table->FieldDefs()[i].name, name))
                return static_cast<int>(i);
        return -1;
    }

    void unbind()
    {
        if (m_table)
            m_table->RemoveListener(m_listener);
        m_table = nullptr;
    }

    void tableChanged(platform::TableEvent event)
    {
        if (event == platform::TableEvent::DataChanged) {
            // A load from a file may have brought other field definitions.
            beginResetModel();
            for (std::size_t i = 0; i < m_columns.size(); ++i)
                m_fieldIndexes[i] = fieldIndex(m_columns[i].fieldName);
            endResetModel();
        }
        followCurrentRow();
    }

    void followCurrentRow()
    {
        // Nothing is followed without a table or a selection model. While a pick is moving the
        // cursor, the grid already shows the row.
        if (m_following || !m_table || !m_grid.selectionModel())
            return;
        m_following = true;
        // RecNo 1 selects grid row 0. A RecNo of 0 or past the last row clears the selection
        // instead.
        const int row = m_table->RecNo() - 1;
        if (row >= 0 && row < rowCount())
            m_grid.selectRow(row);
        else
            m_grid.clearSelection();
        m_following = false;
    }

    TDBGrid &m_grid;
    platform::MemTable *m_table = nullptr;
    std::vector<Column> m_columns;
    std::vector<int> m_fieldIndexes;
    int m_listener = 0;
    bool m_following = false;
};

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), m_model(std::make_unique<Model>(*this))
{
    // The view only reads: there are no edit triggers, and one whole row is selected at a time,
    // matching the single current record the model follows.
    setModel(m_model.get());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are picked whole and nothing is typed into a cell: Tab moves on to the next control,
    // instead of walking the cells into the neighbouring row and changing the row picked unseen.
    setTabKeyNavigation(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    // Every change of the current row, by keyboard or mouse, is passed to pickRow, run through
    // guard.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { guard([&] { m_model->pickRow(current.row()); }); });
}

TDBGrid::~TDBGrid()
{
    // The model is detached from the view before m_model is destroyed with the members, so the
    // base view never holds a pointer to a deleted model.
    setModel(nullptr);
}

void TDBGrid::setDataSet(platform::MemTable *table, std::vector<Column> columns)
{
    m_model->bind(table, std::move(columns));
    // A width is the least a column gets: its title always reads whole.
    QHeaderView *header = horizontalHeader();
    for (int i = 0; i < static_cast<int>(m_model->columns().size()); ++i) {
        const int width = m_model->columns()[i].width;
        // A width of 0 takes the header's default size, and any width is raised to the title's
        // size hint. A 40-pixel column whose title needs 70 gets 70.
        setColumnWidth(i, std::max(width > 0 ? width : header->defaultSectionSize(), header->sectionSizeHint(i)));
    }
}

platform::MemTable *TDBGrid::dataSet() const
{
    return m_model->table();
}

const std::vector<TDBGrid::Column> &TDBGrid::columns() const
{
    return m_model->columns();
}

QString TDBGrid::cellText(int row, int column) const
{
    return m_model->text(row, column);
}

} // namespace app
