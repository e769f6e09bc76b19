// What the user is typing survives a switch to another window: a dialog of the program or another
// program in front leaves the entry alone, the refreshes skip it and leaving the window writes nothing.
#include "HubWritersFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace {
QVector<quint16> UnitName(const QString &name) {
    QVector<quint16> registers;
    for (int i = 0; i < 15; ++i)
        registers.append(i < name.size() ? name.at(i).unicode() : u' ');
    return registers;
}

QStringList Writes(const QStringList &sent) {
    QStringList writes;
    for (const QString &request : sent)
        if (!request.startsWith("read"))
            writes.append(request);
    return writes;
}
} // namespace

class HubWritersFocusTest : public HubWritersFixture {};

TEST_F(HubWritersFocusTest, AHalfTypedEntrySurvivesAnotherWindowInFront) {
    struct Case {
        const char *editor;
        bool statusPage;
        QString typed;
        QStringList typingWrites;
    };
    const Case cases[] = {
        {"Edit15", true, "Well 7", {}},
        {"IP2", false, "17", {Single(114, 1), Single(114, 17)}},
        {"IPTimeout", false, "25", {Single(110, 2), Single(110, 25)}},
        {"Range23", false, "77", {Single(148, 7), Single(148, 77)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.editor);
        TForm1 &form = Start();
        auto *editor = form.findChild<QLineEdit *>(c.editor);
        ASSERT_NE(editor, nullptr);
        ShowPage(c.statusPage ? form.TabSheet8 : form.TabSheet1);
        Enter(editor);
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        EXPECT_EQ(Writes(sent), c.typingWrites);
        sent.clear();

        QWidget inFront;
        inFront.setWindowTitle("Another window");
        inFront.resize(200, 100);
        inFront.show();
        inFront.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&inFront, 5000));
        ASSERT_FALSE(editor->hasFocus()) << "Qt reports no focus while the window is inactive";

        GeneralSettingsReply general;
        general.set(110, 4000).set(114, 99).set(148, 23);
        Reply(1, general.registers, &TForm1::DecodeGeneralSettings);
        Reply(10, UnitName("Pump house"), &TForm1::DecodeUnitName);
        EXPECT_EQ(editor->text(), c.typed);
        EXPECT_TRUE(Writes(sent).isEmpty()) << Writes(sent).join("\n").toStdString();

        // Back in the window, the user goes on where they were.
        inFront.close();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 5000));
        EXPECT_TRUE(QTest::qWaitFor([editor] { return editor->hasFocus(); }, 5000));
        EXPECT_TRUE(Writes(sent).isEmpty()) << Writes(sent).join("\n").toStdString();
        StopForm();
    }
}

TEST_F(HubWritersFocusTest, EditsDisabledUnderTheCursorWriteNothingOnTheWayOut) {
    TForm1 &form = Start();
    ShowPage(form.TabSheet1);
    GeneralSettingsReply fixedIP;
    fixedIP.set(112, 1).set(113, 10).set(114, 20).set(115, 30).set(116, 40);
    Reply(1, fixedIP.registers, &TForm1::DecodeGeneralSettings);
    ASSERT_TRUE(form.CheckBox1->isChecked());
    Enter(form.IP1);
    TypeOver(form.IP1, "77");
    EXPECT_EQ(Writes(sent), QStringList({Single(113, 7), Single(113, 77)}));
    sent.clear();

    // The hub turns "Use Fixed IP" off: the edits go grey one after the other, each passing the cursor on
    // to the next before it is disabled itself.
    GeneralSettingsReply dynamicIP = fixedIP;
    dynamicIP.set(112, 0);
    Reply(1, dynamicIP.registers, &TForm1::DecodeGeneralSettings);
    ASSERT_FALSE(form.CheckBox1->isChecked());
    for (QLineEdit *edit : {form.IP1, form.IP2, form.IP3, form.IP4, form.IP_Port, form.IPTimeout})
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    QWidget *now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isEnabled()) << now->objectName().toStdString();
    EXPECT_TRUE(Writes(sent).isEmpty()) << Writes(sent).join("\n").toStdString();

    // The user leaving an edit still writes it once more.
    Enter(form.edtRouter2);
    sent.clear();
    Enter(form.edtMask1);
    EXPECT_EQ(Writes(sent), QStringList({Single(118, 0)}));
}
