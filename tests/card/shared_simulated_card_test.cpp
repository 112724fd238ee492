// The shared simulated card: one state for every handle on the same folder,
// the card lock required for every access, and a file that is not ours
// refused without being touched. Each test has a folder of its own.
#include "card/shared_simulated_card.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "card/card_lock.h"
#include "card/converter.h"
#include "card/ports.h"
#include "support/temp_folder.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

// What the path holds: a regular file's bytes, or a mark of its kind.
std::string Contents(const std::string& path) {
    // lstat judges the name itself: a symbolic link gives "type 40960" whatever it points to. Only
    // a regular file is opened, since opening a pipe for reading would wait for a writer.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "absent";
    if (!S_ISREG(st.st_mode)) return "type " + std::to_string(st.st_mode & S_IFMT);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening with both in and out keeps the existing bytes, where out alone would empty the file. The
// size stays the same as long as the offset plus the bytes fall within it. A file that does not
// exist is not created.
void Overwrite(const std::string& path, long offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SharedSimulatedCardTest : public testing::Test {
protected:
    TempFolder folder;
    std::string file() const { return folder.path() + "/" + SharedSimulatedCard::fileName; }
};

TEST_F(SharedSimulatedCardTest, IsCreatedPrivateAtPowerOnAndIsOneCardForEveryHandle) {
    SharedSimulatedCard first(CardFault::none, folder.path());
    struct stat st {};
    ASSERT_EQ(::lstat(file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 keeps the set-id and sticky bits beside the permissions, so the mode must be
    // exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600U);
    EXPECT_EQ(first.card().outputVolts(1), 0.0);
    EXPECT_EQ(first.card().outputVolts(2), 0.0);
    EXPECT_EQ(first.card().resetCount(), 0U);

    SharedSimulatedCard second(CardFault::none, folder.path());
    {
        // SendOutput, AcquireInput and ResetOutputs name no card: they go to the backend the scope
        // installs. The two blocks let the handles take turns, as two programs would.
        const ScopedPortBackend use(first);
        SendOutput(1, 0xFFF);
        SendOutput(2, 0x000);
    }
    {
        // What one program sends, another reads on the loopback inputs.
        const ScopedPortBackend use(second);
        // Input 0 reads back output 1 and input 1 reads back output 2. On range 0 a code returns
        // as its own count, 0xFFF as 4095.
        EXPECT_EQ(AcquireInput(0, 0), 4095);
        EXPECT_EQ(AcquireInput(1, 0), 0);
        ResetOutputs();
    }
    EXPECT_EQ(first.card().outputVolts(1), 0.0);
    // The reset went through second, yet first shows it: the count belongs to the shared state and
    // not to a handle.
    EXPECT_EQ(first.card().resetCount(), 1U);
    // A card opened later finds it as it was left, not powered on again.
    const SharedSimulatedCard third(CardFault::none, folder.path());
    EXPECT_EQ(third.card().resetCount(), 1U);
}

TEST_F(SharedSimulatedCardTest, FaultModeIsThisProcessesViewOnly) {
    // The fault is given to this handle alone. Its send must not reach the common state, so the
    // good handle on the same folder still shows 0 V.
    SharedSimulatedCard silent(CardFault::noCard, folder.path());
    const SharedSimulatedCard good(CardFault::none, folder.path());
    const ScopedPortBackend use(silent);
    SendOutput(1, 0xFFF);
    EXPECT_EQ(good.card().outputVolts(1), 0.0);
    // SendOutput works without the caller holding the lock, but a bare port read needs it held
    // around the access.
    const CardLockHold hold;
    EXPECT_EQ(PortReadWord(portResult), 0xFFFF);
}

TEST_F(SharedSimulatedCardTest, AnAccessWithoutTheLockIsRefusedLoudly) {
    SharedSimulatedCard card(CardFault::none, folder.path());
    // Turns the outcome of an access into text, so an access that wrongly goes through shows as
    // "accepté" in the comparison. Only ECardMisuse is caught: another exception would fail the
    // test, or end the process if thrown in the thread below.
    const auto refused = [](const std::function<void()>& access) {
        try {
            access();
        } catch (const ECardMisuse& misuse) {
            return std::string(misuse.what());
        }
        return std::string("accepté");
    };
    EXPECT_EQ(refused([&] { card.writeWord(portSA1, 0xFFF); }),
              "Accès à la carte simulée sans tenir son verrou : écriture 16 bits au port 0x250");
    EXPECT_EQ(refused([&] { (void)card.readWord(portReset); }),
              "Accès à la carte simulée sans tenir son verrou : lecture 16 bits au port 0x252");
    // Reading portReset is what resets the card, so a count still at 0 shows that the refusal came
    // before the read had any effect.
    EXPECT_EQ(card.card().resetCount(), 0U);

    // Held by this thread: another thread of the program is refused all the same.
    card.lockCard();
    // Written by the thread and read here only after join, so the two never touch it at once.
    std::string other;
    std::thread([&] { other = refused([&] { card.writeByte(portSendEnd, 0); }); }).join();
    EXPECT_EQ(other, "Accès à la carte simulée sans tenir son verrou : écriture 8 bits au port 0x251");
    // The register protocol is checked as on the private card.
    EXPECT_NE(refused([&] { (void)card.readByte(portSA1); }).find("hors de la table"), std::string::npos);
    // The word is only latched by the first write; the output moves at the write to portSendEnd.
    // Both are made under one hold of the lock.
    card.writeWord(portSA1, 0xFFF);
    card.writeByte(portSendEnd, 0);
    card.unlockCard();
    // Released: refused again.
    EXPECT_NE(refused([&] { (void)card.readByte(portStatus); }).find("sans tenir son verrou"), std::string::npos);
    // Twelve bits span 20 V from -10 V, so code 4095 gives 4095 * 20 / 4096 - 10 = 9.9951 V, one
    // step short of +10 V.
    EXPECT_DOUBLE_EQ(card.card().outputVolts(1), 4095 * 20.0 / 4096 - 10);
}

TEST_F(SharedSimulatedCardTest, TheLockOfOneProgramHoldsOffAnother) {
    SharedSimulatedCard mine(CardFault::none, folder.path());
    SharedSimulatedCard theirs(CardFault::none, folder.path());
    mine.lockCard();
    // Both handles are in the same thread, so the lock has to tell handles apart, not just
    // threads. The failed attempt must leave theirs usable: it takes the lock normally once mine
    // lets go.
    EXPECT_THROW(theirs.lockCard(), ECardBusy);
    mine.unlockCard();
    theirs.lockCard();
    theirs.unlockCard();
}

TEST_F(SharedSimulatedCardTest, AFileThatIsNotOursIsRefusedAndLeftAlone) {
    // One way to spoil the path: make puts something there, and said is the end of the message
    // expected after the path.
    struct Case {
        const char* name;
        std::function<void(const std::string& file, const std::string& folder)> make;
        const char* said;
    };
    const auto goodCard = [](const std::string& inFolder) {
        const SharedSimulatedCard card(CardFault::none, inFolder);
    };
    // The returned lambda runs long after this call has ended, so it holds copies of goodCard and
    // spoil; a reference to the parameter would dangle. Each case spoils one aspect of a card that
    // was good, so the message can be put down to that aspect.
    const auto goodThen = [&](std::function<void(const std::string&)> spoil) {
        return [goodCard, spoil](const std::string& file, const std::string& inFolder) {
            goodCard(inFolder);
            spoil(file);
        };
    };
    // Holds the target of the symbolic link case, and must outlive the loop that runs the cases.
    TempFolder elsewhere;
    // The size 1192, the version 4 and the offsets written below follow the file's present layout,
    // so a change of layout has to be carried over here.
    const std::vector<Case> cases{
        {"mode", goodThen([](const std::string& f) { ::chmod(f.c_str(), 0644); }), "a le mode 0644 au lieu de 0600"},
        {"taille", goodThen([](const std::string& f) { EXPECT_EQ(::truncate(f.c_str(), 40), 0); }), "a une taille de 40 octets au lieu de 1192"},
        {"disposition", goodThen([](const std::string& f) { Overwrite(f, 0, "AUTRE"); }), "n'est pas une carte simulée"},
        {"version", goodThen([](const std::string& f) { Overwrite(f, 8, std::string("\x07\0\0\0", 4)); }),
         "est d'une autre version (7 au lieu de 4) : la supprimer, les programmes de la carte arrêtés, "
         "en fait une nouvelle"},
        // Another version is said as such, whatever size it has.
        {"version et taille",
         goodThen([](const std::string& f) {
             // The length 4 is given because a plain C string would stop at the first zero byte.
             // Read low byte first, the four bytes make 2. They lie at offset 8, so they survive
             // the cut to 128 bytes, and the version must be judged before the size.
             Overwrite(f, 8, std::string("\x02\0\0\0", 4));
             EXPECT_EQ(::truncate(f.c_str(), 128), 0);
         }),
         "est d'une autre version (2 au lieu de 4) : la supprimer, les programmes de la carte arrêtés, "
         "en fait une nouvelle"},
        {"lien",
         [&](const std::string& f, const std::string&) {
             // The target is a valid card, which leaves the link itself as the only ground for
             // refusal.
             goodCard(elsewhere.path());
             EXPECT_EQ(::symlink((elsewhere.path() + "/" + SharedSimulatedCard::fileName).c_str(), f.c_str()), 0);
         },
         "est un lien symbolique"},
        {"dossier", [](const std::string& f, const std::string&) { ::mkdir(f.c_str(), 0700); },
         "n'est pas un fichier ordinaire"},
        {"tube", [](const std::string& f, const std::string&) { ::mkfifo(f.c_str(), 0600); },
         "n'est pas un fichier ordinaire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        const std::string path = own.path() + "/" + SharedSimulatedCard::fileName;
        c.make(path, own.path());
        // Taken after the spoiling, so the comparison at the end shows whether the refused opening
        // repaired, replaced or removed anything. For the link, the folder and the pipe only the
        // kind is compared.
        const std::string before = Contents(path);
        try {
            const SharedSimulatedCard card(CardFault::none, own.path());
            ADD_FAILURE() << "accepté";
        } catch (const ESharedCardRefused& refused) {
            EXPECT_EQ(std::string(refused.what()), "Carte simulée refusée : " + path + " " + c.said)
                << refused.what();
        }
        EXPECT_EQ(Contents(path), before);
    }
}

// Another user's file: only a process that may give a file away can make
// one here.
TEST_F(SharedSimulatedCardTest, AnotherUsersFileIsRefusedAndLeftAlone) {
    { const SharedSimulatedCard card(CardFault::none, folder.path()); }
    if (::chown(file().c_str(), 65534, 65534) != 0) GTEST_SKIP() << "chown refusé : " << std::strerror(errno);
    const std::string before = Contents(file());
    try {
        const SharedSimulatedCard card(CardFault::none, folder.path());
        ADD_FAILURE() << "accepté";
    } catch (const ESharedCardRefused& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Carte simulée refusée : " + file() + " appartient à un autre utilisateur");
    }
    EXPECT_EQ(Contents(file()), before);
}

TEST_F(SharedSimulatedCardTest, ItsFolderIsTheUsersRuntimeFolderWhenPrivate) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer getenv gave. nullopt keeps a variable
    // that was not set apart from one set to an empty string.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    EXPECT_EQ(SharedCardFolder(), folder.path());
    ::chmod(folder.path().c_str(), 0777);
    EXPECT_THROW(SharedCardFolder(), ESharedCardRefused);
    ::chmod(folder.path().c_str(), 0700);
    // The folder is private again by now, so the refusal that follows can only come from reaching
    // it through a link.
    const std::string link = folder.path() + "/lien";
    ASSERT_EQ(::symlink(folder.path().c_str(), link.c_str()), 0);
    ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_THROW(SharedCardFolder(), ESharedCardRefused);
    // The environment belongs to the whole process, so it is put back for the tests that run after
    // this one.
    if (previous) {
        ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

// The file's life beside the programs that use it: a creation cut short, a
// full folder, a file emptied, removed or replaced while a program runs.
// None ends a program with a bus error, and none locks the card out.
TEST_F(SharedSimulatedCardTest, AnEmptyFileLeftByACutCreationIsMadeAgain) {
    // O_EXCL makes the open fail if the file exists already. A length of zero is the case that
    // gets rebuilt; the file cut to 40 bytes above is refused instead.
    const int fd = ::open(file().c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    SharedSimulatedCard card(CardFault::none, folder.path());
    EXPECT_EQ(card.card().outputVolts(1), 0.0);
    const ScopedPortBackend use(card);
    EXPECT_NO_THROW(SendOutput(1, 0xFFF));
}

TEST_F(SharedSimulatedCardTest, ACardThatCannotBeMadeWholeIsSaidAndLeavesNothing) {
    // A file size limit of one byte stands for a full folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child so that the test process keeps its own. With SIGXFSZ ignored, a
    // write past the limit fails with "File too large" instead of killing the child. Exit code 0
    // means refused for that reason, 2 refused for another, 1 accepted. _exit skips the
    // destructors, so the child does not clean up the parent's fixture.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{1, 1};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        try {
            const SharedSimulatedCard card(CardFault::none, folder.path());
        } catch (const ESharedCardRefused& refused) {
            const std::string said = refused.what();
            ::_exit(said.find("File too large") != std::string::npos ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "fin par le signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // No partial file may stay behind, and the parent, which has no such limit, can then make the
    // card at the same path.
    EXPECT_EQ(Contents(file()), "absent");
    EXPECT_NO_THROW(SharedSimulatedCard(CardFault::none, folder.path()));
}

TEST_F(SharedSimulatedCardTest, AFileEmptiedUnderARunningReaderCostsAReadingNotTheProgram) {
    SharedSimulatedCard card(CardFault::none, folder.path());
    {
        const ScopedPortBackend use(card);
        SendOutput(1, 0xFFF);
    }
    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    std::thread reader([&] {
        const ScopedPortBackend use(card);
        while (!done) {
            // Only ESharedCardRefused is an acceptable cost here. Any other exception would leave
            // the thread's function and end the whole process.
            try {
                (void)AcquireInput(0, 0);
            } catch (const ESharedCardRefused&) {
                ++refused;  // the reading that met the emptied file
            }
        }
    });
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(2ms);
        (void)::truncate(file().c_str(), 0);
    }
    // The reader is stopped and joined before the card is read again, so the checks below meet no
    // further truncation.
    done = true;
    reader.join();
    // The card made again, at power-on, is the one every program uses.
    const ScopedPortBackend use(card);
    // 0 V on ±10 V is (0 + 10) * 4096 / 20 = 2048. The 0xFFF sent before the truncations would
    // have read 4095.
    EXPECT_EQ(AcquireInput(0, 0), 2048);
    const SharedSimulatedCard later(CardFault::none, folder.path());
    SendOutput(2, 0xFFF);
    EXPECT_DOUBLE_EQ(later.card().outputVolts(2), 4095 * 20.0 / 4096 - 10);
}

TEST_F(SharedSimulatedCardTest, AFileRemovedOrReplacedIsFollowed) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "remplacé" : "supprimé");
        TempFolder own;
        const std::string path = own.path() + "/" + SharedSimulatedCard::fileName;
        SharedSimulatedCard running(CardFault::none, own.path());
        {
            const ScopedPortBackend use(running);
            SendOutput(1, 0xFFF);
        }
        if (replaced) {
            // The replacement is a valid card moved over the path in one step. The running handle
            // may still have the old file open, which lives on without a name, so nothing fails by
            // itself to tell it of the change.
            TempFolder elsewhere;
            { const SharedSimulatedCard other(CardFault::none, elsewhere.path()); }
            ASSERT_EQ(::rename((elsewhere.path() + "/" + SharedSimulatedCard::fileName).c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(path.c_str()), 0);
        }
        SharedSimulatedCard newcomer(CardFault::none, own.path());
        {
            const ScopedPortBackend use(newcomer);
            // 0xC00 differs from the 0xFFF sent by the running handle: reading 4095 at the end
            // would mean it is still on the old card.
            SendOutput(1, 0xC00);
        }
        // Derived from the card's own period, so the wait follows if that period is changed.
        std::this_thread::sleep_for(2 * SharedSimulatedCard::identityCheckPeriod);
        // The running program reads what the newcomer sent, on the card now
        // at the path.
        const ScopedPortBackend use(running);
        EXPECT_EQ(AcquireInput(0, 0), 0xC00);
    }
}

TEST_F(SharedSimulatedCardTest, AnOriginOutOfRangeRestartsTheInputsTime) {
    { const SharedSimulatedCard card(CardFault::none, folder.path()); }
    // Subtracting this origin from any time that is not negative overflows 64 bits, which makes it
    // the harshest value to find in the file.
    const std::int64_t earliest = INT64_MIN;
    // The eight bytes are copied in the machine's own order, over the origin at offset 16.
    Overwrite(file(), 16, std::string(reinterpret_cast<const char*>(&earliest), sizeof earliest));
    SharedSimulatedCard card(CardFault::none, folder.path());
    std::this_thread::sleep_for(200ms);
    // EA6 ramps from -10 V: some way up after 0.2 s, not stuck below the
    // range as an overflowed time would leave it.
    const ScopedPortBackend use(card);
    // The ramp climbs 2 V a second, so 0.2 s brings it to about -9.6 V, or 0.4 * 4096 / 20 = 82
    // counts. The bound of 10 leaves a wide margin, and a late wake-up only raises the count at
    // first.
    EXPECT_GT(AcquireInput(6, 0), 10);
}

}  // namespace
}  // namespace vantrel
