// The writers of the port pages and of the ports' transmission control: what each user's change sends
// to the hub, that nothing is sent before the program counts as started, and that a decoder's fill runs
// the local effects (captions, labels) but never writes.
#include "PortFixture.h"

#include "RadioGroup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Every field an expected write is compared on, except the handle, which ExpectWrite requires to
// be 0.
struct Write {
    MbaxpRequest::Kind kind;
    short unit;
    int address;
    int updateRate;
    QVector<quint16> values;
};

// Writes carry handle 0, whereas replies are matched to reads by handles built with
// Hub::PortHandle.
void ExpectWrite(const MbaxpRequest &request, const Write &expected) {
    EXPECT_EQ(request.handle, 0);
    EXPECT_EQ(request.kind, expected.kind);
    EXPECT_EQ(request.slaveId, expected.unit);
    EXPECT_EQ(request.address, expected.address);
    EXPECT_EQ(request.updateRate, expected.updateRate);
    EXPECT_EQ(request.values, expected.values);
}

constexpr auto Single = MbaxpRequest::PresetSingle;
constexpr auto Several = MbaxpRequest::PresetMultiple;
} // namespace

class PortWritersTest : public PortFixture {
protected:
    // The settings-change lock has opened the port's settings.
    void OpenSettings(int port) { Controls(port).Settings->setEnabled(true); }
};

// Each case opens the settings of one port and clicks one item. The write goes to unit 16 + port,
// at 1000 plus the setting's offset (1002 channel, 1003 transmit, 1004 receive, 1005 interface,
// 1007 PLC action), with update rate 100.
TEST_F(PortWritersTest, EachSettingsControlWritesItsRegisterOfThePort) {
    Start();
    PassStartUpLatch();
    struct Case {
        const char *what;
        int port;
        TRadioGroup *TForm1::PortPageControls::*group;
        int item;
        Write write;
    };
    using C = TForm1::PortPageControls;
    // Overwrite writes 0xFFFF (-1) and Queue writes 0. The interface mode item writes its index
    // minus 4: item 0 writes 0xFFFC (-4), and item 7 writes 3.
    const Case cases[] = {
        {"Overwrite on port 2", 2, &C::TransmitMode, 1, {Single, 18, 1003, 100, {0xFFFF}}},
        {"Queue on port 2", 2, &C::TransmitMode, 0, {Single, 18, 1003, 100, {0}}},
        {"receive Overwrite on port 1", 1, &C::ReceiveMode, 1, {Single, 17, 1004, 100, {0xFFFF}}},
        {"channel 57.6k on port 3", 3, &C::ChannelType, 18, {Single, 19, 1002, 100, {18}}},
        {"Master on port 4", 4, &C::InterfaceMode, 0, {Single, 20, 1005, 100, {0xFFFC}}},
        {"HDLC User control on port 4", 4, &C::InterfaceMode, 7, {Single, 20, 1005, 100, {3}}},
        {"Data invalidate on port 1", 1, &C::PLCTimeoutAction, 1, {Single, 17, 1007, 100, {1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fired.clear();
        OpenSettings(c.port);
        (Controls(c.port).*c.group)->Button(c.item)->click();
        ASSERT_EQ(Writes().size(), 1);
        ExpectWrite(Writes().first(), c.write);
    }
    // A group's title shows its last value in parentheses.
    EXPECT_EQ(Controls(3).ChannelType->title(), "Channel Type: (18)");
    EXPECT_EQ(Controls(4).InterfaceMode->title(), "Interface Mode: (3)");

    // Choosing the item already chosen is no change.
    fired.clear();
    // Item 7 of port 4's interface mode is still chosen from the case above.
    Controls(4).InterfaceMode->Button(7)->click();
    EXPECT_TRUE(Writes().isEmpty());
}

TEST_F(PortWritersTest, AnAddressTextWritesOnlyAsASixteenBitNumberThatIsNotNegative) {
    Start();
    PassStartUpLatch();
    OpenSettings(3);
    QLineEdit *edit = Controls(3).Address;
    struct Case {
        const char *text;
        int written; // -1: nothing
    };
    // The text is taken modulo 65536 and written only if it reads as a 16-bit number that is not
    // negative. 70000 gives 4464 and 65536 gives 0, while 40000 reads as -25536 and writes
    // nothing. Empty and non-numeric text also write nothing.
    const Case cases[] = {{"", -1},        {"7", 7},      {"12", 12},       {"abc", -1}, {"-3", -1},
                          {"70000", 4464}, {"40000", -1}, {"32767", 32767}, {"65536", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        fired.clear();
        edit->setText(c.text);
        if (c.written < 0) {
            EXPECT_TRUE(Writes().isEmpty());
            continue;
        }
        ASSERT_EQ(Writes().size(), 1);
        // Port 3's address is written to unit 19 at register 1000.
        ExpectWrite(Writes().first(), {Single, 19, 1000, 100, {static_cast<quint16>(c.written)}});
    }
}

TEST_F(PortWritersTest, PartnersWriteOnlyFromTheEditWithTheFocus) {
    Start();
    PassStartUpLatch();
    OpenSettings(1);
    Controls(1).Partners->setFocus();
    ASSERT_EQ(form->focusWidget(), Controls(1).Partners);
    Controls(1).Partners->setText("4");
    ASSERT_EQ(Writes().size(), 1);
    ExpectWrite(Writes().first(), {Single, 17, 1001, 100, {4}});

    fired.clear();
    Controls(1).Address->setFocus();
    // The address edit has the focus now, so a change to the partners text writes nothing.
    Controls(1).Partners->setText("5");
    EXPECT_TRUE(Writes().isEmpty());

    // The decoder changes it on a page not on view, where it cannot have the focus anyway.
    Controls(1).Partners->setFocus();
    // With another page on view, the settings reply refills port 1's page and sets "9", and no
    // partners write follows from it.
    View(form->Port2);
    PortSettingsReply reply;
    reply.partners = 9;
    ReplyPortSettings(1, reply);
    EXPECT_EQ(Controls(1).Partners->text(), "9");
    EXPECT_TRUE(Writes().isEmpty());
}

TEST_F(PortWritersTest, BeforeTheProgramCountsAsStartedNothingIsWrittenButCaptionsFollow) {
    Start();
    PortSettingsReply reply;
    reply.channelType = 12;
    reply.interfaceMode = -2;
    reply.address = 5;
    reply.transmitMode = -1;
    reply.plcTimeoutAction = 1;
    // The fill chooses items and sets titles while the program has not yet counted as started;
    // interface mode -2 appears as "(-2)".
    ReplyPortSettings(1, reply);
    EXPECT_EQ(Controls(1).ChannelType->ItemIndex(), 12);
    EXPECT_EQ(Controls(1).ChannelType->title(), "Channel Type: (12)");
    EXPECT_EQ(Controls(1).InterfaceMode->title(), "Interface Mode: (-2)");

    // Nor does the user's own change, until the fourth tick.
    OpenSettings(2);
    Controls(2).ChannelType->Button(3)->click();
    Controls(2).Address->setText("8");
    EXPECT_EQ(Controls(2).ChannelType->title(), "Channel Type: (3)");
    // Three ticks are not enough: a click after them still writes nothing.
    for (int tick = 0; tick < 3; ++tick)
        form->Timer3Timer();
    Controls(2).TransmitMode->Button(1)->click();
    EXPECT_TRUE(Writes().isEmpty());

    // The fourth tick lets the program count as started, so the next click writes.
    form->Timer3Timer();
    Controls(2).TransmitMode->Button(0)->click();
    EXPECT_EQ(Writes().size(), 1);
}

TEST_F(PortWritersTest, ARefillAfterStartUpWritesNothingAndLeavesThePageOnView) {
    Start();
    PassStartUpLatch();
    View(form->Port2);
    PortSettingsReply reply;
    reply.address = 21;
    reply.partners = 3;
    reply.channelType = 15;
    reply.transmitMode = -1;
    reply.receiveMode = -1;
    reply.interfaceMode = 2;
    reply.plcTimeoutAction = 1;
    ReplyPortSettings(2, reply);

    // The refill after start-up writes nothing. Ports 1, 3 and 4 are refilled from their stored
    // zeros, so they show "0" and the "(0)" titles.
    EXPECT_TRUE(Writes().isEmpty());
    for (int port : {1, 3, 4}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Controls(port).Address->text(), "0");
        EXPECT_EQ(Controls(port).ChannelType->title(), "Channel Type: (0)");
        EXPECT_EQ(Controls(port).InterfaceMode->title(), "Interface Mode: (0)");
    }
    // Port 2's page is on view and keeps its starting state: no item chosen and a title without a
    // value.
    EXPECT_EQ(Controls(2).ChannelType->ItemIndex(), -1);
    EXPECT_EQ(Controls(2).ChannelType->title(), "Channel Type");

    View(form->Port1);
    // A reply for any port refills every page not on view, so port 2 now shows its stored 15 and
    // 21.
    ReplyPortSettings(3, reply);
    EXPECT_EQ(Controls(2).ChannelType->title(), "Channel Type: (15)");
    EXPECT_EQ(Controls(2).Address->text(), "21");
    EXPECT_TRUE(Writes().isEmpty());
}

TEST_F(PortWritersTest, TransmissionControlWritesTheHubAndNamesThePortBesideItsLed) {
    Start();
    EXPECT_EQ(form->PortDes108->text(), "Port");
    EXPECT_EQ(form->PortDes108->objectName(), "PortDes108");

    // The transmission control does not wait for the program to count as started.
    form->Link3Control->setEnabled(true);
    // Item 1 of the transmission control for port 3 writes 1 to unit 16 at register 107, at rate
    // 1000, before the start-up ticks. The label beside the LED then names port 3.
    form->Link3Control->Button(1)->click();
    ASSERT_EQ(Writes().size(), 1);
    ExpectWrite(Writes().first(), {Single, 16, 107, 1000, {1}});
    EXPECT_EQ(form->PortDes108->text(), "Port 3");
    EXPECT_EQ(form->PortDes106->text(), "Port");

    // The general-settings reply selects all four, writing nothing back.
    fired.clear();
    QVector<quint16> general(Hub::Qty_GeneralSettings, 0);
    general[6] = 2;
    general[7] = 0;
    general[8] = 12321;
    general[9] = 10;
    // The reply only sets the four controls, with no write back, and each label names its port.
    form->Mbaxp1->InjectResultOk(Hub::Handle_GeneralSettings, general);
    EXPECT_TRUE(Writes().isEmpty());
    QLabel *const labels[] = {form->PortDes106, form->PortDes107, form->PortDes108, form->PortDes109};
    for (int port = 1; port <= 4; ++port)
        EXPECT_EQ(labels[port - 1]->text(), QString("Port %1").arg(port));
}

TEST_F(PortWritersTest, ClearButtonsZeroTheCountersOrTheActivity) {
    Start();
    struct Case {
        int port;
        bool stats;
        const char *button;
        Write write;
    };
    // Each clear writes 32 zeros in a single multiple-register request.
    const QVector<quint16> zeros(32, 0);
    // Statistics clear at 1099 and activity at 1139, at unit 16 + port, with rate 1000.
    const Case cases[] = {
        {1, true, "ClearStatsP1", {Several, 17, 1099, 1000, zeros}},
        {4, false, "Button22", {Several, 20, 1139, 1000, zeros}},
        {2, true, "Button17", {Several, 18, 1099, 1000, zeros}},
        {3, false, "Button20", {Several, 19, 1139, 1000, zeros}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        fired.clear();
        QPushButton *button = c.stats ? Controls(c.port).ClearStats : Controls(c.port).ClearActivity;
        EXPECT_EQ(button->objectName(), c.button);
        button->click();
        ASSERT_EQ(Writes().size(), 1);
        ExpectWrite(Writes().first(), c.write);
        EXPECT_EQ(Writes().first().quantity, 32);
    }
}

TEST_F(PortWritersTest, AnInterfaceModeRebuildsTheTableExchangeLists) {
    Start();
    const auto items = [this](const char *name) {
        QStringList texts;
        const auto *choice = form->findChild<QComboBox *>(name);
        for (int i = 0; i < choice->count(); ++i)
            texts.append(choice->itemText(i));
        return texts;
    };
    // The lists depend on the interface mode's item index: 7 and 1 give different lists.
    const QStringList plain = TForm1::TableExchangeItems(true, 7);
    const QStringList multiSlave = TForm1::TableExchangeItems(true, 1);
    ASSERT_NE(plain, multiSlave);

    // A fill from the hub before the program counts as started already rebuilds them.
    PortSettingsReply reply;
    // Mode -3 is item 1, so port 4's lists are rebuilt for item 1 even before the start-up ticks.
    reply.interfaceMode = -3; // "HDLC or ESP Multi slave table exchange"
    ReplyPortSettings(4, reply);
    EXPECT_EQ(items("TabExTxP4"), multiSlave);
    EXPECT_EQ(items("TabExRxP4"), TForm1::TableExchangeItems(false, 1));
    // Port 1 was refilled from its stored mode 0, and its transmit list equals the one built for
    // item 7.
    EXPECT_EQ(items("TabExTxP1"), plain) << "port 1 filled from its stored 0";

    OpenSettings(4);
    // Going back to item 7 rebuilds port 4's transmit list as the item-7 list.
    Controls(4).InterfaceMode->Button(7)->click();
    EXPECT_EQ(items("TabExTxP4"), plain);
}
