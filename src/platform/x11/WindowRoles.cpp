#include "platform/x11/WindowRoles.h"

#include "platform/x11/XConnection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using x11::XConnection;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && XConnection::shared();
}

// Keeps a window's role and input region and writes them again whenever the window gets
// a new native window or is shown: window managers drop _NET_WM_STATE and _NET_WM_DESKTOP
// when a window is hidden.
class RoleKeeper final : public QObject {
public:
    enum class Input { everywhere, nowhere, rects };

    explicit RoleKeeper(QWindow* window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("velmoraRoleKeeper"));
        window->installEventFilter(this);
    }

    static RoleKeeper* find(const QWindow* window)
    {
        return window ? window->findChild<RoleKeeper*>(QStringLiteral("velmoraRoleKeeper"),
                                                       Qt::FindDirectChildrenOnly)
                      : nullptr;
    }

    static RoleKeeper* obtain(QWindow* window)
    {
        RoleKeeper* keeper = find(window);
        return keeper ? keeper : new RoleKeeper(window);
    }

    std::optional<WindowLevel> level;
    Input input = Input::everywhere;
    QList<QRectF> rects;
    std::optional<QList<QRectF>> shape;   // none: the whole window shows

    void writeRole();
    void writeInput();
    void writeShape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
                writeRole();
                writeInput();
                writeShape();
            }
            break;
        case QEvent::Show:
            // Sent before the window is mapped.
            writeRole();
            writeInput();
            writeShape();
            afterMap_ = true;
            break;
        case QEvent::Expose:
            if (afterMap_ && window_->isExposed()) {
                afterMap_ = false;
                // Window managers that frame a window read its input region when they
                // manage it or when it changes; setting it again once the window is up
                // reaches those that only follow changes.
                if (input != Input::everywhere)
                    writeInput();
                // Our levels inside the window manager's layers: the hot-spot panel over the
                // desktop-level windows, the fireplace over the overlays.
                if (level == WindowLevel::desktop)
                    raiseAll(WindowLevel::hotspotPanel);
                if (level == WindowLevel::overlay)
                    raiseAll(WindowLevel::fireplace);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void raiseAll(WindowLevel level)
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            const RoleKeeper* keeper = find(window);
            if (keeper && keeper->level == level && window->isVisible())
                window->raise();
        }
    }

    QWindow* window_;
    bool afterMap_ = false;
};

void RoleKeeper::writeRole()
{
    if (!level || !window_->handle() || !onX11())
        return;
    XConnection& x = *XConnection::shared();
    const auto id = static_cast<xcb_window_t>(window_->winId());
    x.intern({"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
              "_NET_WM_STATE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW",
              "_NET_WM_STATE_STAYS_ON_TOP", "_NET_WM_DESKTOP", "WM_PROTOCOLS", "WM_TAKE_FOCUS"});

    const auto stateCookie = x11::getProperty(x, id, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    const auto protocolsCookie = x11::getProperty(x, id, x.atom("WM_PROTOCOLS"), XCB_ATOM_ATOM);
    const auto hintsCookie = x11::getProperty(x, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);

    // The window manager's layers: desktop windows below everything, docks above ordinary
    // windows. Both are never taken for old-style full-screen windows, which an ordinary
    // window covering the screen without decorations is (openbox lifts those above every
    // other window while nothing has the focus): so the hot-spot panel is a desktop window
    // too, and the overlays and the fireplace are docks kept above.
    const bool desktop = level == WindowLevel::desktop || level == WindowLevel::hotspotPanel;
    x11::setValues32(x, id, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                     {x.atom(desktop ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_DOCK")});

    // Keep the states others set, but the stacking ones are ours.
    std::vector<uint32_t> states = x11::values32(x, stateCookie);
    const std::vector<uint32_t> stacking = {x.atom("_NET_WM_STATE_ABOVE"),
                                            x.atom("_NET_WM_STATE_BELOW"),
                                            x.atom("_NET_WM_STATE_STAYS_ON_TOP")};
    std::erase_if(states, [&](uint32_t s) {
        return std::find(stacking.begin(), stacking.end(), s) != stacking.end();
    });
    std::vector<uint32_t> wanted = {x.atom("_NET_WM_STATE_STICKY"),
                                    x.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                    x.atom("_NET_WM_STATE_SKIP_PAGER")};
    if (level == WindowLevel::overlay || level == WindowLevel::fireplace)
        wanted.push_back(x.atom("_NET_WM_STATE_ABOVE"));
    for (uint32_t s : wanted)
        if (std::find(states.begin(), states.end(), s) == states.end())
            states.push_back(s);
    x11::setValues32(x, id, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, states);

    // Every workspace.
    x11::setValues32(x, id, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, {0xFFFFFFFFu});

    // Never focused: no input hint and no WM_TAKE_FOCUS, so the window manager neither
    // gives nor offers it the focus (ICCCM's "no input" model).
    std::vector<uint32_t> protocols = x11::values32(x, protocolsCookie);
    std::erase(protocols, x.atom("WM_TAKE_FOCUS"));
    x11::setValues32(x, id, x.atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, protocols);
    std::vector<uint32_t> hints = x11::values32(x, hintsCookie);
    hints.resize(std::max<size_t>(hints.size(), 9), 0);
    hints[0] |= 1; // InputHint
    hints[1] = 0;  // input: false
    x11::setValues32(x, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);

    // Qt maps the window on its own connection: make sure ours has been handled first.
    x.sync();
}

// Window points to device pixels, whole pixels around each rectangle.
std::vector<xcb_rectangle_t> deviceRects(const QList<QRectF>& rects, double scale)
{
    std::vector<xcb_rectangle_t> region;
    for (const QRectF& r : rects) {
        if (r.isEmpty())
            continue;
        const double left = std::floor(r.left() * scale);
        const double top = std::floor(r.top() * scale);
        const double right = std::ceil(r.right() * scale);
        const double bottom = std::ceil(r.bottom() * scale);
        const auto clampPos = [](double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); };
        const auto clampSize = [](double v) { return static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0)); };
        region.push_back({clampPos(left), clampPos(top), clampSize(right - left), clampSize(bottom - top)});
    }
    return region;
}

void RoleKeeper::writeInput()
{
    if (!window_->handle() || !onX11())
        return;
    XConnection& x = *XConnection::shared();
    const auto id = static_cast<xcb_window_t>(window_->winId());
    if (input == Input::everywhere) {
        // Back to the default region: the whole window, whatever its size becomes.
        xcb_shape_mask(x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
    } else {
        const std::vector<xcb_rectangle_t> region =
            input == Input::rects ? deviceRects(rects, window_->devicePixelRatio()) : std::vector<xcb_rectangle_t>{};
        xcb_shape_rectangles(x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                             XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             static_cast<uint32_t>(region.size()), region.data());
    }
    x.flush();
    x.dropQueuedEvents();
}

void RoleKeeper::writeShape()
{
    if (!window_->handle() || !onX11())
        return;
    XConnection& x = *XConnection::shared();
    const auto id = static_cast<xcb_window_t>(window_->winId());
    if (!shape) {
        xcb_shape_mask(x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
    } else {
        const std::vector<xcb_rectangle_t> region = deviceRects(*shape, window_->devicePixelRatio());
        xcb_shape_rectangles(x.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0,
                             0, static_cast<uint32_t>(region.size()), region.data());
    }
    x.flush();
    x.dropQueuedEvents();
}

} // namespace

namespace WindowRoles {

void apply(QWindow* window, WindowLevel level)
{
    if (!window)
        return;
    const bool wasVisible = window->isVisible();
    if (wasVisible)
        window->hide();
    const Qt::WindowFlags flags =
        window->flags() | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (flags != window->flags())
        window->setFlags(flags);
    RoleKeeper* keeper = RoleKeeper::obtain(window);
    keeper->level = level;
    if (onX11()) {
        if (window->handle()) {
            keeper->writeRole();
            keeper->writeInput();
        } else {
            // The keeper writes the role as soon as the native window exists.
            window->create();
        }
    }
    if (wasVisible)
        window->show();
}

std::optional<WindowLevel> level(const QWindow* window)
{
    const RoleKeeper* keeper = RoleKeeper::find(window);
    return keeper ? keeper->level : std::nullopt;
}

void setIgnoresMouse(QWindow* window, bool ignores)
{
    if (!window)
        return;
    RoleKeeper* keeper = RoleKeeper::obtain(window);
    keeper->input = ignores ? RoleKeeper::Input::nowhere : RoleKeeper::Input::everywhere;
    keeper->rects.clear();
    keeper->writeInput();
}

bool ignoresMouse(const QWindow* window)
{
    const RoleKeeper* keeper = RoleKeeper::find(window);
    return keeper && keeper->input == RoleKeeper::Input::nowhere;
}

void setInputRegion(QWindow* window, const QList<QRectF>& rects)
{
    if (!window)
        return;
    RoleKeeper* keeper = RoleKeeper::obtain(window);
    keeper->input = RoleKeeper::Input::rects;
    keeper->rects = rects;
    keeper->writeInput();
}

void setVisibleRegion(QWindow* window, const std::optional<QList<QRectF>>& rects)
{
    if (!window)
        return;
    RoleKeeper* keeper = RoleKeeper::obtain(window);
    keeper->shape = rects;
    keeper->writeShape();
}

} // namespace WindowRoles
