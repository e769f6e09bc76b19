#include "FifoWatch.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FifoWatch::FifoWatch(const QString &fifoPath) : path(fifoPath) {
    const QByteArray name = QFile::encodeName(path);
    made = ::mkfifo(name.constData(), 0666) == 0;
    if (!made)
        return;
    watcher = std::thread([this, name] {
        while (!stop) {
            // Opening to write without waiting succeeds only while a reader has the FIFO open.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                struct stat info {};
                if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                    readerCame = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

FifoWatch::~FifoWatch() {
    stop = true;
    if (watcher.joinable())
        watcher.join();
}

bool FifoWatch::StillAFifo() const {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}
