#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/tray_shell.h"

// Records every request to the notification area and answers as the desktop's does: an icon
// is added once, and changed or removed only while it is there. With available 0 it is a
// desktop without notification area, which refuses everything.
class FakeTrayShell : public ITrayShell {
public:
    struct stRequest {
        UINT message;
        HWND window;
        int id;
        UINT callbackMessage;
        std::u16string tip;
        CIcon icon;
        int result;
    };

    int NotifyIcon(UINT message, const stNotifyIconData& data) override {
        auto key = std::make_pair(data.window, data.id);
        bool present = shown.count(key) != 0;
        stRequest request{message, data.window, data.id, data.callbackMessage, TipText(data), data.icon, 0};
        if (available != 0 && ((message == NIM_ADD && !present) || (message == NIM_MODIFY && present))) {
            request.result = 1;
            shown.insert_or_assign(key, request);
        } else if (available != 0 && message == NIM_DELETE && present) {
            request.result = 1;
            shown.erase(key);
        }
        if (keepsRequests != 0) {
            requests.push_back(request);
        }
        return request.result;
    }

    int CountRequests(UINT message) const {
        int count = 0;
        for (const stRequest& request : requests) {
            count += request.message == message ? 1 : 0;
        }
        return count;
    }

    int available = 1;
    // 0: only the icons now shown are kept, for a run that changes them for hours.
    int keepsRequests = 1;
    std::vector<stRequest> requests;
    // The icons now in the notification area, with the request that last gave their data.
    std::map<std::pair<HWND, int>, stRequest> shown;
};
