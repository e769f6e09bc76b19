// The control against the hubsim program over Modbus TCP on loopback: reads and writes, a simulator
// that dies and one that comes back, and the link found again without OpenConnection.
#include "HubMap.h"
#include "ModbusTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// This only bounds the waits, so that a hang becomes a failure. A passing wait ends as soon as its
// condition holds.
constexpr int WaitMs = 5000;

// Each register of the slot holds one character, so Hub::Qty_UnitName registers make up the name.
QString UnitName(const TMbaxp &control, short handle) {
    QString name;
    for (short i = 0; i < Hub::Qty_UnitName; ++i)
        name += QChar(static_cast<ushort>(control.Register(handle, i)));
    return name;
}

} // namespace

// With --tcp 0 the simulator picks a free port, read back through TcpPort. The last version
// number, 22, is expected back in register 3 of the unit info.
TEST(MbaxpHubsimTcpTest, ReadsAndWritesLandInTheSimulator) {
    HubSimProcess sim({"--tcp", "0", "--version", "1,2,1,22", "--lifetime", "120"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, port);
    ASSERT_TRUE(control.OpenConnection());
    EXPECT_EQ(control.findChild<QLabel *>()->text(),
              QString("Modbus TCP/IP 127.0.0.1:%1 - connected").arg(port));

    control.ReadHoldingRegisters(Hub::Handle_UnitInfo, Hub::UnitHub, Hub::Addr_UnitInfo, Hub::Qty_UnitInfo,
                                 2500);
    control.UpdateOnce(Hub::Handle_UnitInfo);
    ASSERT_TRUE(log.waitForCount(1, WaitMs));
    ASSERT_EQ(log.results[0].error, mbeNone);
    EXPECT_EQ(control.Register(Hub::Handle_UnitInfo, 3), 22);
    EXPECT_EQ(control.Register(Hub::Handle_UnitInfo, Hub::Qty_UnitInfo - 1), 0) << "port 4 LED off";

    // The loop below takes name.at(i) for every i below Hub::Qty_UnitName, so the name must have
    // at least that many characters. It is padded with spaces for that reason.
    const QString name = "FIELD HUB 7    ";
    control.PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName,
                                    1000);
    for (short i = 0; i < Hub::Qty_UnitName; ++i)
        control.SetRegister(Hub::Handle_Write, i, static_cast<short>(name.at(i).unicode()));
    control.UpdateOnce(Hub::Handle_Write);
    // Handle_Write is defined again right after it was fired. The multiple write already queued
    // keeps the values it was fired with.
    control.PresetSingleRegister(Hub::Handle_Write, Hub::UnitPort(2), Hub::Addr_PortSettings + 1, 100);
    control.SetRegister(Hub::Handle_Write, 0, 9);
    control.UpdateOnce(Hub::Handle_Write);
    control.ReadHoldingRegisters(Hub::Handle_UnitName, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName,
                                 60000);
    control.UpdateOnce(Hub::Handle_UnitName);
    control.ReadHoldingRegisters(Hub::PortHandle(Hub::Handle_PortSettings, 2), Hub::UnitPort(2),
                                 Hub::Addr_PortSettings, Hub::Qty_PortSettings, 2500);
    control.UpdateOnce(Hub::PortHandle(Hub::Handle_PortSettings, 2));
    // The five requests go out in firing order. The reads fired after the writes therefore see the
    // written name and the 9 in register 1 of port 2's settings.
    ASSERT_TRUE(log.waitForCount(5, WaitMs));
    EXPECT_EQ(log.countOf(mbeNone), 5);
    EXPECT_EQ(UnitName(control, Hub::Handle_UnitName), name);
    EXPECT_EQ(control.Register(Hub::PortHandle(Hub::Handle_PortSettings, 2), 1), 9);
}

// The first read proves the link works. After the kill, every poll must fail at once instead of
// waiting out the 1000 given to the read.
TEST(MbaxpHubsimTcpTest, ADeadSimulatorFailsRequestsPromptlyAndARestartedOneIsFoundAgain) {
    HubSimProcess sim({"--tcp", "0", "--lifetime", "120"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, port);
    ASSERT_TRUE(control.OpenConnection());
    control.ReadHoldingRegisters(Hub::Handle_HubTime, Hub::UnitHub, Hub::Addr_HubTime, Hub::Qty_HubTime,
                                 1000);
    control.UpdateOnce(Hub::Handle_HubTime);
    ASSERT_TRUE(log.waitForCount(1, WaitMs));
    ASSERT_EQ(log.results[0].error, mbeNone);

    sim.Kill();
    // A poll of three seconds, ten requests a second: every one fails at once, none waits.
    QElapsedTimer clock;
    clock.start();
    int longest = 0;
    // Thirty polls 100 ms apart take about three seconds. Because each one fails at once, the
    // queue never holds more than the one request fired.
    for (int i = 0; i < 30; ++i) {
        control.UpdateOnce(Hub::Handle_HubTime);
        longest = qMax(longest, control.QueueLength());
        WaitFor([] { return false; }, 100);
    }
    // There are 31 results: the one success before the kill and one failure for each of the 30
    // polls.
    EXPECT_TRUE(log.waitForCount(31, 900)) << "none waited for the time-out of 1 s";
    EXPECT_EQ(log.countOf(mbeNone), 1);
    EXPECT_LE(longest, 1);
    EXPECT_FALSE(control.IsOpen());

    // Back on the same port.
    ASSERT_TRUE(sim.Start()) << sim.Output();
    EXPECT_TRUE(WaitFor(
        [&] {
            control.UpdateOnce(Hub::Handle_HubTime);
            WaitFor([] { return false; }, 100);
            return log.countOf(mbeNone) > 1;
        },
        WaitMs));
    EXPECT_TRUE(control.IsOpen());
}

TEST(MbaxpHubsimTcpTest, AConnectionTheHubClosesIsMadeAgain) {
    HubSimProcess sim({"--tcp", "0", "--close-after", "3", "--lifetime", "120"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, port);
    ASSERT_TRUE(control.OpenConnection());
    control.ReadHoldingRegisters(Hub::Handle_TableCounts, Hub::UnitHub, Hub::Addr_TableCounts,
                                 Hub::Qty_TableCounts, 2500);
    // Seven successful reads are more than the 3 given to --close-after. The count can only be
    // reached once the control has made the connection again by itself.
    ASSERT_TRUE(WaitFor(
        [&] {
            control.UpdateOnce(Hub::Handle_TableCounts);
            WaitFor([] { return false; }, 50);
            return log.countOf(mbeNone) >= 7;
        },
        10000));
}
