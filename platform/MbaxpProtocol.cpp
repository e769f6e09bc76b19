#include "MbaxpProtocol.h"

#include <QDataStream>

namespace MbaxpProtocol {

namespace {

quint16 Word(const QByteArray &data, int at) {
    return static_cast<quint16>((static_cast<quint8>(data.at(at)) << 8) |
                                static_cast<quint8>(data.at(at + 1)));
}

void AppendWord(QByteArray &data, quint16 value) {
    data.append(static_cast<char>(value >> 8));
    data.append(static_cast<char>(value & 0xFF));
}

QModbusPdu::FunctionCode FunctionOf(const MbaxpRequest &request) {
    switch (request.kind) {
    case MbaxpRequest::PresetSingle:
        return QModbusPdu::WriteSingleRegister;
    case MbaxpRequest::PresetMultiple:
        return QModbusPdu::WriteMultipleRegisters;
    case MbaxpRequest::ReadHolding:
        break;
    }
    return QModbusPdu::ReadHoldingRegisters;
}

// The reply's function code byte, exception bit included. Qt's client may store a code byte of 0x80 or
// more sign-extended, a value outside its FunctionCode type that the inline accessors would load;
// Qt's own serialisation gives the byte back without touching that value here.
quint8 FunctionByte(const QModbusResponse &reply) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << static_cast<const QModbusPdu &>(reply);
    return bytes.isEmpty() ? 0 : static_cast<quint8>(bytes.at(0));
}

Outcome Failed(short error) {
    Outcome outcome;
    outcome.error = error;
    return outcome;
}

} // namespace

bool IsSendable(const MbaxpRequest &request) {
    if (request.slaveId < 1 || request.slaveId > 247 || request.address < 0 || request.address > 0xFFFF)
        return false;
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

QModbusRequest RequestPdu(const MbaxpRequest &request) {
    QByteArray data;
    AppendWord(data, static_cast<quint16>(request.address));
    switch (request.kind) {
    case MbaxpRequest::ReadHolding:
        AppendWord(data, static_cast<quint16>(request.quantity));
        break;
    case MbaxpRequest::PresetSingle:
        AppendWord(data, request.values.value(0));
        break;
    case MbaxpRequest::PresetMultiple:
        AppendWord(data, static_cast<quint16>(request.quantity));
        data.append(static_cast<char>(2 * request.quantity));
        for (int i = 0; i < request.quantity; ++i)
            AppendWord(data, request.values.value(i));
        break;
    }
    return QModbusRequest(FunctionOf(request), data);
}

QByteArray RtuFrame(quint8 unit, const QModbusRequest &request) {
    QByteArray frame;
    frame.append(static_cast<char>(unit));
    frame.append(static_cast<char>(request.functionCode()));
    frame.append(request.data());
    quint16 crc = 0xFFFF;
    for (const char byte : frame) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

short ErrorForException(int exceptionCode) {
    if ((exceptionCode >= mbeIllegalFunction && exceptionCode <= mbeMemoryParityError) ||
        exceptionCode == mbeGatewayPathUnavailable || exceptionCode == mbeGatewayTargetFailed)
        return static_cast<short>(exceptionCode);
    return mbeUnknownException;
}

Outcome Evaluate(const MbaxpRequest &request, QModbusDevice::Error error, const QModbusResponse &reply) {
    switch (error) {
    case QModbusDevice::TimeoutError:
        return Failed(mbeTimeout);
    case QModbusDevice::ReplyAbortedError:
    case QModbusDevice::ConnectionError:
    case QModbusDevice::ReadError:
    case QModbusDevice::WriteError:
        return Failed(mbeConnectionLost);
    case QModbusDevice::ConfigurationError:
        return Failed(mbeInvalidSettings);
    case QModbusDevice::NoError:
    case QModbusDevice::ProtocolError:
    case QModbusDevice::InvalidResponseError:
    case QModbusDevice::UnknownError:
        // Qt's verdict on a raw reply is not the last word: the PDU itself is judged below.
        break;
    }

    const QByteArray data = reply.data();
    const quint8 function = FunctionByte(reply);
    if (function & QModbusPdu::ExceptionByte)
        return Failed(data.isEmpty() ? mbeMalformedReply
                                     : ErrorForException(static_cast<quint8>(data.at(0))));
    if (function != FunctionOf(request))
        return Failed(error == QModbusDevice::UnknownError ? mbeUnknownError : mbeMalformedReply);

    switch (request.kind) {
    case MbaxpRequest::ReadHolding: {
        const int byteCount = 2 * request.quantity;
        if (data.size() != 1 + byteCount || static_cast<quint8>(data.at(0)) != byteCount)
            return Failed(mbeMalformedReply);
        Outcome outcome;
        outcome.registers.resize(request.quantity);
        for (int i = 0; i < request.quantity; ++i)
            outcome.registers[i] = Word(data, 1 + 2 * i);
        return outcome;
    }
    case MbaxpRequest::PresetSingle:
        if (data.size() != 4 || Word(data, 0) != request.address || Word(data, 2) != request.values.value(0))
            return Failed(mbeMalformedReply);
        return {};
    case MbaxpRequest::PresetMultiple:
        if (data.size() != 4 || Word(data, 0) != request.address || Word(data, 2) != request.quantity)
            return Failed(mbeMalformedReply);
        return {};
    }
    return Failed(mbeUnknownError);
}

} // namespace MbaxpProtocol
