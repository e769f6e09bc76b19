// Table exchange against the hub simulator: the chosen tables are read every second, the grid shows what
// the simulator holds, and "Write Array" writes a table back through the register-write dialog.
#include "DataPageSimulator.h"

#include "TextGrid.h"
#include "WriteData.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

class TableExchangeEndToEndTest : public DataPageSimulator {};

TEST_F(TableExchangeEndToEndTest, TheGridShowsTheSimulatorsTables) {
    TForm1 &form = StartWithSimulator(nullptr);
    ASSERT_TRUE(started) << sim->Output();
    form.PageControl2->setCurrentWidget(form.TableExchange);
    ASSERT_TRUE(WaitForPortModes());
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
        EXPECT_EQ(GridCell(grid, 1, i + 1), QString::number(static_cast<short>(transmit[i])))
            << "row " << i + 1;
        EXPECT_EQ(GridCell(grid, 2, i + 1), QString::number(static_cast<short>(receive[i])))
            << "row " << i + 1;
    }
    EXPECT_EQ(GridCell(grid, 0, 1), "4003[0]");
    EXPECT_EQ(GridCell(grid, 3, 1), "4101[0]");
    EXPECT_EQ(GridCell(grid, 1, 13), "");
}

TEST_F(TableExchangeEndToEndTest, AValueWrittenThroughWriteArrayShowsAfterTheNextRead) {
    TForm1 &form = StartWithSimulator(nullptr);
    ASSERT_TRUE(started) << sim->Output();
    auto *dialog = new TDataWrite(&form);
    form.PageControl2->setCurrentWidget(form.TableExchange);
    ASSERT_TRUE(WaitForPortModes());
    form.TabExTxP3->setCurrentIndex(4);
    form.Edit29->setText("5");
    ASSERT_TRUE(WaitFor([&] { return !GridCell(form.StringGridTExTxP3, 1, 5).isEmpty(); }, ReplyWaitMs));
    const QString first = GridCell(form.StringGridTExTxP3, 1, 1);

    // The dialog opens with the table as last read; the user changes its third value and writes.
    dialogs.modalScripts.append([&](QDialog *) {
        EXPECT_EQ(GridCell(dialog->StringGrid1, 1, 1), first);
        SetGridCell(dialog->StringGrid1, 1, 3, "-1234");
        dialog->Button3->click();
        return int(QDialog::Accepted);
    });
    form.Button10->click();
    ASSERT_EQ(dialogs.Count("modal"), 1);

    EXPECT_TRUE(WaitFor([&] { return GridCell(form.StringGridTExTxP3, 1, 3) == "-1234"; }, ReplyWaitMs))
        << GridCell(form.StringGridTExTxP3, 1, 3);
    EXPECT_EQ(GridCell(form.StringGridTExTxP3, 1, 1), first) << "the other values are written back unchanged";
    EXPECT_EQ(ReadBack(19, 4005, 1), QVector<quint16>{static_cast<quint16>(-1234)});
}
