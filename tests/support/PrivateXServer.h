#pragma once

// A throw-away X server of a test's own (Xvfb), so tests that change the root window
// never meet each other or the desktop the test command runs on; plus a few raw
// root-window helpers that stand in for other programs.

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/prctl.h>
#include <xcb/xcb.h>

class PrivateXServer {
public:
    explicit PrivateXServer(int width = 320, int height = 200)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            error = "Xvfb is not installed";
            return;
        }
        // The server goes with the test, also when the test crashes.
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -displayfd picks a free display and writes its number to our pipe.
        process_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(15000))
            out += process_.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ok) {
            error = "Xvfb did not start: " + process_.readAllStandardError().toStdString();
            return;
        }
        display_ = QStringLiteral(":%1").arg(number);
    }
    ~PrivateXServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    bool running() const { return !display_.isEmpty(); }
    QString display() const { return display_; }
    std::string error;

private:
    QProcess process_;
    QString display_;
};

// A connection to a display with its first screen's root.
class XConnection {
public:
    explicit XConnection(const QString& display)
    {
        display_ = display.toLocal8Bit();
        c = xcb_connect(display_.constData(), nullptr);
        if (!xcb_connection_has_error(c))
            screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    ~XConnection() { xcb_disconnect(c); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    bool ok() const { return screen != nullptr; }

    xcb_atom_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    // A pixmap id held by a root property, or nothing.
    std::optional<uint32_t> pixmapProperty(const char* name)
    {
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, atom(name), XCB_ATOM_PIXMAP, 0, 1),
                                         nullptr);
        std::optional<uint32_t> id;
        if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
            id = *static_cast<uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return id;
    }
    bool hasProperty(const char* name)
    {
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, atom(name), XCB_ATOM_ANY, 0, 1),
                                         nullptr);
        const bool has = r && r->type != XCB_NONE;
        std::free(r);
        return has;
    }

    bool pixmapExists(uint32_t id)
    {
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        std::free(g);
        return g != nullptr;
    }

    // The pixels of a drawable (depth 24, 32 bits per pixel, as Xvfb gives).
    QImage read(uint32_t drawable, int width, int height)
    {
        auto* r = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, uint16_t(width),
                                                    uint16_t(height), ~0u),
                                      nullptr);
        if (!r)
            return {};
        QImage image(width, height, QImage::Format_RGB32);
        std::memcpy(image.bits(), xcb_get_image_data(r), std::size_t(width) * height * 4);
        std::free(r);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
        return image;
    }

    // The picture behind _XROOTPMAP_ID, or a null image.
    QImage rootPicture()
    {
        const auto id = pixmapProperty("_XROOTPMAP_ID");
        if (!id)
            return {};
        return read(*id, screen->width_in_pixels, screen->height_in_pixels);
    }

    // What another picture setter does: a kept pixmap of its own, published in both properties.
    uint32_t setForeignRoot(const QImage& picture)
    {
        xcb_connection_t* keep = xcb_connect(display_.constData(), nullptr);
        const uint32_t pixmap = xcb_generate_id(keep);
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        xcb_create_pixmap(keep, 24, pixmap, screen->root, uint16_t(image.width()), uint16_t(image.height()));
        const uint32_t gc = xcb_generate_id(keep);
        xcb_create_gc(keep, gc, pixmap, 0, nullptr);
        for (int y = 0; y < image.height(); ++y)
            xcb_put_image(keep, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(image.width()), 1, 0, int16_t(y), 0,
                          24, uint32_t(image.width() * 4), image.constScanLine(y));
        xcb_set_close_down_mode(keep, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            const xcb_atom_t a = atomOn(keep, name);
            xcb_change_property(keep, XCB_PROP_MODE_REPLACE, screen->root, a, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        }
        xcb_change_window_attributes(keep, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        std::free(xcb_get_input_focus_reply(keep, xcb_get_input_focus(keep), nullptr));
        xcb_disconnect(keep);
        return pixmap;
    }

    // What `xsetroot -solid` does: a background colour on the root and no picture.
    void setRootColour(QRgb colour)
    {
        const uint32_t pixel = colour & 0xffffffu; // depth 24, 8 bits per channel
        xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    // The colour the bare root shows at a point.
    QRgb rootPixel(int x, int y)
    {
        auto* r = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x),
                                                       int16_t(y), 1, 1, ~0u), nullptr);
        QRgb value = 0;
        if (r && xcb_get_image_data_length(r) >= 4)
            std::memcpy(&value, xcb_get_image_data(r), 4);
        std::free(r);
        return value | 0xff000000u;
    }

    void setStringProperty(const char* name, const QByteArray& value)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(name), atom("UTF8_STRING"), 8,
                            uint32_t(value.size()), value.constData());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    QByteArray stringProperty(const char* name)
    {
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, atom(name), XCB_ATOM_ANY, 0, 1 << 20),
                                         nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    }

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;

private:
    static xcb_atom_t atomOn(xcb_connection_t* conn, const char* name)
    {
        auto* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    QByteArray display_;
};

// The largest difference of any colour channel between two pictures of the same size
// (256 when the sizes differ).
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return worst;
}
