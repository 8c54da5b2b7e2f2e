#include "overlay/WindowSurfaces.h"

#include "overlay/CustomDocks.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace WindowSurfaces {
namespace {

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

enum class Role { skip, window, dock, customDock };

// Cuts the windows in front out of an edge: every occluder that reaches the band from 20
// points above the edge down to 1 point below it; pieces of 6 points or less vanish.
void cut(std::vector<SnowSurface::Span>& spans, const std::vector<QRectF>& occluders, double top)
{
    std::vector<SnowSurface::Span> kept;
    for (const QRectF& o : occluders) {
        if (!(o.top() < top + 1 && o.bottom() > top - 20))
            continue;
        kept.clear();
        for (const SnowSurface::Span& s : spans) {
            if (o.right() <= s.lo || o.left() >= s.hi) {
                kept.push_back(s);
                continue;
            }
            if (o.left() > s.lo + 6)
                kept.push_back({s.lo, o.left()});
            if (o.right() < s.hi - 6)
                kept.push_back({o.right(), s.hi});
        }
        spans.swap(kept);
        if (spans.empty())
            return;
    }
}

} // namespace

std::int32_t ownProcess() { return static_cast<std::int32_t>(QCoreApplication::applicationPid()); }

std::vector<SnowSurface> surfaces(const std::vector<WindowInfo>& list, const QRectF& screen, double menuBar,
                                  double dockHeight)
{
    return surfaces(list, screen, menuBar, dockHeight, ownProcess());
}

std::vector<SnowSurface> surfaces(const std::vector<WindowInfo>& list, const QRectF& screen, double menuBar,
                                  double dockHeight, std::int32_t own)
{
    std::vector<QRectF> occluders;
    std::vector<SnowSurface> result;
    const double width = screen.width();
    const double height = screen.height();
    // Windows without a number get ids -2, -3, ... by their place among such windows in the
    // list, so that each keeps a pile of its own and every screen's call agrees on them.
    std::int64_t nextUnnumbered = SnowSurface::groundId - 1;

    for (const WindowInfo& entry : list) {
        const std::int64_t id = entry.number != 0 ? std::int64_t(entry.number) : nextUnnumbered--;
        if (!finite(entry.bounds))
            continue;
        const bool visible = !(entry.alpha <= 0.1);   // NaN reads as no alpha given
        const bool mine = entry.ownerPid == own;

        Role role = Role::skip;
        std::optional<CustomDocks::Bar> bar;
        if (entry.layer == WindowLayer::dock) {
            if (entry.ownerName == QLatin1String(CustomDocks::ownerName)) {
                if (!mine && visible && (bar = CustomDocks::pelvaneBar(entry.bounds)))
                    role = Role::customDock;
            } else if (!mine && visible) {
                role = Role::dock;
            }
        } else if (entry.layer == WindowLayer::normal && !mine && visible) {
            role = Role::window;
        }
        if (role == Role::skip)
            continue;
        if (!(entry.bounds.width() >= 80 && entry.bounds.height() >= 40))
            continue;

        QRectF local = role == Role::customDock ? bar->rect : entry.bounds;
        local.translate(-screen.left(), -screen.top());
        if (role == Role::dock) {
            if (dockHeight <= 4)
                continue;
            // Of several docks and panels only one along this screen's bottom edge stands
            // for the Dock here; a panel on another screen or at a side is left out.
            const QRectF strip(0, height - dockHeight, width, dockHeight);
            if (!local.intersects(strip))
                continue;
            local = QRectF(local.left(), height - dockHeight, local.width(), dockHeight);
        }

        const double top = local.top();
        if (top > menuBar + 8 && top < height - 4 && local.right() > 0 && local.left() < width) {
            std::vector<SnowSurface::Span> spans { {std::max(local.left() + 2, 0.0), std::min(local.right() - 2, width)} };
            // An edge that starts within 2 points of the screen's far side has no room for
            // snow: it bears none but still hides what lies behind it.
            if (spans.front().lo > spans.front().hi)
                spans.clear();
            cut(spans, occluders, top);
            if (!spans.empty()) {
                SnowSurface surface;
                surface.id = id;
                surface.rect = local;
                surface.spans = std::move(spans);
                surface.isDock = role != Role::window;
                surface.maxHeight = surface.isDock ? 20.0f : 15.0f;
                surface.cornerRadius = role == Role::dock ? 16.0 : role == Role::customDock ? bar->cornerRadius : 10.0;
                result.push_back(std::move(surface));
            }
        }
        occluders.push_back(local);
    }
    return result;
}

bool covers(const std::vector<QRectF>& rects, const std::vector<WindowInfo>& list)
{
    return covers(rects, list, ownProcess());
}

bool covers(const std::vector<QRectF>& rects, const std::vector<WindowInfo>& list, std::int32_t own)
{
    std::vector<QRectF> occluders;
    for (const WindowInfo& entry : list) {
        if (entry.layer != WindowLayer::normal || entry.ownerPid == own || !finite(entry.bounds))
            continue;
        if (entry.alpha <= 0.9)
            continue;
        if (entry.bounds.width() > 40 && entry.bounds.height() > 40)
            occluders.push_back(entry.bounds);
    }
    if (occluders.empty())
        return false;

    const auto hidden = [&](double x, double y) {
        return std::any_of(occluders.begin(), occluders.end(), [&](const QRectF& o) {
            return x >= o.left() && x < o.right() && y >= o.top() && y < o.bottom();
        });
    };
    for (const QRectF& r : rects) {
        if (!finite(r) || !(r.width() > 1 && r.height() > 1))
            continue;
        for (int j = 0; j < 8; ++j) {
            const double y = r.top() + r.height() * (j + 0.5) * 0.125;
            for (int i = 0; i < 12; ++i) {
                const double x = r.left() + r.width() * (i + 0.5) / 12;
                if (!hidden(x, y))
                    return false;
            }
        }
    }
    return true;
}

} // namespace WindowSurfaces
