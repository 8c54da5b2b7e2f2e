#include "Kit.h"

namespace sceneart {

Canvas::Canvas(bool pixelArt, std::uint32_t seed)
    : image(pixelArt ? QSize(artW, artH) : QSize(paintW, paintH), QImage::Format_RGB32), pixel(pixelArt),
      w(pixelArt ? artW : 1), h(pixelArt ? artH : 1), rnd(seed)
{
    image.fill(Qt::black);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing, !pixel);
    p.setPen(Qt::NoPen);
    if (!pixel)
        p.scale(paintW, paintH);
}

void Canvas::vgrad(const QRectF& r, const QColor& top, const QColor& bottom)
{
    if (pixel) {
        const int y0 = int(r.top()), y1 = int(r.bottom());
        for (int y = y0; y < y1; ++y) {
            const double k = (y - y0) / std::max(1.0, double(y1 - y0 - 1));
            // Six bands, dithered at their seams.
            const double band = std::floor(k * 6) / 6;
            for (int x = int(r.left()); x < int(r.right()); ++x) {
                const bool next = ((x + y) & 1) && (k * 6 - std::floor(k * 6)) > 0.5;
                p.fillRect(QRect(x, y, 1, 1), mix(top, bottom, std::min(1.0, band + (next ? 1.0 / 6 : 0))));
            }
        }
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void Canvas::gradient(const QRectF& r, double y0, double y1, std::initializer_list<std::pair<double, QColor>> stops)
{
    QLinearGradient g(QPointF(0, y0), QPointF(0, y1));
    for (const auto& [at, col] : stops)
        g.setColorAt(at, col);
    p.fillRect(r, g);
}

void Canvas::gradientShape(const QPolygonF& outline, double y0, double y1,
                           std::initializer_list<std::pair<double, QColor>> stops)
{
    QLinearGradient g(QPointF(0, y0), QPointF(0, y1));
    for (const auto& [at, col] : stops)
        g.setColorAt(at, col);
    QPainterPath shape;
    shape.addPolygon(outline);
    p.fillPath(shape, g);
}

void Canvas::rect(double x0, double y0, double x1, double y1, const QColor& col)
{
    p.fillRect(QRectF(x0, y0, x1 - x0, y1 - y0), col);
}

void Canvas::poly(const std::vector<Vec2>& pts, const QColor& col)
{
    QPolygonF q;
    for (const Vec2& v : pts)
        q << QPointF(v.x, v.y);
    p.setBrush(col);
    p.drawPolygon(q, Qt::WindingFill);
    p.setBrush(Qt::NoBrush);
}

void Canvas::ellipse(double cx, double cy, double rx, double ry, const QColor& col)
{
    p.setBrush(col);
    p.drawEllipse(QPointF(cx, cy), rx, ry);
    p.setBrush(Qt::NoBrush);
}

int Canvas::bayer(int x, int y)
{
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return m[y & 3][x & 3];
}

void Canvas::glow(double cx, double cy, double r, const QColor& col, double strength)
{
    if (pixel) {
        const int x0 = int(std::floor(cx - r)), x1 = int(std::ceil(cx + r));
        const int y0 = int(std::floor(cy - r)), y1 = int(std::ceil(cy + r));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
                if (d >= 1)
                    continue;
                const double f = (1 - d) * (1 - d) * 4;
                const int step = std::min(4, int(f + bayer(x, y) / 16.0));
                if (step <= 0)
                    continue;
                QColor k = col;
                k.setAlphaF(std::min(1.0, strength * step / 4 * 1.2));
                p.fillRect(QRect(x, y, 1, 1), k);
            }
        return;
    }
    QRadialGradient g(QPointF(0, 0), 1);
    for (int i = 0; i <= 8; ++i) {
        QColor k = col;
        const double t = i / 8.0;
        k.setAlphaF(strength * std::pow(1 - t, 2.2));
        g.setColorAt(t, k);
    }
    p.save();
    p.translate(cx, cy);
    p.scale(r * 9.0 / 16, r);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 1, 1);
    p.restore();
    p.setBrush(Qt::NoBrush);
}

void Canvas::bulbs(const std::vector<Vec3>& list, const QColor& col, double size)
{
    for (const Vec3& b : list) {
        const double x = b.x * w, y = b.y * h;
        glow(x, y, size * 3 * (pixel ? 1 : 1.0 / 180), col, 0.35);
        if (pixel)
            rect(std::floor(x), std::floor(y), std::floor(x) + 1, std::floor(y) + 1, col.lighter(130));
        else
            ellipse(x, y, size / 320, size / 180, col.lighter(130));
    }
}

void Canvas::bulbsArt(const std::vector<std::pair<float, float>>& list, const QColor& col)
{
    for (const auto& [x, y] : list) {
        glow(x, y, 3, col, 0.3);
        rect(std::floor(x), std::floor(y), std::floor(x) + 1, std::floor(y) + 1, col);
    }
}

void Canvas::through(const LofiMask& mask, const std::function<void(Canvas&)>& draw)
{
    Canvas layer(pixel, std::uint32_t(rnd.unit() * 1e9) + 7);
    draw(layer);
    layer.p.end();
    QImage alpha(image.size(), QImage::Format_Grayscale8);
    alpha.fill(0);
    {
        QPainter m(&alpha);
        m.setRenderHint(QPainter::Antialiasing, !pixel);
        mask.fill(m, alpha.width(), alpha.height(), true);
    }
    QImage src = layer.image.convertToFormat(QImage::Format_ARGB32);
    src.setAlphaChannel(alpha);
    p.save();
    p.resetTransform();
    p.drawImage(0, 0, src);
    p.restore();
}

void Canvas::nightOutside(const QColor& skyTop, const QColor& skyLow, bool rain, bool snow, double horizon)
{
    vgrad(QRectF(0, 0, w, h), skyTop, skyLow);
    for (int i = 0; i < (pixel ? 40 : 160); ++i) {
        const double sx = rnd.unit() * w, sy = rnd.unit() * horizon * 0.6 * h;
        QColor k(230, 232, 255);
        k.setAlphaF(rnd.range(0.3, 0.9));
        rect(sx, sy, sx + (pixel ? 1 : 0.0012), sy + (pixel ? 1 : 0.002), k);
    }
    // The city's glow low on the sky.
    glow(0.5 * w, horizon * h, 0.6 * h, c(255, 150, 120), 0.18);
    const QColor win[] = {c(255, 205, 130), c(255, 180, 100), c(250, 230, 170), c(170, 200, 255)};
    for (int layer = 0; layer < 2; ++layer) {
        const QColor bld = layer == 0 ? mix(skyLow, skyTop, 0.55) : mix(skyTop, c(0, 0, 0), 0.5);
        const double lit = layer == 0 ? 0.12 : 0.22, rise = layer == 0 ? 0.08 : 0.0;
        double x = layer == 0 ? -rnd.range(0, 0.03) * w : 0;
        while (x < w) {
            const double bw = rnd.range(0.03, 0.08) * w, top = (horizon - rise - rnd.range(0.05, 0.22)) * h;
            rect(x, top, x + bw, h, bld);
            rect(x, top, x + bw, top + (pixel ? 1 : 0.003), bld.lighter(125));  // the lit parapet
            const double clutter = rnd.unit();
            if (clutter < 0.3)  // a water tank
                rect(x + bw * 0.2, top - 0.025 * h, x + bw * 0.45, top, bld);
            else if (clutter < 0.55)  // an aerial
                rect(x + bw * 0.7, top - 0.05 * h, x + bw * 0.7 + (pixel ? 1 : 0.0015), top, bld);
            if (layer == 1)
                for (double wy = top + 0.02 * h; wy < h; wy += 0.035 * h)
                    for (double wx = x + 0.008 * w; wx < x + bw - 0.01 * w; wx += 0.015 * w)
                        if (rnd.unit() < lit) {
                            QColor k = win[int(rnd.unit() * 4) & 3];
                            if (rnd.unit() < 0.3)
                                k = mix(k, bld, 0.5);
                            rect(wx, wy, wx + 0.006 * w, wy + 0.012 * h, k);
                        }
            if (layer == 0)
                for (double wy = top + 0.03 * h; wy < h; wy += 0.05 * h)
                    for (double wx = x + 0.01 * w; wx < x + bw - 0.01 * w; wx += 0.02 * w)
                        if (rnd.unit() < lit)
                            rect(wx, wy, wx + (pixel ? 1 : 0.003), wy + (pixel ? 1 : 0.005), mix(win[0], bld, 0.45));
            x += bw + rnd.range(0, 0.01) * w;
        }
        if (layer == 0) {  // haze between the far and the near blocks
            QColor haze = skyLow;
            haze.setAlphaF(0.35);
            rect(0, (horizon - 0.1) * h, w, h, haze);
        }
    }
    weather(rain, snow);
}

void Canvas::weather(bool rain, bool snow)
{
    if (rain || snow) {
        QColor k = rain ? c(150, 175, 210) : c(235, 240, 250);
        k.setAlphaF(rain ? 0.35 : 0.8);
        for (int i = 0; i < 400; ++i) {
            const double rx = rnd.unit() * w, ry = rnd.unit() * h;
            if (rain)
                rect(rx, ry, rx + (pixel ? 1 : 0.0006), ry + (pixel ? 3 : 0.02), k);
            else
                rect(rx, ry, rx + (pixel ? 1 : 0.002), ry + (pixel ? 1 : 0.0035), k);
        }
    }
}

void Canvas::water(const QRectF& r, const QColor& deep, const QColor& light)
{
    rect(r.left(), r.top(), r.right(), r.bottom(), deep);
    for (int i = 0; i < (pixel ? 220 : 1500); ++i) {
        const double x = r.left() + rnd.unit() * r.width(), y = r.top() + rnd.unit() * r.height();
        const double len = (pixel ? rnd.range(2, 7) : rnd.range(0.004, 0.02));
        QColor k = light;
        k.setAlphaF(rnd.range(0.25, 0.7));
        rect(x, y, x + len, y + (pixel ? 1 : 0.002), k);
    }
}

void Canvas::wetGround(const QRectF& r, const QColor& base, const QColor& shine)
{
    rect(r.left(), r.top(), r.right(), r.bottom(), base);
    for (int i = 0; i < (pixel ? 300 : 3000); ++i) {
        const double x = r.left() + rnd.unit() * r.width(), y = r.top() + rnd.unit() * r.height();
        QColor k = rnd.unit() < 0.3 ? shine : base.darker(int(rnd.range(105, 140)));
        k.setAlphaF(0.6);
        rect(x, y, x + (pixel ? 1 : rnd.range(0.001, 0.006)), y + (pixel ? 1 : rnd.range(0.002, 0.02)), k);
    }
}

void Canvas::room(const QColor& wall, const QColor& floor, double floorY)
{
    const double fy = floorY * h;
    vgrad(QRectF(0, 0, w, fy), wall.darker(125), wall.lighter(108));
    vgrad(QRectF(0, fy, w, h - fy), floor.lighter(112), floor.darker(170));
    QColor stripe = wall.darker(112);
    stripe.setAlphaF(pixel ? 0.45 : 0.25);
    const double pitch = pixel ? 10 : 0.022;
    for (double x = 0; x < w; x += pitch)
        rect(x, 0, x + (pixel ? 1 : 0.004), fy, stripe);
    // Speckle, so the wall reads as a surface and not a fill.
    for (int i = 0; i < (pixel ? 260 : 4000); ++i) {
        const double x = rnd.unit() * w, y = rnd.unit() * fy;
        QColor k = rnd.unit() < 0.5 ? wall.darker(118) : wall.lighter(110);
        k.setAlphaF(pixel ? 0.3 : 0.18);
        rect(x, y, x + (pixel ? 1 : 0.0025), y + (pixel ? 1 : 0.004), k);
    }
    // Dark under the ceiling, in dithered steps on the grid.
    if (pixel) {
        for (int y = 0; y < int(fy * 0.3); ++y)
            for (int x = 0; x < artW; ++x) {
                const double k = 1 - y / (fy * 0.3);
                if (k * 16 > bayer(x, y) + 4) {
                    QColor d(0, 0, 0);
                    d.setAlphaF(0.12);
                    p.fillRect(QRect(x, y, 1, 1), d);
                }
            }
    } else {
        QLinearGradient g(QPointF(0, 0), QPointF(0, fy * 0.35));
        g.setColorAt(0, QColor(0, 0, 0, 70));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, 0, w, fy * 0.35), g);
    }
    // The boards: seams closer together near the wall, joints staggered.
    const QColor seam = floor.darker(150);
    double prev = fy;
    for (int i = 1; i <= 9; ++i) {
        const double t = double(i) / 9, y = fy + (h - fy) * t * t;
        const double lw = pixel ? 1 : 0.002;
        rect(0, y, w, y + lw, seam);
        for (double x = rnd.range(0, 0.2) * w; x < w; x += rnd.range(0.18, 0.3) * w)
            rect(x, prev, x + (pixel ? 1 : 0.0015), y, seam);
        prev = y;
    }
    // The skirting board and the shadow it throws on the floor.
    const double sk = pixel ? 3 : 0.018;
    rect(0, fy - sk, w, fy, wall.darker(170));
    rect(0, fy - sk, w, fy - sk + (pixel ? 1 : 0.003), wall.darker(130));
    QColor shade(0, 0, 0);
    shade.setAlphaF(0.25);
    rect(0, fy, w, fy + (pixel ? 1 : 0.008), shade);
}

void Canvas::tileFloor(double floorY, const QColor& a, const QColor& b)
{
    const double fy = floorY * h;
    double prev = fy;
    for (int i = 1; i <= 8; ++i) {
        const double t = double(i) / 8, y = fy + (h - fy) * t * t;
        for (int x = 0; x < artW; ++x)
            for (int yy = int(prev); yy < int(y); ++yy) {
                const double spread = 1 + 2.5 * (yy - fy) / (h - fy);
                const int col = int(std::floor((x - 160) / (16 * spread)));
                p.fillRect(QRect(x, yy, 1, 1), ((col + i) & 1) ? a : b);
            }
        prev = y;
    }
    QColor shade(0, 0, 0);
    shade.setAlphaF(0.25);
    rect(0, fy, w, fy + 1, shade);
}

void Canvas::frames(const std::vector<ARect>& list, const QColor& col)
{
    for (const ARect& r : list) {
        rect(r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y0, col);
        rect(r.x0 - 2, r.y1, r.x1 + 2, r.y1 + 3, col.darker(120));
        rect(r.x0 - 2, r.y0, r.x0, r.y1, col);
        rect(r.x1, r.y0, r.x1 + 2, r.y1, col);
    }
}

void Canvas::boxes(const std::vector<ARect>& list, const QColor& col)
{
    for (const ARect& r : list)
        rect(r.x0, r.y0, r.x1, r.y1, col);
}

void Canvas::parts(const std::vector<ArtPart>& list)
{
    for (const ArtPart& part : list)
        for (int y = 0; y < ArtGrid::height; ++y)
            for (int x = 0; x < ArtGrid::width; ++x)
                if (part.cells.at(x, y))
                    p.fillRect(QRect(x, y, 1, 1), part.colour);
}

void Canvas::polyline(const std::vector<Vec2>& pts, const QColor& col, double px)
{
    QPolygonF q;
    for (const Vec2& v : pts)
        q << QPointF(v.x * w, v.y * h);
    QPen pen(col, px);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawPolyline(q);
    p.setPen(Qt::NoPen);
}

void Canvas::cup(double x, double y, const QColor& col)
{
    rect(x - 3, y - 4, x + 3, y, col);
    rect(x + 3, y - 3, x + 5, y - 1, col.darker(130));
}

void Canvas::neon(const std::vector<Sign>& signs)
{
    for (const Sign& g : signs) {
        const QColor col = QColor::fromRgbF(g.col.x, g.col.y, g.col.z);
        glow((g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2, std::max(g.x1 - g.x0, g.y1 - g.y0) * 0.8, col, 0.35);
        rect(g.x0, g.y0, g.x1, g.y1, col.darker(300));
        rect(g.x0 + 1, g.y0 + 1, g.x1 - 1, g.y1 - 1, col);
        for (double y = g.y0 + 2; y < g.y1 - 2; y += 3)
            rect(g.x0 + 2, y, g.x1 - 2, y + 1, col.lighter(140));
    }
}

void Canvas::frameOutside(const std::vector<std::pair<float, float>>& outline, const std::vector<FrameStroke>& strokes)
{
    QPolygonF glass;
    for (const auto& v : outline)
        glass << QPointF(v.first, v.second);
    QImage ring(artW, artH, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    QPainter rp(&ring);
    for (const FrameStroke& s : strokes) {
        rp.setPen(QPen(s.col, s.width));
        rp.drawPolygon(s.drop ? glass.translated(0, s.drop) : glass);
    }
    rp.setPen(Qt::NoPen);
    rp.setCompositionMode(QPainter::CompositionMode_Clear);
    rp.setBrush(Qt::black);
    rp.drawPolygon(glass);
    rp.end();
    p.drawImage(0, 0, ring);
}

void Canvas::clockFace(double cx, double cy, double r)
{
    ellipse(cx, cy, r + 1, r + 1, c(40, 40, 40));
    ellipse(cx, cy, r, r, c(245, 243, 235));
    for (int i = 0; i < 12; ++i) {
        const double a = i * 3.14159265358979 / 6;
        const double x = std::floor(cx + (r - 1.2) * std::cos(a)), y = std::floor(cy + (r - 1.2) * std::sin(a));
        rect(x, y, x + 1, y + 1, c(60, 60, 60));
    }
    rect(std::floor(cx) - 1, std::floor(cy), std::floor(cx) + 2, std::floor(cy) + 1, c(40, 40, 40));
    rect(std::floor(cx), std::floor(cy) - 4, std::floor(cx) + 1, std::floor(cy) + 1, c(40, 40, 40));
}

void outsideThrough(Canvas& k, const LofiMask& m, const QColor& top, const QColor& low, bool rain, bool snow,
                    double horizon)
{
    k.through(m, [&](Canvas& o) { o.nightOutside(top, low, rain, snow, horizon); });
}

void wire(Canvas& k, const std::vector<Vec2>& points, double px, const QColor& col)
{
    QPen pen(col);
    pen.setCosmetic(true);
    pen.setWidthF(px);
    pen.setCapStyle(Qt::RoundCap);
    k.p.setPen(pen);
    for (std::size_t i = 1; i < points.size(); ++i)
        k.p.drawLine(QPointF(points[i - 1].x, points[i - 1].y), QPointF(points[i].x, points[i].y));
    k.p.setPen(Qt::NoPen);
}

} // namespace sceneart
