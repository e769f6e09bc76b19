#pragma once

#include "Mbaxp.h"
#include "ModbusFrames.h"
#include "TestSupport.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// Every result a control raises, in order.
class ResultLog : public QObject {
public:
    struct Result {
        short handle;
        short error; // mbeNone for ResultOk
    };

    explicit ResultLog(TMbaxp &control) {
        connect(&control, &TMbaxp::ResultOk, this, [this](short handle) {
            results.append({handle, mbeNone});
        });
        connect(&control, &TMbaxp::ResultError, this, [this](short handle, short error) {
            results.append({handle, error});
        });
        connect(&control, &TMbaxp::Fired, this,
                [this](const MbaxpRequest &request) { fired.append(request); });
    }

    int count() const { return results.size(); }
    int countOf(short error) const {
        int n = 0;
        for (const Result &r : results)
            n += r.error == error ? 1 : 0;
        return n;
    }
    bool waitForCount(int n, int timeoutMs) {
        return WaitFor([&] { return results.size() >= n; }, timeoutMs);
    }

    QList<Result> results;
    QList<MbaxpRequest> fired;
};

// A Modbus TCP peer on 127.0.0.1 that answers each request as the test scripts it: the script gets the
// request and returns the bytes to send back (empty: keep silent). Without a script it never answers.
class ScriptedPeer : public QObject {
public:
    using Script = std::function<QByteArray(const ModbusFrames::MbapHeader &header, const QByteArray &pdu)>;

    explicit ScriptedPeer(Script script = {}) : script(std::move(script)) {
        listener.listen(QHostAddress::LocalHost, 0);
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                ++connections;
                sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    quint16 port() const { return listener.serverPort(); }
    int requests() const { return requestCount; }
    int connectionCount() const { return connections; }

    void closeConnections() {
        for (QTcpSocket *socket : sockets) {
            if (socket)
                socket->abort();
        }
        sockets.clear();
    }

    // A whole reply frame for a request.
    static QByteArray Reply(const ModbusFrames::MbapHeader &header, const QByteArray &pdu) {
        return ModbusFrames::MbapFrame(header.transactionId, header.unit, pdu);
    }

private:
    void serve(QTcpSocket *socket) {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        ModbusFrames::MbapHeader header;
        QByteArray pdu;
        while (ModbusFrames::TakeMbapFrame(buffer, &header, &pdu) == ModbusFrames::MbapResult::Frame) {
            ++requestCount;
            if (script)
                socket->write(script(header, pdu));
        }
    }

    Script script;
    QTcpServer listener;
    QList<QPointer<QTcpSocket>> sockets;
    QHash<QTcpSocket *, QByteArray> buffers;
    int requestCount = 0;
    int connections = 0;
};

// A control with its TCP/IP properties pointing at 127.0.0.1:port.
inline void PointAtLoopback(TMbaxp &control, quint16 port, short timeoutMs = 1000) {
    control.SetConnection(0);
    control.SetIPAddr1(127);
    control.SetIPAddr2(0);
    control.SetIPAddr3(0);
    control.SetIPAddr4(1);
    control.SetTCPIPPort(port);
    control.SetTimeout(timeoutMs);
}
