// Table exchange against the hub simulator: the chosen tables are read every second and the grid shows
// what the simulator holds.
#include "DataPageSimulator.h"

#include "GridCells.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

class TableExchangeEndToEndTest : public DataPageSimulator {};

TEST_F(TableExchangeEndToEndTest, TheGridShowsTheSimulatorsTables) {
    TForm1 &form = StartWithSimulator(nullptr);
    ASSERT_TRUE(started) << sim->Output();
    form.PageControl2->setCurrentWidget(form.TableExchange);
    form.TabExTxP2->setCurrentIndex(3);
    form.TabExRxP2->setCurrentIndex(1);
    form.Edit28->setText("12");

    ASSERT_TRUE(WaitFor(
        [&] {
            return form.TabExCommessageTxP2->text() == "Data Received" &&
                   form.TabExCommessageRxP2->text() == "Data Received";
        },
        ReplyWaitMs))
        << form.TabExCommessageTxP2->text() << " / " << form.TabExCommessageRxP2->text();
    EXPECT_EQ(form.Label74->text(), "4003 : 12");
    EXPECT_EQ(form.Label104->text(), "4101 : 12");

    const QVector<quint16> transmit = ReadBack(18, 4002, 12);
    const QVector<quint16> receive = ReadBack(18, 4100, 12);
    ASSERT_EQ(transmit.size(), 12);
    ASSERT_EQ(receive.size(), 12);
    QTableWidget *grid = form.StringGridTExTxP2;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(Cells(grid, 1, i + 1), QString::number(static_cast<short>(transmit[i]))) << "row " << i + 1;
        EXPECT_EQ(Cells(grid, 2, i + 1), QString::number(static_cast<short>(receive[i]))) << "row " << i + 1;
    }
    EXPECT_EQ(Cells(grid, 0, 1), "4003[0]");
    EXPECT_EQ(Cells(grid, 3, 1), "4101[0]");
    EXPECT_EQ(Cells(grid, 1, 13), "");
}
