#pragma once

#include <functional>
#include <vector>

#include "platform/ui/menu.h"

// Shows every popup to inspect, and answers with a chosen command.
class PopupSpy {
public:
    PopupSpy() {
        m_previous = SetPopupMenuRunner([this](CMenu& menu, POINT) {
            shown.push_back(&menu);
            if (inspect) {
                inspect(menu);
            }
            return choice;
        });
    }
    ~PopupSpy() { SetPopupMenuRunner(m_previous); }
    PopupSpy(const PopupSpy&) = delete;
    PopupSpy& operator=(const PopupSpy&) = delete;

    std::vector<CMenu*> shown;
    std::function<void(CMenu&)> inspect;
    UINT choice = 0;

private:
    PopupMenuRunner m_previous;
};
