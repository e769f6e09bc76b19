#pragma once

#include "ModbusFrames.h"
#include "ModbusTestSupport.h"
#include "PtyPair.h"
#include "SerialPortList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The reply a unit gives to a read: registers holding their own addresses.
inline QByteArray ReadReply(const QByteArray &request) {
    return ModbusFrames::RtuFrame(static_cast<quint8>(request.at(0)),
                                  ReadReplyPdu(WordAt(request, 2), WordAt(request, 4)));
}

// What a unit answers to any request: a read its registers' own addresses, a write its echo.
inline QByteArray AnyReply(const QByteArray &request) {
    if (request.at(1) == 0x03)
        return ReadReply(request);
    return ModbusFrames::RtuFrame(static_cast<quint8>(request.at(0)), request.mid(1, 5));
}

inline int AddressOf(const QByteArray &request) {
    return WordAt(request, 2);
}

// A unit on the far end of the pty pair that answers each request as the test scripts it: after a delay,
// with the bytes the script gives (by default the registers' own addresses). A busy unit, as a real one
// on a half-duplex line, hears nothing while it holds a reply: a request that comes meanwhile collides
// and is left unanswered.
class ScriptedRtuUnit : public QObject {
public:
    struct Answer {
        int delayMs = 0;
        QByteArray bytes;
        int copyAfterMs = -1; // the unit sends the same bytes again this long after them (-1: once)
    };
    using Script = std::function<Answer(const QByteArray &request, int index)>;
    struct Arrival {
        qint64 atMs; // since the unit was made
        QByteArray frame;
        bool collided; // came while the unit held a reply
    };

    ScriptedRtuUnit(const QString &device, Script script, bool busyWhileAnswering = false)
        : script(std::move(script)), busy(busyWhileAnswering) {
        clock.start();
        port.setPortName(device);
        connect(&port, &QSerialPort::readyRead, this, [this] {
            for (const QByteArray &frame : assembler.feed(port.readAll()))
                answer(frame);
        });
    }
    // Answers the requests, in the order they come, after these delays.
    ScriptedRtuUnit(const QString &device, QList<int> delaysMs)
        : ScriptedRtuUnit(device, [delaysMs](const QByteArray &request, int index) {
              return Answer{delaysMs.value(index, 0), ReadReply(request)};
          }) {}
    bool Open() { return port.open(QIODevice::ReadWrite); }
    // From now on the unit sends a zero byte every so often, on top of its replies: a line that never
    // falls silent.
    void Chatter(int everyMs) {
        QObject::connect(&chatter, &QTimer::timeout, this, [this] { port.write(QByteArray(1, '\0')); });
        chatter.start(everyMs);
    }

    qint64 nowMs() const { return clock.elapsed(); }
    int collisions() const {
        int collided = 0;
        for (const Arrival &arrival : arrivals)
            collided += arrival.collided ? 1 : 0;
        return collided;
    }
    // What the unit put on the line, on its own clock: a busy thread sends later than the script says.
    struct Sent {
        QByteArray bytes;
        qint64 startedAtMs; // just before the write
        qint64 leftAtMs;    // once the port had handed the bytes over
        bool copy;
    };
    QList<Arrival> arrivals;
    QList<Sent> sent;

private:
    void answer(const QByteArray &frame) {
        const bool collided = busy && holding > 0;
        arrivals.append({clock.elapsed(), frame, collided});
        if (collided)
            return;
        const Answer reply = script(frame, answered++);
        ++holding;
        QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, this, [this, reply] {
            send(reply.bytes, false);
            if (reply.copyAfterMs < 0) {
                --holding;
                return;
            }
            QTimer::singleShot(reply.copyAfterMs, Qt::PreciseTimer, this, [this, bytes = reply.bytes] {
                --holding;
                send(bytes, true);
            });
        });
    }
    // Written through at once: the port would otherwise hand the bytes over on a later turn of the loop.
    void send(const QByteArray &bytes, bool copy) {
        const qint64 startedAtMs = clock.elapsed();
        port.write(bytes);
        port.flush();
        sent.append({bytes, startedAtMs, clock.elapsed(), copy});
    }

    QSerialPort port;
    QTimer chatter;
    ModbusFrames::RtuFrameAssembler assembler;
    Script script;
    bool busy;
    int holding = 0;
    int answered = 0;
    QElapsedTimer clock;
};

// A control on COM<n> of a fake device tree whose first USB adapter is one end of a pty pair; the test
// puts what it needs on the other end (pty->b).
class RtuLineFixture : public PtyPairFixture {
protected:
    void SetUp() override {
        PtyPairFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // COM<n> of the first USB adapter leads to our end of the pair.
        QDir(dir.path()).mkpath("sys/class/tty/ttyUSB0/device");
        QDir(dir.path()).mkpath("dev");
        ASSERT_TRUE(QFile::link(pty->a, dir.filePath("dev/ttyUSB0")));
        SerialPortList::SetRoots(dir.filePath("sys"), dir.filePath("dev"));
        comPort = SerialPortList::PortNumberForDevice("ttyUSB0");
    }

    void TearDown() override {
        CloseAndForget();
        pty.reset();
        SerialPortList::SetRoots(QString(), QString());
    }

    void Open() {
        control = std::make_unique<TMbaxp>();
        log = std::make_unique<ResultLog>(*control);
        control->SetConnection(comPort);
        ASSERT_TRUE(control->OpenConnection()) << control->GetLastError();
    }

    // The control goes, and its link has finished closing when this returns.
    void CloseAndForget() {
        log.reset();
        control.reset();
        TMbaxp::WaitForClosingLinks();
    }

    std::unique_ptr<TMbaxp> control;
    std::unique_ptr<ResultLog> log;
    int comPort = 0;
};
