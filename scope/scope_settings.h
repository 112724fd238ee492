// What the recorder keeps from one run of the program to the next, in
// $XDG_CONFIG_HOME/vantrel/vantrel-scope.conf (~/.config by default): the
// inputs ticked and their ranges, the period, the span, the UTC choice,
// the window's size and the folder files were saved to last.
#pragma once

#include <array>

#include <QSize>
#include <QString>

namespace vantrel::scope {

struct ScopeSettings {
    static constexpr const char* folder = "vantrel";
    static constexpr const char* name = "vantrel-scope";

    std::array<bool, 8> ticked{};
    std::array<int, 8> ranges{};  // indexes in RangeTexts()
    QString period;               // as typed ("10 ms"); empty: the default
    QString span;
    bool utc = false;
    QSize windowSize;  // not valid: the window's own
    QString saveFolder;

    // What is kept; a value not kept or unreadable (a file edited by hand)
    // is the first start's.
    static ScopeSettings Load();
    void save() const;
    // Forgets the choices of a recording (inputs, ranges, period, span,
    // UTC); the window's size and the folder stay.
    static void ForgetChoices();
};

}  // namespace vantrel::scope
