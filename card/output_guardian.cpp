#include "card/output_guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>


namespace vantrel {
namespace {

constexpr char doneByte = 'D';
constexpr char armedByte = 'A';
// SIGTERM too: a service's stop sends it to the whole group, guardian
// included, and the guardian always ends when its socket closes.
constexpr int ignoredSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU};

// The program's guardian, told before the program's first output write.
std::atomic<OutputGuardian*> programGuardian{nullptr};
constexpr int guardianSocket = 3;
constexpr int endWaitMs = 2000;

// The arguments' memory holds what /proc/PID/cmdline shows: write title
// there, the rest cleared.
void RewriteArguments(char** argv, const char* title) {
    if (!argv || !argv[0]) return;
    char* begin = argv[0];
    char* end = begin;
    for (char** arg = argv; *arg; ++arg) {
        if (*arg == end || *arg == end + 1) end = *arg + std::strlen(*arg);
    }
    const std::size_t room = static_cast<std::size_t>(end - begin);
    std::memset(begin, 0, room);
    std::strncpy(begin, title, room);
}

// The guardian's life, in the forked child: never returns.
[[noreturn]] void Guard(int socket, const std::string& program, const OutputGuardian::Reset& reset,
                        char** argv) {
    ::prctl(PR_SET_NAME, "vantrel-gardien");
    RewriteArguments(argv, ("vantrel-gardien " + program).c_str());
    ::setsid();
    for (const int signal : ignoredSignals) {
        ::signal(signal, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Nothing of the program's stays open but the socket and standard error.
    if (socket != guardianSocket) {
        ::dup2(socket, guardianSocket);
        ::close(socket);
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
    }
    ::close_range(guardianSocket + 1, ~0U, 0);

    // Until the program writes an output, there is nothing of its own to
    // reset: an end then leaves the card as others left it.
    bool armed = false;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(guardianSocket, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got == 1 && byte == armedByte) {
            armed = true;
            continue;
        }
        if (got == 1 && byte == doneByte) ::_exit(0);
        break;  // the program has ended
    }
    if (!armed) ::_exit(0);

    try {
        reset();
        std::fprintf(stderr, "%s : fin anormale du programme ; sorties remises à 0 par son gardien.\n",
                     program.c_str());
        ::_exit(0);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s : fin anormale du programme ; son gardien n'a pas pu remettre les "
                             "sorties à 0 : %s\n", program.c_str(), failure.what());
    }
    ::_exit(1);
}

}  // namespace

OutputGuardian::OutputGuardian(const std::string& program, Reset reset, char** argv) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        throw EGuardianFailure(std::string("Gardien des sorties impossible : socketpair : ") +
                               std::strerror(errno));
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    // The guardian is born with the signals it ignores held, so that none
    // sent at once ends it before it ignores them.
    sigset_t held, before;
    sigemptyset(&held);
    for (const int signal : ignoredSignals) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    pid_ = ::fork();
    if (pid_ != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid_ < 0) {
        const int error = errno;
        ::close(pair[0]);
        ::close(pair[1]);
        throw EGuardianFailure(std::string("Gardien des sorties impossible : fork : ") +
                               std::strerror(error));
    }
    if (pid_ == 0) {
        ::close(pair[0]);
        Guard(pair[1], program, reset, argv);
    }
    ::close(pair[1]);
    socket_ = pair[0];
    programGuardian = this;
}

OutputGuardian::~OutputGuardian() {
    OutputGuardian* self = this;
    programGuardian.compare_exchange_strong(self, nullptr);
    if (socket_ >= 0) ::close(socket_);
    // Not told done: the guardian resets and ends; reaped if it has already.
    if (!gone_) reap(false);
}

void OutputGuardian::normalEndDone() {
    if (done_ || socket_ < 0) return;
    done_ = true;
    if (::send(socket_, &doneByte, 1, MSG_NOSIGNAL) != 1) return;  // already gone
    // The guardian closes its end by ending.
    pollfd end{socket_, POLLIN, 0};
    char byte;
    ssize_t got = -1;
    while (::poll(&end, 1, endWaitMs) > 0 && (got = ::recv(socket_, &byte, 1, MSG_DONTWAIT)) > 0) {
    }
    // Its end closed: it is ending, and a blocking wait is short. Otherwise
    // it did not answer in time, and it is not waited for.
    reap(got == 0);
}

void OutputGuardian::arm() {
    if (armed_.exchange(true) || socket_ < 0) return;
    (void)::send(socket_, &armedByte, 1, MSG_NOSIGNAL);  // a guardian gone is noticed by gone()
}

void ArmOutputGuardian() {
    if (OutputGuardian* guardian = programGuardian.load()) guardian->arm();
}

bool OutputGuardian::gone() {
    if (gone_) return true;
    char byte;
    const ssize_t got = ::recv(socket_, &byte, 1, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        reap(true);  // its end of the socket closes as it ends
    }
    return gone_;
}

void OutputGuardian::reap(bool wait) {
    if (pid_ <= 0) return;
    pid_t r;
    do r = ::waitpid(pid_, &status_, wait ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) gone_ = true;
}

std::string OutputGuardian::goneText() const {
    std::string how;
    if (WIFSIGNALED(status_)) {
        const char* name = ::sigabbrev_np(WTERMSIG(status_));
        how = name ? std::string("tué par le signal SIG") + name
                   : "tué par le signal " + std::to_string(WTERMSIG(status_));
    } else {
        how = "fin avec le code " + std::to_string(WEXITSTATUS(status_));
    }
    return "Le gardien des sorties s'est arrêté (" + how +
           ") : une fin anormale du programme laisserait désormais les sorties telles quelles.";
}

}  // namespace vantrel
