// How the control fails: settings it cannot use, a refused or dropped connection, a silent or garbled
// hub, and Modbus exception replies, each a clear error code and never a hang.
#include "HubSimServer.h"
#include "ModbusTestSupport.h"
#include "SerialPortList.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int WaitMs = 5000;

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

// Each case breaks one setting while PointAtLoopback has made the rest valid, and OpenConnection
// must refuse it with mbeInvalidSettings and leave the control closed.
TEST(MbaxpErrorTest, SettingsOutOfRangeDoNotOpen) {
    struct Case {
        const char *name;
        int connection;
        short octet;
        int port;
    };
    // The octet is a short, so 256 and -1 both reach the setter and must be caught as outside
    // 0..255. The ports 0 and 65536 lie outside 1..65535, and the connection number may not be
    // negative.
    const Case cases[] = {
        {"octet 256", 0, 256, 502},  {"negative octet", 0, -1, 502},      {"port 0", 0, 1, 0},
        {"port 65536", 0, 1, 65536}, {"negative connection", -1, 1, 502},
    };
    for (const Case &c : cases) {
        TMbaxp control;
        // This gives a complete loopback target first, so that only the one setting each case puts
        // in below is wrong.
        PointAtLoopback(control, static_cast<quint16>(502));
        control.SetConnection(c.connection);
        control.SetIPAddr4(c.octet);
        control.SetTCPIPPort(c.port);
        EXPECT_FALSE(control.OpenConnection()) << c.name;
        EXPECT_EQ(control.GetLastError(), mbeInvalidSettings) << c.name;
        EXPECT_FALSE(control.IsOpen()) << c.name;
    }
}

// With the roots pointing into an empty temporary directory, the device list is empty, so the port
// number found for ttyUSB0 names no device the control can open. A request fired on the unopened
// control must still get its result, as mbeNotConnected.
TEST(MbaxpErrorTest, ASerialPortThatDoesNotExistDoesNotOpen) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // This redirects the lookups away from the real system. The call at the end of the test
    // restores them for the tests that follow.
    SerialPortList::SetRoots(root.path() + "/sys", root.path() + "/dev");
    TMbaxp control;
    ResultLog log(control);
    control.SetConnection(SerialPortList::PortNumberForDevice("ttyUSB0"));
    EXPECT_FALSE(control.OpenConnection());
    EXPECT_EQ(control.GetLastError(), mbeInvalidSettings);
    control.ReadHoldingRegisters(2, 16, 499, 31, 2500);
    control.UpdateOnce(2);
    // The result arrives through the event loop and never inside UpdateOnce, so the test has to
    // wait for it.
    ASSERT_TRUE(log.waitForCount(1, WaitMs));
    EXPECT_EQ(log.results[0].error, mbeNotConnected);
    SerialPortList::SetRoots(QString(), QString());
}

// Nothing listens on the reserved port, so the connect is refused at once. The 900 ms bounds
// separate such a refusal from waiting out the 1 s time-out.
TEST(MbaxpErrorTest, ARefusedConnectionFailsAtOnceAndSoDoesEveryRequest) {
    const ReservedLoopbackPort refusing;
    const quint16 closedPort = refusing.Port();
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, closedPort);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(control.OpenConnection());
    EXPECT_EQ(control.GetLastError(), mbePortOpenFailed);
    EXPECT_LT(clock.elapsed(), 900) << "refused, not timed out";

    // Twenty fires of one handle on a closed link each fail on their own with mbeNotConnected, and
    // none merges with another. That leaves the queue empty instead of keeping anything waiting.
    control.ReadHoldingRegisters(1, 16, 99, 108, 2500);
    clock.restart();
    for (int i = 0; i < 20; ++i)
        control.UpdateOnce(1);
    ASSERT_TRUE(log.waitForCount(20, WaitMs));
    EXPECT_LT(clock.elapsed(), 900) << "none waited for the time-out of 1 s";
    EXPECT_EQ(log.countOf(mbeNotConnected), 20);
    EXPECT_EQ(control.QueueLength(), 0);
    // The status label names the port followed by " - ", for a port of 40000 ":40000 - ", so the
    // test checks that the failed target is shown.
    EXPECT_TRUE(control.findChild<QLabel *>()->text().contains(QString(":%1 - ").arg(closedPort)));
}

// Codes 1 to 8, 10 and 11 map to their own errors. Modbus defines no exception 9 and none above
// 11, so 9, 12 and 200 must all come back as mbeUnknownException.
TEST(MbaxpErrorTest, ExceptionRepliesKeepTheirCodeOrBecomeUnknown) {
    const QList<QPair<int, short>> codes = {
        {1, mbeIllegalFunction},         {2, mbeIllegalDataAddress},   {3, mbeIllegalDataValue},
        {4, mbeServerDeviceFailure},     {5, mbeAcknowledge},          {6, mbeServerDeviceBusy},
        {7, mbeNegativeAcknowledge},     {8, mbeMemoryParityError},    {9, mbeUnknownException},
        {10, mbeGatewayPathUnavailable}, {11, mbeGatewayTargetFailed}, {12, mbeUnknownException},
        {200, mbeUnknownException},
    };
    HubSimOptions options;
    options.tcpPort = 0;
    // Register 1000 + i answers with exception codes[i].first, so each request below hits exactly
    // one scripted exception.
    for (int i = 0; i < codes.size(); ++i)
        options.exceptions.append({1000 + i, codes[i].first});
    HubSimServer sim(options);
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error;
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, sim.tcpPort());
    ASSERT_TRUE(control.OpenConnection());
    for (int i = 0; i < codes.size(); ++i) {
        // The handle is the index into codes, so the check below finds the expected error from
        // result.handle, whatever order the results come in.
        control.ReadHoldingRegisters(static_cast<short>(i), 16, 1000 + i, 1, 2500);
        control.UpdateOnce(static_cast<short>(i));
    }
    ASSERT_TRUE(log.waitForCount(codes.size(), WaitMs));
    for (const ResultLog::Result &result : log.results)
        EXPECT_EQ(result.error, codes[result.handle].second)
            << "exception code " << codes[result.handle].first;
}

// The peer answers every request with the PDU of the current case. A read of 2 registers needs a
// byte count of 4 followed by four bytes, and a write of 2 at 300 needs the echo 012c 0002. Each
// case breaks one of these rules, for example 012d, which is register 301.
TEST(MbaxpErrorTest, RepliesThatDoNotFitTheRequestAreMalformed) {
    struct Case {
        const char *name;
        QByteArray pdu; // the reply to a read of 2 registers, or to a write of 2 registers at 300
        bool write;
    };
    const Case cases[] = {
        {"one register short", Hex("03020001"), false},
        {"one register too many", Hex("0306000100020003"), false},
        {"odd byte count", Hex("0303000100"), false},
        {"cut short after its byte count", Hex("03040001"), false},
        {"another function", Hex("040400010002"), false},
        {"write echo of other registers", Hex("10012d0002"), true},
        {"write echo of another quantity", Hex("10012c0001"), true},
    };
    // next is only advanced after a result has come in, and requests go out one at a time. The
    // peer's lambda therefore always returns the PDU of the case being tested.
    int next = 0;
    ScriptedPeer peer([&](const ModbusFrames::MbapHeader &header, const QByteArray &) {
        return ScriptedPeer::Reply(header, cases[next].pdu);
    });
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, peer.port());
    ASSERT_TRUE(control.OpenConnection());
    for (const Case &c : cases) {
        // Write cases use a multiple write of 2 registers at 300, the request the two echo cases
        // are built against.
        if (c.write)
            control.PresetMultipleRegisters(0, 16, 300, 2, 1000);
        else
            control.ReadHoldingRegisters(0, 16, 300, 2, 2500);
        control.UpdateOnce(0);
        ASSERT_TRUE(log.waitForCount(next + 1, WaitMs)) << c.name;
        EXPECT_EQ(log.results.last().error, mbeMalformedReply) << c.name;
        ++next;
    }
    // A malformed reply fails only its own request. The link stays open for the next one.
    EXPECT_TRUE(control.IsOpen()) << "a bad reply is no reason to drop the link";
}

// An empty reply leaves the hub silent. With the short 200 passed to PointAtLoopback, the first
// request has to time out in under 1 s.
TEST(MbaxpErrorTest, ASilentHubTimesOutAndAStalledStreamIsStartedAfresh) {
    bool stall = false;
    ScriptedPeer peer([&](const ModbusFrames::MbapHeader &header, const QByteArray &) {
        // A header with the right transaction id that promises far more bytes than ever come.
        if (!stall)
            return QByteArray();
        QByteArray frame;
        frame.append(static_cast<char>(header.transactionId >> 8));
        frame.append(static_cast<char>(header.transactionId & 0xFF));
        // The frame carries the current transaction id, so the control takes it as the start of
        // the awaited reply and then waits for the rest.
        return frame + Hex("000000ff1003");
    });
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, peer.port(), 200);
    ASSERT_TRUE(control.OpenConnection());
    control.ReadHoldingRegisters(1, 16, 99, 6, 2500);

    QElapsedTimer clock;
    clock.start();
    control.UpdateOnce(1);
    ASSERT_TRUE(log.waitForCount(1, WaitMs));
    EXPECT_EQ(log.results[0].error, mbeTimeout);
    EXPECT_LT(clock.elapsed(), 1000);

    // A reply that stalls halfway must still end in mbeTimeout, within 1.5 s. The control must
    // also throw the half-read stream away, which the reconnect below shows.
    stall = true;
    clock.restart();
    control.UpdateOnce(1);
    ASSERT_TRUE(log.waitForCount(2, WaitMs));
    EXPECT_EQ(log.results[1].error, mbeTimeout);
    EXPECT_LT(clock.elapsed(), 1500);
    // The connection is made again on a later request, without OpenConnection.
    stall = false;
    // Each UpdateOnce is a request that may bring the reconnect about. A second connection at the
    // peer proves the link was made again without OpenConnection.
    EXPECT_TRUE(WaitFor(
        [&] {
            control.UpdateOnce(1);
            return peer.connectionCount() >= 2;
        },
        WaitMs));
}

// The long 5000 keeps the first request in flight when the peer drops the link. The two requests
// behind it are still waiting.
TEST(MbaxpErrorTest, ALinkThatDropsFailsWhatIsOutAndWaitingThenComesBackByItself) {
    ScriptedPeer peer;
    TMbaxp control;
    ResultLog log(control);
    PointAtLoopback(control, peer.port(), 5000);
    ASSERT_TRUE(control.OpenConnection());
    for (short handle = 1; handle <= 3; ++handle) {
        control.ReadHoldingRegisters(handle, 16, 99, 6, 2500);
        control.UpdateOnce(handle);
    }
    // Only one request is on the wire at a time, so the peer sees just the first of the three.
    ASSERT_TRUE(WaitFor([&] { return peer.requests() == 1; }, WaitMs));
    peer.closeConnections();
    // The request in flight fails as mbeConnectionLost. The two that were waiting fail as
    // mbeNotConnected.
    ASSERT_TRUE(log.waitForCount(3, WaitMs));
    EXPECT_EQ(log.results[0].handle, 1);
    EXPECT_EQ(log.results[0].error, mbeConnectionLost);
    EXPECT_EQ(log.countOf(mbeNotConnected), 2);
    EXPECT_FALSE(control.IsOpen());

    // Later requests fail at once while the control reconnects, at most once a second.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitFor(
        [&] {
            control.UpdateOnce(1);
            return control.IsOpen();
        },
        WaitMs));
    // Exactly two connections means the control reconnected once, not on every failed request.
    EXPECT_EQ(peer.connectionCount(), 2);
    EXPECT_LT(clock.elapsed(), TMbaxp::ReconnectIntervalMs + 1000);
}
