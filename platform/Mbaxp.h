#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <QWidget>
#include <deque>
#include <memory>

class EModbusError;
class QLabel;
class QTimer;

// Error codes of the control. Each is a line of "ModbusErrors.txt" (line n is the text of code n), which
// ships beside the program. Codes 1 to 11 are the Modbus exception codes a hub answers with.
enum MbaxpError : short {
    mbeNone = 0,
    mbeIllegalFunction = 1,
    mbeIllegalDataAddress = 2,
    mbeIllegalDataValue = 3,
    mbeServerDeviceFailure = 4,
    mbeAcknowledge = 5,
    mbeServerDeviceBusy = 6,
    mbeNegativeAcknowledge = 7,
    mbeMemoryParityError = 8,
    mbeUnknownException = 9, // an exception code that Modbus does not define
    mbeGatewayPathUnavailable = 10,
    mbeGatewayTargetFailed = 11,
    mbeTimeout = 12,         // no reply within the time-out
    mbeNotConnected = 13,    // the link is not open
    mbeConnectionLost = 14,  // the link dropped (once per drop: the request out, else the next one)
    mbePortOpenFailed = 15,  // the serial port or TCP connection could not be opened
    mbeMalformedReply = 16,  // a reply that is short, garbled or fails its checksum
    mbeInvalidSettings = 17, // connection settings out of range (no such COM port, bad address)
    mbeInvalidRequest = 18,  // a request the control cannot send (undefined slot, bad quantity)
    mbeQueueFull = 19,       // too many writes waiting; this one was not sent
    mbeUnknownError = 20,
};

// One request as it is sent: the slot's definition and, for a write, its register values, copied at the
// moment the request is fired.
struct MbaxpRequest {
    enum Kind { ReadHolding, PresetSingle, PresetMultiple };
    Kind kind = ReadHolding;
    short handle = 0;
    short slaveId = 0;
    int address = 0;
    short quantity = 0;
    int updateRate = 0; // the repeat period while the slot is set repeating; unused by a request fired once
    QVector<quint16> values; // write data (quantity values; one for a single register)
    bool repeating = false;  // fired while the slot is set repeating: by UpdateEnable or at its rate

    bool isWrite() const { return kind != ReadHolding; }
    // Both read the same registers for the same handle: the later one may stand in for the earlier.
    bool sameReadAs(const MbaxpRequest &other) const {
        return !isWrite() && !other.isWrite() && handle == other.handle && slaveId == other.slaveId &&
               address == other.address && quantity == other.quantity;
    }
};

// Requests waiting to be sent, in the order they go: the writes first, in firing order, then the reads. A
// read fired again while it waits takes the waiting one's place; each kind has its limit
// (TMbaxp::MaxQueuedWrites, MaxQueuedReads).
class MbaxpRequestQueue {
public:
    enum class Added { Queued, Merged, Full };
    Added add(const MbaxpRequest &request);
    bool empty() const { return requests.empty(); }
    int size() const { return static_cast<int>(requests.size()); }
    bool hasWrites() const { return writes > 0; }
    const MbaxpRequest &front() const { return requests.front(); }
    MbaxpRequest takeFront();
    std::deque<MbaxpRequest> takeWrites();
    std::deque<MbaxpRequest> takeReads();
    std::deque<MbaxpRequest> takeAll();

private:
    std::deque<MbaxpRequest> take(bool writesWanted);

    std::deque<MbaxpRequest> requests;
    int writes = 0;
};

class MbaxpLink;

// The Modbus master control: owns the link to the hub (Modbus TCP/IP or Modbus RTU) and a table of
// request slots keyed by handle. A caller defines a slot, fills its registers for a write, and fires it;
// the result comes back later, on the GUI thread, as ResultOk or ResultError with the slot's handle.
//
// How it holds up in the field:
// - Closing the link (CloseConnection, another OpenConnection, the control going) still sends the writes
//   already fired, in order and without results, within MbaxpLink::ClosingBoundMs in all, with the event
//   loop running. On a serial line each goes as any request goes: after the reply or time-out of the one
//   before, and after a time-out or a reply that did not fit, once the line has been quiet. Over TCP/IP
//   they go back to back and the connection is let go once their replies are in (or the time-out has
//   passed since the last one). Waiting reads and the request out are answered mbeNotConnected at once
//   (nothing is reported when the control goes). A new link opens only once the closed ones have let go
//   of their devices: OpenConnection waits for that, the event loop running. Requests fired meanwhile
//   wait, bounded as the link's queue is, and go to the new link once it is open, writes first (or get
//   its answer if it does not open); a CloseConnection meanwhile ends the wait, the link stays closed
//   and they are answered mbeNotConnected. A control that goes leaves its link to finish by itself; the
//   program's end waits for it (WaitForClosingLinks).
// - Requests go out one at a time per link, from the control's own queue, each with a time-out
//   (Timeout for TCP/IP; DefaultRtuTimeoutMs for RTU) and no hidden retries.
// - A read fired while an identical read of the same handle still waits unsent replaces it, so a poll
//   that outruns the hub never makes the queue grow. Writes are never merged or dropped: each goes out
//   once, in firing order, or comes back as an error result (mbeQueueFull past MaxQueuedWrites).
// - A write goes ahead of every read still waiting, so what the user asked for goes out as soon as the
//   transaction on the line has ended, however many reads a slow line has piled up.
// - A link that is not open answers each request promptly with mbeNotConnected. Once OpenConnection has
//   been asked for, a link that failed to open or dropped later is reopened by the control itself on a
//   later request, at most once every ReconnectIntervalMs (a request of a timer that fires a little early
//   counts); so is a TCP connection after three time-outs in a row, which is taken as dead. Each attempt
//   is one connect, whatever the peer does with it. A drop is reported once, as mbeConnectionLost: to the
//   request out, else to the first one that fails for it.
// - Requests fired while a TCP connection is being made (by OpenConnection or by such a reopening) wait
//   for it, bounded as the queue is, and go out as soon as it is made; only when it fails are they
//   answered, mbeNotConnected. A close meanwhile answers the reads at once and sends the writes if the
//   connection is made within the closing bound.
// - A reply that does not fit its request (short, wrong function, wrong count or write echo, another
//   unit; on a serial line also a bad checksum; over TCP/IP a protocol id other than 0) is
//   mbeMalformedReply; a Modbus exception keeps its code (1..8, 10, 11), any other is
//   mbeUnknownException. Over TCP/IP the transaction id ties a reply to its request, and only bytes that
//   began to arrive after the request went out can answer it.
// - A peer cannot make the control do more than a few frames' work per request: over TCP/IP only the
//   frame with the request's transaction id answers it, and a connection that brings more than a few
//   frames answering nothing, or bytes that cannot be cut into frames, is dropped as a lost one.
// - A serial frame carries nothing that ties a reply to its request. What arrives before a request has
//   left the port is thrown away; after a time-out or a reply that did not fit, the next request waits
//   until the line has been silent for RtuQuietAfterBadReplyMs, timed from its last byte (at most twice
//   that on a line that never falls silent). Neither the time-out nor the quiet wait ends early, so a
//   reply that comes up to RtuQuietAfterBadReplyMs after its request timed out is thrown away instead of
//   being taken for the answer to the next request. A serial link being closed by the control keeps the
//   line until it is free in that sense (within the closing bound), so the link opened next on it cannot
//   take a late reply for its own either. After a good reply, a request that a copy of it would pass for
//   (the same unit, function and length) waits until the line has been silent for a moment, so a unit
//   that sends its reply twice has the copy thrown away.
// - The serial line runs at the control's own framing: DefaultBaudRate baud, 8 data bits, even parity,
//   1 stop bit.
// The widget itself is a status strip that shows the link and its queue. Each new text of the strip
// also goes to the debug category "vorelix.modbus" (off by default), which long runs watch.
class TMbaxp : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultRtuTimeoutMs = 1000;
    static constexpr int DefaultBaudRate = 19200;
    static constexpr int ReconnectIntervalMs = 1000;
    // OpenConnection waits at most this long for a TCP connect; a connect is given up after the
    // time-out, but never later than MaxConnectMs, so a dead hub is tried again soon.
    static constexpr int MaxOpenWaitMs = 2000;
    static constexpr int MaxConnectMs = 10000;
    static constexpr int RtuQuietAfterBadReplyMs = 2000;
    static constexpr int MaxQueuedWrites = 256;
    // Reads of different definitions waiting at once; identical reads merge and never count twice.
    static constexpr int MaxQueuedReads = 256;
    // A multiple of the window's 100 ms timer: Qt lets coarse timers whose intervals share a multiple of
    // 100 ms fire together, so the strip's refresh takes no wake of its own.
    static constexpr int StatusRefreshMs = 200;

    explicit TMbaxp(QWidget *parent = nullptr);
    ~TMbaxp() override;

    // Link properties, set before OpenConnection.
    int Connection() const { return connection; } // 0 for TCP/IP, else the serial port number (COM<n>)
    void SetConnection(int value) { connection = value; }
    short Timeout() const { return timeout; } // ms, TCP/IP
    void SetTimeout(short value) { timeout = value; }
    short IPAddr1() const { return ipAddr[0]; }
    short IPAddr2() const { return ipAddr[1]; }
    short IPAddr3() const { return ipAddr[2]; }
    short IPAddr4() const { return ipAddr[3]; }
    void SetIPAddr1(short value) { ipAddr[0] = value; }
    void SetIPAddr2(short value) { ipAddr[1] = value; }
    void SetIPAddr3(short value) { ipAddr[2] = value; }
    void SetIPAddr4(short value) { ipAddr[3] = value; }
    int TCPIPPort() const { return tcpIpPort; }
    void SetTCPIPPort(int value) { tcpIpPort = value; }

    // Opens the link with the properties above, once the link before has let go (see above). True only
    // when the link is really up: TCP connected within Timeout and MaxOpenWaitMs, or the serial device
    // opened. The window keeps working while it waits; an open overtaken by another during the wait
    // answers false and leaves the other's outcome alone.
    bool OpenConnection();
    void CloseConnection();
    // Runs the event loop until every link a control has closed, or left behind as it went, has sent
    // the writes fired before and let go of its device: at most MbaxpLink's 3-second closing bound. For
    // the program's end, once the window is gone.
    static void WaitForClosingLinks();
    bool IsOpen() const;
    short GetLastError() const { return lastError; }

    // Slot definitions (function codes 3, 16 and 6). Defining a write sizes its register buffer to the
    // quantity, zero-filled; defining a read leaves the buffer of its last reply alone. A definition
    // that cannot go on the wire (unit outside 1..247, quantity outside 1..125, 1..123 for a write,
    // registers past 65535) is kept but answers false, and firing it gives mbeInvalidRequest.
    bool ReadHoldingRegisters(short Handle, short SlaveID, int Address, short Quantity, int UpdateRate);
    bool PresetMultipleRegisters(short Handle, short SlaveID, int Address, short Quantity, int UpdateRate);
    bool PresetSingleRegister(short Handle, short SlaveID, int Address, int UpdateRate);

    // The slot's registers. After a good read they hold exactly the reply's registers; a position at or
    // past them raises EModbusError. Before a write is fired its positions 0..quantity-1 are set here.
    short Register(short Handle, short Index) const;
    void SetRegister(short Handle, short Index, short Value);
    // How many registers the slot holds: 0 before its first reply or definition.
    int RegisterCount(short Handle) const;

    // Firing. UpdateOnce copies the slot's definition and write data, so redefining the slot right
    // after does not change the request already fired; it is false for a slot never defined (which
    // still gets its error result, mbeInvalidRequest). UpdateEnable fires the slot at once and then
    // at its update rate, each time as the slot is defined then, until UpdateDisable.
    bool UpdateOnce(short Handle);
    bool UpdateEnable(short Handle);
    bool UpdateDisable(short Handle);

    // Requests waiting to be sent (the one in flight not counted).
    int QueueLength() const;

    // Test seams: a result as if the hub had answered (the registers become the slot's reply and
    // ResultOk is raised at once), or an error result.
    void InjectResultOk(short Handle, const QVector<quint16> &registers);
    void InjectResultError(short Handle, short Error);

Q_SIGNALS:
    void ResultOk(short Handle);
    void ResultError(short Handle, short Error);
    // Raised inside UpdateOnce (and each repetition) with the request as it was fired.
    void Fired(const MbaxpRequest &request);

private:
    friend class MbaxpLink;
    struct Slot {
        MbaxpRequest definition;
        bool defined = false;
        QVector<quint16> registers; // the last good read's reply, or the write data being set up
        int repeatTimerId = 0;
    };

    void timerEvent(QTimerEvent *event) override;
    bool define(const MbaxpRequest &definition);
    void fire(const MbaxpRequest &request);
    void hold(const MbaxpRequest &request);
    void releaseHeld();
    // Results go through the event loop, never back into the caller that fired the request.
    void deliverOk(const MbaxpRequest &request, const QVector<quint16> &registers);
    void deliverError(const MbaxpRequest &request, short error);
    // The strip follows the link's state at once and the queue's length at most every
    // StatusRefreshMs: a poll that fills and drains the queue within that time repaints nothing.
    void updateStatus();
    void queueChanged();
    EModbusError rangeError(short handle, short index, int count) const;

    int connection = 0;
    short timeout = 1000;
    short ipAddr[4] = {0, 0, 0, 0};
    int tcpIpPort = 502;
    short lastError = 0;
    QHash<short, Slot> slotTable;
    QHash<int, short> repeatingHandles; // timer id to handle
    std::unique_ptr<MbaxpLink> link;
    quint64 linkGeneration = 0; // counts the opens asked for, so an open overtaken by another knows it
    // Requests fired while an open waits for the links before it to let go. They go to the new link once
    // it is open (or are answered as it answers them): nothing fired meanwhile overtakes the writes the
    // old link still sends, and nothing is lost.
    MbaxpRequestQueue held;
    bool holding = false;
    QLabel *statusLabel = nullptr;
    QTimer *statusRefresh = nullptr;
};
