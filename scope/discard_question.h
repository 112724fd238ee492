// The question asked before readings never exported would be thrown away
// (closing the window, "Effacer"): "Exporter", "Abandonner" or "Annuler".
#pragma once

#include <QString>

class QWidget;

namespace vantrel::scope {

enum class DiscardAnswer { exportFirst, discard, cancel };

// A modal box over parent; Escape or closing the box cancels.
DiscardAnswer AskBeforeDiscarding(QWidget* parent, const QString& caption, const QString& text);

}  // namespace vantrel::scope
