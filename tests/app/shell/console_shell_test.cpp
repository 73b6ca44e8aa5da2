#include "app/shell/console_shell.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "app/monitor/monitor.h"

namespace {

// A machine with two devices of which only the first has sensors.
class CTwoDeviceMonitor : public CMonitor {
public:
    CTwoDeviceMonitor() : CMonitor(MONITOR_TYPE_LOCAL, "DESK\xC9") { ipv4Address = 0x0502A8C0; }
    int GetDeviceCount() override { return 2; }
    int GetDeviceName(int device, char* out) override {
        std::snprintf(out, MONITOR_DEVICE_NAME_SIZE, "%s", device == 0 ? "Mainboard" : "Drive (S1)");
        return 1;
    }
    int GetSensorCount(int device, int) override { return device == 0 ? 3 : 0; }
};

std::string Printed(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST(ConsoleShell, PrintsTheProgressTextsAndThenTheMonitorsWithTheirDevices) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    CConsoleShell console(out);
    EXPECT_EQ(console.Open(), 1);
    console.SetProgress(4, "Initialization");
    console.SetProgress(9, nullptr);
    console.SetProgress(31, "PCI");
    CTwoDeviceMonitor monitor;
    CTList<CMonitor> monitors;
    monitors.AddTail(&monitor);
    console.PrintMonitors(&monitors);
    EXPECT_EQ(Printed(out),
              "[  4%] Initialization\n"
              "[ 31%] PCI\n"
              "DESK\xC3\x89 (192.168.2.5)\n"
              "  Mainboard: 3 sensors\n"
              "  Drive (S1): 0 sensors\n");
    std::fclose(out);
}

TEST(ConsoleShell, SaysWhyTheProgramDoesNotStartOnTheErrorStream) {
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(errors, nullptr);
    CConsoleShell console(out, errors);
    console.ReportStartFailure(u"Calvanex is already running.");
    EXPECT_EQ(Printed(errors), "Calvanex is already running.\n");
    EXPECT_EQ(Printed(out), "");
    std::fclose(out);
    std::fclose(errors);
}

}  // namespace
