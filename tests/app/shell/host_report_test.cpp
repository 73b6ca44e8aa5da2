#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

#include "app/monitor/local_monitor.h"
#include "app/shell/calvanex_app.h"
#include "app/shell/calvanex_doc.h"
#include "platform/hw/host/machine.h"
#include "platform/platform.h"
#include "platform/text/utf8.h"
#include "tests/temp_folder.h"

// This machine's own report, as Save Monitoring Data writes it: the application scans the real
// hardware through the host backend (root opens it) and the document writes the file.
namespace {

class CPathDialog : public ISaveFileDialog {
public:
    explicit CPathDialog(std::u16string path) : m_path(std::move(path)) {}
    int GetSaveFileName(const stSaveFileRequest&, std::u16string& path) override {
        path = m_path;
        return 1;
    }

private:
    std::u16string m_path;
};

// The first "model name" of /proc/cpuinfo: the brand string the report's processor part shows.
std::string KernelModelName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const size_t value = line.find(": ");
            return value == std::string::npos ? "" : line.substr(value + 2);
        }
    }
    return "";
}

TEST(HostReportTest, ThisMachinesReportHoldsItsSections) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the hardware needs root";
    }
    platform::hw::host::Machine host;
    platform::Platform selected(host);
    TempFolder folder;
    CCalvanexApp app;
    app.InitMonitoring();
    ASSERT_NE(app.GetLocalMonitor(), nullptr);
    ASSERT_NE(app.GetLocalMonitor()->GetCPUInterface(), nullptr)
        << "another copy held the SDK lock through the scan";
    const std::u16string path = platform::Utf16FromUtf8(folder.File("report.txt"));
    CPathDialog dialog(path);
    CCalvanexDoc doc(app, dialog);
    doc.OnFileSaveAs();
    app.ShutdownMonitoring();

    std::ifstream in(folder.File("report.txt"), std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    for (const char* line : {"Orvik Calvanex Report\r\n", "Binaries\r\n", "Calvanex version\t\t",
                             "Monitoring\r\n", "Processors\r\n"}) {
        const size_t found = report.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << report;
        at = found;
    }
    const std::string model = KernelModelName();
    if (!model.empty()) {
        EXPECT_NE(report.find(model), std::string::npos) << "the processor's brand string";
    }
}

}  // namespace
