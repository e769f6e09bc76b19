// The port pages: how a port settings reply fills the four pages (the page on view keeps its controls),
// how the radio groups show values they have no item for, the configuration-error boxes, the captions
// of the ports' interface modes, and the link statistics and activity grids.
#include "PortFixture.h"

#include "FormWidgets.h"
#include "RadioGroup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {
// QTableWidget::item returns null for a cell that has no item, so this helper expects every cell
// it reads to have been created when the grids were built.
QString Cell(const QTableWidget *grid, int row, int column) {
    return grid->item(row, column)->text();
}

// An ItemIndex below zero means no item is chosen; that gives an empty string, so a case can
// expect "" for a value the group has no item for.
QString Chosen(const TRadioGroup *group) {
    return group->ItemIndex() < 0 ? QString() : group->Items().at(group->ItemIndex());
}

// A link statistics reply whose registers are all `fill`.
QVector<quint16> LinkStats(quint16 fill = 0) {
    // The tests write up to register 71 (address 31's activity) and treat a 40-register reply as
    // short, so a full reply from this helper has at least 72 registers.
    return QVector<quint16>(Hub::Qty_LinkStats, fill);
}
} // namespace

class PortPagesTest : public PortFixture {};

// Checks each page straight after Start, before any reply, so every edit still shows "1" and every
// radio group has nothing chosen.
TEST_F(PortPagesTest, EveryControlHasItsNameTagAndStartingState) {
    Start();
    const struct {
        int port;
        const char *settings, *caption, *link, *clearStats, *clearActivity;
    } pages[] = {
        {1, "GroupBox2", "Connector 1 Parameters", "GroupBox6", "ClearStatsP1", "ClearActivityP1"},
        {2, "GroupBox3", "Connector 2 Parameters", "GroupBox8", "Button17", "Button18"},
        {3, "GroupBox4", "Connector 1 Parameters", "GroupBox9", "Button19", "Button20"},
        {4, "GroupBox5", "Connector 1 Parameters", "GroupBox10", "Button21", "Button22"},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.port);
        const auto &c = Controls(page.port);
        const QString p = QString("P%1").arg(page.port);
        // The unit is 16 plus the port, so ports 1 to 4 use units 17 to 20, the same units the
        // settings writes go to.
        const int unit = 16 + page.port;
        EXPECT_EQ(c.Settings->objectName(), page.settings);
        EXPECT_EQ(c.Settings->title(), page.caption);
        EXPECT_FALSE(c.Settings->isEnabled());
        EXPECT_EQ(c.LinkInformation->objectName(), page.link);
        EXPECT_EQ(c.LinkInformation->title(), "Link Information");
        EXPECT_EQ(c.ClearStats->objectName(), page.clearStats);
        EXPECT_EQ(c.ClearActivity->objectName(), page.clearActivity);
        EXPECT_EQ(c.ClearStats->text(), "Clear Stats");
        EXPECT_EQ(c.ClearActivity->text(), "Clear Activity");
        EXPECT_EQ(c.PortNumber->objectName(), QString("ZDL%1Port").arg(page.port));
        EXPECT_TRUE(c.PortNumber->isReadOnly());
        // The port number edit is tagged 999, the first register of the port settings reply.
        EXPECT_EQ(Tag(c.PortNumber), 999);
        EXPECT_EQ(c.Address->objectName(), p + "Address");
        EXPECT_EQ(c.Partners->objectName(), p + "Partners");
        for (QLineEdit *edit : {c.PortNumber, c.Address, c.Partners})
            EXPECT_EQ(edit->text(), "1");
        const std::pair<TRadioGroup *, const char *> groups[] = {{c.ChannelType, "ChannelType"},
                                                                 {c.InterfaceMode, "InterfaceMode"},
                                                                 {c.PLCTimeoutAction, "PLCTimeoutAction"},
                                                                 {c.TransmitMode, "TransmitMode"},
                                                                 {c.ReceiveMode, "ReceiveMode"}};
        for (const auto &[group, name] : groups) {
            EXPECT_EQ(group->objectName(), p + name);
            EXPECT_EQ(group->ItemIndex(), -1);
        }
        for (QObject *control : std::initializer_list<QObject *>{
                 c.Address, c.Partners, c.ChannelType, c.InterfaceMode, c.PLCTimeoutAction, c.TransmitMode,
                 c.ReceiveMode, c.ClearStats, c.ClearActivity})
            EXPECT_EQ(Tag(control), unit) << control->objectName().toStdString();
        // Port 3 has one channel type item more than the others; item 18 ("Modbus RTU 57.6k")
        // exists only there.
        EXPECT_EQ(c.ChannelType->Count(), page.port == 3 ? 19 : 18);
        EXPECT_EQ(c.Stats->objectName(), p + "Stats");
        EXPECT_EQ(c.Activity->objectName(), p + "Activity");
        const char *const errors[] = {"InvalidPort",   "InvalidPortAddress", "InvalidPartnersAmount",
                                      "InvalidType",   "180KRestriction",    "InvalidInterface",
                                      "48kRestriction"};
        // Box `bit` stands for bit `bit` of the configuration-error register, in the order of the
        // names above.
        for (int bit = 0; bit < 7; ++bit) {
            EXPECT_EQ(c.ConfigErrors[bit]->objectName(), p + errors[bit]);
            EXPECT_FALSE(c.ConfigErrors[bit]->isChecked());
        }
        // Only ports 1 and 3 offer HDLC at 180k.
        for (int item = 4; item <= 6; ++item)
            EXPECT_EQ(c.ChannelType->Button(item)->isHidden(), page.port % 2 == 0) << item;
        // Items 3 and 7 sit on either side of the hidden range, so on ports 2 and 4 only items 4
        // to 6 are hidden.
        EXPECT_FALSE(c.ChannelType->Button(3)->isHidden());
        EXPECT_FALSE(c.ChannelType->Button(7)->isHidden());
    }
}

// After the first round every port has stored address 11 and channel type 12, so a later refill of
// a page that is not on view brings those values back.
TEST_F(PortPagesTest, AReplyRefillsEveryPortButTheOneOnView) {
    Start();
    PortSettingsReply first;
    first.address = 11;
    first.channelType = 12;
    for (int port = 1; port <= 4; ++port)
        ReplyPortSettings(port, first);

    View(form->Port1);
    Controls(1).Address->setText("55");
    // Port 2's page is not on view, so the next reply overwrites this "99" with the stored 11,
    // while port 1's "55" survives because its page is on view.
    Controls(2).Address->setText("99"); // as if something had disturbed a page not on view

    PortSettingsReply third;
    third.number = 3;
    third.address = 33;
    third.partners = 4;
    third.interfaceMode = 1;
    // A reply for port 3 refills pages 2, 3 and 4 from their stored settings; port 4's channel
    // type 12 then shows "Modbus RTU 1.2k".
    ReplyPortSettings(3, third);

    EXPECT_EQ(Controls(1).Address->text(), "55");
    EXPECT_EQ(Controls(2).Address->text(), "11") << "refilled from what port 2 reported";
    EXPECT_EQ(Controls(3).PortNumber->text(), "3");
    EXPECT_EQ(Controls(3).Address->text(), "33");
    EXPECT_EQ(Controls(3).Partners->text(), "4");
    // Interface mode 1 shows item 5; items follow mode plus 4, so -4 is item 0 and 3 is item 7.
    EXPECT_EQ(Chosen(Controls(3).InterfaceMode), "HDLC Broadcast without response");
    EXPECT_EQ(Chosen(Controls(4).ChannelType), "Modbus RTU 1.2k");

    // The port on view still keeps what the hub reports, ready for when its page is left.
    PortSettingsReply own;
    own.address = 77;
    ReplyPortSettings(1, own);
    EXPECT_EQ(Controls(1).Address->text(), "55");
    // The reply still updates the stored settings of the port on view, and only the page's
    // controls stay as the user left them.
    EXPECT_EQ(form->LinkSettings[0][TForm1::PortAddress], 77);
    View(form->TabSheet8);
    ReplyPortSettings(2, first);
    // With the page left, the reply for port 2 refills port 1 too, from its stored 77.
    EXPECT_EQ(Controls(1).Address->text(), "77");
}

// Port 2 is never on view here, so every reply refills its page.
TEST_F(PortPagesTest, RadioGroupsShowEveryValueAsTheirItemsAllow) {
    Start();
    struct Case {
        short transmitMode, interfaceMode;
        const char *transmit, *interface;
    };
    // A negative transmit mode shows Overwrite and zero or more shows Queue, even -32768 and 5.
    // Interface modes 3 and 7 both show the last item, and -5, below Master's -4, shows no item.
    const Case cases[] = {
        {-1, -4, "Overwrite", "Master (allowing Trib address 0)"},
        {-32768, 3, "Overwrite", "HDLC User control mode"},
        {0, 7, "Queue", "HDLC User control mode"},
        {5, -5, "Queue", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transmitMode);
        PortSettingsReply reply;
        reply.transmitMode = c.transmitMode;
        // The receive group is fed the same values and is expected to follow the same rule as the
        // transmit group.
        reply.receiveMode = c.transmitMode;
        reply.interfaceMode = c.interfaceMode;
        ReplyPortSettings(2, reply);
        EXPECT_EQ(Chosen(Controls(2).TransmitMode), c.transmit);
        EXPECT_EQ(Chosen(Controls(2).ReceiveMode), c.transmit);
        EXPECT_EQ(Chosen(Controls(2).InterfaceMode), c.interface);
    }
}

// On the ports with 18 items, value 18 has no item of its own and is expected to show "Modbus RTU
// 38.4k". A PLC timeout action of 9 shows "Data invalidate", the item that writes 1.
TEST_F(PortPagesTest, OnlyPortThreeHasModbusAt57k6) {
    Start();
    PortSettingsReply reply;
    reply.channelType = 18;
    reply.plcTimeoutAction = 9;
    for (int port = 1; port <= 4; ++port)
        ReplyPortSettings(port, reply);
    for (int port = 1; port <= 4; ++port) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Chosen(Controls(port).ChannelType), port == 3 ? "Modbus RTU 57.6k" : "Modbus RTU 38.4k");
        EXPECT_EQ(Chosen(Controls(port).PLCTimeoutAction), "Data invalidate");
    }
}

// Only the tick copies the error bits into the boxes, and only for the page on view. 0x0011 sets
// bits 0 and 4; 0xFF80 sets only bits 7 to 15, which have no box.
TEST_F(PortPagesTest, TheTickShowsTheConfigurationErrorsOfThePageOnView) {
    Start();
    struct Case {
        quint16 bits;
        std::vector<bool> checked;
    };
    const Case cases[] = {
        {0x0011, {true, false, false, false, true, false, false}},
        {0x007F, {true, true, true, true, true, true, true}},
        {0xFF80, {false, false, false, false, false, false, false}},
    };
    View(form->Port3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        PortSettingsReply reply;
        reply.configErrors = c.bits;
        ReplyPortSettings(3, reply);
        // Port 1 gets the same bits as a control: its page is not on view, so its boxes must stay
        // clear.
        ReplyPortSettings(1, reply);
        form->Timer3Timer();
        for (int bit = 0; bit < 7; ++bit) {
            EXPECT_EQ(Controls(3).ConfigErrors[bit]->isChecked(), c.checked[bit]) << bit;
            EXPECT_FALSE(Controls(1).ConfigErrors[bit]->isChecked()) << "port 1's page is not on view";
        }
    }
}

TEST_F(PortPagesTest, PortCaptionsOfTheDataSubPagesNameTheInterfaceModes) {
    Start();
    form->Label134->setText("as before");
    form->Label141->setText("as before");
    // Before any reply, port 1 has no chosen mode: its caption says so and Label134 is left
    // untouched.
    form->ShowPortModes();
    EXPECT_EQ(form->Label133->text(), "Port1 mode not defined");
    EXPECT_EQ(form->Label134->text(), "as before");
    EXPECT_EQ(form->InterfaceModeIndex(2), -1);

    // With port 1's page on view, port 1 stays without a mode, and then only its caption says so.
    View(form->Port1);
    PortSettingsReply reply;
    reply.interfaceMode = 1;
    ReplyPortSettings(2, reply);
    // Port 1's page is on view, so the reply does not refill it and it keeps no mode.
    // ShowPortModes then writes only port 1's caption and leaves Label134 and Label141 as they
    // were, although port 2 now has item 5.
    form->ShowPortModes();
    EXPECT_EQ(form->InterfaceModeIndex(2), 5);
    EXPECT_EQ(form->Label133->text(), "Port1 mode not defined");
    EXPECT_EQ(form->Label134->text(), "as before");
    EXPECT_EQ(form->Label141->text(), "as before");

    reply.interfaceMode = -4;
    View(form->TabSheet8);
    for (int port = 1; port <= 4; ++port)
        ReplyPortSettings(port, reply);
    // All four ports now have mode -4 (item 0), and the captions on both sub-pages read "PortN
    // (item text)".
    form->ShowPortModes();
    EXPECT_EQ(form->Label133->text(), "Port1 (Master (allowing Trib address 0))");
    EXPECT_EQ(form->Label140->text(), "Port1 (Master (allowing Trib address 0))");
    EXPECT_EQ(form->Label143->text(), "Port4 (Master (allowing Trib address 0))");
}

TEST_F(PortPagesTest, AnErrorReplyKeepsTheStoredSettingsAndControls) {
    Start();
    PortSettingsReply reply;
    reply.address = 42;
    ReplyPortSettings(4, reply);
    // A timeout reply for the same handle leaves both the stored address and the edit at 42.
    form->Mbaxp1->InjectResultError(Hub::PortHandle(Hub::Handle_PortSettings, 4), mbeTimeout);
    EXPECT_EQ(form->LinkSettings[3][TForm1::PortAddress], 42);
    EXPECT_EQ(Controls(4).Address->text(), "42");
}

TEST_F(PortPagesTest, TheGridsHaveTheirCaptionsFromTheStart) {
    Start();
    for (int port = 1; port <= 4; ++port) {
        SCOPED_TRACE(port);
        const auto &c = Controls(port);
        // Each grid has a header row: 30 counter rows in Stats, and in Activity the primary plus
        // addresses 1 to 31.
        EXPECT_EQ(c.Stats->rowCount(), 31);
        EXPECT_EQ(c.Activity->rowCount(), 33);
        EXPECT_EQ(c.Stats->columnCount(), 2);
        EXPECT_GE(c.Stats->columnWidth(0), 150) << "wider only where the font needs it";
        EXPECT_EQ(c.Stats->columnWidth(1), 123);
        EXPECT_EQ(c.Stats->rowHeight(5), 19);
        EXPECT_EQ(Cell(c.Stats, 0, 0), "Item");
        EXPECT_EQ(Cell(c.Stats, 0, 1), "Value");
        EXPECT_EQ(Cell(c.Stats, 1, 0), "Frames Sent");
        EXPECT_EQ(Cell(c.Stats, 6, 0), "Frames Processed");
        EXPECT_EQ(Cell(c.Stats, 18, 0), "Last Queue full Partner");
        EXPECT_EQ(Cell(c.Stats, 30, 0), "Last Partner ENQ");
        EXPECT_EQ(Cell(c.Stats, 1, 1), "");
        EXPECT_EQ(Cell(c.Activity, 0, 0), "Partner");
        EXPECT_EQ(Cell(c.Activity, 0, 1), "Activity");
        EXPECT_EQ(Cell(c.Activity, 1, 0), "Primary");
        EXPECT_EQ(Cell(c.Activity, 2, 0), "Address: 1");
        EXPECT_EQ(Cell(c.Activity, 32, 0), "Address: 31");
    }
}

// Port 2 is on view, so the tick copies its stored reply into its grids.
TEST_F(PortPagesTest, FramesCountThirtyTwoBitsLowWordFirstAndEveryValueIsUnsigned) {
    Start();
    View(form->Port2);
    struct Case {
        quint16 low, high;
        const char *shown;
    };
    // Row 1 is register 0 plus 65536 times register 1: 0x8000 + 65536 × 1 = 98304, and
    // 0xFFFF/0xFFFF gives 4294967295 without going negative.
    const Case cases[] = {{0x8000, 1, "98304"}, {0xFFFF, 0xFFFF, "4294967295"}, {5, 0, "5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        QVector<quint16> reply = LinkStats();
        reply[0] = c.low;
        reply[1] = c.high;
        reply[6] = c.high;
        reply[7] = c.low;
        reply[2] = 0xFFFF;  // frames acknowledged
        reply[31] = 0xFFFE; // last partner ENQ
        reply[40] = 0xFFFF; // the primary's activity
        reply[71] = 7;      // address 31
        ReplyLinkStats(2, reply);
        form->Timer3Timer();
        const auto &grid = Controls(2);
        EXPECT_EQ(Cell(grid.Stats, 1, 1), c.shown);
        // Row 6 takes register 6 as its low word and register 7 as its high word. In the first
        // case that is 1 + 65536 × 32768 = 2147483649.
        EXPECT_EQ(Cell(grid.Stats, 6, 1), QString::number(c.high + 65536u * c.low));
        // Single registers are shown unsigned, so 0xFFFF reads "65535", not "-1".
        EXPECT_EQ(Cell(grid.Stats, 2, 1), "65535");
        EXPECT_EQ(Cell(grid.Stats, 30, 1), "65534");
        EXPECT_EQ(Cell(grid.Activity, 1, 1), "65535");
        EXPECT_EQ(Cell(grid.Activity, 32, 1), "7");
    }
}

// Each register i is set to 1000 + i, so every shown value names the register it came from.
TEST_F(PortPagesTest, EachStatisticsRowShowsItsOwnRegister) {
    Start();
    View(form->Port4);
    QVector<quint16> reply = LinkStats();
    for (int i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<quint16>(1000 + i);
    // The high words of the two 32-bit counters are zero, so rows 1 and 6 show only their low
    // registers, 1000 and 1006.
    reply[1] = reply[7] = 0;
    ReplyLinkStats(4, reply);
    form->Timer3Timer();
    const auto &grid = Controls(4);
    EXPECT_EQ(Cell(grid.Stats, 1, 1), "1000");
    for (int row = 2; row <= 5; ++row)
        EXPECT_EQ(Cell(grid.Stats, row, 1), QString::number(1000 + row)) << row;
    EXPECT_EQ(Cell(grid.Stats, 6, 1), "1006");
    // After row 6, the rows skip register 7, the high word, so row r shows register r + 1, up to
    // row 30 showing register 31.
    for (int row = 7; row <= 30; ++row)
        EXPECT_EQ(Cell(grid.Stats, row, 1), QString::number(1001 + row)) << row;
    // Activity row r shows register 39 + r: the primary is register 40, and address 31 is register
    // 71.
    for (int row = 1; row <= 32; ++row)
        EXPECT_EQ(Cell(grid.Activity, row, 1), QString::number(1039 + row)) << row;

    // The unused registers between the counters and the activity show nowhere.
    for (int i = 32; i < 40; ++i)
        reply[i] = 1;
    // Registers 32 to 39 changed to 1, yet row 30 and the primary's activity keep their values.
    ReplyLinkStats(4, reply);
    form->Timer3Timer();
    EXPECT_EQ(Cell(grid.Stats, 30, 1), "1031");
    EXPECT_EQ(Cell(grid.Activity, 1, 1), "1040");
}

TEST_F(PortPagesTest, OnlyThePortPageOnViewFollowsItsStatistics) {
    Start();
    View(form->Port2);
    for (int port = 1; port <= 4; ++port)
        ReplyLinkStats(port, LinkStats(static_cast<quint16>(port)));
    // Each port's reply fills its registers with its own number; only port 2's page is on view, so
    // the other grids keep their empty starting cells.
    form->Timer3Timer();
    for (int port = 1; port <= 4; ++port) {
        SCOPED_TRACE(port);
        const QString shown = port == 2 ? "2" : "";
        EXPECT_EQ(Cell(Controls(port).Stats, 3, 1), shown);
        EXPECT_EQ(Cell(Controls(port).Activity, 3, 1), shown);
    }

    // A page left keeps its last contents; the statistics file asks for any port's grid.
    View(form->Port3);
    // Port 2's page is no longer on view, so this reply of 9s reaches its stored copy but not its
    // grid.
    ReplyLinkStats(2, LinkStats(9));
    form->Timer3Timer();
    EXPECT_EQ(Cell(Controls(2).Stats, 3, 1), "2");
    // ShowPortStats fills port 1's statistics grid from its stored reply even though the page is
    // not on view, and leaves the activity grid empty.
    form->ShowPortStats(1);
    EXPECT_EQ(Cell(Controls(1).Stats, 3, 1), "1");
    EXPECT_EQ(Cell(Controls(1).Activity, 3, 1), "");
}

TEST_F(PortPagesTest, AShortReplyIsReportedAndKeepsWhatWasStored) {
    Start();
    View(form->Port1);
    PortSettingsReply reply;
    reply.address = 42;
    ReplyPortSettings(1, reply);
    QVector<quint16> stats = LinkStats(3);
    ReplyLinkStats(1, stats);

    // Six registers are fewer than the 11 of a settings reply; the reply is logged as an exception
    // and the stored address stays 42.
    form->Mbaxp1->InjectResultOk(Hub::PortHandle(Hub::Handle_PortSettings, 1), {1, 99, 99, 99, 99, 99});
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: ")) << LastLogText();
    EXPECT_EQ(form->LinkSettings[0][TForm1::PortAddress], 42);

    stats.resize(40);
    stats.fill(7);
    // A 40-register statistics reply is short as well; it is logged, and the next tick still shows
    // the stored 3s rather than 7s.
    ReplyLinkStats(1, stats);
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: ")) << LastLogText();
    form->Timer3Timer();
    EXPECT_EQ(Cell(Controls(1).Stats, 2, 1), "3");
    EXPECT_EQ(Cell(Controls(1).Activity, 1, 1), "3");
}
