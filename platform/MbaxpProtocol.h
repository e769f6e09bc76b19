#pragma once

#include "Mbaxp.h"

#include <QModbusDevice>
#include <QModbusPdu>

// The Modbus side of the control without any link: the PDU a request goes out as, and what a reply
// (or its absence) means in the control's error codes.
namespace MbaxpProtocol {

constexpr int MaxReadQuantity = 125;
constexpr int MaxWriteQuantity = 123;

// Whether the request can go on the wire: unit 1..247, the registers inside 0..65535, a quantity the
// function allows, and write data for every register.
bool IsSendable(const MbaxpRequest &request);

// Exactly the function the slot was defined with, also a multiple-register write of one register.
QModbusRequest RequestPdu(const MbaxpRequest &request);

// The whole RTU frame of a request: unit, PDU and CRC-16/Modbus, low byte first.
QByteArray RtuFrame(quint8 unit, const QModbusRequest &request);

// Modbus exception codes 1..8, 10 and 11 keep their number; any other is mbeUnknownException.
short ErrorForException(int exceptionCode);

struct Outcome {
    short error = mbeNone;
    QVector<quint16> registers; // a good read: exactly the reply's registers
};

// Judges a finished transaction from Qt's error and the raw reply PDU. A reply whose function, length,
// register count or write echo does not match the request is mbeMalformedReply.
Outcome Evaluate(const MbaxpRequest &request, QModbusDevice::Error error, const QModbusResponse &reply);

} // namespace MbaxpProtocol
