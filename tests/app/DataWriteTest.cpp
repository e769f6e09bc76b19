// The register-write dialog: what an opener hands over, the quantity rules, the grid fillers and the one
// multiple-register write it sends through the main window's Modbus control.
#include "FormFixture.h"

#include "Mbaxp.h"
#include "TextGrid.h"
#include "WriteData.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

// Fixture that starts the main window, parents one TDataWrite to it and records each write request
// fired through Mbaxp1, so a test can check exactly what a button click sends.
class DataWriteTest : public FormFixture {
protected:
    // Start must run before Open or any helper, since they all go through dialog; the Fired
    // connection is made once, so writes keeps growing across clicks until a test clears it.
    TDataWrite &Start() {
        StartForm();
        dialog = new TDataWrite(form.get()); // the window owns it, as in the program
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form.get(), [this](const MbaxpRequest &request) {
            if (request.isWrite())
                writes.append(request);
        });
        return *dialog;
    }

    // An opening as the table-exchange and user-control pages make it.
    void Open(short start, short unit, short quantity, const QString &whereFrom = QString()) {
        dialog->StartAddress = start;
        dialog->PortNumber = unit;
        dialog->Quantity = quantity;
        // Every element of OriginalData gets 1000 plus its index, so a row filled from it shows
        // which element it took: row r shows 1000 + r - 1.
        for (int i = 0; i < TDataWrite::OriginalDataSize; ++i)
            dialog->OriginalData[i] = static_cast<short>(1000 + i);
        // A null description leaves WhereFrom as it was, which lets a test show that the previous
        // opener's description survives.
        if (!whereFrom.isNull())
            dialog->WhereFrom = whereFrom;
        // PopulateGrid comes last because it reads the start, unit, quantity and data set just
        // above.
        dialog->PopulateGrid();
    }

    // Column 1 holds the values and row 0 the headers, so register rows are numbered from 1.
    QString Value(int row) const { return GridCell(dialog->StringGrid1, 1, row); }
    void SetValue(int row, const QString &text) { SetGridCell(dialog->StringGrid1, 1, row, text); }
    void SetQuantity(const QString &text) {
        dialog->Edit2->setText(text);
        // Calling Edit2Exit directly runs the clamping the dialog does on leaving the edit,
        // without needing real focus changes.
        dialog->Edit2Exit();
    }

    TDataWrite *dialog = nullptr;
    QVector<MbaxpRequest> writes;
};

TEST_F(DataWriteTest, AnOpeningShowsTheFirstRegisterThePortAndTheOpenersDescription) {
    TDataWrite &dw = Start();
    EXPECT_EQ(DataWrite, &dw);
    EXPECT_EQ(dw.windowTitle(), "Data Write");
    Open(1999, 19, 4, "User Control Test Area 1");

    // The label shows the address plus one: 1999 is shown as 2000.
    EXPECT_EQ(dw.Label1->text(), "Register: 2000 Onward");
    EXPECT_EQ(dw.Label2->text(), "Port: 3 (19)");
    EXPECT_EQ(dw.Label3->text(), "Quantity of Registers: ");
    EXPECT_EQ(dw.Label4->text(), "User Control Test Area 1");
    EXPECT_EQ(dw.Edit2->text(), "4");
    EXPECT_EQ(GridCell(dw.StringGrid1, 0, 0), "Register");
    EXPECT_EQ(GridCell(dw.StringGrid1, 1, 0), "Value to write");
    const QStringList labels = {"2000[0]", "[1]", "[2]", "[3]"};
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(GridCell(dw.StringGrid1, 0, row), labels[row - 1]);
        EXPECT_EQ(Value(row), QString::number(1000 + row - 1));
    }
    // One header row plus 125 register rows, the most the quantity edit allows.
    EXPECT_EQ(dw.StringGrid1->rowCount(), 126);
    EXPECT_EQ(dw.StringGrid1->columnCount(), 2);
    // Only the value column takes typing.
    EXPECT_FALSE(dw.StringGrid1->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(dw.StringGrid1->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(dw.StringGrid1->item(1, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(DataWriteTest, WriteSendsTheRowsAsOneMultipleRegisterWriteOnTheSharedSlot) {
    TDataWrite &dw = Start();
    Open(3999, 18, 3);
    SetValue(2, "-2");
    dw.Button3->click();

    ASSERT_EQ(writes.size(), 1);
    const MbaxpRequest &w = writes[0];
    EXPECT_EQ(w.kind, MbaxpRequest::PresetMultiple);
    // Handle 0 is the request slot the write shares.
    EXPECT_EQ(w.handle, 0);
    EXPECT_EQ(w.slaveId, 18);
    EXPECT_EQ(w.address, 3999);
    EXPECT_EQ(w.quantity, 3);
    EXPECT_EQ(w.updateRate, 1000);
    // "-2" goes out as 0xFFFE, its low 16 bits; rows 1 and 3 keep 1000 and 1002 from OriginalData.
    EXPECT_EQ(w.values, (QVector<quint16>{1000, 0xFFFE, 1002}));

    // The dialog stays open for more writes and reports nothing itself.
    dw.Button3->click();
    EXPECT_EQ(writes.size(), 2);
    EXPECT_EQ(dialogs.calls.size(), 0);
}

TEST_F(DataWriteTest, ACellThatHoldsNoNumberIsWrittenAsZeroAndANumberAsItsLow16Bits) {
    struct Case {
        QString cell;
        quint16 sent;
    };
    // "70000" wraps to 70000 - 65536 = 4464, a number too large to parse gives 0, a trailing
    // letter spoils the whole cell, and a "$" prefix reads hexadecimal, so "$1F" is 31.
    const Case cases[] = {{"", 0},        {"abc", 0},         {"12x", 0},    {"70000", 4464},
                          {"-1", 0xFFFF}, {"99999999999", 0}, {"$1F", 0x1F}, {"65535", 0xFFFF}};
    TDataWrite &dw = Start();
    Open(1999, 17, 1);
    for (const Case &c : cases) {
        // Clearing per case makes this click's request the only one checked.
        writes.clear();
        SetValue(1, c.cell);
        dw.Button3->click();
        ASSERT_EQ(writes.size(), 1) << c.cell;
        EXPECT_EQ(writes[0].values, QVector<quint16>{c.sent}) << c.cell;
    }
}

TEST_F(DataWriteTest, AnOpenerAskingForMoreThan111RowsGets111) {
    TDataWrite &dw = Start();
    // Row 112 is set before opening; with the 125 asked cut to 111, it lies past the filled rows
    // and must keep its text.
    SetValue(112, "keep");
    Open(1999, 17, 125);
    EXPECT_EQ(dw.Quantity, 111);
    EXPECT_EQ(dw.Edit2->text(), "111");
    // Row 111 holds OriginalData[110], that is 1000 + 110.
    EXPECT_EQ(Value(111), "1110");
    EXPECT_EQ(Value(112), "keep");

    dw.Button3->click();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].quantity, 111);
    EXPECT_EQ(writes[0].values.size(), 111);
    EXPECT_EQ(writes[0].values.last(), 1110);
}

TEST_F(DataWriteTest, LeavingTheQuantityEditClampsItInto1To125) {
    struct Case {
        QString typed;
        short quantity;
    };
    // Above 125 clamps down to 125; empty text and 0 both become 1.
    const Case cases[] = {{"200", 125}, {"", 1}, {"0", 1}, {"125", 125}, {"124", 124}, {"7", 7}, {"1", 1}};
    TDataWrite &dw = Start();
    Open(1999, 17, 5);
    for (const Case &c : cases) {
        SetQuantity(c.typed);
        EXPECT_EQ(dw.Quantity, c.quantity) << c.typed;
        EXPECT_EQ(dw.Edit2->text(), QString::number(c.quantity)) << c.typed;
    }
    // Only digits, at most three, can be typed.
    dw.Edit2->clear();
    // Letters and the minus sign are refused and a fourth digit does not fit, leaving "123".
    QTest::keyClicks(dw.Edit2, "1a2-34");
    EXPECT_EQ(dw.Edit2->text(), "123");
}

TEST_F(DataWriteTest, AQuantityJustTypedCountsForTheButtonClickedNext) {
    TDataWrite &dw = Start();
    Open(1999, 17, 5);
    dw.show();
    dw.activateWindow();
    // Typed keys only reach the edit once the window is active and the edit has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dw, 5000));
    dw.Edit2->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dw.Edit2->hasFocus(); }, 5000));
    dw.Edit2->selectAll();
    QTest::keyClicks(dw.Edit2, "2");
    // A real mouse click takes focus away from the edit, so the typed "2" must be taken up before
    // the write is built.
    QTest::mouseClick(dw.Button3, Qt::LeftButton);

    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].quantity, 2);
    EXPECT_EQ(dw.Quantity, 2);
    // Button1 closes the dialog.
    dw.Button1->click();
    EXPECT_FALSE(dw.isVisible());
}

TEST_F(DataWriteTest, AValueBeingTypedInTheGridCountsForTheWriteClickedNext) {
    TDataWrite &dw = Start();
    Open(1999, 17, 2);
    dw.show();
    dw.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dw, 5000));
    dw.StringGrid1->setFocus();
    dw.StringGrid1->setCurrentCell(2, 1);
    dw.StringGrid1->editItem(dw.StringGrid1->item(2, 1));
    QWidget *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (editor = QApplication::focusWidget()) && editor != dw.StringGrid1; }, 5000));
    // Ctrl+A selects the editor's current text so the typing replaces it rather than appending to
    // it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "321");
    // The open cell editor has not committed "321" yet, so the click must commit it before reading
    // the rows.
    QTest::mouseClick(dw.Button3, Qt::LeftButton);

    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].values, (QVector<quint16>{1000, 321}));
}

TEST_F(DataWriteTest, SetAllToFillsOnlyTheQuantityRowsAndIncrementFillsEveryRow) {
    TDataWrite &dw = Start();
    Open(1999, 17, 5);
    SetValue(6, "left");
    dw.Edit1->setText("7");
    // Button4 copies Edit1 into rows 1 to Quantity only, so row 6 keeps "left".
    dw.Button4->click();
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(Value(row), "7") << row;
    EXPECT_EQ(Value(6), "left");

    // Button5 fills all 125 rows, row r with r - 1.
    dw.Button5->click();
    for (int row = 1; row <= 125; ++row)
        ASSERT_EQ(Value(row), QString::number(row - 1)) << row;
    EXPECT_EQ(dw.Quantity, 5) << "\"Increment\" leaves the quantity alone";
}

TEST_F(DataWriteTest, TheDialogKeepsItsRowsAndDescriptionBetweenOpenings) {
    TDataWrite &dw = Start();
    Open(1999, 17, 3, "Test Area 1");
    dw.Button5->click(); // rows 1..125 hold 0..124
    // The next opener hands over two values and no description.
    dw.StartAddress = 2999;
    dw.PortNumber = 20;
    dw.Quantity = 2;
    dw.OriginalData[0] = 42;
    // Only rows 1 and 2 are re-filled: row 1 from the new OriginalData[0], row 2 from
    // OriginalData[1], which still holds 1001.
    dw.PopulateGrid();
    EXPECT_EQ(dw.Label4->text(), "Test Area 1");
    EXPECT_EQ(Value(1), "42");
    // Row 3 still shows the "2" that Button5 left there.
    EXPECT_EQ(Value(3), "2") << "a row this opening did not pre-fill keeps its text";
    EXPECT_EQ(GridCell(dw.StringGrid1, 0, 3), "[2]");

    // Raising the quantity sends the later rows as they stand.
    SetQuantity("123");
    dw.Button3->click();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].slaveId, 20);
    EXPECT_EQ(writes[0].address, 2999);
    ASSERT_EQ(writes[0].values.size(), 123);
    EXPECT_EQ(writes[0].values[0], 42);
    EXPECT_EQ(writes[0].values[1], 1001);
    EXPECT_EQ(writes[0].values[122], 122);

    // 124 and 125 registers are more than one Modbus write carries: the request is defined as asked,
    // the control refuses to send it, and the refusal is reported like any failed write.
    SetQuantity("125");
    dw.Button3->click();
    ASSERT_EQ(writes.size(), 2);
    ASSERT_EQ(writes[1].values.size(), 125);
    EXPECT_EQ(writes[1].values[124], 124);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Label4->text() != "No Issues"; }, 5000));
    EXPECT_EQ(form->Label4->text(), "18 : Invalid request");
}

TEST_F(DataWriteTest, AnOpenerShowsItThroughTheDialogServiceAndAScriptWorksIt) {
    TDataWrite &dw = Start();
    Open(1999, 17, 2, "Table Exchange");
    // The queued script plays the user's part for the next modal dialog: it sets all to 5, writes
    // once and closes.
    dialogs.modalScripts.append([](QDialog *shown) {
        auto *opened = qobject_cast<TDataWrite *>(shown);
        if (!opened)
            return int(QDialog::Rejected);
        opened->Edit1->setText("5");
        opened->Button4->click();
        opened->Button3->click();
        opened->Button1->click();
        return int(QDialog::Rejected);
    });
    // Opening through Dialogs() runs the script on this dialog, giving one write of two registers,
    // both 5.
    Dialogs().ExecModal(&dw);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].values, (QVector<quint16>{5, 5}));
}
