// The "User Control" sub-page: the status decoder, the send and receive writes with their "Send" and
// "Receive" boxes, the one-shot status read, and the test areas with their "Write Array".
#include "FormFixture.h"

#include "FormWidgets.h"
#include "Mbaxp.h"
#include "TextGrid.h"
#include "WriteData.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <map>

namespace {
// A status reply of 20 registers, zero but for the given positions.
QVector<quint16> statusReply(const std::map<int, int> &fields) {
    QVector<quint16> r(20, 0);
    for (const auto &[index, value] : fields)
        r[index] = static_cast<quint16>(value);
    return r;
}

// A test-area reply of `count` registers whose register i holds base + i.
QVector<quint16> areaReply(int count, int base) {
    QVector<quint16> r(count);
    for (int i = 0; i < count; ++i)
        r[i] = static_cast<quint16>(base + i);
    return r;
}

} // namespace

class UserControlTest : public FormFixture {
protected:
    ~UserControlTest() override { StopForm(); }

    TForm1 &Start() {
        StartForm();
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1,
                         [this](const MbaxpRequest &request) { fired.append(request); });
        return *form;
    }

    // Shows the sub-page as the user would; the status read that this arms is no concern of the tests.
    void ShowUserControl() {
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(form->UserControl);
        form->UserControlDataTimer->stop();
        fired.clear();
    }

    QList<MbaxpRequest> Writes() const {
        QList<MbaxpRequest> found;
        for (const MbaxpRequest &request : fired)
            if (request.isWrite())
                found.append(request);
        return found;
    }

    QList<MbaxpRequest> StatusReads() const {
        QList<MbaxpRequest> found;
        for (const MbaxpRequest &request : fired)
            if (!request.isWrite() && request.handle >= 117 && request.handle <= 120)
                found.append(request);
        return found;
    }

    QList<MbaxpRequest> fired;
};

TEST_F(UserControlTest, EachPortsControlsCarryTheirNamesAndTags) {
    TForm1 &form = Start();
    struct Named {
        const char *stem;
        int tag; // the port for the boxes that write, the register number for the set-up edits
    };
    const Named boxes[] = {{"UCBusyP", 0}, {"UCBusyRecP", 0}};
    const Named edits[] = {{"UCPartnerP", 1901},  {"UCTxRegP", 1902},      {"UCLengthP", 1903},
                           {"UCPortP", 1904},     {"UCPartnerRecP", 1911}, {"UCRxRegP", 1912},
                           {"UCLengthRecP", 1913}};
    for (int port = 1; port <= 4; ++port) {
        const QString n = QString::number(port);
        for (const Named &box : boxes) {
            const auto *found = form.findChild<QCheckBox *>(box.stem + n);
            ASSERT_NE(found, nullptr) << box.stem << port;
            EXPECT_EQ(Tag(found), port);
        }
        for (const Named &edit : edits) {
            const auto *found = form.findChild<QLineEdit *>(edit.stem + n);
            ASSERT_NE(found, nullptr) << edit.stem << port;
            EXPECT_EQ(Tag(found), edit.tag);
            EXPECT_EQ(found->text(), "UCPartnerP1") << "not a number until the first status reply";
        }
        for (const char *stem : {"UCReadyP", "UCReadyRecP"})
            EXPECT_NE(form.findChild<QCheckBox *>(stem + n), nullptr) << stem << port;
        for (const char *stem : {"UCTxSendP", "UCRxSendP"})
            EXPECT_EQ(form.findChild<QPushButton *>(stem + n)->text(), "Write");
        for (const char *stem :
             {"UCErrorStatusP", "UCDataSentP", "UCTxPendingP", "UCWaitingAckP", "UCErrorStatusRecP",
              "UCErrorDetailRecP", "UCDataReceivedP", "UCRxPendingP", "UCOldestParP"})
            EXPECT_EQ(form.findChild<QLabel *>(stem + n)->text(), "Status") << stem << port;
    }
    EXPECT_EQ(form.findChild<QPushButton *>("Button30")->text(), "Refresh");
    for (const char *name : {"Button28", "Button29"})
        EXPECT_EQ(form.findChild<QPushButton *>(name)->text(), "Write Array");
}

// ---- status decoder ----

TEST_F(UserControlTest, AStatusReplyFillsItsPortsControls) {
    TForm1 &form = Start();
    form.Mbaxp1->InjectResultOk(
        118, statusReply({{0, 1},   {1, 5},  {2, 2100}, {3, 12},     {4, 3},  {5, 2},     {6, 40},
                          {7, 1},   {8, 4},  {9, 99},   {10, 1},     {11, 7}, {12, 2200}, {13, 20},
                          {14, 99}, {15, 2}, {16, 300}, {17, 65535}, {18, 9}, {19, 99}}));

    const TForm1::UserControlPort &p2 = form.UC[1];
    EXPECT_FALSE(p2.UCReady->isChecked());
    EXPECT_TRUE(p2.UCBusy->isChecked());
    EXPECT_EQ(p2.UCPartner->text(), "5");
    EXPECT_EQ(p2.UCTxReg->text(), "2100");
    EXPECT_EQ(p2.UCLength->text(), "12");
    EXPECT_EQ(p2.UCPort->text(), "3");
    EXPECT_EQ(p2.UCErrorStatus->text(), "Error Status: 2");
    EXPECT_EQ(p2.UCDataSent->text(), "Registers Tx: 40");
    EXPECT_EQ(p2.UCTxPending->text(), "Queue: 1");
    EXPECT_EQ(p2.UCWaitingAck->text(), "Ack Waiting: 4");
    EXPECT_FALSE(p2.UCReadyRec->isChecked());
    EXPECT_TRUE(p2.UCBusyRec->isChecked());
    EXPECT_EQ(p2.UCPartnerRec->text(), "7");
    EXPECT_EQ(p2.UCRxReg->text(), "2200");
    EXPECT_EQ(p2.UCLengthRec->text(), "20");
    EXPECT_EQ(p2.UCErrorStatusRec->text(), "Error Status: 2");
    EXPECT_EQ(p2.UCErrorDetailRec->text(), "No data from partner");
    EXPECT_EQ(p2.UCDataReceived->text(), "Registers Rx: 300");
    EXPECT_EQ(p2.UCRxPending->text(), "Queue: -1") << "registers are signed";
    EXPECT_EQ(p2.UCOldestPar->text(), "Oldest Partner: 9");

    // The other ports keep what they showed.
    for (int portIndex : {0, 2, 3}) {
        EXPECT_EQ(form.UC[portIndex].UCPartner->text(), "UCPartnerP1");
        EXPECT_EQ(form.UC[portIndex].UCErrorStatus->text(), "Status");
    }
}

struct StatusCase {
    const char *name;
    int sendState, receiveState, sendError, receiveError;
    bool ready, send, readyRec, receive;
    const char *sendErrorText, *receiveErrorText, *receiveDetail;
};

class StatusDecodeTest : public UserControlTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusDecodeTest, StatesTickTheirBoxesAndTheReceiveErrorIsClamped) {
    const StatusCase &c = GetParam();
    TForm1 &form = Start();
    // Every box starts ticked, so that each case shows what the reply unticks.
    for (QCheckBox *box :
         {form.UC[3].UCReady, form.UC[3].UCBusy, form.UC[3].UCReadyRec, form.UC[3].UCBusyRec})
        box->setChecked(true);

    form.Mbaxp1->InjectResultOk(
        120, statusReply({{0, c.sendState}, {5, c.sendError}, {10, c.receiveState}, {15, c.receiveError}}));

    const TForm1::UserControlPort &p4 = form.UC[3];
    EXPECT_EQ(p4.UCReady->isChecked(), c.ready);
    EXPECT_EQ(p4.UCBusy->isChecked(), c.send);
    EXPECT_EQ(p4.UCReadyRec->isChecked(), c.readyRec);
    EXPECT_EQ(p4.UCBusyRec->isChecked(), c.receive);
    EXPECT_EQ(p4.UCErrorStatus->text(), c.sendErrorText);
    EXPECT_EQ(p4.UCErrorStatusRec->text(), c.receiveErrorText);
    EXPECT_EQ(p4.UCErrorDetailRec->text(), c.receiveDetail);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StatusDecodeTest,
    ::testing::Values(StatusCase{"SendBusyReceiveReady", 1, 0, 0, 0, false, true, true, false,
                                 "Error Status: 0", "Error Status: 0", "Success"},
                      StatusCase{"SendStateTwoTicksNeither", 2, 1, 9, 3, false, false, false, true,
                                 "Error Status: 9", "Error Status: 3", "Not enough register space"},
                      StatusCase{"ReceiveErrorAboveTheTable", 0, 0, 0, 9, true, false, true, false,
                                 "Error Status: 0", "Error Status: 6", "Undefined"},
                      StatusCase{"ReceiveErrorBelowTheTable", 0, -1, -4, -1, true, false, false, false,
                                 "Error Status: -4", "Error Status: 0", "Success"},
                      StatusCase{"LastTextOfTheTable", 0, 0, 0, 5, true, false, true, false,
                                 "Error Status: 0", "Error Status: 5",
                                 "Queue mode, previous data not read by ethernet"},
                      StatusCase{"FirstWaitingText", 0, 0, 0, 1, true, false, true, false, "Error Status: 0",
                                 "Error Status: 1", "Multi frame message part received, waiting for rest"},
                      StatusCase{"FrameOrder", 0, 0, 0, 4, true, false, true, false, "Error Status: 0",
                                 "Error Status: 4", "Frame order error"}),
    CaseName);

TEST_F(UserControlTest, AStatusReplyThatChangesABoxWritesNothing) {
    TForm1 &form = Start();
    // Even with the sub-page selected, where the user's own tick would write.
    ShowUserControl();
    form.Mbaxp1->InjectResultOk(117, statusReply({{0, 1}, {10, 1}}));
    form.Mbaxp1->InjectResultOk(117, statusReply({{0, 0}, {10, 0}}));

    EXPECT_FALSE(form.UC[0].UCBusy->isChecked());
    EXPECT_TRUE(Writes().isEmpty());
    EXPECT_FALSE(form.UserControlDataTimer->isActive()) << "no read follows either";
}

TEST_F(UserControlTest, AShortStatusReplyIsReportedAndChangesNothing) {
    TForm1 &form = Start();
    form.Mbaxp1->InjectResultOk(117, {1, 2, 3, 4, 5});

    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EModbusError : ")) << LastLogText();
    EXPECT_FALSE(form.UC[0].UCBusy->isChecked());
    EXPECT_EQ(form.UC[0].UCPartner->text(), "UCPartnerP1");
}

// ---- writes ----

struct WriteCase {
    const char *name;
    int port;
    bool send;
    bool ticked;
    QStringList edits; // partner, register, length (and port for a send)
    short address;
    QVector<quint16> values;
};

class WriteTest : public UserControlTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, WriteSendsTheBlockAndArmsTheStatusRead) {
    const WriteCase &c = GetParam();
    TForm1 &form = Start();
    // Writes need no particular page: the "Write" buttons always write.
    const TForm1::UserControlPort &p = form.UC[c.port - 1];
    const QList<QLineEdit *> edits = c.send ? QList<QLineEdit *>{p.UCPartner, p.UCTxReg, p.UCLength, p.UCPort}
                                            : QList<QLineEdit *>{p.UCPartnerRec, p.UCRxReg, p.UCLengthRec};
    for (int i = 0; i < c.edits.size(); ++i)
        edits[i]->setText(c.edits[i]);
    {
        const QSignalBlocker quiet(c.send ? p.UCBusy : p.UCBusyRec);
        (c.send ? p.UCBusy : p.UCBusyRec)->setChecked(c.ticked);
    }

    (c.send ? p.UCTxSend : p.UCRxSend)->click();

    const QList<MbaxpRequest> writes = Writes();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].kind, MbaxpRequest::PresetMultiple);
    EXPECT_EQ(writes[0].handle, 0);
    EXPECT_EQ(writes[0].slaveId, 16 + c.port);
    EXPECT_EQ(writes[0].address, c.address);
    EXPECT_EQ(writes[0].quantity, c.values.size());
    EXPECT_EQ(writes[0].updateRate, 100);
    EXPECT_EQ(writes[0].values, c.values);
    EXPECT_TRUE(form.UserControlDataTimer->isActive());
    EXPECT_TRUE(StatusReads().isEmpty()) << "the status read waits for its timer";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, WriteTest,
    ::testing::Values(
        WriteCase{"SendAsTyped", 1, true, true, {"3", "2001", "10", "2"}, 1899, {1, 3, 2001, 10, 2}},
        WriteCase{"SendEmptyEditsGiveDefaults", 2, true, false, {"", "", "", ""}, 1899, {0, 0, 1, 0, 0}},
        WriteCase{"SendBeforeAnyReply", 4, true, false, {}, 1899, {0, 0, 1, 0, 0}},
        WriteCase{"SendKeepsTheLow16Bits",
                  3,
                  true,
                  true,
                  {"70000", "-1", "x", "65536"},
                  1899,
                  {1, 4464, 65535, 0, 0}},
        WriteCase{"ReceiveAsTyped", 2, false, true, {"4", "3000", "50"}, 1909, {1, 4, 3000, 50}},
        WriteCase{"ReceiveEmptyEditsGiveDefaults", 4, false, false, {"", " ", "?"}, 1909, {0, 0, 1, 0}}),
    CaseName);

TEST_F(UserControlTest, WritesInARowEachGoOutAsDefined) {
    TForm1 &form = Start();
    form.UC[0].UCPartner->setText("1");
    form.UC[0].UCPort->setText("9");
    form.UC[1].UCPartnerRec->setText("2");
    form.UC[0].UCTxSend->click();
    form.UC[1].UCRxSend->click();

    const QList<MbaxpRequest> writes = Writes();
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0].values, (QVector<quint16>{0, 1, 1, 0, 9}));
    EXPECT_EQ(writes[1].values, (QVector<quint16>{0, 2, 1, 0}));
    EXPECT_EQ(writes[1].slaveId, 18);
}

struct BoxCase {
    const char *name;
    QWidget *TForm1::*mainPage;
    QWidget *TForm1::*subPage;
    bool writes;
};

class BoxTest : public UserControlTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTest, TickingSendOrReceiveWritesOnlyWithTheSubPageSelected) {
    const BoxCase &c = GetParam();
    TForm1 &form = Start();
    form.PageControl1->setCurrentWidget(form.TSAllocations);
    form.PageControl2->setCurrentWidget(form.*c.subPage);
    form.PageControl1->setCurrentWidget(form.*c.mainPage);
    form.UserControlDataTimer->stop();
    form.UC[2].UCPartner->setText("6");
    form.UC[2].UCTxReg->setText("2050");
    form.UC[2].UCLength->setText("8");
    form.UC[2].UCPort->setText("1");
    form.UC[1].UCRxReg->setText("2400");

    form.UC[2].UCBusy->click();
    form.UC[1].UCBusyRec->click();

    const QList<MbaxpRequest> writes = Writes();
    if (!c.writes) {
        EXPECT_TRUE(writes.isEmpty());
        EXPECT_FALSE(form.UserControlDataTimer->isActive());
        return;
    }
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0].slaveId, 19);
    EXPECT_EQ(writes[0].address, 1899);
    EXPECT_EQ(writes[0].values, (QVector<quint16>{1, 6, 2050, 8, 1}));
    EXPECT_EQ(writes[1].slaveId, 18);
    EXPECT_EQ(writes[1].address, 1909);
    EXPECT_EQ(writes[1].values, (QVector<quint16>{1, 0, 2400, 0}));
    EXPECT_TRUE(form.UserControlDataTimer->isActive());

    // Unticking writes the flag 0.
    form.UC[2].UCBusy->click();
    ASSERT_EQ(Writes().size(), 3);
    EXPECT_EQ(Writes()[2].values[0], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BoxTest,
    ::testing::Values(BoxCase{"OnView", &TForm1::TSAllocations, &TForm1::UserControl, true},
                      BoxCase{"DataPageBehindAnother", &TForm1::Port2, &TForm1::UserControl, true},
                      BoxCase{"OtherSubPage", &TForm1::TSAllocations, &TForm1::TabSheet2, false},
                      BoxCase{"OtherSubPageBehindAnother", &TForm1::TabSheet8, &TForm1::TableExchange,
                              false}),
    CaseName);

TEST_F(UserControlTest, ReadyBoxesWriteNothing) {
    TForm1 &form = Start();
    ShowUserControl();
    form.UserControlDataTimer->stop();
    for (const TForm1::UserControlPort &p : form.UC) {
        p.UCReady->click();
        p.UCReadyRec->click();
    }
    EXPECT_TRUE(Writes().isEmpty());
    EXPECT_FALSE(form.UserControlDataTimer->isActive());
}

// ---- one-shot status read ----

TEST_F(UserControlTest, TheStatusReadFiresOnceForEachPortAndDisarms) {
    TForm1 &form = Start();
    form.StartUserControlRead();
    ASSERT_TRUE(form.UserControlDataTimer->isActive());
    EXPECT_EQ(form.UserControlDataTimer->interval(), 500);

    form.UserControlDataTimerTimer();

    const QList<MbaxpRequest> reads = StatusReads();
    ASSERT_EQ(reads.size(), 4);
    for (int port = 1; port <= 4; ++port) {
        EXPECT_EQ(reads[port - 1].handle, 116 + port);
        EXPECT_EQ(reads[port - 1].slaveId, 16 + port);
        EXPECT_EQ(reads[port - 1].address, 1899);
        EXPECT_EQ(reads[port - 1].quantity, 20);
        EXPECT_EQ(reads[port - 1].updateRate, 2500);
    }
    EXPECT_FALSE(form.UserControlDataTimer->isActive());
}

TEST_F(UserControlTest, TwoRefreshesWithinHalfASecondGiveOneReadPerPort) {
    TForm1 &form = Start();
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    form.Button30->click();
    QTest::qSleep(200);
    form.Button30->click();
    EXPECT_LE(form.UserControlDataTimer->remainingTime(), 400)
        << "the second click does not put the read off";

    ASSERT_TRUE(WaitFor([&] { return StatusReads().size() >= 4; }, 5000));
    EXPECT_GE(sinceFirst.elapsed(), 450);
    QTest::qWait(700);
    EXPECT_EQ(StatusReads().size(), 4);
    EXPECT_FALSE(form.UserControlDataTimer->isActive());
}

// ---- test areas ----

TEST_F(UserControlTest, TheGridsStartWithTheirHeaders) {
    TForm1 &form = Start();
    for (QTableWidget *grid : {form.UCDataAreaGrid1, form.UCDataAreaGrid2}) {
        EXPECT_EQ(grid->columnCount(), 2);
        EXPECT_EQ(grid->rowCount() + 1, 130) << "one header row and 129 below it";
        EXPECT_EQ(GridCell(grid, 0, 0), "Register");
        EXPECT_EQ(GridCell(grid, 1, 0), "Value");
    }
}

TEST_F(UserControlTest, ATestAreaReplyShowsItsFirstHundredRegisters) {
    TForm1 &form = Start();
    ShowUserControl();
    form.Edit33->setText("3950");
    form.Edit36->setText("125");
    form.Button1Click();
    ASSERT_EQ(form.UCAddress[1], 3949);

    QVector<quint16> reply = areaReply(125, 1000);
    reply[1] = 0xFFFE;
    form.Mbaxp1->InjectResultOk(122, reply);

    const QTableWidget *grid = form.UCDataAreaGrid2;
    EXPECT_EQ(GridCell(grid, 0, 1), "3950");
    EXPECT_EQ(GridCell(grid, 1, 1), "1000");
    EXPECT_EQ(GridCell(grid, 1, 2), "-2");
    EXPECT_EQ(GridCell(grid, 0, 100), "4049");
    EXPECT_EQ(GridCell(grid, 1, 100), "1099");
    EXPECT_EQ(GridCell(grid, 0, 101), "");
    EXPECT_EQ(GridCell(grid, 1, 101), "");
    EXPECT_EQ(GridCell(form.UCDataAreaGrid1, 1, 1), "") << "area 1 had no reply";
}

TEST_F(UserControlTest, RowsPastAShorterReplyKeepTheirNumbersAndLoseTheirValues) {
    TForm1 &form = Start();
    form.UCAddress[0] = 1999;
    form.Mbaxp1->InjectResultOk(121, areaReply(100, 1));
    form.UCAddress[0] = 2499;
    form.Mbaxp1->InjectResultOk(121, areaReply(10, 500));

    const QTableWidget *grid = form.UCDataAreaGrid1;
    EXPECT_EQ(GridCell(grid, 0, 10), "2509");
    EXPECT_EQ(GridCell(grid, 1, 10), "509");
    for (int row : {11, 50, 100}) {
        EXPECT_EQ(GridCell(grid, 0, row), QString::number(2499 + row)) << row;
        EXPECT_EQ(GridCell(grid, 1, row), "") << row;
    }
    EXPECT_EQ(GridCell(grid, 0, 101), "");
    EXPECT_TRUE(form.FaultLog.filter("Exception").isEmpty());
}

TEST_F(UserControlTest, WriteArrayHandsTheShownValuesToTheDialog) {
    TForm1 &form = Start();
    auto *dialog = new TDataWrite(&form);
    for (short &value : dialog->OriginalData)
        value = 77; // left from an earlier opening
    form.Edit32->setText("9");
    form.Edit31->setText("1500");
    form.Edit35->setText("125");
    form.UCAddress[0] = 1999;
    QVector<quint16> reply = areaReply(125, 10);
    reply[0] = 0x8000;
    form.Mbaxp1->InjectResultOk(121, reply);

    struct {
        short StartAddress = 0, PortNumber = 0, Quantity = 0, OriginalData[TDataWrite::OriginalDataSize] = {};
        QString WhereFrom;
    } seen;
    dialogs.modalScripts.append([&](QDialog *shown) {
        EXPECT_EQ(shown, dialog);
        seen.StartAddress = dialog->StartAddress;
        seen.PortNumber = dialog->PortNumber;
        seen.Quantity = dialog->Quantity;
        seen.WhereFrom = dialog->WhereFrom;
        std::copy(std::begin(dialog->OriginalData), std::end(dialog->OriginalData), seen.OriginalData);
        dialog->Button3Click();
        return int(QDialog::Rejected);
    });
    form.Button28->click();

    ASSERT_EQ(dialogs.Count("modal"), 1);
    EXPECT_EQ(seen.WhereFrom, "User Control Area 1");
    EXPECT_EQ(seen.StartAddress, 1999);
    EXPECT_EQ(seen.PortNumber, 20);
    EXPECT_EQ(seen.Quantity, 111) << "the dialog cuts the 125 handed over to what it pre-fills";
    EXPECT_EQ(seen.OriginalData[0], -32768);
    EXPECT_EQ(seen.OriginalData[1], 11);
    EXPECT_EQ(seen.OriginalData[99], 109);
    EXPECT_EQ(seen.OriginalData[100], 0) << "the row below the shown ones";
    EXPECT_EQ(seen.OriginalData[101], 0) << "101 values are handed over, and nothing from an earlier opening";
    EXPECT_EQ(seen.OriginalData[120], 0);

    // The dialog's "Write" sends what it was handed.
    const QList<MbaxpRequest> writes = Writes();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].slaveId, 20);
    EXPECT_EQ(writes[0].address, 1999);
    ASSERT_EQ(writes[0].values.size(), 111);
    EXPECT_EQ(writes[0].values[0], 0x8000);
    EXPECT_EQ(writes[0].values[99], 109);
    EXPECT_EQ(writes[0].values[100], 0);
    EXPECT_EQ(writes[0].values[110], 0) << "no value of another table reaches this area";
}

TEST_F(UserControlTest, WriteArrayOfAreaTwoUsesItsOwnEditsAndDefaults) {
    TForm1 &form = Start();
    auto *dialog = new TDataWrite(&form);
    form.Edit34->setText("");
    form.Edit33->setText("5000");
    form.Edit36->setText("x");
    dialogs.modalScripts.append([&](QDialog *) {
        EXPECT_EQ(dialog->WhereFrom, "User Control Area 2");
        EXPECT_EQ(dialog->StartAddress, 3998);
        EXPECT_EQ(dialog->PortNumber, 17);
        EXPECT_EQ(dialog->Quantity, 100);
        EXPECT_EQ(dialog->OriginalData[0], 0) << "an empty grid hands over 0";
        return int(QDialog::Rejected);
    });
    form.Button29->click();
    EXPECT_EQ(dialogs.Count("modal"), 1);
    EXPECT_TRUE(Writes().isEmpty()) << "the dialog's own Write does the writing";
}
