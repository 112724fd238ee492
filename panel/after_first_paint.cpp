#include "panel/after_first_paint.h"

#include <utility>

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vantrel::ui {
namespace {

// Watches the window for its first paint, then hands the work to the event
// loop (so that the paint completes first) and goes.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && work_) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, window_, std::exchange(work_, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    QWidget* const window_;
    std::function<void()> work_;
};

}  // namespace

void AfterFirstPaint(QWidget* window, std::function<void()> work) {
    new FirstPaintWatch(window, std::move(work));
}

}  // namespace vantrel::ui
