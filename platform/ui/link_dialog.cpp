#include "platform/ui/link_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>
#include <functional>

#include "platform/ui/bitmap.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_convert.h"

namespace {

// A label that reports a left click, as a static control with SS_NOTIFY does.
class CClickableLabel : public QLabel {
public:
    CClickableLabel(QWidget* parent, std::function<void()> clicked)
        : QLabel(parent), m_clicked(std::move(clicked)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_clicked();
        }
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_clicked;
};

QPixmap MaskedPicture(const CBitmap& picture, const CBitmap* mask) {
    QImage image = ToQImage(picture).convertToFormat(QImage::Format_ARGB32);
    if (mask != nullptr) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (mask->GetPixel(x, y) == RGB(0xFF, 0xFF, 0xFF)) {
                    image.setPixel(x, y, qRgba(0, 0, 0, 0));
                }
            }
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

int CLinkDialog::Run(const stLinkDialogLayout& layout, ILinkDialogEvents& events) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(ToQString(layout.caption));
    auto* outer = new QVBoxLayout(&dialog);
    if (layout.picture != nullptr) {
        QLabel* picture = nullptr;
        if (layout.pictureLink >= 0) {
            picture = new CClickableLabel(&dialog,
                                          [&events, id = layout.pictureLink] { events.OnLinkClicked(id); });
            picture->setObjectName(QString("link%1").arg(layout.pictureLink));
        } else {
            picture = new QLabel(&dialog);
        }
        picture->setPixmap(MaskedPicture(*layout.picture, layout.mask));
        outer->addWidget(picture, 0, Qt::AlignLeft);
    }
    QFont bold = dialog.font();
    bold.setBold(true);
    QFont underlined = dialog.font();
    underlined.setUnderline(true);
    QPalette linkPalette = dialog.palette();
    linkPalette.setColor(QPalette::WindowText, ToQColor(layout.linkColor));
    auto* grid = new QGridLayout;
    int row = 0;
    for (const stLinkDialogLine& line : layout.lines) {
        auto* label = new QLabel(ToQString(line.label), &dialog);
        label->setFont(bold);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        if (line.text != nullptr) {
            grid->addWidget(new QLabel(ToQString(line.text), &dialog), row++, 1);
        }
        for (const stLinkDialogLink& link : line.links) {
            auto* shown = new CClickableLabel(&dialog, [&events, id = link.id] { events.OnLinkClicked(id); });
            shown->setObjectName(QString("link%1").arg(link.id));
            shown->setText(ToQString(link.text));
            shown->setFont(underlined);
            shown->setPalette(linkPalette);
            grid->addWidget(shown, row++, 1);
        }
        if (line.text == nullptr && line.links.empty()) {
            ++row;
        }
    }
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    outer->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
