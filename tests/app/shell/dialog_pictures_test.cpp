// Each dialog over its real window, filled as a user would, pictured, then confirmed: what the
// confirmation does is the dialog's own test's matter; here it only has to arrive.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>

#include "app/shell/dialog_custom_logs.h"
#include "app/shell/dialog_enum_network.h"
#include "app/shell/dialog_ip_connection.h"
#include "app/shell/dialog_options.h"
#include "app/shell/dialog_select_ip.h"
#include "app/shell/wait_dialog.h"
#include "platform/ui/form_dialog.h"
#include "platform/ui/ip_address_dialog.h"
#include "platform/ui/list_dialog.h"
#include "platform/ui/paths_dialog.h"
#include "platform/ui/progress_window.h"
#include "tests/app/shell/fake_remote_connections.h"
#include "tests/app/shell/settings_fixture.h"
#include "tests/platform/ui/when_shown.h"
#include "tests/temp_folder.h"

namespace {

void SavePicture(QDialog& dialog, const char* name) {
    dialog.adjustSize();
    const std::string path = std::string(CALVANEX_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path))) << path;
}

bool Busy() {
    return QGuiApplication::overrideCursor() != nullptr &&
           QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Looking the network up and connecting take time: both run under the busy cursor.
class CTwoMachines : public INetworkEnumerator {
public:
    std::vector<std::string> GetWorkstationNames() override {
        busy = Busy();
        return {"alpha", "multi"};
    }
    bool busy = false;
};

class CBusyConnections : public CFakeRemoteConnections {
public:
    void Connect(uint32_t ipv4) override {
        busy = Busy();
        CFakeRemoteConnections::Connect(ipv4);
    }
    bool busy = false;
};

std::vector<uint32_t> Resolve(const char* name) {
    return std::string(name) == "alpha" ? std::vector<uint32_t>{0x0201A8C0}
                                        : std::vector<uint32_t>{0x0100000A, 0x0200000A};
}

class CNoOpenDialog : public IOpenFileDialog {
public:
    int GetOpenFileName(const stOpenFileRequest&, std::u16string&) override { return 0; }
};

TEST(DialogPicturesTest, ConnectToIP) {
    WhenShown<QDialog>([](QDialog& dialog) {
        const char* octets[] = {"192", "168", "1", "5"};
        for (int n = 0; n < 4; ++n) {
            dialog.findChild<QLineEdit*>(QString("field%1").arg(n))->setText(octets[n]);
        }
        SavePicture(dialog, "connect_to_ip.png");
        FindButton(dialog, "Connect")->click();
    });
    CIpAddressDialog window;
    CBusyConnections connections;
    uint32_t last = 0;
    EXPECT_EQ(CDialogIPConnection(window, connections, last).DoModal(), IDOK);
    EXPECT_EQ(connections.connected, std::vector<uint32_t>{0x0501A8C0});
    EXPECT_TRUE(connections.busy);
    EXPECT_FALSE(Busy()) << "the busy cursor ends with the dialog";
}

TEST(DialogPicturesTest, NetworkEnumeration) {
    WhenShown<QDialog>([](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(1), "Multiple IPs");
        list->topLevelItem(0)->setSelected(true);
        SavePicture(dialog, "network_enumeration.png");
        FindButton(dialog, "Connect")->click();
    });
    CListDialog window;
    CTwoMachines network;
    CFakeRemoteConnections connections;
    EXPECT_EQ(CDialogEnumNetwork(window, network, &Resolve, connections).DoModal(), IDOK);
    EXPECT_EQ(connections.connected, std::vector<uint32_t>{0x0201A8C0});
    EXPECT_TRUE(network.busy);
    EXPECT_FALSE(Busy());
}

TEST(DialogPicturesTest, SelectIP) {
    WhenShown<QDialog>([](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>();
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "192.168.1.2");
        list->topLevelItem(0)->setSelected(false);
        list->topLevelItem(2)->setSelected(true);
        SavePicture(dialog, "select_ip.png");
        FindButton(dialog, "OK")->click();
    });
    CListDialog window;
    EXPECT_EQ(CDialogSelectIP(window).SelectAddress({0x0201A8C0, 0x0301A8C0, 0x0100000A}), 2);
}

TEST(DialogPicturesTest, CustomizedLogs) {
    WhenShown<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Cutomized Logs");
        dialog.findChild<QLineEdit*>("path0")->setText("/usr/bin/stress");
        dialog.findChild<QLineEdit*>("path1")->setText("/srv/logs/stress");
        SavePicture(dialog, "customized_logs.png");
        FindButton(dialog, "Run")->click();
    });
    CPathsDialog window;
    CNoOpenDialog open;
    char16_t application[SETTINGS_TEXT_SIZE] = {};
    char16_t logs[SETTINGS_TEXT_SIZE] = {};
    EXPECT_EQ(CDialogCustomLogs(window, open, u"/opt/calvanex", application, logs, nullptr).DoModal(), IDOK);
    EXPECT_EQ(std::u16string(application), u"/usr/bin/stress");
    EXPECT_EQ(std::u16string(logs), u"/srv/logs/stress");
}

TEST(DialogPicturesTest, Options) {
    TempFolder folder;
    CTestSettings settings{folder};
    WhenShown<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Options");
        SavePicture(dialog, "options.png");
        dialog.reject();
    });
    CFormDialog window;
    EXPECT_EQ(CDialogOptions(window, settings).DoModal(), IDCANCEL);
}

TEST(DialogPicturesTest, WaitDialog) {
    CProgressWindow window;
    const int version[4] = {1, 3, 5, 0};
    CWaitDialog wait(window, version);
    ASSERT_EQ(wait.Open(), 1);
    wait.SetProgress(45, "Processors");
    QWidget* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->findChild<QProgressBar*>() != nullptr) {
            shown = widget;
        }
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->findChild<QProgressBar*>()->value(), 45);
    EXPECT_TRUE(shown->grab().save(CALVANEX_TEST_OUTPUT_DIR "/wait_dialog.png"));
    wait.Close();
}

}  // namespace
