/*
 * Puts a view under test with doubles for the application, its monitors, the tray and the main
 * window. Commands reach the view through the forwarding window or straight from the test, and
 * what the view then asks for lands in the call log of the services or of one scripted monitor.
 * Tests read those logs and set plain public fields to choose the answers. Each log keeps its own
 * order, so the order between a monitor call and a services call is not recorded.
 */
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/monitor/monitor.h"
#include "app/shell/application_services.h"
#include "app/view/calvanex_view.h"
#include "sdk/core/sensor.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "tests/app/shell/settings_fixture.h"
#include "tests/platform/ui/fake_tray_shell.h"

// A machine whose sensors a test lists: (device, class, index) finds a sensor when the table
// has it. Fan control is recorded, and the control mode is a field the test sets.
class CScriptedMonitor : public CMonitor {
public:
    struct stSensor {
        int device;
        int classCode;
        int index;
    };
    // One recorded call. Arguments a call does not have are filled in, as Refresh does with -1 and
    // 0, and a control mode is kept as a float in value.
    struct stCall {
        std::string what;
        int device;
        int index;
        int classCode;
        float value;
    };

    explicit CScriptedMonitor(int type, const char* name = "Machine") : CMonitor(type, name) {}

    int GetDeviceCount() override { return deviceCount; }
    int GetDeviceName(int device, char* out) override {
        if (device < 0 || device >= deviceCount) {
            return 0;
        }
        // Six bytes are written with the terminator and the size of out is not passed, so the
        // caller's buffer must hold at least that many.
        std::strcpy(out, "Board");
        return 1;
    }
    int GetSensor(int device, int index, int classCode, int* id, char** name, char** unit, int* raw,
                  float* value, float*, float*) override {
        for (const stSensor& sensor : sensors) {
            // The id joins class and index in one word, so the fan duty output at index 1 gets
            // SENSOR_CLASS_FAN_PWM | 1. The name and unit pointers lead into this monitor and last
            // only as long as it does. The reading is 0 for every listed sensor, and the last two
            // outputs are left untouched.
            if (sensor.device == device && sensor.index == index && sensor.classCode == classCode) {
                *id = classCode | index;
                *name = m_name;
                *unit = m_unit;
                *raw = 0;
                *value = 0;
                return 1;
            }
        }
        return 0;
    }
    int SetControlValue(int device, int index, int classCode, float value) override {
        calls.push_back({"SetControlValue", device, index, classCode, value});
        return 1;
    }
    int GetControlMode(int, int, int, int* out) override {
        // A mode of 0 reports failure and leaves out as the caller had it.
        if (mode == 0) {
            return 0;
        }
        *out = mode;
        return 1;
    }
    int SetControlMode(int device, int index, int classCode, int newMode) override {
        calls.push_back({"SetControlMode", device, index, classCode, static_cast<float>(newMode)});
        // The new mode is what GetControlMode answers next, so a test can follow a switch through
        // both the log and the field. Setting 0 makes later reads fail.
        mode = newMode;
        return 1;
    }
    void Refresh() override { calls.push_back({"Refresh", -1, -1, -1, 0}); }

    int deviceCount = 1;
    // 0: the mode cannot be read.
    int mode = PWM_MODE_AUTO;
    std::vector<stSensor> sensors;
    std::vector<stCall> calls;

private:
    char m_name[8] = "Sensor";
    char m_unit[4] = "%";
};

// The application as far as the window asks: settings in a folder of the test's, monitors by
// list index, and a record of every operation the window asked for.
class CTestServices : public CApplicationServices {
public:
    explicit CTestServices(CCalvanexSettings* settings) : m_settings(settings) {}

    CCalvanexSettings* GetSettings() override { return m_settings; }
    char16_t* GetProgramFolder() override { return programFolder; }
    int LockApplication() override {
        // The attempt is logged even when lockAnswer makes it fail, so a count of "Lock" is the
        // number of tries and not of locks held.
        calls.push_back("Lock");
        return lockAnswer;
    }
    void UnlockApplication() override { calls.push_back("Unlock"); }
    CMonitor* FindMonitorByIndex(int index) override {
        // An index outside the list gives null, negative ones included; the cast keeps the
        // comparison signed, so -1 is not turned into a huge index.
        return index >= 0 && index < static_cast<int>(monitors.size()) ? monitors[index] : nullptr;
    }
    void ResetAllMinMax() override { calls.push_back("ResetAllMinMax"); }
    void ShutdownMonitoring() override { calls.push_back("ShutdownMonitoring"); }
    void InitMonitoring() override { calls.push_back("InitMonitoring"); }
    void StartUpdateThread() override { calls.push_back("StartUpdateThread"); }
    CTList<CMonitor>* GetMonitorList() override { return &monitorList; }
    void WriteMonitorLogs(CCalvanexView&, CMonitorTreeItemList&) override {
        calls.push_back("WriteMonitorLogs");
    }
    void RunExternalApplication() override { calls.push_back("RunExternalApplication"); }
    void SaveMonitoringData() override { calls.push_back("SaveMonitoringData"); }
    void SaveSMBusData() override { calls.push_back("SaveSMBusData"); }
    int GetConnectionCount() override { return connections; }
    int IsListening() override { return listening; }
    // Listening is kept as state and not logged; tests check the field.
    void StartListening() override { listening = 1; }
    void StopListening() override { listening = 0; }
    int DisconnectMonitor(CMonitor*) override {
        calls.push_back("DisconnectMonitor");
        return connected;
    }
    void AddRemoteMonitor(const char* name, uint32_t address) override {
        calls.push_back(std::string("AddRemoteMonitor ") + name + " " + std::to_string(address));
    }
    void OnSocketRead(uintptr_t socket) override {
        calls.push_back("OnSocketRead " + std::to_string(socket));
    }
    int AcceptConnection(uintptr_t, uint32_t* peer) override {
        *peer = acceptedPeer;
        // An acceptedPeer of 0 stands for a failed accept, though peer is still written.
        return acceptedPeer != 0 ? 1 : 0;
    }
    void AddConnection(uintptr_t socket) override {
        calls.push_back("AddConnection " + std::to_string(socket));
    }
    void CloseConnection(uintptr_t socket) override {
        calls.push_back("CloseConnection " + std::to_string(socket));
    }
    int AskYesNo(const char16_t*, const char16_t*) override {
        calls.push_back("AskYesNo");
        return answer;
    }
    void OpenWithShell(const char16_t* target) override {
        calls.push_back("OpenWithShell");
        opened.emplace_back(target);
    }

    int Count(const std::string& call) const {
        // Compares whole entries, so a call logged with arguments is counted only with them:
        // "AddConnection 7" matches, "AddConnection" alone does not.
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    // Not owned; the position in the vector is the list index that rows carry.
    std::vector<CMonitor*> monitors;
    // What the tree builder walks; it holds none of the monitors.
    CTList<CMonitor> monitorList;
    std::vector<std::string> calls;
    // What OpenWithShell was handed, in order.
    std::vector<std::u16string> opened;
    int lockAnswer = 1;
    int connections = 0;
    int listening = 0;
    int connected = 0;
    uint32_t acceptedPeer = 0;
    // Questions are declined unless a test sets another answer.
    int answer = IDNO;
    char16_t programFolder[SETTINGS_TEXT_SIZE] = {};

private:
    CCalvanexSettings* m_settings;
};

// The main window of a view test: passes the commands of the view's popups back to the view.
class CCommandForwarder : public CWnd {
public:
    CCalvanexView* view = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_COMMAND && view != nullptr) {
            // Only the low word, the command id, is passed on; the high word of wParam is dropped.
            view->OnCommand(static_cast<UINT>(LOWORD(wParam)));
        }
        return 0;
    }
};

// A view on a fake notification area, with a local machine (list index 0) that has a fan
// duty output (device 0, index 1) and a remote machine (index 1). Rows are added by hand, as
// the tree builders would add them.
class ViewTest : public testing::Test {
protected:
    void SetUp() override {
        // The shell, the main window and the monitors are in place before OnInitialUpdate runs, so
        // the view starts with all of them available.
        InstallTrayShell(&shell);
        AfxSetMainWnd(mainWindow.GetSafeHwnd());
        mainWindow.view = &view;
        local.sensors = {{0, SENSOR_CLASS_FAN_PWM, 1}, {0, SENSOR_CLASS_TEMPERATURE, 0}};
        remote.ipv4Address = 0x0100000A;
        services.monitors = {&local, &remote};
        view.OnInitialUpdate();
    }
    void TearDown() override {
        // The view is reset while the main window and the tray shell are still installed; both
        // global pointers are cleared afterwards, before the members they lead to are destroyed.
        view.ResetView();
        AfxSetMainWnd(nullptr);
        InstallTrayShell(nullptr);
    }

    // A row with its tree line: in the machine's row list, or a machine row.
    CTreeItem* AddRow(const char16_t* name, int monitor, int device, int sensor, int classWord,
                      uint32_t kind = ROW_KIND_SENSOR) {
        // A row with a sensor index is a CTreeItem2; machine and device rows pass -1 and get the
        // plain class.
        CTreeItem* row = sensor != -1 ? new CTreeItem2(name, monitor, device, sensor, classWord)
                                      : new CTreeItem(name, monitor, device, sensor, classWord, nullptr);
        // Replaces only the kind bits and keeps the other flags the constructor set. The default
        // kind is the sensor one, so callers adding a machine or device row pass their own.
        row->flags = (row->flags & ~ROW_KIND_MASK) | kind;
        row->treeItem = view.GetTreeCtrl().InsertItem(name, 0);
        // Both must be -1 for a machine row. A device row with device 0 and class word -1 goes on
        // to the machine's row list.
        if (device == -1 && classWord == -1) {
            // A reference to the builder's pointer, so a list created here is stored in the
            // builder.
            CTList<CTreeItem>*& monitorRows = view.GetBuilder().monitorRows;
            if (monitorRows == nullptr) {
                monitorRows = new CTList<CTreeItem>;
            }
            monitorRows->AddTail(row);
            return row;
        }
        CMonitorTreeItemList* list = view.FindRowList(monitor);
        if (list == nullptr) {
            CTList<CMonitorTreeItemList>*& rowLists = view.GetBuilder().rowLists;
            if (rowLists == nullptr) {
                rowLists = new CTList<CMonitorTreeItemList>;
            }
            list = new CMonitorTreeItemList(monitor);
            rowLists->AddTail(list);
        }
        list->rows->AddTail(row);
        return row;
    }

    // The class word equals the id that local's GetSensor gives for device 0, index 1, so the row
    // and the scripted sensor agree.
    CTreeItem* AddFanDutyRow() { return AddRow(u"Fan PWM", 0, 0, 1, SENSOR_CLASS_FAN_PWM | 1); }

    // Declaration order matters: settings needs folder, services needs settings and view needs
    // services. Destruction runs backwards, so the view goes first.
    FakeTrayShell shell;
    CCommandForwarder mainWindow;
    TempFolder folder;
    CTestSettings settings{folder};
    CTestServices services{&settings};
    CScriptedMonitor local{MONITOR_TYPE_LOCAL};
    CScriptedMonitor remote{MONITOR_TYPE_REMOTE, "Peer"};
    CCalvanexView view{services};
};
