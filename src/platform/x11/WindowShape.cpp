#include "platform/x11/WindowShape.h"

#include "platform/x11/XConnection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>

#include <algorithm>

namespace {

using x11::XConnection;

XConnection* connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return XConnection::shared();
}

} // namespace

namespace WindowShape {

bool compositingManagerRunning()
{
    XConnection* x = connection();
    if (!x)
        return false;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(x->screenNumber());
    const xcb_atom_t atom = x->atom(selection.constData());
    if (atom == XCB_ATOM_NONE)
        return false;
    x11::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(x->get(), xcb_get_selection_owner(x->get(), atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void setBounding(QWindow* window, const std::vector<QRect>& rects)
{
    XConnection* x = connection();
    if (!window || !x)
        return;
    window->create();
    std::vector<xcb_rectangle_t> region;
    region.reserve(rects.size());
    const auto position = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    const auto extent = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
    for (const QRect& r : rects)
        if (!r.isEmpty())
            region.push_back({ position(r.x()), position(r.y()), extent(r.width()), extent(r.height()) });
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t frame = plainFrame(id);
    xcb_shape_rectangles(x->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         static_cast<uint32_t>(region.size()), region.data());
    if (frame != XCB_WINDOW_NONE)
        xcb_shape_rectangles(x->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0,
                             static_cast<uint32_t>(region.size()), region.data());
    x->flush();
    x->dropQueuedEvents();
}

std::uint32_t plainFrame(std::uint32_t window)
{
    XConnection* x = connection();
    if (!x || window == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;
    xcb_connection_t* c = x->get();
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, window);
    const xcb_get_geometry_cookie_t ownCookie = xcb_get_geometry(c, window);
    x11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
    x11::Reply<xcb_get_geometry_reply_t> own(xcb_get_geometry_reply(c, ownCookie, nullptr));
    if (!tree || !own || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root)
        return XCB_WINDOW_NONE;
    x11::Reply<xcb_get_geometry_reply_t> parent(xcb_get_geometry_reply(c, xcb_get_geometry(c, tree->parent), nullptr));
    if (!parent || own->x != 0 || own->y != 0 || own->border_width != 0 || parent->width != own->width
        || parent->height != own->height)
        return XCB_WINDOW_NONE;
    return tree->parent;
}

void clearBounding(QWindow* window)
{
    XConnection* x = connection();
    if (!window || !x || !window->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t frame = plainFrame(id);
    xcb_shape_mask(x->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
    if (frame != XCB_WINDOW_NONE)
        xcb_shape_mask(x->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, frame, 0, 0, XCB_PIXMAP_NONE);
    x->flush();
    x->dropQueuedEvents();
}

std::vector<QRect> bounding(const QWindow* window)
{
    XConnection* x = connection();
    if (!window || !x || !window->handle())
        return {};
    x11::Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        x->get(), xcb_shape_get_rectangles(x->get(), static_cast<xcb_window_t>(window->winId()), XCB_SHAPE_SK_BOUNDING),
        nullptr));
    std::vector<QRect> rects;
    if (!reply)
        return rects;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
    const int count = xcb_shape_get_rectangles_rectangles_length(reply.get());
    for (int i = 0; i < count; ++i)
        rects.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
    return rects;
}

} // namespace WindowShape
