// The simulator's Modbus TCP side over loopback: several masters at once, each answered on its own
// transaction ids, a stream that loses its framing closed, and the close-after fault.
#include "HubSimServer.h"
#include "ModbusFrames.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int WaitMs = 3000;

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// SetUp sets port 0 so the system picks one; a test may change options further before calling
// Start, which builds and starts the server from them.
class HubSimTcpTest : public ::testing::Test {
protected:
    void SetUp() override { options.tcpPort = 0; }

    void Start() {
        server = std::make_unique<HubSimServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error;
    }

    // tcpPort gives the port the server is bound to; a failed connect is only an expectation, so
    // the socket is returned either way.
    std::unique_ptr<QTcpSocket> Connect() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->tcpPort());
        EXPECT_TRUE(WaitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }, WaitMs));
        return socket;
    }

    // The frames that have come back on a socket so far.
    static QList<QPair<quint16, QByteArray>> Replies(QTcpSocket &socket, QByteArray &buffer) {
        // The caller's buffer outlives each call, so a partly arrived frame waits for the next
        // call; TakeMbapFrame takes whole frames off its front until it needs more or finds
        // garbage.
        buffer += socket.readAll();
        QList<QPair<quint16, QByteArray>> replies;
        ModbusFrames::MbapHeader header;
        QByteArray pdu;
        while (ModbusFrames::TakeMbapFrame(buffer, &header, &pdu) == ModbusFrames::MbapResult::Frame)
            replies.append({header.transactionId, pdu});
        return replies;
    }

    HubSimOptions options;
    std::unique_ptr<HubSimServer> server;
};

} // namespace

TEST_F(HubSimTcpTest, SeveralMastersAreAnsweredEachOnItsOwnTransactions) {
    Start();
    auto first = Connect();
    auto second = Connect();
    // The first master sends its frame a byte at a time, the second two frames in one write.
    const QByteArray slow = ModbusFrames::MbapFrame(0x1234, 16, Hex("0301f30004"));
    for (char byte : slow) {
        first->write(&byte, 1);
        first->flush();
        // Running the event loop after each byte lets the server see the frame arrive in pieces.
        QCoreApplication::processEvents();
    }
    // Both requests read 0x03e7, which is 999, the port number on each port unit, so unit 17
    // answers 1 and unit 20 answers 4.
    second->write(ModbusFrames::MbapFrame(1, 17, Hex("0303e70001")) +
                  ModbusFrames::MbapFrame(2, 20, Hex("0303e70001")));

    QByteArray firstBuffer, secondBuffer;
    QList<QPair<quint16, QByteArray>> firstReplies, secondReplies;
    ASSERT_TRUE(WaitFor(
        [&] {
            firstReplies += Replies(*first, firstBuffer);
            secondReplies += Replies(*second, secondBuffer);
            return firstReplies.size() == 1 && secondReplies.size() == 2;
        },
        WaitMs));
    EXPECT_EQ(firstReplies[0].first, 0x1234);
    EXPECT_EQ(firstReplies[0].second, Hex("03080001000200010017")) << "version 1, 2, 1, 23";
    EXPECT_EQ(secondReplies[0], qMakePair(quint16(1), Hex("03020001")));
    EXPECT_EQ(secondReplies[1], qMakePair(quint16(2), Hex("03020004")));
}

TEST_F(HubSimTcpTest, AStreamThatLosesItsFramingIsClosedWhileOthersGoOn) {
    Start();
    auto garbled = Connect();
    auto healthy = Connect();
    // The protocol id comes out as 0xbeef rather than 0 and the length as far past the largest
    // PDU, so the stream is garbage and the server closes it.
    garbled->write(Hex("deadbeefdeadbeef"));
    EXPECT_TRUE(WaitFor([&] { return garbled->state() == QAbstractSocket::UnconnectedState; }, WaitMs));

    healthy->write(ModbusFrames::MbapFrame(9, 16, Hex("0301f30001")));
    QByteArray buffer;
    QList<QPair<quint16, QByteArray>> replies;
    // The other connection is still answered after that close.
    EXPECT_TRUE(WaitFor([&] { return !(replies += Replies(*healthy, buffer)).isEmpty(); }, WaitMs));
}

TEST_F(HubSimTcpTest, CloseAfterAnswersThatManyRequestsThenCloses) {
    options.closeAfter = 2;
    Start();
    auto socket = Connect();
    // All three requests go out before any reply is read.
    for (quint16 id = 1; id <= 3; ++id)
        socket->write(ModbusFrames::MbapFrame(id, 16, Hex("0301f30001")));
    QByteArray buffer;
    QList<QPair<quint16, QByteArray>> replies;
    ASSERT_TRUE(WaitFor(
        [&] {
            replies += Replies(*socket, buffer);
            return socket->state() == QAbstractSocket::UnconnectedState;
        },
        WaitMs));
    // Replies still buffered when the close was seen are taken here.
    replies += Replies(*socket, buffer);
    ASSERT_EQ(replies.size(), 2);
    // The second answered request is id 2; the third never gets a reply.
    EXPECT_EQ(replies[1].first, 2);
}
