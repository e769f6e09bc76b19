// What the simulated hub answers: its function codes and exception replies, one register space per
// unit, writes that land and act, and the fault options.
#include "HubSimServer.h"
#include "HubRegisters.h"
#include "TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// Function 0x03, then address and quantity, each high byte first; ReadPdu(499, 4) gives 03 01f3
// 0004.
QByteArray ReadPdu(int address, int quantity) {
    QByteArray pdu(1, '\x03');
    pdu.append(static_cast<char>(address >> 8)).append(static_cast<char>(address & 0xFF));
    pdu.append(static_cast<char>(quantity >> 8)).append(static_cast<char>(quantity & 0xFF));
    return pdu;
}

// Function 0x10, address, quantity and byte count, then each value high byte first; the quantity's
// high byte is written as 0 and the byte count as a single byte.
QByteArray WriteMultiplePdu(int address, const QVector<quint16> &values) {
    QByteArray pdu(1, '\x10');
    pdu.append(static_cast<char>(address >> 8)).append(static_cast<char>(address & 0xFF));
    pdu.append('\0').append(static_cast<char>(values.size())).append(static_cast<char>(2 * values.size()));
    for (quint16 v : values)
        pdu.append(static_cast<char>(v >> 8)).append(static_cast<char>(v & 0xFF));
    return pdu;
}

// Skips the function code and byte count at the front of a read reply and pairs the rest high byte
// first; a 2-byte exception reply yields no values.
QVector<quint16> Registers(const QByteArray &reply) {
    QVector<quint16> values;
    for (int i = 2; i + 1 < reply.size(); i += 2)
        values.append(
            static_cast<quint16>((static_cast<quint8>(reply[i]) << 8) | static_cast<quint8>(reply[i + 1])));
    return values;
}

// Port 0 leaves the choice to the system, but the tests in this file never call start and drive
// answer and respond directly.
HubSimOptions TcpOptions() {
    HubSimOptions options;
    options.tcpPort = 0;
    return options;
}

constexpr auto Tcp = HubSimServer::Transport::Tcp;
constexpr auto Rtu = HubSimServer::Transport::Rtu;

} // namespace

TEST(HubSimServerTest, RequestsOutsideWhatTheHubDoesGetTheirException) {
    struct Case {
        const char *name;
        quint8 unit;
        QByteArray pdu;
        QByteArray reply;
    };
    // An exception reply is the function code plus 0x80, then the code: 126 is one more register
    // than a read allows, 65530 + 7 runs past 65535, and a PDU cut short gets code 03.
    const Case cases[] = {
        {"unknown function", 16, Hex("04000a0001"), Hex("8401")},
        {"read of 0 registers", 16, ReadPdu(99, 0), Hex("8302")},
        {"read of 126 registers", 17, ReadPdu(999, 126), Hex("8302")},
        {"read past register 65535", 16, ReadPdu(65530, 7), Hex("8302")},
        {"read with a short PDU", 16, Hex("030063"), Hex("8303")},
        {"write of 124 registers", 16, WriteMultiplePdu(300, QVector<quint16>(124, 1)), Hex("9002")},
        {"write whose byte count disagrees", 16, Hex("10012c0002030001000200"), Hex("9003")},
        {"single write with a short PDU", 16, Hex("06012c00"), Hex("8603")},
        {"unit the hub does not have, over TCP", 21, ReadPdu(99, 6), Hex("830b")},
    };
    HubSimServer server(TcpOptions());
    for (const Case &c : cases)
        EXPECT_EQ(server.answer(c.unit, c.pdu, Tcp).toHex(), c.reply.toHex()) << c.name;
    // On a serial line another device may own the id, so the hub keeps quiet.
    EXPECT_TRUE(server.answer(21, ReadPdu(99, 6), Rtu).isEmpty());
}

TEST(HubSimServerTest, InjectedExceptionsHitEveryRequestTouchingTheirAddress) {
    HubSimOptions options = TcpOptions();
    options.exceptions = {{605, 2}, {300, 6}};
    HubSimServer server(options);
    // ReadPdu(599, 37) covers 599 to 635, which takes in 605, so the whole read is refused.
    EXPECT_EQ(server.answer(16, ReadPdu(599, 37), Tcp), Hex("8302"));
    EXPECT_EQ(server.answer(16, ReadPdu(605, 1), Tcp), Hex("8302"));
    // 606 to 610 misses 605 and reads normally: function, byte count and 5 × 2 data bytes make 12.
    EXPECT_EQ(server.answer(16, ReadPdu(606, 5), Tcp).size(), 12);
    // A single write to 0x012c, which is 300, gets that address's code 6.
    EXPECT_EQ(server.answer(16, Hex("06012c0001"), Tcp), Hex("8606"));
    // The write covers 299 and 300, and touching 300 refuses the whole request.
    EXPECT_EQ(server.answer(17, WriteMultiplePdu(299, {1, 2}), Tcp), Hex("9006"));
    EXPECT_EQ(server.model().value(17, 299), 0) << "a refused write changes nothing";
}

TEST(HubSimServerTest, EachUnitHasItsOwnRegistersAndWritesLand) {
    HubSimServer server(TcpOptions());
    // Address 999 is the port number on each port unit and lies outside every block of the hub.
    for (int port = 1; port <= HubRegisters::PortCount; ++port)
        EXPECT_EQ(Registers(server.answer(HubRegisters::UnitPort(port),
                                          ReadPdu(HubRegisters::PortSettings, 1), Tcp)),
                  QVector<quint16>{static_cast<quint16>(port)});
    // Unit 16 answers 999 with code 2, unlike the port units above.
    EXPECT_EQ(server.answer(16, ReadPdu(999, 1), Tcp), Hex("8302"));

    // The write-multiple reply echoes address 0x03e8, which is 1000, and quantity 2.
    EXPECT_EQ(server.answer(18, WriteMultiplePdu(1000, {7, 3}), Tcp), Hex("1003e80002"));
    // A single write is echoed whole; it sets 0x03ea, which is 1002, to 0x11.
    EXPECT_EQ(server.answer(18, Hex("0603ea0011"), Tcp), Hex("0603ea0011"));
    EXPECT_EQ(Registers(server.answer(18, ReadPdu(1000, 3), Tcp)), (QVector<quint16>{7, 3, 0x11}));
    // Unit 17 still holds its own values at 1000 and 1001, untouched by unit 18's writes.
    EXPECT_EQ(Registers(server.answer(17, ReadPdu(1000, 2), Tcp)), (QVector<quint16>{1, 2}));
}

TEST(HubSimServerTest, ABroadcastOnTheSerialLineWritesEveryUnitUnanswered) {
    HubSimServer server(TcpOptions());
    // Unit 0 writes 0x42 to register 0x07d0, which is 2000, and gets no reply.
    EXPECT_TRUE(server.answer(0, Hex("0607d00042"), Rtu).isEmpty());
    // Address 2000 is a test-area register of every port; the hub itself has no such register.
    for (int unit = HubModel::FirstUnit + 1; unit <= HubModel::LastUnit; ++unit)
        EXPECT_EQ(server.model().value(unit, 2000), 0x42) << unit;
    EXPECT_EQ(server.model().value(HubModel::FirstUnit, 2000), 0);
}

TEST(HubSimServerTest, WritingTheClockSetsItAndRebootActsOnTheStatus) {
    HubSimOptions options = TcpOptions();
    options.identity.status = 0x0001; // date and time not set
    HubSimServer server(options);
    HubModel &hub = server.model();
    EXPECT_EQ(hub.clock().date().year(), 2000);

    server.answer(16, WriteMultiplePdu(HubRegisters::Clock, {24, 2, 24, 13, 45, 0}), Tcp);
    const QVector<quint16> clock =
        Registers(server.answer(16, ReadPdu(HubRegisters::Clock, HubRegisters::ClockLength), Tcp));
    ASSERT_EQ(clock.size(), 6);
    EXPECT_EQ(clock.mid(0, 5), (QVector<quint16>{24, 2, 24, 13, 45}));
    // The clock runs on after being set, so its seconds may have moved by the time they are read
    // back.
    EXPECT_LE(clock[5], 2);
    EXPECT_EQ(hub.value(16, HubRegisters::InfoStatus) & 0x0001, 0) << "setting the clock clears the request";

    // New network settings wait for a reboot, which the hub asks for; the reboot command answers it.
    server.answer(16, WriteMultiplePdu(HubRegisters::RequestedIp, {10, 0, 0, 5}), Tcp);
    EXPECT_EQ(hub.value(16, HubRegisters::InfoStatus) & 0x0008, 0x0008);
    // Taken before the reboot to show that the reboot adds exactly one power-on.
    const quint16 powerOns = hub.value(16, HubRegisters::StatsPowerOn);
    // The six letters of REBOOT written at the clock's address act as the reboot command, not as a
    // time.
    server.answer(16, WriteMultiplePdu(HubRegisters::Clock, {'R', 'E', 'B', 'O', 'O', 'T'}), Tcp);
    EXPECT_EQ(hub.value(16, HubRegisters::InfoStatus) & 0x0008, 0);
    EXPECT_EQ(hub.value(16, HubRegisters::StatsPowerOn), powerOns + 1);
    // After the reboot, the addresses in use are the requested 10.0.0.5.
    EXPECT_EQ(hub.read(16, HubRegisters::InfoAddressesInUse, 4), (QVector<quint16>{10, 0, 0, 5}));
    EXPECT_EQ(hub.clock().date(), QDate(2024, 2, 24)) << "the reboot word is not a time";
}

TEST(HubSimServerTest, DroppedAndDelayedRepliesFollowTheOptions) {
    HubSimOptions options = TcpOptions();
    options.dropEvery = 3;
    options.replyDelayMs = 150;
    HubSimServer server(options);
    // Passed to respond, and alive until WaitFor ends while delayed replies are still to come.
    QObject context;
    QList<QByteArray> sent;
    auto send = [&sent](const QByteArray &reply) { sent.append(reply); };
    QList<bool> replying;
    for (int i = 0; i < 6; ++i)
        replying.append(server.respond(16, ReadPdu(499, 4), Tcp, &context, send));
    // With dropEvery 3, the third and sixth requests are dropped, and for them respond returns
    // false.
    EXPECT_EQ(replying, (QList<bool>{true, true, false, true, true, false}));
    EXPECT_TRUE(sent.isEmpty()) << "delayed replies are not sent at once";
    // Six requests less two dropped leave four replies, which come after the 150 ms delay.
    EXPECT_TRUE(WaitFor([&] { return sent.size() == 4; }, 2000));
}
