#include "room/PaperBurns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::vector<PaperBurns::Item> PaperBurns::advance(float dt)
{
    std::vector<Item> landed;
    for (Item& item : items) {
        item.age += dt;
        if (!item.landed && item.age >= flightSeconds) {
            item.landed = true;
            landed.push_back(item);
        }
    }
    std::erase_if(items, [](const Item& item) { return item.age > endAge; });
    return landed;
}

PaperBurns::Pose PaperBurns::pose(const Item& item, float T)
{
    const float w = float(item.size.width()), h = float(item.size.height());
    Pose p;
    if (item.age < flightSeconds) {
        const float t = std::max(item.age, 0.0f) / flightSeconds;
        const float m = std::max(w, h);
        // It leaves the drop point with its longer side about 64 points, at most 1.25
        // times its size.
        const float k = m <= 1 ? 1.25f : std::min(64 / m, 1.25f);
        const float fx = float(item.from.x()), fy = float(item.from.y());
        const float rx = float(item.rest.x()), ry = float(item.rest.y());
        p.centre = QPointF(fx + (rx - fx) * t * t, fy + (ry - fy) * t * t - 0.2f * h * std::sin(std::numbers::pi_v<float> * t));
        p.factor = k + (1 - k) * (1 - (1 - t) * (1 - t));
        p.rotation = item.rot0 + (item.rot1 - item.rot0) * t * t;
        p.flying = true;
        return p;
    }
    const float b = std::min((item.age - flightSeconds) / burnSeconds, 1.0f);
    p.centre = QPointF(float(item.rest.x()) + 1.5f * std::sin(item.seed * 9 + T * 2.3f),
                       float(item.rest.y()) - 0.16f * h * b);
    p.factor = 1 - 0.14f * b;
    p.rotation = item.rot1 + 0.025f * std::sin(item.seed * 5 + T * 3.1f);
    p.progress = std::pow(b, 0.85f);
    return p;
}

std::vector<PaperBurns::Draw> PaperBurns::gpu(float s, float T) const
{
    std::vector<Draw> out;
    for (const Item& item : items) {
        if (item.age < 0)
            continue;
        const Pose p = pose(item, T);
        const float w = float(item.size.width()), h = float(item.size.height());
        PaperGPU record;
        record.quad = { float(p.centre.x()) * s, float(p.centre.y()) * s, w * p.factor / 2 * s, h * p.factor / 2 * s };
        record.st = { p.progress, p.rotation, item.seed, p.flying ? 1.0f : 0.0f };
        out.push_back({ item.tex, record });
    }
    return out;
}

std::optional<QRectF> PaperBurns::bounds(const Item& item, float scale, float T)
{
    if (item.age < 0)
        return std::nullopt;
    const Pose p = pose(item, T);
    const double hw = item.size.width() * p.factor / 2, hh = item.size.height() * p.factor / 2;
    const double c = std::abs(std::cos(p.rotation)), sn = std::abs(std::sin(p.rotation));
    // The shader's quad reaches 2 pixels beyond the paper on every side.
    const double margin = 2 / std::max(double(scale), 1e-3);
    const double ex = (hw + margin) * c + (hh + margin) * sn + 1, ey = (hw + margin) * sn + (hh + margin) * c + 1;
    return QRectF(p.centre.x() - ex, p.centre.y() - ey, 2 * ex, 2 * ey);
}
