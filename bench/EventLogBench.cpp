// What a long event log costs the window: the start with "Events.txt" of a given length, up to the most
// the log loads, and one entry into a log of that length while the "Log" page is on view (every tenth
// entry also writes the file).
#include "MainFormCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A data folder whose "Events.txt" holds `lines` lines as the program writes them, a dead link's and
// a hub's ordinary entries by turns, each `padding` characters longer (10000 lines padded by 135 come
// near the most characters the log loads); the executable's folder is the benchmark's own, which holds
// "ModbusErrors.txt".
class LogWorld {
public:
    LogWorld(int lines, int padding) {
        QDir().mkpath(dataFolder());
        QByteArray text;
        for (int i = 0; i < lines; ++i)
            text += "13/12/2026 10:41:" + QByteArray::number(10 + i % 50) +
                    (i % 2 ? " : Modbus Ex (H): 17 - Timeout: no reply from the unit (repeated 12 times)\r\n"
                           : " : Port Opened 192.168.0.10 : 502\r\n");
        if (padding > 0)
            text.replace("\r\n", " " + QByteArray(padding - 1, 'x') + "\r\n");
        QFile file(dataFolder() + QStringLiteral("/Events.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the benchmark's Events.txt");
        file.close();
        // No unit is chosen: the link fails at once and sends nothing anywhere.
        QFile settings(dataFolder() + QStringLiteral("/Settings.ini"));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write("[Vorelix]\r\nApplication=AutoCreated\r\n") < 0)
            qFatal("cannot write the benchmark's Settings.ini");
    }
    QString dataFolder() const { return temp.path() + QStringLiteral("/VorelixProjects"); }
    TForm1::Environment environment() const {
        return {QCoreApplication::applicationDirPath() + QLatin1Char('/'), dataFolder()};
    }

private:
    QTemporaryDir temp;
};

// Runs the event loop until the window has been painted once.
void WaitUntilPainted(TForm1 &form) {
    QElapsedTimer waited;
    waited.start();
    while (!form.isVisible() || !form.windowHandle() || !form.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (waited.elapsed() > 5000)
            qFatal("the window did not show");
    }
    QCoreApplication::processEvents();
}

// From creating the window (which loads the log) until it has been painted. A file past what the log
// loads (120000 lines) is set aside by the start.
void BM_StartUpWithLog(benchmark::State &state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<LogWorld>(lines, static_cast<int>(state.range(1)));
        state.ResumeTiming();
        auto form = std::make_unique<TForm1>(world->environment());
        form->show();
        WaitUntilPainted(*form);
        state.PauseTiming();
        form.reset();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpWithLog)
    ->Args({0, 0})
    ->Args({1001, 0})
    ->Args({10000, 0})
    ->Args({10000, 135})
    ->Args({120000, 0})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// One entry and the repaint it causes, the "Log" page on view; "slowest" is the worst entry of the run,
// a tenth one that writes the file.
void BM_LogEntry(benchmark::State &state) {
    LogWorld world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TForm1 form(world.environment());
    for (QTimer *timer : form.findChildren<QTimer *>())
        timer->stop();
    form.PageControl1->setCurrentWidget(form.TabSheet4);
    form.show();
    WaitUntilPainted(form);
    qint64 slowest = 0;
    int entry = 0;
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        form.LogEvent(QStringLiteral("Modbus Ex (H): 0 - Illegal data address (entry %1)").arg(++entry));
        QCoreApplication::processEvents();
        const qint64 ns = took.nsecsElapsed();
        slowest = std::max(slowest, ns);
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["slowest_ms"] = double(slowest) / 1e6;
    state.counters["lines"] = form.FaultLog.size();
    qint64 characters = 0;
    for (const QString &line : form.FaultLog)
        characters += line.size();
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_LogEntry)
    ->Args({1001, 0})
    ->Args({10000, 0})
    ->Args({10000, 135})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
