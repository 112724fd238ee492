// The guardian of the outputs, on the shared simulated card of a folder of
// the test's own: a program that sent 0xFFF to SA1 and dies (SIGKILL,
// SIGSEGV, SIGABRT, SIGQUIT) finds its output reset by the guardian, once;
// a normal end makes one reset, the program's. The guardian keeps nothing
// of the program's open, shows as what it is, and its death is noticed.
#include "card/output_guardian.h"
#include "launch/card_guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "card/converter.h"
#include "card/ports.h"
#include "card/shared_simulated_card.h"
#include "support/temp_folder.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

constexpr int normalEnd = 0;

// A program that starts its guardian on the shared card of folder, sends
// 0xFFF to SA1, then, once beforeEnd has run here, ends by the signal
// `ending` (or normally, with its own reset). Returns once the program and
// its guardian have both ended.
void RunProgram(const std::string& folder, int ending, const std::function<void(pid_t guardian)>& beforeEnd = {},
                bool sends = true) {
    int report[2];
    int go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(report[0]);
        ::close(go[1]);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        try {
            CardChoice choice;
            choice.simulation = choice.sharedSimulation = true;
            HardwarePorts hardware;
            std::unique_ptr<OutputGuardian> guardian = StartCardGuardian(choice, hardware, "essai");
            CardBackend card(choice, hardware, nullptr);
            const ScopedPortBackend use(card.backend());
            if (sends) SendOutput(1, 0xFFF);
            const pid_t guardianPid = guardian ? guardian->pid() : -1;
            (void)!::write(report[1], &guardianPid, sizeof guardianPid);
            char byte;
            (void)!::read(go[0], &byte, 1);
            if (ending == normalEnd) {
                ResetOutputs();
                guardian->normalEndDone();
                ::_exit(0);
            }
            ::signal(ending, SIG_DFL);
            ::raise(ending);
        } catch (...) {
        }
        ::_exit(99);
    }
    ::close(report[1]);
    ::close(go[0]);
    pid_t guardian = -1;
    ASSERT_EQ(::read(report[0], &guardian, sizeof guardian), static_cast<ssize_t>(sizeof guardian));
    ::close(report[0]);
    if (beforeEnd) beforeEnd(guardian);
    (void)!::write(go[1], "!", 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    if (ending == normalEnd) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending) << status;
    }
    ASSERT_GT(guardian, 0);
    // This process is the subreaper: an orphaned guardian comes back to it.
    // After a normal end the program has already reaped it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(guardian, &status, WNOHANG) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "le gardien ne finit pas";
        std::this_thread::sleep_for(5ms);
    }
}

class OutputGuardianTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    TempFolder folder;
};

TEST_F(OutputGuardianTest, AProgramThatDiesHasItsOutputsResetOnceByItsGuardian) {
    for (const int signal : {SIGKILL, SIGSEGV, SIGABRT, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(signal));
        TempFolder own;
        RunProgram(own.path(), signal);
        const SharedSimulatedCard card(CardFault::none, own.path());
        EXPECT_EQ(card.card().outputVolts(1), 0.0);
        EXPECT_EQ(card.card().resetCount(), 1U);
    }
}

TEST_F(OutputGuardianTest, WaitsForACardKeptByAnotherProgram) {
    // Kept past the lock's patience (1 s) when the program dies.
    SharedSimulatedCard other(CardFault::none, folder.path());
    std::thread keeper;
    RunProgram(folder.path(), SIGKILL, [&](pid_t) {
        // The card is let go by the thread that took it.
        std::promise<void> kept;
        keeper = std::thread([&] {
            other.lockCard();
            kept.set_value();
            std::this_thread::sleep_for(1500ms);
            other.unlockCard();
        });
        kept.get_future().wait();
    });
    keeper.join();
    EXPECT_EQ(other.card().outputVolts(1), 0.0);
    EXPECT_EQ(other.card().resetCount(), 1U);
}

TEST_F(OutputGuardianTest, ANormalEndMakesOneResetThePrograms) {
    RunProgram(folder.path(), normalEnd);
    const SharedSimulatedCard card(CardFault::none, folder.path());
    EXPECT_EQ(card.card().outputVolts(1), 0.0);
    EXPECT_EQ(card.card().resetCount(), 1U);
}

std::set<std::string> OpenDescriptors(pid_t pid) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string Command(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

TEST_F(OutputGuardianTest, KeepsNothingOfTheProgramsShowsAsWhatItIsAndEndsWhenTold) {
    // Something of the program's, open across exec even.
    const int programsFile = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(programsFile, 0);
    OutputGuardian guardian("essai", [] {});
    const pid_t pid = guardian.pid();
    const std::set<std::string> expected{"0", "1", "2", "3"};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((Command(pid) != "vantrel-gardien" || OpenDescriptors(pid) != expected) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(Command(pid), "vantrel-gardien");
    EXPECT_EQ(OpenDescriptors(pid), expected);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/3").string().rfind("socket:", 0), 0U);
    EXPECT_EQ(::getsid(pid), pid);  // out of the terminal's session
    EXPECT_FALSE(guardian.gone());
    guardian.normalEndDone();
    // Ended and reaped by the time normalEndDone returns.
    EXPECT_NE(::kill(pid, 0), 0);
    ::close(programsFile);
}

TEST_F(OutputGuardianTest, ItsDeathIsNoticed) {
    OutputGuardian guardian("essai", [] {});
    EXPECT_FALSE(guardian.gone());
    ASSERT_EQ(::kill(guardian.pid(), SIGKILL), 0);
    pollfd watch{guardian.descriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 10000), 1);
    EXPECT_TRUE(guardian.gone());
    EXPECT_EQ(guardian.goneText(),
              "Le gardien des sorties s'est arrêté (tué par le signal SIGKILL) : une fin anormale "
              "du programme laisserait désormais les sorties telles quelles.");
}

// A service's stop sends SIGTERM to every process of the service, the
// guardian included: it outlives the program and resets.
TEST_F(OutputGuardianTest, SigtermToTheWholeServiceStillEndsWithAReset) {
    RunProgram(folder.path(), SIGTERM, [](pid_t guardian) { ASSERT_EQ(::kill(guardian, SIGTERM), 0); });
    const SharedSimulatedCard card(CardFault::none, folder.path());
    EXPECT_EQ(card.card().outputVolts(1), 0.0);
    EXPECT_EQ(card.card().resetCount(), 1U);
}

// A program that ends before writing any output (a start-up that fails, a
// run that only reads) leaves what another program has set.
TEST_F(OutputGuardianTest, AProgramThatNeverSentResetsNothing) {
    SharedSimulatedCard other(CardFault::none, folder.path());
    {
        const ScopedPortBackend use(other);
        SendOutput(1, 0xFFF);
    }
    RunProgram(folder.path(), SIGKILL, {}, false);
    EXPECT_DOUBLE_EQ(other.card().outputVolts(1), 4095 * 20.0 / 4096 - 10);
    EXPECT_EQ(other.card().resetCount(), 0U);
}

}  // namespace
}  // namespace vantrel
