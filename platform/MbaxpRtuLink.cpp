#include "MbaxpLink.h"

#include "SerialPortList.h"

#include <QModbusRtuSerialClient>
#include <QSerialPort>

MbaxpRtuLink::MbaxpRtuLink(TMbaxp &owner, int portNumber)
    : MbaxpLink(owner, new QModbusRtuSerialClient, TMbaxp::DefaultRtuTimeoutMs), portNumber(portNumber) {
    client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, TMbaxp::DefaultBaudRate);
    client->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    client->setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::EvenParity);
    client->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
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
