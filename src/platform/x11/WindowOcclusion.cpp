/*
 * Tracks whether one window is unmapped or fully covered, and signals when that answer changes.
 * The constructor asks the server for the window's events and its present map state; after that a
 * socket notifier wakes readEvents(), which drains the queue into two flags. isOccluded() combines
 * those flags, and reports false when there is no working connection.
 */
#include "platform/x11/WindowOcclusion.h"

#include "platform/x11/XConnection.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

using x11::Reply;
using x11::XConnection;

struct WindowOcclusion::Private {
    std::unique_ptr<XConnection> x;
    QSocketNotifier* notifier = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool mapped = false;
    bool fullyObscured = false;
};

WindowOcclusion::WindowOcclusion(QWindow* window, QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    d->x = std::make_unique<XConnection>();
    if (!d->x->isValid())
        return;
    d->window = static_cast<xcb_window_t>(window->winId());
    xcb_connection_t* c = d->x->get();
    // Event masks are kept per client: ours does not disturb Qt's.
    const uint32_t events = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, d->window, XCB_CW_EVENT_MASK, &events);
    // Asked after the events are selected, so a map or unmap that happens after this answer still
    // arrives as an event.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, d->window), nullptr));
    d->mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    d->x->flush();
    d->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &WindowOcclusion::readEvents);
    // Waiting for the reply above can already have moved events from the socket into xcb's queue,
    // where the notifier does not see them. This queued call picks them up once the event loop
    // runs.
    QMetaObject::invokeMethod(this, &WindowOcclusion::readEvents, Qt::QueuedConnection);
}

WindowOcclusion::~WindowOcclusion() = default;

bool WindowOcclusion::isOccluded() const
{
    return d->x && d->x->isValid() && (!d->mapped || d->fullyObscured);
}

void WindowOcclusion::readEvents()
{
    if (!d->x)
        return;
    // Compared once for the whole batch: covered and uncovered again within it emits nothing.
    const bool before = isOccluded();
    xcb_connection_t* c = d->x->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const std::unique_ptr<xcb_generic_event_t, x11::FreeReply> owned(event);
        // The top bit marks events sent by another client; masking it leaves the plain event type.
        switch (event->response_type & 0x7f) {
        case XCB_VISIBILITY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
            if (e->window == d->window)
                d->fullyObscured = e->state == XCB_VISIBILITY_FULLY_OBSCURED;
            break;
        }
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<xcb_map_notify_event_t*>(event)->window == d->window)
                d->mapped = true;
            break;
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == d->window) {
                d->mapped = false;
                d->fullyObscured = false;   // a fresh state follows the next map
            }
            break;
        default:
            break;
        }
    }
    // A broken socket can stay readable and wake the notifier endlessly. It is deleted later
    // because this may be running inside its own signal.
    if (xcb_connection_has_error(c) && d->notifier) {
        d->notifier->setEnabled(false);
        d->notifier->deleteLater();
        d->notifier = nullptr;
    }
    const bool now = isOccluded();
    if (now != before)
        emit occludedChanged(now);
}
