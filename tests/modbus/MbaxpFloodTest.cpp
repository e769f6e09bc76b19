// A TCP peer that floods the control with well-formed replies nobody asked for, from a thread of its
// own: the event loop keeps answering, the control drops the connection after a few frames, reports it
// once and reconnects as for a lost peer, and a close during the flood keeps its bound.
#include "ModbusTestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

#include <sys/resource.h>

namespace {

constexpr int MegaByte = 1 << 20;

// Read replies of ten registers, each with a transaction id the control never used.
QByteArray FloodFrames(quint16 usedId, int bytes) {
    QByteArray pdu = QByteArray::fromHex("0314");
    pdu.append(QByteArray(20, '\x11'));
    const quint16 strangerId = usedId ^ 0x8000;
    QByteArray frame;
    frame.append(static_cast<char>(strangerId >> 8));
    frame.append(static_cast<char>(strangerId & 0xFF));
    frame.append(QByteArray::fromHex("0000"));
    frame.append(static_cast<char>(0));
    frame.append(static_cast<char>(pdu.size() + 1));
    frame.append(static_cast<char>(16));
    frame.append(pdu);
    return frame.repeated(bytes / frame.size());
}

struct Flood {
    int bytes;
    int bytesPerSecond;   // 0: as fast as the socket takes them
    bool onWrite = false; // reads are answered, and the first write brings the flood
};

// Answers the first request of each connection with the flood (or the first write, the reads before it
// answered as a hub would), then waits for the control to close.
class FloodingPeer {
public:
    explicit FloodingPeer(Flood flood)
        : peer([this, flood](ThreadedPeer &self, int fd) { serve(self, fd, flood); }) {}
    quint16 port() const { return peer.port(); }
    int connections() const { return peer.connections(); }
    int closedByControl() const { return closes; }
    qint64 firstCloseMs() const { return firstClose; }

private:
    void serve(ThreadedPeer &self, int fd, const Flood &flood) {
        QByteArray request;
        for (;;) {
            if (!self.readFrame(fd, &request, 10000))
                return;
            if (!flood.onWrite || request.at(7) != 0x03)
                break;
            self.sendAll(fd, TcpAnswer(request));
        }
        const quint16 usedId = static_cast<quint16>(WordAt(request, 0));
        const QByteArray frames = FloodFrames(usedId, flood.bytes);
        QElapsedTimer clock;
        clock.start();
        constexpr int Chunk = 64 * 1024;
        for (qsizetype at = 0; at < frames.size(); at += Chunk) {
            if (!self.sendAll(fd, frames.mid(at, Chunk)))
                break;
            if (flood.bytesPerSecond > 0) {
                const qint64 due = (at + Chunk) * 1000 / flood.bytesPerSecond;
                while (clock.elapsed() < due && !self.stopped())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (self.waitForClose(fd, 60000)) {
            if (closes++ == 0)
                firstClose = clock.elapsed();
        }
    }

    std::atomic<int> closes{0};
    std::atomic<qint64> firstClose{-1};
    ThreadedPeer peer;
};

qint64 ThreadCpuMs() {
    rusage usage = {};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace

TEST(MbaxpFloodTest, AFloodOfUnaskedRepliesIsCutOffAndTheWindowKeepsAnswering) {
    struct Case {
        const char *name;
        Flood flood;
    };
    const Case cases[] = {
        {"4 MB at once", {4 * MegaByte, 0}},
        {"4 MB/s", {8 * MegaByte, 4 * MegaByte}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FloodingPeer peer(c.flood);
        TMbaxp control;
        ResultLog log(control);
        PointAtLoopback(control, peer.port());
        ASSERT_TRUE(control.OpenConnection());
        control.ReadHoldingRegisters(1, 16, 99, 10, 2500);

        // The flood starts on the first request and piles up while the window is busy for a moment; then
        // a poll ten times a second for three seconds, the event loop watched throughout.
        const qint64 cpuBefore = ThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        control.UpdateOnce(1);
        QThread::msleep(300);
        LoopWatch watch;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] { control.UpdateOnce(1); });
        poll.start(100);
        WaitFor([] { return false; }, 3000);
        poll.stop();
        WaitFor([] { return false; }, 200);
        const qint64 cpuMs = ThreadCpuMs() - cpuBefore;

        std::cout << "[  figures ] " << c.name << ": largest event-loop gap " << watch.largestGapMs()
                  << " ms, main thread CPU " << cpuMs << " ms in " << clock.elapsed() << " ms, "
                  << peer.connections() << " connections, first closed by the control after "
                  << peer.firstCloseMs() << " ms, " << log.countOf(mbeConnectionLost)
                  << " connection-lost results" << std::endl;
        EXPECT_LT(watch.largestGapMs(), 100);
        EXPECT_GE(peer.closedByControl(), 1);
        EXPECT_GE(peer.firstCloseMs(), 0);
        EXPECT_LT(peer.firstCloseMs(), 1000);
        EXPECT_GE(peer.connections(), 2) << "reconnected as for a lost peer";
        EXPECT_GE(log.countOf(mbeConnectionLost), 1);
        EXPECT_LE(log.countOf(mbeConnectionLost), peer.connections()) << "each drop reported once";
        EXPECT_EQ(log.countOf(mbeNone), 0);
    }
}

TEST(MbaxpFloodTest, AClosingDuringAFloodKeepsItsBound) {
    struct Case {
        const char *name;
        bool onWrite;
    };
    for (const Case &c :
         {Case{"flood from the first request", false}, Case{"flood on the closing write", true}}) {
        SCOPED_TRACE(c.name);
        FloodingPeer peer({4 * MegaByte, 0, c.onWrite});
        auto control = std::make_unique<TMbaxp>();
        PointAtLoopback(*control, peer.port());
        ASSERT_TRUE(control->OpenConnection());
        control->ReadHoldingRegisters(1, 16, 99, 1, 2500);
        control->UpdateOnce(1);

        // The close is asked for 200 ms into the flood, as a signal to end the program would be; a write
        // is fired just before, as the window fires the unit name.
        QElapsedTimer clock;
        clock.start();
        qint64 askedAt = -1;
        qint64 doneAt = -1;
        QTimer::singleShot(200, [&] {
            askedAt = clock.elapsed();
            FireWrite(*control, 5);
            control.reset();
            TMbaxp::WaitForClosingLinks();
            doneAt = clock.elapsed();
        });
        ASSERT_TRUE(WaitFor([&] { return doneAt >= 0; }, 60000));
        std::cout << "[  figures ] " << c.name << ": close asked for at 200 ms ran at " << askedAt
                  << " ms and took " << doneAt - askedAt << " ms" << std::endl;
        EXPECT_LT(askedAt, 300);
        EXPECT_LT(doneAt - askedAt, 3000 + 500);
        if (c.onWrite) {
            EXPECT_TRUE(WaitFor([&] { return peer.closedByControl() == 1; }, 3000)) << "the write went out";
        }
    }
}

// A frame with the request's transaction id but another protocol than Modbus is no reply to it.
TEST(MbaxpFloodTest, AReplyWhoseProtocolIdIsNotZeroIsRefused) {
    ScriptedPeer peer([](const ModbusFrames::MbapHeader &header, const QByteArray &) {
        QByteArray frame = ScriptedPeer::Reply(header, QByteArray::fromHex("03020007"));
        frame[3] = 1;
        return frame;
    });
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, peer.port());
    ASSERT_TRUE(control.OpenConnection());
    control.ReadHoldingRegisters(1, 16, 99, 1, 2500);
    control.UpdateOnce(1);
    ASSERT_TRUE(log.waitForCount(1, 5000));
    EXPECT_EQ(log.results[0].error, mbeMalformedReply);
}
