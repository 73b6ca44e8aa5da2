#include "platform/ui/key_state.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/frame_wnd.h"
// Xlib's macros clash with Qt's names: after every Qt header.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

// A keyboard on the test's X server, driven from a connection of its own as a user's keys
// would be: Caps Lock and Num Lock lock their modifiers, Scroll Lock only has its light.
class LockKeys {
public:
    LockKeys() : m_display(XOpenDisplay(nullptr)) {}
    ~LockKeys() {
        if (m_display != nullptr) {
            Set(0, 0, false);
            XCloseDisplay(m_display);
        }
    }
    bool Connected() const { return m_display != nullptr; }

    void Set(bool caps, bool num, bool scroll) {
        const unsigned numMask = XkbKeysymToModifiers(m_display, XK_Num_Lock);
        const unsigned locked = (caps ? LockMask : 0) | (num ? numMask : 0);
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask | numMask, locked);
        XkbSetNamedIndicator(m_display, XInternAtom(m_display, "Scroll Lock", False), True,
                             scroll ? True : False, False, nullptr);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

struct stLocks {
    bool caps;
    bool num;
    bool scroll;
};

TEST(KeyStateTest, TheLockKeysAndTheFramesIndicatorsFollowTheKeyboardLights) {
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb")) << "runs on an X server";
    LockKeys keyboard;
    ASSERT_TRUE(keyboard.Connected());
    CFrameWnd frame;
    ASSERT_EQ(frame.Create(u"", 300, 200), 1);
    CStatusBar& bar = frame.GetStatusBar();
    const UINT ids[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    ASSERT_EQ(bar.SetIndicators(ids, 4), 1);

    const std::vector<stLocks> cases = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {false, false, true},  {true, true, true},   {false, false, false},
    };
    for (const stLocks& locks : cases) {
        keyboard.Set(locks.caps, locks.num, locks.scroll);
        const std::string why = std::string("caps ") + (locks.caps ? "on" : "off") + ", num " +
                                (locks.num ? "on" : "off") + ", scroll " + (locks.scroll ? "on" : "off");
        EXPECT_EQ(GetKeyState(VK_CAPITAL), locks.caps ? KEY_STATE_TOGGLED : 0) << why;
        EXPECT_EQ(GetKeyState(VK_NUMLOCK), locks.num ? KEY_STATE_TOGGLED : 0) << why;
        EXPECT_EQ(GetKeyState(VK_SCROLL), locks.scroll ? KEY_STATE_TOGGLED : 0) << why;
        EXPECT_EQ(GetKeyState(VK_F5), 0) << why << ": no light, no state";

        frame.UpdateStatusPanes();
        EXPECT_EQ(bar.GetShownText(1), locks.caps ? u"CAP" : u"") << why;
        EXPECT_EQ(bar.GetShownText(2), locks.num ? u"NUM" : u"") << why;
        EXPECT_EQ(bar.GetShownText(3), locks.scroll ? u"SCRL" : u"") << why;
    }
}

}  // namespace
