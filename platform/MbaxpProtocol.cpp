/*
 * Builds and checks Modbus frames for both transports. A request becomes a PDU (function, address,
 * then a quantity or values), which is wrapped either in an RTU frame with the unit and a CRC or
 * in an MBAP header with a transaction id and a length. For replies, CutMbapFrame cuts whole TCP
 * frames off the received stream, while on RTU RtuReplyLength says how many bytes to await and
 * EvaluateRtu checks the CRC and unit. Both paths end in Evaluate, which matches the PDU to its
 * request and yields registers or an error code.
 */
#include "MbaxpProtocol.h"

namespace MbaxpProtocol {

namespace {

constexpr quint8 ReadHoldingRegisters = 0x03;
constexpr quint8 WriteSingleRegister = 0x06;
constexpr quint8 WriteMultipleRegisters = 0x10;
// Unit id and function code, the least a header's length can count.
constexpr int MinMbapLength = 2;
// The MBAP length counts the unit id as well as the PDU.
constexpr int MaxMbapLength = 1 + MaxPduSize;
// Unit, function with the exception bit, exception code and two CRC bytes.
constexpr int RtuExceptionLength = 5;
// Unit, function, address, value or quantity, and two CRC bytes.
constexpr int RtuWriteEchoLength = 8;

// Big-endian: the bytes 0x12 0x34 give 0x1234. The caller must make sure that both bytes exist.
quint16 Word(const QByteArray &data, qsizetype at) {
    return static_cast<quint16>((static_cast<quint8>(data.at(at)) << 8) |
                                static_cast<quint8>(data.at(at + 1)));
}

void AppendWord(QByteArray &data, quint16 value) {
    data.append(static_cast<char>(value >> 8));
    data.append(static_cast<char>(value & 0xFF));
}

Outcome Failed(short error) {
    Outcome outcome;
    outcome.error = error;
    return outcome;
}

} // namespace

// Unit 0 (broadcast) is refused. The address plus quantity may reach 0x10000 but not pass it:
// address 0xFFFE with quantity 2 passes, and with quantity 3 it fails. A write needs at least as
// many values as its quantity.
bool IsSendable(const MbaxpRequest &request) {
    if (request.slaveId < 1 || request.slaveId > 247 || request.address < 0 || request.address > 0xFFFF)
        return false;
    // A single write keeps this limit of one register.
    int maxQuantity = 1;
    switch (request.kind) {
    case MbaxpRequest::ReadHolding:
        maxQuantity = MaxReadQuantity;
        break;
    case MbaxpRequest::PresetMultiple:
        maxQuantity = MaxWriteQuantity;
        break;
    case MbaxpRequest::PresetSingle:
        break;
    }
    if (request.quantity < 1 || request.quantity > maxQuantity ||
        request.address + request.quantity > 0x10000)
        return false;
    return !request.isWrite() || request.values.size() >= request.quantity;
}

quint8 FunctionOf(const MbaxpRequest &request) {
    switch (request.kind) {
    case MbaxpRequest::PresetSingle:
        return WriteSingleRegister;
    case MbaxpRequest::PresetMultiple:
        return WriteMultipleRegisters;
    case MbaxpRequest::ReadHolding:
        break;
    }
    return ReadHoldingRegisters;
}

QByteArray RequestPdu(const MbaxpRequest &request) {
    QByteArray pdu;
    pdu.append(static_cast<char>(FunctionOf(request)));
    AppendWord(pdu, static_cast<quint16>(request.address));
    switch (request.kind) {
    case MbaxpRequest::ReadHolding:
        AppendWord(pdu, static_cast<quint16>(request.quantity));
        break;
    case MbaxpRequest::PresetSingle:
        AppendWord(pdu, request.values.value(0));
        break;
    case MbaxpRequest::PresetMultiple:
        AppendWord(pdu, static_cast<quint16>(request.quantity));
        // The byte count takes one byte: 3 registers give 6.
        pdu.append(static_cast<char>(2 * request.quantity));
        for (int i = 0; i < request.quantity; ++i)
            AppendWord(pdu, request.values.value(i));
        break;
    }
    return pdu;
}

// A known exception code is passed on as the mbe value of the same number, and any other code
// becomes mbeUnknownException.
short ErrorForException(int exceptionCode) {
    if ((exceptionCode >= mbeIllegalFunction && exceptionCode <= mbeMemoryParityError) ||
        exceptionCode == mbeGatewayPathUnavailable || exceptionCode == mbeGatewayTargetFailed)
        return static_cast<short>(exceptionCode);
    return mbeUnknownException;
}

Outcome Evaluate(const MbaxpRequest &request, const QByteArray &pdu) {
    if (pdu.isEmpty())
        return Failed(mbeMalformedReply);
    const quint8 function = static_cast<quint8>(pdu.at(0));
    const QByteArray data = pdu.mid(1);
    // An exception reply is the request's function with ExceptionBit set, followed by exactly one
    // code byte.
    if (function == (FunctionOf(request) | ExceptionBit))
        return Failed(data.size() == 1 ? ErrorForException(static_cast<quint8>(data.at(0)))
                                       : short(mbeMalformedReply));
    if (function != FunctionOf(request))
        return Failed(mbeMalformedReply);

    switch (request.kind) {
    case MbaxpRequest::ReadHolding: {
        const int byteCount = 2 * request.quantity;
        // For quantity 2 the data is 5 bytes: a byte count of 4, then two big-endian registers.
        if (data.size() != 1 + byteCount || static_cast<quint8>(data.at(0)) != byteCount)
            return Failed(mbeMalformedReply);
        Outcome outcome;
        outcome.registers.resize(request.quantity);
        for (int i = 0; i < request.quantity; ++i)
            outcome.registers[i] = Word(data, 1 + 2 * i);
        return outcome;
    }
    case MbaxpRequest::PresetSingle:
        // A single write must echo both the address and the value it sent.
        if (data.size() != 4 || Word(data, 0) != request.address || Word(data, 2) != request.values.value(0))
            return Failed(mbeMalformedReply);
        return {};
    case MbaxpRequest::PresetMultiple:
        // A multiple write echoes the address and the quantity, not the values.
        if (data.size() != 4 || Word(data, 0) != request.address || Word(data, 2) != request.quantity)
            return Failed(mbeMalformedReply);
        return {};
    }
    return Failed(mbeUnknownError);
}

// The standard Modbus CRC-16: start at 0xFFFF and use the reflected polynomial 0xA001, one bit at
// a time.
quint16 Crc16(const QByteArray &bytes) {
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

QByteArray RtuFrame(quint8 unit, const QByteArray &pdu) {
    QByteArray frame;
    frame.append(static_cast<char>(unit));
    frame.append(pdu);
    const quint16 crc = Crc16(frame);
    // The CRC goes low byte first, unlike the big-endian words in the PDU.
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// Returns 0 while fewer than two bytes have come, and -1 once the unit or function cannot answer
// this request. Otherwise it returns the full frame length; a read of 3 registers gives 5 + 6 =
// 11.
int RtuReplyLength(const MbaxpRequest &request, const QByteArray &received) {
    if (received.size() < 2)
        return 0;
    const quint8 function = static_cast<quint8>(received.at(1));
    if (static_cast<quint8>(received.at(0)) != static_cast<quint8>(request.slaveId))
        return -1;
    if (function == (FunctionOf(request) | ExceptionBit))
        return RtuExceptionLength;
    if (function != FunctionOf(request))
        return -1;
    // Unit, function, byte count, the registers and the checksum.
    return request.isWrite() ? RtuWriteEchoLength : 5 + 2 * request.quantity;
}

Outcome EvaluateRtu(const MbaxpRequest &request, const QByteArray &frame) {
    // Fewer than 4 bytes cannot hold a unit, a function and the CRC.
    if (frame.size() < 4)
        return Failed(mbeMalformedReply);
    const QByteArray body = frame.left(frame.size() - 2);
    const quint16 crc = static_cast<quint16>(static_cast<quint8>(frame.at(frame.size() - 2)) |
                                             (static_cast<quint8>(frame.at(frame.size() - 1)) << 8));
    // The CRC is compared over everything but its own two bytes, and the unit must be the one
    // asked.
    if (crc != Crc16(body) || static_cast<quint8>(body.at(0)) != static_cast<quint8>(request.slaveId))
        return Failed(mbeMalformedReply);
    return Evaluate(request, body.mid(1));
}

QByteArray MbapFrame(quint16 transactionId, quint8 unit, const QByteArray &pdu) {
    QByteArray frame;
    frame.reserve(MbapHeaderSize + pdu.size());
    AppendWord(frame, transactionId);
    AppendWord(frame, 0);
    // This length counts the unit byte plus the PDU.
    AppendWord(frame, static_cast<quint16>(pdu.size() + 1));
    frame.append(static_cast<char>(unit));
    frame.append(pdu);
    return frame;
}

// On Frame, at moves past the frame; on NeedMore it stays put, so the call can be repeated once
// more bytes come. OutOfStep means the length field is impossible, so the frame boundaries in the
// stream are lost.
MbapCut CutMbapFrame(const QByteArray &received, qsizetype &at, MbapHeader *header, QByteArray *pdu) {
    if (received.size() - at < MbapHeaderSize)
        return MbapCut::NeedMore;
    const quint16 length = Word(received, at + 4);
    if (length < MinMbapLength || length > MaxMbapLength)
        return MbapCut::OutOfStep;
    // The unit byte is counted both in the header size and in length, hence the minus one.
    if (received.size() - at < MbapHeaderSize - 1 + length)
        return MbapCut::NeedMore;
    header->transactionId = Word(received, at);
    header->protocolId = Word(received, at + 2);
    header->length = length;
    header->unit = static_cast<quint8>(received.at(at + 6));
    *pdu = received.mid(at + MbapHeaderSize, length - 1);
    at += MbapHeaderSize - 1 + length;
    return MbapCut::Frame;
}

} // namespace MbaxpProtocol
