#include "card/invoking_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantrel {
namespace {

// A decimal id from the environment, or false.
bool IdFrom(const char* name, unsigned& id) {
    const char* text = std::getenv(name);
    if (!text || !*text) return false;
    const char* end = text + std::strlen(text);
    const auto [ptr, error] = std::from_chars(text, end, id);
    return error == std::errc() && ptr == end;
}

UserChange Failed(const std::string& step, int error) {
    return {UserChange::Outcome::failed,
            "lancé par sudo, le programme n'a pas pu reprendre l'utilisateur qui l'a lancé (" + step +
                " : " + std::strerror(error) + ") ; il fonctionne en tant que root"};
}

}  // namespace

UserChange BecomeInvokingUser() {
    if (::getuid() != 0 && ::geteuid() != 0) return {};
    unsigned uid = 0, gid = 0;
    if (!IdFrom("SUDO_UID", uid) || !IdFrom("SUDO_GID", gid) || uid == 0) {
        return {UserChange::Outcome::stayedRoot,
                "fonctionne en tant que root : ses fichiers et réglages sont ceux de root ; lancé par "
                "sudo, il reprend l'utilisateur qui l'a lancé"};
    }
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    const int lookup = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (!found) return Failed("getpwuid", lookup != 0 ? lookup : ENOENT);
    // Groups, then the group, then the user: once the user is taken, no
    // privilege is left to change the others.
    if (::initgroups(entry.pw_name, gid) != 0) return Failed("initgroups", errno);
    if (::setgid(gid) != 0) return Failed("setgid", errno);
    if (::setuid(uid) != 0) return Failed("setuid", errno);
    // No way back: root cannot be regained.
    if (::setuid(0) == 0) return Failed("setuid", EPERM);
    ::setenv("HOME", entry.pw_dir, 1);
    ::setenv("USER", entry.pw_name, 1);
    ::setenv("LOGNAME", entry.pw_name, 1);
    return {UserChange::Outcome::becameUser, ""};
}

}  // namespace vantrel
