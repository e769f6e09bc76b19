// The text of a Modbus error code: the line of "ModbusErrors.txt", or the program's own text for a code
// the file has no line for, never an exception.
#include "FormFixture.h"

#include "Mbaxp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
QStringList ExceptionLines(const QStringList &texts) {
    return texts.filter(QStringLiteral(" - Exception: "));
}
} // namespace

class ModbusErrorTextTest : public FormFixture {};

// The box about a missing file is modal, and the poll goes on under it: the hub's errors that come in
// meanwhile are logged with texts of the program's own.
TEST_F(ModbusErrorTextTest, WhileTheBoxAboutAMissingFileWaitsErrorsAreLoggedWithTheProgramsOwnTexts) {
    RemoveModbusErrors();
    SetDialogService(nullptr);
    int ticks = 0;
    QStringList logDuringBox;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        ++ticks;
        QMessageBox *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                box = candidate;
        if (!box || !Form1)
            return;
        // The window is still being made; its poll goes out as the one-second timer would send it.
        if (ticks % 10 == 1)
            Form1->Button1->click();
        // Each of the poll's seventeen reads fails, and each handle's error is logged once.
        const bool logged = Form1->FaultLog.filter(QStringLiteral("Modbus Ex (H)")).size() >= 17 ||
                            !ExceptionLines(Form1->FaultLog).isEmpty();
        if (logged || ticks > 250) {
            logDuringBox = Form1->FaultLog;
            box->accept();
        }
    });
    answer.start();
    TForm1 &form = StartForm();
    answer.stop();
    SetDialogService(&dialogs);

    ASSERT_LT(ticks, 250) << "no error came in while the box waited";
    EXPECT_EQ(ExceptionLines(logDuringBox), QStringList());
    EXPECT_TRUE(logDuringBox.last().endsWith(" - Error 13: not connected"))
        << logDuringBox.last().toStdString();
    // Once the box is answered the placeholders stand in for the file.
    form.Mbaxp1->InjectResultError(1, 13);
    EXPECT_EQ(LastLogText(), "Modbus Ex (H): 1 - Not Defined: 13");
}

TEST_F(ModbusErrorTextTest, ACodeTheFileHasNoLineForGetsTheProgramsOwnText) {
    const QString longLine(100000, QLatin1Char('x'));
    const QString ellipsis(QChar(0x2026));
    const struct {
        const char *file; // nullptr: no file
        short code;
        QString text;
    } cases[] = {
        {nullptr, 13, "Not Defined: 13"},
        {nullptr, 21, "Error 21: communication error"},
        {nullptr, -1, "Error -1: communication error"},
        {"No error\r\nIllegal function\r\nIllegal data address\r\n", 2, "Illegal data address"},
        {"No error\r\nIllegal function\r\nIllegal data address\r\n", 3, "Error 3: illegal data value"},
        {"No error\r\nIllegal function\r\nIllegal data address\r\n", 12, "Error 12: timeout"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1, code %2").arg(c.file ? c.file : "no file").arg(c.code).toStdString());
        if (c.file)
            WriteBaseFile("ModbusErrors.txt", c.file);
        else
            RemoveModbusErrors();
        TForm1 &form = StartForm();
        form.Mbaxp1->InjectResultError(88, c.code);
        EXPECT_EQ(form.Label4->text(), QString::number(c.code) + " : " + c.text);
        EXPECT_EQ(form.TabExCommessageTxP2->text(), "Error: " + c.text);
        EXPECT_EQ(LastLogText(), "Modbus Ex (H): 88 - " + c.text);
        StopForm();
    }

    // A line of the file is outside text: only its beginning is shown.
    WriteBaseFile("ModbusErrors.txt", ("No error\r\n" + longLine + "\r\n").toUtf8());
    TForm1 &form = StartForm();
    form.Mbaxp1->InjectResultError(88, 1);
    EXPECT_EQ(form.Label4->text(), "1 : " + longLine.left(80) + ellipsis);
    EXPECT_EQ(LastLogText(), "Modbus Ex (H): 88 - " + longLine.left(80) + ellipsis);
}
