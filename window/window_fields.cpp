/*
 * Gives the transfer commands text access to six of the form's line edits and a yes/no access to
 * its palette checkbox, with one Field-to-edit mapping in edit shared by text and setText.
 */
#include <QCheckBox>
#include <QLineEdit>

#include "main_window.h"

// The region fields and Use Palette as the transfer commands read them.

QLineEdit* WindowFields::edit(Field field) const {
    switch (field) {
        case PalX: return form_.pal_x;
        case PalY: return form_.pal_y;
        case ImgX: return form_.img_x;
        case ImgY: return form_.img_y;
        case ImgW: return form_.img_w;
        case ImgH: return form_.img_h;
    }
    // A value outside the six enumerators lands on img_h's edit.
    return form_.img_h;
}

std::string WindowFields::text(Field field) const {
    return edit(field)->text().toStdString();
}

void WindowFields::setText(Field field, const std::string& text) {
    edit(field)->setText(QString::fromStdString(text));
}

bool WindowFields::usePalette() const {
    return form_.ch_color->isChecked();
}

void WindowFields::setUsePalette(bool on) {
    form_.ch_color->setChecked(on);
}
