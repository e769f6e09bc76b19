#pragma once

#include "Mbaxp.h"
#include "MbaxpProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

// One link to the hub and the queue in front of it. The link frames Modbus itself on a socket or a
// serial port, one request on the wire at a time, with no retries; it decides what it accepts from the
// peer, so a peer can make it spend no more than a few frames' work per request.
//
// Every request submitted ends in exactly one result through the owner (deliverOk / deliverError),
// except a read that a later identical read replaced while both waited, and the writes a close sends
// on its way out (or would have sent, had the connection been made within the closing bound).
//
// Nothing here waits with the event loop stopped: a close sends what it still must on the event loop,
// and whoever needs the device again waits for it there (WaitForClosingLinks).
class MbaxpLink : public QObject {
    Q_OBJECT
public:
    enum class State {
        Closed,     // closed on purpose; nothing is reopened
        Connecting, // an open is under way; requests wait for it, and fail only when it fails
        Open,
        Down, // should be open but is not; a later request reopens it
    };

    // The link that the owner's Connection property asks for.
    static std::unique_ptr<MbaxpLink> Create(TMbaxp &owner);
    ~MbaxpLink() override;

    // Opens the link and keeps it open from now on (reopening it after a drop). mbeNone when it is up;
    // a TCP connect is awaited for at most the time-out, with the event loop running.
    short open();
    // Closes the link for good: it takes no request from now on, and waiting reads and the request out
    // are answered mbeNotConnected at once. The writes already fired still go out, in order and without
    // results, as the link would have sent them (see drain), once the connection is made if it was still
    // being made; a serial line is kept until the transaction on it has ended and, after a time-out or a
    // reply that did not fit, the line has been quiet, so that a link opened on it next cannot take a
    // late reply for its own. All of that runs on the event loop within ClosingBoundMs; the device is let
    // go when it is done, or when the bound has passed.
    void close();
    // The owner is going: as close, but nothing is reported and the owner is never touched again; a link
    // that still has writes to send belongs to the application until it has let go.
    void closeWithoutOwner();
    bool isClosing() const { return closing; }
    // Runs the event loop until no link is closing any more; each is done within ClosingBoundMs of its
    // close. A new link waits here before it opens, and so does the end of the program.
    static void WaitForClosingLinks();
    void submit(const MbaxpRequest &request);

    bool isOpen() const { return state == State::Open; }
    int queueLength() const { return queue.size(); }
    // Where the link goes and how it stands, for the status strip.
    QString statusText() const;

Q_SIGNALS:
    void stateChanged();
    void queueChanged();

protected:
    MbaxpLink(TMbaxp &owner, int requestTimeoutMs);

    // What a transport does. startOpen begins opening the device: mbeNone when it is open or the open is
    // under way (deviceOpened or deviceFailed follows), else why it cannot open.
    virtual short startOpen() = 0;
    virtual void closeDevice() = 0;
    // How long a connect that completes later may take.
    virtual int connectTimeoutMs() const = 0;
    // Whether a run of time-outs means the link itself is gone (a TCP connection can die silently).
    virtual bool timeoutsMeanDeadLink() const = 0;
    virtual QString endpointText() const = 0;
    virtual QString stateText(State state) const = 0;
    // Puts the request on the wire; the link now awaits its reply. False when the device cannot take it.
    virtual bool transmit(const MbaxpRequest &request) = 0;
    // The reply awaited is given up (time-out, close). True when what the device holds can no longer be
    // trusted (a frame half received, bytes it cannot frame, a request it never sent): the link is then
    // made afresh.
    virtual bool abandonReply() = 0;
    // Sends the writes still waiting as the link closes; letGo() once they are done. By default they go
    // as every request goes, one at a time, each after the reply to the one before, its time-out or the
    // quiet wait after it; their results are not delivered.
    virtual void drain();
    static constexpr int ClosingBoundMs = 3000;
    // How long the line must stay silent after a time-out or a reply that did not fit, before the next
    // request goes; 0 when the transport tells replies apart by itself.
    virtual int quietAfterBadReplyMs() const { return 0; }
    // Whether bytes have reached the device that the link has not read yet: they break a quiet wait.
    virtual bool unreadBytes() { return false; }
    // How long the next request must still wait for the line (a gap between frames); 0: it may go now.
    virtual int sendDelayMs(const MbaxpRequest &next) {
        Q_UNUSED(next);
        return 0;
    }

    // What a transport reports.
    void deviceOpened();
    // The device failed to open, or dropped while open.
    void deviceFailed();
    // The bytes that answer the request on the wire, judged.
    void replyReceived(const MbaxpProtocol::Outcome &outcome);
    // The peer sent more than a link may take: the connection is dropped as if the peer had gone.
    void peerMisbehaved();
    // Bytes arrived that answer nothing: a quiet wait under way starts again, so a late reply is thrown
    // away rather than taken for the answer to the next request.
    void lineActivity();
    bool awaitingReply() const { return current.has_value(); }
    const MbaxpRequest &awaitedRequest() const { return *current; }
    // The request out is no longer the link's to answer (a closing transport awaits it by itself).
    void forgetRequestOut();
    // Takes the fired writes still waiting, in order.
    std::deque<MbaxpRequest> takeWaitingWrites() { return queue.takeWrites(); }
    // The closing is done: the device is let go and whatever was not sent is dropped.
    void letGo();
    int requestTimeoutMs() const { return timeoutMs; }

private:
    short attemptOpen(bool waitForConnect);
    bool reconnectDue() const;
    void setState(State newState);
    void beginClosing(bool ownerStays);
    void lose();
    void connectFailed();
    // Answers the request out and every one waiting: the first of them with firstError, the others
    // mbeNotConnected. False when there was none.
    bool failAll(short firstError);
    void sendNext();
    void sendTimerEnded();
    void replyTimedOut();
    void failCurrent(short error);
    void failQueued(short error);
    void startQuiet();

    // Null once the owner has gone.
    TMbaxp *owner;
    const int timeoutMs;
    State state = State::Closed;
    bool wanted = false;
    // The link dropped while no request was out: the next request that fails for it says so.
    bool lossUnreported = false;
    QElapsedTimer lastAttempt;
    QTimer connectTimer;
    QTimer replyTimer;
    QTimer sendTimer; // the quiet wait, or the gap before the next frame
    bool quiet = false;
    QElapsedTimer quietSince;
    QElapsedTimer silentSince; // the line's last byte, or the start of the quiet wait if later
    MbaxpRequestQueue queue;
    std::optional<MbaxpRequest> current;
    int timeoutsInARow = 0;
    // Closed, but still sending the writes fired before, or waiting for the line to be free.
    bool closing = false;
    bool holdLineUntilFree = false;
    QTimer closingBound;
};

// Modbus TCP/IP to IPAddr1..4:TCPIPPort, each request with the control's Timeout and a transaction id of
// its own. Only a frame from the unit asked, with the awaited id, that began to arrive after the request
// went out answers it; a few others may come (the late replies to requests that timed out), but a peer
// that sends more than that is dropped. The link makes each connection itself, one connect per attempt,
// and hands the socket to Qt once it is made.
class MbaxpTcpLink : public MbaxpLink {
    Q_OBJECT
public:
    MbaxpTcpLink(TMbaxp &owner, const QString &host, int tcpPort, int timeoutMs);
    ~MbaxpTcpLink() override;

protected:
    short startOpen() override;
    void closeDevice() override;
    int connectTimeoutMs() const override { return requestTimeoutMs(); }
    bool timeoutsMeanDeadLink() const override { return true; }
    QString endpointText() const override;
    QString stateText(State state) const override;
    bool transmit(const MbaxpRequest &request) override;
    bool abandonReply() override;
    void drain() override;

private:
    void connectEnded();
    void handOver(int descriptor);
    void receive();
    void receiveWhileClosing();
    // Cuts the next whole frame off what the socket has brought; false when there is none (yet). startsAt
    // is where the frame began in the connection's stream.
    bool takeFrame(MbaxpProtocol::MbapHeader *header, QByteArray *pdu, qint64 *startsAt = nullptr);

    QString host;
    int tcpPort;
    int connecting = -1; // the socket whose connect is under way
    QSocketNotifier connectWatch;
    QTcpSocket socket;
    QByteArray received; // what has come and is not yet cut into frames
    qint64 streamAt = 0; // where received begins in the connection's stream
    // Where the bytes that may answer the request out begin: all that had come when it was sent, read or
    // not, came before it.
    qint64 answersFrom = 0;
    quint16 transactionId = 0;
    int strayFrames = 0; // frames that answered nothing since the last reply
    bool outOfStep = false;
    int connectionNumber = 0;
    // Closing: the transactions whose replies are still awaited, and the time-out since the last reply.
    QList<quint16> closingAwaited;
    QTimer closingReply;
};

// Modbus RTU on the serial port COM<n>, at the control's own framing. A reply carries nothing that ties
// it to its request, so the line itself must: what arrives before a request has left the port is thrown
// away, a reply must have the request's unit, function, length and a good checksum, after a time-out or
// a reply that did not fit the next request waits for the line to stay silent, and so, briefly, does a
// request that a copy of the reply just taken would pass for.
class MbaxpRtuLink : public MbaxpLink {
    Q_OBJECT
public:
    MbaxpRtuLink(TMbaxp &owner, int portNumber);
    ~MbaxpRtuLink() override;

protected:
    short startOpen() override;
    void closeDevice() override;
    int connectTimeoutMs() const override { return 0; }
    bool timeoutsMeanDeadLink() const override { return false; }
    QString endpointText() const override;
    QString stateText(State state) const override;
    bool transmit(const MbaxpRequest &request) override;
    bool abandonReply() override;
    int quietAfterBadReplyMs() const override { return TMbaxp::RtuQuietAfterBadReplyMs; }
    bool unreadBytes() override;
    int sendDelayMs(const MbaxpRequest &next) override;

private:
    void receive();
    void judgeReply(const QByteArray &frame);
    // The request has not wholly left the port yet: in Qt's buffer or the driver's.
    bool stillSending();

    int portNumber;
    QString devicePath;
    QSerialPort port;
    QByteArray reply; // the awaited reply so far
    QTimer replyEnd;  // the line fell silent within a reply
    QElapsedTimer sinceLastByte;
    QByteArray lastReply; // the reply taken last, until the next request goes
    QElapsedTimer sinceReply;
};
