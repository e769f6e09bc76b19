/*
 * Accepts Modbus TCP masters on 127.0.0.1. Each socket gets a HubTcpConnection that owns it,
 * buffers its stream, cuts MBAP frames and passes each PDU to the server with a callback that
 * writes the framed reply back. Connections are children of the listener, so destroying it closes
 * them all; the model counts every open and close.
 */
#include "HubTcpListener.h"

#include "HubSimServer.h"
#include "ModbusFrames.h"

#include <QTcpSocket>

namespace {

// One master's connection: its byte stream and how many requests it has made.
class HubTcpConnection : public QObject {
public:
    HubTcpConnection(HubSimServer &server, QTcpSocket *socket, QObject *parent)
        : QObject(parent), server(server), socket(socket) {
        // The connection now owns the socket, so deleteLater on disconnect frees both.
        socket->setParent(this);
        server.model().countConnectionOpened();
        connect(socket, &QTcpSocket::readyRead, this, &HubTcpConnection::readFrames);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            this->server.model().countConnectionClosed();
            deleteLater();
        });
    }

private:
    void readFrames() {
        buffer.append(socket->readAll());
        ModbusFrames::MbapHeader header;
        QByteArray pdu;
        for (;;) {
            // Once the close-after count is reached, every further byte is discarded, even frames
            // already in the buffer.
            if (finished) {
                buffer.clear();
                return;
            }
            const ModbusFrames::MbapResult result = ModbusFrames::TakeMbapFrame(buffer, &header, &pdu);
            if (result == ModbusFrames::MbapResult::NeedMore)
                return;
            if (result == ModbusFrames::MbapResult::Garbage) {
                // Without a frame boundary nothing later in the stream can be trusted.
                buffer.clear();
                socket->abort();
                return;
            }
            // Loops so that several frames arriving in one read are all served, in order.
            serve(header, pdu);
        }
    }

    void serve(const ModbusFrames::MbapHeader &header, const QByteArray &pdu) {
        ++requests;
        // For example, with closeAfter 3 the third request sets finished, and its reply closes the
        // connection.
        finished = server.closeAfter() > 0 && requests >= server.closeAfter();
        const bool closeAfterReply = finished;
        // The callback holds the socket rather than this. The socket is also the context for
        // respond(), so a delayed reply is skipped if the socket is gone.
        QTcpSocket *target = socket;
        const bool replying = server.respond(
            header.unit, pdu, HubSimServer::Transport::Tcp, socket,
            [target, header, closeAfterReply](const QByteArray &reply) {
                target->write(ModbusFrames::MbapFrame(header.transactionId, header.unit, reply));
                if (closeAfterReply)
                    target->disconnectFromHost();
            });
        // With no reply coming, no callback will close the connection, so it is closed here.
        if (closeAfterReply && !replying)
            socket->disconnectFromHost();
    }

    HubSimServer &server;
    QTcpSocket *socket;
    QByteArray buffer;
    int requests = 0;
    bool finished = false;
};

} // namespace

HubTcpListener::HubTcpListener(HubSimServer &server) : server(server) {
    connect(&listener, &QTcpServer::newConnection, this, &HubTcpListener::acceptPending);
}

HubTcpListener::~HubTcpListener() = default;

bool HubTcpListener::listen(quint16 tcpPort, QString *error) {
    // Binds to the loopback address only; port 0 lets the system pick a free port.
    if (listener.listen(QHostAddress::LocalHost, tcpPort))
        return true;
    *error = QStringLiteral("Cannot listen on 127.0.0.1:%1: %2").arg(tcpPort).arg(listener.errorString());
    return false;
}

void HubTcpListener::acceptPending() {
    // Takes every pending socket, since one signal may stand for several connections.
    while (QTcpSocket *socket = listener.nextPendingConnection())
        new HubTcpConnection(server, socket, this);
}
