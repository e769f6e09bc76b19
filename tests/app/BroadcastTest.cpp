// The broadcast entries of the "Contol && Status" sub-page: the chosen secondary reference of each port,
// its reads and decoder, the focus locks, "Send", and the broadcast tables that "Read" brings into the
// grid. Replies go in through the Modbus control and the window's own dispatcher.
#include "FormFixture.h"
#include "RecordedRequest.h"

#include "Mbaxp.h"
#include "TextGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {
// The hub's documented wire values, written out here rather than taken from the register map.
constexpr short SecRefHandle1 = 107;
constexpr short TableHandle1 = 127;
} // namespace

class BroadcastTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form.get(), [this](const MbaxpRequest &r) {
            (r.isWrite() ? writes : reads)
                .append({r.handle, r.slaveId, r.address, r.quantity, r.updateRate, r.values});
        });
        return *form;
    }

    TForm1::BroadcastEditor &Editor(int port) { return form->BroadcastEditors[port - 1]; }

    void Choose(int port, int secRef) { Editor(port).secRef->setCurrentIndex(secRef); }

    // "Send" takes clicks only while the settings lock is open.
    void OpenLock() {
        form->ConfigByPass = true;
        form->ApplyConfigPermission();
    }

    void Reply(short handle, const QVector<quint16> &registers) {
        form->Mbaxp1->InjectResultOk(handle, registers);
    }

    // Shows the sub-page in an active window, so that its fields can take the focus.
    void ShowForTyping() {
        OpenLock();
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(form->BroadCastControls);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 5000));
    }

    void Focus(QWidget *control) {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }, 5000))
            << control->objectName();
    }

    QList<Request> reads, writes;
};

TEST_F(BroadcastTest, AtStartEveryEditorShowsReferenceZeroAndTheGridItsCaptions) {
    TForm1 &form = Start();
    for (int port = 1; port <= 4; ++port) {
        TForm1::BroadcastEditor &e = Editor(port);
        EXPECT_EQ(e.secRef->objectName(), QString("SecRefP%1").arg(port));
        EXPECT_EQ(e.secRef->count(), 32);
        EXPECT_EQ(e.secRef->itemText(31), "31");
        EXPECT_EQ(e.secRef->currentText(), "0");
        EXPECT_EQ(e.poll->text(), "Poll Bit (Bit 4200.15)");
        EXPECT_FALSE(e.poll->isChecked());
        EXPECT_EQ(e.lengthLabel->text(), "Length (4200)");
        EXPECT_EQ(e.replyerLabel->text(), "Respond From (4201)");
        for (QLineEdit *edit : {e.length, e.replyer, e.lastReplyer, e.quantityRec})
            EXPECT_EQ(edit->text(), "0") << edit->objectName();
        EXPECT_EQ(e.send->objectName(), QString("Button%1").arg(11 + port));
        EXPECT_EQ(e.send->text(), "Send");
        for (QObject *tagged : {(QObject *)e.poll, (QObject *)e.length, (QObject *)e.replyer})
            EXPECT_EQ(tagged->property("Tag").toInt(), 16 + port) << tagged->objectName();
        EXPECT_EQ(form.BCDataLock[port - 1], 0);
    }
    EXPECT_EQ(Editor(3).lengthLabel->objectName(), "Label73");
    EXPECT_EQ(Editor(4).replyerLabel->objectName(), "Label84");

    QTableWidget *grid = form.StringGrid1;
    EXPECT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(grid->rowCount(), 130);
    const QStringList header = {"Register", "Port1", "Port2", "Port3", "Port4"};
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(GridCell(grid, column, 0), header[column]);
    EXPECT_EQ(GridCell(grid, 0, 1), "4200");
    EXPECT_EQ(GridCell(grid, 0, 123), "4322");
    EXPECT_EQ(GridCell(grid, 0, 124), "");
    EXPECT_EQ(GridCell(grid, 1, 1), "");
}

TEST_F(BroadcastTest, ChoosingAReferenceRelabelsThePortsEditorAndReadsThatEntry) {
    struct Case {
        int port, secRef;
        QString first, second;
        Request read;
    };
    const Case cases[] = {
        {2, 3, "4212", "4213", {108, 18, 4211, 3, 2500, {}}},
        {4, 31, "4324", "4325", {110, 20, 4323, 3, 2500, {}}},
        {1, 1, "4204", "4205", {107, 17, 4203, 3, 2500, {}}},
    };
    Start();
    for (const Case &c : cases) {
        reads.clear();
        Choose(c.port, c.secRef);
        TForm1::BroadcastEditor &e = Editor(c.port);
        EXPECT_EQ(e.poll->text(), "Poll Bit (Bit " + c.first + ".15)");
        EXPECT_EQ(e.lengthLabel->text(), "Length (" + c.first + ")");
        EXPECT_EQ(e.replyerLabel->text(), "Respond From (" + c.second + ")");
        EXPECT_EQ(reads, QList<Request>{c.read});
        EXPECT_EQ(e.length->text(), "0") << "the values wait for the reply";
    }
    EXPECT_EQ(Editor(3).lengthLabel->text(), "Length (4200)") << "other ports keep their reference";
}

TEST_F(BroadcastTest, ThePollReadsEachPortsChosenEntryAndNothingForAPortWhoseTextNamesNone) {
    TForm1 &form = Start();
    Choose(2, 3);
    Choose(4, 31);
    form.PageControl1->setCurrentWidget(form.TSAllocations);
    form.PageControl2->setCurrentWidget(form.BroadCastControls);

    reads.clear();
    form.Button1Click();
    ASSERT_GE(reads.size(), 4);
    EXPECT_EQ(reads.mid(reads.size() - 4), (QList<Request>{{107, 17, 4199, 3, 2500, {}},
                                                           {108, 18, 4211, 3, 2500, {}},
                                                           {109, 19, 4199, 3, 2500, {}},
                                                           {110, 20, 4323, 3, 2500, {}}}));

    // Typed texts that name no item: that port reads nothing, the editor keeps its captions.
    for (const QString &typed : {QString("32"), QString("x"), QString(""), QString("-1")}) {
        Editor(3).secRef->setEditText(typed);
        reads.clear();
        form.Button1Click();
        EXPECT_EQ(form.ChosenSecRef(3), -1) << typed;
        EXPECT_EQ(reads.mid(reads.size() - 3), (QList<Request>{{107, 17, 4199, 3, 2500, {}},
                                                               {108, 18, 4211, 3, 2500, {}},
                                                               {110, 20, 4323, 3, 2500, {}}}))
            << typed;
        EXPECT_EQ(Editor(3).lengthLabel->text(), "Length (4200)") << typed;
    }
    // Typing an item's text chooses it.
    reads.clear();
    Editor(3).secRef->setEditText("12");
    EXPECT_EQ(reads, (QList<Request>{{109, 19, 4247, 3, 2500, {}}}));
    EXPECT_EQ(Editor(3).lengthLabel->text(), "Length (4248)");

    // Other sub-pages do not read the entries.
    form.PageControl2->setCurrentWidget(form.UserControl);
    reads.clear();
    form.Button1Click();
    for (const Request &r : reads)
        EXPECT_FALSE(r.handle >= 107 && r.handle <= 110) << r.handle;
}

TEST_F(BroadcastTest, AnEntryReplyFillsThePortsEditor) {
    struct Case {
        QVector<quint16> reply;
        bool poll;
        QString length, replyer, lastReplyer, quantity;
    };
    const Case cases[] = {
        {{0x8005, 0x0007, 0x0A03}, true, "5", "7", "10", "3"},
        {{0x7FFF, 0xFF00, 0xFFFF}, false, "255", "0", "255", "255"},
        {{0x0000, 0x00C8, 0x0000}, false, "0", "200", "0", "0"},
    };
    Start();
    for (const Case &c : cases) {
        for (int port = 1; port <= 4; ++port) {
            Reply(SecRefHandle1 + port - 1, c.reply);
            TForm1::BroadcastEditor &e = Editor(port);
            EXPECT_EQ(e.poll->isChecked(), c.poll) << port;
            EXPECT_EQ(e.length->text(), c.length) << port;
            EXPECT_EQ(e.replyer->text(), c.replyer) << port;
            EXPECT_EQ(e.lastReplyer->text(), c.lastReplyer) << port;
            EXPECT_EQ(e.quantityRec->text(), c.quantity) << port;
        }
    }
    EXPECT_TRUE(writes.isEmpty()) << "a reply writes nothing back";
}

TEST_F(BroadcastTest, AShortEntryReplyChangesNothingAndIsReported) {
    TForm1 &form = Start();
    Reply(SecRefHandle1, {0x8005, 0x0007, 0x0A03});
    Reply(SecRefHandle1, {0x0001, 0x0002});
    EXPECT_TRUE(Editor(1).poll->isChecked());
    EXPECT_EQ(Editor(1).length->text(), "5");
    EXPECT_EQ(Editor(1).lastReplyer->text(), "10");
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EModbusError")) << LastLogText();
    (void)form;
}

TEST_F(BroadcastTest, WhileTheUserIsInAFieldTheReplyLeavesThatPortsLengthAndRespondFromAlone) {
    TForm1 &form = Start();
    ShowForTyping();
    struct Case {
        QWidget *field;
        short lock;
        bool pollFollows;
    };
    const Case cases[] = {
        {Editor(1).length, 1, true},
        {Editor(1).replyer, 2, true},
        {Editor(1).poll, 3, false},
    };
    for (const Case &c : cases) {
        // Start from a known state with the lock open.
        Focus(form.Button23);
        for (int port = 1; port <= 4; ++port)
            Reply(SecRefHandle1 + port - 1, {0x0001, 0x0002, 0x0304});
        ASSERT_EQ(form.BCDataLock[0], 0) << c.field->objectName();

        Focus(c.field);
        EXPECT_EQ(form.BCDataLock[0], c.lock) << c.field->objectName();
        for (int port = 1; port <= 4; ++port)
            Reply(SecRefHandle1 + port - 1, {0x8005, 0x0007, 0x0A03});
        TForm1::BroadcastEditor &p1 = Editor(1);
        EXPECT_EQ(p1.length->text(), "1") << c.field->objectName();
        EXPECT_EQ(p1.replyer->text(), "2") << c.field->objectName();
        EXPECT_EQ(p1.poll->isChecked(), c.pollFollows) << c.field->objectName();
        EXPECT_EQ(p1.lastReplyer->text(), "10") << c.field->objectName();
        EXPECT_EQ(p1.quantityRec->text(), "3") << c.field->objectName();
        for (int port = 2; port <= 4; ++port) {
            EXPECT_EQ(form.BCDataLock[port - 1], 0);
            EXPECT_TRUE(Editor(port).poll->isChecked()) << port;
            EXPECT_EQ(Editor(port).length->text(), "5") << port;
            EXPECT_EQ(Editor(port).replyer->text(), "7") << port;
        }
    }

    // Another window coming to the front is no leaving: the typing survives it.
    Focus(Editor(1).length);
    Editor(1).length->setText("99");
    {
        QDialog other(&form);
        auto *typingThere = new QLineEdit(&other); // takes the focus from the window
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 5000));
        ASSERT_TRUE(QTest::qWaitFor([typingThere] { return typingThere->hasFocus(); }, 5000));
        EXPECT_EQ(form.window()->focusWidget(), Editor(1).length);
        Reply(SecRefHandle1, {0x0005, 0x0007, 0x0A03});
        EXPECT_EQ(form.BCDataLock[0], 1);
        EXPECT_EQ(Editor(1).length->text(), "99");
    }
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window(), 5000));

    // Leaving the fields lets the next reply in.
    Focus(form.Button23);
    EXPECT_EQ(form.BCDataLock[0], 0);
    Reply(SecRefHandle1, {0x8005, 0x0007, 0x0A03});
    EXPECT_EQ(Editor(1).length->text(), "5");
    EXPECT_EQ(Editor(1).replyer->text(), "7");
}

TEST_F(BroadcastTest, WhatTheUserTypedOutlastsLeavingTheFieldUntilItIsSent) {
    TForm1 &form = Start();
    ShowForTyping();
    TForm1::BroadcastEditor &e = Editor(2);
    Reply(SecRefHandle1 + 1, {0x0005, 0x0007, 0x0A03});

    Focus(e.length);
    e.length->selectAll();
    QTest::keyClicks(e.length, "12");
    Focus(e.replyer);
    e.replyer->selectAll();
    QTest::keyClicks(e.replyer, "9");
    Focus(e.poll);
    QTest::keyClick(e.poll, Qt::Key_Space);
    ASSERT_TRUE(e.poll->isChecked());
    // Pressing "Send" takes the focus from the fields before the click; a reply may come in between.
    Focus(e.send);
    EXPECT_EQ(form.BCDataLock[1], 0);
    Reply(SecRefHandle1 + 1, {0x0005, 0x0007, 0x0B04});
    EXPECT_EQ(e.length->text(), "12");
    EXPECT_EQ(e.replyer->text(), "9");
    EXPECT_TRUE(e.poll->isChecked());
    EXPECT_EQ(e.lastReplyer->text(), "11") << "what the hub reports still follows";
    EXPECT_EQ(e.quantityRec->text(), "4");

    QTest::keyClick(e.send, Qt::Key_Space);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].values, (QVector<quint16>{0x800C, 9}));

    // Once sent, the editor follows the hub again.
    Reply(SecRefHandle1 + 1, {0x0006, 0x0008, 0x0B04});
    EXPECT_EQ(e.length->text(), "6");
    EXPECT_EQ(e.replyer->text(), "8");
    EXPECT_FALSE(e.poll->isChecked());

    // Choosing another reference drops what was typed for the one before.
    Focus(e.length);
    QTest::keyClicks(e.length, "3");
    Focus(form.Button23);
    Choose(2, 5);
    Reply(SecRefHandle1 + 1, {0x0001, 0x0002, 0x0000});
    EXPECT_EQ(e.length->text(), "1");
}

TEST_F(BroadcastTest, SendWritesTheEntrysFirstTwoWordsToThePortsUnit) {
    struct Case {
        int port, secRef;
        QString length, replyer;
        bool poll;
        Request write;
    };
    const Case cases[] = {
        {4, 31, "12", "7", true, {0, 20, 4323, 2, 100, {0x800C, 7}}},
        {1, 0, "", "", false, {0, 17, 4199, 2, 100, {0, 0}}},
        {2, 3, "300", "999", false, {0, 18, 4211, 2, 100, {44, 231}}},
        {3, 29, "0", "255", true, {0, 19, 4315, 2, 100, {0x8000, 255}}},
    };
    TForm1 &form = Start();
    OpenLock();
    for (const Case &c : cases) {
        Choose(c.port, c.secRef);
        TForm1::BroadcastEditor &e = Editor(c.port);
        e.length->setText(c.length);
        e.replyer->setText(c.replyer);
        e.poll->setChecked(c.poll);
        writes.clear();
        reads.clear();
        e.send->click();
        EXPECT_EQ(writes, QList<Request>{c.write}) << c.port;
        EXPECT_TRUE(reads.isEmpty()) << "no read-back";
    }
    (void)form;
}

TEST_F(BroadcastTest, SendWithNoReferenceChosenWritesNothingAndSaysWhy) {
    Start();
    OpenLock();
    Editor(2).secRef->setEditText("40");
    Editor(2).send->click();
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(LastLogText(), "Broadcast entry of port 2 not sent: no secondary reference chosen");
}

TEST_F(BroadcastTest, TheSettingsLockEnablesTheSendButtons) {
    TForm1 &form = Start();
    for (bool open : {false, true, false}) {
        form.ConfigByPass = open;
        form.ApplyConfigPermission();
        for (int port = 1; port <= 4; ++port)
            EXPECT_EQ(Editor(port).send->isEnabled(), open) << port;
    }
}

TEST_F(BroadcastTest, ReadFetchesTheFourTablesAndEachReplyFillsItsColumnSigned) {
    TForm1 &form = Start();
    int endedSaves = 0;
    QList<int> savedPortIndexes;
    form.EndBroadcastSave = [&] { ++endedSaves; };
    form.SaveBroadcastTable = [&](int portIndex, const QList<short> &table) {
        // The save takes the reply first: a table it cannot store is not shown.
        EXPECT_EQ(GridCell(form.StringGrid1, portIndex + 1, 1), "");
        EXPECT_EQ(table.size(), 123);
        savedPortIndexes.append(portIndex);
    };

    form.Button23->click();
    EXPECT_EQ(endedSaves, 1);
    EXPECT_EQ(reads, (QList<Request>{{127, 17, 4199, 123, 2500, {}},
                                     {128, 18, 4199, 123, 2500, {}},
                                     {129, 19, 4199, 123, 2500, {}},
                                     {130, 20, 4199, 123, 2500, {}}}));

    QVector<quint16> table(123);
    for (int i = 0; i < 123; ++i)
        table[i] = static_cast<quint16>(i * 3);
    table[0] = 0x8005;
    table[122] = 0xFFFF;
    Reply(TableHandle1 + 2, table);
    QTableWidget *grid = form.StringGrid1;
    EXPECT_EQ(GridCell(grid, 3, 1), "-32763");
    EXPECT_EQ(GridCell(grid, 3, 2), "3");
    EXPECT_EQ(GridCell(grid, 3, 123), "-1");
    EXPECT_EQ(GridCell(grid, 3, 124), "");
    EXPECT_EQ(GridCell(grid, 2, 1), "") << "other columns wait for their own replies";
    EXPECT_EQ(savedPortIndexes, QList<int>{2});

    // A short reply leaves the column as it was, reaches no save, and is reported.
    Reply(TableHandle1 + 2, QVector<quint16>(60, 9));
    EXPECT_EQ(GridCell(grid, 3, 1), "-32763");
    EXPECT_EQ(GridCell(grid, 3, 2), "3");
    EXPECT_EQ(savedPortIndexes, QList<int>{2});
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EModbusError")) << LastLogText();
}
