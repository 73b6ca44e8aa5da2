#include "platform/ui/memory_dc.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/qt_convert.h"

namespace {

constexpr UINT TA_HORIZONTAL_MASK = TA_CENTER;
constexpr UINT TA_VERTICAL_MASK = TA_BASELINE;

int RowBytes(int width) {
    return (3 * width + 3) & ~3;
}

}  // namespace

struct CMemoryDC::stSurface {
    stSurface(int width, int height) : image(width, height, QImage::Format_RGB32) {
        image.fill(Qt::black);
        if (!image.isNull()) {
            painter.begin(&image);
        }
        header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                  width,
                                  height,
                                  1,
                                  24,
                                  BI_RGB,
                                  static_cast<uint32_t>(RowBytes(width)) * static_cast<uint32_t>(height),
                                  0,
                                  0,
                                  0,
                                  0};
        bits.assign(header.biSizeImage, 0);
    }

    QImage image;
    QPainter painter;
    BITMAPINFOHEADER header;
    std::vector<uint8_t> bits;
    QPoint position;
    QFont font;
    int escapement = 0;
    COLORREF textColor = 0;
    COLORREF backgroundColor = RGB(0xFF, 0xFF, 0xFF);
    UINT textAlign = TA_LEFT | TA_TOP;
};

CMemoryDC::CMemoryDC(int width, int height)
    : m_surface(std::make_unique<stSurface>(std::max(width, 0), std::max(height, 0))) {}

CMemoryDC::~CMemoryDC() = default;

int CMemoryDC::GetWidth() const {
    return m_surface->header.biWidth;
}

int CMemoryDC::GetHeight() const {
    return m_surface->header.biHeight;
}

const BITMAPINFOHEADER& CMemoryDC::GetInfoHeader() const {
    return m_surface->header;
}

const uint8_t* CMemoryDC::GetBits() {
    const int width = GetWidth();
    const int height = GetHeight();
    const int stride = RowBytes(width);
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(m_surface->image.constScanLine(y));
        uint8_t* target = m_surface->bits.data() + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            target[3 * x] = static_cast<uint8_t>(qBlue(source[x]));
            target[3 * x + 1] = static_cast<uint8_t>(qGreen(source[x]));
            target[3 * x + 2] = static_cast<uint8_t>(qRed(source[x]));
        }
    }
    return m_surface->bits.data();
}

COLORREF CMemoryDC::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) {
        return CLR_INVALID;
    }
    const QRgb pixel = m_surface->image.pixel(x, y);
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

void CMemoryDC::FillSolidRect(const RECT& rect, COLORREF color) {
    if (m_surface->painter.isActive()) {
        m_surface->painter.fillRect(ToQRect(rect), ToQColor(color));
    }
}

void CMemoryDC::SelectPen(int style, int width, COLORREF color) {
    QPen pen(ToQColor(color));
    pen.setWidth(std::max(width, 1));
    if (width > 1) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    } else {
        pen.setCapStyle(Qt::FlatCap);
    }
    switch (style) {
        case PS_DASH:
            pen.setStyle(Qt::DashLine);
            break;
        case PS_ALTERNATE:
            pen.setWidth(1);
            pen.setDashPattern({1.0, 1.0});
            break;
        default:
            pen.setStyle(Qt::SolidLine);
            break;
    }
    if (m_surface->painter.isActive()) {
        m_surface->painter.setPen(pen);
        m_surface->painter.setBrush(Qt::NoBrush);
    }
}

void CMemoryDC::MoveTo(int x, int y) {
    m_surface->position = QPoint(x, y);
}

void CMemoryDC::LineTo(int x, int y) {
    const QPoint end(x, y);
    if (m_surface->painter.isActive()) {
        m_surface->painter.drawLine(m_surface->position, end);
    }
    m_surface->position = end;
}

void CMemoryDC::Polyline(const POINT* points, int count) {
    if (points == nullptr || count < 2 || !m_surface->painter.isActive()) {
        return;
    }
    std::vector<QPoint> line;
    line.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        line.emplace_back(points[i].x, points[i].y);
    }
    m_surface->painter.drawPolyline(line.data(), count);
}

void CMemoryDC::FrameRectangle(int left, int top, int right, int bottom) {
    if (right - left < 1 || bottom - top < 1 || !m_surface->painter.isActive()) {
        return;
    }
    m_surface->painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void CMemoryDC::SelectFont(const CFont& font, int escapement) {
    m_surface->font = ToQFont(font);
    m_surface->escapement = escapement;
}

void CMemoryDC::SetTextColor(COLORREF color) {
    m_surface->textColor = color;
}

void CMemoryDC::SetBkColor(COLORREF color) {
    m_surface->backgroundColor = color;
}

void CMemoryDC::SetTextAlign(UINT align) {
    m_surface->textAlign = align;
}

void CMemoryDC::TextOut(int x, int y, const char16_t* text) {
    QPainter& painter = m_surface->painter;
    if (text == nullptr || text[0] == 0 || !painter.isActive()) {
        return;
    }
    const QString shown = ToQString(text);
    const QFontMetrics metrics(m_surface->font);
    const int width = metrics.horizontalAdvance(shown);
    int left = 0;
    switch (m_surface->textAlign & TA_HORIZONTAL_MASK) {
        case TA_RIGHT:
            left = -width;
            break;
        case TA_CENTER:
            left = -width / 2;
            break;
        default:
            break;
    }
    int top = 0;
    switch (m_surface->textAlign & TA_VERTICAL_MASK) {
        case TA_BOTTOM:
            top = -metrics.height();
            break;
        case TA_BASELINE:
            top = -metrics.ascent();
            break;
        default:
            break;
    }
    painter.save();
    painter.translate(x, y);
    painter.rotate(-m_surface->escapement / 10.0);
    painter.fillRect(QRect(left, top, width, metrics.height()), ToQColor(m_surface->backgroundColor));
    painter.setFont(m_surface->font);
    painter.setPen(ToQColor(m_surface->textColor));
    painter.drawText(QPoint(left, top + metrics.ascent()), shown);
    painter.restore();
}

void CMemoryDC::SelectClipRect(const RECT* rect) {
    if (!m_surface->painter.isActive()) {
        return;
    }
    if (rect == nullptr) {
        m_surface->painter.setClipping(false);
    } else {
        m_surface->painter.setClipRect(ToQRect(*rect));
    }
}
