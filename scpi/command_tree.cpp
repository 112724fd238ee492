/*
 * Compiles header patterns into lists of nodes and finds the handler for a header a client typed.
 * add() parses each pattern once; search() splits the typed nodes into word and number, then tries
 * the entries in the order added, with match() doing the comparison. find() and tryFind() differ
 * only in what they make of a miss: find() uses the hints gathered in Miss to choose the error.
 */
#include "scpi/command_tree.h"

#include <stdexcept>

#include "scpi/errors.h"

namespace vantrel::scpi {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string UpperText(std::string_view text) {
    std::string upper;
    for (char c : text) upper += Upper(c);
    return upper;
}

}  // namespace

void CommandTree::add(std::string_view pattern, bool query, Handler handler) {
    Entry entry{std::string(pattern), false, query, {}, std::move(handler)};
    std::string_view rest = pattern;
    if (!rest.empty() && rest.front() == '*') {
        entry.common = true;
        // A common command has no short form, so both forms are the same word.
        entry.nodes.push_back({UpperText(rest.substr(1)), UpperText(rest.substr(1))});
    } else {
        while (!rest.empty()) {
            Node node;
            if (rest.front() == '[') {
                node.optional = true;
                rest.remove_prefix(1);
            }
            // The colon is dropped after the bracket, so "[:LEVel]" and ":LEVel" leave the same
            // word to read.
            if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
            std::size_t end = 0;
            while (end < rest.size() && rest[end] != ':' && rest[end] != '[' && rest[end] != ']' &&
                   rest[end] != '#')
                ++end;
            const std::string_view word = rest.substr(0, end);
            rest.remove_prefix(end);
            // Capitals and digits make the short form: "VOLTage" gives VOLT, and VOLTAGE as the
            // long form.
            for (char c : word)
                if ((c >= 'A' && c <= 'Z') || IsDigit(c)) node.shortForm += c;
            node.longForm = UpperText(word);
            if (!rest.empty() && rest.front() == '#') {
                rest.remove_prefix(1);
                // One digit is read, so a pattern can allow suffixes up to 9 at most.
                node.maxSuffix = rest.front() - '0';
                rest.remove_prefix(1);
            }
            if (node.optional && !rest.empty() && rest.front() == ':') rest.remove_prefix(1);  // "[SENSe:]"
            if (node.optional) {
                // A bracket pair holds exactly one node; "[:A:B]" is rejected here.
                if (rest.empty() || rest.front() != ']') throw std::logic_error("bad pattern");
                rest.remove_prefix(1);
            }
            // Also keeps the loop finite: a stray "]" gives an empty word and would consume
            // nothing.
            if (word.empty()) throw std::logic_error("bad pattern");
            entry.nodes.push_back(std::move(node));
        }
    }
    entries_.push_back(std::move(entry));
}

// Matches pattern from p against nodes from n, recursively. An optional node is first tried as
// typed, then as left out. With "SOURce#2:VOLTage[:LEVel][:IMMediate]", the header SOUR2:VOLT:IMM
// skips LEVel, takes IMMediate and yields suffixes {2}.
bool CommandTree::match(const std::vector<Node>& pattern, std::size_t p,
                        const std::vector<Typed>& nodes, std::size_t n, std::vector<int>& suffixes,
                        bool& suffixFault) {
    if (p == pattern.size()) return n == nodes.size();
    const Node& node = pattern[p];
    if (n < nodes.size()) {
        const Typed& typed = nodes[n];
        if (typed.word == node.shortForm || typed.word == node.longForm) {
            const int suffix = typed.suffix.value_or(1);
            const bool suffixOk =
                !typed.suffix || (node.maxSuffix > 0 && suffix >= 1 && suffix <= node.maxSuffix);
            if (!suffixOk) {
                // Only noted, since leaving out an optional node or trying another entry may still
                // succeed.
                suffixFault = true;
            } else {
                const std::size_t mark = suffixes.size();
                if (node.maxSuffix > 0) suffixes.push_back(suffix);
                if (match(pattern, p + 1, nodes, n + 1, suffixes, suffixFault)) return true;
                // Takes back what the failed branch pushed, so the next attempt starts from the
                // same suffixes.
                suffixes.resize(mark);
            }
        }
    }
    if (node.optional) {
        const std::size_t mark = suffixes.size();
        // A node left out still supplies its default 1, which keeps one suffix per suffixed node
        // for the handler.
        if (node.maxSuffix > 0) suffixes.push_back(1);
        if (match(pattern, p + 1, nodes, n, suffixes, suffixFault)) return true;
        suffixes.resize(mark);
    }
    return false;
}

std::optional<CommandTree::Found> CommandTree::search(const std::vector<std::string>& nodes, bool common,
                                                      bool query, Miss& miss) const {
    std::vector<Typed> typed;
    typed.reserve(nodes.size());
    for (const std::string& node : nodes) {
        // Splits off the trailing digits: "sour2" becomes SOUR with suffix 2.
        std::size_t letters = node.size();
        while (letters > 0 && IsDigit(node[letters - 1])) --letters;
        Typed t{UpperText(std::string_view(node).substr(0, letters)), std::nullopt};
        if (letters < node.size()) {
            const std::string_view digits = std::string_view(node).substr(letters);
            // More than three digits become 1000, beyond what a pattern can allow, so std::stoi
            // cannot overflow on a long number.
            t.suffix = digits.size() > 3 ? 1000 : std::stoi(std::string(digits));
        }
        typed.push_back(std::move(t));
    }
    for (const Entry& entry : entries_) {
        if (entry.common != common) continue;
        std::vector<int> suffixes;
        if (!match(entry.nodes, 0, typed, 0, suffixes, miss.suffixFault)) continue;
        if (entry.query != query) {
            // The search goes on, because the command and query forms of a header are separate
            // entries.
            miss.otherForm = true;
            continue;
        }
        // The handler pointer refers into entries_, so a later add() may invalidate it.
        return Found{&entry.handler, std::move(suffixes)};
    }
    return std::nullopt;
}

std::optional<CommandTree::Found> CommandTree::tryFind(const std::vector<std::string>& nodes, bool common,
                                                       bool query) const {
    Miss miss;
    return search(nodes, common, query, miss);
}

CommandTree::Found CommandTree::find(const std::vector<std::string>& nodes, bool common,
                                     bool query) const {
    Miss miss;
    if (std::optional<Found> found = search(nodes, common, query, miss)) return std::move(*found);
    // The suffix is blamed only if the header did not match in its other form; otherwise the
    // missing form is the better answer.
    if (miss.suffixFault && !miss.otherForm) throw ScpiError(code::headerSuffixOutOfRange);
    if (miss.otherForm) throw ScpiError(code::undefinedHeader, query ? "no query form" : "query only");
    throw ScpiError(code::undefinedHeader);
}

std::vector<std::string> CommandTree::headers() const {
    std::vector<std::string> list;
    for (const Entry& entry : entries_) {
        std::string header;
        for (char c : entry.pattern) {
            if (IsDigit(c) && !header.empty() && header.back() == '#') continue;  // "#2" -> "#"
            header += c;
        }
        list.push_back(header + (entry.query ? "?" : ""));
    }
    return list;
}

}  // namespace vantrel::scpi
