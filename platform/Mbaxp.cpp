/*
 * Keeps request slots by handle and routes each fired request to the link, to a hold queue or
 * straight to an error result. define stores a slot's definition; UpdateOnce and the repeat timers
 * copy it into a request, and fire sends it on. Results always come back later through deliverOk
 * or deliverError, queued on the event loop. OpenConnection counts its calls in linkGeneration and
 * sets holding before each wait, so that after the wait it can tell whether a close, another open
 * or the control's destruction overtook it. It then releases what was held in order.
 * MbaxpRequestQueue keeps the writes at its front, counted in writes, and the reads behind them.
 */
#include "Mbaxp.h"

#include "MbaxpLink.h"
#include "MbaxpProtocol.h"
#include "SysUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

// The QtWarningMsg threshold leaves the strip's qCDebug lines off until the category is enabled.
Q_LOGGING_CATEGORY(ModbusLog, "vorelix.modbus", QtWarningMsg)

namespace {

constexpr int StripHeight = 26;

// The address parts are shorts the caller sets freely, so both negative values and values above
// 255 have to be refused.
bool IsOctet(short value) {
    return value >= 0 && value <= 255;
}

} // namespace

TMbaxp::TMbaxp(QWidget *parent) : QWidget(parent) {
    setFixedHeight(StripHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("MbaxpStatus"));
    // It names the device or address the user typed and the system's own error texts.
    statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(statusLabel);
    // A single-shot timer: queueChanged starts it only when it is idle, so all queue changes
    // within StatusRefreshMs end in one updateStatus.
    statusRefresh = new QTimer(this);
    statusRefresh->setSingleShot(true);
    statusRefresh->setInterval(StatusRefreshMs);
    connect(statusRefresh, &QTimer::timeout, this, &TMbaxp::updateStatus);
    // With no link yet, the strip starts as "Modbus link closed".
    updateStatus();
}

TMbaxp::~TMbaxp() {
    if (!link)
        return;
    // Cut the link's signals first, so nothing it raises from now on reaches a control being
    // destroyed.
    link->disconnect(this);
    link->closeWithoutOwner();
    // Still sending the writes fired before: it goes on by itself and is gone once it has let go.
    if (link->isClosing())
        link.release();
}

void TMbaxp::WaitForClosingLinks() {
    MbaxpLink::WaitForClosingLinks();
}

bool TMbaxp::OpenConnection() {
    // What runs in the waits below (they run the event loop) may close the link, open another one or
    // destroy the control. Whatever it did wins.
    const QPointer<TMbaxp> self(this);
    // Each open takes a new number. If open A gets 1 and open B starts during A's wait and gets 2,
    // A sees 2 != 1 after the wait and returns false, leaving B's outcome alone.
    const quint64 generation = ++linkGeneration;
    if (link)
        link->close();
    // The new link goes on the line only once the links before it have let go: what they still send
    // comes first, and a serial device is free again.
    holding = true;
    MbaxpLink::WaitForClosingLinks();
    if (!self || generation != linkGeneration)
        return false;
    // CloseConnection during the wait cleared holding and has released held already.
    if (!holding) {
        // Closed during the wait: the link stays closed.
        lastError = mbePortOpenFailed;
        updateStatus();
        return false;
    }
    // The old link has let go by now; it is deleted before the new one is made.
    link.reset();
    lastError = mbeNone;
    if (connection < 0 ||
        (connection == 0 && (!IsOctet(ipAddr[0]) || !IsOctet(ipAddr[1]) || !IsOctet(ipAddr[2]) ||
                             !IsOctet(ipAddr[3]) || tcpIpPort < 1 || tcpIpPort > 65535))) {
        lastError = mbeInvalidSettings;
        // holding is cleared before releaseHeld so that fire does not hold the requests again.
        // With link null, each one is answered mbeNotConnected.
        holding = false;
        releaseHeld();
        updateStatus();
        return false;
    }
    link = MbaxpLink::Create(*this);
    connect(link.get(), &MbaxpLink::stateChanged, this, &TMbaxp::updateStatus);
    connect(link.get(), &MbaxpLink::queueChanged, this, &TMbaxp::queueChanged);
    // Requests fired while the connection is being made are held with those fired before, so that they
    // all go to the link in firing order once the wait is over.
    const QPointer<MbaxpLink> opening(link.get());
    const short error = opening->open();
    if (!self || !opening || generation != linkGeneration)
        return false;
    lastError = error;
    // A close during the wait has answered them already.
    if (holding) {
        holding = false;
        releaseHeld();
    }
    updateStatus();
    return error == mbeNone;
}

// The closed link is kept, so the strip still shows its status text and later requests are
// answered by it.
void TMbaxp::CloseConnection() {
    if (link)
        link->close();
    // An open still waiting for the links before it gives up; what it held is answered as a closed
    // link answers it.
    if (holding) {
        holding = false;
        releaseHeld();
    }
    updateStatus();
}

bool TMbaxp::IsOpen() const {
    return link && link->isOpen();
}

// Counts the held requests too, so the strip shows them while an open waits.
int TMbaxp::QueueLength() const {
    return (link ? link->queueLength() : 0) + held.size();
}

// slotTable[] creates the slot if the handle is new. Only a write resizes the buffer: a negative
// quantity gives an empty one, and a read keeps its last reply.
bool TMbaxp::define(const MbaxpRequest &definition) {
    Slot &slot = slotTable[definition.handle];
    slot.definition = definition;
    slot.defined = true;
    if (definition.isWrite())
        slot.registers = QVector<quint16>(qMax<int>(definition.quantity, 0), 0);
    // The check runs on the request as it would be fired, with the write buffer as its values.
    MbaxpRequest probe = definition;
    probe.values = slot.registers;
    return MbaxpProtocol::IsSendable(probe);
}

bool TMbaxp::ReadHoldingRegisters(short Handle, short SlaveID, int Address, short Quantity, int UpdateRate) {
    return define({MbaxpRequest::ReadHolding, Handle, SlaveID, Address, Quantity, UpdateRate, {}});
}

bool TMbaxp::PresetMultipleRegisters(short Handle, short SlaveID, int Address, short Quantity,
                                     int UpdateRate) {
    return define({MbaxpRequest::PresetMultiple, Handle, SlaveID, Address, Quantity, UpdateRate, {}});
}

bool TMbaxp::PresetSingleRegister(short Handle, short SlaveID, int Address, int UpdateRate) {
    return define({MbaxpRequest::PresetSingle, Handle, SlaveID, Address, 1, UpdateRate, {}});
}

EModbusError TMbaxp::rangeError(short handle, short index, int count) const {
    return EModbusError(
        QStringLiteral("Register index %1 of handle %2 is out of range: the handle holds %3 registers")
            .arg(index)
            .arg(handle)
            .arg(count));
}

// An unknown handle counts as zero registers, so every index throws. The cast returns register
// values above 32767 as negative shorts.
short TMbaxp::Register(short Handle, short Index) const {
    const auto slot = slotTable.constFind(Handle);
    const int count = slot == slotTable.cend() ? 0 : slot->registers.size();
    if (Index < 0 || Index >= count)
        throw rangeError(Handle, Index, count);
    return static_cast<short>(slot->registers.at(Index));
}

int TMbaxp::RegisterCount(short Handle) const {
    const auto slot = slotTable.constFind(Handle);
    return slot == slotTable.cend() ? 0 : static_cast<int>(slot->registers.size());
}

// SetRegister cannot grow the buffer; only define sizes it. A value of -1 is stored as 65535.
void TMbaxp::SetRegister(short Handle, short Index, short Value) {
    const auto slot = slotTable.find(Handle);
    const int count = slot == slotTable.end() ? 0 : slot->registers.size();
    if (Index < 0 || Index >= count)
        throw rangeError(Handle, Index, count);
    slot->registers[Index] = static_cast<quint16>(Value);
}

bool TMbaxp::UpdateOnce(short Handle) {
    const auto slot = slotTable.constFind(Handle);
    // A slot can exist without a definition, because deliverOk and InjectResultOk create slots
    // through slotTable[].
    if (slot == slotTable.cend() || !slot->defined) {
        // The default request carries only the handle, so ResultError still names the slot.
        MbaxpRequest undefined;
        undefined.handle = Handle;
        deliverError(undefined, mbeInvalidRequest);
        return false;
    }
    MbaxpRequest request = slot->definition;
    // This is also true for the first firing by UpdateEnable, which starts the timer before it
    // calls UpdateOnce.
    request.repeating = slot->repeatTimerId != 0;
    if (request.isWrite())
        request.values = slot->registers.mid(0, qMax<int>(request.quantity, 0));
    // Fired is raised before routing, also for a request that then fails.
    Q_EMIT Fired(request);
    fire(request);
    return true;
}

void TMbaxp::fire(const MbaxpRequest &request) {
    // The sendability check comes first, so held never keeps a request that cannot go out.
    if (!MbaxpProtocol::IsSendable(request))
        deliverError(request, mbeInvalidRequest);
    else if (holding)
        hold(request);
    else if (!link)
        deliverError(request, mbeNotConnected);
    else
        link->submit(request);
    queueChanged();
}

void TMbaxp::hold(const MbaxpRequest &request) {
    // Bounded as the link's own queue is.
    if (held.add(request) == MbaxpRequestQueue::Added::Full)
        deliverError(request, mbeQueueFull);
}

// takeAll empties held before anything is fired again. holding is false here, so each request goes
// to the link or gets an error.
void TMbaxp::releaseHeld() {
    // In the queue's order, writes first, as the link's queue has them: the first request given goes
    // out at once.
    for (const MbaxpRequest &request : held.takeAll())
        fire(request);
}

// A write goes in just before the first read, after the earlier writes: [W1, R1, R2] plus W2 gives
// [W1, W2, R1, R2]. A repeated read takes the waiting one's place and its values.
MbaxpRequestQueue::Added MbaxpRequestQueue::add(const MbaxpRequest &request) {
    const auto firstRead = requests.begin() + writes;
    if (request.isWrite()) {
        if (writes >= TMbaxp::MaxQueuedWrites)
            return Added::Full;
        requests.insert(firstRead, request);
        ++writes;
        return Added::Queued;
    }
    for (auto waiting = firstRead; waiting != requests.end(); ++waiting) {
        if (waiting->sameReadAs(request)) {
            *waiting = request;
            return Added::Merged;
        }
    }
    // Only reads count against MaxQueuedReads; a merged read never reaches this check.
    if (size() - writes >= TMbaxp::MaxQueuedReads)
        return Added::Full;
    requests.push_back(request);
    return Added::Queued;
}

// The queue must not be empty: the caller checks empty first.
MbaxpRequest MbaxpRequestQueue::takeFront() {
    MbaxpRequest front = requests.front();
    requests.pop_front();
    if (front.isWrite())
        --writes;
    return front;
}

// Both the taken requests and the ones left keep their order. Taking reads leaves the write count
// as it is.
std::deque<MbaxpRequest> MbaxpRequestQueue::take(bool writesWanted) {
    std::deque<MbaxpRequest> taken;
    for (auto it = requests.begin(); it != requests.end();) {
        if (it->isWrite() == writesWanted) {
            taken.push_back(*it);
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    if (writesWanted)
        writes = 0;
    return taken;
}

std::deque<MbaxpRequest> MbaxpRequestQueue::takeWrites() {
    return take(true);
}

std::deque<MbaxpRequest> MbaxpRequestQueue::takeReads() {
    return take(false);
}

// The swap leaves the queue empty in one step.
std::deque<MbaxpRequest> MbaxpRequestQueue::takeAll() {
    std::deque<MbaxpRequest> all;
    all.swap(requests);
    writes = 0;
    return all;
}

// A slot with a rate of zero or less cannot repeat. An earlier timer is replaced, so each slot has
// at most one.
bool TMbaxp::UpdateEnable(short Handle) {
    const auto slot = slotTable.find(Handle);
    if (slot == slotTable.end() || !slot->defined || slot->definition.updateRate <= 0)
        return false;
    if (slot->repeatTimerId != 0) {
        killTimer(slot->repeatTimerId);
        repeatingHandles.remove(slot->repeatTimerId);
    }
    slot->repeatTimerId = startTimer(slot->definition.updateRate);
    repeatingHandles.insert(slot->repeatTimerId, Handle);
    return UpdateOnce(Handle);
}

bool TMbaxp::UpdateDisable(short Handle) {
    const auto slot = slotTable.find(Handle);
    if (slot == slotTable.end() || slot->repeatTimerId == 0)
        return false;
    killTimer(slot->repeatTimerId);
    repeatingHandles.remove(slot->repeatTimerId);
    slot->repeatTimerId = 0;
    return true;
}

// Timers that are not repeat timers go to QWidget. Each firing reads the slot's definition as it
// is now.
void TMbaxp::timerEvent(QTimerEvent *event) {
    const auto repeating = repeatingHandles.constFind(event->timerId());
    if (repeating == repeatingHandles.cend()) {
        QWidget::timerEvent(event);
        return;
    }
    UpdateOnce(*repeating);
}

// The request and registers are copied into the lambda, so the result is stored and reported later
// on the event loop. A write's buffer is left alone.
void TMbaxp::deliverOk(const MbaxpRequest &request, const QVector<quint16> &registers) {
    QMetaObject::invokeMethod(
        this,
        [this, request, registers] {
            // Stored just before the event, so each handler reads the reply it is about.
            if (!request.isWrite())
                slotTable[request.handle].registers = registers;
            Q_EMIT ResultOk(request.handle);
        },
        Qt::QueuedConnection);
}

// Only the handle and code are kept for the queued signal.
void TMbaxp::deliverError(const MbaxpRequest &request, short error) {
    const short handle = request.handle;
    QMetaObject::invokeMethod(
        this, [this, handle, error] { Q_EMIT ResultError(handle, error); }, Qt::QueuedConnection);
}

// Unlike deliverOk, this is synchronous and stores the registers for a write slot as well.
void TMbaxp::InjectResultOk(short Handle, const QVector<quint16> &registers) {
    slotTable[Handle].registers = registers;
    Q_EMIT ResultOk(Handle);
}

void TMbaxp::InjectResultError(short Handle, short Error) {
    Q_EMIT ResultError(Handle, Error);
}

// A running refresh is not restarted, so a steady stream of changes still repaints every
// StatusRefreshMs.
void TMbaxp::queueChanged() {
    if (!statusRefresh->isActive())
        statusRefresh->start();
}

void TMbaxp::updateStatus() {
    // A direct call, such as a state change, cancels the pending refresh.
    statusRefresh->stop();
    QString text = link ? link->statusText() : QStringLiteral("Modbus link closed");
    const int waiting = QueueLength();
    if (waiting > 0)
        text += waiting == 1 ? QStringLiteral(", 1 request waiting")
                             : QStringLiteral(", %1 requests waiting").arg(waiting);
    // An unchanged text is neither set nor logged, so the log gets each new text once.
    if (statusLabel->text() == text)
        return;
    statusLabel->setText(text);
    qCDebug(ModbusLog).noquote() << text;
}
