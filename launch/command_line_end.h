// What every program does when its command line asks for something other
// than a run: the help, the version with the licence, or the error with the
// way to the help. No toolkit here: the command-line programs use it as the
// windowed ones do.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantrel::launch {

enum class CommandLineOutcome { run, help, version, error };

// The licence, as --version states it.
inline constexpr const char* licenceText = "Licence GPL-3.0-or-later : logiciel libre, sans aucune garantie.";

// "vantrel-acq 0.1.0\nLicence ...\n".
std::string VersionText(const char* program);

// Nothing for a run. Otherwise the program's status once what was asked is
// done: show(version) prints the help (false) or the version (true) and
// returns its status; an error is written on standard error, followed by
// "PROGRAM --help donne " helpGives ".", and gives 2.
std::optional<int> EndWithoutRun(CommandLineOutcome outcome, const char* program, const std::string& error,
                                 const std::function<int(bool version)>& show,
                                 const char* helpGives = "l'utilisation");

}  // namespace vantrel::launch
