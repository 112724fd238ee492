/*
 * Opens the card's I/O ports to the calling thread, gives up the process's privileges, then puts
 * each port access behind a check of that grant. acquire() goes through a fixed sequence: thread
 * count, raw I/O capability, ioperm(), bounding set, invoking user, remaining capabilities. Its
 * outcome stays in refusal_, error_ and capabilityProblem_: the accesses consult the first, and
 * the French texts are built from them. The ioperm() grant outlives the capability that obtained
 * it, so the privileges can go before the first access.
 */
#include "card/hardware_ports.h"

#include <sys/capability.h>
#include <sys/io.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "card/failures.h"
#include "card/port_window.h"

namespace vantrel {
namespace {

// Makes a capability of the permitted set effective; false when the process
// does not hold it.
bool RaiseFromPermitted(cap_value_t capability) {
    cap_t caps = cap_get_proc();
    if (!caps) return false;
    cap_flag_value_t permitted = CAP_CLEAR;
    cap_get_flag(caps, capability, CAP_PERMITTED, &permitted);
    // Checked before asking: the kernel refuses an effective capability that is not in the
    // permitted set. The rest of the process's set is written back as it was read.
    const bool raised = permitted == CAP_SET &&
                        cap_set_flag(caps, CAP_EFFECTIVE, 1, &capability, CAP_SET) == 0 &&
                        cap_set_proc(caps) == 0;
    cap_free(caps);
    return raised;
}

bool KernelLockedDown() {
    std::ifstream in("/sys/kernel/security/lockdown");
    // The kernel lists the modes with the active one in brackets, as in "none [integrity]
    // confidentiality", so the brackets are part of the search. A file that cannot be opened gives
    // an empty text, hence false.
    const std::string modes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return modes.find("[integrity]") != std::string::npos ||
           modes.find("[confidentiality]") != std::string::npos;
}

// The bounding set can only shrink while CAP_SETPCAP is effective.
void ShrinkBoundingSet() {
    // CAP_SETPCAP stays effective on return; DropAllCapabilities() clears it. Without it the
    // bounding set is left as it is.
    if (!RaiseFromPermitted(CAP_SETPCAP)) return;
    for (cap_value_t c = 0; c <= CAP_LAST_CAP; ++c) {
        if (CAP_IS_SUPPORTED(c)) cap_drop_bound(c);
    }
}

}  // namespace

int ThreadCount(const char* tasks) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        ++count;
    }
    // An error while listing also ends the loop, so a partial count is discarded rather than taken
    // for the true one. The iterator skips "." and "..", so a single-threaded process gives 1.
    return error ? 0 : count;
}

namespace {

// Read during the drop: setting it afterwards does not bring the capability back.
bool keepSchedulingPrivilege = false;

// What the drop leaves: nothing, or CAP_SYS_NICE permitted alone when it was
// and a real-time mode asked for it.
cap_t KeptCapabilities(bool hadSysNice) {
    cap_t kept = cap_init();
    if (kept && hadSysNice && keepSchedulingPrivilege) {
        const cap_value_t nice[] = {CAP_SYS_NICE};
        // Permitted but not effective: a thread has to raise it before the kernel honours it.
        cap_set_flag(kept, CAP_PERMITTED, 1, nice, CAP_SET);
    }
    return kept;
}

}  // namespace

void KeepSchedulingPrivilege() { keepSchedulingPrivilege = true; }

std::string DropAllCapabilities() {
    bool hadSysNice = false;
    // Looked up before anything is cleared, since the same answer serves twice below: to build the
    // set to install and the set to compare with.
    if (cap_t before = cap_get_proc()) {
        cap_flag_value_t permitted = CAP_CLEAR;
        cap_get_flag(before, CAP_SYS_NICE, CAP_PERMITTED, &permitted);
        hadSysNice = permitted == CAP_SET;
        cap_free(before);
    }
    ShrinkBoundingSet();
    cap_reset_ambient();
    if (cap_t none = KeptCapabilities(hadSysNice)) {
        cap_set_proc(none);
        cap_free(none);
    }

    std::string left;
    cap_t now = cap_get_proc();
    cap_t empty = KeptCapabilities(hadSysNice);
    // The result is judged by reading the capabilities back, not by what cap_set_proc() returned.
    // A set that cannot be read or built counts as not dropped.
    if (!now || !empty || cap_compare(now, empty) != 0) left += "effectif/permis/héritable ";
    if (now) cap_free(now);
    if (empty) cap_free(empty);
    for (cap_value_t c = 0; c <= CAP_LAST_CAP; ++c) {
        if (cap_get_ambient(c) == 1) {
            left += "ambiant ";
            break;
        }
    }
    return left;
}

PortRefusal RefusalOf(int error, bool lockedDown, bool rawIoRaised) {
    if (error == ENOSYS) return PortRefusal::noKernelSupport;
    // Lockdown is tested before the capability because granting the capability would not help
    // there: EPERM with lockedDown true and rawIoRaised false gives kernelLockdown. EPERM with the
    // capability raised and no lockdown falls through to otherError.
    if (error == EPERM && lockedDown) return PortRefusal::kernelLockdown;
    if (error == EPERM && !rawIoRaised) return PortRefusal::missingCapability;
    return PortRefusal::otherError;
}

std::string RefusalText(PortRefusal refusal, int error, const std::string& capabilitiesLeft,
                        const std::string& program) {
    std::string line;
    switch (refusal) {
    case PortRefusal::none: break;
    case PortRefusal::notAcquired:
        line = "accès aux ports de la carte non demandé";
        break;
    case PortRefusal::noKernelSupport:
        line = "le noyau ne permet pas l'accès aux ports d'E/S (ioperm indisponible)";
        break;
    case PortRefusal::kernelLockdown:
        line = "le noyau est verrouillé (lockdown) : accès direct aux ports d'E/S interdit";
        break;
    case PortRefusal::missingCapability:
        line = "privilège CAP_SYS_RAWIO absent ; l'accorder une fois par : "
               "sudo setcap cap_sys_rawio+p " + ShellWord(program);
        break;
    case PortRefusal::otherError:
        line = std::string("accès aux ports 0x250 à 0x257 refusé : ") + std::strerror(error);
        break;
    case PortRefusal::threadsRunning:
        line = "ports de la carte non demandés : le programme compte déjà plusieurs fils "
               "d'exécution, et seul le fil qui les demande les recevrait";
        break;
    }
    // Independent of the refusal: with PortRefusal::none the line holds the leftover privileges
    // alone, and with a refusal both parts are joined by " ; ".
    if (!capabilitiesLeft.empty()) {
        if (!line.empty()) line += " ; ";
        line += "privilèges non abandonnés : " + capabilitiesLeft;
    }
    return line;
}

std::string RefusalAdvice(PortRefusal refusal, int error, const std::string& program) {
    const std::string refused = "Accès aux ports de la carte refusé : ";
    switch (refusal) {
    case PortRefusal::none: return "";
    case PortRefusal::notAcquired: return refused + "l'accès n'a pas été demandé au démarrage.";
    case PortRefusal::noKernelSupport:
        return refused + "ce noyau n'offre pas ioperm (pas d'accès aux ports d'E/S, par exemple "
                         "dans une machine virtuelle ou un conteneur) ; aucun privilège n'y "
                         "changera rien : utiliser une machine dont le noyau le permet.";
    case PortRefusal::kernelLockdown:
        return refused + "le noyau est verrouillé (lockdown, souvent par le démarrage sécurisé) ; "
                         "aucun privilège n'y changera rien : démarrer un noyau non verrouillé.";
    case PortRefusal::missingCapability:
        return refused + "le programme a besoin du privilège CAP_SYS_RAWIO (sudo setcap "
                         "cap_sys_rawio+p " + ShellWord(program) + ").";
    case PortRefusal::otherError:
        return refused + std::strerror(error) + ".";
    case PortRefusal::threadsRunning:
        return refused + "le programme les a demandés après avoir démarré d'autres fils "
                         "d'exécution ; c'est une erreur du programme, à signaler.";
    }
    return "";
}

std::string ProgramPath(const char* link) {
    std::error_code error;
    std::string path = std::filesystem::read_symlink(link, error).string();
    // Without /proc, the name the program was started by: this program's.
    if (error) return program_invocation_name;
    // The file was replaced while the program ran (an upgrade): its name is
    // still the one to grant the privilege to.
    constexpr std::string_view deleted = " (deleted)";
    // "/opt/panel (deleted)" loses its last 10 characters and becomes "/opt/panel".
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return path;
}

std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // A quote cannot be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'. An empty word comes out as ''.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool HardwarePorts::acquire() {
    // ioperm() gives the ports to the calling thread only, and a thread
    // inherits them when it is made: every other thread would fault at its
    // first access. Where /proc cannot tell, the count is 0 and the ports
    // are asked for.
    if (ThreadCount() > 1) {
        refusal_ = PortRefusal::threadsRunning;
        ShrinkBoundingSet();
        userChange_ = BecomeInvokingUser();
        capabilityProblem_ = DropAllCapabilities();
        return false;
    }
    // ioperm() is tried even when this fails; the result serves to explain a refusal.
    const bool raised = RaiseFromPermitted(CAP_SYS_RAWIO);
    if (ioperm(grantedPorts.first, grantedPorts.count, 1) == 0) {
        refusal_ = PortRefusal::none;
    } else {
        // Saved first, because KernelLockedDown() opens a file and may overwrite errno.
        error_ = errno;
        refusal_ = RefusalOf(error_, error_ == EPERM && KernelLockedDown(), raised);
    }
    // The bounding set first: taking the user back gives up CAP_SETPCAP.
    // The user is taken back on a refusal too: the program goes on, and its
    // files, settings and X authority are the user's all the same.
    ShrinkBoundingSet();
    userChange_ = BecomeInvokingUser();
    // Last, because changing user and groups needs privileges that this clears.
    capabilityProblem_ = DropAllCapabilities();
    return granted();
}

std::string HardwarePorts::diagnostic() const {
    return RefusalText(refusal_, error_, capabilityProblem_, ProgramPath());
}

std::string HardwarePorts::advice() const { return RefusalAdvice(refusal_, error_, ProgramPath()); }

void HardwarePorts::requireAccess() const {
    // Without the grant, an IN or OUT instruction would fault and kill the process; the exception
    // lets the caller report it.
    if (!granted()) throw EPrivilege();
}

void HardwarePorts::lockCard() {
    requireAccess();
    lock_.acquire();
}

// No access check here: an exception leaving a noexcept function would end the program.
void HardwarePorts::unlockCard() noexcept { lock_.release(); }

void HardwarePorts::writeByte(Port port, std::uint8_t value) {
    requireAccess();
    // outb() and outw() take the value first and the port second, the reverse of this interface.
    outb(value, port);
}

std::uint8_t HardwarePorts::readByte(Port port) {
    requireAccess();
    return inb(port);
}

void HardwarePorts::writeWord(Port port, std::uint16_t value) {
    requireAccess();
    outw(value, port);
}

std::uint16_t HardwarePorts::readWord(Port port) {
    requireAccess();
    // A word access touches port and port + 1, and both must be granted: in the window 0x250 to
    // 0x257 the last usable word address is 0x256.
    return inw(port);
}

std::string TakePortsOrDropPrivileges(bool simulation, HardwarePorts& hardware) {
    // The hardware object is left untouched, so its refusal stays notAcquired and a port access
    // through it would throw.
    if (simulation) return RefusalText(PortRefusal::none, 0, DropAllCapabilities(), "");
    hardware.acquire();
    return hardware.diagnostic();
}

}  // namespace vantrel
