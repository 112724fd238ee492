/*
 * Looks up the help headings of QCommandLineParser by their exact English source text in a small
 * fixed table.
 */
#include "launch/help_headings.h"

#include <cstring>

namespace vantrel::launch {
namespace {

struct Heading {
    const char* english;
    const char* french;
};

constexpr Heading headings[] = {
    {"Usage: %1", "Utilisation : %1"},
    {"Options:", "Options :"},
    {"Arguments:", "Arguments :"},
    {"[options]", "[options]"},
};

}  // namespace

QString FrenchHelpHeadings::translate(const char* context, const char* sourceText, const char*,
                                      int) const {
    if (!context || !sourceText || std::strcmp(context, "QCommandLineParser") != 0) return {};
    for (const Heading& heading : headings) {
        if (std::strcmp(sourceText, heading.english) == 0) return QString::fromUtf8(heading.french);
    }
    // A null string tells Qt to go on to the next translator, and in the end to the source text.
    return {};
}

}  // namespace vantrel::launch
