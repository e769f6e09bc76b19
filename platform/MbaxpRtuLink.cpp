#include "MbaxpLink.h"

#include "MbaxpProtocol.h"
#include "SerialPortList.h"

#include <QDeadlineTimer>
#include <QModbusRtuSerialClient>
#include <QSerialPort>
#include <QThread>

namespace {
constexpr int ClosingFlushMs = 200;
// More than 3.5 characters at the line's speed, so the hub sees two frames.
constexpr int FrameGapMs = 5;
// A reply has ended when the line stays silent this long after its last byte.
constexpr int ReplyEndGapMs = 20;

int boundedMs(int ms, const QDeadlineTimer &deadline) {
    return static_cast<int>(qBound<qint64>(0, deadline.remainingTime(), qint64(ms)));
}

// Waits for a reply's first byte within a request's time-out, then until the line falls silent.
void awaitReply(QSerialPort &port, const QDeadlineTimer &deadline) {
    if (!port.waitForReadyRead(boundedMs(TMbaxp::DefaultRtuTimeoutMs, deadline)))
        return;
    while (!deadline.hasExpired() && port.waitForReadyRead(boundedMs(ReplyEndGapMs, deadline))) {
    }
}
} // namespace

MbaxpRtuLink::MbaxpRtuLink(TMbaxp &owner, int portNumber)
    : MbaxpLink(owner, new QModbusRtuSerialClient, TMbaxp::DefaultRtuTimeoutMs), portNumber(portNumber) {
    client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, TMbaxp::DefaultBaudRate);
    client->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    client->setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::EvenParity);
    client->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
    if (auto *port = qobject_cast<QSerialPort *>(client->device())) {
        connect(port, &QSerialPort::bytesWritten, this, [this] { reachedDevice = true; });
        connect(port, &QSerialPort::readyRead, this, &MbaxpRtuLink::lineActivity);
    }
}

bool MbaxpRtuLink::handedOnToDevice() const {
    const auto *port = qobject_cast<const QSerialPort *>(client->device());
    return reachedDevice || (port && port->bytesToWrite() > 0);
}

short MbaxpRtuLink::prepareOpen() {
    // Looked up at every open: a USB adapter plugged in again may come back under another device node.
    devicePath = SerialPortList::DevicePathForPort(portNumber);
    if (devicePath.isEmpty())
        return mbeInvalidSettings;
    client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, devicePath);
    return mbeNone;
}

QString MbaxpRtuLink::endpointText() const {
    const QString device = devicePath.isEmpty() ? QStringLiteral("no such port") : devicePath;
    return QStringLiteral("COM%1 (%2)").arg(portNumber).arg(device);
}

QString MbaxpRtuLink::stateText(State state) const {
    switch (state) {
    case State::Closed:
        return QStringLiteral("port closed");
    case State::Connecting:
        return QStringLiteral("opening");
    case State::Open:
        return QStringLiteral("port open");
    case State::Down:
        return QStringLiteral("port not open, retrying");
    }
    return {};
}

void MbaxpRtuLink::sendUnanswered(const QList<MbaxpRequest> &writes, bool replyPending) {
    auto *port = qobject_cast<QSerialPort *>(client->device());
    if (!port || !port->isOpen())
        return;
    // On a serial line the hub answers each request before it listens again: every frame waits for the
    // reply to the one before, or for its time-out. The replies pass through the client, which throws
    // them away, since it is waiting for none of them.
    const QDeadlineTimer deadline(ClosingBoundMs);
    port->waitForBytesWritten(boundedMs(ClosingFlushMs, deadline));
    if (replyPending)
        awaitReply(*port, deadline);
    for (const MbaxpRequest &write : writes) {
        if (deadline.hasExpired())
            return;
        QThread::msleep(FrameGapMs);
        port->write(
            MbaxpProtocol::RtuFrame(static_cast<quint8>(write.slaveId), MbaxpProtocol::RequestPdu(write)));
        port->waitForBytesWritten(boundedMs(ClosingFlushMs, deadline));
        awaitReply(*port, deadline);
    }
}
