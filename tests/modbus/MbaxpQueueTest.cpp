// The control's own queue: results always come later through the event loop, identical reads merge
// while they wait, writes go out once each in firing order, a request goes out as it was when fired,
// and nothing piles up behind a silent hub.
#include "HubSimServer.h"
#include "ModbusTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// This only bounds the waits, so that a hang becomes a failure.
constexpr int WaitMs = 5000;

// The server is in process, on a free port, with an optional reply delay that keeps later requests
// waiting in the queue. A failed start is only an EXPECT, so the test goes on and then fails at
// OpenConnection.
std::unique_ptr<HubSimServer> StartSimulator(int replyDelayMs = 0) {
    HubSimOptions options;
    options.tcpPort = 0;
    options.replyDelayMs = replyDelayMs;
    auto server = std::make_unique<HubSimServer>(options);
    QString error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

} // namespace

// No connection is ever opened. UpdateOnce fires the defined handle 2 and returns false for the
// undefined 77, yet both get one result each, later, in call order. The 50 ms wait makes sure no
// third result follows.
TEST(MbaxpQueueTest, ResultsComeLaterThroughTheEventLoopAndOncePerRequest) {
    TMbaxp control;
    ResultLog log(control);
    control.ReadHoldingRegisters(2, 16, 499, 31, 2500);
    EXPECT_TRUE(control.UpdateOnce(2));
    EXPECT_FALSE(control.UpdateOnce(77)) << "a handle never defined";
    EXPECT_EQ(log.fired.size(), 1) << "Fired is raised inside UpdateOnce";
    EXPECT_EQ(log.count(), 0) << "no result inside UpdateOnce";

    ASSERT_TRUE(log.waitForCount(2, WaitMs));
    WaitFor([] { return false; }, 50);
    ASSERT_EQ(log.count(), 2);
    EXPECT_EQ(log.results[0].handle, 2);
    EXPECT_EQ(log.results[0].error, mbeNotConnected);
    EXPECT_EQ(log.results[1].handle, 77);
    EXPECT_EQ(log.results[1].error, mbeInvalidRequest);
}

// Each definition breaks a Modbus limit: reads of 1 to 125 registers, writes of at most 123,
// address plus quantity at most 65536, and units 1 to 247. The definition returns false, yet
// firing the handle still gives one mbeInvalidRequest result.
TEST(MbaxpQueueTest, DefinitionsThatCannotGoOnTheWireAnswerInvalidRequest) {
    struct Case {
        const char *name;
        MbaxpRequest::Kind kind;
        short slaveId;
        int address;
        short quantity;
    };
    const Case cases[] = {
        {"read of 0 registers", MbaxpRequest::ReadHolding, 16, 99, 0},
        {"read of 126 registers", MbaxpRequest::ReadHolding, 16, 99, 126},
        {"write of 124 registers", MbaxpRequest::PresetMultiple, 16, 300, 124},
        {"registers past 65535", MbaxpRequest::ReadHolding, 16, 65535, 2},
        {"negative address", MbaxpRequest::ReadHolding, 16, -1, 1},
        {"unit 0", MbaxpRequest::ReadHolding, 0, 99, 1},
        {"unit 248", MbaxpRequest::PresetSingle, 248, 99, 1},
    };
    TMbaxp control;
    ResultLog log(control);
    for (const Case &c : cases) {
        bool defined = false;
        switch (c.kind) {
        case MbaxpRequest::ReadHolding:
            defined = control.ReadHoldingRegisters(5, c.slaveId, c.address, c.quantity, 2500);
            break;
        case MbaxpRequest::PresetMultiple:
            defined = control.PresetMultipleRegisters(5, c.slaveId, c.address, c.quantity, 1000);
            break;
        case MbaxpRequest::PresetSingle:
            defined = control.PresetSingleRegister(5, c.slaveId, c.address, 1000);
            break;
        }
        EXPECT_FALSE(defined) << c.name;
        const int before = log.count();
        control.UpdateOnce(5);
        ASSERT_TRUE(log.waitForCount(before + 1, WaitMs)) << c.name;
        EXPECT_EQ(log.results.last().error, mbeInvalidRequest) << c.name;
    }
}

// The silent peer with the long 5000 keeps the first read in flight, so every later fire is
// counted in QueueLength as waiting.
TEST(MbaxpQueueTest, AnIdenticalReadWaitingUnsentIsReplacedNotQueuedAgain) {
    ScriptedPeer silent;
    TMbaxp control;
    PointAtLoopback(control, silent.port(), 5000);
    ASSERT_TRUE(control.OpenConnection());
    ResultLog log(control);

    control.ReadHoldingRegisters(1, 16, 499, 31, 2500);
    control.UpdateOnce(1);
    ASSERT_TRUE(WaitFor([&] { return silent.requests() == 1; }, WaitMs)) << "the first read is out";

    // The three fires of handle 2 merge into one waiting request. Redefining handle 2 at address
    // 100 makes a new request, while the waiting one keeps address 99.
    control.ReadHoldingRegisters(2, 16, 99, 108, 2500);
    for (int i = 0; i < 3; ++i)
        control.UpdateOnce(2);
    EXPECT_EQ(control.QueueLength(), 1);
    control.ReadHoldingRegisters(2, 16, 100, 108, 2500);
    control.UpdateOnce(2);
    EXPECT_EQ(control.QueueLength(), 2) << "same handle, other registers: not identical";
    control.ReadHoldingRegisters(3, 16, 99, 108, 2500);
    control.UpdateOnce(3);
    EXPECT_EQ(control.QueueLength(), 3) << "same registers, other handle: not identical";
    control.UpdateOnce(1);
    EXPECT_EQ(control.QueueLength(), 4) << "the read in flight is not waiting, so its twin queues";

    // Closing fails the request in flight and the four waiting ones. Seven fires (1 + 3 + 1 + 1 +
    // 1) give five results, because the three merged fires share one.
    control.CloseConnection();
    ASSERT_TRUE(log.waitForCount(5, WaitMs));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(log.fired.size(), 7);
    EXPECT_EQ(log.count(), 5) << "one result per request, one for each merged group";
    EXPECT_EQ(log.countOf(mbeNotConnected), 5);
}

// With the 30 ms reply delay, the first write is out while the other four wait. Writes never
// merge, so every value reaches register 130 of unit 16 in turn and 5 is left.
TEST(MbaxpQueueTest, WritesGoOutOnceEachInFiringOrder) {
    auto sim = StartSimulator(30);
    QList<QByteArray> arrived;
    QObject::connect(sim.get(), &HubSimServer::requestHandled,
                     [&](quint8, const QByteArray &request, const QByteArray &) { arrived.append(request); });
    TMbaxp control;
    PointAtLoopback(control, sim->tcpPort());
    ASSERT_TRUE(control.OpenConnection());
    ResultLog log(control);

    for (short value = 1; value <= 5; ++value)
        FireWrite(control, value);
    EXPECT_EQ(control.QueueLength(), 4);
    ASSERT_TRUE(log.waitForCount(5, WaitMs));
    EXPECT_EQ(log.countOf(mbeNone), 5);
    const QList<QByteArray> expected = {QByteArray::fromHex("0600820001"), QByteArray::fromHex("0600820002"),
                                        QByteArray::fromHex("0600820003"), QByteArray::fromHex("0600820004"),
                                        QByteArray::fromHex("0600820005")};
    EXPECT_EQ(arrived, expected);
    EXPECT_EQ(sim->model().value(16, 130), 5);
}

// Writes overtake the reads still waiting, never each other, and a read fired after a write still
// merges with its waiting twin.
TEST(MbaxpQueueTest, WritesGoAheadOfWaitingReadsAndKeepTheirOrder) {
    // Read 1 goes out at once. Then r2, r3, w10, r4 and w11 queue, and the second read of handle 2
    // merges, which leaves 5 waiting. Both writes jump ahead of r2, r3 and r4, so the order on the
    // wire is 499, write 7, write 8, 500, 501, 502, where 0x1f3 is 499.
    auto sim = StartSimulator(20);
    QList<QByteArray> arrived;
    QObject::connect(sim.get(), &HubSimServer::requestHandled,
                     [&](quint8, const QByteArray &request, const QByteArray &) { arrived.append(request); });
    TMbaxp control;
    PointAtLoopback(control, sim->tcpPort());
    ASSERT_TRUE(control.OpenConnection());
    ResultLog log(control);

    const auto read = [&](short handle, int address) {
        control.ReadHoldingRegisters(handle, 16, address, 1, 2500);
        control.UpdateOnce(handle);
    };
    const auto write = [&](short handle, short value) {
        control.PresetSingleRegister(handle, 16, 130, 1000);
        control.SetRegister(handle, 0, value);
        control.UpdateOnce(handle);
    };
    read(1, 499); // goes out at once
    read(2, 500);
    read(3, 501);
    write(10, 7);
    read(4, 502);
    write(11, 8);
    read(2, 500); // merges with the read of handle 2 still waiting
    EXPECT_EQ(control.QueueLength(), 5);

    ASSERT_TRUE(log.waitForCount(6, WaitMs));
    const QList<QByteArray> expected = {QByteArray::fromHex("0301f30001"), QByteArray::fromHex("0600820007"),
                                        QByteArray::fromHex("0600820008"), QByteArray::fromHex("0301f40001"),
                                        QByteArray::fromHex("0301f50001"), QByteArray::fromHex("0301f60001")};
    EXPECT_EQ(arrived, expected);
    EXPECT_EQ(log.countOf(mbeNone), 6);
    EXPECT_EQ(sim->model().value(16, 130), 8);
}

// Slot 0 is redefined after each fire. Each request must go out with the unit, address and values
// it had when fired, and the fourth definition is never fired at all.
TEST(MbaxpQueueTest, ARequestGoesOutAsItWasWhenFired) {
    auto sim = StartSimulator(20);
    QList<QByteArray> arrived;
    QObject::connect(sim.get(), &HubSimServer::requestHandled,
                     [&](quint8, const QByteArray &request, const QByteArray &) { arrived.append(request); });
    TMbaxp control;
    PointAtLoopback(control, sim->tcpPort());
    ASSERT_TRUE(control.OpenConnection());
    ResultLog log(control);

    // One write after another on the shared slot, each redefining it right after the last was fired.
    control.PresetMultipleRegisters(0, 16, 130, 2, 1000);
    control.SetRegister(0, 0, 7);
    control.SetRegister(0, 1, 70);
    control.UpdateOnce(0);
    control.PresetMultipleRegisters(0, 16, 140, 1, 1000);
    control.SetRegister(0, 0, 8);
    control.UpdateOnce(0);
    control.PresetSingleRegister(0, 17, 2020, 100);
    control.SetRegister(0, 0, -2);
    control.UpdateOnce(0);
    control.PresetSingleRegister(0, 16, 111, 1000);
    control.SetRegister(0, 0, 10);

    ASSERT_TRUE(log.waitForCount(3, WaitMs));
    EXPECT_EQ(log.countOf(mbeNone), 3);
    ASSERT_EQ(log.fired.size(), 3);
    EXPECT_EQ(log.fired[0].values, (QVector<quint16>{7, 70}));
    EXPECT_EQ(log.fired[1].address, 140);
    EXPECT_EQ(log.fired[2].slaveId, 17);
    ASSERT_EQ(arrived.size(), 3);
    EXPECT_EQ(arrived[1].toHex(), "10008c00010200"
                                  "08")
        << "a multiple write of one register stays function 16";
    // This is a single write to unit 17, register 2020 (0x07e4), with -2 sent as the 16-bit
    // 0xfffe.
    EXPECT_EQ(arrived[2].toHex(), "0607e4fffe");
    EXPECT_EQ(sim->model().read(16, 130, 2), (QVector<quint16>{7, 70}));
    EXPECT_EQ(sim->model().value(16, 140), 8);
    EXPECT_EQ(sim->model().value(17, 2020), 0xFFFE);
    EXPECT_EQ(sim->model().value(16, 111), 0) << "defined but never fired";
}

// The silent peer with a 300 time-out lets reads wait. Twenty handles fired every 10 ms for 60
// ticks make 1200 fires, yet each handle merges with its own waiting twin, so the queue stays at
// 20 or fewer.
TEST(MbaxpQueueTest, TheQueueStaysSmallWhileTheHubIsSilent) {
    ScriptedPeer silent;
    TMbaxp control;
    PointAtLoopback(control, silent.port(), 300);
    ASSERT_TRUE(control.OpenConnection());
    ResultLog log(control);
    for (short handle = 1; handle <= 20; ++handle)
        control.ReadHoldingRegisters(handle, 16, 99 + 10 * handle, 10, 2500);

    // Twenty reads fired per tick for sixty ticks, ticks shortened to 10 ms: the poll outruns the
    // time-outs by far.
    int longest = 0;
    for (int tick = 0; tick < 60; ++tick) {
        for (short handle = 1; handle <= 20; ++handle)
            control.UpdateOnce(handle);
        longest = qMax(longest, control.QueueLength());
        WaitFor([] { return false; }, 10);
    }
    EXPECT_LE(longest, 20);
    EXPECT_GT(log.countOf(mbeTimeout), 0);

    // Closing empties the queue. Results can be fewer than fires because merged fires share one
    // result, and none can succeed.
    control.CloseConnection();
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(control.QueueLength(), 0);
    EXPECT_LE(log.count(), log.fired.size());
    EXPECT_EQ(log.countOf(mbeNone), 0);
}

// Writes do not merge. Of MaxQueuedWrites + 3 fires, one is in flight, MaxQueuedWrites wait, and
// the last two come back as mbeQueueFull.
TEST(MbaxpQueueTest, WritesPastTheLimitComeBackQueueFull) {
    ScriptedPeer silent;
    TMbaxp control;
    PointAtLoopback(control, silent.port(), 5000);
    ASSERT_TRUE(control.OpenConnection());
    ResultLog log(control);
    control.PresetSingleRegister(0, 16, 300, 1000);
    // One goes out, MaxQueuedWrites wait, the rest are refused.
    for (int i = 0; i < TMbaxp::MaxQueuedWrites + 3; ++i)
        control.UpdateOnce(0);
    EXPECT_EQ(control.QueueLength(), TMbaxp::MaxQueuedWrites);
    ASSERT_TRUE(log.waitForCount(2, WaitMs));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(log.count(), 2);
    EXPECT_EQ(log.countOf(mbeQueueFull), 2);
}

// UpdateEnable fires once inside the call and then keeps firing on its own. With no connection,
// each fire gets an mbeNotConnected result straight away.
TEST(MbaxpQueueTest, UpdateEnableFiresAtOnceThenRepeatsUntilDisabled) {
    TMbaxp control;
    ResultLog log(control);
    control.ReadHoldingRegisters(4, 16, 99, 6, 100);
    ASSERT_TRUE(control.UpdateEnable(4));
    EXPECT_EQ(log.fired.size(), 1);
    ASSERT_TRUE(WaitFor([&] { return log.fired.size() >= 4; }, WaitMs));

    // Each repetition takes the slot as it is defined at that moment.
    control.ReadHoldingRegisters(4, 16, 105, 6, 100);
    // The next repetition after the redefinition must carry address 105, not the 99 it started
    // with.
    const int before = log.fired.size();
    ASSERT_TRUE(WaitFor([&] { return log.fired.size() > before; }, WaitMs));
    EXPECT_EQ(log.fired.last().address, 105);

    // Once disabled, no fire comes in the 300 ms that follow. Every fire up to then has its
    // result, so fires and results are equal.
    EXPECT_TRUE(control.UpdateDisable(4));
    const int stopped = log.fired.size();
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(log.fired.size(), stopped);
    EXPECT_EQ(log.count(), stopped) << "each repetition got its result";
    EXPECT_FALSE(control.UpdateEnable(66)) << "a handle never defined";

    // Each request of the repetition says so, the first one too; one fired once does not.
    for (const MbaxpRequest &request : log.fired)
        EXPECT_TRUE(request.repeating);
    // A single fire of the same handle after the repetition is not marked as repeating.
    control.UpdateOnce(4);
    EXPECT_FALSE(log.fired.last().repeating);
}
