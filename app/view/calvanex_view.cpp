#include "app/view/calvanex_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/monitor/monitor.h"
#include "app/shell/application_services.h"
#include "app/shell/calvanex_settings.h"
#include "app/shell/command_ids.h"
#include "app/shell/menus.h"
#include "app/shell/settings_file.h"
#include "app/shell/window_messages.h"
#include "app/view/hyperlink.h"
#include "platform/kernel/clock.h"
#include "platform/text/code_page.h"
#include "platform/text/crt_scanf.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

namespace {

struct stColumn {
    const char16_t* text;
    int width;
};

constexpr stColumn COLUMNS[] = {{u"Sensor", 200}, {u"Value", 87}, {u"Min", 87}, {u"Max", 87}};

constexpr int PWM_MIN = 0;
constexpr int PWM_MAX = 100;
constexpr int RESTART_PAUSE_MS = 100;

constexpr char16_t LAYOUT_WARNING[] =
    u"Calvanex is recording. Changing the display mode will reset the recording. Do you want to proceed "
    u"anyway ?";
constexpr char16_t LAYOUT_WARNING_CAPTION[] = u"Calvanex Warning";

// Commands that only hand over to the application.
struct stServiceCommand {
    UINT id;
    void (CApplicationServices::*call)();
};

constexpr stServiceCommand SERVICE_COMMANDS[] = {
    {ID_CLEAR_MIN_MAX, &CApplicationServices::ResetAllMinMax},
    {ID_CONNECT_IP_ADDRESS, &CApplicationServices::ShowConnectDialog},
    {ID_CONNECT_ENUM_NETWORK, &CApplicationServices::ShowEnumNetworkDialog},
    {ID_CLOSE_ALL_CONNECTIONS, &CApplicationServices::ShutdownConnections},
    {ID_OPTIONS, &CApplicationServices::ShowOptionsDialog},
    {ID_CUSTOM_LOGS, &CApplicationServices::ShowCustomLogsDialog},
};

void OpenWebPage(CApplicationServices& services, const std::u16string& address) {
    if (IsWebAddress(address)) {
        services.OpenWithShell(address.c_str());
    }
}

int ClassOf(int classWord) {
    return classWord & SENSOR_CLASS_MASK;
}

bool IsDutyClass(int classWord) {
    int sensorClass = ClassOf(classWord);
    return sensorClass == SENSOR_CLASS_FAN_PWM || sensorClass == SENSOR_CLASS_PUMP_PWM;
}

bool IsDutyRow(const CTreeItem* row) {
    return row != nullptr && row->sensor != -1 && IsDutyClass(row->classWord);
}

bool IsMachineRow(const CTreeItem* row) {
    return row->device == -1 && row->classWord == -1;
}

// The text between the line's first double quote and the next one (or the line's end).
std::u16string_view QuotedLabel(const char16_t* line) {
    std::u16string_view text(line);
    size_t open = text.find(u'"');
    if (open == std::u16string_view::npos) {
        return {};
    }
    text.remove_prefix(open + 1);
    return text.substr(0, text.find(u'"'));
}

// The application mutex for one scope.
class CApplicationLock {
public:
    explicit CApplicationLock(CApplicationServices& services)
        : m_services(services), m_held(services.LockApplication() != 0) {}
    ~CApplicationLock() {
        if (m_held) {
            m_services.UnlockApplication();
        }
    }
    CApplicationLock(const CApplicationLock&) = delete;
    CApplicationLock& operator=(const CApplicationLock&) = delete;

    bool IsHeld() const { return m_held; }

private:
    CApplicationServices& m_services;
    bool m_held;
};

// The application's own icon: the program's letter on the tray icons' black.
CIcon ApplicationIcon() {
    CBitmap image(TRAY_ICON_SIZE, TRAY_ICON_SIZE);
    CFont font;
    font.CreateFont(12, FW_NORMAL, 0, NONANTIALIASED_QUALITY, u"Tahoma");
    image.DrawText(font, RGB(0x00, 0xFF, 0x21), 3, 1, u"C");
    return CIcon(image);
}

}  // namespace

CCalvanexView::CCalvanexView(CApplicationServices& services)
    : m_services(services), m_contextMenus(CreateContextMenus()), m_builder(GetTreeCtrl(), *this) {}

CCalvanexView::~CCalvanexView() {
    KillTimer(TREE_TIMER_ID);
    ResetView();
}

void CCalvanexView::OnInitialUpdate() {
    GetTreeCtrl().ModifyStyle(
        0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_FULLROWSELECT);
    if (GetHeaderCtrl().GetItemCount() == 0) {
        for (const stColumn& column : COLUMNS) {
            GetHeaderCtrl().InsertItem(column.text, column.width);
        }
    }
    m_pwmMenu.CreatePopupMenu();
    for (int i = 0; i < PWM_MENU_ITEMS; ++i) {
        char16_t text[16];
        FormatToBufferW(text, 16, u"%d %%", i * PWM_MENU_STEP);
        m_pwmMenu.AppendMenu(MF_STRING, ID_PWM_FIRST + static_cast<UINT>(i), text);
    }
    m_images.Create(CreateTreeImageStrip(), TREE_IMAGE_SIZE, TREE_IMAGE_MASK);
    GetTreeCtrl().SetImageList(&m_images);
    GetTreeCtrl().SetCustomDraw(1);
    CColumnTreeView::OnInitialUpdate();
    RecalcColumns();
}

void CCalvanexView::OnDrawItem(HTREEITEM item, CDC* dc, UINT state) {
    CColumnTreeCtrl& tree = GetTreeCtrl();
    RECT text{};
    if (tree.GetItemRect(item, &text, 1) == 0 || text.right <= text.left || text.bottom <= text.top) {
        return;
    }
    const uint32_t flags = GetItemFlags(item);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    COLORREF color = (flags & ROW_FLAG_HIGHLIGHT) ? HIGHLIGHT_ROW_COLOR
                     : (flags & ROW_FLAG_SHADED)  ? GetSysColor(COLOR_BTNFACE)
                                                  : window;
    const int scroll = tree.GetScrollPos();
    const int firstColumnRight = GetColumnWidth(0) - scroll;
    text.left = std::min(text.left, firstColumnRight - 1);
    dc->FillSolidRect(text, window);
    const std::u16string line = tree.GetItemText(item);
    const std::u16string name = line.substr(0, line.find(u'\t'));
    RECT box = text;
    box.right = std::min(text.left + dc->GetTextExtent(name).cx + 4, firstColumnRight - 4);
    const int nameRight = box.right;
    RECT client{};
    tree.GetClientRect(&client);
    box.right = client.right;
    box.left = std::min(box.left, firstColumnRight - 1);
    if (box.right < box.left) {
        color = window;
    }
    if (color != window) {
        dc->FillSolidRect(box, color);
    }
    if (state & CDIS_FOCUS) {
        dc->DrawFocusRect(box);
    }
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    RECT nameRect{text.left + 2, text.top + 1, nameRight - 2, text.bottom - 1};
    dc->DrawText(name, &nameRect, DT_END_ELLIPSIS | DT_NOPREFIX);
    int left = GetColumnWidth(0) - scroll;
    size_t start = name.size();
    for (int column = 1; column < GetHeaderCtrl().GetItemCount() && start < line.size(); ++column) {
        size_t end = line.find(u'\t', start + 1);
        const std::u16string field =
            line.substr(start + 1, end == std::u16string::npos ? end : end - start - 1);
        RECT cell{left + GetRowTextOffset(), text.top + 1, left + GetColumnWidth(column) - 2,
                  text.bottom - 1};
        dc->DrawText(field, &cell, DT_END_ELLIPSIS | DT_NOPREFIX);
        left += GetColumnWidth(column);
        start = end;
    }
}

void CCalvanexView::BuildView() {
    CCalvanexSettings* settings = m_services.GetSettings();
    bool restore = settings != nullptr && settings->settingsVersionMatches != 0;
    if (restore) {
        LoadLabels();
    }
    if (settings != nullptr) {
        m_builder.UpdateTree();
    }
    if (restore) {
        LoadTrayIcons();
    }
    GetTreeCtrl().SetFocus();
    m_builder.elapsedMs = 0;
    AddApplicationIcon();
    SetTimer(TREE_TIMER_ID, TREE_TICK_MS);
}

void CCalvanexView::AddApplicationIcon() {
    CTList<CTrayIcon>*& trayIcons = m_builder.trayIcons;
    if (trayIcons == nullptr) {
        trayIcons = new CTList<CTrayIcon>;
    }
    auto* icon = new CTrayIcon(APPLICATION_ICON_ID, AfxGetMainWnd(), UWM_TRAY_NOTIFY);
    icon->SetTip(APPLICATION_ICON_TIP);
    icon->SetIcon(ApplicationIcon());
    trayIcons->AddTail(icon);
}

void CCalvanexView::ResetView() {
    m_builder.Reset();
    selectedRow = nullptr;
    clickedIcon = nullptr;
    m_selectedLine = nullptr;
    m_clickedIconId.reset();
}

void CCalvanexView::RefreshTree() {
    if (m_services.GetSettings() == nullptr) {
        return;
    }
    m_builder.UpdateTree();
    m_builder.CheckAutoSave();
}

void CCalvanexView::RemoveMonitorItems(CMonitor* monitor) {
    CApplicationLock lock(m_services);
    if (lock.IsHeld()) {
        selectedRow = nullptr;
        m_builder.RemoveMonitorItems(monitor);
    }
}

CTList<CMonitor>* CCalvanexView::GetMonitorList() {
    return m_services.GetMonitorList();
}

CAppMutex& CCalvanexView::GetAppMutex() {
    return m_services.GetAppMutex();
}

const CCalvanexSettings& CCalvanexView::GetSettings() {
    return *m_services.GetSettings();
}

int CCalvanexView::IsRecording() {
    return m_services.IsRecording();
}

int CCalvanexView::HasConnection(CMonitor* monitor) {
    return m_services.HasConnection(monitor);
}

void CCalvanexView::LcdClear() {
    m_services.LcdClear();
}

void CCalvanexView::LcdDrawText(int x, int y, const char16_t* text) {
    m_services.LcdDrawText(x, y, text);
}

void CCalvanexView::LcdUpdate() {
    m_services.LcdUpdate();
}

void CCalvanexView::StartRecording() {
    m_services.SetRecording(1);
    m_builder.elapsedMs = 0;
    CCalvanexSettings* settings = m_services.GetSettings();
    m_services.SetRecordingTempUnit(settings != nullptr ? settings->tempUnit : TEMPERATURE_UNIT_CELSIUS);
}

void CCalvanexView::StopRecording() {
    CApplicationLock lock(m_services);
    if (!lock.IsHeld()) {
        return;
    }
    m_services.SetRecording(0);
    CTListIterator<CMonitorTreeItemList> lists(m_builder.rowLists);
    for (CMonitorTreeItemList* list = lists.GetFirst(); list != nullptr; list = lists.GetNext()) {
        m_services.WriteMonitorLogs(*this, *list);
    }
}

void CCalvanexView::SaveViewSettings() {
    CCalvanexSettings* settings = m_services.GetSettings();
    if (settings == nullptr) {
        return;
    }
    for (int column = 0; column < GetHeaderCtrl().GetItemCount(); ++column) {
        int width = 0;
        GetHeaderCtrl().GetItemWidth(column, &width);
        settings->WriteSettingsLine(u"HDITEM%d=%d\n", column, width);
    }
    SaveLabels();
    CTListIterator<CTrayIcon> icons(m_builder.trayIcons);
    for (CTrayIcon* icon = icons.GetFirst(); icon != nullptr; icon = icons.GetNext()) {
        if (const CTreeItem* row = FindRowByTrayIcon(icon)) {
            settings->WriteSettingsLine(u"ICON=%d %d %d %d\n", row->monitor, row->device, row->sensor,
                                        row->classWord);
        }
    }
}

void CCalvanexView::SaveLabels() {
    CCalvanexSettings* settings = m_services.GetSettings();
    if (settings == nullptr) {
        return;
    }
    m_builder.ForEachRow([this, settings](const CTreeItem* row) {
        if (row->treeItem != nullptr) {
            uint32_t expanded = GetTreeCtrl().GetItemState(row->treeItem, TVIS_EXPANDED) & TVIS_EXPANDED
                                    ? ROW_FLAG_EXPANDED
                                    : 0;
            settings->WriteSettingsLine(u"TREEITEM=%d %d %d %X %X \"%s\"\n", row->monitor, row->device,
                                        row->sensor, static_cast<unsigned>(row->classWord),
                                        static_cast<unsigned>(expanded | (row->flags & ROW_KIND_MASK)),
                                        row->name);
        }
    });
}

void CCalvanexView::LoadLabels() {
    m_savedIcons.clear();
    CCalvanexSettings* settings = m_services.GetSettings();
    if (settings == nullptr) {
        return;
    }
    int deviceCounts[SAVED_MONITOR_SLOTS] = {};
    uint32_t addresses[SAVED_MONITOR_SLOTS] = {};
    settings->ForEachSettingsLine([&](const char16_t* line) {
        int index = 0;
        int type = 0;
        int deviceCount = 0;
        unsigned address = 0;
        stSavedIcon icon;
        if (platform::ScanWide(line, u"MONITOR=%d %d %d %X", &index, &type, &deviceCount, &address) == 4) {
            if (index >= 0 && index < SAVED_MONITOR_SLOTS) {
                deviceCounts[index] = deviceCount;
                addresses[index] = address;
            }
        } else if (platform::ScanWide(line, u"ICON=%d %d %d %d", &icon.monitor, &icon.device, &icon.sensor,
                                      &icon.classWord) == 4) {
            m_savedIcons.push_back(icon);
        } else {
            ApplyLabelLine(line, deviceCounts, addresses);
        }
        return true;
    });
}

void CCalvanexView::ApplyLabelLine(const char16_t* line, const int (&deviceCounts)[SAVED_MONITOR_SLOTS],
                                   const uint32_t (&addresses)[SAVED_MONITOR_SLOTS]) {
    int monitorIndex = 0;
    int device = 0;
    int sensor = 0;
    unsigned classWord = 0;
    unsigned flags = 0;
    if (platform::ScanWide(line, u"TREEITEM=%d %d %d %X %X", &monitorIndex, &device, &sensor, &classWord,
                           &flags) != 5 ||
        monitorIndex < 0 || monitorIndex >= SAVED_MONITOR_SLOTS) {
        return;
    }
    std::u16string_view label = QuotedLabel(line);
    CCalvanexSettings* settings = m_services.GetSettings();
    const int rowClass = static_cast<int>(classWord);
    if (CMonitor* monitor = m_services.FindMonitorByIndex(monitorIndex)) {
        if (monitor->GetDeviceCount() != deviceCounts[monitorIndex] ||
            settings->displayMode != settings->savedDisplayMode) {
            return;
        }
        if (CTreeItem* row = FindRow(monitorIndex, device, sensor, rowClass, flags & ROW_KIND_MASK)) {
            row->SetName(label);
            return;
        }
        auto* row =
            new CTreeItem(std::u16string(label).c_str(), monitorIndex, device, sensor, rowClass, nullptr);
        row->flags = flags;
        if (device != -1 || rowClass != -1) {
            CMonitorTreeItemList* list = FindRowList(monitorIndex);
            if (list == nullptr) {
                if (m_builder.rowLists == nullptr) {
                    m_builder.rowLists = new CTList<CMonitorTreeItemList>;
                }
                list = new CMonitorTreeItemList(monitorIndex);
                m_builder.rowLists->AddTail(list);
            }
            list->rows->AddTail(row);
        } else {
            if (m_builder.monitorRows == nullptr) {
                m_builder.monitorRows = new CTList<CTreeItem>;
            }
            m_builder.monitorRows->AddTail(row);
        }
        return;
    }
    if (device == -1 && sensor == -1 && rowClass == -1) {
        CApplicationLock lock(m_services);
        if (lock.IsHeld()) {
            m_services.AddRemoteMonitor(platform::AnsiFromUtf16(label).c_str(), addresses[monitorIndex]);
        }
    }
}

void CCalvanexView::LoadTrayIcons() {
    // The builder asks too, whenever it rebuilds clocks or loads: icons of another program
    // version's file stay away then as well.
    CCalvanexSettings* settings = m_services.GetSettings();
    if (settings == nullptr || settings->settingsVersionMatches == 0) {
        return;
    }
    for (const stSavedIcon& icon : m_savedIcons) {
        if (CTreeItem* row =
                FindRow(icon.monitor, icon.device, icon.sensor, icon.classWord, ROW_KIND_SENSOR)) {
            AddTrayIcon(row);
        }
    }
}

void CCalvanexView::SetColumnWidth(int column, int width) {
    int current = 0;
    if (GetHeaderCtrl().GetItemWidth(column, &current) != 0) {
        GetHeaderCtrl().SetItemWidth(column, width);
    }
}

void CCalvanexView::BeginLabelEdit(HTREEITEM item) {
    const CTreeItem* row = FindRowByItem(item);
    if (row != nullptr && (row->flags & ROW_KIND_MASK) == ROW_KIND_SENSOR) {
        GetTreeCtrl().EditLabel(item);
    }
}

void CCalvanexView::SetItemLabel(HTREEITEM item, const char16_t* text) {
    CTreeItem* row = FindRowByItem(item);
    if (row != nullptr && text != nullptr) {
        row->SetName(text);
    }
}

void CCalvanexView::ShowItemMenu(HTREEITEM item, POINT point) {
    selectedRow = FindRowByItem(item);
    m_selectedLine = item;
    CMonitor* monitor = MonitorOf(selectedRow);
    if (monitor == nullptr) {
        return;
    }
    CMenu* popup = nullptr;
    if (selectedRow->sensor != -1) {
        popup = m_contextMenus->GetSubMenu(POPUP_SENSOR_ROW);
        if (IsDutyClass(selectedRow->classWord)) {
            popup->EnableMenuItem(SENSOR_ROW_CONTROL_POSITION, MF_BYPOSITION | MF_ENABLED);
            CMenu* control = popup->GetSubMenu(SENSOR_ROW_CONTROL_POSITION);
            control->ModifyMenu(CONTROL_MANUAL_POSITION, MF_BYPOSITION | MF_POPUP, &m_pwmMenu, u"Manual");
            for (int i = 0; i < PWM_MENU_ITEMS; ++i) {
                bool chosen = static_cast<float>(i * PWM_MENU_STEP) == selectedRow->pwmValue;
                m_pwmMenu.CheckMenuItem(ID_PWM_FIRST + static_cast<UINT>(i),
                                        MF_BYCOMMAND | (chosen ? MF_CHECKED : MF_UNCHECKED));
            }
        } else {
            popup->EnableMenuItem(SENSOR_ROW_CONTROL_POSITION, MF_BYPOSITION | MF_GRAYED);
        }
    } else if (IsMachineRow(selectedRow) && monitor->GetType() == MONITOR_TYPE_REMOTE) {
        // A class node of the by-class tree has no device either; only the machine's own row
        // may offer to remove the machine.
        popup = m_contextMenus->GetSubMenu(POPUP_REMOTE_MACHINE);
    }
    if (popup != nullptr) {
        popup->TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, AfxGetMainWnd(), this);
    }
}

void CCalvanexView::ShowItemStatus(HTREEITEM item) {
    m_services.SetStatusText(IsDutyRow(FindRowByItem(item)) ? PWM_ROW_STATUS_TEXT : u"");
}

void CCalvanexView::ChangePWMValue(HTREEITEM item, int value, int relative) {
    ChangeRowPWM(FindRowByItem(item), value, relative);
}

void CCalvanexView::ChangeRowPWM(CTreeItem* row, int value, int relative) {
    if (!IsDutyRow(row)) {
        return;
    }
    // A step past either end stays there: wrapping from full speed to 0 % would stop the fan.
    int duty = relative ? static_cast<int>(std::trunc(row->pwmValue)) + value : value;
    row->pwmValue = static_cast<float>(std::clamp(duty, PWM_MIN, PWM_MAX));
}

void CCalvanexView::ApplyPWMValue(HTREEITEM item, int refresh) {
    ApplyRowPWM(FindRowByItem(item), refresh);
}

void CCalvanexView::ApplyRowPWM(CTreeItem* row, int refresh) {
    CApplicationLock lock(m_services);
    // A duty never chosen is no duty to send.
    if (!lock.IsHeld() || !IsDutyRow(row) || row->pwmValue < PWM_MIN) {
        return;
    }
    CMonitor* monitor = MonitorOf(row);
    if (monitor == nullptr || monitor->GetType() != MONITOR_TYPE_LOCAL) {
        return;
    }
    int id = 0;
    char* name = nullptr;
    char* unit = nullptr;
    int raw = 0;
    float value = 0;
    float min = 0;
    float max = 0;
    const int sensorClass = ClassOf(row->classWord);
    if (monitor->GetSensor(row->device, row->sensor, sensorClass, &id, &name, &unit, &raw, &value, &min,
                           &max) == 0) {
        return;
    }
    monitor->SetControlValue(row->device, row->sensor, sensorClass, row->pwmValue);
    if (refresh) {
        monitor->Refresh();
    }
}

void CCalvanexView::ChooseDuty(UINT id) {
    CTreeItem* row = TargetRow();
    CMonitor* monitor = MonitorOf(row);
    if (monitor == nullptr || !IsDutyRow(row)) {
        return;
    }
    const int sensorClass = ClassOf(row->classWord);
    int mode = 0;
    if (monitor->GetControlMode(row->device, row->sensor, sensorClass, &mode) != 0 && mode == PWM_MODE_AUTO) {
        monitor->SetControlMode(row->device, row->sensor, sensorClass, PWM_MODE_MANUAL);
    }
    ChangeRowPWM(row, static_cast<int>(id - ID_PWM_FIRST) * PWM_MENU_STEP, 0);
    ApplyRowPWM(row, 1);
}

void CCalvanexView::SetAutoMode() {
    CTreeItem* row = TargetRow();
    CMonitor* monitor = MonitorOf(row);
    if (monitor == nullptr || !IsDutyRow(row)) {
        return;
    }
    const int sensorClass = ClassOf(row->classWord);
    int mode = 0;
    if (monitor->GetControlMode(row->device, row->sensor, sensorClass, &mode) != 0 &&
        mode == PWM_MODE_MANUAL) {
        monitor->SetControlMode(row->device, row->sensor, sensorClass, PWM_MODE_AUTO);
    }
}

void CCalvanexView::UpdateAutoItem(CCmdUI* cmdUI) {
    CTreeItem* row = TargetRow();
    CMonitor* monitor = MonitorOf(row);
    if (monitor == nullptr || !IsDutyRow(row)) {
        return;
    }
    int mode = 0;
    if (monitor->GetControlMode(row->device, row->sensor, ClassOf(row->classWord), &mode) != 0) {
        cmdUI->Enable(1);
        cmdUI->SetCheck(mode == PWM_MODE_AUTO ? 1 : 0);
    } else {
        cmdUI->SetCheck(0);
        cmdUI->Enable(0);
    }
}

void CCalvanexView::AddTrayIcon(CTreeItem* row) {
    CApplicationLock lock(m_services);
    if (!lock.IsHeld()) {
        return;
    }
    CTList<CTrayIcon>*& trayIcons = m_builder.trayIcons;
    if (trayIcons == nullptr) {
        trayIcons = new CTList<CTrayIcon>;
    }
    CMonitor* monitor = MonitorOf(row);
    if (monitor == nullptr || row->trayIcon != nullptr) {
        return;
    }
    auto* icon = new CTrayIcon(m_nextIconId++, AfxGetMainWnd(), UWM_TRAY_NOTIFY);
    stTrayIconStyle style = GetTrayIconStyle(row->classWord);
    icon->SetColor(style.color);
    const std::u16string text = DeviceLabel(monitor, row->device) + u" " + row->name + style.classWord;
    icon->SetTip(text.c_str());
    trayIcons->AddTail(icon);
    row->SetTrayIcon(icon);
}

void CCalvanexView::OnTrayNotify(int id, UINT mouseMessage) {
    clickedIcon = FindTrayIcon(id);
    m_clickedIconId = id;
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        if (id == APPLICATION_ICON_ID && clickedIcon != nullptr) {
            clickedIcon->Delete();
        }
        return;
    }
    if (mouseMessage != WM_RBUTTONDOWN && mouseMessage != WM_CONTEXTMENU) {
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    CMenu* popup =
        m_contextMenus->GetSubMenu(id == APPLICATION_ICON_ID ? POPUP_APPLICATION_ICON : POPUP_ROW_ICON);
    popup->TrackPopupMenu(TPM_LEFTBUTTON, cursor.x, cursor.y, AfxGetMainWnd(), this);
}

void CCalvanexView::RemoveTrayIcon(CTrayIcon* icon) {
    CApplicationLock lock(m_services);
    CTList<CTrayIcon>* trayIcons = m_builder.trayIcons;
    if (!lock.IsHeld() || icon == nullptr || trayIcons == nullptr) {
        return;
    }
    if (CTreeItem* row = FindRowByTrayIcon(icon)) {
        row->trayIcon = nullptr;
    }
    icon->Delete();
    trayIcons->Remove(icon);
    delete icon;
    if (clickedIcon == icon) {
        clickedIcon = nullptr;
    }
}

void CCalvanexView::RemoveAllTrayIcons() {
    CApplicationLock lock(m_services);
    CTList<CTrayIcon>*& trayIcons = m_builder.trayIcons;
    if (!lock.IsHeld() || trayIcons == nullptr) {
        return;
    }
    CTListIterator<CTrayIcon> icons(trayIcons);
    for (CTrayIcon* icon = icons.GetFirst(); icon != nullptr; icon = icons.GetNext()) {
        if (CTreeItem* row = FindRowByTrayIcon(icon)) {
            row->trayIcon = nullptr;
        }
        icon->Delete();
    }
    trayIcons->DeleteAll();
    delete trayIcons;
    trayIcons = nullptr;
    clickedIcon = nullptr;
    // The application's icon was the way back to a window in the notification area.
    SendMessage(AfxGetMainWnd(), WM_COMMAND, ID_TRAY_RESTORE, 0);
}

void CCalvanexView::RemoveMonitor(CTreeItem* row) {
    CMonitor* monitor = MonitorOf(row);
    if (monitor == nullptr) {
        return;
    }
    if (CMonitorTreeItemList* list = FindRowList(row->monitor)) {
        list->removal = 1;
    }
    if (monitor->GetType() != MONITOR_TYPE_REMOTE || m_services.DisconnectMonitor(monitor) != 0) {
        return;
    }
    RemoveMonitorItems(monitor);
}

void CCalvanexView::SwitchLayout(int displayMode) {
    CCalvanexSettings* settings = m_services.GetSettings();
    if (settings == nullptr || settings->displayMode == displayMode) {
        return;
    }
    if (m_services.IsRecording()) {
        if (m_services.AskYesNo(LAYOUT_WARNING, LAYOUT_WARNING_CAPTION) != IDYES) {
            return;
        }
        settings->displayMode = displayMode;
    } else {
        const int shownMode = settings->displayMode;
        settings->displayMode = displayMode;
        if (settings->SaveSettings() != 0) {
            SaveViewSettings();
            settings->CloseSettingsFile();
            // The file holds the labels of the layout left behind; a device row of one layout
            // and a class node of the other share their identity.
            settings->savedDisplayMode = shownMode;
        }
    }
    ResetView();
    BuildView();
}

void CCalvanexView::ClearLabels() {
    if (CCalvanexSettings* settings = m_services.GetSettings()) {
        settings->DeleteSettingsFile();
    }
    RestartMonitoring();
}

void CCalvanexView::RestartMonitoring() {
    m_services.SetWaitCursor(1);
    m_services.ShutdownMonitoring();
    ResetView();
    Sleep(RESTART_PAUSE_MS);
    m_services.InitMonitoring();
    m_services.StartUpdateThread();
    m_services.SetWaitCursor(0);
}

int CCalvanexView::OnCommand(UINT id) {
    if (id >= ID_PWM_FIRST && id <= ID_PWM_LAST) {
        ChooseDuty(id);
        return 1;
    }
    for (const stServiceCommand& command : SERVICE_COMMANDS) {
        if (command.id == id) {
            (m_services.*command.call)();
            return 1;
        }
    }
    CCalvanexSettings* settings = m_services.GetSettings();
    switch (id) {
        case ID_DISPLAY_BY_DEVICE:
            SwitchLayout(0);
            return 1;
        case ID_DISPLAY_BY_SENSOR_TYPE:
            SwitchLayout(1);
            return 1;
        case ID_CLEAR_LABELS:
            ClearLabels();
            return 1;
        case ID_EDIT_SELECTION_LABEL:
            BeginLabelEdit(GetTreeCtrl().GetSelectedItem());
            return 1;
        case ID_ADD_SELECTION_TO_TRAY:
            AddTrayIcon(FindRowByItem(GetTreeCtrl().GetSelectedItem()));
            return 1;
        case ID_LISTENING_MODE:
            if (m_services.IsListening()) {
                m_services.StopListening();
            } else {
                m_services.StartListening();
            }
            return 1;
        case ID_RECORDING:
            if (m_services.IsRecording()) {
                StopRecording();
            } else {
                StartRecording();
            }
            return 1;
        case ID_ADDON_ANDROID:
            if (settings != nullptr) {
                OpenWebPage(m_services, settings->companionPage);
            }
            return 1;
        case ID_FAQ:
            if (settings != nullptr) {
                OpenWebPage(m_services, SupportPage(settings->productPage));
            }
            return 1;
        case ID_OPEN_USER_FOLDER:
            if (settings != nullptr) {
                m_services.OpenWithShell(settings->dataFolder);
            }
            return 1;
        case ID_CONNECT_MONITOR:
            if (CMonitor* monitor = MonitorOf(TargetRow())) {
                m_services.ConnectMonitor(monitor);
            }
            return 1;
        case ID_DISCONNECT_MONITOR:
            if (CMonitor* monitor = MonitorOf(TargetRow())) {
                m_services.DisconnectMonitor(monitor);
            }
            return 1;
        case ID_REMOVE_MONITOR:
            RemoveMonitor(TargetRow());
            return 1;
        case ID_ADD_TO_TRAY:
            AddTrayIcon(TargetRow());
            return 1;
        case ID_CONTROL_AUTO:
            SetAutoMode();
            return 1;
        case ID_REMOVE_ALL_TRAY_ICONS:
            RemoveAllTrayIcons();
            return 1;
        case ID_REMOVE_TRAY_ICON:
            RemoveTrayIcon(TargetIcon());
            return 1;
        default:
            return 0;
    }
}

int CCalvanexView::OnUpdateCommand(CCmdUI* cmdUI) {
    CCalvanexSettings* settings = m_services.GetSettings();
    switch (cmdUI->GetID()) {
        case ID_DISPLAY_BY_DEVICE:
        case ID_DISPLAY_BY_SENSOR_TYPE:
            if (settings != nullptr) {
                int mode = cmdUI->GetID() == ID_DISPLAY_BY_DEVICE ? 0 : 1;
                cmdUI->SetCheck(settings->displayMode == mode ? 1 : 0);
            }
            return 1;
        case ID_LISTENING_MODE:
            cmdUI->SetCheck(m_services.IsListening());
            return 1;
        case ID_RECORDING:
            cmdUI->SetText(m_services.IsRecording() ? u"Stop Recording (F5)" : u"Start Recording (F5)");
            return 1;
        case ID_CONTROL_AUTO:
            UpdateAutoItem(cmdUI);
            return 1;
        default:
            return 0;
    }
}

LRESULT CCalvanexView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == TREE_TIMER_ID) {
        RefreshTree();
    } else if (message == WM_COMMAND) {
        OnCommand(static_cast<UINT>(LOWORD(wParam)));
        return 0;
    }
    return CColumnTreeView::WindowProc(message, wParam, lParam);
}

CTreeItem* CCalvanexView::TargetRow() {
    selectedRow = FindRowByItem(m_selectedLine);
    return selectedRow;
}

CTrayIcon* CCalvanexView::TargetIcon() {
    clickedIcon = m_clickedIconId.has_value() ? FindTrayIcon(*m_clickedIconId) : nullptr;
    return clickedIcon;
}

CMonitor* CCalvanexView::MonitorOf(const CTreeItem* row) const {
    return row != nullptr ? m_services.FindMonitorByIndex(row->monitor) : nullptr;
}

CTreeItem* CCalvanexView::FindRowByTrayIcon(const CTrayIcon* icon) const {
    if (icon == nullptr) {
        return nullptr;
    }
    return m_builder.FindRowIf([icon](const CTreeItem* row) { return row->trayIcon == icon; });
}

uint32_t CCalvanexView::GetItemFlags(HTREEITEM item) const {
    const CTreeItem* row =
        m_builder.FindRowIf([item](const CTreeItem* each) { return each->treeItem == item; }, false);
    return row != nullptr ? row->flags : 0;
}

CTrayIcon* CCalvanexView::FindTrayIcon(int id) const {
    CTListIterator<CTrayIcon> icons(m_builder.trayIcons);
    for (CTrayIcon* icon = icons.GetFirst(); icon != nullptr; icon = icons.GetNext()) {
        if (icon->GetID() == id) {
            return icon;
        }
    }
    return nullptr;
}

int CCalvanexView::CollectSensorRows(int monitor, int device, int classCode, CTList<CTreeItem>* list) const {
    if (list != nullptr) {
        list->RemoveAll();
    }
    CMonitorTreeItemList* rows = FindRowList(monitor);
    int count = 0;
    CTListIterator<CTreeItem> each(rows != nullptr ? rows->rows : nullptr);
    for (CTreeItem* row = each.GetFirst(); row != nullptr; row = each.GetNext()) {
        if (row->device == device && (row->flags & ROW_KIND_MASK) == ROW_KIND_SENSOR &&
            ClassOf(row->classWord) == ClassOf(classCode)) {
            ++count;
            if (list != nullptr) {
                list->AddTail(row);
            }
        }
    }
    return count;
}
