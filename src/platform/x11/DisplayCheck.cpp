#include "platform/x11/DisplayCheck.h"

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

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

namespace {

// The check's connection, kept until the toolkit has its own.
xcb_connection_t* held = nullptr;

} // namespace

bool answers(QString* why)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        release();
        // A server that has just lost its last client resets itself, and closes a
        // connection it took meanwhile: a program started as another one ends finds it so.
        // One more try then waits in the server's queue until it is back.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int screen = 0;
            xcb_connection_t* connection = xcb_connect(display.constData(), &screen);
            if (xcb_connection_has_error(connection) == 0) {
                // Kept open: closed now, it could be the server's last client and set it
                // resetting just as the toolkit connects.
                held = connection;
                return true;
            }
            xcb_disconnect(connection);
        }
    }
    if (why)
        *why = noDisplayLine(QString::fromLocal8Bit(display), qEnvironmentVariable("WAYLAND_DISPLAY"));
    return false;
}

void release()
{
    if (held)
        xcb_disconnect(held);
    held = nullptr;
}

} // namespace DisplayCheck
