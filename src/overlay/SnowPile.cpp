// The piles of snow lying on the ground and on windows: deposits, settling and sliding.

#include "overlay/SnowField.h"
#include "overlay/SnowFieldMath.h"

#include <algorithm>
#include <cmath>

using namespace snowfield;

// ----------------------------------------------------------------------------------- piles

SnowField::Pile::Pile(const SnowSurface& surface, const std::array<float, 3>& phase)
    : rect(surface.rect), maxH(surface.maxHeight)
{
    const double width = std::isfinite(surface.rect.width()) ? surface.rect.width() : 0;
    // Columns 3 points apart over the whole edge (at least two).
    const int n = int(std::clamp(std::trunc(width / 3), 1.0, 1e6)) + 1;
    h.assign(std::size_t(n), 0.0f);
    capacity.resize(std::size_t(n));
    drop.resize(std::size_t(n));
    const float length = 3.0f * float(n - 1);
    const float cr = float(surface.cornerRadius);
    // A cap tapers to its ends like a square root over this length.
    const float taper = 0.5f * cr + 1.3f * maxH;
    for (int j = 0; j < n; ++j) {
        const float x = 3.0f * float(j);
        const float e = std::min(length - x, x);
        const float wavy = 0.8f + 0.1f * std::sin(0.045f * x + phase[0]) + 0.07f * std::sin(0.11f * x + phase[1])
                           + 0.03f * std::sin(0.29f * x + phase[2]);
        const float end = taper > 0 ? std::sqrt(std::min(e / taper, 1.0f)) : 1.0f;
        capacity[std::size_t(j)] = std::max(wavy * maxH * end, 0.6f);
        // The edge follows the quarter circles of rounded top corners.
        drop[std::size_t(j)] = cr > 0 && e < cr ? cr - std::sqrt(cr * cr - (cr - e) * (cr - e)) : 0.0f;
        deepestDrop = std::max(deepestDrop, drop[std::size_t(j)]);
    }
}

float SnowField::Pile::surfaceY(float x) const
{
    int i = 0;
    if (!truncColumn((x - minX()) / 3, columns(), i))
        return minY();
    return minY() + drop[std::size_t(i)] - h[std::size_t(i)];
}

bool SnowField::Pile::inSpans(double x) const
{
    for (const SnowSurface::Span& s : spans)
        if (s.lo <= x && x <= s.hi)
            return true;
    return false;
}

double SnowField::Pile::total() const
{
    double sum = 0;
    for (float v : h)
        sum += v;
    return sum;
}

double SnowField::Pile::deposit(float x, float amount)
{
    Pile& pile = *this;
    int c = 0;
    const float d = (x - pile.minX()) / 3;
    if (!(d > -4.5f) || !(d < float(pile.columns()) + 3.5f))
        return 0;
    c = int(std::round(d));
    double change = 0;
    for (int k = 0; k < 7; ++k) {
        const int j = c - 3 + k;
        if (j < 0 || j >= pile.columns())
            continue;
        float& h = pile.h[std::size_t(j)];
        const float cap = pile.capacity[std::size_t(j)];
        const float next = std::min(h + kernel[std::size_t(k)] * amount * std::max(1 - h / cap, 0.0f) / 3, cap);
        // A column heaped above its capacity by chunks or a snowball keeps that snow.
        if (next > h) {
            change += double(next) - double(h);
            h = next;
            pile.peak = std::max(pile.peak, next);
        }
    }
    return change;
}

double SnowField::Pile::settle(float x, float area)
{
    Pile& pile = *this;
    if (!(area > 0))
        return 0;
    const float d = (x - pile.minX()) / 3;
    if (!(d > -4.5f) || !(d < float(pile.columns()) + 3.5f))
        return 0;
    const int c = int(std::round(d));
    double change = 0;
    for (int k = 0; k < 7; ++k) {
        const int j = c - 3 + k;
        if (j < 0 || j >= pile.columns())
            continue;
        float& h = pile.h[std::size_t(j)];
        const float next = std::min(h + kernel[std::size_t(k)] * area / 3, 1.4f * pile.capacity[std::size_t(j)]);
        if (next > h) {
            change += double(next) - double(h);
            h = next;
            pile.peak = std::max(pile.peak, next);
        }
    }
    return change;
}

double SnowField::Pile::relaxPass()
{
    Pile& pile = *this;
    double change = 0;
    const int n = pile.columns();
    for (int i = 0; i + 1 < n; ++i) {
        float& a = pile.h[std::size_t(i)];
        float& b = pile.h[std::size_t(i + 1)];
        const float d = a - b;
        if (!(std::fabs(d) > repose))
            continue;
        const float move = (std::fabs(d) - repose) / 4;
        const double before = double(a) + double(b);
        if (d > 0) {
            a -= move;
            b += move;
        } else {
            a += move;
            b -= move;
        }
        change += double(a) + double(b) - before;
    }
    return change;
}

double SnowField::Pile::relax()
{
    const double first = relaxPass();
    return first + relaxPass();
}
