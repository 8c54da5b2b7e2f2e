#include "lofi/Lofi.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/DevAssets.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// ------------------------------------------------------------------ Sketch

namespace {

bool finite(const Float4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

} // namespace

void Sketch::reset()
{
    prims.clear();
    alpha = 1;
    mask = 0;
}

bool Sketch::add(int kind, Vec2 centre, Vec2 half, Vec2 rot, Vec3 col, float a, Vec2 par)
{
    const float al = a * alpha;
    // Written so that a NaN opacity is left out too.
    if (!(al > 0.001f) || !std::isfinite(al))
        return false;
    LofiPrim p;
    p.geo = {centre.x, centre.y, half.x, half.y};
    p.rot = {rot.x, rot.y, static_cast<float>(kind), static_cast<float>(mask)};
    p.color = {col.x, col.y, col.z, std::min(al, 1.0f)};
    p.par = {par.x, par.y, 0, 0};
    if (!finite(p.geo) || !finite(p.rot) || !finite(p.color) || !finite(p.par))
        return false;
    prims.push_back(p);
    return true;
}

void Sketch::rect(float x0, float y0, float x1, float y1, Vec3 col, float a)
{
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0))
        return;
    add(LofiPrim::rect, {(x0 + x1) / 2, (y0 + y1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2}, {1, 0}, col, a);
}

void Sketch::px(float x, float y, Vec3 col, float a)
{
    add(LofiPrim::rect, {roundAway(x) + 0.5f, roundAway(y) + 0.5f}, {0.5f, 0.5f}, {1, 0}, col, a);
}

void Sketch::glow(float x, float y, float r, Vec3 col, float a)
{
    if (!(r > 0) || !(a > 0))
        return;
    add(LofiPrim::glow, {x, y}, {r, r}, {1, 0}, col, a);
}

void Sketch::ellipse(float x, float y, float rx, float ry, Vec3 col, float a, float ring)
{
    if (!(rx > 0) || !(ry > 0))
        return;
    add(LofiPrim::ellipse, {x, y}, {rx, ry}, {1, 0}, col, a, {ring, 0});
}

void Sketch::line(Vec2 p, Vec2 q, float hw, Vec3 col, float a)
{
    const Vec2 d = q - p;
    const float len = std::max(std::sqrt(d.x * d.x + d.y * d.y), 0.0001f);
    add(LofiPrim::line, {(p.x + q.x) / 2, (p.y + q.y) / 2}, {len / 2 + hw, hw}, {d.x / len, d.y / len}, col, a,
         {hw, len / 2});
}

void Sketch::sprite(float x, float y, float hw, float hh, float cell, Vec3 col, float a, Vec2 rot)
{
    add(LofiPrim::sprite, {x, y}, {hw, hh}, rot, col, a, {cell, 0});
}

void Sketch::strip(float x, float y, float hw, float hh, float ox, float oy, float a)
{
    add(LofiPrim::strip, {x, y}, {hw, hh}, {1, 0}, {1, 1, 1}, a, {ox, oy});
}

// ------------------------------------------------------------------ LofiSpec

std::optional<QString> LofiSpec::imageFile(const QString& id, const std::optional<QString>& resourcesDir,
                                           const QString& devAssetsDir)
{
    const QString name = id + QStringLiteral(".jpg");
    if (resourcesDir) {
        const QString installed = QDir(*resourcesDir).filePath(QStringLiteral("Scenes/") + name);
        if (QFileInfo(installed).isFile())
            return installed;
    }
    if (!devAssetsDir.isEmpty()) {
        const QString dev = QDir(devAssetsDir).filePath(QStringLiteral("scenes/") + id + QLatin1Char('/') + name);
        if (QFileInfo(dev).isFile())
            return dev;
    }
    return std::nullopt;
}

std::optional<QString> LofiSpec::imageURL() const
{
    return imageFile(id, Bundle::resourcesDir(), DevAssets::dir());
}

std::optional<LofiSpec> LofiSpec::named(const QString& id, const std::vector<LofiSpec>& catalogue)
{
    for (const LofiSpec& spec : catalogue)
        if (spec.id == id)
            return spec;
    return std::nullopt;
}

// ------------------------------------------------------------------ LofiScript

LofiScript::LofiScript() : flags(std::make_shared<LofiFlags>()) {}

LofiScript::~LofiScript() = default;

void LofiScript::frame(Sketch&, Sketch&, float, float, float, float, const LofiOn&) {}

float LofiScript::sway(float, const LofiOn&) { return 0; }

// ------------------------------------------------------------------ Rnd

bool Rnd::reset(std::uint64_t state)
{
    if (state == 0)
        return false;
    s = state;
    return true;
}

// ------------------------------------------------------------------ LofiClock

namespace LofiClock {

namespace {
std::atomic<const Clock*> injected{nullptr};
}

double now()
{
    const Clock* clock = injected.load(std::memory_order_acquire);
    return clock ? clock->now() : Clock::wall().now();
}

void use(const Clock* clock) { injected.store(clock, std::memory_order_release); }

} // namespace LofiClock

// ------------------------------------------------------------------ polygons

Polygon poly(const std::vector<std::pair<float, float>>& pairs)
{
    Polygon points;
    points.reserve(pairs.size());
    for (const auto& [a, b] : pairs)
        points.push_back({a, b});
    return points;
}

bool inPoly(const Polygon& p, float x, float y)
{
    bool inside = false;
    const std::size_t n = p.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2 pi = p[i], pj = p[j];
        if ((y < pi.y) != (y < pj.y)) {
            const float xc = (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
            if (x < xc)
                inside = !inside;
        }
    }
    return inside;
}

ARect polyBox(const Polygon& p)
{
    if (p.empty())
        return {0, 0, 1, 1};
    ARect b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Vec2& v : p) {
        b.x0 = std::min(b.x0, v.x);
        b.y0 = std::min(b.y0, v.y);
        b.x1 = std::max(b.x1, v.x);
        b.y1 = std::max(b.y1, v.y);
    }
    return b;
}

Vec2 ptIn(const Polygon& p)
{
    if (p.empty())
        return {};
    const ARect b = polyBox(p);
    for (int tries = 0; tries < 60; ++tries) {
        const float u1 = Rnd::unit();
        const float u2 = Rnd::unit();
        const Vec2 c{b.x0 + u1 * (b.x1 - b.x0), b.y0 + u2 * (b.y1 - b.y0)};
        if (inPoly(p, c.x, c.y))
            return c;
    }
    return p[0];
}

ARect rectsBox(const std::vector<ARect>& rects)
{
    if (rects.empty())
        return {};
    ARect b = rects[0];
    for (const ARect& r : rects) {
        b.x0 = std::min(b.x0, r.x0);
        b.y0 = std::min(b.y0, r.y0);
        b.x1 = std::max(b.x1, r.x1);
        b.y1 = std::max(b.y1, r.y1);
    }
    return b;
}
