/*
 * Sizes the font in pixels, so text keeps its height whatever the screen's dots per inch.
 */
#include "panel/fonts.h"

#include <QStringList>

namespace vantrel::ui {

QFont PanelFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(QStringList{QString::fromLatin1(panelFamily)});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setStretch(panelStretch);
    font.setBold(bold);
    return font;
}

}  // namespace vantrel::ui
