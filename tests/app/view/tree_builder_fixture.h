#pragma once

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/monitor/monitor.h"
#include "app/shell/app_mutex.h"
#include "app/shell/calvanex_settings.h"
#include "app/view/tree_builder.h"
#include "platform/ui/tree_ctrl.h"
#include "sdk/core/list.h"
#include "tests/app/view/tray_test_fixture.h"

// The application and view around the builders: a monitor list, the mutex, the settings, and a
// record of every call the builders make back.
class TreeHost : public ITreeBuilderHost, public CCalvanexSettings {
public:
    struct stLcdText {
        int x;
        int y;
        std::u16string text;
    };

    ~TreeHost() override { monitors.DeleteAll(); }

    CTList<CMonitor>* GetMonitorList() override { return &monitors; }
    CAppMutex& GetAppMutex() override { return mutex; }
    const CCalvanexSettings& GetSettings() override { return *this; }
    int IsRecording() override { return recording; }
    int HasConnection(CMonitor*) override { return connected; }
    void LoadTrayIcons() override {
        ++trayIconLoads;
        if (onLoadTrayIcons) {
            onLoadTrayIcons();
        }
    }
    void StartRecording() override {
        calls.emplace_back("start");
        recording = 1;
        if (onStartRecording) {
            onStartRecording();
        }
    }
    void StopRecording() override {
        calls.emplace_back("stop");
        recording = 0;
        if (onStopRecording) {
            onStopRecording();
        }
    }
    void LcdClear() override { calls.emplace_back("lcd clear"); }
    void LcdDrawText(int x, int y, const char16_t* text) override { lcd.push_back({x, y, text}); }
    void LcdUpdate() override { calls.emplace_back("lcd update"); }

    // Takes the monitor and gives it the next list index.
    template <typename Monitor>
    Monitor* Add(Monitor* monitor) {
        monitor->listIndex = monitors.GetCount();
        monitors.AddTail(monitor);
        return monitor;
    }

    CTList<CMonitor> monitors;
    CAppMutex mutex;
    int recording = 0;
    int connected = 1;
    int trayIconLoads = 0;
    std::function<void()> onLoadTrayIcons;
    std::function<void()> onStartRecording;
    std::function<void()> onStopRecording;
    std::vector<std::string> calls;
    std::vector<stLcdText> lcd;

protected:
    void ApplyColumnWidth(int, int) override {}
    void ApplyTjMax(int, float) override {}
    int GetProcessorCount() override { return 0; }
    float GetTjMax(int) override { return -1.0f; }
    void WriteMonitorLines() override {}
};

// Builders over a tree control, with the notification area faked.
class TreeBuilderFixture : public TrayTest {
protected:
    // The ticks set the rows' temperature unit from the settings.
    void TearDown() override {
        SetRowTemperatureUnit(TEMPERATURE_UNIT_CELSIUS);
        TrayTest::TearDown();
    }
    // The tree's lines, one a line, indented two blanks a level, in tree order.
    std::string Lines() const {
        std::string out;
        AppendLines(
            tree.GetRootItem(), 0, [](const CTreeCtrl&, HTREEITEM) { return std::string(); }, &out);
        return out;
    }
    // The same with each line's image and expanded state before it: "[7+] Voltages".
    std::string LinesWithImages() const {
        std::string out;
        AppendLines(
            tree.GetRootItem(), 0,
            [](const CTreeCtrl& tree, HTREEITEM item) {
                int image = -1;
                tree.GetItemImage(item, &image);
                const bool expanded = tree.GetItemState(item, TVIS_EXPANDED) != 0;
                return "[" + std::to_string(image) + (expanded ? "+" : "") + "] ";
            },
            &out);
        return out;
    }
    // The first line whose text begins with prefix.
    HTREEITEM FindLine(const std::string& prefix, HTREEITEM first = nullptr) const {
        for (HTREEITEM item = first != nullptr ? first : tree.GetRootItem(); item != nullptr;
             item = tree.GetNextSiblingItem(item)) {
            if (Text(item).rfind(prefix, 0) == 0) {
                return item;
            }
            if (HTREEITEM child = tree.GetChildItem(item); child != nullptr) {
                if (HTREEITEM found = FindLine(prefix, child)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    std::string Text(HTREEITEM item) const {
        return QString::fromStdU16String(tree.GetItemText(item)).toStdString();
    }

    CTreeCtrl tree;
    TreeHost host;
    CTreeBuilder builder{tree, host};

private:
    template <typename Prefix>
    void AppendLines(HTREEITEM first, int depth, Prefix prefix, std::string* out) const {
        for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
            *out += std::string(2 * depth, ' ') + prefix(tree, item) + Text(item) + "\n";
            AppendLines(tree.GetChildItem(item), depth + 1, prefix, out);
        }
    }
};
