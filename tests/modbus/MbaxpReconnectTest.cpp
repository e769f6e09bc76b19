// How soon and how often the control reopens a TCP/IP link: on the first request of the poll after a
// failed attempt, even when the poll's timer fires a little early; the requests of the tick that reopens
// it wait for the connection and go out as soon as it is made; and a peer that takes every connection
// and resets it at once is tried no more than once a second.
#include "ModbusTestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>

TEST(MbaxpReconnectTest, APeerThatComesBackIsReopenedByTheNextTickOfAOneSecondPoll) {
    // Held from the start, so nobody else takes the port before the peer listens on it.
    const ReservedLoopbackPort held;
    const quint16 port = held.Port();
    TMbaxp control;
    PointAtLoopback(control, port, 1000);
    ResultLog log(control);
    ASSERT_FALSE(control.OpenConnection()) << "nobody listens yet";
    QElapsedTimer sinceAttempt;
    sinceAttempt.start();

    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, port));
    control.ReadHoldingRegisters(1, 16, 99, 6, 2500);
    // Ticks of a one-second timer, the way a coarse timer may fire them: a little early.
    for (const int tickMs : {960, 1960}) {
        WaitFor([] { return false; }, tickMs - static_cast<int>(sinceAttempt.elapsed()));
        control.UpdateOnce(1);
        // Up to half a second for the connect, and still well before the next tick.
        if (WaitFor([&] { return control.IsOpen(); }, 500))
            break;
    }
    EXPECT_TRUE(control.IsOpen());
    EXPECT_LT(sinceAttempt.elapsed(), 1500) << "reopened by the first tick after the failed attempt";
}

// The hub comes up while the link is down. The tick that reopens the link fires the poll's reads and a
// user's write while the connection is being made: none of them is answered "not connected", and the hub
// hears the first of them as soon as it has taken the connection.
TEST(MbaxpReconnectTest, TheRequestsOfTheTickThatReopensTheLinkGoOutAsSoonAsItIsMade) {
    std::atomic<qint64> firstRequestAfterUs{-1};
    ThreadedPeer hub(AnsweringAndTimingTheFirstRequest(firstRequestAfterUs, 5000),
                     ThreadedPeer::Opening::Refusing);
    TMbaxp control;
    PointAtLoopback(control, hub.port(), 1000);
    ResultLog log(control);
    ASSERT_FALSE(control.OpenConnection()) << "refused: the hub is not up yet";
    QElapsedTimer sinceAttempt;
    sinceAttempt.start();
    hub.Open();

    WaitFor([] { return false; }, 1000 - static_cast<int>(sinceAttempt.elapsed()));
    constexpr int Reads = 17;
    for (short handle = 1; handle <= Reads; ++handle) {
        control.ReadHoldingRegisters(handle, 16, 100 + handle, 1, 2500);
        control.UpdateOnce(handle);
    }
    FireWrite(control, 5);
    ASSERT_TRUE(log.waitForCount(Reads + 1, 5000)) << log.count() << " results";
    WaitFor([] { return false; }, 50);

    std::cout << "[  figures ] the hub heard the first request " << firstRequestAfterUs / 1000.0
              << " ms after taking the connection; " << log.countOf(mbeNotConnected) << " of " << log.count()
              << " results were \"not connected\"" << std::endl;
    EXPECT_EQ(log.count(), Reads + 1);
    EXPECT_EQ(log.countOf(mbeNotConnected), 0);
    EXPECT_EQ(log.countOf(mbeNone), Reads + 1) << "the write too";
    for (short handle = 1; handle <= Reads; ++handle)
        EXPECT_EQ(control.Register(handle, 0), 100 + handle);
    ASSERT_GE(firstRequestAfterUs, 0) << "no request reached the hub";
    EXPECT_LT(firstRequestAfterUs / 1000, 500) << "not left for the next tick";
    EXPECT_EQ(hub.connections(), 1);
}

// Qt's socket, told of a connection reset before it has seen the connect complete, would connect again by
// itself, and again, as fast as the peer resets them. The link makes its connections itself, one per
// attempt, so the promise of one attempt a second holds whatever the socket does underneath.
TEST(MbaxpReconnectTest, APeerThatAcceptsAndResetsAtOnceIsTriedAtMostOnceASecond) {
    ThreadedPeer resetting([](ThreadedPeer &, int fd) {
        const linger reset = {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    });
    // The window has work of its own between two looks at the socket, so the reset is there before the
    // socket next looks at its connect.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(3); });
    busy.start(0);
    TMbaxp control;
    PointAtLoopback(control, resetting.port(), 1000);
    ResultLog log(control);
    control.OpenConnection();
    const int afterOpen = resetting.connections();
    control.ReadHoldingRegisters(1, 16, 99, 6, 2500);

    // A poll ten times faster than the window's, for a few seconds.
    constexpr int Seconds = 4;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { control.UpdateOnce(1); });
    poll.start(100);
    WaitFor([] { return false; }, Seconds * 1000);
    poll.stop();
    busy.stop();
    const int connections = resetting.connections() - afterOpen;

    std::cout << "[  figures ] " << connections << " connections in " << Seconds << " s after the open ("
              << afterOpen << " during it), " << log.countOf(mbeConnectionLost) << " connection-lost and "
              << log.countOf(mbeNotConnected) << " not-connected results" << std::endl;
    EXPECT_LE(afterOpen, 1);
    EXPECT_GE(connections, Seconds - 1) << "it does keep trying";
    EXPECT_LE(connections, Seconds + 2) << "one a second, and the open's own if it was taken late";
    EXPECT_EQ(log.countOf(mbeNone), 0);
}
