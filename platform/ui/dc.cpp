#include "platform/ui/dc.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include "platform/ui/qt_convert.h"

namespace {

COLORREF FromQColor(const QColor& color) {
    return RGB(color.red(), color.green(), color.blue());
}

}  // namespace

COLORREF GetSysColor(int index) {
    QPalette palette = QApplication::palette();
    switch (index) {
        case COLOR_WINDOW:
            return FromQColor(palette.color(QPalette::Base));
        case COLOR_WINDOWTEXT:
            return FromQColor(palette.color(QPalette::Text));
        case COLOR_BTNFACE:
            return FromQColor(palette.color(QPalette::Button));
        default:
            return 0;
    }
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
    m_painter->fillRect(ToQRect(rect), ToQColor(color));
}

void CDC::DrawText(const std::u16string& text, RECT* rect, UINT format) {
    QString shown = ToQString(text.c_str());
    QFontMetrics metrics = m_painter->fontMetrics();
    if (format & DT_CALCRECT) {
        rect->right = rect->left + metrics.horizontalAdvance(shown);
        rect->bottom = rect->top + metrics.height();
        return;
    }
    QRect box = ToQRect(*rect);
    if (box.width() <= 0 || box.height() <= 0) {
        return;
    }
    // Measured as DT_CALCRECT measures, so a text fits the rectangle measured for it.
    if ((format & DT_END_ELLIPSIS) && metrics.horizontalAdvance(shown) > box.width()) {
        shown = metrics.elidedText(shown, Qt::ElideRight, box.width());
    }
    m_painter->save();
    m_painter->setClipRect(box);
    m_painter->setPen(ToQColor(m_textColor));
    m_painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    m_painter->restore();
}

void CDC::DrawFocusRect(const RECT& rect) {
    m_painter->save();
    QPen pen(ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(ToQRect(rect).adjusted(0, 0, -1, -1));
    m_painter->restore();
}

SIZE CDC::GetTextExtent(const std::u16string& text) const {
    QFontMetrics metrics = m_painter->fontMetrics();
    return SIZE{metrics.horizontalAdvance(ToQString(text.c_str())), metrics.height()};
}
