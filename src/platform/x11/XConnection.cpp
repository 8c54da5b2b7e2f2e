#include "platform/x11/XConnection.h"

#include "platform/Log.h"

#include <cstring>

namespace x11 {

XConnection::XConnection(const char* display)
{
    c_ = xcb_connect(display, &screenNumber_);
    if (xcb_connection_has_error(c_))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem && i < screenNumber_; ++i)
        xcb_screen_next(&it);
    screen_ = it.rem ? it.data : nullptr;
}

XConnection::~XConnection()
{
    if (c_)
        xcb_disconnect(c_);
}

XConnection* XConnection::shared()
{
    // Made once on the main thread and kept for the whole run.
    static XConnection* connection = [] {
        auto* made = new XConnection;
        if (!made->isValid()) {
            Log::error(QStringLiteral("Velmora: cannot reach the X display; desktop services are off"));
            delete made;
            return static_cast<XConnection*>(nullptr);
        }
        return made;
    }();
    return connection;
}

bool XConnection::isValid() const
{
    return c_ && !xcb_connection_has_error(c_) && screen_;
}

xcb_atom_t XConnection::atom(const char* name)
{
    const auto found = atoms_.find(name);
    if (found != atoms_.end())
        return found->second;
    intern({name});
    return atoms_[name];
}

void XConnection::intern(std::initializer_list<const char*> names)
{
    std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> cookies;
    for (const char* name : names)
        if (!atoms_.count(name))
            cookies.emplace_back(
                name, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name));
    for (auto& [name, cookie] : cookies) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookie, nullptr));
        atoms_[name] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}

void XConnection::sync()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    dropQueuedEvents();
}

void XConnection::flush()
{
    xcb_flush(c_);
}

void XConnection::dropQueuedEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_))
        std::free(event);
}

xcb_get_property_cookie_t getProperty(XConnection& x, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, uint32_t longLength)
{
    return xcb_get_property(x.get(), 0, window, property, type, 0, longLength);
}

std::vector<uint32_t> values32(XConnection& x, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.get(), cookie, nullptr));
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return {data, data + count};
}

QByteArray bytes(XConnection& x, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.get(), cookie, nullptr));
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

void setValues32(XConnection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 const std::vector<uint32_t>& values)
{
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

void sendRootMessage(XConnection& x, xcb_window_t window, xcb_atom_t type,
                     std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data)
        if (i < 5)
            event.data.data32[i++] = value;
    xcb_send_event(x.get(), 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

} // namespace x11
