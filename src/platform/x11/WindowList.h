#pragma once

#include <QRectF>
#include <QString>
#include <cstdint>
#include <vector>

// Layers of the window list, numbered like the levels of the window server the program
// was first written for. Callers look for ordinary windows (0) and the Dock (20).
namespace WindowLayer {
constexpr int below = -1;      // kept below ordinary windows (_NET_WM_STATE_BELOW)
constexpr int normal = 0;      // ordinary application windows and their dialogs
constexpr int floating = 3;    // kept above ordinary windows (_NET_WM_STATE_ABOVE)
constexpr int dock = 20;       // the Dock: a dock or panel (_NET_WM_WINDOW_TYPE_DOCK)
constexpr int mainMenu = 24;   // a panel along the top edge of a screen, where the menu bar was
constexpr int status = 25;     // notifications
constexpr int popUpMenu = 101; // menus, tooltips and drag icons that the window manager frames
} // namespace WindowLayer

// The owner name every Dock entry carries.
inline constexpr char dockOwnerName[] = "Dock";
// A third-party dock whose bar carries snow of its own; its windows keep this name.
inline constexpr char customDockOwnerName[] = "PelvaneDock";

// One on-screen window.
struct WindowInfo {
    // The window's number: unique among the windows that exist (its X window id).
    std::uint32_t number = 0;
    int layer = WindowLayer::normal;
    // The owning process; 0 when the window does not tell.
    std::int32_t ownerPid = 0;
    // The owning application (the class of WM_CLASS, e.g. "firefox-esr"); "Dock" for the Dock.
    QString ownerName;
    // The frame, decorations included (and invisible client-side shadows left out), in
    // window-server coordinates: points, origin at the top left of the first screen, y down.
    QRectF bounds;
    // 0 transparent ... 1 opaque (_NET_WM_WINDOW_OPACITY; 1 when unset).
    double alpha = 1;

    bool operator==(const WindowInfo&) const = default;
};

// The window server's list of on-screen windows.
class WindowListSource {
public:
    virtual ~WindowListSource() = default;
    // The windows shown on the current workspace, front-most first. Left out: desktop
    // elements (a file manager's desktop, our own desktop-level windows), minimised
    // windows and windows of other workspaces. Empty when the list cannot be read.
    virtual std::vector<WindowInfo> onScreenWindows() = 0;
};

// The list read from the X server: the window manager's stacking order
// (_NET_CLIENT_LIST_STACKING), or the root window's children when no window manager runs.
// One fetch of 30 windows costs two round trips to the server.
class X11WindowList final : public WindowListSource {
public:
    std::vector<WindowInfo> onScreenWindows() override;
    static X11WindowList& shared();
};

// A window list that tests fill by hand; counts its fetches.
class FakeWindowList final : public WindowListSource {
public:
    std::vector<WindowInfo> onScreenWindows() override
    {
        ++fetches;
        return windows;
    }
    std::vector<WindowInfo> windows;
    int fetches = 0;
};
