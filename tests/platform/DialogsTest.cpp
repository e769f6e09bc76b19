/*
 * Tests the dialog service reached through Dialogs(). A ScopedScriptedDialogs takes its place for
 * its scope, answers each kind of call from its own queue and records every call. QtFileFilter
 * turns filters of the "text|pattern" form into Qt's form. After SetDialogService(nullptr), real
 * Qt boxes open, and timers find them and answer them inside the box's own event loop.
 */
#include "Dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// An empty queue answers "No", false or an empty name. A null QString in inputAnswers is a cancel,
// which returns false and leaves `value` untouched.
TEST(ScriptedDialogs, AnswersFromTheQueuesAndRecordsEveryCall) {
    ScopedScriptedDialogs dialogs;
    EXPECT_EQ(&Dialogs(), &dialogs);
    dialogs.yesNoAnswers = {true};
    dialogs.inputAnswers = {QStringLiteral("secret"), QString()};
    dialogs.openFileAnswers = {QStringLiteral("/tmp/in.txt")};

    Dialogs().ShowMessage(nullptr, "Vorelix", "The list of Modbus errors file has not been located",
                          MsgIcon::Error);
    EXPECT_TRUE(Dialogs().AskYesNo(nullptr, "Reset", "Sure?"));
    EXPECT_FALSE(Dialogs().AskYesNo(nullptr, "Reset", "Sure?")); // queue empty: "No"

    QString value = "old";
    EXPECT_TRUE(Dialogs().InputQuery(nullptr, "Password", "Enter password", value));
    EXPECT_EQ(value, "secret");
    EXPECT_FALSE(Dialogs().InputQuery(nullptr, "Password", "Enter password", value)); // scripted cancel
    EXPECT_FALSE(Dialogs().InputQuery(nullptr, "Password", "Enter password", value)); // queue empty
    EXPECT_EQ(value, "secret");

    EXPECT_EQ(Dialogs().GetOpenFileName(nullptr, "Load", "/tmp", "Text|*.txt", "txt"), "/tmp/in.txt");
    EXPECT_EQ(Dialogs().GetOpenFileName(nullptr, "Load", "/tmp", "Text|*.txt", "txt"), QString());
    EXPECT_EQ(Dialogs().GetSaveFileName(nullptr, "Save Statistics", "Stats", "Text|*.txt", "txt"), QString());
    Dialogs().Beep();

    // The 10 calls are 1 message, 2 yes/no, 3 input, 2 open, 1 save and 1 beep. Index 3 is the
    // first input and index 8 is the save.
    ASSERT_EQ(dialogs.calls.size(), 10);
    EXPECT_EQ(dialogs.calls[0].kind, "message");
    EXPECT_EQ(dialogs.calls[0].text, "The list of Modbus errors file has not been located");
    EXPECT_EQ(dialogs.calls[0].icon, MsgIcon::Error);
    EXPECT_EQ(dialogs.calls[3].kind, "input");
    EXPECT_EQ(dialogs.calls[3].text, "Enter password");
    EXPECT_EQ(dialogs.calls[8].title, "Save Statistics");
    EXPECT_EQ(dialogs.Count("yesno"), 2);
    EXPECT_EQ(dialogs.Count("beep"), 1);
    EXPECT_EQ(dialogs.Count("print"), 0);
}

// A non-empty answer makes the printer write a PDF to that path. A null answer or an empty queue
// is a cancel, and all three calls are recorded.
TEST(ScriptedDialogs, PrintGoesIntoThePdfNamed) {
    QTemporaryDir dir;
    ScopedScriptedDialogs dialogs;
    const QString pdf = dir.filePath("log.pdf");
    dialogs.printToPdfAnswers = {pdf, QString()};

    QPrinter printer;
    ASSERT_TRUE(Dialogs().ExecPrintDialog(nullptr, &printer));
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_FALSE(Dialogs().ExecPrintDialog(nullptr, &printer)); // cancelled
    EXPECT_FALSE(Dialogs().ExecPrintDialog(nullptr, &printer)); // queue empty
    EXPECT_EQ(dialogs.Count("print"), 3);
}

// On destruction the scope puts back the service that was there before, so Dialogs() no longer
// returns the scripted one.
TEST(ScriptedDialogs, LeavingTheScopePutsTheRealServiceBack) {
    DialogService *scripted = nullptr;
    {
        ScopedScriptedDialogs dialogs;
        scripted = &Dialogs();
    }
    EXPECT_NE(&Dialogs(), scripted);
}

// The pairs are joined with ";;", ";" between patterns becomes a space, and "*.*" becomes "*". A
// string with no "|" and an empty string come back as they are.
TEST(QtFileFilter, TurnsWindowsFiltersIntoQtOnes) {
    const std::pair<const char *, const char *> cases[] = {
        {"Text|*.txt", "Text (*.txt)"},
        {"Text|*.txt|All files|*.*", "Text (*.txt);;All files (*)"},
        {"Spreadsheets|*.xls;*.xlsx", "Spreadsheets (*.xls *.xlsx)"},
        {"Text (*.txt)", "Text (*.txt)"},
        {"", ""},
    };
    for (const auto &[windows, qt] : cases)
        EXPECT_EQ(QtFileFilter(windows), qt) << windows;
}

// The real question box: Enter must not confirm the factory reset. A timer answers the box, and gives
// up (closing it) after a few seconds so the test cannot hang.
TEST(QtDialogs, EnterAnswersNo) {
    // The timer ticks every 20 ms, so 250 ticks give up after about 5 s by rejecting the box. The
    // timer fires inside the nested loop that AskYesNo runs. Checking that `attempts` stayed under
    // 250 proves that Return, not the fallback reject, gave the "No".
    SetDialogService(nullptr);
    int attempts = 0;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        ++attempts;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            if (attempts < 250)
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->reject();
        }
    });
    answer.start();
    EXPECT_FALSE(Dialogs().AskYesNo(nullptr, "Factory reset", "Reset the hub?"));
    EXPECT_LT(attempts, 250);
}

// A message or prompt may quote text from outside the program; the real boxes show it as it stands. A
// timer reads the open box's label, as a screen reader speaks it, and closes the box.
TEST(QtDialogs, MessagesAndPromptsShowTheirTextAsItStands) {
    SetDialogService(nullptr);
    // The text holds markup and an image tag, so a box that read it as rich text would show it
    // differently from the raw string.
    const QString text = "Line 4 reads <b>x</b> <img src=\"seen.png\">";
    const std::function<void()> boxes[] = {
        [&] { Dialogs().ShowMessage(nullptr, "Error", text, MsgIcon::Error); },
        [&] { Dialogs().AskYesNo(nullptr, "Confirm", text); },
        [&] {
            QString value = "old";
            Dialogs().InputQuery(nullptr, "EnterDescription", text, value);
        },
    };
    for (const auto &open : boxes) {
        QList<QPair<Qt::TextFormat, QString>> seen;
        int attempts = 0;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            // The timer waits up to 250 ticks for a modal dialog. If none appears, it stops
            // without recording anything, and the size check below fails.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog && ++attempts < 250)
                return;
            if (dialog) {
                for (QLabel *label : dialog->findChildren<QLabel *>()) {
                    if (label->text() == text)
                        seen.append({label->textFormat(),
                                     QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name)});
                }
                dialog->reject();
            }
            // The timer stops after one look, so each box of the loop is read and closed by its
            // own timer only once.
            look.stop();
        });
        look.start();
        open();
        ASSERT_EQ(seen.size(), 1) << "the box shows its text in one label";
        EXPECT_EQ(seen[0].first, Qt::PlainText);
        EXPECT_EQ(seen[0].second, text);
    }
}

} // namespace
