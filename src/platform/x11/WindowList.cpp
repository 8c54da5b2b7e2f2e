/*
 * Builds the list of windows now on screen, front-most first, asking the X server afresh on each
 * call. It takes the stacking order from the root window, or the root's children when that
 * property is absent, then sends the requests for all windows before reading the first of their
 * replies, so that many windows do not mean many waits. The replies pass a chain of filters, and
 * each window that remains gets its frame, owner, opacity and layer.
 */
#include "platform/x11/WindowList.h"

#include "platform/Screens.h"
#include "platform/x11/XConnection.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using x11::Reply;
using x11::XConnection;

// The _NET_WM_DESKTOP value of a window shown on every workspace; the workspace filter has to let
// it through whatever the current desktop is.
constexpr uint32_t allDesktops = 0xFFFFFFFFu;

// A root property that may be absent (no window manager) or present and empty.
std::optional<std::vector<uint32_t>> rootList(XConnection& x, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.get(), cookie, nullptr));
    // The server answers for an absent property with type NONE, not with an error. The caller
    // depends on the difference: nullopt sends it to the root's children, an empty vector means a
    // managed screen without windows.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return std::nullopt;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make three ids.
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// The requests in flight for one window; the second loop of onScreenWindows() collects their
// replies.
struct Pending {
    xcb_window_t id = XCB_WINDOW_NONE;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t type{}, state{}, desktop{}, pid{}, wmClass{}, opacity{}, frame{},
        clientSideFrame{};
};

bool contains(const std::vector<uint32_t>& list, xcb_atom_t atom)
{
    return std::find(list.begin(), list.end(), atom) != list.end();
}

enum class Kind { desktop, dock, notification, popUp, ordinary };

Kind kindOf(XConnection& x, const std::vector<uint32_t>& types)
{
    // The first type this list knows wins, as the window manager reads them.
    for (uint32_t type : types) {
        if (type == x.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
            return Kind::desktop;
        if (type == x.atom("_NET_WM_WINDOW_TYPE_DOCK"))
            return Kind::dock;
        if (type == x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"))
            return Kind::notification;
        if (type == x.atom("_NET_WM_WINDOW_TYPE_TOOLTIP") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_COMBO") || type == x.atom("_NET_WM_WINDOW_TYPE_DND"))
            return Kind::popUp;
        if (type == x.atom("_NET_WM_WINDOW_TYPE_NORMAL") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_DIALOG") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_UTILITY") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_TOOLBAR") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_MENU") ||
            type == x.atom("_NET_WM_WINDOW_TYPE_SPLASH"))
            return Kind::ordinary;
    }
    // Reached with no type set or only unknown ones, so an untyped window counts as an application
    // window.
    return Kind::ordinary;
}

// A panel along the top edge of a screen stands where the menu bar stood, not for the Dock.
bool alongTopEdge(const QRectF& native, const std::vector<ScreenInfo>& screens,
                  const QRectF& rootArea)
{
    // A side panel can touch the top of its screen too: one of 48 by 1080 is ruled out here.
    if (native.width() <= native.height())
        return false;
    std::vector<QRectF> areas;
    for (const ScreenInfo& screen : screens)
        areas.push_back(screen.nativeFrame());
    if (areas.empty())
        areas.push_back(rootArea);
    for (const QRectF& area : areas) {
        const bool overlaps = native.right() > area.left() && native.left() < area.right();
        // The top edges may differ by one pixel. The centre test turns away a panel as tall as its
        // screen: at 1920 by 1080 its centre is at 540, not above the screen's 540, while a bar 30
        // high has it at 15.
        if (overlaps && std::abs(native.top() - area.top()) <= 1 &&
            native.center().y() < area.center().y())
            return true;
    }
    return false;
}

} // namespace

std::vector<WindowInfo> X11WindowList::onScreenWindows()
{
    XConnection* connection = XConnection::shared();
    if (!connection)
        return {};
    XConnection& x = *connection;
    // Every name that this function and kindOf() pass to atom() is in this one list.
    x.intern({"_NET_CLIENT_LIST_STACKING", "_NET_CURRENT_DESKTOP", "_NET_WM_WINDOW_TYPE",
              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE",
              "_NET_WM_STATE_BELOW", "_NET_WM_DESKTOP", "_NET_WM_PID", "_NET_WM_WINDOW_OPACITY",
              "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_WINDOW_TYPE_DESKTOP",
              "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
              "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
              "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_COMBO",
              "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
              "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",
              "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH"});
    xcb_connection_t* c = x.get();
    const xcb_window_t root = x.root();

    // Round trip 1: the stacking order and the current workspace.
    const auto stackingCookie = x11::getProperty(x, root, x.atom("_NET_CLIENT_LIST_STACKING"),
                                                 XCB_ATOM_WINDOW, 1 << 16);
    const auto desktopCookie =
        x11::getProperty(x, root, x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    // Both requests are out before this first wait, so they share one round trip.
    std::optional<std::vector<uint32_t>> stacking = rootList(x, stackingCookie);
    const std::vector<uint32_t> currentDesktop = x11::values32(x, desktopCookie);

    // Without a window manager the root's children are the windows, bottom first.
    const bool managed = stacking.has_value();
    std::vector<uint32_t> windows;
    if (managed) {
        windows = std::move(*stacking);
    } else {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree)
            windows.assign(xcb_query_tree_children(tree.get()),
                           xcb_query_tree_children(tree.get()) +
                               xcb_query_tree_children_length(tree.get()));
    }
    // Both sources run from bottom to top. The loops below keep the order made here, so the result
    // starts with the front-most window.
    std::reverse(windows.begin(), windows.end());

    // Round trip 2: everything about every window at once.
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (uint32_t id : windows) {
        Pending p;
        p.id = id;
        p.attributes = xcb_get_window_attributes(c, id);
        p.geometry = xcb_get_geometry(c, id);
        // The position in the geometry reply is relative to the parent, which may be a window
        // manager's frame. Translating the window's own corner gives its place on the root.
        p.origin = xcb_translate_coordinates(c, id, root, 0, 0);
        p.type = x11::getProperty(x, id, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32);
        p.state = x11::getProperty(x, id, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32);
        p.desktop = x11::getProperty(x, id, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1);
        p.pid = x11::getProperty(x, id, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
        p.wmClass = x11::getProperty(x, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64);
        p.opacity =
            x11::getProperty(x, id, x.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 1);
        p.frame = x11::getProperty(x, id, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
        p.clientSideFrame =
            x11::getProperty(x, id, x.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
        pending.push_back(p);
    }

    const std::vector<ScreenInfo> screens = Screens::all();
    const ScreenSpace space = Screens::space();
    const QRectF rootArea(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels);

    std::vector<WindowInfo> list;
    list.reserve(pending.size());
    for (const Pending& p : pending) {
        // Every reply is taken, also for windows left out, so none is left behind.
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, p.origin, nullptr));
        const std::vector<uint32_t> types = x11::values32(x, p.type);
        const std::vector<uint32_t> states = x11::values32(x, p.state);
        const std::vector<uint32_t> desktop = x11::values32(x, p.desktop);
        const std::vector<uint32_t> pid = x11::values32(x, p.pid);
        const QByteArray wmClass = x11::bytes(x, p.wmClass);
        const std::vector<uint32_t> opacity = x11::values32(x, p.opacity);
        const std::vector<uint32_t> frame = x11::values32(x, p.frame);
        const std::vector<uint32_t> clientSideFrame = x11::values32(x, p.clientSideFrame);

        // Gone meanwhile, hidden (minimised, on another workspace) or never shown.
        if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // The root's children include menus and tooltips that bypass window management; a window
        // manager's client list is taken as it stands.
        if (!managed && attributes->override_redirect)
            continue;
        if (contains(states, x.atom("_NET_WM_STATE_HIDDEN")))
            continue;
        // A window is dropped only when both sides are known and differ: with desktop 1 current, a
        // window on 0 goes, while one without the property stays.
        if (!currentDesktop.empty() && !desktop.empty() && desktop[0] != allDesktops &&
            desktop[0] != currentDesktop[0])
            continue;
        const Kind kind = kindOf(x, types);
        if (kind == Kind::desktop)
            continue;

        QRectF native(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        // Grows the client area by the decorations: 800 by 600 at (100, 100) with extents 4, 4,
        // 24, 4 becomes 808 by 628 at (96, 76). The casts come before the minus because negating
        // an unsigned 4 would wrap to 4294967292.
        if (frame.size() == 4) // left, right, top, bottom
            native.adjust(-double(frame[0]), -double(frame[2]), frame[1], frame[3]);
        // Here the extents lie inside the window, as an invisible shadow, so they are cut off: 852
        // by 652 with 26 on each side leaves 800 by 600. Extents that would leave no area are
        // ignored.
        if (clientSideFrame.size() == 4) {
            const QRectF inner =
                native.adjusted(clientSideFrame[0], clientSideFrame[2], -double(clientSideFrame[1]),
                                -double(clientSideFrame[3]));
            if (inner.isValid())
                native = inner;
        }

        WindowInfo info;
        info.number = p.id;
        info.ownerPid = pid.empty() ? 0 : static_cast<std::int32_t>(pid[0]);
        // WM_CLASS holds the instance, then the class, each ending in a zero byte.
        const QList<QByteArray> names = wmClass.split('\0');
        // "navigator", "Firefox" gives "Firefox"; a missing or empty class falls back to the
        // instance name.
        const QByteArray className = names.size() > 1 ? names[1] : QByteArray();
        info.ownerName = QString::fromUtf8(className.isEmpty() ? names.value(0) : className);
        // The property spans the full 32-bit range, so 0x7FFFFFFF comes out as about 0.5.
        info.alpha = opacity.empty() ? 1.0 : double(opacity[0]) / double(0xFFFFFFFFu);
        info.bounds = space.serverFromQt(Screens::qtFromNative(native, screens));
        switch (kind) {
        case Kind::dock:
            // Tested in native pixels, before the conversion used for the bounds. A top panel
            // keeps its own owner name, so a search for the Dock by name does not find it under
            // that name.
            if (alongTopEdge(native, screens, rootArea)) {
                info.layer = WindowLayer::mainMenu;
            } else {
                info.layer = WindowLayer::dock;
                // A third-party dock keeps its own name: its bar is found by that name.
                if (info.ownerName != QLatin1String(customDockOwnerName))
                    info.ownerName = QString::fromLatin1(dockOwnerName);
            }
            break;
        case Kind::notification:
            info.layer = WindowLayer::status;
            break;
        case Kind::popUp:
            info.layer = WindowLayer::popUpMenu;
            break;
        // Only ordinary windows get here, as desktop ones were skipped above. The state decides
        // the layer for these alone, and ABOVE wins if both are set.
        default:
            if (contains(states, x.atom("_NET_WM_STATE_ABOVE")))
                info.layer = WindowLayer::floating;
            else if (contains(states, x.atom("_NET_WM_STATE_BELOW")))
                info.layer = WindowLayer::below;
            else
                info.layer = WindowLayer::normal;
            break;
        }
        list.push_back(std::move(info));
    }
    x.dropQueuedEvents();
    return list;
}

X11WindowList& X11WindowList::shared()
{
    static X11WindowList list;
    return list;
}
