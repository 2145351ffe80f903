/*
 * Checks TDBGrid bound through setDataSet to a platform::MemTable, with a column list of field
 * name, title and optional width. One test follows the binding both ways through appends, a filter
 * and unbinding; the other makes sure the cell text, built while Qt paints, copes with the extreme
 * and empty values the fields hold.
 */
#include "app/TDBGrid.h"
#include "platform/MemTable.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

using app::TDBGrid;
using platform::FieldDef;
using platform::FieldType;
using platform::MemTable;

namespace
{

// Each call appends and posts a complete row, and the table's current record moves to it, which
// the grid then follows.
void addOrder(MemTable &t, int id, const char *cliente, double total)
{
    t.Append();
    t.FieldByName("id").SetAsInteger(id);
    t.FieldByName("cliente").SetAsString(cliente);
    t.FieldByName("total").SetAsFloat(total);
    t.Post();
}

} // namespace

TEST(TDBGrid, ShowsTheListedFieldsAndFollowsTheCurrentRowBothWays)
{
    MemTable orders({FieldDef("id", FieldType::Integer), FieldDef("cliente", FieldType::String, 200),
                     FieldDef("total", FieldType::Float, 0, "", true)});
    orders.Open();
    addOrder(orders, 501, "CONSUMIDOR", 41.29);
    addOrder(orders, 502, "José da Conceição", 2319.9);

    TDBGrid grid;
    // Field names match without regard to case, so "ID" and "Cliente" find id and cliente. "nada"
    // matches no field but still gets a column, so three fields give four columns.
    grid.setDataSet(&orders, {{"ID", QStringLiteral("Pedido")},
                              {"Cliente", QStringLiteral("Cliente"), 200},
                              {"total", QStringLiteral("Valor")},
                              {"nada", QStringLiteral("Sem campo")}});
    ASSERT_EQ(grid.model()->rowCount(), 2);
    ASSERT_EQ(grid.model()->columnCount(), 4);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Pedido"));
    EXPECT_EQ(grid.columnWidth(1), 200);
    EXPECT_EQ(grid.cellText(1, 1), QStringLiteral("José da Conceição"));
    // The total field, the one defined with true as its fifth argument, shows as currency: 2319.9
    // becomes "R$ 2.319,90".
    EXPECT_EQ(grid.cellText(1, 2), QStringLiteral("R$ 2.319,90"));
    EXPECT_EQ(grid.cellText(0, 3), QString()) << "a column without a field stays empty";
    EXPECT_EQ(grid.cellText(5, 0), QString());

    // The table moves: the grid follows. The cashier picks a row: the table follows.
    orders.Last();
    // Last() on the table moves the grid's current index to row 1, and selecting row 0 in the grid
    // moves the table back to order 501.
    EXPECT_EQ(grid.selectionModel()->currentIndex().row(), 1);
    grid.selectRow(0);
    EXPECT_EQ(orders.FieldByName("id").AsInteger(), 501);

    // New rows and a filter show at once.
    addOrder(orders, 503, "Maria", 10);
    EXPECT_EQ(grid.model()->rowCount(), 3);
    // The appended 503 becomes row 2 and the current row; the filter then keeps 502 and 503, with
    // 502 first.
    EXPECT_EQ(grid.selectionModel()->currentIndex().row(), 2);
    orders.SetFilter("id >= 502");
    orders.SetFiltered(true);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.cellText(0, 0), QStringLiteral("502"));

    // Unbound, it shows nothing and no longer listens.
    grid.setDataSet(nullptr, {});
    EXPECT_EQ(grid.model()->rowCount(), 0);
    // No assertion follows: the append only has to complete while the grid is unbound.
    addOrder(orders, 504, "Outro", 1);
}

// The grid's text is made while Qt paints, where an exception would end the program: the
// extremes a table can hold paint, in every role the model answers.
TEST(TDBGrid, PaintsTheExtremeValuesATableCanHold)
{
    // preco has a display mask, total is the currency field and data a date, so each kind of
    // formatting meets extreme input.
    MemTable t({FieldDef("preco", FieldType::Float, 0, "###,###,##0.00"),
                FieldDef("total", FieldType::Float, 0, "", true), FieldDef("data", FieldType::Date),
                FieldDef("qtd", FieldType::Integer)});
    t.Open();
    const struct {
        double number;
        const char *date;
    } rows[] = {{1e300, "31/12/9999"}, {-1.7e308, "01/01/0001"}, {5e-324, ""}};
    for (const auto &r : rows) {
        t.Append();
        t.FieldByName("preco").SetAsFloat(r.number);
        t.FieldByName("total").SetAsFloat(r.number);
        t.FieldByName("data").SetAsString(r.date);
        // The lowest int, written as a subtraction because the literal 2147483648 does not fit in
        // int.
        t.FieldByName("qtd").SetAsInteger(-2147483647 - 1);
        t.Post();
    }
    TDBGrid grid;
    grid.setDataSet(&t, {{"preco", QStringLiteral("Preço")},
                         {"total", QStringLiteral("Total")},
                         {"data", QStringLiteral("Data")},
                         {"qtd", QStringLiteral("Qtd")}});
    grid.resize(800, 200);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            for (const int role : {Qt::DisplayRole, Qt::TextAlignmentRole, Qt::ToolTipRole})
                EXPECT_NO_THROW(grid.model()->data(grid.model()->index(row, column), role)) << row << column;
    EXPECT_EQ(grid.cellText(0, 2), QStringLiteral("31/12/9999"));
    // -1.7e308 in the currency column comes out grouped with dots, starting "-R$ 169.999".
    EXPECT_TRUE(grid.cellText(1, 1).startsWith(QStringLiteral("-R$ 169.999")));
    // grab() paints the whole widget at 800 by 200, running the real paint path over all three
    // rows.
    EXPECT_FALSE(grid.grab().isNull());
}
