#include "platform/ui/key_state.h"

#include <QGuiApplication>
// Xlib's macros clash with Qt's names: after every Qt header.
#include <X11/XKBlib.h>

namespace {

// The names the X keyboard extension gives the lights of the lock keys.
const char* IndicatorName(UINT virtualKey) {
    switch (virtualKey) {
        case VK_CAPITAL:
            return "Caps Lock";
        case VK_NUMLOCK:
            return "Num Lock";
        case VK_SCROLL:
            return "Scroll Lock";
        default:
            return nullptr;
    }
}

Display* X11Display() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->display() : nullptr;
}

}  // namespace

int16_t GetKeyState(UINT virtualKey) {
    const char* indicator = IndicatorName(virtualKey);
    Display* display = X11Display();
    if (indicator == nullptr || display == nullptr) {
        return 0;
    }
    const Atom name = XInternAtom(display, indicator, True);
    Bool on = False;
    if (name == None || !XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr)) {
        return 0;
    }
    return on ? KEY_STATE_TOGGLED : 0;
}
