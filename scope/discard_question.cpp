/*
 * Asks in a modal box and turns the button clicked into a DiscardAnswer.
 */
#include "scope/discard_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantrel::scope {

DiscardAnswer AskBeforeDiscarding(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
    QPushButton* exportButton = box.addButton(QStringLiteral("Exporter"), QMessageBox::AcceptRole);
    QPushButton* discardButton = box.addButton(QStringLiteral("Abandonner"), QMessageBox::DestructiveRole);
    QPushButton* cancelButton = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    // Enter takes the export, so a hasty key press throws nothing away.
    box.setDefaultButton(exportButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    if (box.clickedButton() == exportButton) return DiscardAnswer::exportFirst;
    if (box.clickedButton() == discardButton) return DiscardAnswer::discard;
    // The fallback as well as the answer for "Annuler": only a click on one of the other two
    // buttons leads elsewhere.
    return DiscardAnswer::cancel;
}

}  // namespace vantrel::scope
