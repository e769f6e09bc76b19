#include "MbaxpLink.h"

#include <QEventLoop>
#include <QPointer>

namespace {

// After this many time-outs in a row a TCP connection is presumed dead and made afresh.
constexpr int TimeoutsBeforeReconnect = 3;
// A line that never falls silent must not hold the queue for ever: a quiet wait ends after this many
// quiet periods however busy the line, and the next request goes; what came before it is thrown away.
constexpr int LongestQuietInPeriods = 2;
// How much earlier than ReconnectIntervalMs a request may come and still reopen the link.
constexpr int ReconnectEarlyMs = 100;

bool SameRead(const MbaxpRequest &a, const MbaxpRequest &b) {
    return !a.isWrite() && !b.isWrite() && a.handle == b.handle && a.slaveId == b.slaveId &&
           a.address == b.address && a.quantity == b.quantity;
}

} // namespace

std::unique_ptr<MbaxpLink> MbaxpLink::Create(TMbaxp &owner) {
    if (owner.Connection() > 0)
        return std::make_unique<MbaxpRtuLink>(owner, owner.Connection());
    const QString host = QStringLiteral("%1.%2.%3.%4")
                             .arg(owner.IPAddr1())
                             .arg(owner.IPAddr2())
                             .arg(owner.IPAddr3())
                             .arg(owner.IPAddr4());
    // Timeout is a 16-bit property; a large value typed in comes through negative.
    const int timeoutMs = qMax(10, static_cast<int>(static_cast<quint16>(owner.Timeout())));
    return std::make_unique<MbaxpTcpLink>(owner, host, owner.TCPIPPort(), timeoutMs);
}

MbaxpLink::MbaxpLink(TMbaxp &owner, int requestTimeoutMs) : owner(owner), timeoutMs(requestTimeoutMs) {
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (state != State::Connecting)
            return;
        setState(State::Down);
        closeDevice();
    });
    replyTimer.setSingleShot(true);
    connect(&replyTimer, &QTimer::timeout, this, &MbaxpLink::replyTimedOut);
    sendTimer.setSingleShot(true);
    connect(&sendTimer, &QTimer::timeout, this, [this] {
        quiet = false;
        sendNext();
        this->owner.queueChanged();
    });
}

// The transport has let go of its device in its own destructor; nothing more is reported.
MbaxpLink::~MbaxpLink() = default;

short MbaxpLink::open() {
    wanted = true;
    return attemptOpen(true);
}

short MbaxpLink::attemptOpen(bool waitForConnect) {
    lastAttempt.start();
    setState(State::Connecting);
    const short error = startOpen();
    if (error != mbeNone) {
        if (state == State::Connecting)
            setState(State::Down);
        return error;
    }
    // A device that opened at once, or a connect refused at once, has already left Connecting.
    if (state != State::Connecting)
        return state == State::Open ? mbeNone : mbePortOpenFailed;
    connectTimer.start(qMin(connectTimeoutMs(), TMbaxp::MaxConnectMs));
    if (!waitForConnect)
        return mbeNotConnected;

    // The window goes on working while the connect is awaited, and the wait is short whatever time-out
    // the user typed: a connect still under way when it ends carries on, and a link that fails is
    // reopened on a later request.
    QEventLoop loop;
    connect(this, &MbaxpLink::stateChanged, &loop, [this, &loop] {
        if (state != State::Connecting)
            loop.quit();
    });
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(TMbaxp::MaxOpenWaitMs, &loop, &QEventLoop::quit);
    QPointer<MbaxpLink> alive(this);
    loop.exec();
    if (!alive)
        return mbePortOpenFailed;
    return state == State::Open ? mbeNone : mbePortOpenFailed;
}

bool MbaxpLink::reconnectDue() const {
    // The requests that bring a reconnect come from timers, which may fire a little early; one that
    // comes just short of the interval counts, or the link would wait a whole further period.
    return !lastAttempt.isValid() || lastAttempt.elapsed() >= TMbaxp::ReconnectIntervalMs - ReconnectEarlyMs;
}

void MbaxpLink::close() {
    wanted = false;
    lossUnreported = false;
    connectTimer.stop();
    sendTimer.stop();
    quiet = false;
    flushWrites();
    replyTimer.stop();
    setState(State::Closed);
    failCurrent(mbeNotConnected);
    failQueued(mbeNotConnected);
    closeDevice();
}

void MbaxpLink::sendWritesBeforeClosing() {
    flushWrites();
    queue.clear();
    readsWaiting = 0;
    writesWaiting = 0;
}

void MbaxpLink::flushWrites() {
    if (state != State::Open)
        return;
    const bool writeOut = current && current->isWrite();
    const QList<MbaxpRequest> writes = takeWaitingWrites();
    if (writes.isEmpty() && !writeOut)
        return;
    flushing = true;
    sendUnanswered(writes, current.has_value());
    flushing = false;
}

QList<MbaxpRequest> MbaxpLink::takeWaitingWrites() {
    QList<MbaxpRequest> writes;
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->isWrite()) {
            writes.append(*it);
            it = queue.erase(it);
            --writesWaiting;
        } else {
            ++it;
        }
    }
    return writes;
}

void MbaxpLink::setState(State newState) {
    if (state == newState)
        return;
    state = newState;
    Q_EMIT stateChanged();
}

void MbaxpLink::deviceOpened() {
    if (state != State::Connecting)
        return;
    connectTimer.stop();
    timeoutsInARow = 0;
    lossUnreported = false;
    setState(State::Open);
}

void MbaxpLink::deviceFailed() {
    if (state == State::Open) {
        lose();
    } else if (state == State::Connecting) {
        connectTimer.stop();
        setState(State::Down);
        closeDevice();
    }
}

void MbaxpLink::peerMisbehaved() {
    if (state == State::Open)
        lose();
}

void MbaxpLink::lose() {
    connectTimer.stop();
    sendTimer.stop();
    replyTimer.stop();
    quiet = false;
    setState(wanted ? State::Down : State::Closed);
    // The drop is reported once: to the request out, else to the first one waiting, else to the next
    // request that comes while the link is down.
    short firstError = mbeConnectionLost;
    if (current) {
        failCurrent(firstError);
        firstError = mbeNotConnected;
    }
    if (!queue.empty()) {
        owner.deliverError(queue.front(), firstError);
        queue.pop_front();
        firstError = mbeNotConnected;
    }
    failQueued(mbeNotConnected);
    lossUnreported = wanted && firstError == mbeConnectionLost;
    closeDevice();
}

void MbaxpLink::submit(const MbaxpRequest &request) {
    if (state == State::Down && wanted && reconnectDue())
        attemptOpen(false);
    if (state != State::Open) {
        owner.deliverError(request, lossUnreported ? mbeConnectionLost : mbeNotConnected);
        lossUnreported = false;
        return;
    }
    // The waiting writes stand at the front of the queue, in firing order, ahead of every waiting read:
    // a user's write waits for the transaction on the line, never for a poll cycle.
    const auto firstRead = queue.begin() + writesWaiting;
    if (!request.isWrite()) {
        for (auto waiting = firstRead; waiting != queue.end(); ++waiting) {
            if (SameRead(*waiting, request)) {
                *waiting = request;
                return;
            }
        }
        if (readsWaiting >= TMbaxp::MaxQueuedReads) {
            owner.deliverError(request, mbeQueueFull);
            return;
        }
        ++readsWaiting;
        queue.push_back(request);
    } else {
        if (writesWaiting >= TMbaxp::MaxQueuedWrites) {
            owner.deliverError(request, mbeQueueFull);
            return;
        }
        queue.insert(firstRead, request);
        ++writesWaiting;
    }
    sendNext();
}

void MbaxpLink::sendNext() {
    if (current || queue.empty() || state != State::Open || sendTimer.isActive() || flushing)
        return;
    const int delayMs = sendDelayMs();
    if (delayMs > 0) {
        sendTimer.start(delayMs);
        return;
    }
    current = queue.front();
    queue.pop_front();
    --(current->isWrite() ? writesWaiting : readsWaiting);
    if (!transmit(*current)) {
        lose();
        return;
    }
    replyTimer.start(timeoutMs);
}

void MbaxpLink::replyReceived(const MbaxpProtocol::Outcome &outcome) {
    if (!current)
        return;
    replyTimer.stop();
    const MbaxpRequest request = *current;
    current.reset();
    if (outcome.error == mbeNone)
        owner.deliverOk(request, outcome.registers);
    else
        owner.deliverError(request, outcome.error);
    timeoutsInARow = 0;
    if (outcome.error == mbeMalformedReply)
        startQuiet();
    sendNext();
    owner.queueChanged();
}

void MbaxpLink::replyTimedOut() {
    if (!current)
        return;
    const bool untrusted = abandonReply();
    failCurrent(mbeTimeout);
    if (untrusted || (timeoutsMeanDeadLink() && ++timeoutsInARow >= TimeoutsBeforeReconnect)) {
        timeoutsInARow = 0;
        lose();
        return;
    }
    startQuiet();
    sendNext();
    owner.queueChanged();
}

void MbaxpLink::startQuiet() {
    if (quietAfterBadReplyMs() <= 0)
        return;
    quiet = true;
    quietSince.start();
    sendTimer.start(quietAfterBadReplyMs());
}

void MbaxpLink::lineActivity() {
    if (!quiet || !sendTimer.isActive())
        return;
    const qint64 left = LongestQuietInPeriods * quietAfterBadReplyMs() - quietSince.elapsed();
    if (left > 0)
        sendTimer.start(static_cast<int>(qMin<qint64>(left, quietAfterBadReplyMs())));
}

void MbaxpLink::failCurrent(short error) {
    replyTimer.stop();
    if (!current)
        return;
    const MbaxpRequest request = *current;
    current.reset();
    owner.deliverError(request, error);
}

void MbaxpLink::failQueued(short error) {
    std::deque<MbaxpRequest> failed;
    failed.swap(queue);
    readsWaiting = 0;
    writesWaiting = 0;
    for (const MbaxpRequest &request : failed)
        owner.deliverError(request, error);
    owner.queueChanged();
}

QString MbaxpLink::statusText() const {
    return endpointText() + QStringLiteral(" - ") + stateText(state);
}
