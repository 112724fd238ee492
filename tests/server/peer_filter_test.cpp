// Who --allow and --listen let in: the peer's address bytes against the
// blocks, whatever its scope, an IPv4-mapped address as its IPv4 one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/options.h"
#include "server/server.h"

namespace vantrel::server {
namespace {

// notStarted means the options themselves are refused, so no peer is ever judged.
enum class Outcome { in, refused, notStarted };

struct AllowCase {
    std::vector<std::string> blocks;
    std::string listen;
    std::string peer;
    Outcome outcome;
};

// GoogleTest finds this by its name and the argument's namespace, and prints a failing case as the
// options that make it.
void PrintTo(const AllowCase& c, std::ostream* os) {
    for (const std::string& b : c.blocks) *os << "--allow " << b << " ";
    *os << "--listen " << c.listen << ", peer " << c.peer;
}

class AllowList : public testing::TestWithParam<AllowCase> {};

TEST_P(AllowList, LetsInOrRefuses) {
    const AllowCase& c = GetParam();
    // Goes through the real option parser, so the case covers the reading of the blocks as well as
    // the match.
    std::vector<std::string> arguments = {"vantrel-scpi", "--listen", AddressText({c.listen, 5025})};
    for (const std::string& block : c.blocks) arguments.insert(arguments.end(), {"--allow", block});
    std::vector<const char*> argv;
    // The pointers lead into the strings of arguments, which must not grow or change from here
    // until the options are parsed.
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    const ParsedOptions parsed = ParseOptions(static_cast<int>(argv.size()), argv.data());
    if (c.outcome == Outcome::notStarted) {
        EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::error);
        return;
    }
    // Stops the case here, since the allow list of a failed parse says nothing about the peer.
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::run) << parsed.error;
    EXPECT_EQ(parsed.options.allow.allows(PeerAddressOf(asio::ip::make_address(c.peer))), c.outcome == Outcome::in);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, AllowList,
    testing::Values(
        // Loopback needs no list; anything beyond needs one.
        AllowCase{{}, "127.0.0.1", "127.0.0.1", Outcome::in},
        AllowCase{{}, "::1", "::1", Outcome::in},
        AllowCase{{}, "0.0.0.0", "192.168.1.5", Outcome::notStarted},
        AllowCase{{}, "::", "::1", Outcome::notStarted},
        AllowCase{{}, "192.168.1.2", "192.168.1.5", Outcome::notStarted},
        // IPv4, whole bytes and prefixes ending inside a byte.
        AllowCase{{"10.0.0.0/8"}, "0.0.0.0", "10.1.2.3", Outcome::in},
        AllowCase{{"10.0.0.0/8"}, "0.0.0.0", "11.0.0.1", Outcome::refused},
        AllowCase{{"192.168.1.128/25"}, "0.0.0.0", "192.168.1.200", Outcome::in},
        AllowCase{{"192.168.1.128/25"}, "0.0.0.0", "192.168.1.127", Outcome::refused},
        AllowCase{{"172.16.0.0/12"}, "0.0.0.0", "172.31.255.255", Outcome::in},
        AllowCase{{"172.16.0.0/12"}, "0.0.0.0", "172.32.0.1", Outcome::refused},
        AllowCase{{"0.0.0.0/0"}, "0.0.0.0", "203.0.113.9", Outcome::in},
        AllowCase{{"10.0.0.0/8", "127.0.0.1"}, "127.0.0.1", "127.0.0.1", Outcome::in},
        AllowCase{{"10.0.0.0/8"}, "127.0.0.1", "127.0.0.1", Outcome::refused},
        // IPv6, its scope never counted.
        AllowCase{{"::1"}, "::1", "::1", Outcome::in},
        AllowCase{{"fe80::/10"}, "::", "fe80::1%2", Outcome::in},
        AllowCase{{"fe80::/10"}, "::", "febf::1%7", Outcome::in},
        AllowCase{{"fe80::/10"}, "::", "fec0::1", Outcome::refused},
        AllowCase{{"2001:db8::/33"}, "::", "2001:db8:7fff::1", Outcome::in},
        AllowCase{{"2001:db8::/33"}, "::", "2001:db8:8000::1", Outcome::refused},
        AllowCase{{"127.0.0.1/32"}, "::", "::1", Outcome::refused},
        // IPv4-mapped peers and blocks are their IPv4 addresses.
        AllowCase{{"10.0.0.0/8"}, "::", "::ffff:10.9.8.7", Outcome::in},
        AllowCase{{"10.0.0.0/8"}, "::", "::ffff:11.9.8.7", Outcome::refused},
        AllowCase{{"::ffff:10.0.0.0/104"}, "0.0.0.0", "10.200.0.1", Outcome::in},
        AllowCase{{"::ffff:10.0.0.0/104"}, "0.0.0.0", "11.0.0.1", Outcome::refused},
        AllowCase{{"::ffff:0.0.0.0/96"}, "::", "::1", Outcome::refused}));

}  // namespace
}  // namespace vantrel::server
