// Taking back the user who ran sudo, in a forked child each time (the test
// process keeps its identity). Needs root to change users: skipped otherwise.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "card/invoking_user.h"

namespace vantrel {
namespace {

// Runs check in a child with the given SUDO_UID and SUDO_GID (nullptr:
// unset) and HOME=/root, as sudo leaves it; returns what the child wrote,
// "ok" when every look passed.
std::string InChild(const char* sudoUid, const char* sudoGid, bool (*check)(const UserChange&, std::string&)) {
    // The local array hides the function of the same name, so the call below needs its leading ::.
    int pipe[2];
    if (::pipe(pipe) != 0) return "pipe";
    // Empties the stdio buffers before the fork, since the child gets a copy of them and pending
    // text could come out twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        // Set after the fork, so the test process's own environment stays as it was.
        if (sudoUid) ::setenv("SUDO_UID", sudoUid, 1); else ::unsetenv("SUDO_UID");
        if (sudoGid) ::setenv("SUDO_GID", sudoGid, 1); else ::unsetenv("SUDO_GID");
        ::setenv("HOME", "/root", 1);
        std::string why = "ok";
        const UserChange change = BecomeInvokingUser();
        // A check that fails without giving a reason must not send back the initial "ok", which
        // the caller would take for success.
        if (!check(change, why) && why == "ok") why = "échec sans raison";
        (void)!::write(pipe[1], why.data(), why.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[256];
    // Reads until end of file, which comes only once every write end is closed; hence the parent
    // closes its own first. A child that dies before its write leaves the text empty, which is not
    // "ok" either.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return said;
}

// A skip in SetUp keeps the test body from running, here and in the parameterized suite derived
// from this class.
class InvokingUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "changer d'utilisateur demande d'être root";
        if (!::getpwuid(65534)) GTEST_SKIP() << "pas d'utilisateur 65534 (nobody)";
    }
};

TEST_F(InvokingUser, RootThroughSudoBecomesTheUserWithItsGroups) {
    const std::string said = InChild("65534", "65534", [](const UserChange& change, std::string& why) {
        const passwd* user = ::getpwuid(65534);
        std::vector<gid_t> expected(64);
        // Goes in as the room available, 64, and comes back as the number of groups found, to
        // which the list is then cut.
        int count = static_cast<int>(expected.size());
        ::getgrouplist(user->pw_name, 65534, expected.data(), &count);
        expected.resize(count);
        // A size of 0 only asks how many groups there are; the second call fills the list.
        std::vector<gid_t> groups(::getgroups(0, nullptr));
        ::getgroups(static_cast<int>(groups.size()), groups.data());
        // The first mismatch gives the reason. The attempt to take root back comes last because,
        // if it succeeded, it would change the very ids checked before it.
        if (change.outcome != UserChange::Outcome::becameUser) why = "pas devenu l'utilisateur : " + change.note;
        else if (!change.note.empty()) why = "message inattendu : " + change.note;
        else if (::getuid() != 65534 || ::geteuid() != 65534) why = "uid " + std::to_string(::getuid());
        else if (::getgid() != 65534 || ::getegid() != 65534) why = "gid " + std::to_string(::getgid());
        else if (groups != expected) why = std::to_string(groups.size()) + " groupes, pas ceux de l'utilisateur";
        else if (std::string(std::getenv("HOME")) != user->pw_dir) why = std::string("HOME ") + std::getenv("HOME");
        else if (std::string(std::getenv("USER")) != user->pw_name) why = "USER";
        else if (::setuid(0) == 0) why = "root repris";
        return why == "ok";
    });
    EXPECT_EQ(said, "ok");
}

// Root without sudo (or with a sudo to root, or ids that are not numbers)
// stays root, and says so.
struct Unchanged {
    const char* name;
    const char* sudoUid;
    // nullptr leaves the variable unset, as for sudoUid.
    const char* sudoGid;
};

void PrintTo(const Unchanged& c, std::ostream* os) { *os << c.name; }

class RootStays : public InvokingUser, public ::testing::WithParamInterface<Unchanged> {};

TEST_P(RootStays, AndSaysSo) {
    const std::string said = InChild(GetParam().sudoUid, GetParam().sudoGid, [](const UserChange& change, std::string& why) {
        if (change.outcome != UserChange::Outcome::stayedRoot) why = "pas resté root";
        else if (change.note != "fonctionne en tant que root : ses fichiers et réglages sont ceux de root ; "
                                "lancé par sudo, il reprend l'utilisateur qui l'a lancé")
            why = "message : " + change.note;
        else if (::getuid() != 0 || std::string(std::getenv("HOME")) != "/root") why = "identité changée";
        return why == "ok";
    });
    EXPECT_EQ(said, "ok");
}

// "65534x" starts with a valid id, so a parser that stopped at the first non-digit would wrongly
// accept it. Test names allow no spaces, so rows are named by index, row0 to row3, and PrintTo
// shows the readable name.
INSTANTIATE_TEST_SUITE_P(Table, RootStays,
                         ::testing::Values(Unchanged{"no sudo", nullptr, nullptr},
                                           Unchanged{"sudo to root", "0", "0"},
                                           Unchanged{"no group", "65534", nullptr},
                                           Unchanged{"not a number", "65534x", "65534"}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

}  // namespace
}  // namespace vantrel
