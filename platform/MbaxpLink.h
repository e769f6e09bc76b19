#pragma once

#include "Mbaxp.h"

#include <QElapsedTimer>
#include <QModbusDevice>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

class QModbusClient;
class QModbusReply;

// One link to the hub and the queue in front of it. Qt's clients are handed one request at a time
// with no retries of their own: the TCP client would otherwise send everything at once, and the RTU
// client queues without bound and retries a silent unit for seconds.
//
// Every request submitted ends in exactly one result through the owner (deliverOk / deliverError),
// except a read that a later identical read replaced while both waited.
class MbaxpLink : public QObject {
    Q_OBJECT
public:
    enum class State {
        Closed,     // closed on purpose; nothing is reopened
        Connecting, // an open is under way; requests fail at once
        Open,
        Down, // should be open but is not; a later request reopens it
    };

    // The link that the owner's Connection property asks for.
    static std::unique_ptr<MbaxpLink> Create(TMbaxp &owner);
    ~MbaxpLink() override;

    // Opens the link and keeps it open from now on (reopening it after a drop). mbeNone when it is up;
    // a TCP connect is awaited for at most the time-out, with the event loop running.
    short open();
    // Closes the link for good. Writes already fired still go out first, in order (see
    // sendUnanswered); waiting reads are answered mbeNotConnected.
    void close();
    void submit(const MbaxpRequest &request);
    // The owner is going: waiting reads are dropped and the writes already fired are sent, in order and
    // without results, so a last write (the unit name as the window closes) is not lost in a queue or a
    // buffer.
    void sendWritesBeforeClosing();

    bool isOpen() const { return state == State::Open; }
    int queueLength() const { return static_cast<int>(queue.size()); }
    // Where the link goes and how it stands, for the status strip.
    QString statusText() const;

Q_SIGNALS:
    void stateChanged();

protected:
    MbaxpLink(TMbaxp &owner, QModbusClient *client, int requestTimeoutMs);

    // Sets the client's connection parameters for the next open; mbeNone, or why it cannot open.
    virtual short prepareOpen() = 0;
    // How long a connect that completes later may take.
    virtual int connectTimeoutMs() const = 0;
    // Whether a run of time-outs means the link itself is gone (a TCP connection can die silently).
    virtual bool timeoutsMeanDeadLink() const = 0;
    virtual QString endpointText() const = 0;
    virtual QString stateText(State state) const = 0;
    // Puts the writes on the wire, in order, before the link closes; their replies are not delivered.
    // replyPending: a request already on the wire still awaits its reply. The whole wait is bounded by
    // ClosingBoundMs, so a dead line cannot hold up a close; writes past that bound are not sent.
    virtual void sendUnanswered(const QList<MbaxpRequest> &writes, bool replyPending) = 0;
    static constexpr int ClosingBoundMs = 3000;
    // Whether the request just handed to the client has reached the device (Qt's serial client hands
    // it on only when the event loop runs again).
    virtual void handedOver() {}
    virtual bool handedOnToDevice() const { return true; }
    // How long the line must stay silent after a time-out or a reply that did not fit, before the next
    // request goes; 0 when the transport tells replies apart by itself.
    virtual int quietAfterBadReplyMs() const { return 0; }
    // Bytes arrived from the device: a quiet wait starts again, so a late reply is let through to the
    // client and thrown away rather than taken for the answer to the next request.
    void lineActivity();

    TMbaxp &owner;
    QModbusClient *client;

private:
    short attemptOpen(bool waitForConnect);
    bool reconnectDue() const;
    void setState(State newState);
    void clientStateChanged(QModbusDevice::State clientState);
    void clientError(QModbusDevice::Error error);
    void lose();
    void sendNext();
    void replyFinished(QModbusReply *reply);
    void complete(QModbusReply *reply);
    void watchdogExpired();
    void failCurrent(short error);
    void failQueued(short error);
    void startQuiet();
    // Takes the fired writes that have not reached the wire (the one being sent included), in order.
    QList<MbaxpRequest> takeUnsentWrites();
    void flushWrites();

    const int requestTimeoutMs;
    State state = State::Closed;
    bool wanted = false;
    QElapsedTimer lastAttempt;
    QTimer connectTimer;
    QTimer watchdog;
    QTimer quietTimer;
    QElapsedTimer quietSince;
    std::deque<MbaxpRequest> queue;
    int readsWaiting = 0;
    int writesWaiting = 0;
    std::optional<MbaxpRequest> current;
    QPointer<QModbusReply> currentReply;
    int timeoutsInARow = 0;
    // The fired writes are going out before a close: nothing else may start meanwhile.
    bool flushing = false;
};

// Modbus TCP/IP to IPAddr1..4:TCPIPPort, each request with the control's Timeout.
class MbaxpTcpLink : public MbaxpLink {
    Q_OBJECT
public:
    MbaxpTcpLink(TMbaxp &owner, const QString &host, int port, int timeoutMs);

protected:
    short prepareOpen() override;
    int connectTimeoutMs() const override { return timeoutMs; }
    bool timeoutsMeanDeadLink() const override { return true; }
    QString endpointText() const override;
    QString stateText(State state) const override;
    void sendUnanswered(const QList<MbaxpRequest> &writes, bool replyPending) override;
    void handedOver() override;

private:
    QString host;
    int port;
    int timeoutMs;
};

// Modbus RTU on the serial port COM<n>, at the control's own framing.
class MbaxpRtuLink : public MbaxpLink {
    Q_OBJECT
public:
    MbaxpRtuLink(TMbaxp &owner, int portNumber);

protected:
    short prepareOpen() override;
    int connectTimeoutMs() const override { return 0; }
    bool timeoutsMeanDeadLink() const override { return false; }
    QString endpointText() const override;
    QString stateText(State state) const override;
    void sendUnanswered(const QList<MbaxpRequest> &writes, bool replyPending) override;
    void handedOver() override { reachedDevice = false; }
    bool handedOnToDevice() const override;
    int quietAfterBadReplyMs() const override { return TMbaxp::RtuQuietAfterBadReplyMs; }

private:
    int portNumber;
    QString devicePath;
    bool reachedDevice = false;
};
