#include "platform/ui/ip_address_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "platform/ui/qt_convert.h"

namespace {

constexpr int FIELDS = 4;

}  // namespace

int CIpAddressDialog::Run(const char16_t* caption, const char16_t* confirm, uint32_t initial,
                          stIpAddressEntry& entry) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(ToQString(caption));
    auto* fieldsRow = new QHBoxLayout;
    std::array<QLineEdit*, FIELDS> fields{};
    for (int n = 0; n < FIELDS; ++n) {
        fields[n] = new QLineEdit(&dialog);
        fields[n]->setObjectName(QString("field%1").arg(n));
        fields[n]->setValidator(new QIntValidator(0, 255, fields[n]));
        fields[n]->setMaxLength(3);
        fields[n]->setAlignment(Qt::AlignCenter);
        if (initial != 0) {
            fields[n]->setText(QString::number((initial >> (8 * (FIELDS - 1 - n))) & 0xFF));
        }
        if (n > 0) {
            fieldsRow->addWidget(new QLabel(".", &dialog));
        }
        fieldsRow->addWidget(fields[n]);
    }
    // A value above 255 is refused where it was typed: the field falls back to 255 and the line
    // under the fields says why.
    auto* message = new QLabel(&dialog);
    message->setObjectName("message");
    message->setWordWrap(true);
    message->hide();
    const auto refuseOutOfRange = [message](QLineEdit* field) {
        if (field->text().isEmpty() || field->text().toUInt() <= 255) {
            return false;
        }
        message->setText(
            QString("%1 is not a valid entry. Please specify a value between 0 and 255.").arg(field->text()));
        message->show();
        field->setText("255");
        field->setFocus();
        field->selectAll();
        return true;
    };
    for (QLineEdit* field : fields) {
        QObject::connect(field, &QLineEdit::textEdited, &dialog,
                         [field, refuseOutOfRange] { refuseOutOfRange(field); });
    }
    for (int n = 0; n + 1 < FIELDS; ++n) {
        QLineEdit* next = fields[n + 1];
        QObject::connect(fields[n], &QLineEdit::textEdited, next,
                         [field = fields[n], next](const QString& text) {
                             if (text.endsWith('.')) {
                                 field->setText(text.chopped(1));
                             }
                             if (text.size() == 3 || text.endsWith('.')) {
                                 next->setFocus();
                                 next->selectAll();
                             }
                         });
    }
    auto* confirmButton = new QPushButton(ToQString(confirm), &dialog);
    confirmButton->setDefault(true);
    auto* cancelButton = new QPushButton("Cancel", &dialog);
    QObject::connect(confirmButton, &QPushButton::clicked, &dialog, [&dialog, &fields, refuseOutOfRange] {
        for (QLineEdit* field : fields) {
            if (refuseOutOfRange(field)) {
                return;
            }
        }
        dialog.accept();
    });
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(confirmButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(fieldsRow);
    layout->addWidget(message);
    layout->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return IDCANCEL;
    }
    entry = {0, true};
    for (int n = 0; n < FIELDS; ++n) {
        const uint32_t value = fields[n]->text().isEmpty() ? 0 : fields[n]->text().toUInt();
        // The confirm button let only 0..255 through; a wider value never reaches the next byte.
        entry.address = (entry.address << 8) | (value <= 255 ? value : 255);
        entry.blank = entry.blank && fields[n]->text().isEmpty();
    }
    return IDOK;
}
