// Commands to the hub: reboot, factory reset, counter resets, the run-time report and the unit name.
#include "HubWritersFixture.h"

#include "ClickableLabel.h"
#include "FormWidgets.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
QVector<quint16> UnitNameReply(const QString &name) {
    QVector<quint16> registers;
    for (int i = 0; i < 15; ++i)
        registers.append(i < name.size() ? name.at(i).unicode() : u' ');
    return registers;
}

QVector<int> Characters(const QString &text) {
    QVector<int> codes;
    for (QChar c : text)
        codes.append(c.unicode());
    return codes;
}
} // namespace

class CommandsTest : public HubWritersFixture {};

TEST_F(CommandsTest, RebootRequiredSendsTheRebootWordOverTheClockAndNothingElse) {
    TForm1 &form = Start();
    const int logLines = form.FaultLog.size();
    form.Button5->click();
    EXPECT_EQ(sent, QStringList{Several(99, {82, 69, 66, 79, 79, 84})});
    EXPECT_EQ(form.FaultLog.size(), logLines);
}

TEST_F(CommandsTest, FactoryResetAnsweredYesSendsTheDefaultsOnFiveSlotsOfTheirOwn) {
    TForm1 &form = Start();
    dialogs.yesNoAnswers = {true};
    const int logLines = form.FaultLog.size();
    form.Button24->click();

    ASSERT_EQ(dialogs.Count("yesno"), 1);
    EXPECT_EQ(dialogs.calls.last().text,
              "This sets all ports of attached box to a set of default parameters, do you wish to continue?");
    const QVector<int> port = {0, 1, 0, -1, -1, -1, 0, 0};
    EXPECT_EQ(
        sent,
        (QStringList{
            Several(105, {0, 0, 0, 0, 502, 3000, 0, 1, 192, 168, 1, 101, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 191, 16),
            Several(1000, port, 192, 17),
            Several(1000, port, 193, 18),
            Several(1000, port, 194, 19),
            Several(1000, port, 195, 20),
        }));
    EXPECT_EQ(form.FaultLog.size(), logLines);
}

TEST_F(CommandsTest, FactoryResetAnsweredNoOrClosedSendsNothing) {
    TForm1 &form = Start();
    dialogs.yesNoAnswers = {false};
    form.Button24->click(); // "No"
    form.Button24->click(); // the box closed: no answer left in the script
    EXPECT_EQ(dialogs.Count("yesno"), 2);
    EXPECT_TRUE(sent.isEmpty()) << sent.join("\n").toStdString();
}

TEST_F(CommandsTest, ResetButtonsZeroTheirCounters) {
    TForm1 &form = Start();
    // "Last IP Block" sits inside "Restrict Client Access", which the settings lock governs.
    OpenLock();
    struct Case {
        QPushButton *button;
        QString expected;
    };
    const Case cases[] = {
        {form.Button8, Several(599, QVector<int>(8, 0))},   // "Reset All" of the status page
        {form.Button44, Several(624, QVector<int>(10, 0))}, // Ethernet and Modbus TCP/IP counters
        {form.Button43, Several(617, QVector<int>(6, 0))},  // "Clear" of "Last IP Block"
    };
    for (const Case &c : cases) {
        sent.clear();
        c.button->click();
        EXPECT_EQ(sent, QStringList{c.expected}) << c.button->objectName();
    }
    EXPECT_EQ(form.Button44->text(), "Reset");
    EXPECT_EQ(form.Button43->text(), "Clear");
}

TEST_F(CommandsTest, ClickingACounterLabelResetsTheRegisterOfItsTag) {
    struct Case {
        const char *label;
        QWidget *page;
        int tag; // 0: the label takes no clicks
    };
    TForm1 &form = Start();
    const Case cases[] = {
        {"Label12", form.TabSheet8, 600},  {"Label13", form.TabSheet8, 601},
        {"Label18", form.TabSheet8, 606},  {"Label19", form.TabSheet8, 607},
        {"Label166", form.TabSheet7, 625}, {"Label165", form.TabSheet7, 626},
        {"Label167", form.TabSheet7, 627}, {"Label174", form.TabSheet7, 634},
        {"Label176", form.TabSheet7, 635}, {"Label177", form.TabSheet7, 636},
        {"Label164", form.TabSheet7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto *label = form.findChild<QLabel *>(c.label);
        ASSERT_NE(label, nullptr);
        ShowPage(c.page);
        QTest::mouseClick(label, Qt::LeftButton);
        if (c.tag == 0) {
            EXPECT_TRUE(sent.isEmpty()) << sent.join("\n").toStdString();
            EXPECT_EQ(Tag(label), 624);
            EXPECT_EQ(qobject_cast<ClickableLabel *>(label), nullptr);
        } else {
            EXPECT_EQ(Tag(label), c.tag);
            EXPECT_EQ(sent, QStringList{Single(c.tag - 1, 0)});
        }
    }
}

TEST_F(CommandsTest, DoubleClickingTheRunTimeReportClearsItsCount) {
    TForm1 &form = Start();
    ShowPage(form.TabSheet7);
    EXPECT_EQ(Tag(form.Memo1), 7000);
    QTest::mouseDClick(form.Memo1->viewport(), Qt::LeftButton);
    EXPECT_EQ(sent, QStringList{Single(6999, 0)});
}

TEST_F(CommandsTest, ApplyHidesBothButtonsAndWritesTheNameAsFifteenCharacters) {
    struct Case {
        QString typed;
        QString sent;
    };
    const Case cases[] = {
        {"ABC", "ABC" + QString(12, ' ')},
        {"", QString(15, ' ')},
        {"Pumping station 12345", "Pumping station"},
    };
    TForm1 &form = Start();
    ShowPage(form.TabSheet8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Reply(10, UnitNameReply("OLD NAME"), &TForm1::DecodeUnitName);
        EXPECT_TRUE(form.Button38->isHidden());
        EXPECT_TRUE(form.Button25->isHidden());
        Enter(form.Edit15);
        TypeOver(form.Edit15, c.typed);
        EXPECT_FALSE(form.Button38->isHidden());
        EXPECT_FALSE(form.Button25->isHidden());

        form.Button38->click();
        EXPECT_TRUE(form.Button38->isHidden());
        EXPECT_TRUE(form.Button25->isHidden());
        EXPECT_EQ(sent, QStringList{Several(8999, Characters(c.sent))});
        sent.clear();
        form.Edit15->clearFocus();
    }
}

TEST_F(CommandsTest, CancelTakesBackOnlyTheLastKey) {
    TForm1 &form = Start();
    ShowPage(form.TabSheet8);
    Reply(10, UnitNameReply("XY"), &TForm1::DecodeUnitName);
    Enter(form.Edit15);
    form.Edit15->end(false);

    // Keys that move the cursor count as a key but show no buttons.
    QTest::keyClick(form.Edit15, Qt::Key_Left);
    EXPECT_TRUE(form.Button38->isHidden());
    QTest::keyClick(form.Edit15, Qt::Key_Right);
    QTest::keyClicks(form.Edit15, "AB");
    EXPECT_EQ(form.Edit15->text(), "XY" + QString(13, ' ') + "AB");
    EXPECT_EQ(form.OriginalText, "XY" + QString(13, ' ') + "A");

    form.Button25->click();
    EXPECT_EQ(form.Edit15->text(), "XY" + QString(13, ' ') + "A");
    EXPECT_TRUE(form.Button38->isHidden());
    EXPECT_TRUE(form.Button25->isHidden());
    EXPECT_TRUE(sent.isEmpty()) << sent.join("\n").toStdString();
}

TEST_F(CommandsTest, TheButtonsStayWhenTheEditorLosesTheFocus) {
    TForm1 &form = Start();
    ShowPage(form.TabSheet8);
    Enter(form.Edit15);
    QTest::keyClick(form.Edit15, Qt::Key_Q);
    QTest::keyClick(form.Edit15, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty()) << "Enter does not apply the name";
    Enter(form.Button8);
    EXPECT_FALSE(form.Button38->isHidden());
    EXPECT_FALSE(form.Button25->isHidden());
}
