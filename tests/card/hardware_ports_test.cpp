// The real-port backend, on its refusal path only: the test process first
// gives up CAP_SYS_RAWIO for good, so the port request cannot succeed and no IN/OUT
// can ever run here.
#include <gtest/gtest.h>

#include <sys/capability.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "card/converter.h"
#include "card/failures.h"
#include "card/hardware_ports.h"
#include "card/port_window.h"
#include "card/ports.h"
#include "card/registers.h"

namespace vantrel {
namespace {

// Compares the process's effective, permitted and inheritable sets with the empty set that
// cap_init returns; any flag that differs counts. The ambient and bounding sets are not part of a
// cap_t, so the last test reads those from /proc through CapabilityLines. Both sets are allocated
// by libcap and must be freed with cap_free.
bool HasAnyCapability() {
    cap_t now = cap_get_proc();
    cap_t empty = cap_init();
    const bool any = cap_compare(now, empty) != 0;
    cap_free(now);
    cap_free(empty);
    return any;
}

// Gives up CAP_SYS_RAWIO for good, keeping every other capability the test
// process holds (all of them when it runs as root).
void GiveUpRawIo() {
    cap_drop_bound(CAP_SYS_RAWIO);  // fails harmlessly without CAP_SETPCAP
    cap_t caps = cap_get_proc();
    const cap_value_t rawio[] = {CAP_SYS_RAWIO};
    // Clearing the effective flag alone would not do: a capability still permitted can be raised
    // again. The kernel also rejects an effective capability that is not permitted, so the flags
    // are cleared together.
    for (cap_flag_t flag : {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE}) {
        cap_set_flag(caps, flag, 1, rawio, CAP_CLEAR);
    }
    // Until this call only the local copy has changed.
    cap_set_proc(caps);
    cap_free(caps);
    // Starts at the failing value, so a cap_get_flag that fails cannot make the assertion pass.
    cap_flag_value_t permitted = CAP_SET;
    // Read afresh from the kernel, so the check does not depend on whether cap_set_proc succeeded.
    caps = cap_get_proc();
    cap_get_flag(caps, CAP_SYS_RAWIO, CAP_PERMITTED, &permitted);
    cap_free(caps);
    // A fatal assertion returns only from this function; the caller has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(permitted, CAP_CLEAR);
}

// Dropping from the bounding set needs CAP_SETPCAP, which can be raised when it is permitted. A
// failed read leaves CAP_CLEAR and counts as no. Ask before acquire(), which is expected to give
// up every capability.
bool MayShrinkBoundingSet() {
    cap_t caps = cap_get_proc();
    cap_flag_value_t permitted = CAP_CLEAR;
    cap_get_flag(caps, CAP_SETPCAP, CAP_PERMITTED, &permitted);
    cap_free(caps);
    return permitted == CAP_SET;
}

// The Cap* lines of /proc/self/status, e.g. {"CapEff", "0000000000000000"}.
std::map<std::string, std::string> CapabilityLines() {
    std::map<std::string, std::string> lines;
    std::ifstream status("/proc/self/status");
    std::string key;
    std::string value;
    while (status >> key >> value) {
        // The key is read with its colon, so "CapEff:" is stored as "CapEff".
        if (key.starts_with("Cap")) lines[key.substr(0, key.size() - 1)] = value;
    }
    return lines;
}

// Why the kernel refused the ports, from its errno, the kernel's lockdown and
// whether CAP_SYS_RAWIO could be raised.
struct Cause {
    int error;
    bool lockedDown;
    bool raised;
    PortRefusal refusal;
};

class RefusalCauses : public ::testing::TestWithParam<Cause> {};

TEST_P(RefusalCauses, GiveThisRefusal) {
    const Cause& c = GetParam();
    EXPECT_EQ(RefusalOf(c.error, c.lockedDown, c.raised), c.refusal);
}

// The rows fix the precedence. ENOSYS wins even with lockdown and the capability raised; for
// EPERM, lockdown wins over a missing capability, since granting it would not help. EPERM without
// lockdown but with the capability raised falls to otherError, as the privilege is evidently not
// what is lacking.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusalCauses,
    ::testing::Values(Cause{ENOSYS, false, false, PortRefusal::noKernelSupport},
                      Cause{ENOSYS, true, true, PortRefusal::noKernelSupport},  // no ioperm at all
                      Cause{EPERM, true, true, PortRefusal::kernelLockdown},
                      Cause{EPERM, true, false, PortRefusal::kernelLockdown},
                      Cause{EPERM, false, false, PortRefusal::missingCapability},
                      Cause{EPERM, false, true, PortRefusal::otherError},  // raised, still refused
                      Cause{EINVAL, false, false, PortRefusal::otherError}));

// The start-up line and the self-test's advice of each refusal. The advice
// never contradicts the line: a command is given only for the privilege,
// with the program's real path.
struct Refusal {
    PortRefusal refusal;
    // The errno of the refusal; in the table its message shows only in the otherError texts, as
    // "Invalid argument" for EINVAL.
    int error;
    // The sets that could not be given up, each name list ending in a space. It reaches the
    // start-up line but not the advice.
    const char* capabilitiesLeft;
    const char* line;
    const char* advice;
};

class RefusalTexts : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTexts, AreThese) {
    const Refusal& c = GetParam();
    EXPECT_EQ(RefusalText(c.refusal, c.error, c.capabilitiesLeft, "/opt/vp/bin/vantrel-panel"), c.line);
    EXPECT_EQ(RefusalAdvice(c.refusal, c.error, "/opt/vp/bin/vantrel-panel"), c.advice);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusalTexts,
    ::testing::Values(
        Refusal{PortRefusal::none, 0, "", "", ""},
        Refusal{PortRefusal::none, 0, "ambiant ", "privilèges non abandonnés : ambiant ", ""},
        Refusal{PortRefusal::noKernelSupport, ENOSYS, "",
                "le noyau ne permet pas l'accès aux ports d'E/S (ioperm indisponible)",
                "Accès aux ports de la carte refusé : ce noyau n'offre pas ioperm (pas d'accès aux "
                "ports d'E/S, par exemple dans une machine virtuelle ou un conteneur) ; aucun "
                "privilège n'y changera rien : utiliser une machine dont le noyau le permet."},
        Refusal{PortRefusal::kernelLockdown, EPERM, "",
                "le noyau est verrouillé (lockdown) : accès direct aux ports d'E/S interdit",
                "Accès aux ports de la carte refusé : le noyau est verrouillé (lockdown, souvent par "
                "le démarrage sécurisé) ; aucun privilège n'y changera rien : démarrer un noyau non "
                "verrouillé."},
        Refusal{PortRefusal::missingCapability, EPERM, "",
                "privilège CAP_SYS_RAWIO absent ; l'accorder une fois par : sudo setcap "
                "cap_sys_rawio+p /opt/vp/bin/vantrel-panel",
                "Accès aux ports de la carte refusé : le programme a besoin du privilège "
                "CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+p /opt/vp/bin/vantrel-panel)."},
        Refusal{PortRefusal::missingCapability, EPERM, "effectif/permis/héritable ",
                "privilège CAP_SYS_RAWIO absent ; l'accorder une fois par : sudo setcap "
                "cap_sys_rawio+p /opt/vp/bin/vantrel-panel ; privilèges non abandonnés : "
                "effectif/permis/héritable ",
                "Accès aux ports de la carte refusé : le programme a besoin du privilège "
                "CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+p /opt/vp/bin/vantrel-panel)."},
        Refusal{PortRefusal::otherError, EINVAL, "",
                "accès aux ports 0x250 à 0x257 refusé : Invalid argument",
                "Accès aux ports de la carte refusé : Invalid argument."},
        Refusal{PortRefusal::notAcquired, 0, "", "accès aux ports de la carte non demandé",
                "Accès aux ports de la carte refusé : l'accès n'a pas été demandé au démarrage."}));

// A command to paste stays one word per argument, whatever the path holds.
TEST(HardwarePorts, PathsInCommandsAreQuotedWhereAShellWouldSplitThem) {
    // A plain path stays bare; a space, a semicolon or a dollar sign calls for single quotes,
    // inside which the shell expands nothing. A quote in the path closes the quoting, adds an
    // escaped quote and opens it again: l'essai becomes l'\''essai.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/vantrel-panel", "/usr/bin/vantrel-panel"},
        {"/opt/Mes programmes/vantrel-panel", "'/opt/Mes programmes/vantrel-panel'"},
        {"/tmp/a;rm -rf ~/x", "'/tmp/a;rm -rf ~/x'"},
        {"/tmp/l'essai/$HOME", "'/tmp/l'\\''essai/$HOME'"},
    };
    for (const auto& [path, word] : cases) EXPECT_EQ(ShellWord(path), word) << path;
    // The advice has to use the quoted form too, not the raw path.
    EXPECT_EQ(RefusalAdvice(PortRefusal::missingCapability, EPERM, "/opt/a b/vantrel-panel"),
              "Accès aux ports de la carte refusé : le programme a besoin du privilège "
              "CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+p '/opt/a b/vantrel-panel').");
}

TEST(HardwarePorts, ProgramPathIsTheRealExecutable) {
    const std::string path = ProgramPath();
    EXPECT_TRUE(path.starts_with("/")) << path;
    // Ties the test to the executable's name: renaming the card_tests binary breaks it.
    EXPECT_TRUE(path.ends_with("/card_tests")) << path;
    // Without the link, this program's own name, never another program's.
    EXPECT_TRUE(ProgramPath("/nonexistent/exe").ends_with("card_tests")) << ProgramPath("/nonexistent/exe");
}

// acquire() is never called, so the refusal must hold whatever privileges the test process has.
TEST(HardwarePorts, UnacquiredRefusesEveryAccess) {
    HardwarePorts ports;
    EXPECT_FALSE(ports.granted());
    EXPECT_THROW(ports.readWord(portReset), EPrivilege);
    EXPECT_THROW(ports.writeByte(portSendEnd, 0), EPrivilege);
}

// Refused ports take no lock: a whole operation is refused before the lock
// file is even made.
TEST(HardwarePorts, RefusedPortsTakeNoLockAndMakeNoLockFile) {
    const std::string lockFile = CardLockPath();
    // Noted before any operation, since a file left by another program would look like one made
    // here.
    const bool existed = access(lockFile.c_str(), F_OK) == 0;
    HardwarePorts ports;
    EXPECT_THROW(ports.lockCard(), EPrivilege);
    {
        ScopedPortBackend use{ports};
        // Goes through the converter operations, which must let the backend's refusal out
        // unchanged.
        EXPECT_THROW(AcquireInput(2, 0), EPrivilege);
        EXPECT_THROW(SendOutput(1, 0x800), EPrivilege);
    }
    // Skips only the check on the file; the refusals above have already been tested.
    if (existed) GTEST_SKIP() << lockFile << " existait déjà : sa création ne peut pas être vue";
    EXPECT_NE(access(lockFile.c_str(), F_OK), 0) << lockFile;
}

// What this test gives up cannot be regained, so tests run after it in the same process have no
// capabilities either.
TEST(HardwarePorts, RefusalWithoutRawIoDropsEverythingAndNeverTouchesAPort) {
    ASSERT_NO_FATAL_FAILURE(GiveUpRawIo());
    const bool shrinkBounding = MayShrinkBoundingSet();
    HardwarePorts ports;
    const bool granted = ports.acquire();
    // Must be fatal: if the ports were granted, the accesses further down would reach real
    // hardware.
    ASSERT_FALSE(granted) << "port access granted without CAP_SYS_RAWIO: stopping before any access";
    // Which of the three applies depends on the kernel of the machine running the test; any other
    // refusal is a failure.
    EXPECT_TRUE(ports.refusal() == PortRefusal::missingCapability ||
                ports.refusal() == PortRefusal::kernelLockdown ||
                ports.refusal() == PortRefusal::noKernelSupport);
    EXPECT_FALSE(ports.diagnostic().empty());
    // EPERM serves for all three refusals, because their texts in the table above do not quote the
    // errno. The empty third argument also requires that no capability was left over.
    EXPECT_EQ(ports.diagnostic(), RefusalText(ports.refusal(), EPERM, "", ProgramPath()));
    EXPECT_EQ(ports.advice(), RefusalAdvice(ports.refusal(), EPERM, ProgramPath()));
    EXPECT_FALSE(HasAnyCapability());
    const auto lines = CapabilityLines();
    // The kernel prints each set as a 64-bit mask in sixteen hex digits.
    const std::string none = "0000000000000000";
    // at() throws when a line is absent, so a set that was not read fails the test instead of
    // passing unseen.
    EXPECT_EQ(lines.at("CapInh"), none);
    EXPECT_EQ(lines.at("CapPrm"), none);
    EXPECT_EQ(lines.at("CapEff"), none);
    EXPECT_EQ(lines.at("CapAmb"), none);
    if (shrinkBounding) {
        EXPECT_EQ(lines.at("CapBnd"), none);
    }
    try {
        ports.readByte(portStatus);
        FAIL();
    } catch (const EPrivilege& e) {
        EXPECT_STREQ(e.what(), "Instruction privilégiée");
    }
    // After a refused acquire() the word accesses must throw as well, not just the byte read.
    EXPECT_THROW(ports.writeWord(portSA1, 0x0ABC), EPrivilege);
    EXPECT_THROW(ports.readWord(portResult), EPrivilege);
}

// The processor checks every byte an access covers: the word at 0x256 needs
// 0x257, which the card does not answer, so eight ports are asked for.
TEST(HardwarePorts, TheWindowAskedForCoversEveryByteOfEveryAccess) {
    EXPECT_EQ(grantedPorts.first, 0x250);
    EXPECT_EQ(grantedPorts.count, 8u);
    EXPECT_TRUE(grantedPorts.covers({portResult, 16}));
    EXPECT_FALSE((PortWindow{cardFirstPort, cardPortCount}.covers({portStart, 16})));
}

// Ports asked for while another thread runs would reach the asking thread
// only: they are not asked for at all, and the refusal says why.
TEST(HardwarePorts, AnotherThreadAlreadyRunningRefusesThePorts) {
    // Should the check be missing, the port request still cannot succeed.
    ASSERT_NO_FATAL_FAILURE(GiveUpRawIo());
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, done = false;
    std::thread other([&] {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    EXPECT_EQ(ThreadCount(), 2);
    HardwarePorts ports;
    EXPECT_FALSE(ports.acquire());
    EXPECT_EQ(ports.refusal(), PortRefusal::threadsRunning);
    EXPECT_EQ(ports.diagnostic(),
              "ports de la carte non demandés : le programme compte déjà plusieurs fils d'exécution, et "
              "seul le fil qui les demande les recevrait");
    EXPECT_THROW(ports.readByte(portStatus), EPrivilege);
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    other.join();
    EXPECT_EQ(ThreadCount(), 1);
    EXPECT_EQ(ThreadCount("/nonexistent/task"), 0);
}

}  // namespace
}  // namespace vantrel
