#include "MbaxpLink.h"

#include "MbaxpProtocol.h"

#include <QEventLoop>
#include <QModbusClient>
#include <QModbusReply>

namespace {

// Qt's own time-out normally ends a transaction; the watchdog only catches one that Qt never ends
// (a reply header that stalls the TCP stream, a serial write that never completes).
constexpr int WatchdogMarginMs = 500;
// After this many time-outs in a row a TCP connection is presumed dead and made afresh.
constexpr int TimeoutsBeforeReconnect = 3;
// A line that never falls silent must not hold the queue for ever; after this many quiet periods the
// next request goes anyway (the client drops what it has buffered before it sends).
constexpr int LongestQuietInPeriods = 4;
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

MbaxpLink::MbaxpLink(TMbaxp &owner, QModbusClient *client, int requestTimeoutMs)
    : owner(owner), client(client), requestTimeoutMs(requestTimeoutMs) {
    client->setParent(this);
    client->setNumberOfRetries(0);
    client->setTimeout(requestTimeoutMs);
    connect(client, &QModbusDevice::stateChanged, this, &MbaxpLink::clientStateChanged);
    connect(client, &QModbusDevice::errorOccurred, this, &MbaxpLink::clientError);
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (state != State::Connecting)
            return;
        this->client->disconnectDevice();
        if (state == State::Connecting)
            setState(State::Down);
    });
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, &MbaxpLink::watchdogExpired);
    quietTimer.setSingleShot(true);
    connect(&quietTimer, &QTimer::timeout, this, [this] {
        sendNext();
        this->owner.queueChanged();
    });
}

MbaxpLink::~MbaxpLink() {
    // The owner is going or has replaced this link: nothing more is reported.
    client->disconnect(this);
    if (currentReply)
        currentReply->disconnect(this);
}

short MbaxpLink::open() {
    wanted = true;
    return attemptOpen(true);
}

short MbaxpLink::attemptOpen(bool waitForConnect) {
    lastAttempt.start();
    const short settingsError = prepareOpen();
    if (settingsError != mbeNone) {
        setState(State::Down);
        return settingsError;
    }
    setState(State::Connecting);
    if (!client->connectDevice()) {
        if (state == State::Connecting)
            setState(State::Down);
        return mbePortOpenFailed;
    }
    if (client->state() == QModbusDevice::ConnectedState) {
        setState(State::Open);
        return mbeNone;
    }
    // A connect refused inside connectDevice() has already left Connecting; nothing more will end a
    // wait for it.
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
    connectTimer.stop();
    quietTimer.stop();
    flushWrites();
    setState(State::Closed);
    failCurrent(mbeNotConnected);
    failQueued(mbeNotConnected);
    if (client->state() != QModbusDevice::UnconnectedState)
        client->disconnectDevice();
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
    const bool replyPending = current && handedOnToDevice();
    const QList<MbaxpRequest> writes = takeUnsentWrites();
    if (!writes.isEmpty() || replyPending) {
        flushing = true;
        sendUnanswered(writes, replyPending);
        flushing = false;
    }
}

QList<MbaxpRequest> MbaxpLink::takeUnsentWrites() {
    QList<MbaxpRequest> writes;
    if (current && current->isWrite() && !handedOnToDevice()) {
        writes.append(*current);
        watchdog.stop();
        if (currentReply) {
            currentReply->disconnect(this);
            currentReply->deleteLater();
        }
        current.reset();
    }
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

void MbaxpLink::clientStateChanged(QModbusDevice::State clientState) {
    if (clientState == QModbusDevice::ConnectedState && state == State::Connecting) {
        connectTimer.stop();
        timeoutsInARow = 0;
        setState(State::Open);
    } else if (clientState == QModbusDevice::UnconnectedState) {
        if (state == State::Open)
            lose();
        else if (state == State::Connecting) {
            connectTimer.stop();
            setState(State::Down);
        }
    }
}

void MbaxpLink::clientError(QModbusDevice::Error error) {
    // A serial device that vanished reports an error but the client stays "connected"; it is a drop.
    if ((error == QModbusDevice::ConnectionError || error == QModbusDevice::ReadError) &&
        state == State::Open)
        lose();
}

void MbaxpLink::lose() {
    quietTimer.stop();
    setState(wanted ? State::Down : State::Closed);
    failCurrent(mbeConnectionLost);
    failQueued(mbeNotConnected);
    if (client->state() != QModbusDevice::UnconnectedState)
        client->disconnectDevice();
}

void MbaxpLink::submit(const MbaxpRequest &request) {
    if (state == State::Down && wanted && reconnectDue())
        attemptOpen(false);
    if (state != State::Open) {
        owner.deliverError(request, mbeNotConnected);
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
    while (!current && !queue.empty() && state == State::Open && !quietTimer.isActive() && !flushing) {
        current = queue.front();
        queue.pop_front();
        --(current->isWrite() ? writesWaiting : readsWaiting);
        QModbusReply *reply = client->sendRawRequest(MbaxpProtocol::RequestPdu(*current), current->slaveId);
        if (!current) {
            // The client reported the link gone while taking the request, which has had its result.
            if (reply) {
                reply->disconnect(this);
                reply->deleteLater();
            }
            return;
        }
        if (!reply) {
            lose();
            return;
        }
        handedOver();
        if (reply->isFinished()) {
            complete(reply);
            continue;
        }
        currentReply = reply;
        connect(reply, &QModbusReply::finished, this, [this, reply] { replyFinished(reply); });
        watchdog.start(requestTimeoutMs + WatchdogMarginMs);
    }
}

void MbaxpLink::replyFinished(QModbusReply *reply) {
    if (reply != currentReply) {
        reply->deleteLater();
        return;
    }
    complete(reply);
    sendNext();
    owner.queueChanged();
}

void MbaxpLink::complete(QModbusReply *reply) {
    watchdog.stop();
    const MbaxpRequest request = *current;
    current.reset();
    currentReply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    const MbaxpProtocol::Outcome outcome =
        MbaxpProtocol::Evaluate(request, reply->error(), reply->rawResult());
    if (outcome.error == mbeNone)
        owner.deliverOk(request, outcome.registers);
    else
        owner.deliverError(request, outcome.error);

    if (outcome.error == mbeTimeout || outcome.error == mbeMalformedReply)
        startQuiet();
    timeoutsInARow = outcome.error == mbeTimeout ? timeoutsInARow + 1 : 0;
    if (timeoutsInARow >= TimeoutsBeforeReconnect && timeoutsMeanDeadLink()) {
        timeoutsInARow = 0;
        lose();
    }
}

void MbaxpLink::startQuiet() {
    if (quietAfterBadReplyMs() <= 0)
        return;
    quietSince.start();
    quietTimer.start(quietAfterBadReplyMs());
}

void MbaxpLink::lineActivity() {
    if (quietTimer.isActive() && quietSince.elapsed() < LongestQuietInPeriods * quietAfterBadReplyMs())
        quietTimer.start();
}

void MbaxpLink::watchdogExpired() {
    if (!current)
        return;
    failCurrent(mbeTimeout);
    // Whatever held the transaction up is still in the device; only a fresh start clears it.
    lose();
}

void MbaxpLink::failCurrent(short error) {
    if (!current)
        return;
    watchdog.stop();
    if (currentReply) {
        currentReply->disconnect(this);
        currentReply->deleteLater();
    }
    currentReply = nullptr;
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
