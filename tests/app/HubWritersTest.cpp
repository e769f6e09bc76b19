// The writers of the "General Settings" page: network edits, "Use Fixed IP", client-access ranges with
// their enable word and "Clear", and the LED test.
#include "HubWritersFixture.h"

#include "RadioGroup.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

namespace {
QLineEdit *Edit(TForm1 &form, const QString &name) {
    auto *found = form.findChild<QLineEdit *>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}
} // namespace

class HubWritersTest : public HubWritersFixture {};

TEST_F(HubWritersTest, EveryKeystrokeInANetworkEditIsWrittenAndLeavingWritesTheValueOnceMore) {
    struct Case {
        const char *edit;
        const char *typed;
        int address;
        QVector<int> keystrokes; // after the edit has been emptied, which writes 0
    };
    const Case cases[] = {
        {"IPTimeout", "3000", 110, {3, 30, 300, 3000}},
        {"IP1", "10", 113, {1, 10}},
        {"edtmask3", "300", 123, {3, 30, 300}}, // no range test
        {"IP_Port", "70000", 109, {7, 70, 700, 7000, 70000}},
        {"edtRouter4", "1x", 120, {1, 0}}, // not a number
    };
    TForm1 &form = Start();
    ShowPage(form.TabSheet1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        QLineEdit *edit = Edit(form, c.edit);
        Enter(edit);
        sent.clear();

        TypeOver(edit, QString());
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        form.edtMask1->setFocus(Qt::TabFocusReason);

        QStringList expected = {Single(c.address, 0)};
        for (int value : c.keystrokes)
            expected.append(Single(c.address, value));
        expected.append(Single(c.address, c.keystrokes.last()));
        EXPECT_EQ(sent, expected);
    }
}

TEST_F(HubWritersTest, ARangeEditWritesItsTextAsANumberAndNothingMoreOnLeaving) {
    struct Case {
        const char *text;
        int value;
    };
    const Case cases[] = {{"12", 12}, {"abc", 0}, {"", 0}, {"300", 300}, {"-1", -1}, {"99999999999", 0}};
    TForm1 &form = Start();
    ShowPage(form.TabSheet1);
    QLineEdit *range7 = Edit(form, "Range7");
    for (const Case &c : cases) {
        sent.clear();
        range7->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(sent, QStringList{Single(132, c.value)}) << c.text;
    }

    Enter(range7);
    sent.clear();
    Enter(form.RangeEdits[7]);
    EXPECT_TRUE(sent.isEmpty()) << sent.join("\n").toStdString();
}

TEST_F(HubWritersTest, TheEnableWordIsRebuiltFromAllSixteenBoxes) {
    TForm1 &form = Start();
    OpenLock();
    // A stale word in the window's field plays no part.
    form.LimitIPRangeSelection = 0x00F0;

    form.UserRBoxes[0]->click();
    form.UserRBoxes[15]->click();
    form.UserRBoxes[0]->click();
    for (QCheckBox *box : form.UserRBoxes)
        if (!box->isChecked())
            box->click();
    EXPECT_EQ(sent.mid(0, 3), (QStringList{Single(125, 1), Single(125, 32769), Single(125, 32768)}));
    EXPECT_EQ(sent.last(), Single(125, 65535));
}

TEST_F(HubWritersTest, UntickingUseFixedIpDisablesTheAddressPortAndTimeOutEdits) {
    TForm1 &form = Start();
    OpenLock();
    QLineEdit *governed[] = {form.IP1, form.IP2, form.IP3, form.IP4, form.IP_Port, form.IPTimeout};
    QLineEdit *untouched[] = {form.edtRouter1, form.edtRouter2, form.edtRouter3, form.edtRouter4,
                              form.edtMask1,   form.edtMask2,   form.edtmask3,   form.edtMask4};

    form.CheckBox1->click();
    form.CheckBox1->click();

    EXPECT_EQ(sent, (QStringList{Single(112, 1), Single(112, 0)}));
    for (QLineEdit *edit : governed)
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName();
    for (QLineEdit *edit : untouched)
        EXPECT_TRUE(edit->isEnabled()) << edit->objectName();

    form.CheckBox1->click();
    for (QLineEdit *edit : governed)
        EXPECT_TRUE(edit->isEnabled()) << edit->objectName();
}

TEST_F(HubWritersTest, ClearDisablesEveryRangeAndZeroesItsAddresses) {
    TForm1 &form = Start();
    OpenLock();
    form.Button42->click();
    EXPECT_EQ(sent, QStringList{Several(125, QVector<int>(81, 0))});
}

TEST_F(HubWritersTest, ChoosingAnLedTestWritesItsIndexOnceAndChoosingItAgainNothing) {
    TForm1 &form = Start();
    form.LEDTest->Button(1)->click();
    form.LEDTest->Button(1)->click();
    form.LEDTest->Button(4)->click();
    form.LEDTest->Button(0)->click();
    EXPECT_EQ(sent, (QStringList{Single(206, 1), Single(206, 4), Single(206, 0)}));
}

// The hub is never sent back what it has just reported: a refresh changes the controls, runs their
// local effects and writes nothing.
TEST_F(HubWritersTest, ARefreshThatChangesEveryControlWritesNothing) {
    TForm1 &form = Start();
    OpenLock();
    GeneralSettingsReply reply;
    reply.set(109, 1502).set(110, 3000).set(112, 0).set(125, 0x8001).set(206, 3);
    const int octets[] = {10, 0, 0, 5, 10, 0, 0, 1, 255, 255, 0, 0};
    for (int i = 0; i < 12; ++i)
        reply.set(113 + i, octets[i]);
    for (int k = 1; k <= 80; ++k)
        reply.set(125 + k, k);
    // Ticked first, so that the reply unticks it and its local effect shows.
    {
        TForm1::HubFill fill(form);
        form.CheckBox1->setChecked(true);
    }

    Reply(1, reply.registers, &TForm1::DecodeGeneralSettings);
    Reply(1, reply.set(125, 0x7FFE).set(206, 1).registers, &TForm1::DecodeGeneralSettings);

    EXPECT_TRUE(sent.isEmpty()) << sent.join("\n").toStdString();
    EXPECT_EQ(form.IP1->text(), "10");
    EXPECT_EQ(form.IP4->text(), "5");
    EXPECT_EQ(form.RangeEdits[79]->text(), "80");
    EXPECT_EQ(form.LEDTest->ItemIndex(), 1);
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_FALSE(form.IP1->isEnabled());
    EXPECT_FALSE(form.IPTimeout->isEnabled());
    EXPECT_TRUE(form.edtRouter1->isEnabled());
}

// A reply read before the user's keystroke reached the hub carries the old value; refilling the edit with
// it would take the new value away and its change would write the old one back.
TEST_F(HubWritersTest, ARangeEditBeingTypedInIsNeitherRefilledNorWrittenBack) {
    TForm1 &form = Start();
    ShowPage(form.TabSheet1);
    GeneralSettingsReply reply;
    for (int k = 1; k <= 80; ++k)
        reply.set(125 + k, k);
    Reply(1, reply.registers, &TForm1::DecodeGeneralSettings);

    QLineEdit *range23 = Edit(form, "Range23");
    Enter(range23);
    EXPECT_TRUE(form.SettingRange);
    TypeOver(range23, "77");
    Reply(1, reply.set(148, 23).set(126, 99).registers, &TForm1::DecodeGeneralSettings);

    EXPECT_EQ(range23->text(), "77");
    EXPECT_EQ(sent, (QStringList{Single(148, 7), Single(148, 77)}));

    // Once the user has left the table the next reply shows what the hub holds, again without a write.
    Enter(form.IP1);
    EXPECT_FALSE(form.SettingRange);
    sent.clear();
    Reply(1, reply.set(148, 77).registers, &TForm1::DecodeGeneralSettings);
    EXPECT_EQ(range23->text(), "77");
    EXPECT_EQ(form.RangeEdits[0]->text(), "99");
    EXPECT_TRUE(sent.isEmpty()) << sent.join("\n").toStdString();
}

TEST_F(HubWritersTest, APageChangeEndsTheHoldOnTheRangeTable) {
    TForm1 &form = Start();
    ShowPage(form.TabSheet1);
    form.SettingRange = true;
    QTabBar *tabs = form.PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                      tabs->tabRect(form.PageControl1->indexOf(form.TabSheet8)).center());
    ASSERT_EQ(form.PageControl1->currentWidget(), form.TabSheet8);
    EXPECT_FALSE(form.SettingRange);
    Reply(1, GeneralSettingsReply().set(130, 42).registers, &TForm1::DecodeGeneralSettings);
    EXPECT_EQ(form.RangeEdits[4]->text(), "42");
}

TEST_F(HubWritersTest, ClosingTheWindowWhileInANetworkEditWritesNothingMore) {
    TForm1 &form = Start();
    ShowPage(form.TabSheet1);
    Enter(form.IPTimeout);
    form.close();
    StopForm();
    EXPECT_FALSE(sent.join("\n").contains("@110")) << sent.join("\n").toStdString();
}
