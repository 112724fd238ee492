/*
 * Paints a framed area: the background comes from the widget's own palette, and paintEvent adds
 * the outer bevel, then the inner one inside the rect the first returns.
 */
#include "panel/panel.h"

#include <QPainter>
#include <QPalette>

namespace vantrel::ui {
namespace {

// Draws one bevel of the given width just inside rect and returns the rect
// inside it.
QRect DrawBevel(QPainter& painter, QRect rect, Bevel bevel, int width, const QPalette& palette) {
    // No bevel takes no room, so the next one starts at the same edge.
    if (bevel == Bevel::none) return rect;
    const QColor light = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor topLeft = bevel == Bevel::raised ? light : shadow;
    const QColor bottomRight = bevel == Bevel::raised ? shadow : light;
    // One ring per pixel of width: a 100x50 rect with width 2 comes back as 96x46, moved by (2,
    // 2).
    for (int i = 0; i < width; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    }
    return rect;
}

}  // namespace

Panel::Panel(QColor colour, Bevel outer, Bevel inner, int bevelWidth, QWidget* parent)
    : QWidget(parent), colour_(colour), outer_(outer), inner_(inner), bevelWidth_(bevelWidth) {
    QPalette own = palette();
    own.setColor(QPalette::Window, colour_);
    setPalette(own);
    // Qt fills the Window colour before paintEvent runs, so only the frame is drawn there.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect inside = DrawBevel(painter, rect(), outer_, bevelWidth_, palette());
    DrawBevel(painter, inside, inner_, bevelWidth_, palette());
}

}  // namespace vantrel::ui
