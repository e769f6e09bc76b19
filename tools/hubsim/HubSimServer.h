#pragma once

#include "HubModel.h"
#include "HubSimOptions.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class HubTcpListener;
class HubRtuPort;

// The simulated hub: one register model served on the transports the options name. The protocol
// logic (answer()) is reachable without any transport, so tests can drive it in-process.
//
// Use from a test: construct with options (tcpPort 0 picks a free port), call start(), connect a
// master to 127.0.0.1:tcpPort(); deleting the server closes every connection at once.
class HubSimServer : public QObject {
    Q_OBJECT
public:
    enum class Transport { Tcp, Rtu };

    explicit HubSimServer(const HubSimOptions &options, QObject *parent = nullptr);
    ~HubSimServer() override;

    // Opens the transports of the options. False with a message when one cannot be opened.
    bool start(QString *error);
    quint16 tcpPort() const;
    QString rtuDevice() const { return options.rtuDevice; }

    HubModel &model() { return hub; }

    // The reply PDU to one request PDU for a unit, empty when the hub keeps silent (a unit it does not
    // have on a serial line, a broadcast). Writes land in the model; faults other than exceptions are
    // the transport's business (respond()).
    QByteArray answer(quint8 unit, const QByteArray &pdu, Transport transport);

    // answer() plus the faults of the options: the reply may be dropped or delayed. send runs at most
    // once, later when delayed, and never after context is gone. Returns false when no reply will come.
    bool respond(quint8 unit, const QByteArray &pdu, Transport transport, QObject *context,
                 const std::function<void(const QByteArray &)> &send);

    int closeAfter() const { return options.closeAfter; }
    int baud() const { return options.baud; }

Q_SIGNALS:
    // Every request that reached a unit, in arrival order, with the reply it got (empty: none).
    void requestHandled(quint8 unit, const QByteArray &request, const QByteArray &reply);

private:
    QByteArray readHolding(quint8 unit, const QByteArray &pdu);
    QByteArray writeSingle(quint8 unit, const QByteArray &pdu);
    QByteArray writeMultiple(quint8 unit, const QByteArray &pdu);
    int injectedException(int address, int quantity) const;

    HubSimOptions options;
    HubModel hub;
    QTimer secondTimer;
    qint64 repliesCounted = 0;
    std::unique_ptr<HubTcpListener> tcp;
    std::unique_ptr<HubRtuPort> rtu;
};
