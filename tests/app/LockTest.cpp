// The settings-change lock: the password box, the three states and the bypass at start-up.
#include "HubWritersFixture.h"

#include "Dialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QSignalSpy>

namespace {
// The controls the lock governs, in its order; the first column of each row says whether the form
// starts with it enabled.
struct Governed {
    const char *name;
    bool enabledAtStart;
};
const Governed GovernedControls[] = {
    {"GroupBox2", false},    {"GroupBox3", false},    {"GroupBox4", false},    {"GroupBox5", false},
    {"GroupBox11", false},   {"Link1Control", false}, {"Link2Control", false}, {"Link3Control", false},
    {"Link4Control", false}, {"GroupBox7", true},     {"Button12", true},      {"Button13", true},
    {"Button14", true},      {"Button15", true},
};

const QString Password = QStringLiteral("MarlowVex");
const QString SecurityLine = QStringLiteral("Security check done, write functions enabled");
} // namespace

class LockTest : public HubWritersFixture {
protected:
    // The enabled state of every governed control the window has, by name.
    QMap<QString, bool> States() const {
        QMap<QString, bool> states;
        for (const Governed &g : GovernedControls)
            if (auto *control = form->findChild<QWidget *>(QString::fromLatin1(g.name)))
                states.insert(g.name, control->isEnabled());
        return states;
    }
    QMap<QString, bool> AllStates(bool enabled) const {
        QMap<QString, bool> states = States();
        for (auto it = states.begin(); it != states.end(); ++it)
            it.value() = enabled;
        return states;
    }
};

TEST_F(LockTest, RightAfterStartTheRangesAndSendButtonsCanBeUsedButNotTheSettings) {
    TForm1 &form = Start();
    const QMap<QString, bool> states = States();
    for (const Governed &g : GovernedControls) {
        ASSERT_TRUE(states.contains(g.name)) << g.name;
        EXPECT_EQ(states.value(g.name), g.enabledAtStart) << g.name;
    }
    EXPECT_FALSE(form.AllowConfig->isChecked());
    EXPECT_FALSE(form.AllowConfig->isHidden());
    EXPECT_EQ(form.AllowConfig->text(), "Allow Settings Change");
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
