#include "scope/save_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace vantrel::scope {

QString FilterSuffix(const QString& filters) {
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filters);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString WithSuffix(const QString& path, const QString& filter) {
    const QString suffix = FilterSuffix(filter);
    if (suffix.isEmpty() || QFileInfo(path).fileName().endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + suffix;
}

FileChooser SaveDialog(QWidget* parent) {
    return [parent](const QString& caption, const QString& suggested, const QString& filters,
                    QString* chosenFilter) {
        QString start = suggested;
        for (;;) {
            QFileDialog dialog(parent, caption, start, filters);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // Added by the dialog to a name without any extension, before
            // it asks whether to replace a file.
            dialog.setDefaultSuffix(FilterSuffix(filters));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
            *chosenFilter = dialog.selectedNameFilter();
            const QString typed = dialog.selectedFiles().front();
            const QString written = WithSuffix(typed, *chosenFilter);
            // A name with a dot gets its extension here, after the dialog's
            // own question about the name as typed: asked again about the
            // file really written.
            if (written == typed || !QFile::exists(written)) return typed;
            const auto answer = QMessageBox::question(
                parent, caption,
                QStringLiteral("%1 existe déjà.\nLe remplacer ?").arg(QFileInfo(written).fileName()));
            if (answer == QMessageBox::Yes) return typed;
            start = typed;
        }
    };
}

}  // namespace vantrel::scope
