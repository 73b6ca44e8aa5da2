#include "platform/ui/shell_execute.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stands in for the desktop's browser and file manager: it is handed every address opened.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher() {
        for (const char* scheme : {"https", "file"}) {
            QDesktopServices::setUrlHandler(scheme, this, "Open");
        }
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"https", "file"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

TEST(ShellExecuteTest, OpensAddressesAndFoldersWithTheDesktopsProgram) {
    UrlCatcher desktop;

    EXPECT_GT(ShellExecuteW(u"open", u"https://orvik.example/faq"), 32);
    EXPECT_GT(ShellExecuteW(u"open", u"/home/user/.local/share/Orvik"), 32);

    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(desktop.opened[0], QUrl("https://orvik.example/faq"));
    EXPECT_EQ(desktop.opened[1], QUrl::fromLocalFile("/home/user/.local/share/Orvik"));
}

TEST(ShellExecuteTest, AnotherVerbOrNoTargetOpensNothing) {
    UrlCatcher desktop;

    EXPECT_EQ(ShellExecuteW(u"print", u"https://orvik.example/faq"), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecuteW(u"open", u""), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecuteW(u"open", nullptr), SE_ERR_NOASSOC);
    EXPECT_TRUE(desktop.opened.empty());
}

}  // namespace

#include "shell_execute_test.moc"
