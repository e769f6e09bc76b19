#include "RestrictedChild.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <typeinfo>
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

// Where the child leaves the text of what `work` threw: memory shared with the parent, since a write of
// the child's may be what kills it.
constexpr std::size_t ThrownTextSize = 4096;

sock_filter statement(__u16 code, __u32 k) {
    return BPF_STMT(code, k);
}

sock_filter jump(__u16 code, __u32 k, __u8 whenTrue, __u8 whenFalse) {
    return BPF_JUMP(code, k, whenTrue, whenFalse);
}

// The filter for `restrictions`; any call of another architecture's numbering kills the process.
std::vector<sock_filter> filterFor(int restrictions) {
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
    std::vector<sock_filter> program;
    // Jumps forward to the kill, or to the look at the descriptor, once their places are known.
    std::vector<std::size_t> toKill, toCheckDescriptor;
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // On x86-64 the x32 calls share the architecture and carry a bit of their own: none is let through.
    toKill.push_back(program.size());
    program.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 0));
    if (restrictions & FallocateUnsupported) {
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)));
    }
    if (restrictions & KillAtWrites) {
        for (const __u32 call : writesToDescriptor) {
            toCheckDescriptor.push_back(program.size());
            program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 0));
        }
        for (const __u32 call : otherWrites) {
            toKill.push_back(program.size());
            program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 0));
        }
    }
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // The descriptor's low half (both machines are little-endian); a negative one counts as past 2.
    const std::size_t checkDescriptor = program.size();
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)));
    program.push_back(jump(BPF_JMP | BPF_JGT | BPF_K, 2, 1, 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const std::size_t kill = program.size();
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    for (const std::size_t at : toKill)
        program[at].jt = __u8(kill - (at + 1));
    for (const std::size_t at : toCheckDescriptor)
        program[at].jt = __u8(checkDescriptor - (at + 1));
    return program;
}

} // namespace

ChildRun RunInChild(const std::function<void()> &work, int restrictions, qint64 fileSizeLimit) {
    if (restrictions != NoRestriction && NativeArch == 0)
        return {ChildRun::Unavailable, QStringLiteral("no seccomp filter is written for this machine")};
    std::vector<sock_filter> filter = filterFor(restrictions);
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    void *const shared =
        ::mmap(nullptr, ThrownTextSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return {ChildRun::OtherEnd, QStringLiteral("mmap: %1").arg(std::strerror(errno))};
    char *const thrownText = static_cast<char *>(shared);
    thrownText[0] = '\0';

    const pid_t child = ::fork();
    if (child < 0) {
        ::munmap(shared, ThrownTextSize);
        return {ChildRun::OtherEnd, QStringLiteral("fork: %1").arg(std::strerror(errno))};
    }
    if (child == 0) {
        // A kill by SIGSYS or SIGXFSZ would dump core. SIGXFSZ acts as in the program, whatever the test
        // run was started with.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        if (fileSizeLimit >= 0) {
            const rlimit fileSize{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
                ::_exit(ExitRefused + (errno & 0x7F));
        }
        if (restrictions != NoRestriction &&
            (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
             ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0))
            ::_exit(ExitRefused + (errno & 0x7F));
        try {
            work();
        } catch (const std::exception &e) {
            int demangled = 0;
            char *const name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &demangled);
            std::snprintf(thrownText, ThrownTextSize, "%s: %s", name ? name : typeid(e).name(), e.what());
            std::free(name);
            ::_exit(ExitThrew);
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
    const QString thrown = QString::fromUtf8(thrownText);
    ::munmap(shared, ThrownTextSize);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return {ChildRun::OtherEnd, QStringLiteral("the child did not end within 60 s")};
    }
    if (ended < 0)
        return {ChildRun::OtherEnd, QStringLiteral("waitpid: %1").arg(std::strerror(errno))};
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGSYS && (restrictions & KillAtWrites)
                   ? ChildRun{ChildRun::KilledAtWrite, QString()}
                   : ChildRun{ChildRun::OtherEnd, QStringLiteral("killed by signal %1 (%2)")
                                                      .arg(WTERMSIG(status))
                                                      .arg(QString::fromUtf8(::strsignal(WTERMSIG(status))))};
    const int code = WEXITSTATUS(status);
    if (code == ExitReturned)
        return {ChildRun::Returned, QStringLiteral("the work came back")};
    if (code == ExitThrew)
        return {ChildRun::Threw, thrown};
    if (code >= ExitRefused)
        return {ChildRun::Unavailable, QStringLiteral("the kernel takes no such restriction here: %1")
                                           .arg(std::strerror(code - ExitRefused))};
    return {ChildRun::OtherEnd, QStringLiteral("exit code %1").arg(code)};
}
