#pragma once

#include "Mbaxp.h"
#include "ModbusFrames.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The big-endian word at `at` in a frame.
inline int WordAt(const QByteArray &frame, int at) {
    return (static_cast<quint8>(frame.at(at)) << 8) | static_cast<quint8>(frame.at(at + 1));
}

// Every result a control raises, in order.
class ResultLog : public QObject {
public:
    struct Result {
        short handle;
        short error; // mbeNone for ResultOk
    };

    explicit ResultLog(TMbaxp &control) {
        connect(&control, &TMbaxp::ResultOk, this, [this](short handle) {
            results.append({handle, mbeNone});
        });
        connect(&control, &TMbaxp::ResultError, this, [this](short handle, short error) {
            results.append({handle, error});
        });
        connect(&control, &TMbaxp::Fired, this,
                [this](const MbaxpRequest &request) { fired.append(request); });
    }

    int count() const { return results.size(); }
    int countOf(short error) const {
        int n = 0;
        for (const Result &r : results)
            n += r.error == error ? 1 : 0;
        return n;
    }
    bool waitForCount(int n, int timeoutMs) {
        return WaitFor([&] { return results.size() >= n; }, timeoutMs);
    }

    QList<Result> results;
    QList<MbaxpRequest> fired;
};

// A Modbus TCP peer on 127.0.0.1 that answers each request as the test scripts it: the script gets the
// request and returns the bytes to send back (empty: keep silent). Without a script it never answers.
class ScriptedPeer : public QObject {
public:
    using Script = std::function<QByteArray(const ModbusFrames::MbapHeader &header, const QByteArray &pdu)>;

    explicit ScriptedPeer(Script script = {}) : script(std::move(script)) {
        listener.listen(QHostAddress::LocalHost, 0);
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = listener.nextPendingConnection()) {
                ++connections;
                sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    quint16 port() const { return listener.serverPort(); }
    int requests() const { return requestCount; }
    int connectionCount() const { return connections; }

    void closeConnections() {
        for (QTcpSocket *socket : sockets) {
            if (socket)
                socket->abort();
        }
        sockets.clear();
    }

    // A whole reply frame for a request.
    static QByteArray Reply(const ModbusFrames::MbapHeader &header, const QByteArray &pdu) {
        return ModbusFrames::MbapFrame(header.transactionId, header.unit, pdu);
    }

private:
    void serve(QTcpSocket *socket) {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        ModbusFrames::MbapHeader header;
        QByteArray pdu;
        while (ModbusFrames::TakeMbapFrame(buffer, &header, &pdu) == ModbusFrames::MbapResult::Frame) {
            ++requestCount;
            if (script)
                socket->write(script(header, pdu));
        }
    }

    Script script;
    QTcpServer listener;
    QList<QPointer<QTcpSocket>> sockets;
    QHash<QTcpSocket *, QByteArray> buffers;
    int requestCount = 0;
    int connections = 0;
};

// A control with its TCP/IP properties pointing at 127.0.0.1:port.
inline void PointAtLoopback(TMbaxp &control, quint16 port, short timeoutMs = 1000) {
    control.SetConnection(0);
    control.SetIPAddr1(127);
    control.SetIPAddr2(0);
    control.SetIPAddr3(0);
    control.SetIPAddr4(1);
    control.SetTCPIPPort(port);
    control.SetTimeout(timeoutMs);
}

// Fires a write of one register (unit 16, register 130) on handle 0.
inline void FireWrite(TMbaxp &control, short value) {
    control.PresetSingleRegister(0, 16, 130, 1000);
    control.SetRegister(0, 0, value);
    control.UpdateOnce(0);
}

// What a unit answers over TCP to a whole request frame: a read one register holding 7, a write its echo.
inline QByteArray TcpAnswer(const QByteArray &request) {
    QByteArray reply = request.left(7);
    if (request.at(7) == 0x03) {
        reply[5] = 5;
        reply.append(QByteArray::fromHex("03020007"));
    } else {
        reply[5] = 6;
        reply.append(request.mid(7, 5));
    }
    return reply;
}

// The body of a reply to a read of `quantity` registers from `address`: each register holding its own
// address, or `value` when one is given. The TCP and serial frames wrap it alike.
inline QByteArray ReadReplyPdu(int address, int quantity, int value = -1) {
    QByteArray pdu;
    pdu.append('\x03');
    pdu.append(static_cast<char>(2 * quantity));
    for (int i = 0; i < quantity; ++i) {
        const int word = value >= 0 ? value : address + i;
        pdu.append(static_cast<char>((word >> 8) & 0xFF));
        pdu.append(static_cast<char>(word & 0xFF));
    }
    return pdu;
}

// What a unit answers over TCP to a whole read request frame: each register holding its own address, or
// `value` when one is given; the request's transaction id, and its unit unless another is given.
inline QByteArray TcpReadReply(const QByteArray &request, int value = -1, int unit = -1) {
    return ModbusFrames::MbapFrame(static_cast<quint16>(WordAt(request, 0)),
                                   static_cast<quint8>(unit >= 0 ? unit : request.at(6)),
                                   ReadReplyPdu(WordAt(request, 8), WordAt(request, 10), value));
}

// A Modbus TCP peer on a thread of its own with plain blocking sockets, for what must happen while the
// control's thread is busy or blocked (a flood, a close that waits for replies). Connections are served
// one after another by the session the test gives; a session ends when it returns or when the peer stops.
class ThreadedPeer {
public:
    using Session = std::function<void(ThreadedPeer &peer, int fd)>;
    enum class Opening {
        Now,
        Refusing, // the port is taken, but connections to it are refused until Open()
        Holding,  // it listens with room for one connection, but accepts nothing until Open()
    };

    explicit ThreadedPeer(Session session, Opening opening = Opening::Now) : session(std::move(session)) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        if (opening != Opening::Refusing && ::listen(listener, opening == Opening::Holding ? 0 : 4) != 0)
            return;
        portNumber = ntohs(address.sin_port);
        accepting = opening == Opening::Now;
        thread = std::thread([this] { run(); });
    }
    // Listens with room for a few connections and accepts them from now on.
    void Open() {
        ::listen(listener, 4);
        accepting = true;
    }
    // A refusing peer starts holding: it listens with room for one connection and accepts nothing yet.
    void Hold() { ::listen(listener, 0); }
    ~ThreadedPeer() {
        stopping = true;
        if (thread.joinable())
            thread.join();
        if (listener >= 0)
            ::close(listener);
    }
    ThreadedPeer(const ThreadedPeer &) = delete;
    ThreadedPeer &operator=(const ThreadedPeer &) = delete;

    quint16 port() const { return portNumber; }
    int connections() const { return accepted; }
    bool stopped() const { return stopping; }

    // Reads one whole MBAP frame; false when the connection ended, the peer stops or nothing whole came
    // within the time.
    bool readFrame(int fd, QByteArray *frame, int timeoutMs) {
        frame->clear();
        int wanted = 7;
        while (frame->size() < wanted) {
            if (!waitReadable(fd, timeoutMs))
                return false;
            char byte[300];
            const ssize_t got = ::recv(fd, byte, static_cast<size_t>(wanted - frame->size()), 0);
            if (got <= 0)
                return false;
            frame->append(byte, static_cast<int>(got));
            if (frame->size() == 7)
                wanted = 6 + WordAt(*frame, 4);
        }
        return true;
    }
    // True when the control closed its end within the time (anything it still sends is read and dropped).
    bool waitForClose(int fd, int timeoutMs) {
        char sink[4096];
        while (waitReadable(fd, timeoutMs)) {
            if (::recv(fd, sink, sizeof sink, 0) <= 0)
                return true;
        }
        return false;
    }
    bool sendAll(int fd, const QByteArray &bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size() && !stopping) {
            const ssize_t n =
                ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return sent == bytes.size();
    }

private:
    bool waitReadable(int fd, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs && !stopping; waited += 20) {
            pollfd entry = {fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0)
                return true;
        }
        return false;
    }
    void run() {
        while (!stopping) {
            if (!accepting) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            pollfd entry = {listener, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++accepted;
            session(*this, fd);
            ::close(fd);
        }
    }

    Session session;
    int listener = -1;
    quint16 portNumber = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> accepting{false};
    std::atomic<int> accepted{0};
    std::thread thread;
};

// A hub's session that answers every request of its connection (a read with its registers, a write with
// its echo) and notes in `firstRequestAfterUs` how long after taking the connection the first one came.
inline ThreadedPeer::Session AnsweringAndTimingTheFirstRequest(std::atomic<qint64> &firstRequestAfterUs,
                                                               int waitMs) {
    return [&firstRequestAfterUs, waitMs](ThreadedPeer &self, int fd) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point accepted = Clock::now();
        QByteArray request;
        while (self.readFrame(fd, &request, waitMs)) {
            if (firstRequestAfterUs < 0)
                firstRequestAfterUs =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - accepted).count();
            self.sendAll(fd, request.at(7) == 0x03 ? TcpReadReply(request) : TcpAnswer(request));
        }
    };
}

// The largest gap between the ticks of a 5 ms timer, counting the time since the last one: how long the
// event loop was held at most.
class LoopWatch {
public:
    LoopWatch() {
        QObject::connect(&ticker, &QTimer::timeout, [this] { largest = qMax(largest, sinceTick.restart()); });
        sinceTick.start();
        ticker.start(5);
    }
    qint64 largestGapMs() const { return qMax(largest, sinceTick.elapsed()); }

private:
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 largest = 0;
};

struct ClosingFigures {
    qint64 tookMs;
    qint64 largestLoopGapMs;
};

// Times a closing of the link (another open, or the control going, as `how` says) and watches the event
// loop meanwhile; the figures are printed as well as returned.
inline ClosingFigures MeasureClosing(const char *how, const std::function<void()> &close) {
    LoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    close();
    const ClosingFigures figures{clock.elapsed(), watch.largestGapMs()};
    std::cout << "[  figures ] " << how << ": the closing took " << figures.tookMs
              << " ms; largest event-loop gap " << figures.largestLoopGapMs << " ms" << std::endl;
    return figures;
}
