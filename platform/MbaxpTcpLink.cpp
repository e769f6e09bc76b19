#include "MbaxpLink.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A hub answers one request at a time, so it never has more than a reply or two in the socket. What
// the link takes off the socket at once is bounded by this, whatever a peer sends.
constexpr qint64 ReadBufferBytes = 16 * 1024;
// Frames that answer no request, allowed between two replies: the late replies of requests that timed
// out (a third time-out in a row makes the connection afresh anyway), and a little more.
constexpr int MaxStrayFrames = 4;

// Bytes the system has received on the socket that nobody has read yet.
qint64 UnreadInSystem(qintptr descriptor) {
    int queued = 0;
    if (descriptor < 0 || ::ioctl(static_cast<int>(descriptor), FIONREAD, &queued) != 0)
        return 0;
    return queued;
}

} // namespace

MbaxpTcpLink::MbaxpTcpLink(TMbaxp &owner, const QString &host, int tcpPort, int timeoutMs)
    : MbaxpLink(owner, timeoutMs), host(host), tcpPort(tcpPort), connectWatch(QSocketNotifier::Write) {
    socket.setReadBufferSize(ReadBufferBytes);
    connectWatch.setEnabled(false);
    connect(&connectWatch, &QSocketNotifier::activated, this, &MbaxpTcpLink::connectEnded);
    connect(&socket, &QTcpSocket::disconnected, this, &MbaxpTcpLink::deviceFailed);
    connect(&socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (socket.state() != QAbstractSocket::ConnectedState)
            deviceFailed();
    });
    connect(&socket, &QTcpSocket::readyRead, this, &MbaxpTcpLink::receive);
    closingReply.setSingleShot(true);
    closingReply.setTimerType(Qt::PreciseTimer);
    connect(&closingReply, &QTimer::timeout, this, &MbaxpTcpLink::letGo);
}

MbaxpTcpLink::~MbaxpTcpLink() {
    socket.disconnect(this);
    closeDevice();
}

// Qt's socket makes its own connection, but when a reset comes before it has seen the connect complete,
// it connects again by itself, and again, as fast as a peer that accepts and resets answers: hundreds of
// connections a second. So the link makes the connection itself, one connect per attempt, and gives the
// socket to Qt only once it is made.
short MbaxpTcpLink::startOpen() {
    closeDevice();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(tcpPort));
    address.sin_addr.s_addr = htonl(QHostAddress(host).toIPv4Address());
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return mbePortOpenFailed;
    if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        handOver(descriptor);
        return mbeNone;
    }
    if (errno != EINPROGRESS) {
        ::close(descriptor);
        return mbePortOpenFailed;
    }
    connecting = descriptor;
    connectWatch.setSocket(connecting);
    connectWatch.setEnabled(true);
    return mbeNone;
}

void MbaxpTcpLink::connectEnded() {
    connectWatch.setEnabled(false);
    const int descriptor = connecting;
    connecting = -1;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(descriptor);
        deviceFailed();
        return;
    }
    handOver(descriptor);
}

void MbaxpTcpLink::handOver(int descriptor) {
    if (!socket.setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        deviceFailed();
        return;
    }
    // Writes that go out back to back while closing must not wait for each other's acknowledgement.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    deviceOpened();
}

void MbaxpTcpLink::closeDevice() {
    ++connectionNumber;
    closingReply.stop();
    closingAwaited.clear();
    received.clear();
    streamAt = 0;
    answersFrom = 0;
    strayFrames = 0;
    outOfStep = false;
    connectWatch.setEnabled(false);
    if (connecting >= 0) {
        ::close(connecting);
        connecting = -1;
    }
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
}

QString MbaxpTcpLink::endpointText() const {
    return QStringLiteral("Modbus TCP/IP %1:%2").arg(host).arg(tcpPort);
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

bool MbaxpTcpLink::transmit(const MbaxpRequest &request) {
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    ++transactionId;
    const QByteArray frame = MbaxpProtocol::MbapFrame(transactionId, static_cast<quint8>(request.slaveId),
                                                      MbaxpProtocol::RequestPdu(request));
    // Whatever has come so far, read or still in the socket, came before this request and answers nothing
    // that is asked now, whatever transaction id it carries.
    answersFrom =
        streamAt + received.size() + socket.bytesAvailable() + UnreadInSystem(socket.socketDescriptor());
    if (socket.write(frame) != frame.size())
        return false;
    // Now, not when the event loop next runs.
    socket.flush();
    return true;
}

bool MbaxpTcpLink::abandonReply() {
    // A frame cut off half way, or a stream that cannot be cut, stalls every reply behind it.
    return outOfStep || !received.isEmpty() || socket.bytesToWrite() > 0;
}

bool MbaxpTcpLink::takeFrame(MbaxpProtocol::MbapHeader *header, QByteArray *pdu, qint64 *startsAt) {
    if (outOfStep)
        return false;
    const qint64 room = qMin(socket.bytesAvailable(), ReadBufferBytes - received.size());
    if (room > 0)
        received += socket.read(room);
    qsizetype at = 0;
    switch (MbaxpProtocol::CutMbapFrame(received, at, header, pdu)) {
    case MbaxpProtocol::MbapCut::NeedMore:
        return false;
    case MbaxpProtocol::MbapCut::OutOfStep:
        // Nothing after this header can be cut into frames; the socket is read no further.
        outOfStep = true;
        streamAt += received.size();
        received.clear();
        return false;
    case MbaxpProtocol::MbapCut::Frame:
        break;
    }
    if (startsAt)
        *startsAt = streamAt;
    // Never more than a read buffer's worth is moved per frame taken.
    received.remove(0, at);
    streamAt += at;
    return true;
}

void MbaxpTcpLink::receive() {
    if (isClosing()) {
        receiveWhileClosing();
        return;
    }
    const int connection = connectionNumber;
    MbaxpProtocol::MbapHeader header;
    QByteArray pdu;
    qint64 startsAt = 0;
    while (takeFrame(&header, &pdu, &startsAt)) {
        if (awaitingReply() && header.transactionId == transactionId && startsAt >= answersFrom) {
            strayFrames = 0;
            // A frame of another protocol, or from a unit other than the one asked (a gateway's other
            // device), carries nothing this request may show.
            MbaxpProtocol::Outcome outcome;
            outcome.error = mbeMalformedReply;
            if (header.protocolId == 0 && header.unit == static_cast<quint8>(awaitedRequest().slaveId))
                outcome = MbaxpProtocol::Evaluate(awaitedRequest(), pdu);
            replyReceived(outcome);
            if (connection != connectionNumber)
                return;
        } else if (++strayFrames > MaxStrayFrames) {
            peerMisbehaved();
            return;
        }
    }
    // A reply still awaited gets its time-out, and the connection is then made afresh; without one there
    // is nothing to wait for.
    if (outOfStep && !awaitingReply())
        peerMisbehaved();
}

void MbaxpTcpLink::drain() {
    // A Modbus TCP server takes the requests of a connection in turn and answers each, so the writes go
    // back to back. The connection is let go only once their replies are in: a server whose stack is
    // reset while requests still wait unread in it may throw them away.
    if (awaitingReply())
        closingAwaited.append(transactionId);
    forgetRequestOut();
    for (const MbaxpRequest &write : takeWaitingWrites()) {
        ++transactionId;
        closingAwaited.append(transactionId);
        socket.write(MbaxpProtocol::MbapFrame(transactionId, static_cast<quint8>(write.slaveId),
                                              MbaxpProtocol::RequestPdu(write)));
    }
    socket.flush();
    Q_EMIT queueChanged();
    closingReply.start(requestTimeoutMs());
    // Replies that came before the close are still to be read.
    receiveWhileClosing();
}

void MbaxpTcpLink::receiveWhileClosing() {
    MbaxpProtocol::MbapHeader header;
    QByteArray pdu;
    while (takeFrame(&header, &pdu)) {
        // The time-out runs from the last reply, as it would for each of them sent alone.
        if (closingAwaited.removeOne(header.transactionId)) {
            closingReply.start(requestTimeoutMs());
        } else if (++strayFrames > MaxStrayFrames) {
            letGo();
            return;
        }
    }
    if (closingAwaited.isEmpty() || outOfStep)
        letGo();
}
