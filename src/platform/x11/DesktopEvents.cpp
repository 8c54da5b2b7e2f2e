#include "platform/x11/DesktopEvents.h"

#include "platform/Log.h"
#include "platform/Screens.h"
#include "platform/x11/XConnection.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xfixes.h>
#include <xcb/xinput.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

using x11::Reply;
using x11::XConnection;

namespace {

// Waits on a connection of its own, on a thread of its own, for the compositing manager's
// selection to lose its owner, and unmaps the windows it was given at that very moment:
// the main thread may be drawing a frame, and without the manager an overlay would show
// black until it got round to hiding it.
class CompositorWatch {
public:
    CompositorWatch(const QByteArray& display, int screenNumber)
    {
        c_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        if (xcb_connection_has_error(c_) || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return;
        std::free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.constData()), nullptr));
        if (!atom)
            return;
        selection_ = atom->atom;
        notifyType_ = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(c_, it.data->root, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c_);
        thread_ = std::thread([this] { run(); });
    }
    ~CompositorWatch()
    {
        if (thread_.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
            thread_.join();
        }
        for (int fd : wake_)
            if (fd >= 0)
                ::close(fd);
        xcb_disconnect(c_);
    }
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

    void add(xcb_window_t window)
    {
        std::lock_guard lock(mutex_);
        windows_.insert(window);
    }
    void remove(xcb_window_t window)
    {
        std::lock_guard lock(mutex_);
        windows_.erase(window);
    }

private:
    void run()
    {
        pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!xcb_connection_has_error(c_)) {
            bool lost = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                if ((event->response_type & 0x7f) == notifyType_) {
                    const auto* e = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
                    lost = lost || (e->selection == selection_ && e->owner == XCB_WINDOW_NONE);
                }
                std::free(event);
            }
            if (lost) {
                std::lock_guard lock(mutex_);
                for (const xcb_window_t window : windows_)
                    xcb_unmap_window(c_, window);
                xcb_flush(c_);
            }
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
        }
    }

    xcb_connection_t* c_ = nullptr;
    int wake_[2] = {-1, -1};
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    uint8_t notifyType_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::unordered_set<xcb_window_t> windows_;
};

} // namespace

struct X11DesktopEvents::Private {
    std::unique_ptr<XConnection> x;
    QSocketNotifier* notifier = nullptr;
    xcb_atom_t currentDesktopAtom = XCB_ATOM_NONE;
    xcb_atom_t compositingAtom = XCB_ATOM_NONE;
    uint8_t xfixesEventBase = 0;
    bool hasXFixes = false;
    uint8_t xinputOpcode = 0;
    bool hasXInput2 = false;
    std::vector<uint32_t> currentDesktop;
    bool compositing = false;
    bool monitoring = false;
    bool pointerArmed = false;
    bool hasXkb = false;
    uint8_t xkbEventBase = 0;
    bool controlDown = false;
    std::vector<uint8_t> buttonMap; // physical button - 1 -> logical button
    std::optional<bool> pressWasOurs;
    std::unique_ptr<CompositorWatch> watch;

    std::vector<uint32_t> readCurrentDesktop()
    {
        return x11::values32(*x, x11::getProperty(*x, x->root(), currentDesktopAtom,
                                                  XCB_ATOM_CARDINAL, 1));
    }

    void readButtonMap()
    {
        xcb_connection_t* c = x->get();
        Reply<xcb_get_pointer_mapping_reply_t> reply(
            xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
        buttonMap.clear();
        if (reply) {
            const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
            buttonMap.assign(map, map + xcb_get_pointer_mapping_map_length(reply.get()));
        }
    }

    uint8_t logicalButton(uint32_t physical) const
    {
        if (physical >= 1 && physical <= buttonMap.size())
            return buttonMap[physical - 1];
        return static_cast<uint8_t>(physical);
    }

    // Raw button events while the click monitor runs or the pointer watch is armed, raw
    // motion only while armed.
    void selectRawEvents()
    {
        if (!hasXInput2)
            return;
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{};
        mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        mask.head.mask_len = 1;
        if (monitoring || pointerArmed)
            mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        if (pointerArmed)
            mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        xcb_input_xi_select_events(x->get(), x->root(), 1, &mask.head);
        x->flush();
    }

    // Modifier changes of the core keyboard (only Control is looked at).
    void selectModifierChanges()
    {
        xcb_connection_t* c = x->get();
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
        if (!xkb || !xkb->present)
            return;
        Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
            c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        if (!use || !use->supported)
            return;
        xcb_xkb_select_events_details_t details{};
        details.affectState = XCB_XKB_STATE_PART_MODIFIER_STATE;
        details.stateDetails = XCB_XKB_STATE_PART_MODIFIER_STATE;
        xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0,
                                  &details);
        Reply<xcb_xkb_get_state_reply_t> state(
            xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
        controlDown = state && (state->mods & XCB_MOD_MASK_CONTROL);
        hasXkb = true;
        xkbEventBase = xkb->first_event;
    }

    // Follows the windows under the pointer down from the root (the server honours input
    // regions, so a click-through window is looked through) and answers whether one of them
    // is ours. Also gives where the pointer is.
    bool pointerOverOurWindow(QPointF* location)
    {
        std::unordered_set<xcb_window_t> ours;
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle())
                ours.insert(static_cast<xcb_window_t>(window->winId()));
        xcb_connection_t* c = x->get();
        xcb_window_t window = x->root();
        bool first = true;
        for (int depth = 0; depth < 16; ++depth) {
            Reply<xcb_query_pointer_reply_t> reply(
                xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr));
            if (!reply)
                return false;
            if (first) {
                first = false;
                const std::vector<ScreenInfo> screens = Screens::all();
                *location = Screens::space().globalFromQt(
                    Screens::qtFromNative(QPointF(reply->root_x, reply->root_y), screens));
            }
            if (reply->child == XCB_WINDOW_NONE)
                return false;
            window = reply->child;
            if (ours.count(window))
                return true;
        }
        return false;
    }
};

X11DesktopEvents::X11DesktopEvents(const QByteArray& display, QObject* parent)
    : DesktopEvents(parent), d(std::make_unique<Private>())
{
    d->x = std::make_unique<XConnection>(display.isEmpty() ? nullptr : display.constData());
    if (!d->x->isValid()) {
        Log::error(QStringLiteral("Velmora: cannot reach the X display for desktop events"));
        return;
    }
    XConnection& x = *d->x;
    xcb_connection_t* c = x.get();
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(x.screenNumber());
    x.intern({"_NET_CURRENT_DESKTOP", selection.constData()});
    d->currentDesktopAtom = x.atom("_NET_CURRENT_DESKTOP");
    d->compositingAtom = x.atom(selection.constData());

    // The workspace: property changes on the root window.
    const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, x.root(), XCB_CW_EVENT_MASK, &rootEvents);
    d->currentDesktop = d->readCurrentDesktop();

    // The compositing manager: whoever owns _NET_WM_CM_Sn.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        if (version) {
            d->hasXFixes = true;
            d->xfixesEventBase = xfixes->first_event;
            xcb_xfixes_select_selection_input(
                c, x.root(), d->compositingAtom,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
    }
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, d->compositingAtom), nullptr));
    d->compositing = owner && owner->owner != XCB_WINDOW_NONE;
    if (d->hasXFixes)
        d->watch = std::make_unique<CompositorWatch>(display.isEmpty() ? qgetenv("DISPLAY") : display, x.screenNumber());

    // Clicks: XInput2 raw button events (2.1 and later deliver them also during grabs).
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (xinput && xinput->present) {
        Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
            c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (version && (version->major_version > 2 ||
                        (version->major_version == 2 && version->minor_version >= 1))) {
            d->hasXInput2 = true;
            d->xinputOpcode = xinput->major_opcode;
        }
    }
    if (!d->hasXInput2)
        Log::error(QStringLiteral("Velmora: the X server lacks XInput 2.1; desktop clicks are not seen"));
    d->selectModifierChanges();
    d->readButtonMap();
    x.flush();

    d->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11DesktopEvents::readEvents);
    // Events read while setting up wait in the queue, where the notifier cannot see them.
    QMetaObject::invokeMethod(this, &X11DesktopEvents::readEvents, Qt::QueuedConnection);
}

X11DesktopEvents::~X11DesktopEvents() = default;

void X11DesktopEvents::hideWhenCompositingEnds(QWindow* window)
{
    if (d->watch && window && window->handle())
        d->watch->add(static_cast<xcb_window_t>(window->winId()));
}

void X11DesktopEvents::forgetWindow(QWindow* window)
{
    if (d->watch && window && window->handle())
        d->watch->remove(static_cast<xcb_window_t>(window->winId()));
}

bool X11DesktopEvents::compositingActive() const
{
    return d->compositing;
}

void X11DesktopEvents::setMouseMonitorEnabled(bool on)
{
    if (on == d->monitoring || !isConnected())
        return;
    d->monitoring = on;
    d->pressWasOurs.reset();
    d->selectRawEvents();
}

bool X11DesktopEvents::watchesPointer() const
{
    return d->hasXInput2 && d->hasXkb && isConnected();
}

void X11DesktopEvents::armPointerWatch()
{
    if (d->pointerArmed || !watchesPointer())
        return;
    d->pointerArmed = true;
    d->selectRawEvents();
}

bool X11DesktopEvents::pointerWatchArmed() const
{
    return d->pointerArmed;
}

bool X11DesktopEvents::isConnected() const
{
    return d->x->isValid();
}

void X11DesktopEvents::readEvents()
{
    XConnection& x = *d->x;
    xcb_connection_t* c = x.get();
    bool pointerChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const std::unique_ptr<xcb_generic_event_t, x11::FreeReply> owned(event);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == x.root() && e->atom == d->currentDesktopAtom) {
                std::vector<uint32_t> now = d->readCurrentDesktop();
                // A window manager that starts sets the property for the first time: that
                // is no switch.
                const bool switched = !now.empty() && !d->currentDesktop.empty() &&
                                      now != d->currentDesktop;
                if (!now.empty())
                    d->currentDesktop = std::move(now);
                if (switched)
                    emit workspaceChanged();
            }
        } else if (d->hasXFixes && type == d->xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (e->selection == d->compositingAtom) {
                const bool active = e->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                                    e->owner != XCB_WINDOW_NONE;
                if (active != d->compositing) {
                    d->compositing = active;
                    emit compositingChanged(active);
                }
            }
        } else if (type == XCB_GE_GENERIC && d->hasXInput2) {
            const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (ge->extension != d->xinputOpcode)
                continue;
            const bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
            const bool release = ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE;
            if (press || release || ge->event_type == XCB_INPUT_RAW_MOTION)
                pointerChanged = true;
            if ((!press && !release) || !d->monitoring)
                continue;
            const auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            if (d->logicalButton(raw->detail) != 1)
                continue;
            QPointF location;
            const bool overOurs = d->pointerOverOurWindow(&location);
            if (press) {
                d->pressWasOurs = overOurs;
                if (!overOurs)
                    emit leftMouseDown(location);
            } else {
                const bool ours = d->pressWasOurs.value_or(overOurs);
                d->pressWasOurs.reset();
                if (!ours)
                    emit leftMouseUp(location);
            }
        } else if (d->hasXkb && type == d->xkbEventBase) {
            const auto* e = reinterpret_cast<xcb_xkb_state_notify_event_t*>(event);
            if (e->xkbType == XCB_XKB_STATE_NOTIFY) {
                const bool control = e->mods & XCB_MOD_MASK_CONTROL;
                if (control != d->controlDown) {
                    d->controlDown = control;
                    pointerChanged = true;
                }
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (e->request == XCB_MAPPING_POINTER)
                d->readButtonMap();
        }
    }
    // One signal for a batch; the watch is off again until armed.
    if (pointerChanged && d->pointerArmed) {
        d->pointerArmed = false;
        d->selectRawEvents();
        emit this->pointerChanged();
    }
    if (xcb_connection_has_error(c) && d->notifier) {
        Log::error(QStringLiteral("Velmora: the connection to the X display broke; desktop events stop"));
        d->notifier->setEnabled(false);
        d->notifier->deleteLater();
        d->notifier = nullptr;
    }
}
