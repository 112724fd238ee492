// The user who started the program through sudo, taken back once the card's
// ports are open.
//
// sudo runs the program as root, and a root without capabilities can
// neither write in the user's folders nor read the user's X authority. A
// program started by root with SUDO_UID and SUDO_GID therefore becomes that
// user, groups first (initgroups, with the name getpwuid gives), then the
// group, then the user: each step needs the privilege the next one gives up.
// The port permission survives the change. HOME, USER and LOGNAME become
// the user's (sudo sets HOME to root's), so that the user's settings and X
// authority are found; every other variable is left as sudo passed it.
#pragma once

#include <string>

namespace vantrel {

struct UserChange {
    enum class Outcome {
        notRoot,     // the program was not started by root: nothing to do
        becameUser,  // root through sudo, now the user who ran sudo
        stayedRoot,  // root without sudo: said once (note)
        failed,      // the change could not be made (note says why)
    };
    Outcome outcome = Outcome::notRoot;
    // One French line for standard error, or empty.
    std::string note;
};

// Makes the change described above, reading SUDO_UID and SUDO_GID from
// the environment. Needs CAP_SETUID and CAP_SETGID (a root process has
// them), so it comes before the capabilities are dropped.
UserChange BecomeInvokingUser();

}  // namespace vantrel
