/*
 * Puts 32-bit pixels into an X window from a staging image, which lies in memory shared with the
 * server or, failing that, in a local buffer sent inside the requests. The caller gets the buffer
 * from pixels(), draws, then names the changed rectangles in put(), with a new window shape if
 * wanted. Each shared put is followed by a request whose reply shows that the server has read the
 * pixels, and the next pixels() waits for that reply before handing the buffer out again. Two
 * static checks tell whether the screen suits this and whether the display offers GPU extensions.
 */
#include "platform/x11/WindowImage.h"

#include "platform/Log.h"
#include "platform/x11/WindowShape.h"
#include "platform/x11/XConnection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

using x11::Reply;
using x11::XConnection;

struct WindowImage::Private {
    // The connection shared by the program, borrowed: it is never closed here.
    XConnection* x = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_gcontext_t gc = 0;
    uint8_t depth = 0;
    bool valid = false;
    // Starts as what the server claims and turns false for good once a segment cannot be made.
    bool shm = false;

    // Empty until the first successful pixels() call; put() does nothing before that.
    QSize size;
    // Shared memory: the segment as the server knows it and as we see it.
    xcb_shm_seg_t segment = 0;
    std::uint8_t* shared = nullptr;
    // Without shared memory: the image is sent in the requests.
    std::vector<std::uint8_t> local;
    // Something was put from the shared image that the server may not have read yet.
    bool pending = false;
    // Asked right after the last put, so that its answer, which comes once the server has
    // read the puts, is usually in by the next frame: no wait for a round trip then.
    std::optional<xcb_get_input_focus_cookie_t> sync;

    // Accepts only the layout in which a pixel is a little-endian 32-bit word 0xRRGGBB, that is
    // bytes blue, green, red and one more, so the staging image can be sent without conversion.
    // The format list is checked as well, since depth 24 does not by itself mean 32 bits per
    // pixel.
    bool checkVisual(xcb_visualid_t visual)
    {
        const xcb_setup_t* setup = xcb_get_setup(x->get());
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return false;
        bool bits32 = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == depth)
                bits32 = f.data->bits_per_pixel == 32;
        if (!bits32)
            return false;
        for (auto d = xcb_screen_allowed_depths_iterator(x->screen()); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != visual)
                    continue;
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000
                    && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
            }
        }
        return false;
    }

    // Tells only that the extension answers. Whether the server can reach our memory shows when
    // makeSegment() attaches a segment.
    bool hasShm()
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x->get(), &xcb_shm_id);
        if (!ext || !ext->present)
            return false;
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(x->get(), xcb_shm_query_version(x->get()), nullptr));
        return bool(version);
    }

    // Lets go of the segment on both sides; being already marked for removal, it then vanishes. An
    // uncollected sync reply is discarded first so that it does not pile up in xcb. The server
    // handles a connection's requests in order, so the detach takes effect after puts already
    // sent.
    void releaseSegment()
    {
        if (sync) {
            xcb_discard_reply(x->get(), sync->sequence);
            sync.reset();
        }
        if (segment) {
            xcb_shm_detach(x->get(), segment);
            x->flush();
            segment = 0;
        }
        if (shared) {
            shmdt(shared);
            shared = nullptr;
        }
    }

    // A fresh shared segment of `bytes`; false when the server cannot attach it (another
    // machine, no permission): then the image goes in the requests from now on.
    bool makeSegment(std::size_t bytes)
    {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* memory = shmat(id, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(x->get());
        // The checked attach waits for the server's verdict, so the segment is marked for removal
        // only after the server has attached it or refused. The final 1 makes it read-only for the
        // server.
        Reply<xcb_generic_error_t> error(
            xcb_request_check(x->get(), xcb_shm_attach_checked(x->get(), seg, uint32_t(id), 1)));
        // Marked for removal now: it goes once both sides have let go of it.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            shmdt(memory);
            return false;
        }
        segment = seg;
        shared = static_cast<std::uint8_t*>(memory);
        return true;
    }

    // The put requests for these rectangles of the staging image, not yet flushed.
    void send(const std::vector<QRect>& rects);

    // Asks now for the answer waitForServer() takes, after all that was put (one asked
    // before the last puts would not do).
    void askAfterPuts()
    {
        if (!pending)
            return;
        if (sync)
            xcb_discard_reply(x->get(), sync->sequence);
        sync = xcb_get_input_focus(x->get());
    }

    // The focus itself is of no interest: this is a small request that has a reply, and as
    // requests are handled in order, the reply proves that the earlier puts were read. Returns at
    // once when no shared put is outstanding, as always with the local buffer.
    void waitForServer()
    {
        if (!pending)
            return;
        const xcb_get_input_focus_cookie_t cookie = sync ? *sync : xcb_get_input_focus(x->get());
        sync.reset();
        Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(x->get(), cookie, nullptr));
        x->dropQueuedEvents();
        pending = false;
    }
};

bool WindowImage::screenTakesPixels()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    XConnection* x = XConnection::shared();
    if (!x || !x->screen())
        return false;
    // checkVisual() needs just the connection and the depth. No graphics context or segment is
    // made, so nothing has to be released.
    Private probe;
    probe.x = x;
    probe.depth = x->screen()->root_depth;
    return (probe.depth == 24 || probe.depth == 32) && probe.checkVisual(x->screen()->root_visual);
}

bool WindowImage::displayOffersGpu()
{
    // Asked once per process and then remembered.
    static const bool offers = [] {
        XConnection* x = XConnection::shared();
        if (!x)
            return true;
        xcb_connection_t* c = x->get();
        // Asked together: one round trip.
        static constexpr std::string_view names[] = { "DRI3", "DRI2", "NV-GLX" };
        std::vector<xcb_query_extension_cookie_t> cookies;
        for (std::string_view name : names)
            cookies.push_back(xcb_query_extension(c, uint16_t(name.size()), name.data()));
        bool any = false, answered = true;
        for (xcb_query_extension_cookie_t cookie : cookies) {
            Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(c, cookie, nullptr));
            answered = answered && reply;
            any = any || (reply && reply->present);
        }
        // False needs three replies that all say "absent". If DRI3 and DRI2 are absent and the
        // NV-GLX query gets no reply, the result is still true.
        return any || !answered;
    }();
    return offers;
}

WindowImage::WindowImage(QWindow* window) : d(std::make_unique<Private>())
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    d->x = XConnection::shared();
    if (!d->x)
        return;
    // winId() creates the native window if there is none yet.
    d->window = static_cast<xcb_window_t>(window->winId());
    xcb_connection_t* c = d->x->get();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, d->window), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, d->window), nullptr));
    if (!attributes || !geometry)
        return;
    d->depth = geometry->depth;
    if ((d->depth != 24 && d->depth != 32) || !d->checkVisual(attributes->visual))
        return;
    d->gc = xcb_generate_id(c);
    // Graphics exposures are on by default in a new context; switched off, drawing through it
    // cannot add such events to the shared connection.
    const uint32_t noExposures = 0;
    xcb_create_gc(c, d->gc, d->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    d->shm = d->hasShm();
    d->valid = true;
}

WindowImage::~WindowImage()
{
    // Without a connection neither a segment nor a context was made.
    if (!d->x)
        return;
    d->releaseSegment();
    if (d->gc) {
        xcb_free_gc(d->x->get(), d->gc);
        d->x->flush();
    }
}

bool WindowImage::isValid() const
{
    return d->valid && d->x && d->x->isValid();
}

bool WindowImage::usesSharedMemory() const
{
    return d->shm;
}

QSize WindowImage::size() const
{
    return d->size;
}

// Returns the staging image, four bytes a pixel and rows without padding, or null when invalid or
// the size is empty. With an unchanged size the earlier pixels are kept, so only what changed
// needs drawing. A new size gives a zeroed image and makes pointers from earlier calls invalid.
std::uint8_t* WindowImage::pixels(QSize size)
{
    if (!isValid() || size.isEmpty())
        return nullptr;
    // Widened before multiplying so that a large size cannot overflow int; 1920 by 1080 gives
    // 8294400 bytes.
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    if (size != d->size) {
        d->waitForServer();
        d->releaseSegment();
        d->local.clear();
        d->size = size;
        if (d->shm && !d->makeSegment(bytes)) {
            Log::debug(QStringLiteral("Velmora: no shared memory with the X server; pixels go in the requests"));
            d->shm = false;
        }
        if (!d->shm)
            d->local.assign(bytes, 0);
    }
    // The caller is about to write, and the server may still be reading the last frame from this
    // same memory; without the wait it could show half of the new one.
    d->waitForServer();
    return d->shm ? d->shared : d->local.data();
}

void WindowImage::put(const std::vector<QRect>& rects)
{
    if (!isValid() || d->size.isEmpty())
        return;
    // The sync request must follow the puts to vouch for them, and the flush then sends both
    // without waiting for an answer.
    d->send(rects);
    d->askAfterPuts();
    d->x->flush();
    d->x->dropQueuedEvents();
}

// Changes the window's outline and its pixels as one step. An empty shape leaves the window with
// no visible area.
void WindowImage::put(const std::vector<QRect>& rects, const std::vector<QRect>& shape)
{
    if (!isValid() || d->size.isEmpty())
        return;
    xcb_connection_t* c = d->x->get();
    std::vector<xcb_rectangle_t> region;
    region.reserve(shape.size());
    // X carries positions in 16 signed bits and extents in 16 unsigned ones. Clamping turns 40000
    // into 32767, where a bare cast would wrap it to -25536.
    const auto position = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    const auto extent = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
    for (const QRect& r : shape)
        if (!r.isEmpty())
            region.push_back({ position(r.x()), position(r.y()), extent(r.width()), extent(r.height()) });
    // A plain frame round the window takes the shape in the same step (see
    // WindowShape::plainFrame).
    const xcb_window_t frame = WindowShape::plainFrame(d->window);
    // While the server is grabbed it handles no other client's requests, so none can act between
    // the new shape and its pixels. The shape goes first because drawing is clipped to it: pixels
    // for a newly opened area would be lost. No reply is awaited before the ungrab.
    xcb_grab_server(c);
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, d->window, 0, 0,
                         static_cast<uint32_t>(region.size()), region.data());
    if (frame != XCB_WINDOW_NONE)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0,
                             static_cast<uint32_t>(region.size()), region.data());
    d->send(rects);
    xcb_ungrab_server(c);
    d->askAfterPuts();
    d->x->flush();
    d->x->dropQueuedEvents();
}

// Rectangles are clipped to the image, so no put reads outside the buffer, and empty ones are
// skipped. Nothing is flushed here, which lets the callers add requests of their own around the
// puts.
void WindowImage::Private::send(const std::vector<QRect>& rects)
{
    xcb_connection_t* c = x->get();
    const QRect all(QPoint(0, 0), size);
    const int width = size.width();
    for (const QRect& rect : rects) {
        const QRect r = rect.intersected(all);
        if (r.isEmpty())
            continue;
        if (shm) {
            // Names the whole image and the part to take from it, which lands at the same
            // coordinates in the window. No completion event is requested (the 0 after the
            // format); the sync request serves instead.
            xcb_shm_put_image(c, window, gc, uint16_t(width), uint16_t(size.height()), uint16_t(r.x()),
                              uint16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), int16_t(r.x()), int16_t(r.y()),
                              depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
            pending = true;
            continue;
        }
        // In bands that fit a request (the length counts four-byte units).
        const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
        const std::size_t rowBytes = std::size_t(r.width()) * 4;
        // With a limit of 65535 units, maxBytes is 262076; a rectangle 1920 wide has 7680 bytes a
        // row, so 34 rows fit and 100 rows go as 34, 34 and 32. At least one row is taken, or the
        // loop would not advance.
        const int rowsPerRequest = std::max(1, int(maxBytes / rowBytes));
        std::vector<std::uint8_t> band;
        for (int y = r.top(); y <= r.bottom(); y += rowsPerRequest) {
            // QRect's bottom() is the last row inside the rectangle, hence the + 1.
            const int rows = std::min(rowsPerRequest, r.bottom() + 1 - y);
            band.resize(rowBytes * std::size_t(rows));
            // Copied row by row: the band is packed to the rectangle's width, while rows in the
            // staging image are as long as the whole image is wide.
            for (int row = 0; row < rows; ++row)
                std::memcpy(band.data() + rowBytes * std::size_t(row),
                            local.data() + (std::size_t(y + row) * std::size_t(width) + std::size_t(r.x())) * 4, rowBytes);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(r.width()), uint16_t(rows),
                          int16_t(r.x()), int16_t(y), 0, depth, uint32_t(band.size()), band.data());
        }
    }
}
