#include "MbaxpLink.h"

#include <QModbusTcpClient>

MbaxpTcpLink::MbaxpTcpLink(TMbaxp &owner, const QString &host, int port, int timeoutMs)
    : MbaxpLink(owner, new QModbusTcpClient, timeoutMs), host(host), port(port), timeoutMs(timeoutMs) {}

short MbaxpTcpLink::prepareOpen() {
    client->setConnectionParameter(QModbusDevice::NetworkAddressParameter, host);
    client->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    return mbeNone;
}

QString MbaxpTcpLink::endpointText() const {
    return QStringLiteral("Modbus TCP/IP %1:%2").arg(host).arg(port);
}

QString MbaxpTcpLink::stateText(State state) const {
    switch (state) {
    case State::Closed:
        return QStringLiteral("closed");
    case State::Connecting:
        return QStringLiteral("connecting");
    case State::Open:
        return QStringLiteral("connected");
    case State::Down:
        return QStringLiteral("not connected, retrying");
    }
    return {};
}
