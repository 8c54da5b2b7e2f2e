#include "platform/x11/DisplayCheck.h"

#include <xcb/xcb.h>

namespace DisplayCheck {

QString noDisplayLine(const QString& display, const QString& wayland)
{
    QString line = QStringLiteral("Velmora needs an X11 desktop session, but ");
    line += display.isEmpty() ? QStringLiteral("no display was found (DISPLAY is not set).")
                              : QStringLiteral("the X display %1 did not answer (DISPLAY=%1).").arg(display);
    if (!wayland.isEmpty())
        line += QStringLiteral(" Under Wayland (WAYLAND_DISPLAY=%1) Velmora runs through XWayland: turn "
                               "XWayland on in your compositor's settings (most start it by themselves), then "
                               "start Velmora from that session so that DISPLAY names the XWayland display.")
                    .arg(wayland);
    else
        line += QStringLiteral(" Start it from your desktop session.");
    return line;
}

bool answers(QString* why)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        // A connection of its own, closed again at once: the toolkit makes the lasting one.
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(display.constData(), &screen);
        const bool failed = xcb_connection_has_error(connection) != 0;
        xcb_disconnect(connection);
        if (!failed)
            return true;
    }
    if (why)
        *why = noDisplayLine(QString::fromLocal8Bit(display), qEnvironmentVariable("WAYLAND_DISPLAY"));
    return false;
}

} // namespace DisplayCheck
