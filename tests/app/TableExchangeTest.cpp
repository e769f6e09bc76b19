// Table exchange: the table lists by interface mode, the reads of the chosen tables, their decoders and
// status lines, and "Write Array", which hands the transmit table as last read to the register-write
// dialog.
#include "FormFixture.h"

#include "FormWidgets.h"
#include "Line.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "TextGrid.h"
#include "WriteData.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {
// A table reply of n registers whose register i holds base + i.
QVector<quint16> table(int n, int base) {
    QVector<quint16> r(n);
    for (int i = 0; i < n; ++i)
        r[i] = static_cast<quint16>(base + i);
    return r;
}
} // namespace

class TableExchangeTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1, [this](const MbaxpRequest &request) {
            if (!request.isWrite())
                reads.append(request);
        });
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(form->TableExchange);
        return *form;
    }

    // The table reads of one poll cycle.
    QList<MbaxpRequest> Poll() {
        reads.clear();
        form->Button1Click();
        QList<MbaxpRequest> tables;
        for (const MbaxpRequest &r : reads)
            if (r.handle >= 87 && r.handle <= 100)
                tables.append(r);
        return tables;
    }

    QList<MbaxpRequest> reads;
};

struct ItemCase {
    const char *name;
    bool transmit;
    int mode;
    int item;
    const char *text;
};

class TableExchangeItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(TableExchangeItemTest, ItemTextsFollowTheInterfaceMode) {
    const ItemCase &c = GetParam();
    const QStringList items = TForm1::TableExchangeItems(c.transmit, c.mode);
    ASSERT_EQ(items.size(), 32);
    EXPECT_EQ(items[c.item], c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TableExchangeItemTest,
    ::testing::Values(
        ItemCase{"MultiSlaveTransmitFirst", true, 1, 0, "4000 Reply from: Multi Slave Index: 0"},
        ItemCase{"MultiSlaveTransmitLast", true, 1, 31, "4031 Reply from: Multi Slave Index: 31"},
        ItemCase{"MultiSlaveReceiveFirst", false, 1, 0, "4100 Data to: Multi Slave Index: 0"},
        ItemCase{"MultiSlaveReceiveLater", false, 1, 5, "4105 Data to: Multi Slave Index: 5"},
        ItemCase{"OtherModeTransmitFirst", true, 0, 0, "4000 Broadcast/To Primary/To Secondary 0"},
        ItemCase{"OtherModeTransmitLast", true, 2, 31, "4031 Registers to Secondary: 31"},
        ItemCase{"NegativeModeReceiveFirst", false, -1, 0, "4100 From Primary/Secondary 0"},
        ItemCase{"OtherModeReceiveLater", false, 3, 17, "4117 From Secondary: 17"}),
    CaseName);

TEST_F(TableExchangeTest, AtStartNoTableIsChosenAndNothingIsRead) {
    TForm1 &form = Start();
    for (QComboBox *list : {form.TabExTxP1, form.TabExRxP1, form.TabExTxP4, form.TabExRxP4}) {
        EXPECT_EQ(list->count(), 32);
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_EQ(list->placeholderText(), "Select Item");
    }
    EXPECT_EQ(form.TabExTxP2->itemText(1), "4001 Registers to Secondary: 1") << "no interface mode known yet";
    for (QPushButton *button : {form.Button16, form.Button9, form.Button10, form.Button11})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(form.TabExCommessageRxP3->text(), "Communications Status");
    EXPECT_EQ(form.Label80->text(), "Message Content");
    EXPECT_EQ(GridCell(form.StringGridTExTxP2, 0, 0), "Reg 1");
    EXPECT_EQ(GridCell(form.StringGridTExTxP2, 3, 0), "Reg 2");
    EXPECT_EQ(form.StringGridTExTxP2->rowCount() + 1, 113);
    EXPECT_TRUE(Poll().isEmpty());
}

TEST_F(TableExchangeTest, RebuildingTheListsTakesBackEveryChoice) {
    TForm1 &form = Start();
    form.TabExTxP1->setCurrentIndex(3);
    form.TabExRxP2->setCurrentIndex(4);
    form.TabExTxP4->setCurrentIndex(31);
    EXPECT_TRUE(form.Button16->isEnabled());
    EXPECT_FALSE(form.Button9->isEnabled()) << "a receive choice opens nothing";
    EXPECT_TRUE(form.Button11->isEnabled());
    EXPECT_EQ(Poll().size(), 3);

    form.FillTableExchangeLists();
    for (QComboBox *list : form.TableExchange->findChildren<QComboBox *>()) {
        EXPECT_EQ(list->currentIndex(), -1) << list->objectName();
        EXPECT_EQ(list->count(), 32) << list->objectName();
    }
    EXPECT_FALSE(form.Button16->isEnabled());
    EXPECT_FALSE(form.Button11->isEnabled());
    EXPECT_TRUE(Poll().isEmpty());
}

TEST_F(TableExchangeTest, AnInterfaceModeChangeRetitlesItsPortsListsAndClearsEveryChoice) {
    TForm1 &form = Start();
    QComboBox *const lists[] = {form.TabExTxP1, form.TabExTxP2, form.TabExTxP3, form.TabExTxP4,
                                form.TabExRxP1, form.TabExRxP2, form.TabExRxP3, form.TabExRxP4};
    for (QComboBox *list : lists)
        list->setCurrentIndex(6);

    // With the settings-change lock open, the user chooses "HDLC or ESP Multi slave table exchange" for
    // port 4.
    form.ConfigByPass = true;
    form.ApplyConfigPermission();
    TRadioGroup *modes = form.PortPages[3].InterfaceMode;
    ASSERT_EQ(modes->Items().value(1), "HDLC or ESP Multi slave table exchange");
    modes->Button(1)->click();
    for (QComboBox *list : lists)
        EXPECT_EQ(list->currentIndex(), -1) << list->objectName();
    EXPECT_EQ(form.TabExTxP4->itemText(0), "4000 Reply from: Multi Slave Index: 0");
    EXPECT_EQ(form.TabExRxP4->itemText(0), "4100 Data to: Multi Slave Index: 0");
    EXPECT_EQ(form.TabExTxP1->itemText(0), "4000 Broadcast/To Primary/To Secondary 0");
    EXPECT_TRUE(Poll().isEmpty());

    // So does the hub's value arriving in port 2's group.
    form.TabExTxP2->setCurrentIndex(1);
    form.PortPages[1].InterfaceMode->SetItemIndex(1);
    EXPECT_EQ(form.TabExTxP2->currentIndex(), -1);
    EXPECT_EQ(form.TabExTxP2->itemText(5), "4005 Reply from: Multi Slave Index: 5");
}

TEST_F(TableExchangeTest, TransmitTableOfPort3ReadAndShownRowByRow) {
    TForm1 &form = Start();
    form.TabExTxP3->setCurrentIndex(5);
    form.Edit29->setText("20");
    const QList<MbaxpRequest> tables = Poll();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0].handle, 89);
    EXPECT_EQ(tables[0].slaveId, 19);
    EXPECT_EQ(tables[0].address, 4004);
    EXPECT_EQ(tables[0].quantity, 20);
    EXPECT_EQ(tables[0].updateRate, 2500);
    EXPECT_EQ(form.Label77->text(), "4005 : 20");

    QVector<quint16> reply = table(20, 300);
    reply[3] = 0xFFFE;
    form.Mbaxp1->InjectResultOk(89, reply);
    QTableWidget *grid = form.StringGridTExTxP3;
    EXPECT_EQ(GridCell(grid, 0, 1), "4005[0]");
    EXPECT_EQ(GridCell(grid, 1, 1), "300");
    EXPECT_EQ(GridCell(grid, 0, 2), "[1]");
    EXPECT_EQ(GridCell(grid, 1, 4), "-2");
    EXPECT_EQ(GridCell(grid, 0, 20), "[19]");
    EXPECT_EQ(GridCell(grid, 1, 20), "319");
    EXPECT_EQ(GridCell(grid, 0, 21), "") << "rows past the reply stay empty";
    EXPECT_EQ(GridCell(grid, 1, 21), "");
    EXPECT_EQ(GridCell(grid, 2, 1), "") << "the receive side is untouched";
    EXPECT_EQ(form.TabExCommessageTxP3->text(), "Data Received");
    EXPECT_EQ(FontColor(form.TabExCommessageTxP3), Colors::Black);

    // A shorter read empties the rows it no longer covers.
    form.Mbaxp1->InjectResultOk(89, table(2, 7));
    EXPECT_EQ(GridCell(grid, 1, 2), "8");
    EXPECT_EQ(GridCell(grid, 0, 3), "");
    EXPECT_EQ(GridCell(grid, 1, 3), "");
}

TEST_F(TableExchangeTest, AFailedReadMarksItsStatusAndTheNextGoodOneClearsIt) {
    TForm1 &form = Start();
    form.TabExRxP2->setCurrentIndex(0);
    Poll();
    form.Mbaxp1->InjectResultOk(98, table(1, 42));
    form.Mbaxp1->InjectResultError(98, mbeTimeout);
    EXPECT_EQ(FontColor(form.TabExCommessageRxP2), Colors::Red);
    EXPECT_TRUE(form.TabExCommessageRxP2->text().startsWith("Error: ")) << form.TabExCommessageRxP2->text();
    EXPECT_EQ(GridCell(form.StringGridTExTxP2, 2, 1), "42") << "the grid keeps the last good values";

    form.Mbaxp1->InjectResultOk(98, table(1, 43));
    EXPECT_EQ(FontColor(form.TabExCommessageRxP2), Colors::Black);
    EXPECT_EQ(form.TabExCommessageRxP2->text(), "Data Received");
    EXPECT_EQ(GridCell(form.StringGridTExTxP2, 3, 1), "4100[0]");
    EXPECT_EQ(GridCell(form.StringGridTExTxP2, 2, 1), "43");
}

TEST_F(TableExchangeTest, ALargeQuantityReadsWholeTablesAndOffersTheMostToTheDialog) {
    TForm1 &form = Start();
    auto *dialog = new TDataWrite(&form);
    form.TabExTxP1->setCurrentIndex(2);
    form.TabExRxP1->setCurrentIndex(31);
    form.Edit27->setText("500");
    const QList<MbaxpRequest> tables = Poll();
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].quantity, 111);
    EXPECT_EQ(tables[1].quantity, 112);
    EXPECT_EQ(tables[1].address, 4130);
    EXPECT_EQ(form.Label24->text(), "4002 : 111");
    EXPECT_EQ(form.Label103->text(), "4131 : 112");

    form.Mbaxp1->InjectResultOk(87, table(111, 1000));
    QVector<quint16> receive = table(112, 2000);
    receive[111] = 77;
    form.Mbaxp1->InjectResultOk(97, receive);
    QTableWidget *grid = form.StringGridTExTxP1;
    EXPECT_EQ(GridCell(grid, 1, 111), "1110");
    EXPECT_EQ(GridCell(grid, 0, 111), "[110]");
    EXPECT_EQ(GridCell(grid, 1, 112), "") << "the transmit side has no length row";
    EXPECT_EQ(GridCell(grid, 2, 111), "2110");
    EXPECT_EQ(GridCell(grid, 2, 112), "77");
    EXPECT_EQ(GridCell(grid, 3, 112), "Length");

    QList<short> offered;
    dialogs.modalScripts.append([&](QDialog *d) {
        auto *w = static_cast<TDataWrite *>(d);
        EXPECT_EQ(w, dialog);
        EXPECT_EQ(w->StartAddress, 4001);
        EXPECT_EQ(w->PortNumber, 17);
        EXPECT_EQ(w->Quantity, 111) << "125 handed over, cut by the dialog to what it shows";
        EXPECT_EQ(w->WhereFrom, "Table Exchange");
        offered = QList<short>(std::begin(w->OriginalData), std::end(w->OriginalData));
        return int(QDialog::Rejected);
    });
    form.Button16->click();
    ASSERT_EQ(offered.size(), 121);
    EXPECT_EQ(offered[0], 1000);
    EXPECT_EQ(offered[110], 1110);
    EXPECT_EQ(offered[111], 0) << "rows without a value give 0";
    EXPECT_EQ(offered[120], 0);
    EXPECT_EQ(dialogs.Count("modal"), 1);
}

TEST_F(TableExchangeTest, WriteArrayOfEachPortNamesItsUnitAndTable) {
    TForm1 &form = Start();
    auto *dialog = new TDataWrite(&form);
    QPushButton *const buttons[] = {form.Button16, form.Button9, form.Button10, form.Button11};
    QComboBox *const lists[] = {form.TabExTxP1, form.TabExTxP2, form.TabExTxP3, form.TabExTxP4};
    QLineEdit *const quantities[] = {form.Edit27, form.Edit28, form.Edit29, form.Edit30};
    const char *quantityTexts[] = {"0", "many", "3", "-9"};
    const short expectedQuantity[] = {1, 1, 3, 1};
    for (int port = 1; port <= 4; ++port) {
        dialog->WhereFrom.clear();
        lists[port - 1]->setCurrentIndex(port * 2);
        quantities[port - 1]->setText(quantityTexts[port - 1]);
        dialogs.modalScripts.append([](QDialog *) { return int(QDialog::Rejected); });
        buttons[port - 1]->click();
        EXPECT_EQ(dialog->PortNumber, 16 + port);
        EXPECT_EQ(dialog->StartAddress, 3999 + port * 2);
        EXPECT_EQ(dialog->Quantity, expectedQuantity[port - 1]);
        EXPECT_EQ(dialog->WhereFrom, "Table Exchange");
    }
    EXPECT_EQ(dialogs.Count("modal"), 4);
}

TEST_F(TableExchangeTest, WriteArrayWithoutAChosenTableDoesNothing) {
    TForm1 &form = Start();
    new TDataWrite(&form);
    form.Button16->setEnabled(true);
    form.Button16->click();
    form.Button16Click();
    EXPECT_EQ(dialogs.Count("modal"), 0);
}

TEST_F(TableExchangeTest, BracketsJoinPort1sChoicesToItsGrid) {
    TForm1 &form = Start();
    form.resize(1400, 900);
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.StringGridTExTxP1->isVisible(); }, 2000));
    QCoreApplication::processEvents();

    const QRect tx = form.TabExTxP1->geometry();
    const QRect rx = form.TabExRxP1->geometry();
    const QRect grid = form.StringGridTExTxP1->geometry();
    for (TLine *line : {form.Line1, form.Line2, form.Line3, form.Line4, form.Line5, form.Line6}) {
        EXPECT_EQ(line->ActualLineColor(), QColor(0, 255, 0)) << line->objectName();
        EXPECT_EQ(line->parentWidget(), form.TabExTxP1->parentWidget());
    }
    EXPECT_EQ(form.Line5->Direction(), drUpDown);
    EXPECT_EQ(form.Line6->Direction(), drUpDown);
    // Left bracket: from the transmit choice's left end down to the grid's left end.
    EXPECT_GE(form.Line2->geometry().right(), tx.left() - 1);
    EXPECT_LT(form.Line2->geometry().left(), tx.left());
    EXPECT_GE(form.Line4->geometry().right(), grid.left() - 1);
    EXPECT_LE(form.Line5->geometry().top(), tx.center().y());
    EXPECT_GE(form.Line5->geometry().bottom(), grid.top());
    // Right bracket: from the receive choice's right end down to the grid's right end.
    EXPECT_LE(form.Line1->geometry().left(), rx.right() + 1);
    EXPECT_LE(form.Line3->geometry().left(), grid.right() + 1);
    EXPECT_GT(form.Line6->geometry().left(), rx.right());
    EXPECT_LE(form.Line6->geometry().top(), rx.center().y());
    EXPECT_GE(form.Line6->geometry().bottom(), grid.top());
}
