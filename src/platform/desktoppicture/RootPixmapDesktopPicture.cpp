#include "platform/desktoppicture/RootPixmapDesktopPicture.h"

#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QRegion>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// How the server stores pixels of one depth. Only 32 bits per pixel is handled, which
// covers depths 24 and 32 on every current server.
struct PixelFormat {
    int depth = 0;
    int bitsPerPixel = 0;
    bool lsbFirst = true;
    uint32_t red = 0, green = 0, blue = 0;

    bool usable() const { return bitsPerPixel == 32 && red && green && blue; }

    static uint32_t toChannel(uint32_t c8, uint32_t mask)
    {
        const int shift = std::countr_zero(mask);
        const uint32_t max = mask >> shift;
        return ((c8 * max + 127) / 255) << shift;
    }
    static uint32_t fromChannel(uint32_t v, uint32_t mask)
    {
        const int shift = std::countr_zero(mask);
        const uint32_t max = mask >> shift;
        return (((v & mask) >> shift) * 255 + max / 2) / max;
    }
    uint32_t pack(QRgb c) const
    {
        return toChannel(qRed(c), red) | toChannel(qGreen(c), green) | toChannel(qBlue(c), blue);
    }
    QRgb unpack(uint32_t v) const
    {
        return qRgb(int(fromChannel(v, red)), int(fromChannel(v, green)), int(fromChannel(v, blue)));
    }
    uint32_t load(const uint8_t* p) const
    {
        return lsbFirst ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                        : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    }
    void store(uint8_t* p, uint32_t v) const
    {
        if (lsbFirst) {
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
        } else {
            p[3] = uint8_t(v), p[2] = uint8_t(v >> 8), p[1] = uint8_t(v >> 16), p[0] = uint8_t(v >> 24);
        }
    }
};

void sync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Errors of requests we did not check arrive as events; nobody else reads this connection.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c))
        std::free(e);
}

quint64 fnv1a(quint64 h, uint32_t v)
{
    for (int i = 0; i < 3; ++i) {
        h ^= (v >> (8 * i)) & 0xff;
        h *= 1099511628211ull;
    }
    return h;
}

// A file name for a screen that is always safe inside the originals folder.
QString screenFileName(const QString& id)
{
    QString safe;
    for (const QChar c : id)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                    ? c
                    : QLatin1Char('_');
    if (safe != id) {
        quint64 h = 14695981039346656037ull;
        for (const QChar c : id)
            h = fnv1a(h, c.unicode());
        safe += QStringLiteral("-%1").arg(h & 0xffffffffu, 8, 16, QLatin1Char('0'));
    }
    return QStringLiteral("screen-") + safe + QStringLiteral(".png");
}

bool writePng(const QImage& image, const QString& path)
{
    const auto why = SafeFile::write(path, [&image](QIODevice& file) { return image.save(&file, "PNG"); });
    if (why)
        Log::error(QStringLiteral("Velmora: cannot write %1: %2").arg(path, *why));
    return !why;
}

} // namespace

struct RootPixmapDesktopPicture::Impl {
    QString originals;
    QByteArray display; // resolved once, so the keeping connection reaches the same server
    int screenNumber = 0;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    uint8_t rootDepth = 0;
    PixelFormat format;
    xcb_atom_t rootPmap = 0, esetroot = 0, mark = 0, utf8 = 0;
    // What was last saved per screen: the foreign pixmap and its fingerprint.
    std::map<QString, std::pair<uint32_t, quint64>> saved;

    struct RootState {
        xcb_pixmap_t pixmap = 0; // 0: none, or one that no longer exists
        QSize size;
        quint64 fingerprint = 0;
        bool ours = false;
        QJsonObject screens; // ours: screen id -> file
    };

    bool ok() const { return conn && !xcb_connection_has_error(conn) && format.usable(); }

    xcb_atom_t atom(const char* name)
    {
        Reply r(xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }

    bool open()
    {
        conn = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        if (xcb_connection_has_error(conn))
            return false;
        const xcb_setup_t* setup = xcb_get_setup(conn);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return false;
        root = it.data->root;
        rootDepth = it.data->root_depth;
        format.depth = rootDepth;
        format.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == rootDepth)
                format.bitsPerPixel = f.data->bits_per_pixel;
        for (auto d = xcb_screen_allowed_depths_iterator(it.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == it.data->root_visual) {
                    format.red = v.data->red_mask;
                    format.green = v.data->green_mask;
                    format.blue = v.data->blue_mask;
                }
        rootPmap = atom("_XROOTPMAP_ID");
        esetroot = atom("ESETROOT_PMAP_ID");
        mark = atom(markProperty);
        utf8 = atom("UTF8_STRING");
        if (!format.usable())
            Log::debug(QStringLiteral("Velmora: the root window's pixel format is not supported"));
        return rootPmap && esetroot && mark && utf8;
    }

    QSize rootSize()
    {
        Reply g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, root), nullptr));
        return g ? QSize(g->width, g->height) : QSize();
    }

    // Pixels of a drawable, as RGB32; a null image when they cannot be read.
    QImage read(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& area)
    {
        QImage out(area.size(), QImage::Format_RGB32);
        if (out.isNull())
            return {};
        const int band = std::max(1, (4 << 20) / std::max(1, area.width() * 4));
        for (int y0 = 0; y0 < area.height(); y0 += band) {
            const int rows = std::min(band, area.height() - y0);
            Reply r(xcb_get_image_reply(c,
                                        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()),
                                                      int16_t(area.y() + y0), uint16_t(area.width()),
                                                      uint16_t(rows), ~0u),
                                        nullptr));
            if (!r)
                return {};
            const int length = xcb_get_image_data_length(r.p);
            const int stride = area.width() * 4;
            if (length < stride * rows)
                return {};
            const uint8_t* data = xcb_get_image_data(r.p);
            for (int y = 0; y < rows; ++y) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(y0 + y));
                const uint8_t* src = data + std::size_t(y) * stride;
                for (int x = 0; x < area.width(); ++x)
                    line[x] = format.unpack(format.load(src + 4 * x));
            }
        }
        return out;
    }

    // A pixmap's content over an area of the root, tiled from the root's origin the way
    // the server draws a background smaller than the root.
    QImage readTiled(xcb_pixmap_t pixmap, QSize size, const QRect& area)
    {
        if (QRect(QPoint(0, 0), size).contains(area))
            return read(conn, pixmap, area);
        const QImage whole = read(conn, pixmap, QRect(QPoint(0, 0), size));
        if (whole.isNull())
            return {};
        QImage out(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y) {
            const int sy = ((area.y() + y) % size.height() + size.height()) % size.height();
            const auto* src = reinterpret_cast<const QRgb*>(whole.constScanLine(sy));
            auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < area.width(); ++x)
                dst[x] = src[((area.x() + x) % size.width() + size.width()) % size.width()];
        }
        return out;
    }

    // Two rows of the pixmap, hashed: enough to tell our picture from another one that
    // happens to get the same pixmap id after ours was freed.
    std::optional<quint64> fingerprint(xcb_connection_t* c, xcb_pixmap_t pixmap, QSize size)
    {
        quint64 h = 14695981039346656037ull;
        for (const int y : {size.height() / 3, size.height() * 2 / 3}) {
            const QImage row = read(c, pixmap, QRect(0, y, size.width(), 1));
            if (row.isNull())
                return std::nullopt;
            const auto* px = reinterpret_cast<const QRgb*>(row.constScanLine(0));
            for (int x = 0; x < size.width(); ++x)
                h = fnv1a(h, px[x] & 0xffffffu);
        }
        return h;
    }

    RootState state()
    {
        RootState s;
        Reply p(xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root, rootPmap, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (!p || p->format != 32 || xcb_get_property_value_length(p.p) < 4)
            return s;
        const xcb_pixmap_t pixmap = *static_cast<const uint32_t*>(xcb_get_property_value(p.p));
        Reply g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, pixmap), nullptr));
        if (!g || g->width == 0 || g->height == 0)
            return s; // a stale id: the pixmap is gone
        const auto print = fingerprint(conn, pixmap, QSize(g->width, g->height));
        if (!print)
            return s;
        s.pixmap = pixmap;
        s.size = QSize(g->width, g->height);
        s.fingerprint = *print;

        Reply m(xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, mark, utf8, 0, 1 << 20), nullptr));
        if (m && m->format == 8) {
            const QByteArray text(static_cast<const char*>(xcb_get_property_value(m.p)),
                                  xcb_get_property_value_length(m.p));
            const QJsonObject o = QJsonDocument::fromJson(text).object();
            s.ours = o.value(QStringLiteral("pixmap")).toDouble(-1) == double(pixmap)
                     && o.value(QStringLiteral("fingerprint")).toString() == QString::number(s.fingerprint, 16);
            if (s.ours)
                s.screens = o.value(QStringLiteral("screens")).toObject();
        }
        return s;
    }

    QString noPictureFile() const
    {
        return originals.isEmpty() ? QString() : originals + QStringLiteral("/no-picture.png");
    }

    std::optional<QString> ensureNoPictureFile()
    {
        const QString path = noPictureFile();
        if (path.isEmpty())
            return std::nullopt;
        if (QFileInfo(path).isFile())
            return path;
        QDir().mkpath(originals);
        QImage black(1, 1, QImage::Format_RGB32);
        black.fill(Qt::black);
        if (!writePng(black, path))
            return std::nullopt;
        return path;
    }

    QString plainFile(QRgb colour) const
    {
        if (originals.isEmpty())
            return {};
        return originals + QStringLiteral("/plain-%1.png").arg(colour & 0xffffffu, 6, 16, QLatin1Char('0'));
    }

    std::optional<QRgb> plainOf(const QString& file) const
    {
        if (originals.isEmpty() || file.isEmpty())
            return std::nullopt;
        const QFileInfo info(file);
        if (QDir::cleanPath(info.absolutePath()) != originals)
            return std::nullopt;
        static const QRegularExpression name(QStringLiteral("^plain-([0-9a-f]{6})\\.png$"));
        const QRegularExpressionMatch m = name.match(info.fileName());
        if (!m.hasMatch())
            return std::nullopt;
        return qRgb(0, 0, 0) | m.captured(1).toUInt(nullptr, 16);
    }

    std::optional<QString> ensurePlainFile(QRgb colour)
    {
        const QString path = plainFile(colour);
        if (path.isEmpty())
            return std::nullopt;
        if (QFileInfo(path).isFile())
            return path;
        QDir().mkpath(originals);
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(colour);
        if (!writePng(pixel, path))
            return std::nullopt;
        return path;
    }

    // The root's background without a pixmap: a background colour cannot be asked for, so
    // a small window of ours that takes its background from the root is shown for a moment
    // at the corner and read back. One plain colour, or nothing (a pattern, or unreadable).
    std::optional<QRgb> sampleColour()
    {
        constexpr int side = 4;
        const xcb_window_t window = xcb_generate_id(conn);
        const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
        xcb_generic_error_t* error = xcb_request_check(
            conn, xcb_create_window_checked(conn, XCB_COPY_FROM_PARENT, window, root, 0, 0, side, side, 0,
                                            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                            XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values));
        if (error) {
            std::free(error);
            return std::nullopt;
        }
        xcb_map_window(conn, window);
        const QImage pixels = read(conn, window, QRect(0, 0, side, side));
        xcb_destroy_window(conn, window);
        sync(conn);
        if (pixels.isNull())
            return std::nullopt;
        const QRgb first = pixels.pixel(0, 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (pixels.pixel(x, y) != first)
                    return std::nullopt;
        return first;
    }

    // Another program's picture on one screen, saved so that it can be put back.
    std::optional<QString> saveForeign(const RootState& s, const DesktopScreen& screen)
    {
        if (originals.isEmpty())
            return std::nullopt;
        const QRect area = screen.frame.intersected(QRect(QPoint(0, 0), rootSize()));
        if (area.isEmpty())
            return std::nullopt;
        const QString path = originals + QLatin1Char('/') + screenFileName(screen.id);
        const auto last = saved.find(screen.id);
        if (last != saved.end() && last->second == std::pair(uint32_t(s.pixmap), s.fingerprint)
            && QFileInfo(path).isFile())
            return path;
        const QImage image = readTiled(s.pixmap, s.size, area);
        if (image.isNull())
            return std::nullopt;
        QDir().mkpath(originals);
        if (!writePng(image, path))
            return std::nullopt;
        saved[screen.id] = {s.pixmap, s.fingerprint};
        return path;
    }

    void killIfOurs(const RootState& old, xcb_pixmap_t replacement)
    {
        // Frees the connection we kept for our earlier picture, and only that: another
        // program's retained picture is not ours to end.
        if (old.ours && old.pixmap && old.pixmap != replacement) {
            xcb_kill_client(conn, old.pixmap);
            sync(conn);
        }
    }

    bool clear(const RootState& old, std::optional<QRgb> colour)
    {
        xcb_delete_property(conn, root, rootPmap);
        xcb_delete_property(conn, root, esetroot);
        xcb_delete_property(conn, root, mark);
        if (colour) {
            // The plain colour the user had (as xsetroot -solid sets it).
            const uint32_t pixel = format.pack(*colour);
            xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXEL, &pixel);
        } else {
            // None on the root window brings back the server's default background.
            const uint32_t none = XCB_BACK_PIXMAP_NONE;
            xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXMAP, &none);
        }
        xcb_clear_area(conn, 0, root, 0, 0, 0, 0);
        sync(conn);
        killIfOurs(old, 0);
        return !xcb_connection_has_error(conn);
    }

    bool upload(xcb_connection_t* c, xcb_pixmap_t pixmap, const QImage& image)
    {
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        const int width = image.width();
        const std::size_t stride = std::size_t(width) * 4;
        const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4;
        const int band = int(std::clamp<std::size_t>((std::min<std::size_t>(maxBytes, 4u << 20) - 64) / stride, 1,
                                                     std::size_t(image.height())));
        std::vector<uint8_t> buffer(stride * std::size_t(band));
        xcb_void_cookie_t last{};
        for (int y0 = 0; y0 < image.height(); y0 += band) {
            const int rows = std::min(band, image.height() - y0);
            for (int y = 0; y < rows; ++y) {
                const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y0 + y));
                uint8_t* dst = buffer.data() + std::size_t(y) * stride;
                for (int x = 0; x < width; ++x)
                    format.store(dst + 4 * x, format.pack(src[x]));
            }
            last = xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width), uint16_t(rows), 0,
                                         int16_t(y0), 0, rootDepth, uint32_t(stride * rows), buffer.data());
        }
        xcb_free_gc(c, gc);
        xcb_generic_error_t* error = xcb_request_check(c, last);
        std::free(error);
        return error == nullptr;
    }

    // Makes the picture the root's background on a connection whose resources outlive it.
    bool publish(const QImage& canvas, const QJsonObject& screens, const RootState& old)
    {
        int number = 0;
        xcb_connection_t* keep = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &number);
        if (xcb_connection_has_error(keep)) {
            xcb_disconnect(keep);
            return false;
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(keep);
        xcb_generic_error_t* error = xcb_request_check(
            keep, xcb_create_pixmap_checked(keep, rootDepth, pixmap, root, uint16_t(canvas.width()),
                                            uint16_t(canvas.height())));
        std::free(error);
        const bool made = error == nullptr && upload(keep, pixmap, canvas);
        const auto print = made ? fingerprint(keep, pixmap, canvas.size()) : std::nullopt;
        if (!print) {
            xcb_disconnect(keep); // the default close-down mode frees what was made
            return false;
        }
        xcb_set_close_down_mode(keep, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
        sync(keep);

        QJsonObject markObject;
        markObject[QStringLiteral("pixmap")] = double(pixmap);
        markObject[QStringLiteral("fingerprint")] = QString::number(*print, 16);
        markObject[QStringLiteral("screens")] = screens;
        const QByteArray text = QJsonDocument(markObject).toJson(QJsonDocument::Compact);

        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, mark, utf8, 8, uint32_t(text.size()), text.constData());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, rootPmap, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, esetroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(conn, 0, root, 0, 0, 0, 0);
        sync(conn);
        xcb_disconnect(keep);
        killIfOurs(old, pixmap);
        return !xcb_connection_has_error(conn);
    }
};

RootPixmapDesktopPicture::RootPixmapDesktopPicture(QString originalsFolder, const QString& display)
    : d(std::make_unique<Impl>())
{
    d->originals = originalsFolder.isEmpty() ? QString() : QDir::cleanPath(originalsFolder);
    d->display = display.isEmpty() ? qgetenv("DISPLAY") : display.toLocal8Bit();
    if (!d->open())
        Log::debug(QStringLiteral("Velmora: cannot reach the X server for the root picture"));
}

RootPixmapDesktopPicture::~RootPixmapDesktopPicture()
{
    if (d->conn)
        xcb_disconnect(d->conn);
}

bool RootPixmapDesktopPicture::connected() const { return d->ok(); }

QString RootPixmapDesktopPicture::noPictureFile() const { return d->noPictureFile(); }

std::optional<QString> RootPixmapDesktopPicture::picture(const DesktopScreen& screen)
{
    if (!d->ok())
        return std::nullopt;
    const Impl::RootState s = d->state();
    if (!s.pixmap) {
        const auto colour = d->sampleColour();
        if (colour && qRgb(0, 0, 0) != *colour)
            return d->ensurePlainFile(*colour);
        return d->ensureNoPictureFile();
    }
    if (!s.ours)
        return d->saveForeign(s, screen);
    const QJsonValue file = s.screens.value(screen.id);
    if (file.isString())
        return file.toString();
    // A screen connected since: it shows a stretch of our tiled picture, which is not
    // a picture of its own.
    return d->ensureNoPictureFile();
}

bool RootPixmapDesktopPicture::setPictures(const std::vector<PictureAssignment>& pictures)
{
    if (!d->ok() || pictures.empty())
        return false;
    const QSize size = d->rootSize();
    if (size.isEmpty())
        return false;
    const QRect rootRect(QPoint(0, 0), size);
    const Impl::RootState old = d->state();
    const QString none = d->noPictureFile();

    // What each screen will show: what our mark says, with the new pictures over it.
    QJsonObject screens = old.ours ? old.screens : QJsonObject();
    QRegion covered;
    for (const PictureAssignment& p : pictures) {
        screens[p.screen.id] = p.file;
        covered += p.screen.frame.intersected(rootRect);
    }
    // Only "no picture" or a plain colour left: the root gets its own background back.
    std::optional<QRgb> plain;
    const bool nothingLeft = !none.isEmpty() && std::all_of(screens.begin(), screens.end(), [&](const QJsonValue& v) {
        if (v.toString() == none)
            return true;
        const auto colour = d->plainOf(v.toString());
        if (colour && !plain)
            plain = colour;
        return colour.has_value();
    });
    if (nothingLeft)
        return d->clear(old, plain);

    QImage canvas(size, QImage::Format_RGB32);
    if (canvas.isNull())
        return false;
    canvas.fill(Qt::black);
    if (covered != QRegion(rootRect) && old.pixmap) {
        const QImage before = d->readTiled(old.pixmap, old.size, rootRect);
        if (!before.isNull())
            canvas = before;
    }
    QPainter painter(&canvas);
    bool drew = false;
    for (const PictureAssignment& p : pictures) {
        const QRect area = p.screen.frame.intersected(rootRect);
        if (area.isEmpty())
            continue;
        if (p.file == none) {
            painter.fillRect(area, Qt::black);
            drew = true;
            continue;
        }
        if (const auto colour = d->plainOf(p.file)) {
            painter.fillRect(area, QColor(*colour));
            drew = true;
            continue;
        }
        QImageReader reader(p.file);
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            Log::debug(QStringLiteral("Velmora: cannot read %1: %2").arg(p.file, reader.errorString()));
            if (old.ours && old.screens.contains(p.screen.id))
                screens[p.screen.id] = old.screens.value(p.screen.id);
            else
                screens.remove(p.screen.id);
            continue;
        }
        painter.fillRect(area, Qt::black); // under any transparent parts
        painter.drawImage(p.screen.frame.topLeft(), fillAndCrop(picture, p.screen.frame.size()));
        drew = true;
    }
    painter.end();
    if (!drew)
        return false;
    return d->publish(canvas, screens, old);
}

QString RootPixmapDesktopPicture::plainColourFile(QRgb colour) const { return d->plainFile(colour); }

std::optional<QRgb> RootPixmapDesktopPicture::plainColour(const QString& file) const { return d->plainOf(file); }

std::optional<QRgb> RootPixmapDesktopPicture::rootColour()
{
    if (!d->ok())
        return std::nullopt;
    return d->sampleColour();
}

QJsonObject RootPixmapDesktopPicture::settings(const std::vector<DesktopScreen>& screens)
{
    if (!d->ok() || d->state().ours)
        return {}; // ours already: what was there before is not known here
    QJsonObject list;
    for (const DesktopScreen& screen : screens) {
        const auto file = picture(screen);
        if (!file)
            continue;
        const QRect& f = screen.frame;
        list.insert(screen.id, QJsonObject{{QStringLiteral("file"), *file},
                                           {QStringLiteral("x"), f.x()},
                                           {QStringLiteral("y"), f.y()},
                                           {QStringLiteral("width"), f.width()},
                                           {QStringLiteral("height"), f.height()}});
    }
    if (list.isEmpty())
        return {};
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("root")}, {QStringLiteral("screens"), list}};
}

void RootPixmapDesktopPicture::putBack(const QJsonObject& before, const IsOurs&)
{
    if (before.value(QStringLiteral("kind")).toString() != QLatin1String("root") || !d->ok())
        return;
    // Another program set the root since: that stays.
    if (!d->state().ours)
        return;
    const QJsonObject list = before.value(QStringLiteral("screens")).toObject();
    std::vector<PictureAssignment> assignments;
    for (auto it = list.begin(); it != list.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString file = o.value(QStringLiteral("file")).toString();
        const QRect frame(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                          o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt());
        if (file.isEmpty() || frame.isEmpty())
            continue;
        // The stand-ins for no picture and for a plain colour are made again if they went.
        if (file == noPictureFile())
            d->ensureNoPictureFile();
        else if (const auto colour = d->plainOf(file))
            d->ensurePlainFile(*colour);
        if (!QFileInfo(file).isFile())
            continue;
        assignments.push_back({{it.key(), frame}, file, PictureScaling::standard});
    }
    if (!assignments.empty())
        setPictures(assignments);
}

QImage RootPixmapDesktopPicture::fillAndCrop(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    const double scale = std::max(double(size.width()) / picture.width(), double(size.height()) / picture.height());
    const double w = std::min(double(picture.width()), size.width() / scale);
    const double h = std::min(double(picture.height()), size.height() / scale);
    const QRect source(int(std::lround((picture.width() - w) / 2)), int(std::lround((picture.height() - h) / 2)),
                       std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
    return picture.copy(source).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
