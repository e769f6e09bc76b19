// How soon the control reopens a link whose peer has come back: on the first request of the poll after a
// failed attempt, even when the poll's timer fires a little early.
#include "ModbusTestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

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
