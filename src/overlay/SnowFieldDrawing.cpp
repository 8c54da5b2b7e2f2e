// The snow field's triangles for the renderer: falling flakes, moving lumps and lying snow.

#include "overlay/SnowField.h"
#include "overlay/SnowFieldMath.h"

#include <algorithm>
#include <cmath>

using namespace snowfield;

// -------------------------------------------------------------------------------- drawing

int SnowField::vertexBound() const
{
    return int(std::min<std::size_t>(std::size_t(movingBound()) + std::size_t(lyingBound()),
                                     std::size_t(std::numeric_limits<int>::max())));
}

int SnowField::movingBound() const
{
    const std::size_t n = 6 * (flakes_.size() + chunks_.size() + thrown_.size() + puffs_.size() + 1);
    return int(std::min<std::size_t>(n, std::size_t(std::numeric_limits<int>::max() / 2)));
}

int SnowField::lyingBound() const
{
    std::size_t columns = std::size_t(ground_.columns());
    for (const auto& [id, p] : piles_)
        columns += std::size_t(p->columns());
    return int(std::min<std::size_t>(12 * columns, std::size_t(std::numeric_limits<int>::max() / 2)));
}

namespace {

SnowVertex vertex(float x, float y, float kind, float aw, float bx, float by, float bz, float bw)
{
    SnowVertex v;
    v.a = {x, y, kind, aw};
    v.b = {bx, by, bz, bw};
    return v;
}

// An axis-aligned quad of half-size m around (x, y); b = (+-q, +-q, opacity, bw) by corner.
void square(SnowVertexWriter& out, float x, float y, float m, float q, float kind, float aw, float opacity, float bw)
{
    out.quad(vertex(x - m, y - m, kind, aw, -q, -q, opacity, bw), vertex(x + m, y - m, kind, aw, q, -q, opacity, bw),
             vertex(x - m, y + m, kind, aw, -q, q, opacity, bw), vertex(x + m, y + m, kind, aw, q, q, opacity, bw));
}

} // namespace

void SnowField::writePile(const Pile& pile, SnowVertexWriter& out) const
{
    const int n = pile.columns();
    const float minX = pile.minX(), minY = pile.minY();
    for (const SnowSurface::Span& span : pile.spans) {
        const float lo = float(span.lo), hi = float(span.hi);
        const int first = std::max(truncClamped((lo - minX) / 3, 0, n), 0);
        const int end = std::min(n - 1, truncClamped((hi - minX) / 3, -1, n));
        for (int j = first; j < end; ++j) {
            const float hL = pile.h[std::size_t(j)], hR = pile.h[std::size_t(j + 1)];
            if (hL < 0.05f && hR < 0.05f)
                continue;
            const float xL = std::max(lo, minX + 3 * float(j));
            const float xR = std::min(minX + 3 * float(j + 1), hi);
            const float bL = minY + pile.drop[std::size_t(j)], bR = minY + pile.drop[std::size_t(j + 1)];
            // The cap's body from the snow top to 1.5 points below the edge...
            out.quad(vertex(xL, bL - hL, 1, 0, 0, 0, 1, hL), vertex(xR, bR - hR, 1, 0, 0, 0, 1, hR),
                     vertex(xL, bL + 1.5f, 1, hL + 1.5f, 0, 1, 1, hL), vertex(xR, bR + 1.5f, 1, hR + 1.5f, 0, 1, 1, hR));
            // ...and a shadow 5 points tall under it, as strong as the snow is deep up to 6.
            const float sL = std::min(hL / 6, 1.0f), sR = std::min(hR / 6, 1.0f);
            out.quad(vertex(xL, bL + 1.5f, 2, 0, 0, 0, sL, 0), vertex(xR, bR + 1.5f, 2, 0, 0, 0, sR, 0),
                     vertex(xL, bL + 6.5f, 2, 0, 0, 1, sL, 0), vertex(xR, bR + 6.5f, 2, 0, 0, 1, sR, 0));
        }
    }
}

void SnowField::writeVertices(SnowVertexWriter& out)
{
    writeFalling(out);
    writeLying(out);
    writeOver(out);
}

void SnowField::writeMoving(SnowVertexWriter& out)
{
    writeFalling(out);
    writeOver(out);
}

void SnowField::writeLying(SnowVertexWriter& out)
{
    for (const auto& [id, p] : piles_)
        writePile(*p, out);
    writePile(ground_, out);
}

void SnowField::writeFalling(SnowVertexWriter& out) const
{
    for (const Flake& f : flakes_) {
        const float m = 1.7f * f.r + 1;
        const float q = m / f.r;
        const float l = std::sqrt(f.vx * f.vx + f.vy * f.vy);
        if (windStreak_ > 0.05f && l > 1) {
            // Streaks in the wind: turned along the motion and lengthened.
            const float e = 1 + windStreak_ * std::clamp((l - 40) / 55, 0.0f, 2.2f);
            if (e > 1.05f) {
                const Float2 w = {f.vx / l, f.vy / l};
                const Float2 nrm = {w.y, -w.x};
                const float opacity = f.a * (0.45f / e + 0.55f);
                const Float2 along = w * (e * m), across = nrm * m;
                const Float2 tl = f.p - along + across, tr = f.p + along + across;
                const Float2 bl = f.p - along - across, br = f.p + along - across;
                out.quad(vertex(tl.x, tl.y, 0, 0, -q, -q, opacity, f.r), vertex(tr.x, tr.y, 0, 0, q, -q, opacity, f.r),
                         vertex(bl.x, bl.y, 0, 0, -q, q, opacity, f.r), vertex(br.x, br.y, 0, 0, q, q, opacity, f.r));
                continue;
            }
        }
        square(out, f.p.x, f.p.y, m, q, 0, 0, f.a, f.r);
    }
    for (const Chunk& c : chunks_) {
        const float m = 1.7f * c.r + 1;
        square(out, c.p.x, c.p.y, m, m / c.r, 0, 0, c.a, c.r);
    }
}

void SnowField::writeOver(SnowVertexWriter& out) const
{
    const auto ball = [&](const Ball& b) {
        const float r = b.radius();
        const float m = 1.35f * r + 2;
        square(out, b.p.x, b.p.y, m, m / r, 7, b.spin, 1, r);
    };
    for (const Ball& b : thrown_)
        ball(b);
    if (held)
        ball(*held);
    for (const Puff& p : puffs_)
        if (p.age > 0)
            square(out, p.p.x, p.p.y, p.r, 1, 8, p.seed, p.opacity(), p.r);
}
