#pragma once

#include <QString>
#include <atomic>
#include <thread>

// A FIFO made at `path`, watched from a thread of its own. Whoever opens it to read waits for a writer
// for ever; the watch is that writer: it opens the FIFO and lets go at once, so the reader goes on with
// an empty file instead of hanging the test, and ReaderCame() tells that the FIFO was opened at all.
class FifoWatch {
public:
    explicit FifoWatch(const QString &path);
    ~FifoWatch();
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    bool Made() const { return made; }
    bool ReaderCame() const { return readerCame; }
    // The path is a FIFO still (not a file that took its place).
    bool StillAFifo() const;

private:
    QString path;
    bool made = false;
    std::atomic<bool> readerCame{false};
    std::atomic<bool> stop{false};
    std::thread watcher;
};
