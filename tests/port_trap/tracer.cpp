/*
 * Runs a program as a ptrace child and answers its port calls and port accesses in its place.
 * RunTraced builds a Tracer, whose run() forks: the child asks to be traced, stops, installs the
 * seccomp filter and execs, while the parent sets the ptrace options and then loops on waitpid.
 * Seccomp stops go to onSystemCall, which updates the thread's IoPermission, and general
 * protection faults go to onFault, which consults that same permission before using the card. The
 * child must stay stopped until the options are set.
 */
#include "tracer.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "port_instruction.h"

namespace vantrel::trap {
namespace {

constexpr int capSysRawio = 17;
// At file scope because a signal handler receives nothing but the signal number; run() sets it
// before installing Forward.
pid_t program = 0;

// Only ioperm and iopl reach the tracer; a call of another architecture
// (x32, i386 through int 0x80) kills the process rather than escape it.
bool InstallFilter() {
    // The architecture is tested first, since call numbers mean different things on each. Jump
    // counts are instructions skipped when true, then when false: ioperm skips 1 to reach TRACE,
    // another call falls to the iopl test, and a call that is not iopl either skips 1 to reach
    // ALLOW.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),  // x32
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioperm, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_iopl, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // Tried first without no_new_privs, because that flag would stop a set-uid program or file
    // capabilities from gaining rights at the exec.
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0) return true;
    // Without CAP_SYS_ADMIN the kernel wants no_new_privs first.
    if (errno != EACCES || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Runs in the forked child and leaves by exec or _exit, so the parent's loop is never entered
// twice. Status 127 is reserved for a failed exec; run() tells it apart from the refusals.
[[noreturn]] void StartProgram(char* const argv[]) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "port_trap : ptrace refusé (%s) : rien n'est lancé\n", std::strerror(errno));
        _exit(77);
    }
    // Holds the child until run() has set the ptrace options. Without PTRACE_O_TRACESECCOMP in
    // force, a traced call would just fail with ENOSYS.
    raise(SIGSTOP);
    // The real ioperm() would succeed as root: without the filter, no exec.
    if (!InstallFilter()) {
        std::fprintf(stderr, "port_trap : filtre seccomp refusé (%s) : rien n'est lancé\n", std::strerror(errno));
        _exit(77);
    }
    execvp(argv[0], argv);
    std::fprintf(stderr, "port_trap : %s : %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// A field of /proc/TID/status ("CapEff", "Tgid"), empty when absent.
std::string StatusField(pid_t tid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The match must be at the start of the line, colon included, so a name cannot match a
        // longer one that begins with it.
        if (line.rfind(name + ":", 0) == 0) {
            const auto start = line.find_first_not_of(" \t", name.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

// A field's words (ids separated by tabs there) with single spaces.
std::string Spaced(const std::string& field) {
    std::istringstream words(field);
    std::string word, out;
    while (words >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// CapEff is a hexadecimal mask: 0000000000020000 shifted right by 17 leaves 1, so the right is
// held. An unreadable status counts as not held.
bool HasRawIo(pid_t tid) {
    const std::string eff = StatusField(tid, "CapEff");
    return !eff.empty() && ((std::stoull(eff, nullptr, 16) >> capSysRawio) & 1) != 0;
}

// Counts the entries of the process's task directory, found through Tgid as tid may not be the
// leader. The error_code forms keep a vanished process from throwing; the count is then 0, or what
// was reached.
std::size_t ThreadsOf(pid_t tid) {
    const std::string tgid = StatusField(tid, "Tgid");
    std::error_code error;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + tgid + "/task", error), end; !error && it != end;
         it.increment(error)) {
        ++n;
    }
    return n;
}

std::string ErrnoName(int error) {
    switch (error) {
    case 0: return "0";
    case EPERM: return "-EPERM";
    case EINVAL: return "-EINVAL";
    case ENOSYS: return "-ENOSYS";
    default: return "-" + std::to_string(error);
    }
}

void Forward(int signal) {
    // The guard matters: kill() with 0 would signal the tracer's own process group.
    if (program > 0) kill(program, signal);
}

// Follows every task of the program from its first stop to its end. A task is known once it has an
// entry in threads_; each thread has its own permission there, as Linux keeps port rights per
// thread.
class Tracer {
public:
    Tracer(const TrapOptions& options, TrapLog& log) : options_(options), log_(log), card_(options.card, log) {}
    int run(char* const argv[]);

private:
    void onSystemCall(pid_t tid);
    bool onFault(pid_t tid);  // true: the access was made
    void onNewTask(pid_t parent, pid_t child);
    bool readCode(pid_t tid, unsigned long long at, std::uint8_t* code, std::size_t size);

    TrapOptions options_;
    TrapLog& log_;
    TrapCard card_;
    std::map<pid_t, IoPermission> threads_;
    std::set<pid_t> unborn_;  // announced by their parent, first stop still to come
    std::set<pid_t> early_;   // stopped before their parent announced them
    // Process ids as text: the credentials line is logged once per process, at its first permitted
    // access.
    std::set<std::string> accessedGroups_;
};

// The child's first stop and the parent's announcement can arrive in either order. A child that
// stopped first is waiting in early_ and is resumed here; otherwise it goes to unborn_ so that its
// first SIGSTOP is swallowed later. Either way it has its parent's permission before it runs.
void Tracer::onNewTask(pid_t parent, pid_t child) {
    threads_[child] = threads_[parent];
    if (early_.erase(child)) ptrace(PTRACE_CONT, child, nullptr, nullptr);
    else unborn_.insert(child);
}

void Tracer::onSystemCall(pid_t tid) {
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return;
    IoPermission& permission = threads_[tid];
    const bool rawIo = HasRawIo(tid);
    char text[128];
    int error = 0;
    if (regs.orig_rax == SYS_ioperm) {
        // The kernel takes this argument as an int, so only the low half of rdx counts:
        // 0x100000000 means off.
        const bool on = static_cast<int>(regs.rdx) != 0;
        error = permission.ioperm(regs.rdi, regs.rsi, on, rawIo, options_.mode);
        std::snprintf(text, sizeof text, "ioperm 0x%llx %llu %d = %s threads %zu", regs.rdi, regs.rsi, on ? 1 : 0,
                      ErrnoName(error).c_str(), ThreadsOf(tid));
    } else if (regs.orig_rax == SYS_iopl) {
        error = permission.iopl(static_cast<unsigned>(regs.rdi), rawIo, options_.mode);
        std::snprintf(text, sizeof text, "iopl %u = %s threads %zu", static_cast<unsigned>(regs.rdi),
                      ErrnoName(error).c_str(), ThreadsOf(tid));
    } else {
        return;
    }
    log_.line(tid, text);
    regs.orig_rax = static_cast<unsigned long long>(-1);  // the real call never runs
    // The kernel's convention is a negated errno: EPERM, 1, puts -1 in rax, and the C library
    // turns that into errno.
    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
    ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
}

bool Tracer::readCode(pid_t tid, unsigned long long at, std::uint8_t* code, std::size_t size) {
    // Reads two aligned 8-byte words so that an instruction may straddle them. With an address
    // ending in 7, base ends in 0 and three bytes are copied from offsets 7 to 9. Up to 9 bytes
    // fit from any offset.
    const unsigned long long base = at & ~7ull;
    std::uint8_t words[16];
    for (int i = 0; i < 2; ++i) {
        // PEEKTEXT returns the word itself, and -1 is a legitimate word, so only errno can tell a
        // failure.
        errno = 0;
        const long word = ptrace(PTRACE_PEEKTEXT, tid, reinterpret_cast<void*>(base + 8 * i), nullptr);
        if (errno != 0) {
            if (i == 0) return false;
            std::memset(words + 8, 0, 8);  // past the mapping: no port instruction reaches there
            break;
        }
        std::memcpy(words + 8 * i, &word, 8);
    }
    std::memcpy(code, words + (at - base), size);
    return true;
}

// Emulates one faulting IN or OUT. A false return makes run() deliver the SIGSEGV, whether the
// code is unreadable, is no port instruction or touches a port not permitted.
bool Tracer::onFault(pid_t tid) {
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return false;
    std::uint8_t code[3];
    if (!readCode(tid, regs.rip, code, sizeof code)) return false;
    const auto in = DecodePortInstruction(code, sizeof code);
    if (!in) return false;
    // The port is either a constant in the instruction or DX, the low 16 bits of rdx.
    const std::uint32_t port = in->immediatePort ? in->port : static_cast<std::uint32_t>(regs.rdx & 0xFFFF);
    char text[96];
    if (!threads_[tid].allows(port, in->width)) {
        std::snprintf(text, sizeof text, "refused %c%u 0x%03x: SIGSEGV", in->write ? 'W' : 'R', 8 * in->width, port);
        log_.line(tid, text);
        return false;
    }
    const std::string group = StatusField(tid, "Tgid");
    if (accessedGroups_.insert(group).second) {
        log_.line(tid, "first access CapEff " + StatusField(tid, "CapEff") + " CapPrm " + StatusField(tid, "CapPrm") +
                           " Uid " + Spaced(StatusField(tid, "Uid")) + " Gid " + Spaced(StatusField(tid, "Gid")) +
                           " Groups " + Spaced(StatusField(tid, "Groups")));
    }
    // Keeps the part of RAX the instruction uses: 0xFF for one byte, 0xFFFF for two.
    const std::uint64_t mask = in->width == 4 ? 0xFFFFFFFFull : (1ull << (8 * in->width)) - 1;
    const std::uint32_t read = card_.access(tid, in->write, port, in->width, static_cast<std::uint32_t>(regs.rax & mask));
    if (!in->write) {
        // IN to AL or AX keeps the rest of RAX; to EAX it clears the upper half.
        regs.rax = in->width == 4 ? read : (regs.rax & ~mask) | read;
    }
    // A fault leaves RIP on the instruction itself; unless moved past it, the thread would fault
    // there again.
    regs.rip += in->length;
    return ptrace(PTRACE_SETREGS, tid, nullptr, &regs) == 0;
}

int Tracer::run(char* const argv[]) {
    const pid_t child = fork();
    if (child < 0) {
        std::perror("port_trap : fork");
        return 1;
    }
    if (child == 0) StartProgram(argv);
    program = child;
    struct sigaction forward{};
    forward.sa_handler = Forward;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &forward, nullptr);

    int status = 0;
    // Expects the child's own SIGSTOP. A child that could not be traced has already exited with
    // 77, which is passed on.
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 77;
    }
    // EXITKILL ends the program if the tracer dies, since nobody would answer its calls. The
    // clone, fork and vfork options attach new tasks automatically, each beginning with a stop.
    const long options = PTRACE_O_EXITKILL | PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
                         PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0) {
        std::fprintf(stderr, "port_trap : options de ptrace refusées (%s)\n", std::strerror(errno));
        kill(child, SIGKILL);
        return 77;
    }
    // Creates the first entry, with default permission. Without it the child's next stop would be
    // filed in early_ and never resumed.
    threads_[child];
    ptrace(PTRACE_CONT, child, nullptr, nullptr);

    bool started = false;  // the program itself runs (its exec is done)
    int result = 1;
    for (;;) {
        // __WALL also collects threads, which do not report their end through SIGCHLD. An
        // interrupted wait is retried, as a forwarded signal can cut it short.
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break;  // no task left
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            threads_.erase(tid);
            if (tid == child) {
                // A program ended by SIGSEGV, 11, gives 139. The loop goes on after this, until
                // the program's other tasks have ended too.
                result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                // Refused before the exec: the program never ran.
                if (!started && result != 127) result = 77;
            }
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (!threads_.count(tid)) {
            early_.insert(tid);  // resumed once its parent says where it comes from
            continue;
        }
        int deliver = 0;
        if (signal == SIGTRAP && event != 0) {
            unsigned long message = 0;
            // Holds the new task's id after a clone or fork, and the thread's former id after an
            // exec.
            ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &message);
            if (event == PTRACE_EVENT_SECCOMP) {
                onSystemCall(tid);
            } else if (event == PTRACE_EVENT_CLONE || event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK) {
                onNewTask(tid, static_cast<pid_t>(message));
            } else if (event == PTRACE_EVENT_EXEC) {
                // A thread other than the leader that execs takes the
                // leader's id; its permission goes with it.
                const auto former = static_cast<pid_t>(message);
                if (former != tid && threads_.count(former)) {
                    threads_[tid] = threads_[former];
                    threads_.erase(former);
                }
                if (tid == child) started = true;
            }
        } else if (signal == SIGSTOP && unborn_.erase(tid)) {
            deliver = 0;  // a new task's first stop
        } else if (signal == SIGSEGV) {
            siginfo_t info{};
            // IN and OUT without permission raise a general protection fault, reported as
            // SI_KERNEL; a bad memory address has another code and goes straight to the program.
            if (ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) != 0) deliver = 0;  // a group stop
            else deliver = info.si_code == SI_KERNEL && onFault(tid) ? 0 : SIGSEGV;
        } else {
            siginfo_t info{};
            // A real signal is passed on unchanged; a group stop has no siginfo and leaves nothing
            // to deliver.
            deliver = ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) == 0 ? signal : 0;
        }
        ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    return result;
}

}  // namespace

// The signal handlers and the forwarded process id are process-wide, so runs must not overlap.
int RunTraced(char* const argv[], const TrapOptions& options, TrapLog& log) {
    Tracer tracer(options, log);
    return tracer.run(argv);
}

}  // namespace vantrel::trap
