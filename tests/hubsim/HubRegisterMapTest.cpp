// The blocks the simulated hub answers: every block reads whole, a request that strays past a block is
// refused with exception 2, read-only blocks refuse writes, and the hub acts on the writes it knows.
#include "HubRegisters.h"
#include "HubSimServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace HubRegisters;

QByteArray Request(quint8 function, int address, int quantity) {
    QByteArray pdu(1, static_cast<char>(function));
    pdu.append(static_cast<char>(address >> 8)).append(static_cast<char>(address & 0xFF));
    pdu.append(static_cast<char>(quantity >> 8)).append(static_cast<char>(quantity & 0xFF));
    return pdu;
}

QByteArray ReadPdu(int address, int quantity) {
    return Request(3, address, quantity);
}

QByteArray WritePdu(int address, const QVector<quint16> &values) {
    QByteArray pdu = Request(16, address, values.size());
    pdu.append(static_cast<char>(2 * values.size()));
    for (quint16 v : values)
        pdu.append(static_cast<char>(v >> 8)).append(static_cast<char>(v & 0xFF));
    return pdu;
}

bool Refused(const QByteArray &reply) {
    return reply.size() == 2 && (static_cast<quint8>(reply.at(0)) & 0x80) && reply.at(1) == 2;
}

HubSimOptions Options(quint16 firmware = 23) {
    HubSimOptions options;
    options.tcpPort = 0;
    options.identity.version[3] = firmware;
    return options;
}

constexpr auto Tcp = HubSimServer::Transport::Tcp;

struct Span {
    const char *name;
    int unit;
    int first;
    int length;
};

// Every block as the requests of a master reach it, per unit; ports are listed once for port 1 and 4.
const Span KnownBlocks[] = {
    {"clock", UnitHub, 99, 6},
    {"general settings", UnitHub, 99, 108},
    {"unit information", UnitHub, 499, 31},
    {"statistics", UnitHub, 599, 37},
    {"allocation table 1", UnitHub, 699, 66},
    {"allocation table 2", UnitHub, 769, 66},
    {"allocation table 3", UnitHub, 839, 66},
    {"allocation table 4", UnitHub, 909, 66},
    {"table counts", UnitHub, 979, 5},
    {"run-time error report", UnitHub, 6999, 10},
    {"unit name", UnitHub, 8999, 15},
    {"port settings, port 1", 17, 999, 11},
    {"port settings, port 4", 20, 999, 11},
    {"link statistics", 17, 1099, 72},
    {"user control", 18, 1899, 20},
    {"first test area", 19, 1999, 125},
    {"last test area", 19, 3998, 125},
    {"transmit table 0", 17, 3999, 111},
    {"transmit table 31", 17, 4030, 111},
    {"receive table 0", 18, 4099, 112},
    {"receive table 31", 18, 4130, 112},
    {"secondary reference 0", 20, 4199, 3},
    {"secondary reference 31", 20, 4323, 4},
    {"broadcast table", 20, 4199, 123},
};

} // namespace

TEST(HubRegisterMapTest, EveryKnownBlockReadsWhole) {
    HubSimServer server(Options());
    for (const Span &block : KnownBlocks) {
        const QByteArray reply =
            server.answer(static_cast<quint8>(block.unit), ReadPdu(block.first, block.length), Tcp);
        EXPECT_EQ(reply.size(), 2 + 2 * block.length) << block.name << " " << reply.toHex().constData();
    }
}

TEST(HubRegisterMapTest, ARequestStrayingPastABlockIsRefusedWithIllegalDataAddress) {
    const Span cases[] = {
        {"general settings one further on", UnitHub, 100, 108},
        {"one past the LED test", UnitHub, 207, 1},
        {"unit information one early", UnitHub, 498, 31},
        {"unit information one too long", UnitHub, 499, 32},
        {"statistics one past firmware 23", UnitHub, 599, 38},
        {"allocation table at 71 apart", UnitHub, 770, 66},
        {"between allocation tables", UnitHub, 765, 1},
        {"table counts one further on", UnitHub, 980, 5},
        {"run-time error one early", UnitHub, 6998, 10},
        {"unit name one past its end", UnitHub, 9014, 1},
        {"port settings on the hub", UnitHub, 999, 11},
        {"clock on a port", 17, 99, 6},
        {"port settings one early", 17, 998, 11},
        {"port settings one past its end", 18, 1010, 1},
        {"link statistics one too long", 19, 1099, 73},
        {"user control one further on", 20, 1900, 20},
        {"below the test areas", 17, 1998, 2},
        {"past the broadcast table", 17, 4326, 2},
    };
    HubSimServer server(Options());
    for (const Span &c : cases) {
        EXPECT_TRUE(Refused(server.answer(static_cast<quint8>(c.unit), ReadPdu(c.first, c.length), Tcp)))
            << c.name;
    }
}

TEST(HubRegisterMapTest, TheStatisticsBlockIsAsLongAsTheFirmwareMakesIt) {
    const struct {
        quint16 firmware;
        int length;
    } cases[] = {{22, 35}, {23, 37}, {21, 24}, {24, 24}};
    for (const auto &c : cases) {
        HubSimServer server(Options(c.firmware));
        EXPECT_EQ(server.answer(16, ReadPdu(599, c.length), Tcp).size(), 2 + 2 * c.length) << c.firmware;
        EXPECT_TRUE(Refused(server.answer(16, ReadPdu(599, c.length + 1), Tcp))) << c.firmware;
    }
}

TEST(HubRegisterMapTest, WritesLandOnlyInWritableBlocks) {
    const struct {
        const char *name;
        int unit;
        int address;
        int quantity;
        bool accepted;
    } cases[] = {
        {"factory reset of the hub", UnitHub, 105, 21, true},
        {"settings-file load of the hub", UnitHub, 105, 20, true},
        {"client access clear", UnitHub, 125, 81, true},
        {"LED test", UnitHub, 206, 1, true},
        {"reset all", UnitHub, 599, 8, true},
        {"Ethernet counters", UnitHub, 624, 10, true},
        {"last IP block", UnitHub, 617, 6, true},
        {"allocation entry", UnitHub, 840, 1, true},
        {"run-time error clear", UnitHub, 6999, 1, true},
        {"unit name", UnitHub, 8999, 15, true},
        {"port block write", 18, 1000, 8, true},
        {"clear stats", 18, 1099, 32, true},
        {"clear activity", 18, 1139, 32, true},
        {"user-control send block", 18, 1899, 5, true},
        {"user-control receive block", 18, 1909, 4, true},
        {"test area", 18, 3000, 10, true},
        {"transmit table", 18, 4000, 5, true},
        {"secondary reference words 0 and 1", 18, 4323, 2, true},
        {"unit information", UnitHub, 499, 1, false},
        {"table counts", UnitHub, 979, 5, false},
        {"receive table only", 18, 4150, 2, false},
        {"past the unit name", UnitHub, 9010, 5, false},
        {"port block one further on", 18, 1004, 8, false},
    };
    HubSimServer server(Options());
    for (const auto &c : cases) {
        const QByteArray reply = server.answer(static_cast<quint8>(c.unit),
                                               WritePdu(c.address, QVector<quint16>(c.quantity, 0)), Tcp);
        EXPECT_EQ(Refused(reply), !c.accepted) << c.name << " " << reply.toHex().constData();
    }
}

TEST(HubRegisterMapTest, ZerosWrittenOverCountersClearThem) {
    HubSimServer server(Options());
    HubModel &hub = server.model();
    hub.tick();
    ASSERT_NE(hub.value(18, LinkFramesSent), 0);
    ASSERT_NE(hub.value(18, LinkActivity), 0);
    server.answer(18, WritePdu(LinkCounters, QVector<quint16>(LinkCountersLength, 0)), Tcp);
    EXPECT_EQ(hub.read(18, LinkCounters, LinkCountersLength), QVector<quint16>(LinkCountersLength, 0));
    EXPECT_NE(hub.value(18, LinkActivity), 0) << "\"Clear Stats\" leaves the activity";
    server.answer(18, WritePdu(LinkActivity, QVector<quint16>(LinkActivityLength, 0)), Tcp);
    EXPECT_EQ(hub.read(18, LinkActivity, LinkActivityLength), QVector<quint16>(LinkActivityLength, 0));
    hub.tick();
    EXPECT_EQ(hub.value(18, LinkFramesSent), 25) << "counting starts again from zero";

    ASSERT_NE(hub.value(UnitHub, StatsPowerOn), 0);
    server.answer(16, WritePdu(Stats, QVector<quint16>(8, 0)), Tcp);
    // The reply to the reset itself is the first transmission counted afresh.
    EXPECT_EQ(hub.read(UnitHub, Stats, 8), (QVector<quint16>{1, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_NE(hub.value(UnitHub, StatsBlockedCount), 0);
    server.answer(16, WritePdu(StatsBlockedCount, QVector<quint16>(6, 0)), Tcp);
    EXPECT_EQ(hub.read(UnitHub, StatsBlockedCount, 6), QVector<quint16>(6, 0));
}

TEST(HubRegisterMapTest, AnLedTestShowsOnEveryLedUntilItEnds) {
    HubSimServer server(Options());
    HubModel &hub = server.model();
    const QVector<quint16> own = hub.read(UnitHub, InfoLeds, LedCount);
    // Test 1 is green (colour code 1), 2 red (3), 3 yellow (2), 4 the three-colour cycle (4).
    const quint16 colours[] = {0, 1, 3, 2, 4};
    for (quint16 test = 1; test <= 4; ++test) {
        server.answer(16, WritePdu(LedTest, {test}), Tcp);
        EXPECT_EQ(hub.read(UnitHub, Info, InfoLength).mid(InfoLeds - Info),
                  QVector<quint16>(LedCount, colours[test]))
            << test;
    }
    server.answer(16, WritePdu(LedTest, {0}), Tcp);
    EXPECT_EQ(hub.read(UnitHub, InfoLeds, LedCount), own);
}

TEST(HubRegisterMapTest, ARebootEndsWhatLastsUntilTheNextPowerCycle) {
    HubSimServer server(Options());
    HubModel &hub = server.model();
    server.answer(16, WritePdu(LinkControl, {1, 2, 1, 0}), Tcp);
    server.answer(16, WritePdu(LedTest, {4}), Tcp);
    server.answer(16, WritePdu(Clock, {'R', 'E', 'B', 'O', 'O', 'T'}), Tcp);
    EXPECT_EQ(hub.read(UnitHub, LinkControl, 4), (QVector<quint16>{0, 2, 0, 0}));
    EXPECT_EQ(hub.value(UnitHub, LedTest), 0);
}

TEST(HubRegisterMapTest, APortWithoutTransmissionMovesNoFrames) {
    HubSimServer server(Options());
    HubModel &hub = server.model();
    server.answer(16, WritePdu(LinkControl, {0}), Tcp);
    const QVector<quint16> port1 = hub.read(17, LinkStats, LinkStatsLength);
    const QVector<quint16> port2 = hub.read(18, LinkStats, LinkStatsLength);
    hub.tick();
    EXPECT_EQ(hub.read(17, LinkStats, LinkStatsLength), port1);
    EXPECT_NE(hub.read(18, LinkStats, LinkStatsLength), port2);
}

TEST(HubRegisterMapTest, TheFactoryResetValuesReadBackAndAskForAReboot) {
    HubSimServer server(Options());
    HubModel &hub = server.model();
    const QVector<quint16> general = {0,   0, 0, 0, 502, 3000, 0, 1, 192, 168, 1,
                                      101, 0, 0, 0, 0,   0,    0, 0, 0,   0};
    const QVector<quint16> port = {0, 1, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0};
    EXPECT_FALSE(Refused(server.answer(16, WritePdu(LinkControl, general), Tcp)));
    for (int unit = 17; unit <= 20; ++unit)
        EXPECT_FALSE(Refused(server.answer(static_cast<quint8>(unit), WritePdu(1000, port), Tcp)));
    EXPECT_EQ(hub.read(UnitHub, LinkControl, general.size()), general);
    EXPECT_EQ(hub.read(20, 1000, port.size()), port);
    EXPECT_EQ(hub.value(UnitHub, InfoStatus) & 0x0008, 0x0008) << "new network settings ask for a reboot";
}
