// Writes the SCPI fuzz targets' dictionary from the session's own command
// tree, so that it follows every command added: each header (as SYST:HELP:
// HEAD? lists it) in its short and long forms, node by node and whole, and
// the keywords and units the handlers match, read from their sources.
//   scpi_dictionary OUTPUT SOURCE...
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "scpi/answer_sink.h"
#include "scpi/card_outputs.h"
#include "scpi/session.h"

namespace {

class Answer final : public vantrel::scpi::AnswerSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

std::string Upper(std::string_view word) {
    std::string upper;
    for (char c : word) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return upper;
}

std::string ShortForm(std::string_view word) {
    std::string form;
    for (char c : word)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) form += c;
    return form;
}

// "SOURce#2:FUNCtion[:SHAPe]" (a query with "?"): its nodes' forms, and
// the header whole, short and long, optional nodes left out.
void AddHeader(const std::string& header, std::set<std::string>& words) {
    std::string pattern = header;
    const bool query = !pattern.empty() && pattern.back() == '?';
    if (query) pattern.pop_back();
    if (!pattern.empty() && pattern.front() == '*') {
        words.insert(header + (query ? "" : " "));
        return;
    }
    std::string shortHeader, longHeader;
    bool optional = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '[') optional = true;
        if (c == ']') optional = false;
        if (c == '[' || c == ']' || c == ':') {
            ++i;
            continue;
        }
        std::size_t end = pattern.find_first_of(":[]", i);
        if (end == std::string::npos) end = pattern.size();
        std::string word = pattern.substr(i, end - i);
        if (const std::size_t hash = word.find('#'); hash != std::string::npos) word.resize(hash);
        words.insert(ShortForm(word));
        words.insert(Upper(word));
        words.insert(":" + ShortForm(word));
        if (!optional) {
            shortHeader += (shortHeader.empty() ? "" : ":") + ShortForm(word);
            longHeader += (longHeader.empty() ? "" : ":") + Upper(word);
        }
        i = end;
    }
    const std::string end = query ? "?" : " ";
    words.insert(shortHeader + end);
    words.insert(longHeader + end);
}

void AddKeywords(const std::string& source, std::set<std::string>& words) {
    std::ifstream in(source);
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = text.str();
    // MatchesKeyword(p.text, "MINimum"), the shapes' table {"SINusoid",
    // "SIN", ...} and the units' {Unit::hertz, "KHZ", 3}.
    static const std::regex keyword(R"re(MatchesKeyword\([A-Za-z_.]+, "([A-Za-z]+)"\))re");
    static const std::regex shape(R"re(\{"([A-Za-z]+)", "[A-Z]+", WaveShape::)re");
    static const std::regex unit(R"re(\{Unit::[a-z]+, "([A-Z]+)")re");
    for (const std::regex* form : {&keyword, &shape, &unit}) {
        for (std::sregex_iterator it(code.begin(), code.end(), *form), end; it != end; ++it) {
            const std::string word = (*it)[1];
            words.insert(Upper(word));
            words.insert(ShortForm(word));
        }
    }
}

std::string Quoted(const std::string& word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c < 0x20 || c > 0x7e) {
            static const char digits[] = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += digits[(c >> 4) & 0xf];
            quoted += digits[c & 0xf];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: scpi_dictionary OUTPUT SOURCE...\n";
        return 2;
    }
    vantrel::scpi::CardOutputs outputs;
    vantrel::scpi::Identity identity;
    identity.simulated = true;
    vantrel::scpi::Session session(outputs, identity);
    Answer answer;
    session.execute("SYST:HELP:HEAD?", answer);
    // A definite block: #<digits><length><headers, one a line>.
    const std::string& block = answer.text;
    if (block.size() < 2 || block[0] != '#') {
        std::cerr << "scpi_dictionary: SYST:HELP:HEAD? answered " << block << "\n";
        return 1;
    }
    std::set<std::string> words;
    std::istringstream lines(block.substr(2 + static_cast<std::size_t>(block[1] - '0')));
    std::size_t headers = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        AddHeader(line, words);
        ++headers;
    }
    for (int i = 2; i < argc; ++i) AddKeywords(argv[i], words);
    // The protocol's own marks: a device clear, separators, blocks, INF.
    for (const char* mark : {"&DCL\n", ";:", "?\n", "#0", "#15", "9.9E37", "\n"}) words.insert(mark);
    words.erase(std::string());
    std::ofstream out(argv[1]);
    out << "# From the session's command tree: " << headers << " headers.\n";
    for (const std::string& word : words) out << Quoted(word) << "\n";
    return out ? 0 : 1;
}
