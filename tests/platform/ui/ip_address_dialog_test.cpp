#include "platform/ui/ip_address_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QValidator>
#include <gtest/gtest.h>

#include "tests/platform/ui/when_shown.h"

namespace {

QLineEdit* Field(QDialog& dialog, int n) {
    return dialog.findChild<QLineEdit*>(QString("field%1").arg(n));
}

TEST(IpAddressDialogTest, ShowsTheInitialAddressAndReadsTheFieldsBackFirstHighest) {
    WhenShown<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Connect to IP");
        EXPECT_EQ(Field(dialog, 0)->text(), "10");
        EXPECT_EQ(Field(dialog, 3)->text(), "7");
        Field(dialog, 3)->setText("200");
        FindButton(dialog, "Connect")->click();
    });
    CIpAddressDialog dialog;
    stIpAddressEntry entry{0, true};
    EXPECT_EQ(dialog.Run(u"Connect to IP", u"Connect", 0x0A000007, entry), IDOK);
    EXPECT_EQ(entry.address, 0x0A0000C8u);
    EXPECT_FALSE(entry.blank);
}

TEST(IpAddressDialogTest, NoAddressStartsBlankAndAFieldRefusesMoreThan255) {
    WhenShown<QDialog>([](QDialog& dialog) {
        for (int n = 0; n < 4; ++n) {
            EXPECT_TRUE(Field(dialog, n)->text().isEmpty());
        }
        int position = 0;
        QString text = "256";
        EXPECT_NE(Field(dialog, 0)->validator()->validate(text, position), QValidator::Acceptable);
        text = "a";
        EXPECT_EQ(Field(dialog, 0)->validator()->validate(text, position), QValidator::Invalid);
        FindButton(dialog, "Connect")->click();
    });
    CIpAddressDialog dialog;
    stIpAddressEntry entry{1, false};
    EXPECT_EQ(dialog.Run(u"Connect to IP", u"Connect", 0, entry), IDOK);
    EXPECT_TRUE(entry.blank);
    EXPECT_EQ(entry.address, 0u);
}

TEST(IpAddressDialogTest, ANumberAbove255IsRefusedAtItsFieldWithAMessageAndConnectsNothing) {
    WhenShown<QDialog>([](QDialog& dialog) {
        auto* message = dialog.findChild<QLabel*>("message");
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isHidden());
        Field(dialog, 0)->setText("10");
        Field(dialog, 1)->setText("300");
        FindButton(dialog, "Connect")->click();
        EXPECT_TRUE(dialog.isVisible()) << "the confirm button does not close on a refused value";
        EXPECT_EQ(Field(dialog, 1)->text(), "255");
        EXPECT_FALSE(message->isHidden());
        EXPECT_EQ(message->text(), "300 is not a valid entry. Please specify a value between 0 and 255.");
        QTest::keyClicks(Field(dialog, 2), "999");
        EXPECT_EQ(Field(dialog, 2)->text(), "255") << "refused as it is typed";
        EXPECT_TRUE(message->text().startsWith("999 "));
        dialog.adjustSize();
        EXPECT_TRUE(dialog.grab().save(CALVANEX_TEST_OUTPUT_DIR "/connect_to_ip_refused.png"));
        FindButton(dialog, "Cancel")->click();
    });
    CIpAddressDialog dialog;
    stIpAddressEntry entry{5, false};
    EXPECT_EQ(dialog.Run(u"Connect to IP", u"Connect", 0, entry), IDCANCEL);
    EXPECT_EQ(entry.address, 5u) << "nothing changed";
}

TEST(IpAddressDialogTest, CancelAndClosingAnswerCancelAndLeaveTheEntry) {
    for (bool viaButton : {true, false}) {
        WhenShown<QDialog>([viaButton](QDialog& dialog) {
            Field(dialog, 0)->setText("1");
            if (viaButton) {
                FindButton(dialog, "Cancel")->click();
            } else {
                dialog.reject();
            }
        });
        CIpAddressDialog dialog;
        stIpAddressEntry entry{5, false};
        EXPECT_EQ(dialog.Run(u"Connect to IP", u"Connect", 0, entry), IDCANCEL);
        EXPECT_EQ(entry.address, 5u);
    }
}

}  // namespace
