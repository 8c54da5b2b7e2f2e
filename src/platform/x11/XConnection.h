#pragma once

// Internal to the X11 services: nothing outside src/platform/x11 includes this header.

#include <xcb/xcb.h>

#include <QByteArray>
#include <QList>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace x11 {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// A connection of our own to the X server, with the atoms it has interned.
class XConnection {
public:
    // The display named, or DISPLAY when null. Check isValid().
    explicit XConnection(const char* display = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // The connection that answers queries (window list, pointer, window roles); made on
    // first use. Null when no display can be reached.
    static XConnection* shared();

    bool isValid() const;
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return screen_ ? screen_->root : xcb_window_t(XCB_WINDOW_NONE); }
    xcb_screen_t* screen() const { return screen_; }
    int screenNumber() const { return screenNumber_; }

    // Interned on first use and kept.
    xcb_atom_t atom(const char* name);
    // Interns several at once (one round trip for all of them).
    void intern(std::initializer_list<const char*> names);

    // Every request sent so far has reached and been handled by the server.
    void sync();
    void flush();
    // Events and errors of requests without replies pile up on a connection that never
    // reads events: this throws them away.
    void dropQueuedEvents();

private:
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
};

// Property helpers. A reply of another type or format reads as empty.
xcb_get_property_cookie_t getProperty(XConnection& x, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY,
                                      uint32_t longLength = 1024);
std::vector<uint32_t> values32(XConnection& x, xcb_get_property_cookie_t cookie);
QByteArray bytes(XConnection& x, xcb_get_property_cookie_t cookie);
void setValues32(XConnection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 const std::vector<uint32_t>& values);

// A client message in the format the window manager takes on the root window.
void sendRootMessage(XConnection& x, xcb_window_t window, xcb_atom_t type,
                     std::initializer_list<uint32_t> data);

} // namespace x11
