// The simulated hub's registers: the identity and blocks the program decodes, and the values that live.
#include "HubModel.h"
#include "HubMap.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(HubModelTest, IdentityAndBlocksReadAsTheProgramExpects) {
    HubIdentity identity;
    identity.version = {{1, 60, 1, 22}};
    identity.status = 19;
    HubModel hub(identity);
    const QVector<quint16> info = hub.read(Hub::UnitHub, Hub::Addr_UnitInfo, Hub::Qty_UnitInfo);
    EXPECT_EQ(info.mid(0, 4), (QVector<quint16>{1, 60, 1, 22}));
    EXPECT_EQ(info[11], 19);
    EXPECT_EQ(info.mid(13, 12), hub.read(Hub::UnitHub, Hub::Addr_IP, 12))
        << "addresses in use mirror the settings";
    EXPECT_EQ(info[25] & 0xFF, 1) << "power LED green";
    EXPECT_EQ(info[26], 1 | (3 << 8)) << "network LED green, three blinks";

    QString name;
    for (quint16 unit : hub.read(Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName))
        name += QChar(unit);
    EXPECT_EQ(name, "HUBSIM UNIT 1  ");

    const QVector<quint16> port3 = hub.read(Hub::UnitPort(3), Hub::Addr_PortSettings, Hub::Qty_PortSettings);
    EXPECT_EQ(port3[0], 3);
    EXPECT_EQ(port3[3], 18) << "port 3 runs Modbus RTU 57.6k";
    const QVector<quint16> mask = hub.read(Hub::UnitHub, Hub::Addr_Mask, 4);
    EXPECT_EQ(mask, (QVector<quint16>{255, 255, 255, 0}));
}

TEST(HubModelTest, ClockRunsAndCountersMoveEachSecond) {
    HubModel hub;
    const QDateTime now = QDateTime::currentDateTime();
    const QVector<quint16> clock = hub.read(Hub::UnitHub, Hub::Addr_HubTime, Hub::Qty_HubTime);
    const QDateTime read(QDate(2000 + clock[2], clock[1], clock[0]), QTime(clock[3], clock[4], clock[5]));
    EXPECT_LE(qAbs(read.secsTo(now)), 2);

    const quint16 watchdog = hub.value(Hub::UnitHub, Hub::Addr_Statistics + 6);
    const QVector<quint16> linkBefore = hub.read(Hub::UnitPort(1), Hub::Addr_LinkStats, Hub::Qty_LinkStats);
    const QVector<quint16> idleBefore = hub.read(Hub::UnitPort(4), Hub::Addr_LinkStats, Hub::Qty_LinkStats);
    hub.tick();
    EXPECT_EQ(hub.value(Hub::UnitHub, Hub::Addr_Statistics + 6), static_cast<quint16>(watchdog + 1));
    const QVector<quint16> linkAfter = hub.read(Hub::UnitPort(1), Hub::Addr_LinkStats, Hub::Qty_LinkStats);
    const quint32 sentBefore = linkBefore[0] | (quint32(linkBefore[1]) << 16);
    const quint32 sentAfter = linkAfter[0] | (quint32(linkAfter[1]) << 16);
    EXPECT_GT(sentAfter, sentBefore);
    EXPECT_GT(sentBefore, 65535u) << "frames sent spans both words";
    EXPECT_NE(linkAfter[40], linkBefore[40]) << "the primary's activity moves";
    EXPECT_EQ(hub.read(Hub::UnitPort(4), Hub::Addr_LinkStats, Hub::Qty_LinkStats), idleBefore)
        << "a port not in use stays still";

    hub.countRequest(true);
    hub.countReply(true, false);
    EXPECT_EQ(hub.value(Hub::UnitHub, Hub::Addr_Statistics), 1);
    EXPECT_EQ(hub.value(Hub::UnitHub, Hub::Addr_Statistics + 1), 1);
}

TEST(HubModelTest, AUserControlRequestIsCarriedOutWithinTheSecond) {
    HubModel hub;
    const int unit = Hub::UnitPort(2);
    hub.write(unit, Hub::Addr_UserControl, {1, 3, 1, 12, 2});
    hub.tick();
    EXPECT_EQ(hub.value(unit, Hub::Addr_UserControl), 0);
    EXPECT_EQ(hub.value(unit, Hub::Addr_UserControl + 6), 12) << "registers transmitted";
}
