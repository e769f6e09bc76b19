// An allocation entry sent from the "Allocations" sub-page lands in the hub simulator and comes back in
// the grid with a later poll.
#include "DataPageSimulator.h"

#include "TextGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

class AllocationEndToEndTest : public DataPageSimulator {};

TEST_F(AllocationEndToEndTest, SendLandsInTheSimulatorAndTheGridShowsItBack) {
    TForm1 &form = StartWithSimulator(nullptr);
    ASSERT_TRUE(started) << sim->Output();
    QTableWidget *grid = form.SGAllocationP1;
    // Port 3's "Secondary 1 Receive size": entry 5 at address 839 + 5.
    const int col = 4, row = 6;
    ASSERT_TRUE(WaitFor([&] { return !GridCell(grid, col, row).isEmpty(); }, ReplyWaitMs));
    const QString before = GridCell(grid, col, row);
    const QString value = before == "37" ? "38" : "37";

    grid->setCurrentCell(row - 1, col);
    emit grid->cellClicked(row - 1, col);
    ASSERT_EQ(form.AllocationOffset, 145);
    form.Edit26->setText(value);
    form.Button4->click();

    EXPECT_TRUE(WaitFor([&] { return GridCell(grid, col, row) == value; }, ReplyWaitMs))
        << GridCell(grid, col, row);
    EXPECT_EQ(ReadBack(16, 844, 1), QVector<quint16>{value.toUShort()});
}
