#include "platform/ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "tests/platform/ui/when_shown.h"

namespace {

TEST(MessageBoxTest, AYesNoWarningAnswersTheButtonChosenAndNoWhenClosed) {
    struct stCase {
        QMessageBox::StandardButton clicked;
        int answer;
    };
    for (const stCase& test : {stCase{QMessageBox::Yes, IDYES}, stCase{QMessageBox::No, IDNO},
                               stCase{QMessageBox::NoButton, IDNO}}) {
        WhenShown<QMessageBox>([&test](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), "Calvanex Warning");
            EXPECT_EQ(box.text(), "Proceed ?");
            EXPECT_EQ(box.icon(), QMessageBox::Warning);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            if (test.clicked == QMessageBox::NoButton) {
                box.reject();
            } else {
                box.button(test.clicked)->click();
            }
        });
        EXPECT_EQ(MessageBoxW(u"Proceed ?", u"Calvanex Warning", MB_YESNO | MB_ICONWARNING), test.answer);
    }
}

TEST(MessageBoxTest, APlainMessageHasOnlyOk) {
    WhenShown<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBoxW(u"Done", u"Calvanex", MB_OK), IDOK);
}

}  // namespace
