#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>
#include <xcb/xcb.h>

// A private X server (Xvfb on a free display number) with a real window manager (openbox),
// started once per test process. Tests skip when Xvfb cannot start.
namespace TestDisplay {

// Starts the server and the window manager and points DISPLAY at them.
bool start(int width, int height, QString* why);
void stop();
bool available();
QString whyUnavailable();
QByteArray name();

// Another server, as a plain X session's is: small, no window manager, and it resets itself
// each time its last client leaves. Its name (":N"), or empty when it could not start; it
// ends with endBare or with the test process.
QByteArray startBare(pid_t* pid);
void endBare(pid_t* pid);

// Runs a command (xdotool, wmctrl) against the display; true when it exits with 0.
bool run(const QStringList& command, QString* output = nullptr);

// Processes Qt events until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 4000);
// Processes Qt events for a while.
void settle(int milliseconds);

} // namespace TestDisplay

// Windows of another X client, made with a connection of their own, as another program's
// windows would be.
// One per test process: X window ids of a closed connection are handed out again, and a
// window manager that meets an id again before it saw the old window go confuses the two.
class ForeignClient {
public:
    static ForeignClient& shared();
    ForeignClient();
    ~ForeignClient();
    // Destroys every window made so far and waits until the window manager let them go.
    void destroyAll();

    struct Options {
        Options(const QRect& where) : frame(where) {}
        QRect frame;                 // where the frame's top left corner goes, and the client size
        QByteArray type;             // e.g. "_NET_WM_WINDOW_TYPE_DOCK"; empty for none
        QByteArray wmClass = QByteArray("foreign\0Foreign", 15);
        int pid = 4242;              // 0: no _NET_WM_PID
        std::vector<uint32_t> strut; // _NET_WM_STRUT_PARTIAL (12 values) for docks
        bool selectButtons = false;  // count button presses
    };
    // Maps the window and waits until the window manager shows it.
    xcb_window_t create(const Options& options);
    void destroy(xcb_window_t window);
    // Button presses seen on the window so far.
    int presses(xcb_window_t window);
    xcb_atom_t atom(const char* name);
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // The window manager's frame around a client: the child of the root holding it, in
    // root coordinates (found through the window tree, not through _NET_FRAME_EXTENTS).
    QRect frameOf(xcb_window_t window);
    std::vector<xcb_window_t> stacking(); // bottom first
    bool viewable(xcb_window_t window);
    std::vector<uint32_t> property32(xcb_window_t window, const char* name);
    // Owns or releases the compositing manager selection _NET_WM_CM_S0.
    void setCompositing(bool on);
    // Owns a selection with a window of its own (as a tray or a manager does), or lets it go
    // by destroying that window.
    void ownSelection(const char* name, bool own);

private:
    void pump();

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t cmOwner_ = 0;
    std::map<std::string, xcb_window_t> owners_;
    std::vector<std::pair<xcb_window_t, int>> presses_;
};

#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

// Every X11 test skips when no private X server could be started.
class X11Test : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestDisplay::available())
            GTEST_SKIP() << "no X server: " << TestDisplay::whyUnavailable().toStdString();
    }
    void TearDown() override
    {
        if (TestDisplay::available())
            ForeignClient::shared().destroyAll();
    }
};

// One of our own windows, counting the presses it receives.
class ClickWindow : public QWindow {
public:
    explicit ClickWindow(const QRect& geometry) { setGeometry(geometry); }
    int presses = 0;

    // Shows the window and waits until it is on the screen.
    bool showAndWait()
    {
        show();
        return TestDisplay::waitFor([this] { return isExposed(); });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};
