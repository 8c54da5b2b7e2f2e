/*
 * Writes each screen and the surfaces its windows give to standard output. run checks the display,
 * starts a Qt application, takes the window list once and prints what lines builds from it; lines
 * passes each screen's frame and insets to WindowSurfaces and formats the results with number. The
 * display check comes first because Qt aborts the process when its platform plugin cannot connect.
 */
#include "shell/SurfaceListing.h"

#include "overlay/WindowSurfaces.h"
#include "platform/x11/DisplayCheck.h"

#include <QGuiApplication>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace SurfaceListing {

std::string number(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    const double magnitude = std::fabs(value);
    // Up to 2^53 a double holds every whole number exactly. Zero needs its own test because it
    // lies below 1e-4 and would otherwise take the exponent form.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude <= 0x1p53);
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (error != std::errc())
        return "nan";
    std::string result(text, end);
    // The shortest fixed form of 25 is "25", which becomes "25.0"; 1e16 is past the limit, so it
    // stays "1e+16".
    if (plain && result.find('.') == std::string::npos)
        result += ".0";
    return result;
}

std::vector<std::string> lines(const std::vector<WindowInfo>& list, const std::vector<ScreenInfo>& screens)
{
    return lines(list, screens, WindowSurfaces::ownProcess());
}

std::vector<std::string> lines(const std::vector<WindowInfo>& list, const std::vector<ScreenInfo>& screens,
                               std::int32_t ownProcess)
{
    std::vector<std::string> out;
    for (const ScreenInfo& screen : screens) {
        const QRectF rect = screen.serverFrame;
        // The insets are what the visible frame leaves free above and below: a frame from 0 to
        // 1080 with a visible part from 30 to 1040 gives 30 and 40.
        const double menuBar = screen.serverVisibleFrame.top() - screen.serverFrame.top();
        const double dockHeight = screen.serverFrame.bottom() - screen.serverVisibleFrame.bottom();
        out.push_back("screen (" + number(rect.x()) + ", " + number(rect.y()) + ", " + number(rect.width()) + ", " +
                      number(rect.height()) + ") menu bar " + number(menuBar));
        for (const SnowSurface& surface : WindowSurfaces::surfaces(list, rect, menuBar, dockHeight, ownProcess)) {
            std::string line = "  id " + std::to_string(surface.id) + " top " + number(surface.rect.top()) + " x " +
                number(surface.rect.left()) + " w " + number(surface.rect.width()) + " dock " +
                (surface.isDock ? "true" : "false") + " spans [";
            for (std::size_t i = 0; i < surface.spans.size(); ++i) {
                if (i > 0)
                    line += ", ";
                line += number(surface.spans[i].lo) + "..." + number(surface.spans[i].hi);
            }
            out.push_back(line + "]");
        }
    }
    return out;
}

int run(int argc, char** argv)
{
    // The screens come from the display; without one there are no screens to list. A
    // display named that does not answer is a failure.
    QString why;
    if (!DisplayCheck::answers(&why)) {
        std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return qEnvironmentVariableIsEmpty("DISPLAY") ? 0 : 1;
    }
    // Has to be set before the application is constructed, as the platform plugin is chosen there;
    // a value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    DisplayCheck::release();
    const std::vector<WindowInfo> list = X11WindowList::shared().onScreenWindows();
    for (const std::string& line : lines(list, Screens::all()))
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace SurfaceListing
