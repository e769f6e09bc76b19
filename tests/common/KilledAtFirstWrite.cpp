#include "KilledAtFirstWrite.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__x86_64__) && !defined(__ILP32__)
constexpr __u32 NativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 NativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr __u32 NativeArch = 0; // no filter is written for this machine
#endif

// The child's exit codes other than a kill: `work` came back, threw, or the filter was refused (the code
// then carries the errno).
constexpr int ExitReturned = 0;
constexpr int ExitThrew = 1;
constexpr int ExitRefused = 100;

sock_filter statement(__u16 code, __u32 k) {
    return BPF_STMT(code, k);
}

sock_filter jump(__u16 code, __u32 k, __u8 whenTrue, __u8 whenFalse) {
    return BPF_JUMP(code, k, whenTrue, whenFalse);
}

// The filter: writes on a descriptor past the standard ones, and the calls that move bytes between files,
// kill the process; every other call, and any call of another architecture's numbering, is judged as
// noted.
std::vector<sock_filter> killAtWrites() {
    const __u32 writesToDescriptor[] = {
        __NR_write,    __NR_pwrite64, __NR_writev, __NR_pwritev,
#ifdef __NR_pwritev2
        __NR_pwritev2,
#endif
    };
    const __u32 otherWrites[] = {
        __NR_sendfile,
        __NR_splice,
        __NR_copy_file_range,
#ifdef __NR_io_uring_enter
        __NR_io_uring_enter,
#endif
    };
    const std::size_t descriptorCount = std::size(writesToDescriptor);
    const std::size_t otherCount = std::size(otherWrites);
    // 0 load arch, 1 native?, 2 kill, 3 load nr, 4 x32 numbers, then the comparisons, then: allow,
    // load fd, fd past 2?, allow, kill.
    const std::size_t firstComparison = 5;
    const std::size_t allow = firstComparison + descriptorCount + otherCount;
    const std::size_t checkDescriptor = allow + 1;
    const std::size_t kill = allow + 4;
    auto to = [](std::size_t target, std::size_t from) { return __u8(target - (from + 1)); };

    std::vector<sock_filter> program;
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // On x86-64 the x32 calls share the architecture and carry a bit of their own: none is let through.
    program.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, to(kill, 4), 0));
    for (const __u32 call : writesToDescriptor)
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, call, to(checkDescriptor, program.size()), 0));
    for (const __u32 call : otherWrites)
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, call, to(kill, program.size()), 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // The descriptor's low half (both machines are little-endian); a negative one counts as past 2.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)));
    program.push_back(jump(BPF_JMP | BPF_JGT | BPF_K, 2, 1, 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    return program;
}

} // namespace

KilledAtFirstWrite RunKilledAtFirstWrite(const std::function<void()> &work) {
    if (NativeArch == 0)
        return {KilledAtFirstWrite::Unavailable,
                QStringLiteral("no seccomp filter is written for this machine")};
    std::vector<sock_filter> filter = killAtWrites();
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};

    const pid_t child = ::fork();
    if (child < 0)
        return {KilledAtFirstWrite::OtherEnd, QStringLiteral("fork: %1").arg(std::strerror(errno))};
    if (child == 0) {
        // A kill by SIGSYS would dump core.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            ::_exit(ExitRefused + (errno & 0x7F));
        try {
            work();
        } catch (...) {
            ::_exit(ExitThrew);
        }
        ::_exit(ExitReturned);
    }

    int status = 0;
    QElapsedTimer waited;
    waited.start();
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < 60000)
        QThread::msleep(5);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return {KilledAtFirstWrite::OtherEnd, QStringLiteral("the child did not end within 60 s")};
    }
    if (ended < 0)
        return {KilledAtFirstWrite::OtherEnd, QStringLiteral("waitpid: %1").arg(std::strerror(errno))};
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGSYS
                   ? KilledAtFirstWrite{KilledAtFirstWrite::Killed, QString()}
                   : KilledAtFirstWrite{KilledAtFirstWrite::OtherEnd,
                                        QStringLiteral("killed by signal %1").arg(WTERMSIG(status))};
    const int code = WEXITSTATUS(status);
    if (code == ExitReturned)
        return {KilledAtFirstWrite::Returned, QStringLiteral("the work came back without writing")};
    if (code == ExitThrew)
        return {KilledAtFirstWrite::Threw, QStringLiteral("the work threw before writing")};
    if (code >= ExitRefused)
        return {KilledAtFirstWrite::Unavailable, QStringLiteral("the kernel takes no seccomp filter here: %1")
                                                     .arg(std::strerror(code - ExitRefused))};
    return {KilledAtFirstWrite::OtherEnd, QStringLiteral("exit code %1").arg(code)};
}
