// The window list read from the X server. Another client (this target's own connection)
// makes a few windows and gives them, and the root window, properties built from the
// input: any type, any format, any length, stacking lists naming windows that do not
// exist. The list is then read as the program reads it. Needs an X server (Xvfb, no
// window manager: tools/fuzz.sh starts one).
#include "platform/x11/WindowList.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_connection_t* outside = nullptr;
xcb_window_t root = 0;
std::vector<xcb_atom_t> properties;

xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(outside, xcb_intern_atom(outside, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

// Reads the input front to back; zeros once it runs out.
struct Input {
    const uint8_t* data;
    size_t size;
    bool empty() const { return size == 0; }
    uint8_t byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    uint16_t word() { return uint16_t(byte() | (byte() << 8)); }
    uint32_t dword() { return uint32_t(word()) | (uint32_t(word()) << 16); }
};

void roundTrip()
{
    free(xcb_get_input_focus_reply(outside, xcb_get_input_focus(outside), nullptr));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    outside = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(outside))
        abort();
    root = xcb_setup_roots_iterator(xcb_get_setup(outside)).data->root;
    for (const char* name : {"_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_PID",
                             "WM_CLASS", "_NET_WM_WINDOW_OPACITY", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS"})
        properties.push_back(atom(name));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    static const xcb_atom_t stackingAtom = atom("_NET_CLIENT_LIST_STACKING");
    static const xcb_atom_t currentDesktopAtom = atom("_NET_CURRENT_DESKTOP");
    static const std::vector<xcb_atom_t> values = {
        XCB_ATOM_CARDINAL, XCB_ATOM_ATOM, XCB_ATOM_WINDOW, XCB_ATOM_STRING, XCB_ATOM_INTEGER,
        atom("_NET_WM_WINDOW_TYPE_DOCK"), atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
        atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"), atom("_NET_WM_WINDOW_TYPE_TOOLTIP"),
        atom("_NET_WM_WINDOW_TYPE_NORMAL"), atom("_NET_WM_STATE_HIDDEN"), atom("_NET_WM_STATE_ABOVE"),
        atom("_NET_WM_STATE_BELOW"), 0xFFFFFFFFu, 0};

    std::vector<xcb_window_t> windows(1 + in.byte() % 4);
    for (xcb_window_t& window : windows) {
        window = xcb_generate_id(outside);
        const int16_t x = int16_t(in.word());
        const int16_t y = int16_t(in.word());
        const uint16_t w = uint16_t(1 + in.word() % 4096);
        const uint16_t h = uint16_t(1 + in.word() % 4096);
        const uint8_t flags = in.byte();
        const uint32_t overrideRedirect = flags & 1;
        xcb_create_window(outside, XCB_COPY_FROM_PARENT, window, root, x, y, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        if (!(flags & 2))
            xcb_map_window(outside, window);
    }
    // Then properties until the input runs out: where, which, type, format and the values.
    // A value may name one of the windows made above, or be taken as it stands.
    while (!in.empty()) {
        const uint8_t where = in.byte();
        xcb_window_t target;
        xcb_atom_t property;
        if (where % 8 == 7) {
            target = root;
            property = (where & 8) ? currentDesktopAtom : stackingAtom;
        } else {
            target = windows[where % windows.size()];
            property = properties[(where >> 3) % properties.size()];
        }
        const uint8_t kind = in.byte();
        xcb_atom_t type = values[kind % values.size()];
        const uint8_t format = (kind >> 4) % 3 == 0 ? 8 : (kind >> 4) % 3 == 1 ? 16 : 32;
        const uint32_t count = in.byte() % 64;
        std::vector<uint32_t> items(count);
        for (uint32_t& item : items) {
            const uint8_t pick = in.byte();
            if (format == 32 && pick < 64)
                item = windows[pick % windows.size()];
            else if (format == 32 && pick < 128)
                item = values[pick % values.size()];
            else
                item = in.dword();
        }
        std::vector<uint8_t> bytes(count * (format / 8));
        for (uint32_t i = 0; i < count; ++i) {
            if (format == 32)
                memcpy(&bytes[i * 4], &items[i], 4);
            else if (format == 16)
                memcpy(&bytes[i * 2], &items[i], 2);
            else
                bytes[i] = uint8_t(items[i]);
        }
        xcb_change_property(outside, XCB_PROP_MODE_REPLACE, target, property, type, format, count,
                            bytes.data());
    }
    roundTrip();

    (void)X11WindowList().onScreenWindows();

    for (xcb_window_t window : windows)
        xcb_destroy_window(outside, window);
    xcb_delete_property(outside, root, stackingAtom);
    xcb_delete_property(outside, root, currentDesktopAtom);
    roundTrip();
    return 0;
}
