// The control's whole reply path over TCP: a peer on loopback answers each request with the input's
// bytes, as they are or with the request's transaction id put in so the frame gets past the first check.
// Whatever comes back, the request gets its result, in time, and the control stays usable.
#include "FuzzTargets.h"

#include "Mbaxp.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr short TimeoutMs = 40;
// Qt's time-out, then the control's own watchdog behind it, with room for a loaded machine.
constexpr int ResultWithinMs = 3000;

class Peer : public QObject {
public:
    Peer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *next = server.nextPendingConnection()) {
                connect(next, &QTcpSocket::readyRead, this, [this, next] { answer(next); });
                connect(next, &QTcpSocket::disconnected, next, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    QByteArray reply;
    bool withTransactionId = false;

private:
    void answer(QTcpSocket *socket) {
        const QByteArray request = socket->readAll();
        QByteArray out = reply;
        if (withTransactionId && request.size() >= 2 && out.size() >= 2)
            out.replace(0, 2, request.left(2));
        socket->write(out);
    }
    QTcpServer server;
};

struct Link {
    Peer peer;
    TMbaxp control;
    int results = 0;
    Link() {
        control.SetConnection(0);
        control.SetIPAddr1(127);
        control.SetIPAddr2(0);
        control.SetIPAddr3(0);
        control.SetIPAddr4(1);
        control.SetTCPIPPort(peer.port());
        control.SetTimeout(TimeoutMs);
        QObject::connect(&control, &TMbaxp::ResultOk, [this](short) { ++results; });
        QObject::connect(&control, &TMbaxp::ResultError, [this](short, short) { ++results; });
    }
};

} // namespace

void FuzzMbapLink(const uint8_t *data, size_t size) {
    // Kept for the whole run and never destroyed: the application goes first at exit.
    static Link &link = *new Link;
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const short quantity = static_cast<short>(1 + in.byte() % 125);
    link.peer.withTransactionId = flags & 1;
    const size_t rest = in.left();
    link.peer.reply = QByteArray(reinterpret_cast<const char *>(in.take(rest)), static_cast<int>(rest));

    if (!link.control.IsOpen())
        link.control.OpenConnection();
    if (flags & 2) {
        link.control.PresetMultipleRegisters(1, 16, 130, qMin<short>(quantity, 123), 1000);
    } else {
        link.control.ReadHoldingRegisters(1, 16, 99, quantity, 2500);
    }
    const int before = link.results;
    link.control.UpdateOnce(1);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (link.results > before)
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(ResultWithinMs, &loop, &QEventLoop::quit);
    loop.exec();
    FuzzCheck(link.results == before + 1, "every request gets exactly one result, in time");
}
