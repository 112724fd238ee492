#include "self_test.h"

#include <sys/io.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tracer.h"

namespace vantrel::trap {
namespace {

thread_local sigjmp_buf faulted;

void OnFault(int) { siglongjmp(faulted, 1); }

// Whether access() faults (SIGSEGV) rather than completes.
template <typename Access>
bool Faults(Access access) {
    if (sigsetjmp(faulted, 1) != 0) return true;
    access();
    return false;
}

int failures = 0;

void Expect(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "port_trap : auto-test : %s\n", what);
    ++failures;
}

// One conversion of channel at range 0 (±10 V), as the card is driven.
std::uint16_t Convert(std::uint8_t channel) {
    outb(channel, 0x253);
    outb(0, 0x254);
    outw(0, 0x256);
    for (int i = 0; i < 10 && (inb(0x255) & 1) != 0; ++i) {
    }
    return inw(0x256);
}

// True only inside the trap: a seccomp filter in place and a tracer
// attached. Outside it, the real ioperm() and iopl() would run.
bool UnderTheTrap() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    bool filtered = false, traced = false;
    while (std::fgets(line, sizeof line, status)) {
        int value = 0;
        if (std::sscanf(line, "Seccomp: %d", &value) == 1) filtered = value == 2;
        if (std::sscanf(line, "TracerPid: %d", &value) == 1) traced = value != 0;
    }
    std::fclose(status);
    return filtered && traced;
}

}  // namespace

int SelfTestChild() {
    if (!UnderTheTrap()) {
        std::fprintf(stderr, "port_trap : --self-test-child ne se lance que sous le piège\n");
        return 2;
    }
    struct sigaction onFault{};
    onFault.sa_handler = OnFault;
    sigaction(SIGSEGV, &onFault, nullptr);

    // A thread that exists before the ports are taken keeps its bitmap: none.
    bool before = false;
    bool go = false;
    std::thread earlier([&] {
        while (!__atomic_load_n(&go, __ATOMIC_ACQUIRE)) usleep(100);
        before = Faults([] { inb(0x255); });
    });

    Expect(Faults([] { inb(0x255); }), "accès permis sans ioperm");
    Expect(ioperm(0xFFFF, 2, 1) == -1 && errno == EINVAL, "ioperm au-delà de 0xFFFF accepté");
    Expect(ioperm(0x250, 8, 1) == 0, "ioperm(0x250, 8, 1) refusé");
    __atomic_store_n(&go, true, __ATOMIC_RELEASE);
    earlier.join();
    Expect(before, "un fil d'exécution né avant ioperm a reçu la permission");

    Expect(Convert(3) == 0x800, "EA3 (0 V) ne donne pas 0x800");
    Expect(Convert(2) == 0xC00, "EA2 (5 V) ne donne pas 0xC00");
    outw(0xA00, 0x250);
    outb(0, 0x251);
    Expect(Convert(0) == 0xA00, "SA1 à 0xA00 ne revient pas sur EA0");
    Expect(Faults([] { inw(0x257); }), "mot à 0x257 (couvre 0x258) permis");
    Expect(Faults([] { inb(0x258); }), "port 0x258 permis");

    // A thread born after keeps the permission; so does a forked child.
    bool after = true;
    std::thread later([&] { after = Faults([] { inb(0x255); }); });
    later.join();
    Expect(!after, "un fil d'exécution né après ioperm n'a pas la permission");
    const pid_t child = fork();
    if (child == 0) _exit(Faults([] { inw(0x252); }) ? 1 : 0);
    int status = 0;
    waitpid(child, &status, 0);
    Expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "un processus fils n'a pas hérité de la permission");

    // The immediate form, outside the card: all ones, the rest of RAX kept.
    Expect(ioperm(0x80, 1, 1) == 0, "ioperm(0x80, 1, 1) refusé");
    std::uint64_t rax = 0x1122334455667700ull;
    asm volatile("inb $0x80, %%al" : "+a"(rax));
    Expect(rax == 0x11223344556677FFull, "IN AL,0x80 : RAX mal rendu");
    Expect(ioperm(0x250, 8, 0) == 0 && Faults([] { inb(0x255); }), "la permission rendue reste");
    // iopl(3): every port, outside the card all ones; iopl(0) gives them back.
    Expect(iopl(4) == -1 && errno == EINVAL, "iopl(4) accepté");
    Expect(iopl(3) == 0 && !Faults([] { inw(0x3FE); }) && inw(0x3FE) == 0xFFFF, "iopl(3) sans effet");
    Expect(iopl(0) == 0 && Faults([] { inw(0x3FE); }), "iopl(0) laisse les ports");
    return failures == 0 ? 0 : 1;
}

int RunSelfTest(const char* trapPath) {
    TrapLog none;
    std::string self = trapPath;
    std::string flag = "--self-test-child";
    char* argv[] = {self.data(), flag.data(), nullptr};
    // LeakSanitizer (asan build) stops the threads with ptrace, which the
    // trap already holds: off in the child alone.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string kept = asan ? asan : "";
    setenv("ASAN_OPTIONS", ((kept.empty() ? std::string() : kept + ":") + "detect_leaks=0").c_str(), 1);
    const int status = RunTraced(argv, TrapOptions{}, none);
    if (asan) setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    if (status == 77) {
        std::fprintf(stderr, "port_trap : ptrace ou seccomp refusé ici : rien n'est lancé (ignoré)\n");
        return 77;
    }
    if (status != 0) {
        std::fprintf(stderr, "port_trap : l'auto-test du piège a échoué (code %d)\n", status);
        return 1;
    }
    return 0;
}

}  // namespace vantrel::trap
