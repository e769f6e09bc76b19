// The simulator as the other tests run it, a child process beside tests that run side by side: it listens
// on a port the system picks and says which, and while it is down that port stays held for its return, so
// nobody else can take it in between.
#include "TestSupport.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 10000;

// What a connection to the port comes to: connected, or the socket's error.
QAbstractSocket::SocketError connectTo(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    WaitFor(
        [&] {
            return socket.state() != QAbstractSocket::HostLookupState &&
                   socket.state() != QAbstractSocket::ConnectingState;
        },
        WaitMs);
    return socket.state() == QAbstractSocket::ConnectedState ? QAbstractSocket::UnknownSocketError
                                                             : socket.error();
}

// Whether a socket that shares no address can bind the port, as any other program's could.
bool othersCanBind(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

TEST(HubSimProcessTest, ListensWhereItSaysAndComesBackThereWithThePortHeldMeanwhile) {
    HubSimProcess sim({"--tcp", "0", "--lifetime", "120"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    ASSERT_NE(port, 0) << sim.Output();
    EXPECT_EQ(connectTo(port), QAbstractSocket::UnknownSocketError) << "connected";

    sim.Kill();
    EXPECT_EQ(connectTo(port), QAbstractSocket::ConnectionRefusedError);
    EXPECT_FALSE(othersCanBind(port)) << "the port is held while the simulator is down";

    ASSERT_TRUE(sim.Start()) << sim.Output();
    EXPECT_EQ(sim.TcpPort(), port);
    EXPECT_EQ(connectTo(port), QAbstractSocket::UnknownSocketError) << "connected";
}

TEST(HubSimProcessTest, AReservedPortRefusesAtOnceAndNobodyElseGetsIt) {
    const ReservedLoopbackPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    EXPECT_EQ(connectTo(refusing.Port()), QAbstractSocket::ConnectionRefusedError);
    EXPECT_FALSE(othersCanBind(refusing.Port()));
}
