/*
 * Swaps one retired font family, matched without regard to case, keeping other attributes.
 */
#include "view/controls/ControlFonts.h"

#include <QWidget>

bool ReplaceRetiredFontName(QWidget* w) {
    QFont f = w->font();
    if (f.family().toUpper() != "MS SANS SERIF") return false;
    f.setFamily("Microsoft Sans Serif");
    w->setFont(f);
    return true;
}
