#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

QPointF ScreenSpace::globalFromQt(QPointF qt) const
{
    return {qt.x() - first_.x(), first_.y() + first_.height() - qt.y()};
}

QPointF ScreenSpace::qtFromGlobal(QPointF global) const
{
    return {global.x() + first_.x(), first_.y() + first_.height() - global.y()};
}

QRectF ScreenSpace::globalFromQt(const QRectF& qt) const
{
    return {qt.x() - first_.x(), first_.y() + first_.height() - (qt.y() + qt.height()), qt.width(),
            qt.height()};
}

QRectF ScreenSpace::qtFromGlobal(const QRectF& global) const
{
    return {global.x() + first_.x(), first_.y() + first_.height() - (global.y() + global.height()),
            global.width(), global.height()};
}

QPointF ScreenSpace::serverFromGlobal(QPointF global) const
{
    return {global.x(), first_.height() - global.y()};
}

QPointF ScreenSpace::globalFromServer(QPointF server) const
{
    return {server.x(), first_.height() - server.y()};
}

QRectF ScreenSpace::serverFromGlobal(const QRectF& global) const
{
    return {global.x(), first_.height() - (global.y() + global.height()), global.width(),
            global.height()};
}

QRectF ScreenSpace::globalFromServer(const QRectF& server) const
{
    return {server.x(), first_.height() - (server.y() + server.height()), server.width(),
            server.height()};
}

QPointF ScreenSpace::serverFromQt(QPointF qt) const
{
    return {qt.x() - first_.x(), qt.y() - first_.y()};
}

QRectF ScreenSpace::serverFromQt(const QRectF& qt) const
{
    return {qt.x() - first_.x(), qt.y() - first_.y(), qt.width(), qt.height()};
}

QRectF ScreenInfo::nativeFrame() const
{
    return {qtFrame.x(), qtFrame.y(), qtFrame.width() * scale, qtFrame.height() * scale};
}

namespace Screens {

ScreenInfo describe(const QString& name, const QRectF& qtFrame, const QRectF& qtVisibleFrame,
                    double scale, const ScreenSpace& space)
{
    ScreenInfo info;
    info.name = name;
    info.qtFrame = qtFrame;
    info.qtVisibleFrame = qtVisibleFrame;
    info.frame = space.globalFromQt(qtFrame);
    info.visibleFrame = space.globalFromQt(qtVisibleFrame);
    info.serverFrame = space.serverFromQt(qtFrame);
    info.serverVisibleFrame = space.serverFromQt(qtVisibleFrame);
    info.scale = scale > 0 ? scale : 1;
    return info;
}

static std::vector<QScreen*> orderedScreens()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    std::vector<QScreen*> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.push_back(primary);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.push_back(screen);
    return screens;
}

std::vector<ScreenInfo> all()
{
    const std::vector<QScreen*> screens = orderedScreens();
    if (screens.empty())
        return {};
    const ScreenSpace space(QRectF(screens.front()->geometry()));
    std::vector<ScreenInfo> result;
    result.reserve(screens.size());
    for (QScreen* screen : screens)
        result.push_back(describe(screen->name(), QRectF(screen->geometry()),
                                  QRectF(screen->availableGeometry()), screen->devicePixelRatio(),
                                  space));
    return result;
}

ScreenSpace space()
{
    const std::vector<QScreen*> screens = orderedScreens();
    return screens.empty() ? ScreenSpace() : ScreenSpace(QRectF(screens.front()->geometry()));
}

static const ScreenInfo* screenForNative(QPointF native, const std::vector<ScreenInfo>& screens)
{
    const ScreenInfo* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const ScreenInfo& screen : screens) {
        const QRectF r = screen.nativeFrame();
        const double dx = std::max({r.left() - native.x(), 0.0, native.x() - r.right()});
        const double dy = std::max({r.top() - native.y(), 0.0, native.y() - r.bottom()});
        const bool inside = native.x() >= r.left() && native.x() < r.right() &&
                            native.y() >= r.top() && native.y() < r.bottom();
        if (inside)
            return &screen;
        const double distance = std::hypot(dx, dy);
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    return nearest;
}

QPointF qtFromNative(QPointF native, const std::vector<ScreenInfo>& screens)
{
    const ScreenInfo* screen = screenForNative(native, screens);
    if (!screen || screen->scale == 1)
        return native;
    const QPointF origin = screen->qtFrame.topLeft();
    return origin + (native - origin) / screen->scale;
}

QRectF qtFromNative(const QRectF& native, const std::vector<ScreenInfo>& screens)
{
    const ScreenInfo* screen = screenForNative(native.center(), screens);
    if (!screen || screen->scale == 1)
        return native;
    const QPointF origin = screen->qtFrame.topLeft();
    return {origin + (native.topLeft() - origin) / screen->scale, native.size() / screen->scale};
}

} // namespace Screens
