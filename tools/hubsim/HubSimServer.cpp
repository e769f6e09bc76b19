/*
 * Answers Modbus request PDUs for the simulated hub. answer() checks the unit, counts the request
 * and dispatches by function code to a handler. Each handler validates the PDU and applies
 * injected exceptions and the model's access check before reading or writing HubModel. respond()
 * adds the drop and delay faults and passes the reply to a transport callback. start() creates the
 * TCP listener and RTU port, and a one-second timer ticks the model.
 */
#include "HubSimServer.h"

#include "HubRtuPort.h"
#include "HubTcpListener.h"
#include "ModbusFrames.h"

namespace {

constexpr quint8 ReadHoldingRegisters = 3;
constexpr quint8 WriteSingleRegister = 6;
constexpr quint8 WriteMultipleRegisters = 16;

constexpr quint8 IllegalFunction = 1;
constexpr quint8 IllegalDataAddress = 2;
constexpr quint8 IllegalDataValue = 3;
constexpr quint8 GatewayTargetFailed = 11;

constexpr int MaxReadQuantity = 125;
constexpr int MaxWriteQuantity = 123;

// Big-endian: the byte at `at` is the high byte, and both bytes must lie inside pdu.
quint16 Word(const QByteArray &pdu, int at) {
    return static_cast<quint16>((static_cast<quint8>(pdu.at(at)) << 8) | static_cast<quint8>(pdu.at(at + 1)));
}

void AppendWord(QByteArray &pdu, quint16 value) {
    pdu.append(static_cast<char>(value >> 8));
    pdu.append(static_cast<char>(value & 0xFF));
}

// A quantity of 0 or more than the maximum fails, as does a range running past the model. For
// example, a read of 125 registers passes and 126 does not.
bool RangeFits(int address, int quantity, int maxQuantity) {
    return quantity >= 1 && quantity <= maxQuantity && address + quantity <= HubModel::RegisterCount;
}

} // namespace

HubSimServer::HubSimServer(const HubSimOptions &options, QObject *parent)
    : QObject(parent), options(options), hub(options.identity) {
    secondTimer.setInterval(1000);
    connect(&secondTimer, &QTimer::timeout, this, [this] { hub.tick(); });
}

HubSimServer::~HubSimServer() = default;

bool HubSimServer::start(QString *error) {
    if (options.tcpPort >= 0) {
        tcp = std::make_unique<HubTcpListener>(*this);
        if (!tcp->listen(static_cast<quint16>(options.tcpPort), error)) {
            // On failure the created transport is destroyed, so no half-open state remains. A
            // failed RTU open also tears down the TCP listener already listening, and the tick
            // timer starts only once every transport is open.
            tcp.reset();
            return false;
        }
    }
    if (!options.rtuDevice.isEmpty()) {
        rtu = std::make_unique<HubRtuPort>(*this);
        if (!rtu->open(options.rtuDevice, error)) {
            rtu.reset();
            tcp.reset();
            return false;
        }
    }
    secondTimer.start();
    return true;
}

quint16 HubSimServer::tcpPort() const {
    // The port actually bound, which differs from the option when it was 0; 0 without TCP.
    return tcp ? tcp->tcpPort() : 0;
}

int HubSimServer::injectedException(int address, int quantity) const {
    for (const HubSimOptions::ExceptionRule &rule : options.exceptions) {
        // A rule hits when its address lies in [address, address + quantity); for example, rule
        // 700 hits a read of 699 with quantity 2. The first matching rule in option order gives
        // the code.
        if (rule.address >= address && rule.address < address + quantity)
            return rule.code;
    }
    return 0;
}

QByteArray HubSimServer::answer(quint8 unit, const QByteArray &pdu, Transport transport) {
    // An empty PDU gets no reply and is not counted.
    if (pdu.isEmpty())
        return {};
    const quint8 function = static_cast<quint8>(pdu.at(0));
    if (!HubModel::HasUnit(unit)) {
        // Over TCP the hub acts as a gateway, so a unit it lacks gets exception 11 instead of
        // silence.
        if (transport == Transport::Tcp)
            return ModbusFrames::ExceptionPdu(function, GatewayTargetFailed);
        // On a serial line another device may own the id; unit 0 is a write to every unit, unanswered.
        if (unit == 0 && (function == WriteSingleRegister || function == WriteMultipleRegisters)) {
            // The write is applied to each unit in turn. Each call counts a request and a reply
            // for its unit, and every reply, even an exception, is thrown away.
            for (int u = HubModel::FirstUnit; u <= HubModel::LastUnit; ++u)
                answer(static_cast<quint8>(u), pdu, transport);
        }
        return {};
    }
    const bool overTcp = transport == Transport::Tcp;
    hub.countRequest(overTcp);
    QByteArray reply;
    switch (function) {
    case ReadHoldingRegisters:
        reply = readHolding(unit, pdu);
        break;
    case WriteSingleRegister:
        reply = writeSingle(unit, pdu);
        break;
    case WriteMultipleRegisters:
        reply = writeMultiple(unit, pdu);
        break;
    default:
        reply = ModbusFrames::ExceptionPdu(function, IllegalFunction);
        break;
    }
    // Each handler returns data or an exception, so reply is never empty here; bit 0x80 of the
    // function byte marks an exception.
    hub.countReply(overTcp, (static_cast<quint8>(reply.at(0)) & 0x80) != 0);
    return reply;
}

QByteArray HubSimServer::readHolding(quint8 unit, const QByteArray &pdu) {
    // A read is exactly function, address and quantity: 5 bytes.
    if (pdu.size() != 5)
        return ModbusFrames::ExceptionPdu(ReadHoldingRegisters, IllegalDataValue);
    const int address = Word(pdu, 1);
    const int quantity = Word(pdu, 3);
    // The range check comes before injected exceptions, so a bad quantity always gets exception 2
    // even when a rule would match.
    if (!RangeFits(address, quantity, MaxReadQuantity))
        return ModbusFrames::ExceptionPdu(ReadHoldingRegisters, IllegalDataAddress);
    if (const int code = injectedException(address, quantity))
        return ModbusFrames::ExceptionPdu(ReadHoldingRegisters, static_cast<quint8>(code));
    if (!hub.accepts(unit, address, quantity, false))
        return ModbusFrames::ExceptionPdu(ReadHoldingRegisters, IllegalDataAddress);
    QByteArray reply;
    reply.append(static_cast<char>(ReadHoldingRegisters));
    // At most 125 registers, so the byte count (250 at most) fits one byte.
    reply.append(static_cast<char>(2 * quantity));
    for (const quint16 value : hub.read(unit, address, quantity))
        AppendWord(reply, value);
    return reply;
}

QByteArray HubSimServer::writeSingle(quint8 unit, const QByteArray &pdu) {
    if (pdu.size() != 5)
        return ModbusFrames::ExceptionPdu(WriteSingleRegister, IllegalDataValue);
    const int address = Word(pdu, 1);
    if (const int code = injectedException(address, 1))
        return ModbusFrames::ExceptionPdu(WriteSingleRegister, static_cast<quint8>(code));
    if (!hub.accepts(unit, address, 1, true))
        return ModbusFrames::ExceptionPdu(WriteSingleRegister, IllegalDataAddress);
    hub.write(unit, address, {Word(pdu, 3)});
    // The reply to a single write is the request echoed unchanged.
    return pdu;
}

QByteArray HubSimServer::writeMultiple(quint8 unit, const QByteArray &pdu) {
    // 6 bytes are the least that still holds the byte count.
    if (pdu.size() < 6)
        return ModbusFrames::ExceptionPdu(WriteMultipleRegisters, IllegalDataValue);
    const int address = Word(pdu, 1);
    const int quantity = Word(pdu, 3);
    const int byteCount = static_cast<quint8>(pdu.at(5));
    if (!RangeFits(address, quantity, MaxWriteQuantity))
        return ModbusFrames::ExceptionPdu(WriteMultipleRegisters, IllegalDataAddress);
    // For example, a quantity of 2 needs a byte count of 4 and a PDU of 10 bytes in all.
    if (byteCount != 2 * quantity || pdu.size() != 6 + byteCount)
        return ModbusFrames::ExceptionPdu(WriteMultipleRegisters, IllegalDataValue);
    if (const int code = injectedException(address, quantity))
        return ModbusFrames::ExceptionPdu(WriteMultipleRegisters, static_cast<quint8>(code));
    if (!hub.accepts(unit, address, quantity, true))
        return ModbusFrames::ExceptionPdu(WriteMultipleRegisters, IllegalDataAddress);
    QVector<quint16> values(quantity);
    for (int i = 0; i < quantity; ++i)
        values[i] = Word(pdu, 6 + 2 * i);
    hub.write(unit, address, values);
    // The reply is the function, address and quantity of the request.
    return pdu.left(5);
}

bool HubSimServer::respond(quint8 unit, const QByteArray &pdu, Transport transport, QObject *context,
                           const std::function<void(const QByteArray &)> &send) {
    QByteArray reply = answer(unit, pdu, transport);
    // Only real replies are counted, exceptions included, across every transport and connection.
    // With dropEvery 3, the 3rd, 6th, and so on are dropped.
    if (!reply.isEmpty() && options.dropEvery > 0 && ++repliesCounted % options.dropEvery == 0)
        reply.clear();
    // Emitted before sending, so listeners see the reply, or an empty one when dropped, even while
    // it is still delayed.
    Q_EMIT requestHandled(unit, pdu, reply);
    if (reply.isEmpty())
        return false;
    if (options.replyDelayMs > 0)
        QTimer::singleShot(options.replyDelayMs, context, [send, reply] { send(reply); });
    else
        send(reply);
    return true;
}
