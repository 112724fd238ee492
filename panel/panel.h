// A panel: a plain coloured area framed by an outer and an inner bevel.
#pragma once

#include <QColor>
#include <QWidget>

namespace vantrel::ui {

enum class Bevel { none, raised, lowered };

class Panel final : public QWidget {
    Q_OBJECT

public:
    Panel(QColor colour, Bevel outer, Bevel inner, int bevelWidth, QWidget* parent);

    QColor colour() const { return colour_; }
    Bevel outerBevel() const { return outer_; }
    Bevel innerBevel() const { return inner_; }
    int bevelWidth() const { return bevelWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    Bevel outer_;
    Bevel inner_;
    int bevelWidth_;
};

}  // namespace vantrel::ui
