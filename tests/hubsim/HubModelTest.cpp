// The simulated hub's registers: the identity and blocks the program decodes, and the values that live.
#include "HubModel.h"
#include "HubRegisters.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(HubModelTest, IdentityAndBlocksReadAsTheProgramExpects) {
    HubIdentity identity;
    identity.version = {{1, 60, 1, 22}};
    identity.status = 19;
    HubModel hub(identity);
    const QVector<quint16> info =
        hub.read(HubRegisters::UnitHub, HubRegisters::Info, HubRegisters::InfoLength);
    EXPECT_EQ(info.mid(0, 4), (QVector<quint16>{1, 60, 1, 22}));
    EXPECT_EQ(info[11], 19);
    EXPECT_EQ(info.mid(13, 12), hub.read(HubRegisters::UnitHub, HubRegisters::RequestedIp, 12))
        << "addresses in use mirror the settings";
    EXPECT_EQ(info[25] & 0xFF, 1) << "power LED green";
    EXPECT_EQ(info[26], 1 | (3 << 8)) << "network LED green, three blinks";

    QString name;
    for (quint16 unit : hub.read(HubRegisters::UnitHub, HubRegisters::UnitName, HubRegisters::UnitNameLength))
        name += QChar(unit);
    EXPECT_EQ(name, "HUBSIM UNIT 1  ");

    const QVector<quint16> port3 =
        hub.read(HubRegisters::UnitPort(3), HubRegisters::PortSettings, HubRegisters::PortSettingsLength);
    EXPECT_EQ(port3[0], 3);
    EXPECT_EQ(port3[3], 18) << "port 3 runs Modbus RTU 57.6k";
    const QVector<quint16> mask = hub.read(HubRegisters::UnitHub, HubRegisters::Mask, 4);
    EXPECT_EQ(mask, (QVector<quint16>{255, 255, 255, 0}));
}

TEST(HubModelTest, ClockRunsAndCountersMoveEachSecond) {
    HubModel hub;
    const QDateTime now = QDateTime::currentDateTime();
    const QVector<quint16> clock =
        hub.read(HubRegisters::UnitHub, HubRegisters::Clock, HubRegisters::ClockLength);
    const QDateTime read(QDate(2000 + clock[2], clock[1], clock[0]), QTime(clock[3], clock[4], clock[5]));
    EXPECT_LE(qAbs(read.secsTo(now)), 2);

    const quint16 watchdog = hub.value(HubRegisters::UnitHub, HubRegisters::StatsWatchdog);
    const QVector<quint16> linkBefore =
        hub.read(HubRegisters::UnitPort(1), HubRegisters::LinkStats, HubRegisters::LinkStatsLength);
    const QVector<quint16> idleBefore =
        hub.read(HubRegisters::UnitPort(4), HubRegisters::LinkStats, HubRegisters::LinkStatsLength);
    hub.tick();
    EXPECT_EQ(hub.value(HubRegisters::UnitHub, HubRegisters::StatsWatchdog),
              static_cast<quint16>(watchdog + 1));
    const QVector<quint16> linkAfter =
        hub.read(HubRegisters::UnitPort(1), HubRegisters::LinkStats, HubRegisters::LinkStatsLength);
    const quint32 sentBefore = linkBefore[0] | (quint32(linkBefore[1]) << 16);
    const quint32 sentAfter = linkAfter[0] | (quint32(linkAfter[1]) << 16);
    EXPECT_GT(sentAfter, sentBefore);
    EXPECT_GT(sentBefore, 65535u) << "frames sent spans both words";
    EXPECT_NE(linkAfter[40], linkBefore[40]) << "the primary's activity moves";
    EXPECT_EQ(hub.read(HubRegisters::UnitPort(4), HubRegisters::LinkStats, HubRegisters::LinkStatsLength),
              idleBefore)
        << "a port not in use stays still";

    hub.countRequest(true);
    hub.countReply(true, false);
    EXPECT_EQ(hub.value(HubRegisters::UnitHub, HubRegisters::Stats), 1);
    EXPECT_EQ(hub.value(HubRegisters::UnitHub, HubRegisters::StatsRxCount), 1);
}

TEST(HubModelTest, AUserControlRequestIsCarriedOutWithinTheSecond) {
    HubModel hub;
    const int unit = HubRegisters::UnitPort(2);
    hub.write(unit, HubRegisters::UserControl, {1, 3, 1, 12, 2});
    hub.tick();
    EXPECT_EQ(hub.value(unit, HubRegisters::UserControl), 0);
    EXPECT_EQ(hub.value(unit, HubRegisters::UCRegistersTx), 12) << "registers transmitted";
}
