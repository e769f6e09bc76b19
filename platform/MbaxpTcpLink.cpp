#include "MbaxpLink.h"

#include "MbaxpProtocol.h"

#include <QAbstractSocket>
#include <QModbusTcpClient>

namespace {
constexpr int ClosingFlushMs = 200;
}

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

void MbaxpTcpLink::handedOver() {
    // Qt's socket would put the request on the wire only when the event loop next runs; it goes now.
    if (auto *socket = qobject_cast<QAbstractSocket *>(client->device()))
        socket->flush();
}

void MbaxpTcpLink::sendUnanswered(const QList<MbaxpRequest> &writes, bool) {
    // Over TCP the hub takes requests back to back and answers each in turn; the socket is flushed by
    // hand because no event loop will run for it again.
    for (const MbaxpRequest &write : writes)
        client->sendRawRequest(MbaxpProtocol::RequestPdu(write), write.slaveId);
    if (auto *socket = qobject_cast<QAbstractSocket *>(client->device())) {
        socket->flush();
        socket->waitForBytesWritten(ClosingFlushMs);
    }
}
