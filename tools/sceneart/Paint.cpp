#include "Paint.h"
#include "Traced.h"

#include "lofi/LofiData.h"
#include "scenes/ApartmentScene.h"
#include "scenes/AtticScene.h"
#include "scenes/AuroraScene.h"
#include "scenes/BusScene.h"
#include "scenes/CrossingScene.h"
#include "scenes/CamperScene.h"
#include "scenes/DinerScene.h"
#include "scenes/GreenhouseScene.h"
#include "scenes/KitchenScene.h"
#include "scenes/LaundromatScene.h"
#include "scenes/LibraryScene.h"
#include "scenes/LighthouseScene.h"
#include "scenes/LofiCatalog.h"
#include "scenes/MarketScene.h"
#include "scenes/RamenScene.h"
#include "scenes/RecordsScene.h"
#include "scenes/RooftopScene.h"
#include "scenes/SakuraScene.h"
#include "scenes/SnowStreetScene.h"
#include "scenes/StationScene.h"
#include "scenes/StoreScene.h"
#include "scenes/StreetScene.h"
#include "scenes/StudyScene.h"
#include "scenes/TrainScene.h"
#include "scenes/VerandaScene.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <map>

namespace {

// A fixed random stream per scene, so that a painting comes out the same every time.
class Seeded {
public:
    explicit Seeded(std::uint32_t seed) : s_(seed ? seed : 1) {}
    double unit()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return (s_ & 0xFFFFFF) / double(0x1000000);
    }
    double range(double a, double b) { return a + (b - a) * unit(); }

private:
    std::uint32_t s_;
};

QColor c(int r, int g, int b) { return QColor(r, g, b); }

QColor mix(const QColor& a, const QColor& b, double k)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                            a.blueF() + (b.blueF() - a.blueF()) * k);
}

// The drawing surface of one scene: the painter works in the scene's own units
// (fractions of the picture for painted scenes, art pixels for pixel scenes).
struct Canvas {
    QImage image;
    QPainter p;
    bool pixel;
    double w, h;  // the units' extent: 1 x 1 or 320 x 180
    Seeded rnd;

    Canvas(bool pixelArt, std::uint32_t seed)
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

    // A vertical gradient over a rectangle, in bands on the art grid.
    void vgrad(const QRectF& r, const QColor& top, const QColor& bottom)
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
    void rect(double x0, double y0, double x1, double y1, const QColor& col)
    {
        p.fillRect(QRectF(x0, y0, x1 - x0, y1 - y0), col);
    }
    void poly(const std::vector<Vec2>& pts, const QColor& col)
    {
        QPolygonF q;
        for (const Vec2& v : pts)
            q << QPointF(v.x, v.y);
        p.setBrush(col);
        p.drawPolygon(q, Qt::WindingFill);
        p.setBrush(Qt::NoBrush);
    }
    void ellipse(double cx, double cy, double rx, double ry, const QColor& col)
    {
        p.setBrush(col);
        p.drawEllipse(QPointF(cx, cy), rx, ry);
        p.setBrush(Qt::NoBrush);
    }
    // A soft light: rings of falling strength (solid steps on the art grid).
    void glow(double cx, double cy, double r, const QColor& col, double strength = 0.5)
    {
        const int steps = pixel ? 3 : 12;
        for (int i = steps; i >= 1; --i) {
            QColor k = col;
            k.setAlphaF(strength / steps);
            const double rr = r * i / steps;
            p.setBrush(k);
            p.drawEllipse(QPointF(cx, cy), rr * (pixel ? 1 : 9.0 / 16), rr);
        }
        p.setBrush(Qt::NoBrush);
    }
    // Lights at fractions of the picture.
    void bulbs(const std::vector<Vec3>& list, const QColor& col, double size)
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
    void bulbsArt(const std::vector<std::pair<float, float>>& list, const QColor& col)
    {
        for (const auto& [x, y] : list) {
            glow(x, y, 3, col, 0.3);
            rect(std::floor(x), std::floor(y), std::floor(x) + 1, std::floor(y) + 1, col);
        }
    }
    // Paints through a mask: whatever `draw` paints lands only where the mask is white.
    void through(const LofiMask& mask, const std::function<void(Canvas&)>& draw)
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
    // Night outside: sky, a far skyline with lit windows, rain streaks.
    void nightOutside(const QColor& skyTop, const QColor& skyLow, bool rain, bool snow, double horizon)
    {
        vgrad(QRectF(0, 0, w, h), skyTop, skyLow);
        const QColor bld = mix(skyTop, c(0, 0, 0), 0.45);
        double x = 0;
        while (x < w) {
            const double bw = rnd.range(0.03, 0.08) * w, top = (horizon - rnd.range(0.05, 0.22)) * h;
            rect(x, top, x + bw, h, bld);
            for (double wy = top + 0.02 * h; wy < h; wy += 0.035 * h)
                for (double wx = x + 0.008 * w; wx < x + bw - 0.01 * w; wx += 0.015 * w)
                    if (rnd.unit() < 0.22)
                        rect(wx, wy, wx + 0.006 * w, wy + 0.012 * h, c(255, 205, 130));
            x += bw + rnd.range(0, 0.01) * w;
        }
        weather(rain, snow);
    }
    // Rain streaks or snowflakes over the whole canvas.
    void weather(bool rain, bool snow)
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
    // Water: horizontal dashes of light over a dark ground, the texture that moving strips show.
    void water(const QRectF& r, const QColor& deep, const QColor& light)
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
    // Wet stones or tarmac: a mottled ground with streaks of reflected light.
    void wetGround(const QRectF& r, const QColor& base, const QColor& shine)
    {
        rect(r.left(), r.top(), r.right(), r.bottom(), base);
        for (int i = 0; i < (pixel ? 300 : 3000); ++i) {
            const double x = r.left() + rnd.unit() * r.width(), y = r.top() + rnd.unit() * r.height();
            QColor k = rnd.unit() < 0.3 ? shine : base.darker(int(rnd.range(105, 140)));
            k.setAlphaF(0.6);
            rect(x, y, x + (pixel ? 1 : rnd.range(0.001, 0.006)), y + (pixel ? 1 : rnd.range(0.002, 0.02)), k);
        }
    }
    // A room's back wall and floor.
    void room(const QColor& wall, const QColor& floor, double floorY)
    {
        vgrad(QRectF(0, 0, w, floorY * h), wall.lighter(115), wall.darker(120));
        vgrad(QRectF(0, floorY * h, w, h - floorY * h), floor, floor.darker(160));
    }
    // Window frames round rectangles in art pixels.
    void frames(const std::vector<ARect>& list, const QColor& col)
    {
        for (const ARect& r : list) {
            rect(r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y0, col);
            rect(r.x0 - 2, r.y1, r.x1 + 2, r.y1 + 3, col.darker(120));
            rect(r.x0 - 2, r.y0, r.x0, r.y1, col);
            rect(r.x1, r.y0, r.x1 + 2, r.y1, col);
        }
    }
    void boxes(const std::vector<ARect>& list, const QColor& col)
    {
        for (const ARect& r : list)
            rect(r.x0, r.y0, r.x1, r.y1, col);
    }
    // Things drawn on the art grid, pixel by pixel.
    void parts(const std::vector<ArtPart>& list)
    {
        for (const ArtPart& part : list)
            for (int y = 0; y < ArtGrid::height; ++y)
                for (int x = 0; x < ArtGrid::width; ++x)
                    if (part.cells.at(x, y))
                        p.fillRect(QRect(x, y, 1, 1), part.colour);
    }
    // A line through points, `px` picture pixels wide.
    void polyline(const std::vector<Vec2>& pts, const QColor& col, double px)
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
    // Steam's cup or pot: a small vessel.
    void cup(double x, double y, const QColor& col)
    {
        rect(x - 3, y - 4, x + 3, y, col);
        rect(x + 3, y - 3, x + 5, y - 1, col.darker(130));
    }
    // Lit neon signs in art pixels, as the scripts' sign tables place them: a glow, a dark
    // backing and the lit tube inside.
    void neon(const std::vector<Sign>& signs)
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
    // A round wall clock with its hour marks, centre and radius in art pixels.
    void clockFace(double cx, double cy, double r)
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
};

using Painter = std::function<void(Canvas&, const LofiSpec&)>;

void outsideThrough(Canvas& k, const LofiMask& m, const QColor& top, const QColor& low, bool rain, bool snow, double horizon)
{
    k.through(m, [&](Canvas& o) { o.nightOutside(top, low, rain, snow, horizon); });
}

// A line through points, `px` picture pixels wide.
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

const std::map<QString, Painter>& painters()
{
    static const std::map<QString, Painter> table{
        {"street", [](Canvas& k, const LofiSpec& s) {
             k.nightOutside(c(20, 22, 48), c(70, 50, 90), false, false, 0.62);
             // Houses on both sides narrowing towards the far end.
             k.poly({{0, 0}, {0.42, 0.3}, {0.42, 0.76}, {0.2, 1}, {0, 1}}, c(34, 30, 44));
             k.poly({{1, 0}, {0.6, 0.3}, {0.6, 0.63}, {0.7, 0.62}, {0.8, 1}, {1, 1}}, c(40, 32, 46));
             k.through(s.masks[0], [](Canvas& o) { o.wetGround({0, 0, 1, 1}, c(38, 36, 52), c(200, 120, 170)); });
             const double signs[][7] = {{0.224, 0, 0.27, 0.14, 255, 120, 200}, {0.383, 0.335, 0.405, 0.42, 120, 240, 255},
                                        {0.518, 0.33, 0.546, 0.46, 120, 230, 255}, {0.715, 0.335, 0.74, 0.46, 255, 110, 200}};
             for (const auto& g : signs) {
                 const QColor col = c(int(g[4]), int(g[5]), int(g[6]));
                 k.glow((g[0] + g[2]) / 2, (g[1] + g[3]) / 2, (g[3] - g[1]) * 0.9, col, 0.35);
                 k.rect(g[0], g[1], g[2], g[3], col.darker(170));
                 k.rect(g[0] + 0.003, g[1] + 0.006, g[2] - 0.003, g[3] - 0.006, col);
             }
             const double lanterns[][6] = {{0.097, 0.36, 0.07, 255, 90, 80}, {0.77, 0.505, 0.035, 255, 140, 90},
                                           {0.462, 0.51, 0.022, 255, 170, 110}, {0.53, 0.54, 0.022, 255, 170, 110}};
             for (const auto& l : lanterns) {
                 const QColor col = c(int(l[3]), int(l[4]), int(l[5]));
                 k.glow(l[0], l[1], l[2] * 1.6 * 16 / 9, col, 0.3);
                 k.ellipse(l[0], l[1], l[2] * 0.35, l[2] * 0.55 * 16 / 9, col);
             }
         }},
        {"rooftop", [](Canvas& k, const LofiSpec&) {
             k.vgrad({0, 0, 1, 0.52}, c(70, 60, 130), c(255, 150, 110));
             k.glow(0.8, 0.47, 0.12, c(255, 220, 150), 0.8);
             k.vgrad({0, 0.5, 1, 0.2}, c(80, 70, 120), c(50, 40, 80));
             // The sun's path on the water, where the glints sparkle.
             k.through(LofiMask::poly(RooftopScene::sea()),
                       [](Canvas& o) { o.water({0, 0.5, 1, 0.15}, c(150, 90, 105), c(255, 190, 140)); });
             k.vgrad({0, 0.62, 1, 0.38}, c(90, 70, 80), c(40, 30, 40));
             k.rect(0, 0.6, 1, 0.62, c(60, 45, 55));
             for (const auto& wire : rooftopLights().strings)
                 k.polyline(wire, c(40, 28, 34), 3);
             k.bulbs(LofiData::bulbs(), c(255, 210, 140), 3);
         }},
        {"train", [](Canvas& k, const LofiSpec& s) {
             k.room(c(60, 70, 90), c(45, 40, 50), 0.72);
             outsideThrough(k, s.masks[0], c(10, 12, 30), c(40, 30, 70), true, false, 0.7);
             k.frames(TrainScene::panes(), c(150, 150, 165));
             k.rect(165, 112, 190, 123, c(170, 120, 80));  // the table's lamp and mug before the glass
             k.cup(178, 121, c(230, 230, 220));
             k.rect(0, 130, 320, 134, c(90, 80, 70));
             // The reading lamp on the wall beside the window, its light on the wall.
             k.glow(245, 76, 14, c(255, 190, 110), 0.25);
             k.rect(244, 78, 246, 92, c(70, 60, 55));
             k.rect(240, 72, 251, 78, c(240, 200, 140));
             k.rect(241, 78, 250, 79, c(255, 235, 190));
         }},
        {"apartment", [](Canvas& k, const LofiSpec& s) {
             k.room(c(90, 60, 55), c(70, 45, 35), 0.7);
             const TracedRegion& glass = tracedRegion("apartmentGlass");
             k.parts(glass.behind);
             outsideThrough(k, s.masks[0], c(15, 15, 40), c(50, 40, 80), true, false, 0.6);
             // The town's lit windows, 2 x 2 on the whole pixels the script darkens them at.
             for (const Vec3& w : LofiData::wins()) {
                 const double x = std::round(320 * w.x), y = std::round(180 * w.y);
                 k.rect(x - 1, y - 1, x + 1, y + 1, c(255, 200, 120));
             }
             k.parts(glass.front);  // the cup on the sill, the blind's cord
             // The fireplace: mantel, surround, a dark firebox round the logs and the hearth.
             k.rect(16, 82, 84, 88, c(150, 120, 105));
             k.rect(22, 88, 78, 138, c(125, 95, 85));
             k.rect(28, 98, 72, 137, c(22, 12, 10));
             k.glow(50, 122, 22, c(255, 140, 60), 0.35);
             k.rect(30, 136, 70, 137, c(60, 30, 20));
             k.rect(18, 137, 82, 142, c(105, 80, 70));
         }},
        {"laundromat", [](Canvas& k, const LofiSpec& s) {
             k.room(c(200, 205, 195), c(120, 120, 130), 0.78);
             const TracedRegion& glass = tracedRegion("laundromatGlass");
             k.parts(glass.behind);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(15, 18, 40), c(40, 40, 70), true, false, 0.55);
                 o.wetGround({0, 100, 320, 80}, c(40, 42, 58), c(220, 120, 190));
             });
             k.neon(LaundromatScene().signs);  // signs across the street
             k.parts(glass.front);  // the folding counter, the sign's chain
             for (const LofiMask::Quad& d : LaundromatScene::drumShapes()) {
                 k.rect(d[0] - d[2] - 5, d[1] - d[3] - 6, d[0] + d[2] + 5, d[1] + d[3] + 5, c(230, 230, 225));
                 k.ellipse(d[0], d[1], d[2] + 1.5, d[3] + 1.5, c(150, 155, 165));
                 k.ellipse(d[0], d[1], d[2], d[3], c(60, 80, 110));
             }
             k.clockFace(84, 32, 7);
             k.rect(96, 9, 140, 13, c(190, 190, 200));  // the tube light and its fitting
             k.rect(97, 10, 139, 12, c(255, 255, 245));
             k.rect(140, 116, 175, 119, c(150, 130, 110));  // a shelf with the cup
             k.cup(157, 116, c(230, 225, 215));
         }},
        {"attic", [](Canvas& k, const LofiSpec& s) {
             k.room(c(110, 80, 60), c(80, 55, 40), 0.75);
             outsideThrough(k, s.masks[0], c(15, 20, 45), c(60, 70, 100), false, true, 1.2);
             k.bulbs(LofiData::atticBulbs(), c(255, 210, 130), 1);
             k.rect(70, 136, 176, 141, c(70, 50, 35));  // the desk
             k.rect(74, 141, 78, 160, c(55, 40, 28));
             k.rect(168, 141, 172, 160, c(55, 40, 28));
             k.rect(80, 102, 111, 128, c(30, 35, 45));  // the monitor
             k.rect(82, 104, 109, 126, c(110, 150, 220));
             k.rect(93, 128, 98, 136, c(30, 35, 45));
             k.rect(146, 133, 156, 136, c(50, 45, 40));  // the desk lamp
             k.rect(149, 112, 151, 133, c(50, 45, 40));
             k.rect(140, 110, 150, 112, c(50, 45, 40));
             k.glow(137.6, 112, 10, c(255, 200, 120), 0.5);
             k.rect(132, 105, 144, 110, c(200, 170, 110));
             k.cup(127, 136, c(220, 210, 200));
         }},
        {"camper", [](Canvas& k, const LofiSpec& s) {
             k.vgrad({0, 0, 320, 100}, c(8, 10, 30), c(30, 40, 80));
             k.bulbs(LofiData::camperStars(), c(240, 240, 255), 0.5);
             k.ellipse(106, 25, 8, 8, c(240, 240, 220));
             k.rect(0, 92, 320, 180, c(25, 40, 30));
             k.through(s.masks[0], [](Canvas& o) { o.water({0, 0, 320, 180}, c(20, 30, 60), c(200, 210, 240)); });
             k.rect(20, 95, 110, 140, c(200, 190, 170));  // the camper
             k.rect(30, 100, 50, 115, c(255, 200, 120));
             // The lantern hanging from a post beside the camper.
             k.rect(133, 112, 135, 142, c(70, 55, 40));
             k.rect(128, 113, 135, 115, c(70, 55, 40));
             k.rect(126, 120, 131, 129, c(60, 45, 30));
             k.rect(127, 122, 130, 128, c(255, 200, 120));
         }},
        {"ramen", [](Canvas& k, const LofiSpec& s) {
             k.room(c(120, 70, 50), c(90, 55, 40), 0.7);
             const TracedRegion& glass = tracedRegion("ramenGlass");
             k.parts(glass.behind);
             outsideThrough(k, s.masks[0], c(15, 15, 40), c(50, 40, 70), true, false, 0.7);
             k.through(s.masks[1], [](Canvas& o) { o.wetGround({0, 0, 320, 180}, c(40, 40, 55), c(230, 120, 160)); });
             const RamenScene scene;
             k.neon(scene.signs);  // signs across the street
             k.parts(tracedRegion("ramenStreet").front);  // the bin on the pavement
             k.parts(glass.front);  // noren, bottles, the lantern
             k.bulbs(LofiData::ramenBulbs(), c(255, 200, 120), 1);
             for (const Twinkle& l : scene.lanterns) {  // red paper lanterns
                 k.glow(l.x, l.y, l.r, c(255, 110, 70), 0.4);
                 k.ellipse(l.x, l.y, l.r * 0.3, l.r * 0.4, c(200, 50, 40));
                 k.rect(std::floor(l.x) - 1, l.y - l.r * 0.4 - 1, std::floor(l.x) + 2, l.y - l.r * 0.4, c(40, 30, 25));
             }
             k.rect(0, 130, 200, 140, c(150, 100, 60));  // the counter
             k.ellipse(106, 131, 9, 3, c(230, 220, 200));  // the bowl
             k.ellipse(106, 130, 7, 1.5, c(200, 140, 80));
             k.rect(40, 100, 100, 104, c(60, 60, 65));  // the stove and its pots
             k.rect(76, 79, 90, 100, c(150, 150, 160));
             k.rect(75, 79, 91, 81, c(120, 120, 130));
             k.rect(55, 88, 67, 100, c(140, 140, 150));
             k.rect(54, 88, 68, 90, c(110, 110, 120));
         }},
        {"sakura", [](Canvas& k, const LofiSpec& s) {
             k.vgrad({0, 0, 1, 0.65}, c(30, 30, 70), c(120, 90, 140));
             k.rect(0, 0.6, 1, 1, c(60, 70, 60));
             k.through(s.masks[0], [](Canvas& o) { o.water({0, 0, 1, 1}, c(40, 50, 90), c(255, 200, 220)); });
             for (int i = 0; i < 90; ++i)
                 k.ellipse(k.rnd.range(0, 0.45), k.rnd.range(0.05, 0.55), 0.03, 0.05, c(255, 190, 215));
             k.bulbs(LofiData::sakuraLights(), c(255, 190, 120), 3);
             for (const auto& st : {QPointF(0.655, 0.062), QPointF(0.827, 0.133), QPointF(0.92, 0.057)})
                 k.ellipse(st.x(), st.y(), 0.0012, 0.002, c(235, 235, 255));
         }},
        {"crossing", [](Canvas& k, const LofiSpec&) {
             // A summer sky over the sea, the sun low over the water where the glints gather.
             k.vgrad({0, 0, 1, 0.52}, c(80, 150, 225), c(250, 225, 190));
             k.glow(0.33, 0.455, 0.22 * 16 / 9, c(255, 215, 150), 0.5);
             k.ellipse(0.33, 0.455, 0.025, 0.045, c(255, 248, 225));
             k.rect(0, 0.5, 1, 0.62, c(70, 140, 170));  // the far shore's haze behind the sea
             k.through(LofiMask::poly(CrossingScene::sea()),
                       [](Canvas& o) { o.water({0, 0.5, 1, 0.12}, c(60, 130, 190), c(255, 245, 215)); });
             k.poly({{0, 0.585}, {0.3, 0.585}, {0.45, 0.6}, {0.62, 0.6}, {0.78, 0.56}, {1, 0.55}, {1, 1}, {0, 1}},
                    c(120, 175, 85));
             // The two meadows the dragonflies keep to, a lighter green with flowers.
             k.poly({{0.02, 0.66}, {0.08, 0.615}, {0.26, 0.618}, {0.3, 0.68}, {0.29, 0.9}, {0.22, 0.935}, {0.05, 0.93},
                     {0.015, 0.86}},
                    c(140, 195, 95));
             k.poly({{0.67, 0.64}, {0.72, 0.596}, {0.95, 0.592}, {0.99, 0.65}, {0.985, 0.87}, {0.93, 0.915},
                     {0.71, 0.91}, {0.665, 0.85}},
                    c(140, 195, 95));
             for (int i = 0; i < 260; ++i) {
                 const bool left = i % 2 == 0;
                 const double x = left ? k.rnd.range(0.03, 0.28) : k.rnd.range(0.68, 0.97);
                 const double y = left ? k.rnd.range(0.63, 0.92) : k.rnd.range(0.61, 0.9);
                 k.ellipse(x, y, 0.002, 0.0035, i % 3 ? c(250, 240, 180) : c(240, 160, 200));
             }
             // The road to the crossing and the track across it.
             k.poly({{0.3, 1}, {0.55, 1}, {0.42, 0.64}, {0.36, 0.64}}, c(150, 140, 130));
             k.rect(0, 0.625, 1, 0.655, c(120, 105, 95));
             k.rect(0, 0.63, 1, 0.635, c(200, 200, 205));
             k.rect(0, 0.645, 1, 0.65, c(200, 200, 205));
             // Two signals: a near one at the left of the road, a far one at the right.
             for (std::size_t i = 0; i < CrossingScene::lamps.size(); i += 2) {
                 const auto& l = CrossingScene::lamps[i];
                 const auto& r = CrossingScene::lamps[i + 1];
                 const double x = (l.x + r.x) / 2, rad = l.radius, ry = rad * 16 / 9;
                 k.rect(x - rad * 0.25, l.y - 3 * ry, x + rad * 0.25, l.y + (i == 0 ? 16 : 12) * ry, c(50, 50, 55));
                 k.rect(l.x, l.y - rad * 0.15 * 16 / 9, r.x, l.y + rad * 0.15 * 16 / 9, c(50, 50, 55));
                 for (const auto* lamp : {&l, &r}) {
                     k.ellipse(lamp->x, lamp->y, 1.5 * rad, 1.5 * ry, c(30, 30, 32));
                     k.ellipse(lamp->x, lamp->y, rad, ry, c(150, 40, 35));
                 }
                 // The crossbuck above.
                 const float cx = float(x), cy = float(l.y - 4.5 * ry), arm = float(1.6 * rad), dy = arm * 1.6f, t = 0.004f;
                 k.poly({{cx - arm, cy - dy}, {cx - arm + t, cy - dy}, {cx + arm, cy + dy}, {cx + arm - t, cy + dy}},
                        c(240, 240, 235));
                 k.poly({{cx + arm, cy - dy}, {cx + arm - t, cy - dy}, {cx - arm, cy + dy}, {cx - arm + t, cy + dy}},
                        c(240, 240, 235));
             }
         }},
        {"snowstreet", [](Canvas& k, const LofiSpec&) {
             k.vgrad({0, 0, 1, 0.8}, c(18, 22, 48), c(60, 64, 100));
             for (int i = 0; i < 80; ++i)
                 k.ellipse(k.rnd.unit(), k.rnd.range(0, 0.35), 0.0008, 0.0014, c(220, 225, 245));
             const QColor snow = c(225, 230, 240);
             // Far blocks, then the houses in front; each roof carries a band of snow.
             k.rect(0.18, 0.21, 0.45, 0.9, c(40, 38, 58));
             k.rect(0.175, 0.195, 0.455, 0.215, snow);
             k.rect(0.46, 0.38, 0.6, 0.9, c(44, 42, 62));
             k.rect(0.455, 0.365, 0.605, 0.385, snow);
             k.rect(0, 0.43, 0.36, 0.92, c(58, 48, 60));
             k.rect(0, 0.405, 0.37, 0.43, snow);
             k.rect(0.6, 0.5, 0.74, 0.92, c(52, 46, 62));
             k.rect(0.595, 0.488, 0.745, 0.505, snow);
             k.rect(0.37, 0.585, 0.5, 0.92, c(66, 52, 58));
             k.rect(0.365, 0.562, 0.505, 0.585, snow);
             k.rect(0.5, 0.54, 0.585, 0.92, c(62, 50, 62));
             k.rect(0.495, 0.518, 0.59, 0.54, snow);
             k.rect(0.74, 0.48, 1, 0.92, c(56, 46, 58));
             k.rect(0.73, 0.458, 1, 0.482, snow);
             const double lit[][3] = {{0.26, 0.267, 0.045}, {0.405, 0.316, 0.04}, {0.519, 0.47, 0.02}, {0.47, 0.66, 0.045},
                                      {0.13, 0.68, 0.07}, {0.925, 0.64, 0.05}, {0.865, 0.63, 0.045}, {0.72, 0.537, 0.018},
                                      {0.632, 0.578, 0.015}, {0.715, 0.7, 0.018}};
             for (const auto& w : lit) {
                 k.glow(w[0], w[1], w[2], c(255, 190, 110), 0.3);
                 k.rect(w[0] - w[2] * 0.3, w[1] - w[2] * 0.45, w[0] + w[2] * 0.3, w[1] + w[2] * 0.45, c(255, 205, 130));
             }
             k.rect(0, 0.88, 1, 1, c(215, 220, 232));  // the snowy street
             k.rect(0.04, 0.5, 0.075, 0.505, c(40, 35, 40));  // the paper lantern on its bracket
             k.glow(0.063, 0.552, 0.05, c(255, 160, 90), 0.5);
             k.ellipse(0.063, 0.552, 0.011, 0.03, c(235, 120, 70));
             k.rect(0.597, 0.335, 0.603, 0.9, c(35, 35, 45));  // the street lamp and its light
             QColor beam = c(255, 225, 160);
             beam.setAlpha(55);
             k.poly(SnowStreetScene::cone(), beam);
             k.poly({{0.586, 0.335}, {0.614, 0.335}, {0.608, 0.322}, {0.592, 0.322}}, c(40, 40, 50));
             k.glow(0.6, 0.34, 0.04, c(255, 230, 170), 0.8);
             k.rect(0.298, 0.595, 0.372, 0.9, c(190, 55, 55));  // the vending machine
             k.rect(0.305, 0.605, 0.365, 0.89, c(230, 238, 250));
             for (double y = 0.63; y < 0.8; y += 0.05)
                 for (double x = 0.31; x < 0.36; x += 0.012)
                     k.rect(x, y, x + 0.008, y + 0.025, mix(c(200, 80, 60), c(60, 120, 200), k.rnd.unit()));
         }},
        {"study", [](Canvas& k, const LofiSpec& s) {
             k.room(c(80, 70, 90), c(70, 55, 45), 0.72);
             // The window from the left curtain to the right one: the city's blocks whose lit
             // windows the lights table lists; the rain shows on the middle pane.
             const auto city = [](Canvas& o, bool rain) {
                 o.vgrad({0.43, 0.04, 0.46, 0.69}, c(15, 18, 45), c(60, 50, 90));
                 for (const ARect& b : studyCity().blocks)
                     o.rect(b.x0, b.y0, b.x1, b.y1, c(26, 24, 44));
                 // The wet street far below, where the cars come and go.
                 o.poly({{0.62, 0.5}, {0.74, 0.5}, {0.8, 0.74}, {0.5, 0.74}}, c(22, 21, 32));
                 o.poly({{0.683, 0.49}, {0.712, 0.49}, {0.7, 0.74}, {0.56, 0.74}}, c(38, 36, 52));
                 for (int i = 0; i < 60; ++i) {
                     const double y = o.rnd.range(0.5, 0.74), k = (y - 0.49) / 0.25;
                     const double x = o.rnd.range(0.683 - 0.123 * k, 0.712 - 0.012 * k);
                     QColor shine = c(170, 150, 180);
                     shine.setAlphaF(0.35);
                     o.rect(x, y, x + 0.004 + 0.01 * k, y + 0.002, shine);
                 }
                 o.weather(rain, false);
             };
             k.rect(0.425, 0.033, 0.885, 0.737, c(52, 44, 58));
             city(k, false);
             k.through(s.masks[0], [&](Canvas& o) { city(o, true); });
             k.rect(0.5663, 0.04, 0.5703, 0.73, c(52, 44, 58));
             k.rect(0.7852, 0.04, 0.7892, 0.73, c(52, 44, 58));
             k.bulbs(LofiData::studyLights(), c(255, 200, 120), 1.5);
             // The desk under the window, a stack of books, the laptop and the mug.
             k.poly({{0.45, 0.7222}, {1, 0.7222}, {1, 0.93}, {0.4, 0.93}}, c(100, 68, 45));
             k.rect(0.4, 0.93, 1, 0.95, c(70, 45, 30));
             k.rect(0.57, 0.6215, 0.59, 0.7222, c(120, 60, 60));
             k.rect(0.5879, 0.6632, 0.7148, 0.77, c(40, 45, 55));
             k.rect(0.595, 0.672, 0.708, 0.762, c(140, 170, 240));
             k.rect(0.58, 0.77, 0.725, 0.79, c(60, 65, 75));
             k.rect(0.835, 0.83, 0.875, 0.9, c(230, 220, 210));
             k.ellipse(0.882, 0.862, 0.009, 0.018, c(200, 190, 180));
             // The desk lamp on the left, its shade and light.
             k.glow(0.355, 0.596, 0.1, c(255, 200, 130), 0.6);
             k.poly({{0.335, 0.55}, {0.375, 0.55}, {0.39, 0.6}, {0.32, 0.6}}, c(230, 190, 130));
             k.rect(0.352, 0.6, 0.358, 0.72, c(60, 55, 50));
             k.rect(0.33, 0.72, 0.38, 0.73, c(60, 55, 50));
             // The curtains, in folds so that their sway shows, on a rail.
             const double curtains[][4] = {{0.29, 0.04, 0.432, 0.5}, {0.876, 0.03, 1.0, 0.72}};
             for (const auto& cu : curtains) {
                 for (double x = cu[0]; x < cu[2]; x += 0.006) {
                     const double fold = 0.5 + 0.5 * std::sin((x - cu[0]) * 180);
                     k.rect(x, cu[1], std::min(cu[2], x + 0.006), cu[3], mix(c(120, 60, 70), c(190, 110, 115), fold));
                 }
             }
             k.rect(0.27, 0.025, 1, 0.035, c(50, 40, 40));
         }},
        {"library", [](Canvas& k, const LofiSpec& s) {
             k.room(c(70, 45, 35), c(60, 35, 25), 0.7);
             for (double x = 0.45; x < 1; x += 0.06)  // shelves
                 for (double y = 0.2; y < 0.6; y += 0.1)
                     k.rect(x, y, x + 0.05, y + 0.08, mix(c(120, 40, 40), c(50, 70, 110), k.rnd.unit()));
             k.rect(0.09, 0.02, 0.43, 0.7, c(40, 30, 25));
             outsideThrough(k, s.masks[0], c(10, 15, 35), c(40, 45, 70), true, false, 0.6);
             for (const LofiMask::Quad& l : LibraryScene::lamps()) {
                 k.glow(l[0], l[1], l[2] * 16 / 9, c(255, 210, 140), 0.6);
                 k.rect(l[0] - 0.0015, l[3], l[0] + 0.0015, 0.71, c(150, 120, 60));  // the brass stem and foot
                 k.ellipse(l[0], 0.71, 0.012, 0.006, c(150, 120, 60));
                 k.rect(l[0] - 0.02, l[3] - 0.012, l[0] + 0.02, l[3] + 0.01, c(40, 110, 60));
             }
             // The reading table under the lamps, with the mug whose steam rises at its rim.
             k.rect(0.46, 0.7, 1, 0.8, c(95, 60, 40));
             k.rect(0.46, 0.8, 1, 0.83, c(60, 38, 26));
             const Vec2 mug = LibraryScene::mug;
             k.rect(mug.x - 0.009, mug.y, mug.x + 0.009, mug.y + 0.035, c(225, 215, 200));
             k.ellipse(mug.x, mug.y, 0.009, 0.005, c(90, 55, 35));
             k.rect(mug.x + 0.009, mug.y + 0.008, mug.x + 0.014, mug.y + 0.025, c(200, 190, 175));
             // The wall clock above the shelves; the script draws its second hand.
             const Vec2 hub = LibraryScene::clockCentre;
             const double face = LibraryScene::clockLength * 1.25;
             k.ellipse(hub.x, hub.y, face + 0.004, (face + 0.004) * 16 / 9, c(70, 45, 30));
             k.ellipse(hub.x, hub.y, face, face * 16 / 9, c(235, 225, 200));
             for (int i = 0; i < 12; ++i) {
                 const double ang = i * 3.14159265358979 / 6;
                 const double mx = hub.x + 0.85 * face * std::cos(ang), my = hub.y + 0.85 * face * 16 / 9 * std::sin(ang);
                 k.ellipse(mx, my, 0.0012, 0.0012 * 16 / 9, c(60, 50, 45));
             }
             // The hour and minute hands stand still at ten past ten.
             wire(k, {hub, {float(hub.x - 0.6 * face * 0.5), float(hub.y - 0.6 * face * 16 / 9 * 0.866)}}, 6, c(40, 35, 30));
             wire(k, {hub, {float(hub.x + 0.85 * face * 0.866), float(hub.y - 0.85 * face * 16 / 9 * 0.5)}}, 4, c(40, 35, 30));
         }},
        {"aurora", [](Canvas& k, const LofiSpec& s) {
             k.room(c(100, 70, 50), c(80, 55, 40), 0.78);
             k.through(s.masks[0], [](Canvas& o) {
                 o.vgrad({0, 0, 320, 180}, c(5, 10, 30), c(30, 60, 80));
                 o.rect(0, 100, 320, 180, c(220, 230, 240));
             });
             // The aurora's curtains, violet at the ray tips and green at the hem.
             k.through(s.masks[1], [](Canvas& o) { o.vgrad({0, 0, 320, 78}, c(120, 80, 190), c(110, 255, 190)); });
             for (const Vec2& st : LofiData::auroraStars())
                 k.rect(st.x, st.y, st.x + 1, st.y + 1, c(240, 240, 255));
             k.boxes(AuroraScene::front(), c(90, 60, 45));
             k.rect(214, 0, 222, 104, c(35, 33, 37));  // the stove pipe
             k.glow(219, 128, 30, c(255, 140, 60), 0.15);
             k.rect(198, 104, 242, 150, c(40, 38, 42));  // the stove, its firebox and hearth
             k.rect(196, 102, 244, 105, c(55, 52, 58));
             k.rect(205, 120, 233, 137, c(22, 14, 12));
             k.rect(205, 136, 233, 138, c(90, 80, 75));
             k.rect(200, 150, 204, 156, c(30, 28, 32));
             k.rect(236, 150, 240, 156, c(30, 28, 32));
             k.rect(227, 95, 241, 102, c(150, 150, 160));  // the kettle
             k.rect(231, 93, 237, 95, c(120, 120, 130));
             k.rect(241, 96, 245, 98, c(150, 150, 160));
             k.cup(108, 142, c(220, 210, 200));  // the mug
             k.rect(42, 124, 61, 136, c(30, 32, 40));  // the laptop
             k.rect(43, 125, 60, 135, c(120, 190, 240));
             k.rect(39, 136, 64, 139, c(60, 62, 70));
         }},
        {"greenhouse", [](Canvas& k, const LofiSpec& s) {
             k.room(c(70, 100, 80), c(80, 70, 55), 0.8);
             // The garden at night beyond the glass: trees, a hedge, the lawn, rain.
             k.through(s.masks[0], [](Canvas& o) {
                 o.vgrad({0, 0, 320, 120}, c(30, 40, 60), c(70, 90, 100));
                 for (int i = 0; i < 14; ++i)
                     o.ellipse(o.rnd.range(0, 320), o.rnd.range(70, 100), o.rnd.range(14, 30), o.rnd.range(16, 34), c(28, 48, 40));
                 o.rect(0, 104, 320, 180, c(46, 70, 50));
                 o.rect(0, 96, 320, 112, c(34, 58, 42));
                 o.weather(true, false);
             });
             const TracedRegion& glass = tracedRegion("greenhouseOutside");
             k.parts(glass.behind);  // rafters, purlins, posts
             k.parts(glass.front);   // beds, pots, canes
             k.boxes(GreenhouseScene::front(), c(60, 110, 60));
             for (const Vec2& b : LofiData::greenhouseBulbs())
                 k.rect(b.x, b.y, b.x + 1, b.y + 1, c(255, 220, 140));
             // The laptop on the desk and the teapot beside it.
             k.rect(30, 104, 47, 114, c(40, 45, 55));
             k.rect(31, 105, 46, 113, c(130, 180, 240));
             k.rect(27, 114, 50, 116, c(70, 75, 85));
             k.ellipse(75, 117, 7, 5, c(200, 90, 70));
             k.rect(69, 111, 75, 113, c(170, 70, 55));
             k.poly({{81, 116}, {86, 111}, {87, 112}, {82, 118}}, c(200, 90, 70));
         }},
        {"veranda", [](Canvas& k, const LofiSpec& s) {
             k.vgrad({0, 0, 1, 0.6}, c(250, 190, 120), c(220, 140, 80));
             for (int i = 0; i < 120; ++i)
                 k.ellipse(k.rnd.range(0.4, 1), k.rnd.range(0, 0.4), 0.03, 0.05, mix(c(220, 70, 30), c(240, 150, 40), k.rnd.unit()));
             k.rect(0, 0.6, 1, 1, c(110, 90, 60));
             k.rect(0, 0.78, 0.65, 1, c(140, 100, 60));  // the veranda's boards
             k.through(s.masks[0], [](Canvas& o) { o.water({0, 0, 1, 1}, c(50, 80, 70), c(250, 200, 140)); });
             k.rect(0.7248, 0.08, 0.7272, 0.135, c(60, 50, 40));  // the wind bell's cord
             k.ellipse(0.726, 0.165, 0.016, 0.032, c(140, 195, 215));  // the glass bell
             k.ellipse(0.722, 0.148, 0.004, 0.008, c(235, 250, 255));
             k.rect(0.7345, 0.19, 0.7365, 0.226, c(90, 80, 70));
             k.poly(VerandaScene::tail(), c(240, 240, 230));
             k.ellipse(0.284, 0.836, 0.03, 0.008, c(180, 170, 150));  // the tea on its saucer
             k.rect(0.268, 0.8, 0.3, 0.835, c(215, 205, 180));
             k.rect(0.3, 0.808, 0.306, 0.826, c(190, 180, 160));
         }},
        {"lighthouse", [](Canvas& k, const LofiSpec& s) {
             k.room(c(90, 80, 70), c(70, 55, 45), 0.75);
             k.boxes(LighthouseScene::panes(), c(15, 20, 45));
             k.through(s.masks[0], [](Canvas& o) {
                 o.vgrad({0, 0, 320, 180}, c(10, 15, 40), c(40, 50, 90));
                 o.ellipse(246, 33, 5, 5, c(235, 240, 225));  // the moon
                 o.rect(194, 73, 215, 77, c(18, 18, 28));     // the ship and its mast
                 o.rect(216, 71, 217, 77, c(18, 18, 28));
             });
             k.through(s.masks[1], [](Canvas& o) { o.water({0, 0, 320, 180}, c(15, 25, 55), c(190, 200, 230)); });
             for (const Vec2& st : LofiData::lighthouseStars())
                 k.rect(st.x, st.y, st.x + 1, st.y + 1, c(240, 240, 255));
             k.frames(LighthouseScene::panes(), c(120, 100, 80));
             k.boxes(LighthouseScene::posts(), c(120, 100, 80));
             // The oil lamp on its stand before the window.
             k.rect(153, 96, 172, 136, c(55, 45, 40));
             k.rect(157, 96, 165, 100, c(90, 80, 70));
             k.rect(158, 100, 164, 118, c(150, 140, 120));
             k.ellipse(161, 124, 7, 5, c(160, 115, 60));
             k.rect(153, 130, 172, 136, c(85, 62, 45));
             // The stove and its pipe, the radio on the shelf, the mug on the sill.
             k.rect(85, 40, 91, 108, c(40, 36, 36));
             k.rect(74, 108, 102, 142, c(45, 40, 40));
             k.rect(84, 118, 93, 127, c(255, 150, 60));
             k.rect(32, 104, 60, 107, c(85, 62, 45));
             k.rect(34, 91, 58, 104, c(110, 80, 55));
             k.rect(42, 95, 49, 99, c(230, 190, 120));
             k.rect(282, 150, 312, 153, c(85, 62, 45));
             k.cup(296, 150, c(230, 230, 220));
         }},
        {"bus", [](Canvas& k, const LofiSpec& s) {
             k.room(c(120, 125, 130), c(70, 70, 75), 0.8);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(10, 12, 30), c(50, 40, 70), true, false, 0.62);
                 o.wetGround({0, 104, 320, 76}, c(38, 36, 50), c(230, 120, 190));
             });
             k.neon(BusScene().signs);
             // The ceiling light strip running back along the roof.
             k.poly({{124, 0}, {142, 0}, {214, 66}, {204, 70}}, c(200, 200, 190));
             k.poly({{127, 0}, {139, 0}, {210, 66}, {206, 68}}, c(255, 250, 230));
             k.boxes(BusScene::straps(), c(220, 220, 210));
             k.rect(276, 0, 284, 180, c(200, 200, 205));  // the pole before the straps
             k.rect(278, 0, 280, 180, c(235, 235, 240));
             k.rect(277, 97, 286, 106, c(230, 200, 60));  // the stop button's plate and button
             k.rect(280, 100, 282, 102, c(220, 40, 40));
         }},
        {"store", [](Canvas& k, const LofiSpec& s) {
             k.room(c(170, 175, 172), c(130, 130, 135), 0.8);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.55);
                 o.wetGround({0, 98, 320, 82}, c(38, 36, 50), c(230, 120, 190));
             });
             k.neon(StoreScene().signs);
             k.boxes(StoreScene::front(), c(200, 120, 60));
             for (int i = 0; i < 3; ++i)  // the fridges
                 k.rect(5 + 42 * i, 60, 42 + 42 * i, 150, c(200, 230, 240));
             for (const Vec3& tb : StoreScene::tubes()) {  // the ceiling tubes
                 k.rect(tb.x - 0.7 * tb.z - 1, tb.y - 2, tb.x + 0.7 * tb.z + 1, tb.y + 1, c(170, 175, 180));
                 k.rect(tb.x - 0.7 * tb.z, tb.y - 1, tb.x + 0.7 * tb.z, tb.y, c(255, 255, 245));
             }
             k.rect(153, 111, 162, 119, c(240, 80, 60));  // the noodle cup
             k.rect(152, 110, 163, 112, c(250, 240, 230));
             k.rect(176, 114, 196, 127, c(40, 45, 60));  // the laptop
             k.rect(178, 116, 194, 125, c(120, 170, 255));
         }},
        {"diner", [](Canvas& k, const LofiSpec& s) {
             k.room(c(170, 60, 60), c(200, 200, 200), 0.78);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.55);
                 o.wetGround({0, 98, 320, 82}, c(38, 36, 50), c(230, 120, 190));
             });
             k.boxes({DinerScene::front()[0]}, c(150, 40, 45));  // the booth's table
             k.boxes({DinerScene::front()[1]}, c(24, 20, 30));   // the sign's backing
             k.glow(80, 58, 30, c(255, 214, 150), 0.35);
             k.through(s.masks[1], [](Canvas& o) { o.rect(0, 0, 320, 180, c(255, 214, 150)); });
             for (const Vec3& l : DinerScene::lamps()) {  // pendant lamps
                 k.rect(std::floor(l.x), 0, std::floor(l.x) + 1, l.y - 2, c(40, 30, 30));
                 k.rect(l.x - 3, l.y - 2, l.x + 3, l.y + 1, c(240, 200, 120));
             }
             k.rect(230, 80, 254, 122, c(150, 60, 40));  // the jukebox
             k.ellipse(242, 82, 12, 6, c(150, 60, 40));
             k.rect(234, 86, 250, 104, c(240, 200, 120));
             k.clockFace(241, 65, 7);
             k.rect(138, 134, 180, 137, c(120, 40, 40));  // the table with coffee and laptop
             k.cup(150, 134, c(240, 240, 235));
             k.rect(204, 124, 222, 135, c(40, 45, 60));
             k.rect(206, 126, 220, 133, c(140, 180, 255));
         }},
        {"station", [](Canvas& k, const LofiSpec& s) {
             k.room(c(150, 130, 100), c(110, 95, 80), 0.8);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(10, 12, 30), c(45, 45, 65), true, false, 0.5);
                 o.wetGround({0, 100, 320, 80}, c(40, 40, 50), c(220, 200, 150));
             });
             k.boxes(StationScene::posts(), c(80, 70, 60));
             k.boxes(StationScene::front(), c(110, 70, 45));
             k.rect(176, 70, 178, 74, c(255, 50, 50));  // the signal on its post
             k.rect(150, 13, 221, 36, c(30, 28, 26));  // the departure board
             k.rect(152, 15, 219, 34, c(34, 24, 16));
             for (int y : StationScene::boardRows)
                 for (int x = 155; x <= 215; x += 2)
                     if (k.rnd.unit() < 0.6)
                         k.rect(x, y, x + 1, y + 1, c(255, 170, 60));
             k.clockFace(98, 23, 10);
             for (const Vec3& l : StationScene::lamps())  // lamp heads
                 k.rect(l.x - 2, l.y - 1, l.x + 2, l.y + 1, c(255, 220, 150));
             k.rect(235, 118, 259, 162, c(50, 50, 50));  // the stove and its fire window
             k.rect(241, 128, 253, 137, c(255, 150, 60));
             k.rect(245, 100, 249, 118, c(60, 60, 60));
             k.rect(180, 134, 210, 137, c(110, 70, 45));  // the tea on the bench
             k.cup(195, 134, c(235, 230, 220));
         }},
        {"records", [](Canvas& k, const LofiSpec& s) {
             k.room(c(130, 90, 70), c(100, 70, 55), 0.75);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.45);
                 o.wetGround({0, 60, 320, 14}, c(40, 36, 55), c(230, 110, 200));
                 o.wetGround({0, 78, 320, 50}, c(40, 36, 55), c(230, 110, 200));
             });
             k.neon(RecordsScene().signs);
             k.boxes(RecordsScene::front(), c(90, 60, 45));
             for (int x = 190; x < 310; x += 8)  // record sleeves
                 k.rect(x, 80, x + 7, 110, mix(c(200, 60, 60), c(60, 90, 180), k.rnd.unit()));
             k.bulbsArt(RecordsScene::bulbXY(), c(255, 210, 140));
             const LofiMask::Quad& r = RecordsScene::record();
             k.rect(r[0] - r[2] - 4, r[1] - r[3] - 3, r[0] + r[2] + 4, r[1] + r[3] + 4, c(80, 55, 40));
             k.ellipse(r[0], r[1], r[2], r[3], c(20, 20, 22));
             k.ellipse(r[0], r[1], 3, 1.5, c(220, 70, 60));
             k.glow(93, 82, 14, c(255, 190, 110), 0.5);  // the desk lamp
             k.poly({{89, 80}, {97, 80}, {99, 85}, {87, 85}}, c(60, 90, 70));
             k.rect(92, 85, 94, 100, c(50, 50, 50));
             k.rect(140, 119, 180, 122, c(90, 60, 45));  // the counter and the cup
             k.cup(160, 119, c(230, 225, 215));
         }},
        {"market", [](Canvas& k, const LofiSpec& s) {
             k.room(c(110, 60, 50), c(90, 55, 40), 0.85);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(15, 20, 50), c(60, 60, 100), false, true, 0.7);
                 // Two houses with smoking chimneys across the square.
                 o.rect(40, 62, 92, 112, c(50, 40, 55));
                 o.rect(68, 55, 73, 62, c(60, 45, 50));
                 o.rect(222, 66, 280, 112, c(50, 40, 55));
                 o.rect(241, 59, 246, 66, c(60, 45, 50));
                 o.rect(0, 110, 320, 180, c(220, 225, 235));
                 o.poly({{138, 125}, {160, 50}, {183, 125}}, c(30, 90, 50));
             });
             k.bulbsArt(MarketScene::tree(), c(255, 220, 140));
             k.bulbsArt(MarketScene::stalls(), c(255, 190, 110));
             k.bulbsArt(MarketScene::garland(), c(255, 120, 100));
             k.boxes(MarketScene::front(), c(90, 60, 45));
             k.ellipse(160, 53, 2, 2, c(255, 225, 140));  // the tree's star
             k.cup(170, 150, c(200, 80, 60));             // the cocoa
             k.rect(203, 128, 227, 141, c(40, 45, 55));   // the laptop
             k.rect(204, 129, 226, 140, c(140, 170, 240));
             k.rect(200, 141, 230, 144, c(70, 75, 85));
             k.rect(278, 153, 281, 162, c(240, 230, 210));  // the candle
             k.rect(275, 162, 284, 164, c(170, 150, 90));
         }},
        {"kitchen", [](Canvas& k, const LofiSpec& s) {
             k.room(c(220, 200, 170), c(150, 110, 80), 0.75);
             outsideThrough(k, s.masks[0], c(15, 20, 50), c(70, 75, 110), false, true, 0.8);
             k.boxes(KitchenScene::front(), c(180, 80, 60));
             k.poly({{2, 140}, {21, 80}, {42, 140}}, c(30, 90, 50));
             k.ellipse(21, 79, 2, 2, c(255, 225, 140));  // the star
             k.bulbsArt(KitchenScene::tree(), c(255, 220, 140));
             k.bulbsArt(KitchenScene::garland(), c(255, 120, 100));
             k.rect(70, 102, 132, 106, c(110, 100, 95));  // the hob, with the kettle on it
             k.rect(92, 106, 128, 160, c(60, 60, 60));     // the oven and its window
             k.rect(101, 117, 118, 128, c(200, 100, 50));
             k.ellipse(83, 96, 7, 6, c(190, 190, 200));
             k.rect(81, 88, 86, 91, c(150, 150, 160));
             k.rect(235, 136, 280, 140, c(120, 85, 60));   // the table and the tea
             k.cup(255, 136, c(230, 60, 50));
         }},
    };
    return table;
}

} // namespace

QImage paintScene(const LofiSpec& spec)
{
    std::uint32_t seed = 2166136261u;
    for (QChar ch : spec.id)
        seed = (seed ^ ch.unicode()) * 16777619u;
    Canvas k(spec.pixel, seed);
    const auto it = painters().find(spec.id);
    if (it != painters().end())
        it->second(k, spec);
    k.p.end();
    if (!spec.pixel)
        return k.image;
    return k.image.scaled(artW * artScale, artH * artScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QByteArray encodeScene(const LofiSpec& spec)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(85);
    if (!writer.write(paintScene(spec)))
        return {};
    return bytes;
}

QImage contactSheet(const QString& scenesFolder)
{
    const int cw = 480, ch = 270, cols = 4, pad = 8, label = 22;
    QImage sheet(cols * (cw + pad) + pad, 6 * (ch + pad + label) + pad, QImage::Format_RGB32);
    sheet.fill(QColor(30, 30, 34));
    QPainter p(&sheet);
    const QColor tints[] = {QColor(255, 40, 40, 110), QColor(40, 255, 40, 110), QColor(60, 120, 255, 110)};
    int i = 0;
    for (const LofiSpec& spec : LofiCatalog::all()) {
        const int x = pad + (i % cols) * (cw + pad), y = pad + (i / cols) * (ch + pad + label);
        QImage picture(QDir(scenesFolder).filePath(spec.id + "/" + spec.id + ".jpg"));
        if (!picture.isNull())
            p.drawImage(QRect(x, y + label, cw, ch), picture);
        for (std::size_t m = 0; m < spec.masks.size() && m < 3; ++m) {
            QImage mask(cw, ch, QImage::Format_Grayscale8);
            mask.fill(0);
            {
                QPainter mp(&mask);
                spec.masks[m].fill(mp, cw, ch, true);
            }
            QImage tint(cw, ch, QImage::Format_ARGB32);
            tint.fill(tints[m]);
            for (int yy = 0; yy < ch; ++yy)
                for (int xx = 0; xx < cw; ++xx)
                    if (mask.constScanLine(yy)[xx] < 128)
                        tint.setPixel(xx, yy, 0);
            // Only the outline band and a light wash, so the painting stays readable.
            p.drawImage(x, y + label, tint);
        }
        p.setPen(Qt::white);
        p.drawText(QRect(x, y, cw, label), Qt::AlignVCenter, QString("%1. %2  (%3)").arg(i + 1).arg(spec.title, spec.id));
        ++i;
    }
    return sheet;
}
