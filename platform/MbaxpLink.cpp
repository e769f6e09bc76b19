#include "MbaxpLink.h"

#include <QCoreApplication>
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
// Each closing link ends by its own bound; a wait for them ends this much later whatever happens.
constexpr int ClosingWaitSlackMs = 500;

QList<MbaxpLink *> &ClosingLinks() {
    static QList<MbaxpLink *> links;
    return links;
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

MbaxpLink::MbaxpLink(TMbaxp &owner, int requestTimeoutMs) : owner(&owner), timeoutMs(requestTimeoutMs) {
    // The time-out and the quiet wait are what keep a late serial reply from being taken for another
    // request's; a coarse timer may end them up to a twentieth early.
    for (QTimer *timer : {&connectTimer, &replyTimer, &sendTimer, &closingBound}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (state == State::Connecting)
            connectFailed();
    });
    connect(&replyTimer, &QTimer::timeout, this, &MbaxpLink::replyTimedOut);
    connect(&sendTimer, &QTimer::timeout, this, &MbaxpLink::sendTimerEnded);
    connect(&closingBound, &QTimer::timeout, this, &MbaxpLink::letGo);
}

// The transport has let go of its device in its own destructor; nothing more is reported.
MbaxpLink::~MbaxpLink() {
    ClosingLinks().removeOne(this);
}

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
    // A precise timer: a coarse one may end the wait up to a twentieth of it early.
    QTimer::singleShot(TMbaxp::MaxOpenWaitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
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
    beginClosing(true);
}

void MbaxpLink::closeWithoutOwner() {
    owner = nullptr;
    beginClosing(false);
    if (closing && QCoreApplication::instance())
        setParent(QCoreApplication::instance());
}

void MbaxpLink::beginClosing(bool ownerStays) {
    if (closing)
        return;
    const bool wasOpen = state == State::Open;
    // Writes fired while the connection was being made waited for it; they still go out if it is made
    // within the closing bound.
    const bool wasConnecting = state == State::Connecting;
    wanted = false;
    lossUnreported = false;
    connectTimer.stop();
    setState(State::Closed);

    const std::deque<MbaxpRequest> reads = queue.takeReads();
    // The request out keeps the line until its transaction has ended, but it is answered now.
    if (owner) {
        if (current)
            owner->deliverError(*current, mbeNotConnected);
        for (const MbaxpRequest &read : reads)
            owner->deliverError(read, mbeNotConnected);
    }

    // A link that may be followed by another on the same serial line keeps the line until no reply to
    // anything it sent can still come: the next link could not tell that reply from its own.
    holdLineUntilFree = ownerStays && quietAfterBadReplyMs() > 0;
    const bool lineBusy = current.has_value() || quiet;
    const bool toSend = queue.hasWrites() || (current && current->isWrite());
    // Without an event loop nothing more could be sent.
    if (!(wasOpen || wasConnecting) || !QCoreApplication::instance() ||
        !(toSend || (holdLineUntilFree && lineBusy))) {
        letGo();
        return;
    }
    closing = true;
    ClosingLinks().append(this);
    closingBound.start(ClosingBoundMs);
    Q_EMIT stateChanged();
    if (wasOpen)
        drain();
}

void MbaxpLink::drain() {
    sendNext();
}

void MbaxpLink::forgetRequestOut() {
    replyTimer.stop();
    current.reset();
}

void MbaxpLink::letGo() {
    const bool wasClosing = closing;
    closing = false;
    holdLineUntilFree = false;
    ClosingLinks().removeOne(this);
    closingBound.stop();
    replyTimer.stop();
    sendTimer.stop();
    quiet = false;
    // Writes still waiting when the bound has passed are not sent.
    current.reset();
    queue.takeAll();
    closeDevice();
    Q_EMIT stateChanged();
    Q_EMIT queueChanged();
    if (wasClosing && !owner)
        deleteLater();
}

void MbaxpLink::WaitForClosingLinks() {
    if (ClosingLinks().isEmpty() || !QCoreApplication::instance())
        return;
    // Not a QEventLoop: a request to quit the application must not cut the wait short, since the
    // program's end waits here too.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(ClosingBoundMs + ClosingWaitSlackMs);
    while (!ClosingLinks().isEmpty() && wake.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void MbaxpLink::setState(State newState) {
    if (state == newState)
        return;
    state = newState;
    Q_EMIT stateChanged();
}

void MbaxpLink::deviceOpened() {
    if (closing) {
        drain();
        return;
    }
    if (state != State::Connecting)
        return;
    connectTimer.stop();
    timeoutsInARow = 0;
    lossUnreported = false;
    setState(State::Open);
    // What was fired while the connection was being made goes now, not on the next tick.
    sendNext();
    Q_EMIT queueChanged();
}

void MbaxpLink::deviceFailed() {
    if (closing) {
        letGo();
    } else if (state == State::Open) {
        lose();
    } else if (state == State::Connecting) {
        connectFailed();
    }
}

void MbaxpLink::connectFailed() {
    connectTimer.stop();
    setState(State::Down);
    closeDevice();
    // What waited for the connection fails now, a drop not yet reported with it.
    if (failAll(lossUnreported ? mbeConnectionLost : mbeNotConnected))
        lossUnreported = false;
}

void MbaxpLink::peerMisbehaved() {
    if (closing)
        letGo();
    else if (state == State::Open)
        lose();
}

void MbaxpLink::lose() {
    connectTimer.stop();
    sendTimer.stop();
    replyTimer.stop();
    quiet = false;
    setState(wanted ? State::Down : State::Closed);
    // The drop is reported once: to the request out, else to the first one waiting, else to the next
    // request that fails while the link is down.
    lossUnreported = !failAll(mbeConnectionLost) && wanted;
    closeDevice();
}

bool MbaxpLink::failAll(short firstError) {
    const bool any = current.has_value() || !queue.empty();
    if (current)
        failCurrent(firstError);
    else if (!queue.empty())
        owner->deliverError(queue.takeFront(), firstError);
    failQueued(mbeNotConnected);
    return any;
}

void MbaxpLink::submit(const MbaxpRequest &request) {
    if (state == State::Down && wanted && reconnectDue())
        attemptOpen(false);
    // A request fired while the connection is being made waits for it, as it would wait for the line.
    if (state != State::Open && state != State::Connecting) {
        owner->deliverError(request, lossUnreported ? mbeConnectionLost : mbeNotConnected);
        lossUnreported = false;
        return;
    }
    // The waiting writes stand at the front of the queue, in firing order, ahead of every waiting read:
    // a user's write waits for the transaction on the line, never for a poll cycle.
    switch (queue.add(request)) {
    case MbaxpRequestQueue::Added::Full:
        owner->deliverError(request, mbeQueueFull);
        return;
    case MbaxpRequestQueue::Added::Merged:
        return;
    case MbaxpRequestQueue::Added::Queued:
        break;
    }
    sendNext();
}

void MbaxpLink::sendNext() {
    if (closing && !current && queue.empty() && !(holdLineUntilFree && sendTimer.isActive())) {
        letGo();
        return;
    }
    if (current || queue.empty() || (state != State::Open && !closing) || sendTimer.isActive())
        return;
    const int delayMs = sendDelayMs(queue.front());
    if (delayMs > 0) {
        sendTimer.start(delayMs);
        return;
    }
    current = queue.takeFront();
    if (!transmit(*current)) {
        if (closing)
            letGo();
        else
            lose();
        return;
    }
    replyTimer.start(timeoutMs);
}

void MbaxpLink::sendTimerEnded() {
    if (quiet) {
        // Measured on the clock, from the line's last byte: the timer only says when to look again.
        if (unreadBytes())
            lineActivity();
        const qint64 left = qMin(quietAfterBadReplyMs() - silentSince.elapsed(),
                                 LongestQuietInPeriods * quietAfterBadReplyMs() - quietSince.elapsed());
        if (left > 0) {
            sendTimer.start(static_cast<int>(left));
            return;
        }
        quiet = false;
    }
    sendNext();
    Q_EMIT queueChanged();
}

void MbaxpLink::replyReceived(const MbaxpProtocol::Outcome &outcome) {
    if (!current)
        return;
    replyTimer.stop();
    const MbaxpRequest request = *current;
    current.reset();
    if (owner && !closing) {
        if (outcome.error == mbeNone)
            owner->deliverOk(request, outcome.registers);
        else
            owner->deliverError(request, outcome.error);
    }
    timeoutsInARow = 0;
    if (outcome.error == mbeMalformedReply)
        startQuiet();
    sendNext();
    Q_EMIT queueChanged();
}

void MbaxpLink::replyTimedOut() {
    if (!current)
        return;
    const bool untrusted = abandonReply();
    if (closing) {
        current.reset();
        if (untrusted) {
            letGo();
            return;
        }
    } else {
        failCurrent(mbeTimeout);
        if (untrusted || (timeoutsMeanDeadLink() && ++timeoutsInARow >= TimeoutsBeforeReconnect)) {
            timeoutsInARow = 0;
            lose();
            return;
        }
    }
    startQuiet();
    sendNext();
    Q_EMIT queueChanged();
}

void MbaxpLink::startQuiet() {
    if (quietAfterBadReplyMs() <= 0)
        return;
    quiet = true;
    quietSince.start();
    silentSince.start();
    sendTimer.start(quietAfterBadReplyMs());
}

void MbaxpLink::lineActivity() {
    silentSince.start();
}

void MbaxpLink::failCurrent(short error) {
    replyTimer.stop();
    if (!current)
        return;
    const MbaxpRequest request = *current;
    current.reset();
    owner->deliverError(request, error);
}

void MbaxpLink::failQueued(short error) {
    for (const MbaxpRequest &request : queue.takeAll())
        owner->deliverError(request, error);
    Q_EMIT queueChanged();
}

QString MbaxpLink::statusText() const {
    return endpointText() + QStringLiteral(" - ") + (closing ? QStringLiteral("closing") : stateText(state));
}
