// What the window tests share: a card that records every access, a card
// that refuses every access, and a log of the error reports in place of
// the modal box.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "card/failures.h"
#include "card/port_backend.h"
#include "support/captured_output.h"
#include "support/recording_ports.h"
#include "panel/error_report.h"

namespace vantrel::test {

// The accesses as the trace writes them: "R16 0x252 0x0000".
inline QStringList Trace(const RecordingPorts& ports) {
    QStringList lines;
    for (const Access& access : ports.accesses) lines.append(QString::fromStdString(ToString(access)));
    return lines;
}

// A file the trace writes to, and its lines.
struct TraceFile {
    CapturedOutput output;
    std::FILE* const file = output.file();

    QStringList lines() const {
        return QString::fromStdString(output.text()).split(u'\n', Qt::SkipEmptyParts);
    }
};

inline QString NameOf(QWidget* widget) {
    return widget ? widget->objectName() : QStringLiteral("(rien)");
}

// Runs action once window is the active window (from inside its modal
// loop). A window that is not active within the deadline is closed instead,
// so that its modal loop ends and the test fails on what action did not do;
// the flag returned tells whether action ran.
inline std::shared_ptr<bool> WhenActive(QWidget* window, std::function<void()> action,
                                        std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    auto ran = std::make_shared<bool>(false);
    auto* poll = new QTimer(window);
    const QDeadlineTimer end(deadline);
    QObject::connect(poll, &QTimer::timeout, window, [poll, window, action, ran, end] {
        if (!window->isActiveWindow()) {
            if (!end.hasExpired()) return;
            qWarning("%s never became active: closed", qPrintable(window->objectName()));
            poll->stop();
            poll->deleteLater();
            if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->done(QDialog::Rejected);
            window->close();
            return;
        }
        poll->stop();
        poll->deleteLater();
        *ran = true;
        action();
    });
    poll->start(5);
    return ran;
}

// Runs action on the modal window that the code under test opens, once it
// is active; with the same deadline as WhenActive. The flag returned tells
// whether action ran.
inline std::shared_ptr<bool> WhenModalActive(std::function<void(QWidget*)> action,
                                             std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    auto ran = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer end(deadline);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, action, ran, end] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isActiveWindow()) {
            if (!end.hasExpired()) return;
            qWarning("no modal window became active");
            poll->stop();
            poll->deleteLater();
            if (modal) modal->close();
            return;
        }
        poll->stop();
        poll->deleteLater();
        *ran = true;
        action(modal);
    });
    poll->start(5);
    return ran;
}

// A process that may not touch the ports: every access fails.
class RefusingPorts final : public PortBackend {
public:
    int attempts = 0;
    void writeByte(Port, std::uint8_t) override { refuse(); }
    std::uint8_t readByte(Port) override { refuse(); }
    void writeWord(Port, std::uint16_t) override { refuse(); }
    std::uint16_t readWord(Port) override { refuse(); }

private:
    [[noreturn]] void refuse() {
        ++attempts;
        throw EPrivilege();
    }
};

struct Report {
    QString caption;
    QString text;
};

// Collects the reports while it lives.
class ReportLog {
public:
    ReportLog()
        : previous_(ui::SetReporter([this](const QString& caption, const QString& text) {
              reports.append({caption, text});
          })) {}
    ~ReportLog() { ui::SetReporter(previous_); }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    QStringList texts() const {
        QStringList all;
        for (const Report& report : reports) all.append(report.text);
        return all;
    }

    QList<Report> reports;

private:
    ui::Reporter previous_;
};

}  // namespace vantrel::test
