#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Modbus framing as the simulator speaks it: the CRC and frame layout of Modbus RTU and the MBAP header
// of Modbus TCP. Nothing here knows the hub. The program's control frames Modbus with code of its own:
// the simulator is the peer its framing is tested against, so it shares none of that code, and a fault
// in one cannot hide behind the same fault in the other.
namespace ModbusFrames {

constexpr int MaxPduSize = 253;
constexpr int MaxRtuFrameSize = 256;
constexpr int MbapHeaderSize = 7;

// CRC-16/Modbus (reflected polynomial 0xA001, start 0xFFFF); on the wire the low byte goes first.
quint16 Crc16(const QByteArray &bytes);

// Unit id, PDU and CRC.
QByteArray RtuFrame(quint8 unit, const QByteArray &pdu);
// At least unit, function code and CRC, and the CRC matches.
bool RtuFrameIsValid(const QByteArray &frame);
// The whole length of the request that starts the buffer, judged from its function code: 0 while too
// few bytes are there to tell, -1 for a function whose length cannot be told from its header.
int RtuRequestLength(const QByteArray &buffer);

struct MbapHeader {
    quint16 transactionId = 0;
    quint16 protocolId = 0;
    quint16 length = 0; // unit id and PDU
    quint8 unit = 0;
};

enum class MbapResult { NeedMore, Frame, Garbage };

// Takes the first whole frame off the front of a TCP stream. A header that cannot start a Modbus frame
// (protocol id not 0, length outside 2..254) is Garbage: the stream has lost its framing for good.
MbapResult TakeMbapFrame(QByteArray &buffer, MbapHeader *header, QByteArray *pdu);
QByteArray MbapFrame(quint16 transactionId, quint8 unit, const QByteArray &pdu);

QByteArray ExceptionPdu(quint8 functionCode, quint8 exceptionCode);

// Cuts the byte stream of a serial line into RTU frames. A frame ends where the line falls silent for
// 3.5 character times (gap()); a buffer that already holds a whole request with a good CRC is taken
// at once, so a reply does not have to wait for the silence.
class RtuFrameAssembler {
public:
    // Adds received bytes and returns the requests they complete.
    QList<QByteArray> feed(const QByteArray &bytes);
    // The line fell silent: what is buffered is one frame, kept only when its CRC is good.
    QByteArray gap();
    bool hasPending() const { return !buffer.isEmpty(); }

private:
    QByteArray buffer;
};

} // namespace ModbusFrames
