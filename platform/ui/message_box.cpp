#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ui/qt_convert.h"

int MessageBoxW(const char16_t* text, const char16_t* caption, UINT type) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    box.setIcon((type & MB_ICONWARNING) == MB_ICONWARNING ? QMessageBox::Warning : QMessageBox::NoIcon);
    if ((type & MB_TYPEMASK) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}
