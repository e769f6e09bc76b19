/*
 * Implements Modbus framing helpers: the RTU CRC and frame layout, a prediction of request length
 * from the function code, MBAP header parsing and building for TCP, and exception replies.
 * RtuFrameAssembler combines these pieces. feed() uses RtuRequestLength and RtuFrameIsValid to
 * pull complete requests off the front of its buffer. gap() treats whatever bytes remain as one
 * frame.
 */
#include "ModbusFrames.h"

namespace ModbusFrames {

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
    frame.reserve(pdu.size() + 3);
    frame.append(static_cast<char>(unit));
    frame.append(pdu);
    const quint16 crc = Crc16(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

bool RtuFrameIsValid(const QByteArray &frame) {
    if (frame.size() < 4)
        return false;
    // The CRC covers every byte except the last two, which hold it low byte first.
    const quint16 crc = Crc16(frame.left(frame.size() - 2));
    return static_cast<quint8>(frame.at(frame.size() - 2)) == (crc & 0xFF) &&
           static_cast<quint8>(frame.at(frame.size() - 1)) == (crc >> 8);
}

int RtuRequestLength(const QByteArray &buffer) {
    if (buffer.size() < 2)
        return 0;
    switch (static_cast<quint8>(buffer.at(1))) {
    case 3:
    case 6:
        // Functions 3 and 6 are always eight bytes: unit, function code, four data bytes and two
        // CRC bytes.
        return 8;
    case 16:
        // Byte 6 is the byte count. The nine fixed bytes are unit, function, address 2, quantity
        // 2, count 1 and CRC 2, so a count of 4 gives a 13-byte request.
        return buffer.size() < 7 ? 0 : 9 + static_cast<quint8>(buffer.at(6));
    default:
        return -1;
    }
}

static quint16 BigEndian16(const QByteArray &bytes, int at) {
    return static_cast<quint16>((static_cast<quint8>(bytes.at(at)) << 8) |
                                static_cast<quint8>(bytes.at(at + 1)));
}

MbapResult TakeMbapFrame(QByteArray &buffer, MbapHeader *header, QByteArray *pdu) {
    if (buffer.size() < MbapHeaderSize)
        return MbapResult::NeedMore;
    MbapHeader head;
    head.transactionId = BigEndian16(buffer, 0);
    head.protocolId = BigEndian16(buffer, 2);
    head.length = BigEndian16(buffer, 4);
    head.unit = static_cast<quint8>(buffer.at(6));
    // Length counts the unit id plus the PDU, so it must be at least 2 (unit and function code)
    // and at most MaxPduSize + 1.
    if (head.protocolId != 0 || head.length < 2 || head.length > MaxPduSize + 1)
        return MbapResult::Garbage;
    // Six header bytes come before the bytes that length counts. A length of 6 gives a 12-byte
    // frame and a 5-byte PDU.
    const int frameSize = 6 + head.length;
    if (buffer.size() < frameSize)
        return MbapResult::NeedMore;
    *header = head;
    *pdu = buffer.mid(MbapHeaderSize, frameSize - MbapHeaderSize);
    // Header and pdu are written only on Frame. Otherwise the buffer is left untouched.
    buffer.remove(0, frameSize);
    return MbapResult::Frame;
}

QByteArray MbapFrame(quint16 transactionId, quint8 unit, const QByteArray &pdu) {
    // The length field counts the unit byte as well as the PDU.
    const int length = pdu.size() + 1;
    QByteArray frame;
    frame.reserve(MbapHeaderSize + pdu.size());
    frame.append(static_cast<char>(transactionId >> 8));
    frame.append(static_cast<char>(transactionId & 0xFF));
    frame.append('\0');
    frame.append('\0');
    frame.append(static_cast<char>(length >> 8));
    frame.append(static_cast<char>(length & 0xFF));
    frame.append(static_cast<char>(unit));
    frame.append(pdu);
    return frame;
}

QByteArray ExceptionPdu(quint8 functionCode, quint8 exceptionCode) {
    QByteArray pdu;
    // An exception reply sets the high bit of the function code, so 3 becomes 0x83.
    pdu.append(static_cast<char>(functionCode | 0x80));
    pdu.append(static_cast<char>(exceptionCode));
    return pdu;
}

QList<QByteArray> RtuFrameAssembler::feed(const QByteArray &bytes) {
    buffer.append(bytes);
    // A line that never falls silent must not grow the buffer: nothing longer than a frame is kept.
    if (buffer.size() > MaxRtuFrameSize)
        buffer.remove(0, buffer.size() - MaxRtuFrameSize);
    QList<QByteArray> frames;
    for (;;) {
        const int length = RtuRequestLength(buffer);
        // A result of 0 waits for more bytes. A result of -1, an unknown function, leaves the
        // bytes for gap() to judge.
        if (length <= 0 || buffer.size() < length)
            break;
        const QByteArray candidate = buffer.left(length);
        // A bad CRC at the expected length means the frame start is unknown; the gap resynchronises.
        if (!RtuFrameIsValid(candidate))
            break;
        frames.append(candidate);
        buffer.remove(0, length);
    }
    return frames;
}

QByteArray RtuFrameAssembler::gap() {
    QByteArray frame;
    // Swapping empties the buffer whatever the CRC check finds, so an invalid frame is discarded.
    frame.swap(buffer);
    return RtuFrameIsValid(frame) ? frame : QByteArray();
}

} // namespace ModbusFrames
