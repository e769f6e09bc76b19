#pragma once

#include "Mbaxp.h"

#include <QByteArray>

// The Modbus side of the control without any link: the PDU a request goes out as, how the two framings
// carry it, and what a reply (or its absence) means in the control's error codes.
namespace MbaxpProtocol {

constexpr int MaxReadQuantity = 125;
constexpr int MaxWriteQuantity = 123;
constexpr int MaxPduSize = 253;
constexpr int MbapHeaderSize = 7;
// Unit, the largest PDU and the checksum.
constexpr int MaxRtuFrameSize = 1 + MaxPduSize + 2;
constexpr quint8 ExceptionBit = 0x80;

// Whether the request can go on the wire: unit 1..247, the registers inside 0..65535, a quantity the
// function allows, and write data for every register.
bool IsSendable(const MbaxpRequest &request);

// Function code and data, exactly the function the slot was defined with (also a multiple-register write
// of one register).
QByteArray RequestPdu(const MbaxpRequest &request);
quint8 FunctionOf(const MbaxpRequest &request);

// Modbus exception codes 1..8, 10 and 11 keep their number; any other is mbeUnknownException.
short ErrorForException(int exceptionCode);

struct Outcome {
    short error = mbeNone;
    QVector<quint16> registers; // a good read: exactly the reply's registers
};

// Judges a reply PDU against its request. A reply whose function, length, register count or write echo
// does not match the request is mbeMalformedReply; an exception to the request's function keeps its code.
Outcome Evaluate(const MbaxpRequest &request, const QByteArray &pdu);

// --- Modbus RTU: unit, PDU, CRC-16/Modbus low byte first.

quint16 Crc16(const QByteArray &bytes);
QByteArray RtuFrame(quint8 unit, const QByteArray &pdu);
// The whole length of the reply to the request that the bytes received so far begin: 5 for an exception,
// else the length the request asks for. 0 while fewer than two bytes are there; -1 when they come from
// another unit or carry another function, so that only the line falling silent can end them.
int RtuReplyLength(const MbaxpRequest &request, const QByteArray &received);
// Judges a whole RTU reply: its checksum and unit, then its PDU as Evaluate does.
Outcome EvaluateRtu(const MbaxpRequest &request, const QByteArray &frame);

// --- Modbus TCP: a 7-byte MBAP header (transaction, protocol 0, length of unit and PDU, unit), then the
// PDU.

QByteArray MbapFrame(quint16 transactionId, quint8 unit, const QByteArray &pdu);

struct MbapHeader {
    quint16 transactionId = 0;
    quint16 protocolId = 0;
    quint16 length = 0; // unit id and PDU
    quint8 unit = 0;
};

enum class MbapCut {
    Frame,     // one frame taken
    NeedMore,  // the next frame is not whole yet
    OutOfStep, // the next header cannot begin a Modbus frame: the stream cannot be cut any further
};

// Takes the frame that starts at `at` in the received bytes and moves `at` past it. A header whose length
// is outside what a Modbus frame can hold puts the stream out of step; one with another protocol id
// is still a frame, which the caller refuses.
MbapCut CutMbapFrame(const QByteArray &received, qsizetype &at, MbapHeader *header, QByteArray *pdu);

} // namespace MbaxpProtocol
