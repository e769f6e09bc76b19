#pragma once

#include <QString>
#include <functional>

// Runs `work` in a child process that the kernel kills (with SIGSYS, by a seccomp filter) at its first
// system call that would put bytes into a file: write, pwrite64, writev, pwritev or pwritev2 on any
// descriptor but standard input, output and error, and sendfile, splice, copy_file_range or io_uring.
// The call is never carried out, so what the file holds afterwards is what `work` had done to it until
// then. Every other call (fallocate, ftruncate, fsync among them) goes through.
struct KilledAtFirstWrite {
    enum Outcome {
        Killed,      // killed at a write, as it should be
        Returned,    // `work` came back without writing
        Threw,       // `work` raised an exception before writing
        Unavailable, // the kernel took no filter here; `detail` says why
        OtherEnd,    // the child ended otherwise; `detail` says how
    };
    Outcome outcome;
    QString detail;
};

KilledAtFirstWrite RunKilledAtFirstWrite(const std::function<void()> &work);
