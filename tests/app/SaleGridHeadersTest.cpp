#include "ExeFolderTest.h"

#include "app/TDBGrid.h"
#include "app/TFormPrincipal.h"
#include "app/TdmPrincipalServices.h"

#include <QApplication>
#include <QHeaderView>

#include <memory>

// Every column title of every grid of the sale window reads whole on the shop's 1366 × 768
// screen: "Autorizacao" and "Parcelas" over the payments too, in their narrow panel.
TEST_F(ExeFolderTest, EveryGridHeaderOfTheSaleWindowIsWhole)
{
    app::TdmPrincipalServices dm;
    dm.FEnterprise = "lojanova";
    dm.FUser = "caixa";
    app::TFormPrincipal w(dm);
    w.setGeometry(0, 0, 1366, 768);
    w.show();
    QApplication::processEvents();
    const auto grids = w.findChildren<app::TDBGrid *>();
    ASSERT_GE(grids.size(), 6);
    for (const app::TDBGrid *grid : grids) {
        const QHeaderView *header = grid->horizontalHeader();
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString title = grid->model()->headerData(i, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << title.toStdString();
        }
    }
}
