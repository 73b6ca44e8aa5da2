#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/view/column_tree_view.h"
#include "app/view/monitor_tree_item_list.h"
#include "app/view/tray_icon.h"
#include "app/view/tree_builder.h"
#include "app/view/tree_images.h"
#include "app/view/tree_item.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menu.h"
#include "sdk/core/list.h"

class CApplicationServices;
class CMonitor;

constexpr int SAVED_MONITOR_SLOTS = 32;
constexpr UINT TREE_TIMER_ID = 0;

constexpr char16_t PWM_ROW_STATUS_TEXT[] = u"Right-click to change PWM value";
constexpr char16_t APPLICATION_ICON_TIP[] = u"Orvik Calvanex";
constexpr int APPLICATION_ICON_ID = -1;
constexpr COLORREF HIGHLIGHT_ROW_COLOR = 0xC0C0FF;

// The window's only view: the sensor tree under its Sensor, Value, Min and Max columns. It
// owns the rows and the notification-area icons, answers the menu commands and the private
// messages the main frame passes on, keeps labels, expanded states, column widths and icons
// in the settings file and controls fan and pump duties of the local machine. The rows, their
// lists and the icons are the tree builder's; the view is its host. GUI thread only; the rows
// and the monitors are shared with the worker under the application mutex.
class CCalvanexView : public CColumnTreeView, public ICommandUpdater, public ITreeBuilderHost {
public:
    explicit CCalvanexView(CApplicationServices& services);
    ~CCalvanexView() override;

    // Header columns, the duty menu and the context menus.
    void OnInitialUpdate() override;
    // After the scan: saved labels, one tree refresh, saved icons, the application icon,
    // the tree timer.
    void BuildView();
    // Deletes every row, icon and tree line.
    void ResetView();
    // Stops the monitors, empties the view and scans again; the scan's end builds the view.
    void RestartMonitoring();

    void StartRecording() override;
    void StopRecording() override;
    // Takes the application mutex, then removes the machine's rows (and the machine itself
    // when its row list is marked for removal).
    void RemoveMonitorItems(CMonitor* monitor);

    // The view's HDITEM, TREEITEM and ICON lines into the settings file being written.
    void SaveViewSettings();
    void SaveLabels();
    // The TREEITEM lines into rows, remote machines through the services, and the ICON lines
    // kept for LoadTrayIcons, which gives the rows found the icons saved for them.
    void LoadLabels();
    void LoadTrayIcons() override;
    // Nothing for a column the header does not have.
    void SetColumnWidth(int column, int width);

    void BeginLabelEdit(HTREEITEM item);
    void SetItemLabel(HTREEITEM item, const char16_t* text);
    void ShowItemMenu(HTREEITEM item, POINT point);
    void ShowItemStatus(HTREEITEM item);
    // A duty for a fan or pump row, kept at 0..100 %: value itself, or the row's duty plus
    // value when relative. Nothing is sent to the chip.
    void ChangePWMValue(HTREEITEM item, int value, int relative);
    // Sends the row's duty to the local machine's chip, then refreshes the monitor when asked.
    void ApplyPWMValue(HTREEITEM item, int refresh);
    void OnTrayNotify(int id, UINT mouseMessage);
    void AddTrayIcon(CTreeItem* row);

    // A menu command; 0 when the view has no handler for it.
    int OnCommand(UINT id);
    // The view's update handlers; 0 when it has none for the command.
    int OnUpdateCommand(CCmdUI* cmdUI);
    void OnUpdateCmdUI(CCmdUI* cmdUI) override { OnUpdateCommand(cmdUI); }
    // A row on its background: white, button face when shaded, pink when highlighted, from
    // the label to the view's right edge, the name cut to the first column and the other
    // fields in their columns.
    void OnDrawItem(HTREEITEM item, CDC* dc, UINT state) override;

    CTreeItem* FindRowByItem(HTREEITEM item) const { return m_builder.FindRowByItem(item); }
    CTreeItem* FindRowByTrayIcon(const CTrayIcon* icon) const;
    // The flags of the row with that tree item among the machines' rows; 0 when none.
    uint32_t GetItemFlags(HTREEITEM item) const;
    CTreeItem* FindRow(int monitor, int device, int sensor, int classWord, uint32_t kind) const {
        return m_builder.FindRow(monitor, device, sensor, classWord, static_cast<int>(kind));
    }
    CTrayIcon* FindTrayIcon(int id) const;
    // The sensor rows of a device and class; list, when given, is emptied and gets them.
    int CollectSensorRows(int monitor, int device, int classCode, CTList<CTreeItem>* list) const;
    // The row list of a machine; null when it has none.
    CMonitorTreeItemList* FindRowList(int monitor) const { return m_builder.FindRowList(monitor); }

    CMenu& GetContextMenus() { return *m_contextMenus; }
    CMenu& GetPwmMenu() { return m_pwmMenu; }
    CTreeBuilder& GetBuilder() { return m_builder; }

    // The tree builder's host, over the application services. The settings are asked for
    // only while the services have them.
    CTList<CMonitor>* GetMonitorList() override;
    CAppMutex& GetAppMutex() override;
    const CCalvanexSettings& GetSettings() override;
    int IsRecording() override;
    int HasConnection(CMonitor* monitor) override;
    void LcdClear() override;
    void LcdDrawText(int x, int y, const char16_t* text) override;
    void LcdUpdate() override;

    // The row of the last right click in the tree: the context menus' target. Tree ticks run
    // while a menu is open and may delete it and make another at its address; the commands
    // take it again by its line through TargetRow.
    CTreeItem* selectedRow = nullptr;
    // The icon of the last notification-area callback; the commands take it again by its id
    // through TargetIcon.
    CTrayIcon* clickedIcon = nullptr;

protected:
    // WM_TIMER of the tree timer and WM_COMMAND.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The row on the line the menu was opened on and the icon of the last callback's id,
    // while they exist, else null. Lines and icon ids are never given out again.
    CTreeItem* TargetRow();
    CTrayIcon* TargetIcon();
    void SwitchLayout(int displayMode);
    void ClearLabels();
    void RemoveTrayIcon(CTrayIcon* icon);
    void RemoveAllTrayIcons();
    void RemoveMonitor(CTreeItem* row);
    // One tick of the tree and the automatic save; nothing without settings.
    void RefreshTree();
    void ChooseDuty(UINT id);
    void SetAutoMode();
    void UpdateAutoItem(CCmdUI* cmdUI);
    void ChangeRowPWM(CTreeItem* row, int value, int relative);
    void ApplyRowPWM(CTreeItem* row, int refresh);
    CMonitor* MonitorOf(const CTreeItem* row) const;
    void AddApplicationIcon();
    void ApplyLabelLine(const char16_t* line, const int (&deviceCounts)[SAVED_MONITOR_SLOTS],
                        const uint32_t (&addresses)[SAVED_MONITOR_SLOTS]);

    CApplicationServices& m_services;
    CImageList m_images;
    std::unique_ptr<CMenu> m_contextMenus;
    CMenu m_pwmMenu;
    CTreeBuilder m_builder;
    // Icons get ids that are never given out again, so a removed icon's id names nothing.
    int m_nextIconId = 0;
    // The ICON lines of the settings file, as the last LoadLabels read them.
    struct stSavedIcon {
        int monitor = 0;
        int device = 0;
        int sensor = 0;
        int classWord = 0;
    };
    std::vector<stSavedIcon> m_savedIcons;
    HTREEITEM m_selectedLine = nullptr;
    std::optional<int> m_clickedIconId;
};
