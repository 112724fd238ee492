// The French headings of --help, shared with the other windowed programs.
#pragma once

#include "launch/help_headings.h"

namespace vantrel::ui {

using launch::FrenchHelpHeadings;

}  // namespace vantrel::ui
