#pragma once

#include <cstdint>
#include <vector>

class CCalvanexApp;
class CFont;

// What the application object calls on the window and the services around it during start-up,
// restart and shutdown. Each default does nothing, which is how the program runs without them.

// The main frame with its view and document.
class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // Makes the frame, the view and the document before the settings are read; the frame fills
    // the program folder and the default logs folder. 0 ends the start-up.
    virtual int Create(CCalvanexApp&) { return 1; }
    // Why the program does not start (another copy runs, or it cannot tell), before anything
    // else is made; the program then ends.
    virtual void ReportStartFailure(const char16_t*) {}
    virtual void Show() {}
    // A saved column width, while the settings are loaded.
    virtual void SetColumnWidth(int, int) {}
    // The monitors are scanned: the view builds the tree, restores labels and icons and starts
    // its timer.
    virtual void OnInitDone() {}
    // After every worker tick, on the worker thread with the application mutex held.
    virtual void OnRefreshed() {}
    // Between the stop and the new start-up of a restart: the view drops its rows and icons.
    virtual void ResetView() {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

// The window that shows the start-up's progress.
class IWaitDialog {
public:
    virtual ~IWaitDialog() = default;
    // 0 when it cannot be shown: the progress then only counts.
    virtual int Open() { return 0; }
    // text is null for a step without a text of its own.
    virtual void SetProgress(int, const char*) {}
    virtual void Close() {}
};

// Lets the user pick this machine's address among several.
class IAddressDialog {
public:
    virtual ~IAddressDialog() = default;
    // The position of the chosen address, or -1 when the dialog was closed without a choice.
    // The first address is the one offered, and the default takes it.
    virtual int SelectAddress(const std::vector<uint32_t>&) { return 0; }
};

// The keyboard's LCD page. Every page operation does nothing while no keyboard is open.
class IKeyboardLcd {
public:
    virtual ~IKeyboardLcd() = default;
    // False when no keyboard LCD could be opened.
    virtual bool Open() { return false; }
    virtual void Close() {}
    // Starts a black page.
    virtual void Clear() {}
    // In white at (x, y) with SetTextAlign's alignment; a null font is the page's own.
    virtual void DrawText(int, int, uint32_t, const CFont*, const char16_t*) {}
    // Sends the page to the keyboard.
    virtual void Update() {}
};

// Remote monitoring: the listening socket and the connections to the peers.
class IRemoteLink {
public:
    virtual ~IRemoteLink() = default;
    virtual void CreateConnectionList() {}
    virtual void StartListening() {}
    virtual void StopListening() {}
    virtual bool IsListening() { return false; }
    // On the worker thread, with the application mutex held.
    virtual void SendMonitorDataToAll() {}
    virtual void CloseConnections() {}
    virtual void DeleteConnectionList() {}
};
