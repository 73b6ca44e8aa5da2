/*
 * Opens the About box and drives it from inside: a callback is left with WhenShown first, because
 * DoModal returns only after the dialog is closed, and its result tells which way that happened.
 * The last two tests check the logo's mask and a link object without a dialog. Where opened
 * addresses matter, a UrlCatcher is set up before the clicks and its list is read after them.
 */
#include "app/shell/about_dlg.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_execute.h"
#include "tests/platform/ui/when_shown.h"

namespace {

// Stands in for the desktop's browser: it is handed every address opened.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher() {
        for (const char* scheme : {"https", "http", "file"}) {
            // Qt finds the handler by its name at run time, so "Open" must match a slot of this
            // class, and Q_OBJECT and the moc include at the end are needed for it.
            QDesktopServices::setUrlHandler(scheme, this, "Open");
        }
    }
    ~UrlCatcher() override {
        // The handlers are global to the process; left in place they would point to a destroyed
        // object in the next test.
        for (const char* scheme : {"https", "http", "file"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

QLabel* Link(QDialog& dialog, int id) {
    return dialog.findChild<QLabel*>(QString("link%1").arg(id));
}

// The text beside a bold label.
QString TextAfter(QDialog& dialog, const QString& label) {
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    // Beside means next in the order of findChildren. The last label has nothing after it, so the
    // loop stops one short.
    for (int n = 0; n + 1 < labels.size(); ++n) {
        if (labels[n]->text() == label) {
            return labels[n + 1]->text();
        }
    }
    // A text instead of an empty string, since an empty one is what the test without a version
    // expects and would hide a missing label.
    return "(no label " + label + ")";
}

TEST(AboutDlgTest, ShowsTheLogoTheVersionAndTheProductsLinks) {
    UrlCatcher desktop;
    const int version[4] = {1, 3, 5, 0};
    WhenShown<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "About Orvik Calvanex");
        // Just the first and last numbers are set off by a point: 1, 3, 5, 0 reads 1.35.0, not
        // 1.3.5.0.
        EXPECT_EQ(TextAfter(dialog, "Version"), "1.35.0");
        const std::pair<int, const char*> links[] = {{1017, "Product Web Page"},
                                                     {1019, "Support and TroubleShooting"},
                                                     {1020, "Get the add-on for Android"}};
        for (const auto& [id, text] : links) {
            QLabel* link = Link(dialog, id);
            ASSERT_NE(link, nullptr) << id;
            EXPECT_EQ(link->text(), text);
            EXPECT_TRUE(link->font().underline());
            // A COLORREF keeps blue in its high byte and red in its low one, so 0xEE0000 is blue
            // 0xEE.
            EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 0xEE)) << "COLORREF 0xEE0000";
            EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
            QTest::mouseClick(link, Qt::LeftButton);
        }
        QLabel* logo = Link(dialog, 1032);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->pixmap().size(), QSize(243, 50));
        EXPECT_TRUE(logo->pixmap().toImage().hasAlphaChannel());
        EXPECT_EQ(logo->pixmap().toImage().pixelColor(0, 0).alpha(), 0) << "the ground shows through";
        QTest::mouseClick(logo, Qt::LeftButton);
        dialog.adjustSize();
        EXPECT_TRUE(dialog.grab().save(CALVANEX_TEST_OUTPUT_DIR "/about_box.png"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    CLinkDialog dialog;
    EXPECT_EQ(CAboutDlg(dialog, version).DoModal(), IDOK);
    EXPECT_TRUE(desktop.opened.empty()) << "the product publishes no addresses";
}

TEST(AboutDlgTest, WithoutAVersionTheVersionStaysEmpty) {
    // A first number of -1 means no version; the zeros after it must not be shown.
    const int version[4] = {-1, 0, 0, 0};
    WhenShown<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(TextAfter(dialog, "Version"), "");
        dialog.reject();
    });
    CLinkDialog dialog;
    EXPECT_EQ(CAboutDlg(dialog, version).DoModal(), IDCANCEL);
}

TEST(AboutDlgTest, TheMaskClearsThePixelsOfTheTopLeftColourAndBlackensThemInThePicture) {
    CBitmap picture(3, 2);
    picture.Fill(RGB(0xFF, 0xFF, 0xFF));
    picture.SetPixel(1, 0, RGB(0x10, 0x20, 0x30));
    picture.SetPixel(2, 1, RGB(0, 0, 0));
    // MakeMask also writes to its argument, so the picture is checked after the call too: white at
    // (0, 0) sets the colour, turns white in the mask and becomes 0 in the picture.
    const CBitmap mask = CAboutDlg::MakeMask(picture);
    const COLORREF white = RGB(0xFF, 0xFF, 0xFF);
    EXPECT_EQ(mask.GetPixel(0, 0), white);
    EXPECT_EQ(mask.GetPixel(1, 0), 0u);
    EXPECT_EQ(mask.GetPixel(2, 1), 0u) << "a black pixel of the picture stays shown";
    EXPECT_EQ(mask.GetPixel(0, 1), white);
    EXPECT_EQ(picture.GetPixel(0, 0), 0u);
    EXPECT_EQ(picture.GetPixel(1, 0), RGB(0x10, 0x20, 0x30));
    const CBitmap logo = CAboutDlg::DrawLogo();
    EXPECT_EQ(logo.GetWidth(), 243);
    EXPECT_EQ(logo.GetHeight(), 50);
}

TEST(HyperLinkTest, KeepsAtMost511CharactersAndHandsItsAddressToTheDesktop) {
    UrlCatcher desktop;
    CHyperLink link(1017);
    EXPECT_EQ(link.GetURL()[0], 0);
    EXPECT_EQ(link.GetColor(), 0xEE0000u);
    // 18 characters and 600 letters make 618, so the last 107 are cut.
    const std::u16string longer = u"https://host.test/" + std::u16string(600, u'a');
    link.SetURL(longer.c_str());
    EXPECT_EQ(std::u16string(link.GetURL()), longer.substr(0, 511));
    link.SetURL(u"https://host.test/page#install");
    link.OnClicked();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl("https://host.test/page#install"));
    // Null is accepted and leaves nothing to open: GotoURL answers with an error and the catcher's
    // count stays at 1.
    link.SetURL(nullptr);
    EXPECT_EQ(CHyperLink::GotoURL(link.GetURL()), SE_ERR_NOASSOC);
    EXPECT_EQ(desktop.opened.size(), 1u);
}

}  // namespace

#include "about_dlg_test.moc"
