// The Modbus control under the program's poll: the cost of one cycle, one round trip to the simulator
// on loopback, and how long the queue gets while the hub is silent.
#include "HubMap.h"
#include "Mbaxp.h"
#include "SerialPortList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

#ifdef VORELIX_HAVE_LIBMODBUS
#include <modbus.h>
#endif

namespace {

// The seventeen reads of a poll cycle, in the program's order.
struct PollRead {
    short handle;
    short unit;
    int address;
    short quantity;
};

QList<PollRead> PollCycle() {
    QList<PollRead> reads;
    for (int port = 1; port <= Hub::PortCount; ++port)
        reads.append({Hub::PortHandle(Hub::Handle_PortSettings, port), Hub::UnitPort(port),
                      Hub::Addr_PortSettings, Hub::Qty_PortSettings});
    reads.append(
        {Hub::Handle_GeneralSettings, Hub::UnitHub, Hub::Addr_GeneralSettings, Hub::Qty_GeneralSettings});
    reads.append({Hub::Handle_UnitInfo, Hub::UnitHub, Hub::Addr_UnitInfo, Hub::Qty_UnitInfo});
    reads.append({Hub::Handle_TableCounts, Hub::UnitHub, Hub::Addr_TableCounts, Hub::Qty_TableCounts});
    reads.append({Hub::Handle_RunTimeError, Hub::UnitHub, Hub::Addr_RunTimeError, Hub::Qty_RunTimeError});
    reads.append({Hub::Handle_UnitName, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName});
    for (int port = 1; port <= Hub::PortCount; ++port)
        reads.append({Hub::PortHandle(Hub::Handle_LinkStats, port), Hub::UnitPort(port), Hub::Addr_LinkStats,
                      Hub::Qty_LinkStats});
    for (int port = 1; port <= Hub::PortCount; ++port)
        reads.append({Hub::PortHandle(Hub::Handle_Allocations, port), Hub::UnitHub,
                      Hub::AllocationAddress(port), Hub::Qty_Allocations});
    return reads;
}

void FireCycle(TMbaxp &control, const QList<PollRead> &reads) {
    for (const PollRead &read : reads) {
        control.ReadHoldingRegisters(read.handle, read.unit, read.address, read.quantity,
                                     Hub::ReadUpdateRate);
        control.UpdateOnce(read.handle);
    }
}

bool Spin(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// hubsim as a child process on a free loopback port; stopped when the object goes.
class Simulator {
public:
    explicit Simulator(const QStringList &extra) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(HUBSIM_PATH), QStringList{"--tcp", "0", "--lifetime", "300"} + extra);
        QByteArray output;
        static const QRegularExpression ready(QStringLiteral("listening tcp 127\\.0\\.0\\.1:(\\d+)"));
        Spin(
            [&] {
                process.waitForReadyRead(10);
                output += process.readAll();
                const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
                if (match.hasMatch())
                    port = match.captured(1).toUShort();
                return port != 0 || process.state() == QProcess::NotRunning;
            },
            10000);
    }
    ~Simulator() {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    quint16 port = 0;

private:
    QProcess process;
};

bool OpenOnLoopback(TMbaxp &control, quint16 port) {
    control.SetConnection(0);
    control.SetIPAddr1(127);
    control.SetIPAddr2(0);
    control.SetIPAddr3(0);
    control.SetIPAddr4(1);
    control.SetTCPIPPort(port);
    control.SetTimeout(1000);
    return control.OpenConnection();
}

} // namespace

// Defining and firing a whole cycle on a control whose link is closed; the error results are handled
// outside the timing.
static void BM_PollCycleLinkClosed(benchmark::State &state) {
    TMbaxp control;
    const QList<PollRead> reads = PollCycle();
    for (auto _ : state) {
        FireCycle(control, reads);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * reads.size());
}
BENCHMARK(BM_PollCycleLinkClosed);

// One read of the unit information block, fired and answered by hubsim over loopback TCP.
static void BM_RoundTripLoopbackTcp(benchmark::State &state) {
    Simulator sim({});
    TMbaxp control;
    if (sim.port == 0 || !OpenOnLoopback(control, sim.port)) {
        state.SkipWithError("hubsim did not start");
        return;
    }
    int results = 0;
    QObject::connect(&control, &TMbaxp::ResultOk, [&](short) { ++results; });
    QObject::connect(&control, &TMbaxp::ResultError, [&](short, short) { ++results; });
    control.ReadHoldingRegisters(Hub::Handle_UnitInfo, Hub::UnitHub, Hub::Addr_UnitInfo, Hub::Qty_UnitInfo,
                                 Hub::ReadUpdateRate);
    for (auto _ : state) {
        const int before = results;
        control.UpdateOnce(Hub::Handle_UnitInfo);
        if (!Spin([&] { return results > before; }, 5000)) {
            state.SkipWithError("no result");
            return;
        }
    }
}
BENCHMARK(BM_RoundTripLoopbackTcp)->Unit(benchmark::kMicrosecond);

// A minute of the poll against a hub that never answers, the minute shortened to 60 cycles 20 ms apart:
// the queue stays at the number of distinct reads however long it goes on.
static void BM_QueueUnderDeadLink(benchmark::State &state) {
    Simulator sim({"--drop", "1"});
    TMbaxp control;
    if (sim.port == 0 || !OpenOnLoopback(control, sim.port)) {
        state.SkipWithError("hubsim did not start");
        return;
    }
    const QList<PollRead> reads = PollCycle();
    int longest = 0;
    int last = 0;
    for (auto _ : state) {
        for (int cycle = 0; cycle < 60; ++cycle) {
            FireCycle(control, reads);
            longest = qMax(longest, control.QueueLength());
            Spin([] { return false; }, 20);
        }
        last = control.QueueLength();
    }
    state.counters["queue_longest"] = longest;
    state.counters["queue_at_end"] = last;
    state.counters["reads_per_cycle"] = reads.size();
}
BENCHMARK(BM_QueueUnderDeadLink)->Iterations(1)->Unit(benchmark::kMillisecond);

// One poll cycle on a serial line at the control's 19200 baud: the seventeen reads fired at once, timed
// until the last result, against the simulator on the far end of a socat pty pair, each reply byte paced
// as the line sends it (requests are not paced). A cycle is mostly line time; what the control adds is the
// gap between frames and, before each of the allocation reads that follow each other, the wait for the
// line to stay silent after the reply before it.
static void BM_PollCycleSerialLine(benchmark::State &state) {
    QTemporaryDir dir;
    QProcess pair;
    pair.start(QStringLiteral("socat"), {QStringLiteral("-T"), QStringLiteral("60"),
                                         QStringLiteral("pty,raw,echo=0,link=") + dir.filePath("a"),
                                         QStringLiteral("pty,raw,echo=0,link=") + dir.filePath("b")});
    if (!pair.waitForStarted(5000) ||
        !Spin([&] { return QFileInfo::exists(dir.filePath("a")) && QFileInfo::exists(dir.filePath("b")); },
              5000)) {
        state.SkipWithError("socat did not start");
        return;
    }
    QDir(dir.path()).mkpath(QStringLiteral("sys/class/tty/ttyUSB0/device"));
    QDir(dir.path()).mkpath(QStringLiteral("dev"));
    QFile::link(dir.filePath("a"), dir.filePath("dev/ttyUSB0"));
    SerialPortList::SetRoots(dir.filePath("sys"), dir.filePath("dev"));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral(HUBSIM_PATH),
              {QStringLiteral("--rtu"), dir.filePath("b"), QStringLiteral("--baud"),
               QString::number(TMbaxp::DefaultBaudRate), QStringLiteral("--lifetime"),
               QStringLiteral("300")});
    QByteArray output;
    Spin(
        [&] {
            sim.waitForReadyRead(10);
            output += sim.readAll();
            return output.contains("hubsim rtu") || sim.state() == QProcess::NotRunning;
        },
        10000);
    {
        TMbaxp control;
        control.SetConnection(SerialPortList::PortNumberForDevice(QStringLiteral("ttyUSB0")));
        if (!output.contains("hubsim rtu") || !control.OpenConnection()) {
            state.SkipWithError("the serial line did not open");
        } else {
            int results = 0;
            QObject::connect(&control, &TMbaxp::ResultOk, [&](short) { ++results; });
            QObject::connect(&control, &TMbaxp::ResultError, [&](short, short) { ++results; });
            const QList<PollRead> reads = PollCycle();
            for (auto _ : state) {
                const int before = results;
                FireCycle(control, reads);
                if (!Spin([&] { return results >= before + reads.size(); }, 10000)) {
                    state.SkipWithError("no results");
                    break;
                }
            }
        }
    }
    TMbaxp::WaitForClosingLinks();
    sim.terminate();
    sim.waitForFinished(3000);
    pair.terminate();
    pair.waitForFinished(3000);
    SerialPortList::SetRoots(QString(), QString());
}
BENCHMARK(BM_PollCycleSerialLine)->Iterations(10)->Unit(benchmark::kMillisecond);

#ifdef VORELIX_HAVE_LIBMODBUS
namespace {

double MedianUs(std::vector<qint64> nanoseconds) {
    if (nanoseconds.empty())
        return 0;
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + nanoseconds.size() / 2, nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1000.0;
}

} // namespace

// The control's round trip beside a bare libmodbus client's, against one simulator in the same run:
// both read the general settings block (108 registers) in turn, and the medians and their ratio are
// reported. What the control adds is its queue, its framing on Qt's socket, and the event loop.
static void BM_RoundTripVersusBareClient(benchmark::State &state) {
    Simulator sim({});
    TMbaxp control;
    if (sim.port == 0 || !OpenOnLoopback(control, sim.port)) {
        state.SkipWithError("hubsim did not start");
        return;
    }
    modbus_t *bare = modbus_new_tcp("127.0.0.1", sim.port);
    if (!bare || modbus_connect(bare) != 0) {
        state.SkipWithError("libmodbus could not connect");
        if (bare)
            modbus_free(bare);
        return;
    }
    modbus_set_slave(bare, Hub::UnitHub);
    uint16_t registers[Hub::Qty_GeneralSettings];

    int results = 0;
    QObject::connect(&control, &TMbaxp::ResultOk, [&](short) { ++results; });
    QObject::connect(&control, &TMbaxp::ResultError, [&](short, short) { ++results; });
    control.ReadHoldingRegisters(Hub::Handle_GeneralSettings, Hub::UnitHub, Hub::Addr_GeneralSettings,
                                 Hub::Qty_GeneralSettings, Hub::ReadUpdateRate);
    std::vector<qint64> controlNs, bareNs;
    QElapsedTimer timer;
    for (auto _ : state) {
        // The control is waited for as the program waits: blocked in the event loop, as the bare client
        // blocks in its own wait for the socket.
        const int before = results;
        QEventLoop loop;
        const QMetaObject::Connection done =
            QObject::connect(&control, &TMbaxp::ResultOk, &loop, &QEventLoop::quit);
        // The guard ends with the iteration: a single-shot timer of QTimer::singleShot lives on, armed,
        // for its whole 5 s after the loop has gone, and thousands of them slow every later iteration.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(5000);
        timer.start();
        control.UpdateOnce(Hub::Handle_GeneralSettings);
        loop.exec();
        controlNs.push_back(timer.nsecsElapsed());
        QObject::disconnect(done);
        if (results == before) {
            state.SkipWithError("no result from the control");
            break;
        }
        timer.start();
        const int read =
            modbus_read_registers(bare, Hub::Addr_GeneralSettings, Hub::Qty_GeneralSettings, registers);
        bareNs.push_back(timer.nsecsElapsed());
        if (read != Hub::Qty_GeneralSettings) {
            state.SkipWithError("no reply to the bare client");
            break;
        }
    }
    modbus_close(bare);
    modbus_free(bare);
    const double controlUs = MedianUs(controlNs);
    const double bareUs = MedianUs(bareNs);
    state.counters["control_us"] = controlUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = bareUs > 0 ? controlUs / bareUs : 0;
}
BENCHMARK(BM_RoundTripVersusBareClient)->Iterations(5000)->Unit(benchmark::kMicrosecond);
#endif
