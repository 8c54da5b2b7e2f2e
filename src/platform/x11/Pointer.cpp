/*
 * Reads the pointer's place, buttons and Control key over the shared X connection. ask() sends the
 * query early and keeps its sequence number; the next state() collects that answer, or sends a
 * query and waits when none is outstanding. Without a connection or a reply the default state
 * comes back.
 */
#include "platform/x11/Pointer.h"

#include "platform/Screens.h"
#include "platform/x11/XConnection.h"

PointerState X11Pointer::state()
{
    PointerState state;
    x11::XConnection* x = x11::XConnection::shared();
    if (!x)
        return state;
    // An xcb cookie is no more than the sequence number, so it can be rebuilt from cookie_. A
    // reply can be taken once, so asked_ is cleared right away.
    const xcb_query_pointer_cookie_t cookie = asked_ ? xcb_query_pointer_cookie_t{cookie_} : xcb_query_pointer(x->get(), x->root());
    asked_ = false;
    x11::Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(x->get(), cookie, nullptr));
    x->dropQueuedEvents();
    if (!reply)
        return state;
    const std::vector<ScreenInfo> screens = Screens::all();
    const QPointF qt = Screens::qtFromNative(QPointF(reply->root_x, reply->root_y), screens);
    state.location = Screens::space().globalFromQt(qt);
    // The mask holds logical buttons (after the user's button mapping).
    const uint16_t mask = reply->mask;
    if (mask & XCB_KEY_BUT_MASK_BUTTON_1)
        state.buttons |= Qt::LeftButton;
    if (mask & XCB_KEY_BUT_MASK_BUTTON_2)
        state.buttons |= Qt::MiddleButton;
    if (mask & XCB_KEY_BUT_MASK_BUTTON_3)
        state.buttons |= Qt::RightButton;
    state.control = mask & XCB_KEY_BUT_MASK_CONTROL;
    return state;
}

void X11Pointer::ask()
{
    x11::XConnection* x = x11::XConnection::shared();
    // A second ask() before state() keeps the first query, whose reply would otherwise never be
    // collected.
    if (!x || asked_)
        return;
    cookie_ = xcb_query_pointer(x->get(), x->root()).sequence;
    asked_ = true;
    x->flush();
}

X11Pointer& X11Pointer::shared()
{
    static X11Pointer pointer;
    return pointer;
}
