// The "General Settings" page: the general-settings and hub-clock decoders, and the two clock commands.
#include "FormFixture.h"

#include "FormWidgets.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "Regional.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTest>

namespace {
constexpr int GeneralAddress = 99;
constexpr int GeneralCount = 108;

// Register contents of a general-settings reply, addressed as on the wire (99..206).
struct GeneralReply {
    QVector<quint16> registers = QVector<quint16>(GeneralCount, 0);

    GeneralReply() {
        clock(15, 3, 24, 8, 30, 5);
        set(109, 1502);
        set(110, 3000);
        set(112, 1);
        octets(113, {10, 0, 0, 5});
        octets(117, {10, 0, 0, 1});
        octets(121, {255, 255, 0, 0});
        for (int k = 1; k <= 80; ++k)
            set(125 + k, k);
    }
    GeneralReply &set(int address, int value) {
        registers[address - GeneralAddress] = static_cast<quint16>(value);
        return *this;
    }
    GeneralReply &clock(int day, int month, int year, int hour, int minute, int second) {
        const int values[] = {day, month, year, hour, minute, second};
        for (int i = 0; i < 6; ++i)
            set(99 + i, values[i]);
        return *this;
    }
    void octets(int address, std::initializer_list<int> values) {
        for (int value : values)
            set(address++, value);
    }
};

QVector<quint16> clockReply(int day, int month, int year, int hour, int minute, int second) {
    return {quint16(day), quint16(month), quint16(year), quint16(hour), quint16(minute), quint16(second)};
}

QLineEdit *edit(TForm1 &form, const QString &name) {
    auto *found = form.findChild<QLineEdit *>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QCheckBox *check(TForm1 &form, const QString &name) {
    auto *found = form.findChild<QCheckBox *>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

const QStringList NetworkEdits = {"IP1",        "IP2",        "IP3",        "IP4",      "edtRouter1",
                                  "edtRouter2", "edtRouter3", "edtRouter4", "edtMask1", "edtMask2",
                                  "edtmask3",   "edtMask4",   "IP_Port",    "IPTimeout"};
} // namespace

class GeneralSettingsTest : public FormFixture {
protected:
    // The reply lands in the handle's slot and the decoder runs once, whatever the dispatcher does.
    void ReplyGeneral(const GeneralReply &reply) {
        {
            const QSignalBlocker quiet(form->Mbaxp1);
            form->Mbaxp1->InjectResultOk(1, reply.registers);
        }
        form->DecodeGeneralSettings();
    }
    void ReplyHubTime(const QVector<quint16> &registers) {
        {
            const QSignalBlocker quiet(form->Mbaxp1);
            form->Mbaxp1->InjectResultOk(4, registers);
        }
        form->DecodeHubTime();
    }
    // Every request the Modbus control sends from now on.
    QVector<MbaxpRequest> &RecordRequests() {
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form.get(),
                         [this](const MbaxpRequest &request) { fired.append(request); });
        return fired;
    }
    // Opens the settings lock and shows the page, so that its edits can take the focus.
    void ShowPageForTyping() {
        form->ConfigByPass = true;
        form->ApplyConfigPermission();
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 5000));
    }

    QVector<MbaxpRequest> fired;
};

TEST_F(GeneralSettingsTest, ThePageStartsWithTheFormValues) {
    TForm1 &form = StartForm();
    EXPECT_EQ(form.Label1->text(), "Time and date");
    EXPECT_EQ(form.Btn_UpdateTime->text(), "Update");
    EXPECT_EQ(form.CheckBox3->text(), "Auto Update Time");
    EXPECT_FALSE(form.CheckBox3->isChecked());
    EXPECT_EQ(form.Label150->text(), "Enables:");
    EXPECT_EQ(form.Label161->text(), "Blocks: ");

    const QStringList octets = {"192", "168", "1", "4"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(edit(form, NetworkEdits[i])->text(), octets[i % 4]) << NetworkEdits[i];
    EXPECT_EQ(form.IP_Port->text(), "502");
    EXPECT_EQ(form.IPTimeout->text(), "1000");
    EXPECT_EQ(Tag(form.IP1), 114);
    EXPECT_EQ(Tag(form.IP_Port), 110);
    EXPECT_EQ(Tag(form.IPTimeout), 111);
    EXPECT_EQ(Tag(form.edtmask3), 124);
    EXPECT_EQ(Tag(form.CheckBox1), 113);
    for (int k = 1; k <= 80; ++k) {
        QLineEdit *range = edit(form, QString("Range%1").arg(k));
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->text(), "192");
        EXPECT_EQ(Tag(range), 126 + k);
        EXPECT_EQ(range->parentWidget()->objectName(), "GroupBox7");
    }
    for (int r = 1; r <= 16; ++r) {
        QCheckBox *use = check(form, QString("UserR%1").arg(r));
        ASSERT_NE(use, nullptr);
        EXPECT_EQ(use->text(), QString("Use Range %1").arg(r));
        EXPECT_FALSE(use->isChecked());
    }
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(edit(form, QString("InvalidIP%1").arg(i))->isReadOnly());

    // Each range row: the four octets of its first address, "to:" and the last octet of its end.
    QStringList between;
    for (QLabel *label :
         form.findChild<QGroupBox *>("GroupBox7")->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->text() != ".")
            between << label->text();
    EXPECT_EQ(between.filter("to"), QStringList(16, "to:"));

    // The settings lock starts closed over everything it governs.
    auto *groupBox11 = form.findChild<QGroupBox *>("GroupBox11");
    auto *groupBox7 = form.findChild<QGroupBox *>("GroupBox7");
    ASSERT_TRUE(groupBox11 && groupBox7);
    EXPECT_EQ(groupBox11->title(), "IP Address Request");
    EXPECT_EQ(groupBox7->title(), "Restrict Client Access");
    EXPECT_FALSE(groupBox11->isEnabled());
    EXPECT_FALSE(groupBox7->isEnabled());
    EXPECT_TRUE(form.GroupBox27->isAncestorOf(form.Button43));
    EXPECT_TRUE(groupBox7->isAncestorOf(form.GroupBox27));
    EXPECT_TRUE(groupBox7->isAncestorOf(form.Button42));

    TRadioGroup *links[] = {form.Link1Control, form.Link2Control, form.Link3Control, form.Link4Control};
    for (int port = 1; port <= 4; ++port) {
        TRadioGroup *group = links[port - 1];
        EXPECT_EQ(group->objectName(), QString("Link%1Control").arg(port));
        EXPECT_EQ(group->title(), QString("Port %1 Control").arg(port));
        EXPECT_EQ(group->Count(), 3);
        EXPECT_EQ(group->ItemIndex(), -1);
        EXPECT_EQ(Tag(group), 105 + port);
        EXPECT_FALSE(group->isEnabled());
    }
    EXPECT_EQ(form.LEDTest->Items(), QStringList({"Do Not Test", "All six LEDs green", "All Six LEDs red",
                                                  "All six LEDs yellow", "All Six LEDs cycle"}));
    EXPECT_EQ(form.LEDTest->ItemIndex(), -1);
}

TEST_F(GeneralSettingsTest, BothCaptionsShowAYearWithoutCenturyIn2000s) {
    TForm1 &form = StartForm();
    const QString stamp = RegionalShortDate(QDate(2024, 3, 15)) + " " + RegionalLongTime(QTime(8, 30, 5));

    ReplyGeneral(GeneralReply().clock(15, 3, 24, 8, 30, 5));
    EXPECT_EQ(form.Label1->text(), "Vorelix Date and Time: " + stamp);
    EXPECT_EQ(form.Gen_TimeDate, QDateTime(QDate(2024, 3, 15), QTime(8, 30, 5)));
    EXPECT_EQ(form.Gen_Year, 2024);

    // The repeated clock read that follows takes over the caption with its own prefix.
    ReplyHubTime(clockReply(15, 3, 24, 8, 30, 5));
    EXPECT_EQ(form.Label1->text(), "Zendor Hub Date and Time: " + stamp);

    ReplyGeneral(GeneralReply().clock(15, 3, 24, 8, 30, 5));
    EXPECT_EQ(form.Label1->text(), "Vorelix Date and Time: " + stamp);
}

TEST_F(GeneralSettingsTest, ClockValidity) {
    struct Case {
        const char *what;
        int day, month, year, hour, minute, second;
        QDateTime expected; // invalid: "Not Decoded"
    };
    const Case cases[] = {
        {"month 13", 15, 13, 24, 8, 0, 0, {}},
        {"day 0", 0, 3, 24, 8, 0, 0, {}},
        {"31 April", 31, 4, 24, 8, 0, 0, {}},
        {"29 February of a common year", 29, 2, 23, 8, 0, 0, {}},
        {"29 February of a leap year", 29, 2, 24, 8, 0, 0, QDateTime(QDate(2024, 2, 29), QTime(8, 0))},
        {"hour 24", 1, 1, 24, 24, 0, 0, {}},
        {"minute 60", 1, 1, 24, 23, 60, 0, {}},
        {"second 60", 1, 1, 24, 23, 59, 60, {}},
        {"negative day", -1, 1, 24, 8, 0, 0, {}},
        {"full year kept", 31, 12, 2105, 23, 59, 59, QDateTime(QDate(2105, 12, 31), QTime(23, 59, 59))},
        {"1999 reads as 3999", 1, 6, 1999, 12, 0, 0, QDateTime(QDate(3999, 6, 1), QTime(12, 0))},
        {"year 0 after the century", 1, 6, -2000, 12, 0, 0, {}},
    };
    TForm1 &form = StartForm();
    const QDateTime earlier(QDate(2020, 1, 2), QTime(3, 4, 5));
    for (const Case &c : cases) {
        for (bool hubTime : {false, true}) {
            form.Gen_TimeDate = earlier;
            const QVector<quint16> clock = clockReply(c.day, c.month, c.year, c.hour, c.minute, c.second);
            if (hubTime)
                ReplyHubTime(clock);
            else
                ReplyGeneral(GeneralReply().clock(c.day, c.month, c.year, c.hour, c.minute, c.second));
            if (c.expected.isValid()) {
                EXPECT_EQ(form.Gen_TimeDate, c.expected) << c.what;
                EXPECT_TRUE(form.Label1->text().endsWith(RegionalLongTime(c.expected.time()))) << c.what;
            } else {
                EXPECT_EQ(form.Label1->text(), "Not Decoded") << c.what;
                EXPECT_EQ(form.Gen_TimeDate, earlier) << c.what;
            }
        }
    }
}

TEST_F(GeneralSettingsTest, AClockAtMidnightShowsItsDateAlone) {
    TForm1 &form = StartForm();
    ReplyHubTime(clockReply(1, 1, 26, 0, 0, 0));
    EXPECT_EQ(form.Label1->text(), "Zendor Hub Date and Time: " + RegionalShortDate(QDate(2026, 1, 1)));
    ReplyHubTime(clockReply(1, 1, 26, 0, 0, 1));
    EXPECT_EQ(form.Label1->text(), "Zendor Hub Date and Time: " + RegionalShortDate(QDate(2026, 1, 1)) + " " +
                                       RegionalLongTime(QTime(0, 0, 1)));
}

TEST_F(GeneralSettingsTest, AReplyFillsTheNetworkSettings) {
    TForm1 &form = StartForm();
    ReplyGeneral(GeneralReply().set(111, 7));

    const QStringList expected = {"10", "0",   "0",   "5", "10", "0",    "0",
                                  "1",  "255", "255", "0", "0",  "1502", "3000"};
    for (int i = 0; i < NetworkEdits.size(); ++i)
        EXPECT_EQ(edit(form, NetworkEdits[i])->text(), expected[i]) << NetworkEdits[i];
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Gen_IP1, 10);
    EXPECT_EQ(form.Mask_1, 255);
    EXPECT_EQ(form.Gen_Port, 1502);
    EXPECT_EQ(form.Gen_TimeoutAction, 7);

    // Only 1 means a fixed address.
    for (int value : {0, 2, -1}) {
        ReplyGeneral(GeneralReply().set(112, value));
        EXPECT_FALSE(form.CheckBox1->isChecked()) << value;
    }
    // Edits show signed values.
    ReplyGeneral(GeneralReply().set(110, 40000));
    EXPECT_EQ(form.IPTimeout->text(), "-25536");
}

TEST_F(GeneralSettingsTest, TheEditBeingTypedInIsLeftAlone) {
    TForm1 &form = StartForm();
    ShowPageForTyping();
    ReplyGeneral(GeneralReply());

    GeneralReply changed;
    changed.octets(113, {172, 16, 9, 8});
    changed.octets(117, {172, 16, 9, 1});
    changed.octets(121, {255, 255, 255, 0});
    changed.set(109, 2502).set(110, 4000).set(105, 1).set(125, 3).set(206, 2);
    const QStringList expected = {"172", "16",  "9",   "8",   "172", "16",   "9",
                                  "1",   "255", "255", "255", "0",   "2502", "4000"};

    for (const QString &focused : {QString("IP2"), QString("edtmask3"), QString("IPTimeout")}) {
        ReplyGeneral(GeneralReply());
        QLineEdit *typing = edit(form, focused);
        typing->setFocus();
        ASSERT_TRUE(WaitFor([typing] { return typing->hasFocus(); }, 5000)) << focused;
        const QString typed = typing->text();

        ReplyGeneral(changed);
        for (int i = 0; i < NetworkEdits.size(); ++i) {
            const QString shown = edit(form, NetworkEdits[i])->text();
            EXPECT_EQ(shown, NetworkEdits[i] == focused ? typed : expected[i])
                << focused << ": " << NetworkEdits[i];
        }
        // The boxes and groups follow every reply.
        EXPECT_EQ(form.Link1Control->ItemIndex(), 1) << focused;
        EXPECT_TRUE(form.UserRBoxes[1]->isChecked()) << focused;
        EXPECT_EQ(form.LEDTest->ItemIndex(), 2) << focused;
    }
}

TEST_F(GeneralSettingsTest, PortControlPositions) {
    struct Case {
        int value;
        int position;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {10, 2}, {12321, 2}, {7, 2}, {-1, -1}, {1, 1}};
    TForm1 &form = StartForm();
    TRadioGroup *links[] = {form.Link1Control, form.Link2Control, form.Link3Control, form.Link4Control};
    for (const Case &c : cases) {
        ReplyGeneral(GeneralReply().set(105, c.value).set(106, c.value).set(107, c.value).set(108, c.value));
        for (int port = 1; port <= 4; ++port)
            EXPECT_EQ(links[port - 1]->ItemIndex(), c.position) << "value " << c.value << ", port " << port;
    }
    // Each port reads its own register.
    ReplyGeneral(GeneralReply().set(105, 2).set(106, 0).set(107, 12321).set(108, 1));
    EXPECT_EQ(form.Link1Control->ItemIndex(), 2);
    EXPECT_EQ(form.Link2Control->ItemIndex(), 0);
    EXPECT_EQ(form.Link3Control->ItemIndex(), 2);
    EXPECT_EQ(form.Link4Control->ItemIndex(), 1);
    EXPECT_EQ(form.Gen_Link3Control, 12321);
}

TEST_F(GeneralSettingsTest, RangesAreHeldBackWhileTheUserIsInTheTable) {
    TForm1 &form = StartForm();
    GeneralReply reply;
    reply.set(125, 0x0101);
    reply.set(126, 65535); // shown signed

    form.SettingRange = true;
    ReplyGeneral(reply);
    for (int k = 1; k <= 80; ++k)
        EXPECT_EQ(form.RangeEdits[k - 1]->text(), "192") << k;
    EXPECT_TRUE(form.UserRBoxes[0]->isChecked());
    EXPECT_TRUE(form.UserRBoxes[8]->isChecked());
    EXPECT_EQ(form.Label150->text(), "Enable bits (40126): 257 $101");

    form.SettingRange = false;
    ReplyGeneral(reply);
    EXPECT_EQ(edit(form, "Range1")->text(), "-1");
    for (int k = 2; k <= 80; ++k)
        EXPECT_EQ(edit(form, QString("Range%1").arg(k))->text(), QString::number(k)) << k;
}

// The focus in a range edit holds the table back by itself, whatever the flag of its enter event says.
TEST_F(GeneralSettingsTest, RangesAreHeldBackWhileARangeEditHasTheFocus) {
    TForm1 &form = StartForm();
    ShowPageForTyping();
    QLineEdit *typing = form.RangeEdits[36];
    typing->setFocus();
    ASSERT_TRUE(WaitFor([typing] { return typing->hasFocus(); }, 5000));
    form.SettingRange = false;
    ReplyGeneral(GeneralReply());
    for (int k = 1; k <= 80; ++k)
        EXPECT_EQ(form.RangeEdits[k - 1]->text(), "192") << k;

    form.IP1->setFocus();
    ASSERT_TRUE(WaitFor([&form] { return form.IP1->hasFocus(); }, 5000));
    form.SettingRange = false;
    ReplyGeneral(GeneralReply());
    EXPECT_EQ(form.RangeEdits[36]->text(), "37");
}

TEST_F(GeneralSettingsTest, EnableBitsTickTheirBoxes) {
    struct Case {
        int word;
        QList<int> ticked; // ranges 1..16
        QString label;
    };
    const Case cases[] = {
        {5, {1, 3}, "Enable bits (40126): 5 $5"},
        {0x8001, {1, 16}, "Enable bits (40126): 32769 $8001"},
        {65535, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "Enable bits (40126): 65535 $FFFF"},
        {0, {}, "Enable bits (40126): 0 $0"},
    };
    TForm1 &form = StartForm();
    for (const Case &c : cases) {
        ReplyGeneral(GeneralReply().set(125, c.word));
        for (int r = 1; r <= 16; ++r)
            EXPECT_EQ(check(form, QString("UserR%1").arg(r))->isChecked(), c.ticked.contains(r))
                << "word " << c.word << ", range " << r;
        EXPECT_EQ(form.Label150->text(), c.label);
        EXPECT_EQ(form.LimitIPRangeSelection, c.word);
    }
}

TEST_F(GeneralSettingsTest, LedTestSelection) {
    struct Case {
        int value;
        int position;
    };
    const Case cases[] = {{1, 1}, {4, 4}, {9, 4}, {0, 0}, {-1, -1}};
    TForm1 &form = StartForm();
    for (const Case &c : cases) {
        ReplyGeneral(GeneralReply().set(206, c.value));
        EXPECT_EQ(form.LEDTest->ItemIndex(), c.position) << c.value;
        EXPECT_EQ(form.Gen_LEDTest, c.value);
    }
}

// The controls' own handlers see that a change comes from the hub, so they write nothing back.
TEST_F(GeneralSettingsTest, ChangesMadeByTheDecoderAreMarkedAsComingFromTheHub) {
    TForm1 &form = StartForm();
    QList<bool> seen;
    const auto record = [&] { seen.append(form.FillingFromHub()); };
    QObject::connect(form.IP1, &QLineEdit::textChanged, &form, record);
    QObject::connect(form.RangeEdits[0], &QLineEdit::textChanged, &form, record);
    QObject::connect(form.CheckBox1, &QCheckBox::toggled, &form, record);
    QObject::connect(form.UserRBoxes[0], &QCheckBox::toggled, &form, record);
    QObject::connect(form.Link1Control, &TRadioGroup::Click, &form, record);
    QObject::connect(form.LEDTest, &TRadioGroup::Click, &form, record);

    ReplyGeneral(GeneralReply().set(125, 1).set(105, 2).set(206, 3));
    EXPECT_EQ(seen, QList<bool>(6, true));
    EXPECT_FALSE(form.FillingFromHub());

    // A reply that changes nothing raises nothing.
    seen.clear();
    ReplyGeneral(GeneralReply().set(125, 1).set(105, 2).set(206, 3));
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(GeneralSettingsTest, AShortReplyIsReportedAndLeavesThePageAlone) {
    TForm1 &form = StartForm();
    QVector<quint16> shortReply = GeneralReply().registers;
    shortReply.resize(50);
    {
        const QSignalBlocker quiet(form.Mbaxp1);
        form.Mbaxp1->InjectResultOk(1, shortReply);
    }
    form.Guarded([&] { form.DecodeGeneralSettings(); });

    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EModbusError : ")) << LastLogText();
    EXPECT_FALSE(form.FillingFromHub());
    EXPECT_EQ(form.IP1->text(), "192");
    EXPECT_EQ(form.RangeEdits[0]->text(), "192");
}

TEST_F(GeneralSettingsTest, UpdateSendsThePcClock) {
    struct Case {
        QDateTime now;
        QVector<quint16> registers;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 9), QTime(14, 5, 9, 870)), {9, 12, 26, 14, 5, 9}},
        {QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59)), {29, 2, 2000, 23, 59, 59}},
    };
    TForm1 &form = StartForm();
    QVector<MbaxpRequest> &requests = RecordRequests();
    for (const Case &c : cases) {
        requests.clear();
        const int logLines = form.FaultLog.size();
        clock = c.now;

        form.Btn_UpdateTime->click();

        ASSERT_EQ(requests.size(), 1);
        const MbaxpRequest &sent = requests.first();
        EXPECT_EQ(sent.kind, MbaxpRequest::PresetMultiple);
        EXPECT_EQ(sent.handle, 0);
        EXPECT_EQ(sent.slaveId, 16);
        EXPECT_EQ(sent.address, 99);
        EXPECT_EQ(sent.quantity, 6);
        EXPECT_EQ(sent.updateRate, 1000);
        EXPECT_EQ(sent.values, c.registers);
        EXPECT_EQ(form.FaultLog.size(), logLines + 1);
        EXPECT_EQ(LastLogText(), "Date and time sent to attached unit");
    }
}

TEST_F(GeneralSettingsTest, ReadTimeConstantlyRepeatsTheClockReadUntilUnticked) {
    TForm1 &form = StartForm();
    QVector<MbaxpRequest> &requests = RecordRequests();
    const auto clockReads = [&requests] {
        int count = 0;
        for (const MbaxpRequest &r : requests)
            count += r.handle == 4 && r.kind == MbaxpRequest::ReadHolding && r.slaveId == 16 &&
                     r.address == 99 && r.quantity == 6 && r.updateRate == 1000;
        return count;
    };

    form.CheckBox2->setChecked(true);
    EXPECT_EQ(clockReads(), 1) << "the first read goes out at once";
    EXPECT_TRUE(WaitFor([&] { return clockReads() >= 2; }, 3000)) << "and repeats by itself";

    form.CheckBox2->setChecked(false);
    const int afterUntick = clockReads();
    QTest::qWait(1500);
    EXPECT_EQ(clockReads(), afterUntick);
    EXPECT_EQ(clockReads(), requests.size()) << "nothing but the clock read was sent";
}
