// Writes fired just before the control goes (the program writes the unit name as its window closes)
// still reach the hub, whether the link was idle or busy with the poll.
#include "HubMap.h"
#include "HubSimServer.h"
#include "ModbusTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <mutex>

namespace {

constexpr int WaitMs = 3000;

void FireUnitName(TMbaxp &control, const QString &name) {
    control.PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName,
                                    1000);
    for (short i = 0; i < Hub::Qty_UnitName; ++i)
        control.SetRegister(Hub::Handle_Write, i, static_cast<short>(name.at(i).unicode()));
    control.UpdateOnce(Hub::Handle_Write);
}

QString UnitName(HubModel &hub) {
    QString name;
    for (quint16 unit : hub.read(Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName))
        name += QChar(unit);
    return name;
}

} // namespace

TEST(MbaxpClosingTest, WritesFiredJustBeforeTheControlGoesReachTheHubOverTcp) {
    for (const bool busy : {false, true}) {
        HubSimOptions options;
        options.tcpPort = 0;
        options.replyDelayMs = 50;
        HubSimServer sim(options);
        QString error;
        ASSERT_TRUE(sim.start(&error)) << error;
        auto control = std::make_unique<TMbaxp>();
        PointAtLoopback(*control, sim.tcpPort());
        ASSERT_TRUE(control->OpenConnection());
        if (busy) {
            for (short handle = 1; handle <= 5; ++handle) {
                control->ReadHoldingRegisters(handle, Hub::UnitHub, 99, 10, 2500);
                control->UpdateOnce(handle);
            }
        }
        FireUnitName(*control, "CLOSING UNIT   ");
        control->PresetSingleRegister(Hub::Handle_Write, Hub::UnitPort(1), Hub::Addr_PortSettings + 1, 100);
        control->SetRegister(Hub::Handle_Write, 0, 12);
        control->UpdateOnce(Hub::Handle_Write);
        control.reset();
        TMbaxp::WaitForClosingLinks();

        EXPECT_TRUE(WaitFor([&] { return UnitName(sim.model()) == "CLOSING UNIT   "; }, WaitMs))
            << "busy " << busy;
        EXPECT_TRUE(WaitFor(
            [&] { return sim.model().value(Hub::UnitPort(1), Hub::Addr_PortSettings + 1) == 12; }, WaitMs))
            << "busy " << busy;
    }
}

// A hub that takes one request at a time off its connection, answering each after 30 ms. The writes waiting
// at a close go back to back, and the control lets go of the connection only once every one of them has
// been answered: a hub's stack that is reset while requests still wait unread may drop them.
TEST(MbaxpClosingTest, AClosingOverTcpHoldsTheConnectionUntilEveryWriteIsAnswered) {
    std::atomic<bool> closedBeforeLastReply{false};
    std::mutex guard;
    QList<QByteArray> arrived;
    const auto arrivedSoFar = [&] {
        std::lock_guard<std::mutex> lock(guard);
        return arrived;
    };
    ThreadedPeer peer([&](ThreadedPeer &self, int fd) {
        QByteArray frame;
        while (self.readFrame(fd, &frame, 3000)) {
            {
                std::lock_guard<std::mutex> lock(guard);
                arrived.append(frame.mid(7));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pollfd entry = {fd, POLLRDHUP, 0};
            if (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLRDHUP))
                closedBeforeLastReply = true;
            QByteArray reply = frame.left(7);
            reply[5] = 6;
            reply.append(frame.mid(7, 5));
            if (!self.sendAll(fd, reply))
                break;
        }
    });
    auto control = std::make_unique<TMbaxp>();
    PointAtLoopback(*control, peer.port());
    ASSERT_TRUE(control->OpenConnection());
    control->ReadHoldingRegisters(1, 16, 99, 10, 2500);
    control->UpdateOnce(1);
    for (short value = 1; value <= 3; ++value)
        FireWrite(*control, value);
    QElapsedTimer clock;
    clock.start();
    control.reset();
    TMbaxp::WaitForClosingLinks();
    EXPECT_LT(clock.elapsed(), 3000 + 1000);
    ASSERT_TRUE(WaitFor([&] { return arrivedSoFar().size() >= 4; }, WaitMs))
        << arrivedSoFar().size() << " requests arrived";
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_FALSE(closedBeforeLastReply);
    const QList<QByteArray> expected = {QByteArray::fromHex("030063000a"), QByteArray::fromHex("0600820001"),
                                        QByteArray::fromHex("0600820002"), QByteArray::fromHex("0600820003")};
    EXPECT_EQ(arrivedSoFar(), expected);
}

TEST(MbaxpClosingTest, ASilentHubHoldsUpAClosingOverTcpOnlyWithinItsBound) {
    ScriptedPeer silent;
    auto control = std::make_unique<TMbaxp>();
    PointAtLoopback(*control, silent.port(), 5000);
    ASSERT_TRUE(control->OpenConnection());
    for (short i = 0; i < 10; ++i)
        FireWrite(*control, i);
    QElapsedTimer clock;
    clock.start();
    control.reset();
    TMbaxp::WaitForClosingLinks();
    EXPECT_GE(clock.elapsed(), 3000 - 100);
    EXPECT_LT(clock.elapsed(), 3000 + 1000) << "unbounded, ten writes would wait 5 s each";
    EXPECT_TRUE(WaitFor([&] { return silent.requests() == 10; }, WaitMs)) << "all sent, back to back";
}

// A hub that answers each request 600 ms after it came. The writes waiting at a close go back to back and
// their replies are awaited with the event loop running, whether another open ("Apply to Port") or the
// control's end closes the link; another open connects only once the last of them is answered.
TEST(MbaxpClosingTest, AClosingOverTcpAwaitsItsRepliesWhileTheEventLoopRuns) {
    constexpr int AnswerMs = 600;
    for (const bool reopen : {true, false}) {
        const char *closing = reopen ? "another open" : "the control goes";
        SCOPED_TRACE(closing);
        std::mutex guard;
        QStringList seen; // "<connection>: <pdu in hex>"
        QElapsedTimer peerClock;
        peerClock.start();
        std::atomic<qint64> lastReplyMs{-1};
        std::atomic<qint64> secondConnectionMs{-1};
        ThreadedPeer peer([&](ThreadedPeer &self, int fd) {
            const int connection = self.connections();
            if (connection == 2)
                secondConnectionMs = peerClock.elapsed();
            QByteArray frame;
            while (self.readFrame(fd, &frame, 5000)) {
                {
                    std::lock_guard<std::mutex> lock(guard);
                    seen.append(QString::number(connection) + ": " +
                                QString::fromLatin1(frame.mid(7).toHex()));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(AnswerMs));
                if (!self.sendAll(fd, TcpAnswer(frame)))
                    break;
                lastReplyMs = peerClock.elapsed();
            }
        });
        auto control = std::make_unique<TMbaxp>();
        ResultLog log(*control);
        PointAtLoopback(*control, peer.port());
        ASSERT_TRUE(control->OpenConnection());
        control->ReadHoldingRegisters(1, 16, 99, 1, 2500);
        control->UpdateOnce(1);
        for (short value = 1; value <= 3; ++value)
            FireWrite(*control, value);

        qint64 lastReplyBeforeOpenMs = -1;
        const ClosingFigures closed = MeasureClosing(closing, [&] {
            if (reopen) {
                EXPECT_TRUE(control->OpenConnection());
                lastReplyBeforeOpenMs = lastReplyMs;
            } else {
                control.reset();
                TMbaxp::WaitForClosingLinks();
            }
        });
        EXPECT_LT(closed.largestLoopGapMs, AnswerMs / 2)
            << "a wait for a reply would stop the loop that long";
        EXPECT_GE(closed.tookMs, 4 * AnswerMs - 100) << "every reply was awaited";
        EXPECT_LT(closed.tookMs, 3000 + 1000);

        QStringList expected = {"1: 0300630001", "1: 0600820001", "1: 0600820002", "1: 0600820003"};
        if (reopen) {
            control->ReadHoldingRegisters(2, 16, 199, 1, 2500);
            control->UpdateOnce(2);
            ASSERT_TRUE(WaitFor([&] { return log.countOf(mbeNone) == 1; }, WaitMs));
            expected.append("2: 0300c70001");
            EXPECT_GE(secondConnectionMs, lastReplyBeforeOpenMs) << "connected after the last reply";
        }
        std::lock_guard<std::mutex> lock(guard);
        EXPECT_EQ(seen, expected);
    }
}

// The link reopens while the hub's backlog is full, so the connection is made only when the system tries
// again, about a second later. A write fired meanwhile waits for the connection; the control goes before it
// is made, and the write still reaches the hub once it is, within the closing bound.
TEST(MbaxpClosingTest, AWriteFiredWhileTheConnectionIsBeingMadeGoesOutWhenItIsMade) {
    std::atomic<int> written{-1};
    ThreadedPeer hub(
        [&](ThreadedPeer &self, int fd) {
            QByteArray request;
            while (self.readFrame(fd, &request, 5000)) {
                if (request.at(7) == 0x06)
                    written = WordAt(request, 10);
                self.sendAll(fd, TcpAnswer(request));
            }
        },
        ThreadedPeer::Opening::Refusing);
    auto control = std::make_unique<TMbaxp>();
    PointAtLoopback(*control, hub.port(), 5000);
    ASSERT_FALSE(control->OpenConnection());
    QElapsedTimer sinceAttempt;
    sinceAttempt.start();
    hub.Hold();
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, hub.port());
    ASSERT_TRUE(filler.waitForConnected(WaitMs));

    // The next tick reopens the link; the user's write comes while the connection is being made.
    WaitFor([] { return false; }, TMbaxp::ReconnectIntervalMs - static_cast<int>(sinceAttempt.elapsed()));
    control->ReadHoldingRegisters(1, 16, 99, 1, 2500);
    control->UpdateOnce(1);
    FireWrite(*control, 77);
    QTimer::singleShot(200, [&] {
        hub.Open();
        filler.abort();
    });
    QElapsedTimer clock;
    clock.start();
    control.reset();
    TMbaxp::WaitForClosingLinks();
    std::cout << "[  figures ] the closing took " << clock.elapsed() << " ms" << std::endl;
    EXPECT_TRUE(WaitFor([&] { return written == 77; }, 1000)) << "written " << written;
    EXPECT_LT(clock.elapsed(), 3000 + 500);
}
