#pragma once

#include <QObject>
#include <QPointF>
#include <memory>
#include <set>

class QWindow;

// What happens on the desktop around the program: compositing managers coming and going,
// workspace switches and the clicks that reach the desktop or other programs.
class DesktopEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a compositing manager runs: only then do transparent windows show what lies
    // behind them (without one they would cover the screen in black).
    virtual bool compositingActive() const = 0;

    // The global monitor of left mouse-down and mouse-up; off until switched on.
    virtual void setMouseMonitorEnabled(bool on) = 0;

    // A window that must be gone the moment the compositing manager goes (without one it
    // would show black): it is unmapped as the manager's selection goes, before
    // compositingChanged() reaches the main thread, whatever that thread is busy with. Its
    // owner still hides it on compositingChanged(false) and shows it again later. A window
    // shown once is enough; forget it before it is destroyed.
    virtual void hideWhenCompositingEnds(QWindow* window) { (void)window; }
    virtual void forgetWindow(QWindow* window) { (void)window; }

    // Whether pointerChanged() can be relied on: without it the pointer must be polled.
    virtual bool watchesPointer() const { return false; }
    // Arms the pointer watch: the next motion, button or modifier change emits
    // pointerChanged() once and disarms it (while the pointer moves, whoever reads it polls;
    // a watch left armed would wake the program for every motion event).
    virtual void armPointerWatch() {}
    virtual bool pointerWatchArmed() const { return false; }

signals:
    void compositingChanged(bool active);
    // The active workspace changed (once per switch).
    void workspaceChanged();
    // The left button went down or up, and not on one of the program's own windows (a
    // release belongs where its press went, as the press grabbed the pointer). The location
    // is the pointer's when the event was seen, in global coordinates.
    void leftMouseDown(QPointF location);
    void leftMouseUp(QPointF location);
    // The pointer moved, a button or a modifier key changed (once per arming).
    void pointerChanged();
};

// The events read from the X server on a connection of their own: PropertyNotify of
// _NET_CURRENT_DESKTOP, XFixes selection events for the compositing manager's _NET_WM_CM_Sn
// selection, XInput2 raw button and motion events on the root window, and XKB modifier
// changes.
class X11DesktopEvents final : public DesktopEvents {
    Q_OBJECT
public:
    // The display named, or DISPLAY when empty. Without a display it stays silent.
    explicit X11DesktopEvents(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11DesktopEvents() override;

    bool compositingActive() const override;
    void setMouseMonitorEnabled(bool on) override;
    void hideWhenCompositingEnds(QWindow* window) override;
    void forgetWindow(QWindow* window) override;
    bool watchesPointer() const override;
    void armPointerWatch() override;
    bool pointerWatchArmed() const override;
    // False when the display could not be reached or the connection broke.
    bool isConnected() const;

private:
    void readEvents();

    struct Private;
    std::unique_ptr<Private> d;
};

// Desktop events that tests raise by hand (the signals are public).
class FakeDesktopEvents final : public DesktopEvents {
    Q_OBJECT
public:
    using DesktopEvents::DesktopEvents;
    bool compositingActive() const override { return compositing; }
    void setMouseMonitorEnabled(bool on) override { monitoring = on; }
    void hideWhenCompositingEnds(QWindow* window) override { watched.insert(window); }
    void forgetWindow(QWindow* window) override { watched.erase(window); }
    bool watchesPointer() const override { return pointerWatch; }
    void armPointerWatch() override { armed = true; ++arms; }
    bool pointerWatchArmed() const override { return armed; }
    // What the X watch does on a change: disarm, then tell.
    void pointerMoved()
    {
        if (!armed)
            return;
        armed = false;
        emit pointerChanged();
    }
    std::set<QWindow*> watched;
    bool pointerWatch = false;
    bool armed = false;
    int arms = 0;
    bool compositing = false;
    bool monitoring = false;
};
