/*
 * Computes the surfaces and firewood of the painted rooms from noise, with no image files read.
 * The texture functions are pure: each takes a point and a seed and returns that point's colour,
 * so a caller may sample them in any order. Most follow one pattern, finding which log, stone,
 * brick or board the point lies in, varying its colour by that index, then darkening joints and
 * adding grain. Offsets added to the seed keep the separate noises of one surface from repeating
 * each other. The log functions at the end apply the same approach to whole shapes, either as a
 * new image with alpha or straight onto a canvas.
 */
#include "Smooth.h"

#include <QPainter>

QPainterPath quad(QPointF a, QPointF b, QPointF c, QPointF d) { return polygonPath({a, b, c, d}); }

// Returns the base colour scaled by a brightness. The noise runs slowly along the board and fast
// across it, which draws the stripes out lengthwise. `warp` shifts the phase of the sine so the
// rings wander instead of running straight.
Vec3 woodGrain(double along, double across, std::uint32_t seed, Vec3 base)
{
    // Growth rings cut lengthwise: wavy stripes that run along the board.
    const double warp = fbm(along * 0.8, across * 3.0, 3, seed) * 2.2;
    const double rings = 0.5 + 0.5 * std::sin((across * 38 + warp * 6) * 1.0);
    const double fine = fbm(along * 1.5, across * 60, 2, seed + 11);
    const double k = 0.82 + 0.14 * rings * rings + 0.12 * (fine - 0.5);
    return base * k;
}

Vec3 logWall(double along, double Y, double ceilingY, double diameter, std::uint32_t seed)
{
    // The whole part of t numbers the log down from the ceiling and the rest is the position
    // within it. With the ceiling at -1.5 and a diameter of 0.4, Y = -0.4 gives t = 2.75: log 2,
    // three quarters of the way down.
    const double t = (Y - ceilingY) / diameter;
    const int k = int(std::floor(t));
    const double v = t - k;  // 0 at the top of this log, 1 at its bottom
    const double hue = hash2(k, 3, seed);
    Vec3 base = mix(hex("#b07a44"), hex("#94602f"), hue);
    base = mix(base, hex("#a8784a"), 0.3 * hash2(k, 9, seed));
    // Chinking between the logs.
    const double gap = 0.07 + 0.015 * (fbm(along * 4, k * 3.1, 2, seed + 5) - 0.5);
    // The joint is split between the bottom of one log and the top of the next, so together they
    // make one full gap. With gap = 0.07 the chinking covers v below 0.0385 and above 0.9685.
    if (v < gap * 0.55 || v > 1 - gap * 0.45) {
        const double n = fbm(along * 30, Y * 30, 2, seed + 9);
        return hex("#cfc4ad") * (0.75 + 0.25 * n);
    }
    const double inner = (v - gap * 0.55) / (1 - gap);  // 0..1 across the round log
    // ny and nz form the surface normal of a cylinder. As y points down, the negative weight
    // lights the upper side: brightness peaks above the middle and falls to the 0.35 floor at the
    // bottom edge.
    const double ny = 2 * inner - 1;
    const double nz = std::sqrt(std::max(0.0, 1 - ny * ny));
    const double lambert = std::max(0.0, -0.55 * ny + 0.83 * nz);
    double shade = 0.35 + 0.75 * lambert;
    // Grain along the log, knots here and there.
    const double grain = fbm(along * 2.5, inner * 3 + k * 7.3, 4, seed + 1);
    const double streak = fbm(along * 0.6, inner * 18 + k * 5.1, 3, seed + 2);
    shade *= 0.86 + 0.18 * grain + 0.12 * (streak - 0.5);
    // The cell is looked up at a fixed height for each log, so a knot depends on the log and not
    // on the height within it. Only cells with an id below 0.35 bear one. Multiplying dy by 6
    // flattens the knot to a streak nearly seven times as long as it is high.
    const Cell knot = cellular(along * 1.4, k * 1.0 + 0.5, seed + 3, 0.6);
    if (knot.id < 0.35) {
        const double dy = (inner - 0.5) * diameter * 1.4;
        const double d = std::hypot((along * 1.4 - knot.centre.x()) * 0.9, dy * 6);
        if (d < 0.09) {
            const double ring = 0.5 + 0.5 * std::sin(d * 160);
            shade *= 0.55 + 0.3 * ring + 0.2 * smoothstep(0.05, 0.09, d);
        }
    }
    // Cracks along the log (checking).
    const double crack = std::abs(fbm(along * 0.9, inner * 5 + k, 3, seed + 4) - 0.5);
    if (crack < 0.012 && inner > 0.25 && inner < 0.75)
        shade *= 0.6;
    return base * shade;
}

Vec3 fieldStone(double X, double Y, double scale, std::uint32_t seed, Vec3 tint)
{
    // Dividing X by the larger step makes the stones 1.45 times as wide as they are high.
    const double sx = X / (scale * 1.45), sy = Y / scale;
    const Cell c = cellular(sx, sy, seed, 0.85);
    // The two distances become equal midway between neighbouring stones, so a small difference
    // marks the joint, whatever shape the stones have.
    const double edge = c.d2 - c.d1;
    const double mortarW = 0.07;
    const double n = fbm(X * 40, Y * 40, 3, seed + 7);
    if (edge < mortarW) {
        const double depth = edge / mortarW;
        return hex("#7d766b") * (0.42 + 0.25 * depth + 0.2 * n) * tint;
    }
    // Each stone its own colour, bulging: lit from the upper left, shaded at its rim.
    const double id = c.id;
    // `id` picks one of four colour pairs, and a hash of it picks the place between that pair's
    // two colours. Scaling by 1e6 first keeps fractional ids from all truncating to the same
    // integer.
    const double h = hash2(int(id * 1e6), 1, seed);
    Vec3 base = id < 0.4 ? mix(hex("#9a9184"), hex("#b0a693"), h)
              : id < 0.7 ? mix(hex("#8a7a66"), hex("#a48f74"), h)
              : id < 0.9 ? mix(hex("#7f7b74"), hex("#96928a"), h)
                         : mix(hex("#a08a6a"), hex("#b89f78"), h);
    const double dx = sx - c.centre.x(), dy = sy - c.centre.y();
    const double bulge = smoothstep(mortarW, mortarW + 0.3, edge);
    // dx and dy are negative up and to the left of the centre, so those sides gain light, with
    // height counting twice as much. On a full bulge, -0.2 for both gives 1 + 0.45 * 0.3 = 1.135.
    const double light = 0.78 + 0.22 * bulge - 0.45 * (dx * 0.5 + dy) * (0.4 + 0.6 * bulge);
    const double rim = 0.55 + 0.45 * smoothstep(mortarW, mortarW + 0.12, edge);
    const double speck = fbm(X * 120, Y * 120, 2, seed + 13);
    const double blotch = fbm(X * 9, Y * 9, 3, seed + 17);
    const double lichen = smoothstep(0.62, 0.75, fbm(X * 14, Y * 14, 3, seed + 19));
    Vec3 stone = base * tint * (light * rim * (0.8 + 0.22 * speck + 0.2 * (blotch - 0.5)));
    return mix(stone, stone * Vec3(0.92, 0.95, 0.85), lichen * 0.5);
}

Vec3 brick(double X, double Y, double brickW, double brickH, std::uint32_t seed, Vec3 base)
{
    const double row = std::floor(Y / brickH);
    // Odd rows shift by half a brick to make the bond. For bricks of 0.2 x 0.07, the point (0.15,
    // 0.1) is in row 1, and the shift puts it in column 1 at u = 0.25.
    const double offset = (int(row) & 1) ? brickW * 0.5 : 0;
    const double col = std::floor((X + offset) / brickW);
    const double u = (X + offset) / brickW - col, v = Y / brickH - row;
    // u and v are fractions of different lengths, so mu is scaled by the brick's proportions. That
    // makes upright joints 0.077 of a brick height and level ones 0.09, whatever the shape. Mortar
    // lies only on the left and top edges; the next brick supplies the other two sides.
    const double mu = 0.035 * brickH / brickW * 2.2, mv = 0.09;
    const double n = fbm(X * 60 / brickW, Y * 60 / brickW, 2, seed + 3);
    if (u < mu || v < mv)
        return hex("#b9ab98") * (0.62 + 0.3 * n);
    const double h = hash2(int(col), int(row), seed);
    Vec3 c = base * (0.78 + 0.32 * h);
    c = mix(c, hex("#5e2c1f"), 0.25 * hash2(int(col), int(row), seed + 1));
    const double speck = fbm(X * 90 / brickW, Y * 90 / brickW, 3, seed + 5);
    const double bevel = smoothstep(mv, mv + 0.12, v) * (0.85 + 0.15 * smoothstep(mu, mu + 0.05, u));
    const double top = 1 + 0.12 * (1 - smoothstep(mv, mv + 0.25, v));
    return c * ((0.82 + 0.3 * speck) * (0.75 + 0.25 * bevel) * top);
}

Vec3 planks(double across, double along, double width, std::uint32_t seed, Vec3 base)
{
    const double p = across / width;
    const int i = int(std::floor(p));
    const double u = p - i;
    const double len = 3.2;
    // Each board slides along by its own amount, so that the end joints of neighbouring boards do
    // not line up.
    const double shift = hash2(i, 0, seed) * len;
    const double q = (along + shift) / len;
    const int j = int(std::floor(q));
    const double w = q - j;
    Vec3 c = base * (0.8 + 0.32 * hash2(i, j, seed + 1));
    c = mix(c, hex("#6b4426"), 0.2 * hash2(i, j, seed + 2));
    // The board and piece numbers enter both the coordinates and the seed, so grain breaks at
    // every joint instead of running on into the next piece. Multiplying u by the width keeps the
    // grain the same size on narrow and wide boards.
    c = woodGrain(along * 1.2 + j * 3.7, u * width * 2.5 + i * 0.7, seed + std::uint32_t(i * 31 + j), c);
    if (u < 0.04 || u > 0.97)
        c = c * 0.45;
    if (w < 0.004)
        c = c * 0.5;
    return c;
}

// Broad noise gives slow patches and fine noise a weaker speckle; both change only the brightness,
// so the base keeps its hue.
Vec3 plaster(double x, double y, std::uint32_t seed, Vec3 base)
{
    const double broad = fbm(x * 2.0, y * 2.0, 4, seed);
    const double fine = fbm(x * 45, y * 45, 2, seed + 1);
    return base * (0.93 + 0.1 * broad + 0.05 * (fine - 0.5));
}

Vec3 wicker(double u, double v, std::uint32_t seed)
{
    const double stake = 16, row = 9;
    const int r = int(std::floor(v / row));
    const int s = int(std::floor(u / stake));
    const double fu = u / stake - s, fv = v / row - r;
    // Row and stake parity make a checkerboard, so the cane passes in front at one stake and
    // behind at the next. At v = 10, in row 1, u = 20 is in front and u = 4 is behind.
    const bool front = ((r + s) & 1) == 0;
    const double n = fbm(u * 0.3, v * 0.3, 2, seed);
    Vec3 cane = mix(hex("#c39558"), hex("#a87a42"), n);
    // The weaver bulges over a stake and dives behind the next one.
    const double across = std::sin(fv * M_PI);
    double shade;
    if (front) {
        shade = 0.55 + 0.55 * across * (0.8 + 0.2 * std::sin(fu * M_PI));
    } else {
        // The cosine is positive only within about 0.23 of the cell's middle, so the brighter
        // stake fills a little under half of the cell's width.
        const double stakeShape = std::max(0.0, std::cos((fu - 0.5) * M_PI * 2.2));
        shade = 0.35 + 0.35 * across + 0.35 * stakeShape * across;
    }
    const double fibre = fbm(u * 0.8, v * 4, 2, seed + 3);
    return cane * (shade * (0.85 + 0.25 * fibre));
}

QImage logSprite(int w, int h, std::uint32_t seed, bool birch)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Share of the picture's width given to the visible cut end. It is both the centre and the
    // horizontal radius of the end's ellipse, so the ellipse starts at the left border and its
    // right half is replaced by bark.
    const double endW = 0.045;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const double top = 0.07 + 0.035 * (fbm(u * 5, 1.3, 3, seed) - 0.5) + 0.02 * std::sin(u * 9 + seed);
            const double bottom = 0.93 + 0.035 * (fbm(u * 5, 7.7, 3, seed) - 0.5);
            // Rounded ends: the cut end on the left shows as an ellipse.
            const double left = endW, right = 0.985 - 0.02 * fbm(v * 6, 3.3, 2, seed);
            const double mid = (top + bottom) * 0.5, half = (bottom - top) * 0.5;
            const double t = (v - mid) / half;  // -1 top .. 1 bottom
            // half * h is the log's half height in pixels, so this skips pixels more than one
            // pixel outside the outline.
            if (std::abs(t) > 1.0 + 1.0 / (half * h))
                continue;
            // Turns the distance from the outline, in pixels, into coverage: half on the outline
            // itself, full half a pixel inside, nothing half a pixel outside. This smooths the
            // edge.
            const double edgeAlpha = clamp01((1 - std::abs(t)) * half * h + 0.5);
            const double endDx = (u - left) / endW;
            const double endEll = endDx * endDx + t * t;
            double alpha = edgeAlpha;
            Vec3 c;
            if (u < left) {
                // Cut end: rings, radial cracks, a bark rim.
                if (endEll > 1.0)
                    continue;
                alpha *= clamp01((1 - std::sqrt(endEll)) * endW * w + 0.5);
                const double r = std::sqrt(endEll);
                const double ang = std::atan2(t, endDx);
                const double rings = 0.5 + 0.5 * std::sin(r * 38 + fbm(ang * 2, r * 3, 2, seed) * 4);
                c = mix(hex(birch ? "#d9c39a" : "#c9a46c"), hex(birch ? "#b59a6e" : "#9b7444"), rings * 0.6);
                c = c * (0.75 + 0.3 * (1 - r));
                if (std::abs(fbm(ang * 3, 2.0, 2, seed + 9) - 0.5) < 0.02 && r > 0.3)
                    c = c * 0.55;
                if (r > 0.86)
                    c = hex(birch ? "#e8e2d6" : "#4a3726") * 0.8;
            } else {
                // The far end fades out over 0.012 of the width instead of stopping hard; 0.006
                // past `right` leaves half the alpha.
                if (u > right)
                    alpha *= clamp01((right + 0.012 - u) / 0.012);
                if (alpha <= 0)
                    continue;
                const double ny = t;
                const double nz = std::sqrt(std::max(0.0, 1 - ny * ny));
                const double lambert = std::max(0.0, -0.55 * ny + 0.83 * nz);
                const double shade = 0.28 + 0.85 * lambert;
                // Measuring in diameters keeps the bark marks the same shape on long and short
                // logs: in a 400 x 80 picture, u = 0.5 is 2.5 diameters along.
                const double along = u * w / h;  // log lengths in log diameters
                if (birch) {
                    Vec3 bark = hex("#e6e0d2") * (0.9 + 0.1 * fbm(along * 3, t * 4, 3, seed));
                    // Dark lenticels across the trunk and black patches.
                    const double len = fbm(along * 14, t * 1.2, 2, seed + 3);
                    if (len > 0.68)
                        bark = mix(bark, hex("#3b3530"), smoothstep(0.68, 0.76, len));
                    const double patch = fbm(along * 2.5, t * 1.5, 3, seed + 5);
                    if (patch > 0.66)
                        bark = mix(bark, hex("#2f2a26"), smoothstep(0.66, 0.72, patch));
                    c = bark * shade;
                } else {
                    // Furrowed bark running along the log.
                    const double furrow = std::abs(fbm(along * 1.2, t * 5.5, 4, seed + 1) - 0.5) * 2;
                    const double plate = smoothstep(0.05, 0.35, furrow);
                    Vec3 bark = mix(hex("#2a1e15"), mix(hex("#5e4632"), hex("#6e5741"), fbm(along * 3, t * 3, 2, seed + 2)), plate);
                    c = bark * (shade * (0.8 + 0.35 * plate));
                }
                // The far end darkens where it turns away.
                c = c * (0.75 + 0.25 * smoothstep(1.0, 0.9, u));
            }
            // The image is premultiplied, so the colour must be multiplied by its alpha before it
            // is stored. Skipped pixels keep the transparent fill.
            row[x] = qPremultiply(toColor(c, alpha).rgba());
        }
    }
    return image;
}

// Shades a disc in polar coordinates about its centre: the outer 16% of the radius is bark and the
// rest is ringed wood. The dy terms make the upper side lighter.
void paintLogEnd(Canvas& c, QPointF centre, double radius, std::uint32_t seed, bool birch)
{
    c.fill(ellipsePath(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius)), [&](double x, double y) {
        const double dx = (x - centre.x()) / radius, dy = (y - centre.y()) / radius;
        const double r = std::hypot(dx, dy);
        const double ang = std::atan2(dy, dx);
        if (r > 0.84) {
            const Vec3 bark = birch ? hex("#ddd6c8") : hex("#4a3624");
            return bark * (0.6 + 0.3 * fbm(ang * 4, r * 8, 2, seed) - 0.25 * dy);
        }
        const double rings = 0.5 + 0.5 * std::sin(r * 30 + fbm(ang * 2, r * 3, 2, seed) * 5);
        Vec3 wood = mix(hex("#d2ae77"), hex("#a57d4b"), rings * 0.55);
        wood = wood * (0.8 + 0.25 * (1 - r) - 0.15 * dy);
        // The noise depends on the angle alone, so each crack runs straight out from the centre;
        // the heart, within a quarter of the radius, is left whole.
        if (std::abs(fbm(ang * 2.5, 1.0, 2, seed + 3) - 0.5) < 0.025 && r > 0.25)
            wood = wood * 0.5;
        return wood;
    });
}

void paintSplitEnd(Canvas& c, QPointF centre, double radius, double from, double to, std::uint32_t seed, bool birch)
{
    // The wedge's apex is the heart of the log; its piece sits round the wedge's middle.
    const double mid = (from + to) / 2;
    // The apex is moved back so that `centre` falls inside the piece instead of on its point. For
    // angles 0 to pi/2 and a radius of 20, it lies about 6.4 left of and 6.4 above the centre.
    const QPointF apex = centre - QPointF(std::cos(mid), std::sin(mid)) * radius * 0.45;
    QPainterPath wedge;
    wedge.moveTo(apex);
    const QRectF disc(apex.x() - radius, apex.y() - radius, 2 * radius, 2 * radius);
    // arcTo takes degrees that grow anticlockwise, while the angles here grow clockwise because y
    // points down, hence the minus signs. It also draws the line from the apex to the start of the
    // arc, which is the first split face; closing the path makes the second.
    wedge.arcTo(disc, -from * 180 / M_PI, -(to - from) * 180 / M_PI);
    wedge.closeSubpath();
    c.fill(wedge, [&](double x, double y) {
        const double dx = (x - apex.x()) / radius, dy = (y - apex.y()) / radius;
        const double r = std::hypot(dx, dy);
        const double ang = std::atan2(dy, dx);
        if (r > 0.9) {
            const Vec3 bark = birch ? hex("#ddd6c8") : hex("#4a3624");
            return bark * (0.6 + 0.3 * fbm(ang * 4, r * 8, 2, seed) - 0.2 * dy);
        }
        const double rings = 0.5 + 0.5 * std::sin(r * 26 + fbm(ang * 2, r * 3, 2, seed) * 4);
        Vec3 wood = mix(hex("#d8b682"), hex("#a87f4c"), rings * 0.5);
        // The split faces are rough and catch less light than the sawn end.
        const double edge = std::min(std::abs(std::remainder(ang - from, 2 * M_PI)), std::abs(std::remainder(to - ang, 2 * M_PI))) * r;
        wood = wood * (0.82 + 0.2 * (1 - r) - 0.12 * dy) * (0.75 + 0.25 * smoothstep(0.0, 0.08, edge));
        return wood * (0.92 + 0.12 * fbm(x / 3, y / 3, 2, seed + 5));
    });
}
