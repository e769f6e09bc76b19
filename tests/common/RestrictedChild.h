#pragma once

#include <QString>
#include <functional>

// What the kernel holds a child to, by a seccomp filter; the bits may be combined.
enum ChildRestriction {
    NoRestriction = 0,
    // Killed (with SIGSYS) at its first system call that would put bytes into a file: write, pwrite64,
    // writev, pwritev or pwritev2 on any descriptor but standard input, output and error, and sendfile,
    // splice, copy_file_range or io_uring. The call is never carried out, so what the file holds afterwards
    // is what the child had done to it until then. Every other call (ftruncate, fsync among them) goes
    // through.
    KillAtWrites = 1,
    // fallocate fails with EOPNOTSUPP and is not carried out, as on a file system that cannot reserve room.
    FallocateUnsupported = 2,
};

struct ChildRun {
    enum Outcome {
        KilledAtWrite, // killed at a write, as KillAtWrites has it
        Returned,      // `work` came back
        Threw,       // `work` raised an exception; `detail` is its class and text: "EFCreateError: Cannot..."
        Unavailable, // the kernel took no filter here; `detail` says why
        OtherEnd,    // the child ended otherwise (another signal among them); `detail` says how
    };
    Outcome outcome;
    QString detail;
};

// Runs `work` in a forked child held to `restrictions`. With a `fileSizeLimit` of zero or more the child
// may make no file longer (RLIMIT_FSIZE), and SIGXFSZ, which a write past the limit raises, has its
// default action, as in the program: it ends the child.
ChildRun RunInChild(const std::function<void()> &work, int restrictions, qint64 fileSizeLimit = -1);
