// The text grid: one numbering of cells whether the caption row is a row of cells or the table's
// header, and what each caption row does when a long table scrolls.
#include "TextGrid.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
constexpr int Columns = 3;
constexpr int Rows = 40; // with the caption row; far more than the window shows
constexpr int RowHeight = 20;

class TextGridTest : public ::testing::TestWithParam<CaptionRow> {
protected:
    QTableWidget *Make() {
        QTableWidget *grid = MakeTextGrid(&window, QStringLiteral("grid"), Columns, Rows, RowHeight,
                                          GetParam(), GridUse::Choose);
        SetGridRow(grid, 0, {QStringLiteral("Register"), QStringLiteral("P1"), QStringLiteral("P2")});
        return grid;
    }

    QWidget window;
};
} // namespace

TEST_P(TextGridTest, CellsAreNumberedAlikeWhereverTheCaptionRowStands) {
    QTableWidget *grid = Make();
    SetGridCell(grid, 0, 1, QStringLiteral("700"));
    SetGridCell(grid, 2, Rows - 1, QStringLiteral("last"));

    EXPECT_EQ(GridCell(grid, 1, 0), "P1");
    EXPECT_EQ(GridCell(grid, 0, 1), "700");
    EXPECT_EQ(GridCell(grid, 2, Rows - 1), "last");
    EXPECT_EQ(GridCell(grid, 1, 1), "") << "a cell never written reads empty";
    for (const QPoint outside :
         {QPoint(Columns, 0), QPoint(Columns, 1), QPoint(1, Rows), QPoint(-1, 1), QPoint(1, -1)}) {
        SetGridCell(grid, outside.x(), outside.y(), QStringLiteral("x"));
        EXPECT_EQ(GridCell(grid, outside.x(), outside.y()), "") << outside.x() << "," << outside.y();
    }
    EXPECT_EQ(grid->columnCount(), Columns) << "nothing is added outside the grid";

    // The current cell reads back in the same numbering.
    EXPECT_EQ(GridCurrentRow(grid), -1);
    grid->setCurrentItem(grid->findItems(QStringLiteral("last"), Qt::MatchExactly).value(0));
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(GridCurrentRow(grid), Rows - 1);
}

TEST_P(TextGridTest, AHeaderRowStaysInSightAndACaptionRowScrollsAway) {
    QTableWidget *grid = Make();
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    window.resize(300, 10 * RowHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    grid->scrollToBottom();
    QCoreApplication::processEvents();

    QHeaderView *header = grid->horizontalHeader();
    if (GetParam() == CaptionRow::Stays) {
        EXPECT_TRUE(header->isVisible());
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Register");
    } else {
        EXPECT_FALSE(header->isVisible());
        const QTableWidgetItem *caption =
            grid->findItems(QStringLiteral("Register"), Qt::MatchExactly).value(0);
        ASSERT_NE(caption, nullptr);
        EXPECT_LT(grid->visualItemRect(caption).bottom(), 0) << "the caption row went up with the values";
    }
}

INSTANTIATE_TEST_SUITE_P(CaptionRows, TextGridTest, ::testing::Values(CaptionRow::Scrolls, CaptionRow::Stays),
                         [](const ::testing::TestParamInfo<CaptionRow> &info) {
                             return info.param == CaptionRow::Stays ? "Stays" : "Scrolls";
                         });
