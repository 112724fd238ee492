// The commands a session knows, by header pattern:
//   "SOURce#2:VOLTage[:LEVel][:IMMediate][:AMPLitude]"
// Capitals make the short form, the whole word the long form; [:NODE] may be
// left out; "#N" after a node takes a numeric suffix 1..N (1 when absent).
// Common commands are written "*IDN".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/message.h"

namespace vantrel::scpi {

struct Call {
    const std::vector<Parameter>& parameters;
    std::vector<int> suffixes;  // one per suffixed node of the pattern, in order
};

// A query returns its response; a command returns nothing.
using Handler = std::function<std::optional<std::string>(const Call&)>;

class CommandTree {
public:
    void add(std::string_view pattern, bool query, Handler handler);

    struct Found {
        const Handler* handler;
        std::vector<int> suffixes;
    };
    // The command for a header. Throws ScpiError -113 (no such header, or no
    // such form: command or query) or -114 (a suffix beyond the node's).
    Found find(const std::vector<std::string>& nodes, bool common, bool query) const;
    // The same without the error: nothing when there is no such command.
    std::optional<Found> tryFind(const std::vector<std::string>& nodes, bool common, bool query) const;

    // Every header, queries with their "?", in the order added.
    std::vector<std::string> headers() const;

private:
    struct Node {
        std::string shortForm;
        std::string longForm;
        bool optional = false;
        int maxSuffix = 0;  // 0: no suffix
    };
    struct Entry {
        std::string pattern;
        bool common;
        bool query;
        std::vector<Node> nodes;
        Handler handler;
    };
    struct Miss {
        bool suffixFault = false;
        bool otherForm = false;
    };
    std::optional<Found> search(const std::vector<std::string>& nodes, bool common, bool query,
                                Miss& miss) const;
    // A node as the client typed it: its letters in capitals, and the
    // number after them, if any.
    struct Typed {
        std::string word;
        std::optional<int> suffix;
    };
    static bool match(const std::vector<Node>& pattern, std::size_t p, const std::vector<Typed>& nodes,
                      std::size_t n, std::vector<int>& suffixes, bool& suffixFault);

    std::vector<Entry> entries_;
};

}  // namespace vantrel::scpi
