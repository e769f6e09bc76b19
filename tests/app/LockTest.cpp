// The settings-change lock: the password box, the three states and the bypass at start-up.
#include "HubWritersFixture.h"

#include "Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>

namespace {
// The controls the lock governs, in its order.
const char *const GovernedControls[] = {
    "GroupBox2",    "GroupBox3",    "GroupBox4", "GroupBox5", "GroupBox11", "Link1Control", "Link2Control",
    "Link3Control", "Link4Control", "GroupBox7", "Button12",  "Button13",   "Button14",     "Button15",
};

const QString Password = QStringLiteral("MarlowVex");
const QString SecurityLine = QStringLiteral("Security check done, write functions enabled");
} // namespace

class LockTest : public HubWritersFixture {
protected:
    // The enabled state of every governed control the window has, by name.
    QMap<QString, bool> States() const {
        QMap<QString, bool> states;
        for (const char *name : GovernedControls)
            if (auto *control = form->findChild<QWidget *>(QString::fromLatin1(name)))
                states.insert(name, control->isEnabled());
        return states;
    }

    // What a user reaches of the governed controls, with the window shown on the pages that hold them:
    // a click on "Use Range 3", a digit typed into the end of range 2, "Clear" of the client access and
    // the four "Send" buttons. Gives the writes that went out.
    QStringList UseGovernedControls() {
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), 5000));
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        QTest::mouseClick(form->UserRBoxes[2], Qt::LeftButton);
        QTest::mouseClick(form->RangeEdits[9], Qt::LeftButton);
        QTest::keyClick(form->RangeEdits[9], Qt::Key_End);
        QTest::keyClicks(form->RangeEdits[9], "5");
        QTest::mouseClick(form->Button42, Qt::LeftButton);
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(form->BroadCastControls);
        for (const auto &editor : form->BroadcastEditors)
            QTest::mouseClick(editor.send, Qt::LeftButton);
        return sent.filter(QRegularExpression("^(single|several) "));
    }
    QMap<QString, bool> AllStates(bool enabled) const {
        QMap<QString, bool> states = States();
        for (auto it = states.begin(); it != states.end(); ++it)
            it.value() = enabled;
        return states;
    }
};

// Until the password has been given, nothing the lock governs can be reached, also not the client-access
// ranges and the "Send" buttons, and no write goes out from them.
TEST_F(LockTest, FromStartUpEveryGovernedControlIsLocked) {
    TForm1 &form = Start();
    EXPECT_EQ(States().size(), std::size(GovernedControls));
    EXPECT_EQ(States(), AllStates(false));
    QStringList usable;
    for (const char *name : GovernedControls)
        for (QWidget *inside : form.findChild<QWidget *>(name)->findChildren<QWidget *>())
            if (inside->isEnabled())
                usable << QString("%1 holds %2").arg(name, inside->objectName());
    EXPECT_EQ(usable, QStringList());
    EXPECT_FALSE(form.AllowConfig->isChecked());
    EXPECT_FALSE(form.AllowConfig->isHidden());
    EXPECT_EQ(form.AllowConfig->text(), "Allow Settings Change");

    EXPECT_EQ(UseGovernedControls(), QStringList());
    EXPECT_FALSE(form.UserRBoxes[2]->isChecked());
}

TEST_F(LockTest, TheRightPasswordOpensTheLock) {
    TForm1 &form = Start();
    dialogs.inputAnswers = {Password};
    form.AllowConfig->click();

    ASSERT_EQ(dialogs.Count("input"), 1);
    EXPECT_EQ(dialogs.calls.last().title, "Enter Password");
    EXPECT_EQ(dialogs.calls.last().text, "Please enter your password to proceed");
    EXPECT_TRUE(form.AllowConfig->isChecked());
    EXPECT_TRUE(form.ConfigByPass);
    EXPECT_EQ(LastLogText(), SecurityLine);
    EXPECT_EQ(States(), AllStates(true));
}

TEST_F(LockTest, AnyOtherEntryUnticksTheBoxAndClosesEveryControl) {
    const QString otherCase = Password.left(4) + Password.at(4).toUpper() + Password.mid(5);
    const QString refused[] = {otherCase, Password + " ", " " + Password, "None", "", QString() /* cancel */};
    for (const QString &entry : refused) {
        SCOPED_TRACE(entry.isNull() ? std::string("cancelled") : entry.toStdString());
        TForm1 &form = Start();
        QSignalSpy toggles(form.AllowConfig, &QCheckBox::toggled);
        dialogs.inputAnswers = {entry};
        const int logLines = form.FaultLog.size();

        form.AllowConfig->click();

        // The untick runs the handler once more inside the first run; both end closed.
        // The spy hears the nested untick before it hears the tick that caused it.
        ASSERT_EQ(toggles.size(), 2);
        EXPECT_FALSE(toggles.at(0).at(0).toBool());
        EXPECT_TRUE(toggles.at(1).at(0).toBool());
        EXPECT_EQ(dialogs.Count("input"), 1) << "the nested run asks nothing";
        EXPECT_FALSE(form.AllowConfig->isChecked());
        EXPECT_FALSE(form.ConfigByPass);
        EXPECT_EQ(States(), AllStates(false));
        EXPECT_EQ(form.FaultLog.size(), logLines) << "a refusal is not logged";
        EXPECT_EQ(dialogs.Count("message"), 0);
        StopForm();
        dialogs.calls.clear();
    }
}

TEST_F(LockTest, UntickingAnOpenLockClosesItWithoutALogLine) {
    TForm1 &form = Start();
    dialogs.inputAnswers = {Password, Password};
    form.AllowConfig->click();
    const int logLines = form.FaultLog.size();

    form.AllowConfig->click();
    EXPECT_FALSE(form.ConfigByPass);
    EXPECT_EQ(States(), AllStates(false));
    EXPECT_EQ(form.FaultLog.size(), logLines);
    EXPECT_EQ(dialogs.Count("input"), 1) << "closing asks nothing";

    // Each opening asks again.
    form.AllowConfig->click();
    EXPECT_EQ(dialogs.Count("input"), 2);
    EXPECT_EQ(States(), AllStates(true));
}

TEST_F(LockTest, TheBypassOpensEveryControlFromStartUpAndHidesTheBox) {
    WriteDataFile("Settings.ini", "[Dravelle]\r\nconfig=1\r\n");
    TForm1 &form = Start();
    EXPECT_TRUE(form.AllowConfig->isHidden());
    EXPECT_EQ(States(), AllStates(true));
    EXPECT_EQ(dialogs.Count("input"), 0);

    const QString send = "several h0 u%1 @4199 n2 r100 = 0,0";
    EXPECT_EQ(UseGovernedControls(),
              (QStringList{Single(125, 4), Single(135, 1925), Several(125, QVector<int>(81, 0)), send.arg(17),
                           send.arg(18), send.arg(19), send.arg(20)}));
}

TEST_F(LockTest, ThePasswordIsNeverWrittenDown) {
    TForm1 &form = Start();
    dialogs.inputAnswers = {Password};
    form.AllowConfig->click();
    ASSERT_TRUE(form.ConfigByPass);
    EXPECT_FALSE(form.FaultLog.join("\n").contains(Password, Qt::CaseInsensitive));
    StopForm();
    for (const QString &file : {QString("Events.txt"), QString("Settings.ini")}) {
        const QByteArray content = ReadAll(DataDir() + "/" + file);
        EXPECT_FALSE(content.isEmpty()) << file;
        EXPECT_FALSE(QString::fromUtf8(content).contains(Password, Qt::CaseInsensitive)) << file;
    }
}

// While the lock is closed the hub's values still reach the governed controls.
TEST_F(LockTest, AClosedLockStillShowsTheHubsValues) {
    TForm1 &form = Start();
    Reply(1, GeneralSettingsReply().set(113, 172).set(126, 9).registers, &TForm1::DecodeGeneralSettings);
    EXPECT_FALSE(form.IP1->isEnabled());
    EXPECT_EQ(form.IP1->text(), "172");
    EXPECT_EQ(form.RangeEdits[0]->text(), "9");
}
