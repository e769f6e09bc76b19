// The control against the hubsim program over Modbus RTU through a socat pty pair, the COM number
// mapped to the pty by a fake device tree: reads and writes, a dead simulator, a silent one.
#include "HubMap.h"
#include "RtuTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {

constexpr int WaitMs = 5000;

// hubsim on the far end of the pty pair. It is asked to stop, so it lets go of the device properly.
class RtuSimulator {
public:
    RtuSimulator(const QString &device, const QStringList &extra) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(HUBSIM_PATH), QStringList{"--rtu", device, "--lifetime", "120"} + extra);
    }
    ~RtuSimulator() {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    bool Ready() {
        return WaitFor(
                   [this] {
                       output += process.readAll();
                       return output.contains("hubsim rtu") || process.state() == QProcess::NotRunning;
                   },
                   WaitMs) &&
               process.state() == QProcess::Running;
    }
    QByteArray output;

private:
    QProcess process;
};

// The poll's four allocation reads (handles 47 to 50, from register 699 on, 70 apart), polled every 250 ms
// for the given time. `onTaken` hears the first register of each good result that held another read's.
struct AllocationPoll {
    int good = 0;
    int taken = 0; // good results that held another read's registers
};

AllocationPoll PollTheAllocationReads(TMbaxp &control, int forMs,
                                      const std::function<void(int heldAddress)> &onTaken = {}) {
    const short handles[] = {47, 48, 49, 50};
    for (int i = 0; i < 4; ++i)
        control.ReadHoldingRegisters(handles[i], Hub::UnitHub, 699 + 70 * i, 66, 2500);
    AllocationPoll counts;
    QObject counting; // the count ends with this function, the control does not
    QObject::connect(&control, &TMbaxp::ResultOk, &counting, [&](short handle) {
        ++counts.good;
        const int held = control.Register(handle, 0);
        if (held == 699 + 70 * (handle - 47))
            return;
        ++counts.taken;
        if (onTaken)
            onTaken(held);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (short handle : handles)
            control.UpdateOnce(handle);
    });
    poll.start(250);
    for (short handle : handles)
        control.UpdateOnce(handle);
    WaitFor([] { return false; }, forMs);
    return counts;
}

class MbaxpRtuTest : public RtuLineFixture {
protected:
    void TearDown() override {
        CloseAndForget(); // before the simulator stops
        sim.reset();
        RtuLineFixture::TearDown();
    }

    void StartSimulator(const QStringList &extra = {}) {
        sim = std::make_unique<RtuSimulator>(pty->b, extra);
        ASSERT_TRUE(sim->Ready()) << sim->output.constData();
    }

    std::unique_ptr<RtuSimulator> sim;
};

} // namespace

TEST_F(MbaxpRtuTest, ReadsAndWritesLandInTheSimulator) {
    StartSimulator();
    Open();
    EXPECT_EQ(control->findChild<QLabel *>()->text(),
              QString("COM%1 (%2) - port open").arg(comPort).arg(dir.filePath("dev/ttyUSB0")));

    control->PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitPort(3), Hub::Addr_UserControl, 5, 100);
    const short sendBlock[5] = {0, 4, 2, 16, 3};
    for (short i = 0; i < 5; ++i)
        control->SetRegister(Hub::Handle_Write, i, sendBlock[i]);
    control->UpdateOnce(Hub::Handle_Write);
    const short handle = Hub::PortHandle(Hub::Handle_UserControl, 3);
    control->ReadHoldingRegisters(handle, Hub::UnitPort(3), Hub::Addr_UserControl, Hub::Qty_UserControl,
                                  2500);
    control->UpdateOnce(handle);
    control->ReadHoldingRegisters(Hub::Handle_UnitInfo, Hub::UnitHub, Hub::Addr_UnitInfo, Hub::Qty_UnitInfo,
                                  2500);
    control->UpdateOnce(Hub::Handle_UnitInfo);

    ASSERT_TRUE(log->waitForCount(3, WaitMs));
    EXPECT_EQ(log->countOf(mbeNone), 3);
    for (short i = 0; i < 5; ++i)
        EXPECT_EQ(control->Register(handle, i), sendBlock[i]) << i;
    EXPECT_EQ(control->Register(Hub::Handle_UnitInfo, 3), 23);
}

// Writes fired while the line is busy, then the control is closed: by the control going (shutdown) or
// by another open ("Apply to Port"). Each of them reaches the simulator, in the order fired.
TEST_F(MbaxpRtuTest, EveryWriteFiredBeforeAClosingIsSentInOrder) {
    StartSimulator({"--delay", "50"});
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "another open" : "the control goes");
        Open();
        control->ReadHoldingRegisters(Hub::Handle_UnitInfo, Hub::UnitHub, Hub::Addr_UnitInfo,
                                      Hub::Qty_UnitInfo, 2500);
        control->UpdateOnce(Hub::Handle_UnitInfo);
        const short base = reopen ? 20 : 10;
        for (short i = 0; i < 3; ++i) {
            control->PresetSingleRegister(Hub::Handle_Write, Hub::UnitPort(1), Hub::Addr_PortSettings + 1 + i,
                                          100);
            control->SetRegister(Hub::Handle_Write, 0, static_cast<short>(base + i));
            control->UpdateOnce(Hub::Handle_Write);
        }
        // The same register three times: the last value fired is the one that stays.
        for (short value : {1, 2, 3}) {
            control->PresetSingleRegister(Hub::Handle_Write, Hub::UnitPort(1), Hub::Addr_PortSettings + 4,
                                          100);
            control->SetRegister(Hub::Handle_Write, 0, static_cast<short>(base + value));
            control->UpdateOnce(Hub::Handle_Write);
        }
        if (reopen)
            ASSERT_TRUE(control->OpenConnection());
        else
            Open();

        const short readBack = 9;
        control->ReadHoldingRegisters(readBack, Hub::UnitPort(1), Hub::Addr_PortSettings + 1, 4, 2500);
        control->UpdateOnce(readBack);
        ASSERT_TRUE(WaitFor([&] { return log->countOf(mbeNone) >= 1; }, WaitMs));
        const short expected[4] = {base, static_cast<short>(base + 1), static_cast<short>(base + 2),
                                   static_cast<short>(base + 3)};
        for (short i = 0; i < 4; ++i)
            EXPECT_EQ(control->Register(readBack, i), expected[i]) << i;
        control.reset();
    }
}

TEST_F(MbaxpRtuTest, ADeadLineHoldsUpAClosingOnlyWithinItsBound) {
    Open(); // nobody on the far end
    for (short i = 0; i < 10; ++i) {
        control->PresetSingleRegister(Hub::Handle_Write, Hub::UnitPort(1), Hub::Addr_PortSettings + 1, 100);
        control->SetRegister(Hub::Handle_Write, 0, i);
        control->UpdateOnce(Hub::Handle_Write);
    }
    QElapsedTimer clock;
    clock.start();
    control.reset();
    EXPECT_LT(clock.elapsed(), TMbaxp::DefaultRtuTimeoutMs / 2) << "the writes go out on the event loop";
    TMbaxp::WaitForClosingLinks();
    EXPECT_GE(clock.elapsed(), TMbaxp::DefaultRtuTimeoutMs - 100) << "the first write waited for its reply";
    EXPECT_LT(clock.elapsed(), 3000 + 1000) << "unbounded, ten writes would wait 1 s each";
}

TEST_F(MbaxpRtuTest, ADeadSimulatorTimesOutAndARestartedOneAnswersWithoutReopening) {
    StartSimulator();
    Open();
    control->ReadHoldingRegisters(Hub::Handle_HubTime, Hub::UnitHub, Hub::Addr_HubTime, Hub::Qty_HubTime,
                                  1000);
    control->UpdateOnce(Hub::Handle_HubTime);
    ASSERT_TRUE(log->waitForCount(1, WaitMs));
    ASSERT_EQ(log->results[0].error, mbeNone);

    sim.reset();
    control->UpdateOnce(Hub::Handle_HubTime);
    ASSERT_TRUE(log->waitForCount(2, TMbaxp::DefaultRtuTimeoutMs + 1000));
    EXPECT_EQ(log->results[1].error, mbeTimeout);

    StartSimulator();
    EXPECT_TRUE(WaitFor(
        [&] {
            control->UpdateOnce(Hub::Handle_HubTime);
            WaitFor([] { return false; }, 100);
            return log->countOf(mbeNone) > 1;
        },
        WaitMs));
}

TEST_F(MbaxpRtuTest, AMinuteOfPollingASilentHubKeepsTheQueueSmall) {
    StartSimulator({"--drop", "1"});
    Open();
    const short handles[] = {17, 18, 19, 20, 1, 2, 5, 9, 10, 27, 28, 29, 30, 47, 48, 49, 50};
    for (short handle : handles)
        control->ReadHoldingRegisters(handle, Hub::UnitHub, 99 + handle, 10, 2500);

    // Sixty poll cycles with the second shortened to 20 ms.
    int longest = 0;
    for (int tick = 0; tick < 60; ++tick) {
        for (short handle : handles)
            control->UpdateOnce(handle);
        longest = qMax(longest, control->QueueLength());
        WaitFor([] { return false; }, 20);
    }
    EXPECT_LE(longest, 17);
    EXPECT_EQ(log->countOf(mbeNone), 0);
    EXPECT_EQ(log->count(), log->countOf(mbeTimeout)) << "a silent unit is a time-out, nothing else";
    EXPECT_TRUE(control->IsOpen());
}

TEST_F(MbaxpRtuTest, AnAdapterThatVanishesFailsRequestsAndIsLookedForAgain) {
    StartSimulator();
    Open();
    control->ReadHoldingRegisters(Hub::Handle_HubTime, Hub::UnitHub, Hub::Addr_HubTime, Hub::Qty_HubTime,
                                  1000);
    control->UpdateOnce(Hub::Handle_HubTime);
    ASSERT_TRUE(log->waitForCount(1, WaitMs));
    ASSERT_EQ(log->results[0].error, mbeNone);

    // The pty pair goes the way an unplugged USB adapter goes: the device and its node disappear.
    sim.reset();
    pty->Stop();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i) {
        control->UpdateOnce(Hub::Handle_HubTime);
        WaitFor([] { return false; }, 100);
    }
    ASSERT_TRUE(log->waitForCount(21, TMbaxp::DefaultRtuTimeoutMs + 1000));
    EXPECT_EQ(log->countOf(mbeNone), 1);
    EXPECT_LE(control->QueueLength(), 1);
    EXPECT_FALSE(control->IsOpen());
    EXPECT_TRUE(control->findChild<QLabel *>()->text().contains("retrying"));
}

TEST_F(MbaxpRtuTest, AWriteFiredJustBeforeTheControlGoesReachesTheHub) {
    StartSimulator({"--delay", "20"});
    const short nameHandle = 10;
    for (const bool busy : {false, true}) {
        Open();
        if (busy) {
            control->ReadHoldingRegisters(1, Hub::UnitHub, 99, 108, 2500);
            control->UpdateOnce(1);
            WaitFor([] { return false; }, 10);
        }
        const QString name = busy ? "BUSY AT CLOSE  " : "IDLE AT CLOSE  ";
        control->PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_UnitName,
                                         Hub::Qty_UnitName, 1000);
        for (short i = 0; i < Hub::Qty_UnitName; ++i)
            control->SetRegister(Hub::Handle_Write, i, static_cast<short>(name.at(i).unicode()));
        control->UpdateOnce(Hub::Handle_Write);
        log.reset();
        control.reset();

        WaitFor([] { return false; }, 200);
        Open();
        control->ReadHoldingRegisters(nameHandle, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName, 2500);
        control->UpdateOnce(nameHandle);
        ASSERT_TRUE(log->waitForCount(1, WaitMs));
        ASSERT_EQ(log->results[0].error, mbeNone);
        QString stored;
        for (short i = 0; i < Hub::Qty_UnitName; ++i)
            stored += QChar(static_cast<ushort>(control->Register(nameHandle, i)));
        EXPECT_EQ(stored, name) << "busy " << busy;
        log.reset();
        control.reset();
    }
}

TEST_F(MbaxpRtuTest, AReplyThatComesAfterItsTimeOutIsNotTakenForTheNextOne) {
    // The first request's reply comes 150 ms after its time-out, when the next request would already be
    // out and waiting for its own, slower reply; a serial reply carries nothing that says which request
    // it answers.
    struct Case {
        const char *name;
        short firstQuantity; // the same as the second read's, or another
    };
    for (const Case &c : {Case{"same length", 66}, Case{"other length", 31}}) {
        ScriptedRtuUnit unit(pty->b, {TMbaxp::DefaultRtuTimeoutMs + 150, 300});
        ASSERT_TRUE(unit.Open());
        Open();
        control->ReadHoldingRegisters(47, Hub::UnitHub, 699, c.firstQuantity, 2500);
        control->UpdateOnce(47);
        control->ReadHoldingRegisters(48, Hub::UnitHub, 769, 66, 2500);
        control->UpdateOnce(48);

        ASSERT_TRUE(log->waitForCount(2, WaitMs)) << c.name;
        EXPECT_EQ(log->results[0].handle, 47) << c.name;
        EXPECT_EQ(log->results[0].error, mbeTimeout) << c.name;
        EXPECT_EQ(log->results[1].handle, 48) << c.name;
        ASSERT_EQ(log->results[1].error, mbeNone) << c.name;
        EXPECT_EQ(control->Register(48, 0), 769) << c.name << ": the second read got its own registers";
        EXPECT_EQ(control->Register(48, 65), 834) << c.name;
        log.reset();
        control.reset();
    }
}

// The poll's four allocation reads: unit 16, 66 registers each, 70 registers apart, so every reply has the
// same unit, function and length. The unit answers every read of 699 late and the others after 40 ms, so
// that a read is nearly always waiting on the line. No reply may be taken for another read's.
TEST_F(MbaxpRtuTest, ALateReplyIsNeverTakenForAnotherReadOfTheSameShape) {
    for (const int lateMs : {1150, 1550, 1700, 2500}) {
        SCOPED_TRACE(lateMs);
        ScriptedRtuUnit unit(pty->b, [lateMs](const QByteArray &request, int) {
            return ScriptedRtuUnit::Answer{AddressOf(request) == 699 ? lateMs : 40, ReadReply(request)};
        });
        ASSERT_TRUE(unit.Open());
        Open();
        const AllocationPoll polled = PollTheAllocationReads(*control, lateMs + 3000);

        std::cout << "[  figures ] reply " << lateMs << " ms late: " << polled.taken << " of " << polled.good
                  << " good results held another read's registers" << std::endl;
        EXPECT_EQ(polled.taken, 0);
        EXPECT_GT(polled.good, 0) << "the other reads still get through";
        for (const ResultLog::Result &result : log->results) {
            if (result.handle == 47) {
                EXPECT_EQ(result.error, mbeTimeout);
            }
        }
        log.reset();
        control.reset();
    }
}

// A unit that sends each reply twice, the copy 8, 20 or 50 ms after it. A serial reply names no request,
// so the copy would pass for the reply to the next read of the same unit, function and length: such a read
// waits for the line to stay silent 60 ms after a good reply, and the copy is thrown away. A busy machine
// can hold the copy back (in the unit's thread, or in the relay between the ptys) until that read has
// gone; the unit cannot see when the copy reached the link, but it does see when the read came. A result
// that took a copy counts against the link when the first request after the reply came within the quiet.
TEST_F(MbaxpRtuTest, AReplySentTwiceIsNeverTakenForTheNextReadOfTheSameShape) {
    constexpr qint64 CopyQuietMs = 60;
    for (const int copyAfterMs : {8, 20, 50}) {
        SCOPED_TRACE(copyAfterMs);
        ScriptedRtuUnit unit(
            pty->b,
            [copyAfterMs](const QByteArray &request, int) {
                return ScriptedRtuUnit::Answer{20, ReadReply(request), copyAfterMs};
            },
            true);
        ASSERT_TRUE(unit.Open());
        Open();
        // A result holding another read's registers took a copy of the last reply the unit sent with them.
        QList<qint64> copiedRepliesAtMs;
        const AllocationPoll polled = PollTheAllocationReads(*control, 3000, [&](int heldAddress) {
            for (auto sent = unit.sent.crbegin(); sent != unit.sent.crend(); ++sent) {
                if (!sent->copy && WordAt(sent->bytes, 3) == heldAddress) {
                    copiedRepliesAtMs.append(sent->startedAtMs);
                    return;
                }
            }
            copiedRepliesAtMs.append(-CopyQuietMs); // no such reply: nothing excuses the result
        });
        CloseAndForget(); // every request it sent has come while the unit listens
        int takenInTheQuiet = 0;
        for (const qint64 replyAtMs : copiedRepliesAtMs) {
            const auto next =
                std::find_if(unit.arrivals.cbegin(), unit.arrivals.cend(),
                             [replyAtMs](const auto &arrival) { return arrival.atMs >= replyAtMs; });
            if (next == unit.arrivals.cend() || next->atMs - replyAtMs < CopyQuietMs)
                ++takenInTheQuiet;
        }

        std::cout << "[  figures ] copy " << copyAfterMs << " ms after the reply: " << polled.taken << " of "
                  << polled.good << " good results held another read's registers, "
                  << polled.taken - takenInTheQuiet << " of them after a quiet kept (not counted); "
                  << unit.collisions() << " requests went while the unit was still sending" << std::endl;
        EXPECT_EQ(takenInTheQuiet, 0);
        EXPECT_EQ(unit.collisions(), 0);
        EXPECT_GE(polled.good, 8) << "the poll still goes on";
    }
}

// After a good reply the line never falls silent again: the next read of the same shape waits for a
// silence that does not come only briefly, and still goes.
TEST_F(MbaxpRtuTest, ALineThatNeverFallsSilentAfterAReplyHoldsTheNextReadOnlyBriefly) {
    ScriptedRtuUnit *chattering = nullptr;
    ScriptedRtuUnit unit(pty->b, [&chattering](const QByteArray &request, int index) {
        if (index == 0)
            QTimer::singleShot(0, [&chattering] { chattering->Chatter(10); });
        return ScriptedRtuUnit::Answer{0, ReadReply(request)};
    });
    chattering = &unit;
    ASSERT_TRUE(unit.Open());
    Open();
    for (short i = 0; i < 2; ++i) {
        control->ReadHoldingRegisters(47 + i, Hub::UnitHub, 699 + 70 * i, 66, 2500);
        control->UpdateOnce(47 + i);
    }
    ASSERT_TRUE(WaitFor([&] { return unit.arrivals.size() == 2; }, 3000)) << "the second read never went";
    const qint64 heldMs = unit.arrivals[1].atMs - unit.sent[0].leftAtMs;
    std::cout << "[  figures ] the second read went " << heldMs << " ms after the first reply" << std::endl;
    EXPECT_LT(heldMs, 1000);
    ASSERT_TRUE(log->waitForCount(1, WaitMs));
    EXPECT_EQ(log->results[0].error, mbeNone);
}

// A reply that cannot be the answer to its request is reported as such when it comes, not as a time-out.
TEST_F(MbaxpRtuTest, AReplyThatFailsItsChecksumOrDoesNotFitIsMalformed) {
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &reply)> spoil;
    };
    const Case cases[] = {
        {"checksum",
         [](QByteArray reply) {
             return reply.replace(reply.size() - 1, 1, QByteArray(1, reply.back() ^ 0x5A));
         }},
        {"another unit",
         [](const QByteArray &reply) { return ModbusFrames::RtuFrame(17, reply.mid(1, reply.size() - 3)); }},
        {"another function",
         [](const QByteArray &reply) {
             return ModbusFrames::RtuFrame(16, QByteArray::fromHex("04") + reply.mid(2, reply.size() - 4));
         }},
        {"byte count of one register less",
         [](const QByteArray &) { return ModbusFrames::RtuFrame(16, QByteArray::fromHex("03020001")); }},
        {"exception with a bad checksum",
         [](const QByteArray &) { return QByteArray::fromHex("1083020000"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRtuUnit unit(pty->b, [&c](const QByteArray &request, int) {
            return ScriptedRtuUnit::Answer{20, c.spoil(ReadReply(request))};
        });
        ASSERT_TRUE(unit.Open());
        Open();
        control->ReadHoldingRegisters(1, Hub::UnitHub, 99, 2, 2500);
        QElapsedTimer clock;
        clock.start();
        control->UpdateOnce(1);
        ASSERT_TRUE(log->waitForCount(1, WaitMs));
        EXPECT_EQ(log->results[0].error, mbeMalformedReply);
        EXPECT_LT(clock.elapsed(), TMbaxp::DefaultRtuTimeoutMs) << "judged when it came";
        log.reset();
        control.reset();
    }
}

// The edge of the guarantee. A busy unit, which hears nothing while it holds a reply, answers every read
// of 699 2.9, 2.95 or 2.98 s after it came: just inside the 1 s time-out and the 2 s quiet wait after it.
// Three other reads of the same unit, function and length are polled meanwhile. The time-out and the
// quiet are measured exactly, so no request goes while the late reply is held and none takes it.
TEST_F(MbaxpRtuTest, AReplyLateByJustUnderTheTimeOutAndTheQuietIsNeverTaken) {
    const int lateMs[] = {2900, 2950, 2980};
    int lateReplies = 0;
    ScriptedRtuUnit unit(
        pty->b,
        [&](const QByteArray &request, int) {
            if (AddressOf(request) != 699)
                return ScriptedRtuUnit::Answer{40, ReadReply(request)};
            return ScriptedRtuUnit::Answer{lateMs[lateReplies++ % 3], ReadReply(request)};
        },
        true);
    ASSERT_TRUE(unit.Open());
    Open();
    const AllocationPoll polled = PollTheAllocationReads(*control, 25000);

    const int collided = unit.collisions();
    std::cout << "[  figures ] " << lateReplies << " replies 2.9 to 2.98 s late: " << polled.taken << " of "
              << polled.good << " good results held another read's registers; " << collided
              << " requests went while the unit held a reply" << std::endl;
    EXPECT_GE(lateReplies, 3);
    EXPECT_EQ(polled.taken, 0);
    EXPECT_EQ(collided, 0);
}
