/*
 * Tracks whether an X selection has an owner and signals each notification about it. The
 * constructor opens a connection, checks XFixes, subscribes to owner changes and then asks for the
 * present owner. From there a socket notifier drives readEvents(), which updates the stored state
 * before it emits. If a setup step fails, the connection is dropped and the object stays silent.
 */
#include "platform/x11/SelectionWatch.h"

#include "platform/x11/XConnection.h"

#include <QSocketNotifier>

#include <xcb/xfixes.h>

using x11::Reply;
using x11::XConnection;

struct SelectionWatch::Private {
    std::unique_ptr<XConnection> x;
    QSocketNotifier* notifier = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    uint8_t notifyType = 0;
    bool owned = false;
};

SelectionWatch::SelectionWatch(const QByteArray& selection, const QByteArray& display, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    auto x = std::make_unique<XConnection>(display.isEmpty() ? nullptr : display.constData());
    if (!x->isValid())
        return;
    xcb_connection_t* c = x->get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version || version->major_version < 1)
        return;
    // "_NET_SYSTEM_TRAY_S%1" on screen 0 becomes "_NET_SYSTEM_TRAY_S0".
    const QByteArray name = QString::fromLatin1(selection).arg(x->screenNumber()).toLatin1();
    d->selection = x->atom(name.constData());
    if (d->selection == XCB_ATOM_NONE)
        return;
    // The server assigns extension event numbers at run time, so the type is its base for XFixes
    // plus the event's offset.
    d->notifyType = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    xcb_xfixes_select_selection_input(c, x->root(), d->selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the selection of events: a change in between is told by an event.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, d->selection), nullptr));
    d->owned = owner && owner->owner != XCB_WINDOW_NONE;
    // Stored only after every check has passed: a null d->x is how isWatching() and readEvents()
    // know that setup stopped early.
    d->x = std::move(x);
    d->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &SelectionWatch::readEvents);
    // Events that arrived with the replies above are already queued in xcb.
    QMetaObject::invokeMethod(this, &SelectionWatch::readEvents, Qt::QueuedConnection);
}

SelectionWatch::~SelectionWatch() = default;

bool SelectionWatch::isWatching() const { return d->x && d->notifier && !xcb_connection_has_error(d->x->get()); }

bool SelectionWatch::hasOwner() const { return d->owned; }

void SelectionWatch::readEvents()
{
    if (!d->x)
        return;
    xcb_connection_t* c = d->x->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // xcb hands over each event as allocated memory; the guard frees it on the continue paths
        // too.
        const std::unique_ptr<xcb_generic_event_t, x11::FreeReply> owned(event);
        // The top bit marks events sent by another client and is masked off before comparing.
        if ((event->response_type & 0x7f) != d->notifyType)
            continue;
        const auto* e = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        if (e->selection != d->selection)
            continue;
        d->owned = e->owner != XCB_WINDOW_NONE;
        emit ownerChanged(d->owned);
    }
    // A broken connection can keep its descriptor readable, which would fire the notifier over and
    // over. It is deleted later because this may be running inside its own signal.
    if (xcb_connection_has_error(c) && d->notifier) {
        d->notifier->setEnabled(false);
        d->notifier->deleteLater();
        d->notifier = nullptr;
    }
}
