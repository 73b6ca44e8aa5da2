#include "app/view/calvanex_view.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/shell/command_ids.h"
#include "app/shell/menus.h"
#include "platform/text/utf8.h"
#include "tests/app/view/window_fixture.h"
#include "tests/platform/ui/popup_spy.h"

namespace {

void CopyNameForTest(CTreeItem* row, std::u16string_view name) {
    name.copy(row->name, name.size());
    row->name[name.size()] = 0;
}

std::vector<std::u16string> FileLines(const TempFolder& folder) {
    return LinesOf(TextOfUtf16File(folder.ReadBytes("clvxw.ini")));
}

TEST_F(ViewTest, FirstStartHasFourColumnsAndOnlyTheApplicationIcon) {
    ASSERT_EQ(view.GetHeaderCtrl().GetItemCount(), 4);
    const int widths[] = {200, 87, 87, 87};
    for (int column = 0; column < 4; ++column) {
        int width = 0;
        view.GetHeaderCtrl().GetItemWidth(column, &width);
        EXPECT_EQ(width, widths[column]) << column;
    }
    EXPECT_EQ(view.GetColumnWidth(0), 200);

    view.BuildView();

    ASSERT_NE(view.GetBuilder().trayIcons, nullptr);
    EXPECT_EQ(view.GetBuilder().trayIcons->GetCount(), 1);
    ASSERT_NE(view.FindTrayIcon(APPLICATION_ICON_ID), nullptr);
    EXPECT_EQ(std::u16string(view.FindTrayIcon(APPLICATION_ICON_ID)->GetTip()), u"Orvik Calvanex");
    EXPECT_EQ(shell.shown.size(), 0u);
    // The builder's tick made the row lists.
    EXPECT_NE(view.GetBuilder().monitorRows, nullptr);
}

TEST_F(ViewTest, TheDutyMenuHasTwentyOneStepsOfFive) {
    CMenu& menu = view.GetPwmMenu();

    ASSERT_EQ(menu.GetMenuItemCount(), 21);
    EXPECT_EQ(menu.GetMenuItemID(0), 4096u);
    EXPECT_EQ(menu.GetMenuString(0, MF_BYPOSITION), u"0 %");
    EXPECT_EQ(menu.GetMenuString(7, MF_BYPOSITION), u"35 %");
    EXPECT_EQ(menu.GetMenuItemID(20), 4116u);
    EXPECT_EQ(menu.GetMenuString(20, MF_BYPOSITION), u"100 %");
}

TEST_F(ViewTest, DutyStepsStopAtZeroAndAHundred) {
    struct stCase {
        float start;
        int value;
        int relative;
        float expected;
    };
    const stCase cases[] = {
        {100.0f, 1, 1, 100.0f},  {0.0f, -1, 1, 0.0f},   {-1.0f, -1, 1, 0.0f},  {-1.0f, 1, 1, 0.0f},
        {50.0f, 1, 1, 51.0f},    {99.7f, 1, 1, 100.0f}, {45.9f, -1, 1, 44.0f}, {30.0f, 35, 0, 35.0f},
        {30.0f, 140, 0, 100.0f}, {30.0f, -5, 0, 0.0f},
    };
    CTreeItem* row = AddFanDutyRow();
    for (const stCase& test : cases) {
        row->pwmValue = test.start;
        view.ChangePWMValue(row->treeItem, test.value, test.relative);
        EXPECT_EQ(row->pwmValue, test.expected) << test.start << " " << test.value;
    }
    EXPECT_TRUE(local.calls.empty());
}

TEST_F(ViewTest, OnlyFanAndPumpDutyRowsStep) {
    CTreeItem* temperature = AddRow(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    CTreeItem* pump = AddRow(u"Pump", 0, 0, 2, SENSOR_CLASS_PUMP_PWM | 2);
    CTreeItem* node = AddRow(u"Fans PWM", 0, 0, -1, SENSOR_CLASS_FAN_PWM, ROW_KIND_GROUP);
    pump->pwmValue = 10;

    view.ChangePWMValue(temperature->treeItem, 5, 0);
    view.ChangePWMValue(pump->treeItem, 5, 0);
    view.ChangePWMValue(node->treeItem, 5, 0);

    EXPECT_EQ(temperature->pwmValue, -1.0f);
    EXPECT_EQ(pump->pwmValue, 5.0f);
    EXPECT_EQ(node->pwmValue, -1.0f);
}

TEST_F(ViewTest, ApplyingSendsTheDutyOfALocalSensorThatStillExists) {
    CTreeItem* fan = AddFanDutyRow();
    CTreeItem* gone = AddRow(u"Gone", 0, 0, 4, SENSOR_CLASS_FAN_PWM | 4);
    CTreeItem* remoteFan = AddRow(u"Remote", 1, 0, 1, SENSOR_CLASS_FAN_PWM | 1);
    CTreeItem* neverSet = AddRow(u"Never", 0, 0, 1, SENSOR_CLASS_PUMP_PWM | 1);
    local.sensors.push_back({0, SENSOR_CLASS_PUMP_PWM, 1});
    remote.sensors = {{0, SENSOR_CLASS_FAN_PWM, 1}};
    for (CTreeItem* row : {fan, gone, remoteFan}) {
        row->pwmValue = 35;
    }

    view.ApplyPWMValue(fan->treeItem, 1);
    view.ApplyPWMValue(gone->treeItem, 1);
    view.ApplyPWMValue(remoteFan->treeItem, 1);
    view.ApplyPWMValue(neverSet->treeItem, 1);
    fan->pwmValue = 40;
    view.ApplyPWMValue(fan->treeItem, 0);

    ASSERT_EQ(local.calls.size(), 3u);
    EXPECT_EQ(local.calls[0].what, "SetControlValue");
    EXPECT_EQ(local.calls[0].device, 0);
    EXPECT_EQ(local.calls[0].index, 1);
    EXPECT_EQ(local.calls[0].classCode, SENSOR_CLASS_FAN_PWM);
    EXPECT_EQ(local.calls[0].value, 35.0f);
    EXPECT_EQ(local.calls[1].what, "Refresh");
    EXPECT_EQ(local.calls[2].value, 40.0f);
    EXPECT_TRUE(remote.calls.empty());
    EXPECT_EQ(services.Count("Lock"), services.Count("Unlock"));
}

TEST_F(ViewTest, ApplyingWithoutTheApplicationMutexSendsNothing) {
    CTreeItem* fan = AddFanDutyRow();
    fan->pwmValue = 35;
    services.lockAnswer = 0;

    view.ApplyPWMValue(fan->treeItem, 1);

    EXPECT_TRUE(local.calls.empty());
    EXPECT_EQ(services.Count("Unlock"), 0);
}

TEST_F(ViewTest, ChoosingADutyInAutoModeSwitchesToManualFirstAndChecksItNextTime) {
    CTreeItem* fan = AddFanDutyRow();
    PopupSpy popups;
    std::vector<UINT> checked;
    popups.inspect = [&](CMenu&) {
        checked.clear();
        for (int i = 0; i < PWM_MENU_ITEMS; ++i) {
            if (view.GetPwmMenu().GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) {
                checked.push_back(view.GetPwmMenu().GetMenuItemID(i));
            }
        }
    };
    popups.choice = 4096 + 7;

    view.ShowItemMenu(fan->treeItem, POINT{10, 10});
    EXPECT_TRUE(checked.empty());
    popups.choice = 0;
    view.ShowItemMenu(fan->treeItem, POINT{10, 10});

    EXPECT_EQ(fan->pwmValue, 35.0f);
    ASSERT_EQ(local.calls.size(), 3u);
    EXPECT_EQ(local.calls[0].what, "SetControlMode");
    EXPECT_EQ(local.calls[0].value, static_cast<float>(PWM_MODE_MANUAL));
    EXPECT_EQ(local.calls[1].what, "SetControlValue");
    EXPECT_EQ(local.calls[1].value, 35.0f);
    EXPECT_EQ(local.calls[2].what, "Refresh");
    EXPECT_EQ(checked, (std::vector<UINT>{4096 + 7}));
}

// A menu runs the event loop, so tree ticks come while it is open; one that rebuilds the
// group of the menu's row or icon leaves the chosen command without a target.
TEST_F(ViewTest, ARebuildWhileTheMenuIsOpenLeavesItsCommandWithoutATarget) {
    CTreeItem* fan = AddFanDutyRow();
    view.AddTrayIcon(fan);
    PopupSpy popups;
    // The rebuild makes the group's rows and icons again, maybe at the addresses just freed.
    CTreeItem* made = nullptr;
    popups.inspect = [&](CMenu&) {
        view.GetBuilder().RemoveClassItems(0, 0, SENSOR_CLASS_FAN_PWM);
        made = AddFanDutyRow();
        view.AddTrayIcon(made);
    };

    for (UINT command :
         {ID_PWM_FIRST + 8, static_cast<UINT>(ID_CONTROL_AUTO), static_cast<UINT>(ID_ADD_TO_TRAY)}) {
        SCOPED_TRACE(command);
        fan = AddFanDutyRow();
        popups.choice = command;
        view.ShowItemMenu(fan->treeItem, POINT{});
        EXPECT_EQ(view.selectedRow, nullptr);
    }
    EXPECT_TRUE(local.calls.empty());

    EXPECT_EQ(made->pwmValue, -1.0f) << "the new row got no duty";

    popups.choice = ID_REMOVE_TRAY_ICON;
    view.OnTrayNotify(made->trayIcon->GetID(), WM_RBUTTONDOWN);
    EXPECT_EQ(view.clickedIcon, nullptr);
    ASSERT_NE(made->trayIcon, nullptr) << "the icon made while the menu was open stays";
    EXPECT_EQ(view.FindRowByTrayIcon(made->trayIcon), made);
}

TEST_F(ViewTest, TheSensorMenuOffersControlOnlyOnDutyRows) {
    CTreeItem* fan = AddFanDutyRow();
    CTreeItem* temperature = AddRow(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    PopupSpy popups;
    std::vector<UINT> controlStates;
    popups.inspect = [&](CMenu& menu) {
        controlStates.push_back(menu.GetMenuState(SENSOR_ROW_CONTROL_POSITION, MF_BYPOSITION) & MF_GRAYED);
    };

    view.ShowItemMenu(temperature->treeItem, POINT{});
    view.ShowItemMenu(fan->treeItem, POINT{});

    CMenu& sensorMenu = *view.GetContextMenus().GetSubMenu(POPUP_SENSOR_ROW);
    ASSERT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(popups.shown[0], &sensorMenu);
    EXPECT_EQ(controlStates, (std::vector<UINT>{MF_GRAYED, 0}));
    CMenu* control = sensorMenu.GetSubMenu(SENSOR_ROW_CONTROL_POSITION);
    EXPECT_EQ(control->GetSubMenu(CONTROL_MANUAL_POSITION), &view.GetPwmMenu());
    EXPECT_EQ(control->GetMenuString(CONTROL_MANUAL_POSITION, MF_BYPOSITION), u"Manual");
}

TEST_F(ViewTest, AutoFollowsTheModeAndIsGreyedWhenItCannotBeRead) {
    CTreeItem* fan = AddFanDutyRow();
    PopupSpy popups;
    view.ShowItemMenu(fan->treeItem, POINT{});
    struct stCase {
        int mode;
        int enabled;
        int checked;
    };
    for (stCase test : {stCase{PWM_MODE_AUTO, 1, 1}, {PWM_MODE_MANUAL, 1, 0}, {0, 0, 0}}) {
        local.mode = test.mode;
        CCmdUI cmdUI(ID_CONTROL_AUTO, 1);
        EXPECT_EQ(view.OnUpdateCommand(&cmdUI), 1);
        EXPECT_EQ(cmdUI.IsEnabled(), test.enabled) << test.mode;
        EXPECT_EQ(cmdUI.IsChecked(), test.checked) << test.mode;
    }

    local.mode = PWM_MODE_AUTO;
    view.OnCommand(ID_CONTROL_AUTO);
    EXPECT_TRUE(local.calls.empty());
    local.mode = PWM_MODE_MANUAL;
    view.OnCommand(ID_CONTROL_AUTO);
    ASSERT_EQ(local.calls.size(), 1u);
    EXPECT_EQ(local.calls[0].value, static_cast<float>(PWM_MODE_AUTO));
}

TEST_F(ViewTest, OnlyTheRemoteMachinesOwnRowOpensTheMachineMenu) {
    CTreeItem* machine = AddRow(u"Peer", 1, -1, -1, -1, ROW_KIND_GROUP);
    CTreeItem* classNode = AddRow(u"Temperatures", 1, -1, -1, SENSOR_CLASS_TEMPERATURE, ROW_KIND_GROUP);
    CTreeItem* localMachine = AddRow(u"Local", 0, -1, -1, -1, ROW_KIND_GROUP);
    PopupSpy popups;

    view.ShowItemMenu(classNode->treeItem, POINT{});
    view.ShowItemMenu(localMachine->treeItem, POINT{});
    view.ShowItemMenu(machine->treeItem, POINT{});
    view.ShowItemMenu(nullptr, POINT{});

    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0], view.GetContextMenus().GetSubMenu(POPUP_REMOTE_MACHINE));
    EXPECT_EQ(view.selectedRow, nullptr);
}

TEST_F(ViewTest, RemovingARemoteMachineWithAConnectionOnlyShutsItDown) {
    // The builder deletes a removed machine, so this one is the list's own.
    auto* peer = new CScriptedMonitor(MONITOR_TYPE_REMOTE, "Peer");
    peer->listIndex = 1;
    services.monitors[1] = peer;
    services.monitorList.AddTail(peer);
    AddRow(u"Peer", 1, -1, -1, -1, ROW_KIND_GROUP);
    AddRow(u"Temp", 1, 0, 0, SENSOR_CLASS_TEMPERATURE);
    PopupSpy popups;
    view.ShowItemMenu(view.FindRow(1, -1, -1, -1, 0)->treeItem, POINT{});
    services.connected = 1;

    view.OnCommand(ID_REMOVE_MONITOR);
    ASSERT_NE(view.FindRowList(1), nullptr);
    EXPECT_EQ(view.FindRowList(1)->removal, 1);
    EXPECT_EQ(services.monitorList.GetCount(), 1);

    services.connected = 0;
    view.OnCommand(ID_REMOVE_MONITOR);
    EXPECT_EQ(view.FindRowList(1), nullptr);
    EXPECT_EQ(view.FindRow(1, -1, -1, -1, ROW_KIND_GROUP), nullptr);
    EXPECT_EQ(services.monitorList.GetCount(), 0);
    EXPECT_EQ(view.selectedRow, nullptr);
}

TEST_F(ViewTest, TheStatusTextTellsHowToChangeADuty) {
    CTreeItem* fan = AddFanDutyRow();
    CTreeItem* temperature = AddRow(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);

    view.ShowItemStatus(fan->treeItem);
    EXPECT_EQ(std::u16string(services.GetStatusText()), u"Right-click to change PWM value");
    view.ShowItemStatus(temperature->treeItem);
    EXPECT_EQ(std::u16string(services.GetStatusText()), u"");
}

TEST_F(ViewTest, LabelsAreEditedOnSensorRowsOnly) {
    CTreeItem* fan = AddFanDutyRow();
    CTreeItem* node = AddRow(u"Fans PWM", 0, 0, -1, SENSOR_CLASS_FAN_PWM, ROW_KIND_GROUP);

    view.SetItemLabel(fan->treeItem, u"Rear fan");
    view.SetItemLabel(nullptr, u"nothing");

    EXPECT_EQ(std::u16string(fan->name), u"Rear fan");
    EXPECT_EQ(std::u16string(node->name), u"Fans PWM");
}

TEST_F(ViewTest, ViewLinesGoBackIntoTheViewThatWroteThem) {
    CTreeItem* fan = AddFanDutyRow();
    CopyNameForTest(fan, u"100%d fan \"x");
    AddRow(u"Peer", 1, -1, -1, -1, ROW_KIND_GROUP);
    view.AddTrayIcon(fan);
    view.SetColumnWidth(1, 120);
    settings.monitors = {{MONITOR_TYPE_LOCAL, 1, 0}, {MONITOR_TYPE_REMOTE, 0, 0x0100000A}};

    ASSERT_EQ(settings.SaveSettings(), 1);
    view.SaveViewSettings();
    ASSERT_EQ(settings.CloseSettingsFile(), 1);
    std::vector<std::u16string> lines = FileLines(folder);

    EXPECT_NE(std::find(lines.begin(), lines.end(), u"HDITEM0=200"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"HDITEM1=120"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"TREEITEM=0 0 1 6001 0 \"100%d fan \"x\""), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"TREEITEM=1 -1 -1 FFFFFFFF 1 \"Peer\""), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"ICON=0 0 1 24577"), lines.end());

    // A new view of the same machines takes the saved labels and icons back; the remote
    // machine is not known yet, so it comes back disconnected.
    view.ResetView();
    services.monitors = {&local};
    view.LoadLabels();
    view.LoadTrayIcons();

    CTreeItem* restored = view.FindRow(0, 0, 1, SENSOR_CLASS_FAN_PWM, ROW_KIND_SENSOR);
    ASSERT_NE(restored, nullptr);
    // The label ends at its first inner double quote when read back.
    EXPECT_EQ(std::u16string(restored->name), u"100%d fan ");
    EXPECT_EQ(restored->flags, 0u);
    EXPECT_EQ(services.Count("AddRemoteMonitor Peer 16777226"), 1);
    EXPECT_EQ(view.GetBuilder().trayIcons != nullptr ? view.GetBuilder().trayIcons->GetCount() : 0, 1);
}

TEST_F(ViewTest, SavedLabelsOfAnotherDeviceCountOrLayoutAreIgnored) {
    struct stCase {
        int savedDevices;
        int displayMode;
        int applied;
    };
    for (stCase test : {stCase{1, 0, 1}, {2, 0, 0}, {1, 1, 0}}) {
        folder.WriteBytes("clvxw.ini", Utf16File(u"[Calvanex]\nMONITOR=0 0 " +
                                                 platform::Utf16FromUtf8(std::to_string(test.savedDevices)) +
                                                 u" 0\nTREEITEM=0 0 3 2003 0 \"Saved\"\n"));
        settings.savedDisplayMode = 0;
        settings.displayMode = test.displayMode;
        view.ResetView();

        view.LoadLabels();

        CTreeItem* row = view.FindRow(0, 0, 3, SENSOR_CLASS_TEMPERATURE, ROW_KIND_SENSOR);
        EXPECT_EQ(row != nullptr, test.applied != 0) << test.savedDevices << " " << test.displayMode;
        if (row != nullptr) {
            EXPECT_EQ(std::u16string(row->name), u"Saved");
            EXPECT_EQ(row->treeItem, nullptr);
        }
    }
}

TEST_F(ViewTest, IconsComeBackOnSensorRowsOnly) {
    AddRow(u"Temperatures", 0, 0, -1, SENSOR_CLASS_TEMPERATURE, ROW_KIND_GROUP);
    CTreeItem* sensor = AddRow(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE | 0);
    folder.WriteBytes("clvxw.ini",
                      Utf16File(u"[Calvanex]\nICON=0 0 -1 8192\nICON=0 0 0 8192\nICON=5 0 0 8192\n"));

    view.LoadLabels();
    view.LoadTrayIcons();

    ASSERT_NE(view.GetBuilder().trayIcons, nullptr);
    EXPECT_EQ(view.GetBuilder().trayIcons->GetCount(), 1);
    EXPECT_NE(sensor->trayIcon, nullptr);

    view.OnCommand(ID_REMOVE_ALL_TRAY_ICONS);
    settings.settingsVersionMatches = 0;
    view.LoadTrayIcons();
    EXPECT_EQ(view.GetBuilder().trayIcons, nullptr) << "a file of another program version gives no icons";
}

TEST_F(ViewTest, TrayIconsTellTheirDeviceAndClassAndKeepTheirIds) {
    CTreeItem* temperature = AddRow(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    CTreeItem* fan = AddRow(u"Fan 1", 0, 3, 0, SENSOR_CLASS_FAN);
    view.AddTrayIcon(temperature);
    view.AddTrayIcon(temperature);
    view.AddTrayIcon(fan);

    ASSERT_EQ(view.GetBuilder().trayIcons->GetCount(), 2);
    EXPECT_EQ(std::u16string(temperature->trayIcon->GetTip()), u"Board CPU Temperature");
    EXPECT_EQ(temperature->trayIcon->GetColor(), 0x21FF00u);
    EXPECT_EQ(std::u16string(fan->trayIcon->GetTip()), u"Device 3 Fan 1 Fan");

    int removedId = temperature->trayIcon->GetID();
    PopupSpy popups;
    popups.choice = ID_REMOVE_TRAY_ICON;
    view.OnTrayNotify(removedId, WM_RBUTTONDOWN);
    CTreeItem* again = AddRow(u"GPU", 0, 0, 1, SENSOR_CLASS_TEMPERATURE | 1);
    view.AddTrayIcon(again);

    EXPECT_EQ(temperature->trayIcon, nullptr);
    EXPECT_NE(again->trayIcon->GetID(), fan->trayIcon->GetID());
    EXPECT_NE(again->trayIcon->GetID(), removedId);
    EXPECT_EQ(view.FindRowByTrayIcon(again->trayIcon), again);
}

TEST_F(ViewTest, RemoveAllTakesTheApplicationIconToo) {
    view.BuildView();
    CTreeItem* temperature = AddRow(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    view.AddTrayIcon(temperature);

    view.OnCommand(ID_REMOVE_ALL_TRAY_ICONS);

    EXPECT_EQ(view.GetBuilder().trayIcons, nullptr);
    EXPECT_EQ(view.FindTrayIcon(APPLICATION_ICON_ID), nullptr);
    EXPECT_EQ(temperature->trayIcon, nullptr);
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(ViewTest, ALayoutSwitchWhileRecordingAsksFirst) {
    view.StartRecording();
    settings.displayMode = 0;

    view.OnCommand(ID_DISPLAY_BY_SENSOR_TYPE);
    EXPECT_EQ(settings.displayMode, 0);
    EXPECT_EQ(view.GetBuilder().monitorRows, nullptr);

    services.answer = IDYES;
    view.OnCommand(ID_DISPLAY_BY_SENSOR_TYPE);
    EXPECT_EQ(settings.displayMode, 1);
    EXPECT_EQ(services.IsRecording(), 1);
    EXPECT_NE(view.GetBuilder().monitorRows, nullptr);
    EXPECT_EQ(services.Count("AskYesNo"), 2);

    view.OnCommand(ID_DISPLAY_BY_SENSOR_TYPE);
    EXPECT_EQ(services.Count("AskYesNo"), 2);
}

TEST_F(ViewTest, ALayoutSwitchWithoutRecordingWritesTheSettingsWithoutPlacement) {
    settings.displayMode = 1;

    view.OnCommand(ID_DISPLAY_BY_DEVICE);

    EXPECT_EQ(settings.displayMode, 0);
    std::vector<std::u16string> lines = FileLines(folder);
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"DISPLAYMODE=0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"HDITEM3=87"), lines.end());
    for (const std::u16string& line : lines) {
        EXPECT_EQ(line.find(u"MAINWINDOW"), std::u16string::npos);
    }
}

// By sensor class a device row has the identity of a class node by device: the labels a
// switch writes belong to the layout it leaves and are not given to the other.
TEST_F(ViewTest, SwitchingThereAndBackGivesNoLayoutTheOthersLabels) {
    settings.monitors = {{MONITOR_TYPE_LOCAL, 1, 0}};
    AddRow(u"Fans PWM", 0, 0, -1, SENSOR_CLASS_FAN_PWM, ROW_KIND_GROUP);
    view.OnCommand(ID_DISPLAY_BY_SENSOR_TYPE);
    ASSERT_EQ(settings.displayMode, 1);
    EXPECT_EQ(view.FindRow(0, 0, -1, SENSOR_CLASS_FAN_PWM, ROW_KIND_GROUP), nullptr);
    AddRow(u"Board", 0, 0, -1, SENSOR_CLASS_FAN_PWM, ROW_KIND_GROUP);

    view.OnCommand(ID_DISPLAY_BY_DEVICE);

    ASSERT_EQ(settings.displayMode, 0);
    EXPECT_EQ(view.FindRow(0, 0, -1, SENSOR_CLASS_FAN_PWM, ROW_KIND_GROUP), nullptr)
        << "the by-class device row's label is not the by-device class node's";
    std::vector<std::u16string> lines = FileLines(folder);
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"TREEITEM=0 0 -1 6000 1 \"Board\""), lines.end());
}

TEST_F(ViewTest, MenuUpdateHandlersShowLayoutListeningAndRecording) {
    settings.displayMode = 1;
    services.listening = 1;
    std::unique_ptr<CMenu> menu = CreateMainMenu();

    menu->UpdateCommandItems(&view);
    EXPECT_EQ(menu->GetMenuState(ID_DISPLAY_BY_DEVICE, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(menu->GetMenuState(ID_DISPLAY_BY_SENSOR_TYPE, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(menu->GetMenuState(ID_LISTENING_MODE, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(menu->GetMenuString(ID_RECORDING, MF_BYCOMMAND), u"Start Recording (F5)");

    view.OnCommand(ID_RECORDING);
    view.OnCommand(ID_LISTENING_MODE);
    menu->UpdateCommandItems(&view);
    EXPECT_EQ(menu->GetMenuString(ID_RECORDING, MF_BYCOMMAND), u"Stop Recording (F5)");
    EXPECT_EQ(menu->GetMenuState(ID_LISTENING_MODE, MF_BYCOMMAND) & MF_CHECKED, 0u);

    view.OnCommand(ID_RECORDING);
    EXPECT_EQ(services.IsRecording(), 0);
}

TEST_F(ViewTest, StoppingARecordingWritesEveryMachinesLogsUnderTheMutex) {
    AddFanDutyRow();
    AddRow(u"Temp", 1, 0, 0, SENSOR_CLASS_TEMPERATURE);
    view.StartRecording();

    view.StopRecording();

    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"Lock", "WriteMonitorLogs", "WriteMonitorLogs", "Unlock"}));
    EXPECT_EQ(services.IsRecording(), 0);
}

TEST_F(ViewTest, ClearLabelsDeletesTheFileAndScansAgain) {
    AddFanDutyRow();
    folder.WriteBytes("clvxw.ini", Utf16File(u"[Calvanex]\n"));

    view.OnCommand(ID_CLEAR_LABELS);

    EXPECT_FALSE(std::filesystem::exists(folder.File("clvxw.ini")));
    EXPECT_EQ(view.GetBuilder().rowLists, nullptr);
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"ShutdownMonitoring", "InitMonitoring", "StartUpdateThread"}));
}

TEST_F(ViewTest, TheHelpAndAddOnCommandsOpenThePagesOfTheSettings) {
    view.OnCommand(ID_FAQ);
    view.OnCommand(ID_ADDON_ANDROID);
    SetText(settings.productPage, u"http://mirror.test/calvanex#news");
    SetText(settings.companionPage, u"https://store.test/details?id=calvanex");
    view.OnCommand(ID_FAQ);
    view.OnCommand(ID_ADDON_ANDROID);
    SetText(settings.productPage, u"/usr/bin/xterm");
    SetText(settings.companionPage, u"file:///etc/passwd");
    view.OnCommand(ID_FAQ);
    view.OnCommand(ID_ADDON_ANDROID);

    EXPECT_EQ(services.opened,
              (std::vector<std::u16string>{
                  u"https://orvik.example/calvanex#install", u"https://orvik.example/calvanex/android",
                  u"http://mirror.test/calvanex#install", u"https://store.test/details?id=calvanex"}));
}

TEST_F(ViewTest, TheTreeTimerRefreshesTheRows) {
    SendMessage(view.GetSafeHwnd(), WM_TIMER, TREE_TIMER_ID, 0);
    SendMessage(view.GetSafeHwnd(), WM_TIMER, 7, 0);

    EXPECT_EQ(view.GetBuilder().elapsedMs, TREE_TICK_MS);
    EXPECT_NE(view.GetBuilder().monitorRows, nullptr);
}

TEST_F(ViewTest, CollectSensorRowsCountsTheDevicesRowsOfTheClass) {
    AddRow(u"CPU", 0, 0, 0, SENSOR_CLASS_TEMPERATURE | 0);
    AddRow(u"Board", 0, 0, 1, SENSOR_CLASS_TEMPERATURE | 1);
    AddRow(u"Other", 0, 1, 0, SENSOR_CLASS_TEMPERATURE | 0);
    AddRow(u"Temperatures", 0, 0, -1, SENSOR_CLASS_TEMPERATURE, ROW_KIND_GROUP);
    CTList<CTreeItem> rows;

    EXPECT_EQ(view.CollectSensorRows(0, 0, SENSOR_CLASS_TEMPERATURE, &rows), 2);
    EXPECT_EQ(rows.GetCount(), 2);
    EXPECT_EQ(view.CollectSensorRows(0, 0, SENSOR_CLASS_FAN, &rows), 0);
    EXPECT_EQ(rows.GetCount(), 0);
}

}  // namespace

namespace {

QColor ToQColorForTest(COLORREF color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QColor PixelAt(const QImage& picture, int x, int y) {
    return picture.pixelColor(x, y);
}

// Whether any pixel of the row's band between x0 and x1 differs from its background.
bool HasInk(const QImage& picture, int x0, int x1, int top, int bottom, const QColor& background) {
    for (int y = top; y < bottom; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (picture.pixelColor(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(ViewTest, TheTreeHasButtonsAndDottedLinesDownFromTheTopLevel) {
    CTreeCtrl& tree = view.GetTreeCtrl();
    const UINT style =
        TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_FULLROWSELECT;
    EXPECT_EQ(tree.GetStyle() & style, style);
    HTREEITEM machine = tree.InsertItem(u"DESK (10.0.0.5)", 1);
    HTREEITEM board = tree.InsertItem(u"Mainboard", 23, machine);
    tree.Expand(machine, TVE_EXPAND);
    QWidget* widget = tree.GetWidget();
    widget->resize(500, 200);
    widget->show();
    QApplication::processEvents();
    QWidget* rows = widget->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(rows, nullptr);
    QImage picture = rows->grab().toImage();
    RECT machineLine{};
    RECT boardLine{};
    ASSERT_EQ(tree.GetItemRect(machine, &machineLine, 0), 1);
    ASSERT_EQ(tree.GetItemRect(board, &boardLine, 0), 1);
    const int middle = tree.GetIndent() / 2;
    const int machineMiddle = (machineLine.top + machineLine.bottom) / 2;
    const int boardMiddle = (boardLine.top + boardLine.bottom) / 2;
    const QColor window = ToQColorForTest(GetSysColor(COLOR_WINDOW));

    const auto inked = [&](int x, int y) { return PixelAt(picture, x, y) != window; };
    EXPECT_TRUE(inked(middle - 4, machineMiddle - 4) && inked(middle + 4, machineMiddle + 4))
        << "the machine's button";
    EXPECT_TRUE(inked(middle - 2, machineMiddle) && inked(middle + 2, machineMiddle)) << "its minus";
    EXPECT_FALSE(inked(middle, machineMiddle - 2)) << "no plus: it is open";
    // The board's line towards its label, every other pixel of its cell's right half.
    const int from = tree.GetIndent() + middle + 1;
    int dots = 0;
    for (int x = from; x < 2 * tree.GetIndent(); ++x) {
        dots += inked(x, boardMiddle) ? 1 : 0;
        if (x + 1 < 2 * tree.GetIndent()) {
            EXPECT_NE(inked(x, boardMiddle), inked(x + 1, boardMiddle)) << x;
        }
    }
    EXPECT_GT(dots, 0);
}

TEST_F(ViewTest, RowsAreShadedFromTheLabelToTheRightEdgeWithoutASelectionBar) {
    CTreeItem* plain = AddRow(u"CPU\t45.0 \u00B0C", 0, 0, 0, SENSOR_CLASS_TEMPERATURE);
    CTreeItem* shaded = AddRow(u"Board\t36.0 \u00B0C", 0, 0, 1, SENSOR_CLASS_TEMPERATURE | 1);
    CTreeItem* highlighted = AddRow(u"GPU\t51.0 \u00B0C", 0, 0, 2, SENSOR_CLASS_TEMPERATURE | 2);
    shaded->flags |= ROW_FLAG_SHADED;
    highlighted->flags |= ROW_FLAG_HIGHLIGHT;
    QWidget* tree = view.GetTreeCtrl().GetWidget();
    tree->resize(500, 200);
    tree->show();
    view.GetTreeCtrl().SelectItem(plain->treeItem);
    QApplication::processEvents();

    QImage picture = tree->grab().toImage();
    RECT plainLine{};
    RECT shadedLine{};
    RECT highlightedLine{};
    ASSERT_EQ(view.GetTreeCtrl().GetItemRect(plain->treeItem, &plainLine, 0), 1);
    view.GetTreeCtrl().GetItemRect(shaded->treeItem, &shadedLine, 0);
    view.GetTreeCtrl().GetItemRect(highlighted->treeItem, &highlightedLine, 0);
    // Line rectangles are in the rows' area, which starts below the header.
    QWidget* rows = tree->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(rows, nullptr);
    const int header = rows->y();
    const QColor window = ToQColorForTest(GetSysColor(COLOR_WINDOW));
    const QColor button = ToQColorForTest(GetSysColor(COLOR_BTNFACE));
    const int middle = header + (plainLine.top + plainLine.bottom) / 2;

    EXPECT_EQ(PixelAt(picture, 480, middle), window) << "selected, yet no bar";
    EXPECT_EQ(PixelAt(picture, 480, header + (shadedLine.top + shadedLine.bottom) / 2), button);
    EXPECT_EQ(PixelAt(picture, 480, header + (highlightedLine.top + highlightedLine.bottom) / 2),
              QColor(0xFF, 0xC0, 0xC0));
    // The value starts at the second column's left edge plus the row text inset.
    const int top = header + shadedLine.top + 2;
    const int bottom = header + shadedLine.bottom - 2;
    EXPECT_FALSE(HasInk(picture, 200, 200 + view.GetRowTextOffset(), top, bottom, button));
    EXPECT_TRUE(HasInk(picture, 200 + view.GetRowTextOffset(), 260, top, bottom, button));
}

TEST_F(ViewTest, TheImageStripHasTwentyNineImagesOnAWhiteMask) {
    CBitmap strip = CreateTreeImageStrip();
    CImageList images;
    ASSERT_EQ(images.Create(strip, TREE_IMAGE_SIZE, TREE_IMAGE_MASK), 1);

    EXPECT_EQ(images.GetImageCount(), 29);
    for (int image = 0; image < 29; ++image) {
        EXPECT_EQ(images.GetPixel(image, 0, 0), CLR_INVALID) << image;
        EXPECT_NE(images.GetPixel(image, 7, 7), CLR_INVALID) << image;
    }
    EXPECT_NE(images.GetPixel(1, 7, 7), images.GetPixel(14, 7, 7)) << "local and remote machines differ";
}

}  // namespace
