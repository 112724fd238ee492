#include "panel/error_report.h"

#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "panel/executable_path.h"

namespace vantrel::ui {
namespace {

void ShowMessageBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

Reporter& CurrentReporter() {
    static Reporter reporter;
    return reporter;
}

void Present(const QString& message) {
    const QString caption = ProgramTitle(ExecutablePath());
    const QString text = ReportText(message);
    if (const Reporter& reporter = CurrentReporter()) {
        reporter(caption, text);
    } else {
        ShowMessageBox(caption, text);
    }
}

// Shows the reports one after the other; then the window they came from
// gets the focus back, on the control that held it, even where no window
// manager hands it back.
void PresentAll(const QStringList& messages) {
    if (messages.isEmpty()) return;
    const QPointer<QWidget> active = QApplication::activeWindow();
    for (const QString& message : messages) Present(message);
    if (active && active->isVisible()) active->activateWindow();
}

// Reports held back until the mouse button that moved the focus is up.
class HeldReports final : public QObject {
public:
    // The instance, created with the application object that owns it.
    static HeldReports* instance() {
        static QPointer<HeldReports> held;
        if (!held && QCoreApplication::instance()) {
            held = new HeldReports(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(held);
        }
        return held;
    }

    void hold(const QString& message) { messages_.append(message); }

    QStringList takeAll() { return std::exchange(messages_, {}); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && !messages_.isEmpty()) {
            // After the release has been delivered, and so after the click.
            QTimer::singleShot(0, this, [this] { PresentAll(takeAll()); });
        }
        return false;
    }

private:
    explicit HeldReports(QObject* parent) : QObject(parent) {}

    QStringList messages_;
};

}  // namespace

QString ProgramTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype stop = name.indexOf(u'.');
    if (stop >= 0) name.truncate(stop);
    if (name.isEmpty()) return name;
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString ReportText(const QString& message) {
    // Compared as code points: a surrogate sorts after the full stop, as
    // the character it stands for does.
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

Reporter SetReporter(Reporter reporter) {
    return std::exchange(CurrentReporter(), std::move(reporter));
}

void ReportFailure(const QString& message) {
    QStringList messages;
    if (HeldReports* held = HeldReports::instance()) messages = held->takeAll();
    messages.append(message);
    PresentAll(messages);
}

void ReportFailureAfterClick(const QString& message) {
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        ReportFailure(message);
        return;
    }
    HeldReports::instance()->hold(message);
}

QString CurrentFailureMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erreur inconnue");
    }
}

}  // namespace vantrel::ui
