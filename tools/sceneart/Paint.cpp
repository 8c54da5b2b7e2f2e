#include "Paint.h"
#include "Traced.h"

#include "lofi/LofiData.h"
#include "scenes/AtticScene.h"
#include "scenes/AuroraScene.h"
#include "scenes/BusScene.h"
#include "scenes/CamperScene.h"
#include "scenes/DinerScene.h"
#include "scenes/GreenhouseScene.h"
#include "scenes/KitchenScene.h"
#include "scenes/LaundromatScene.h"
#include "scenes/LibraryScene.h"
#include "scenes/LighthouseScene.h"
#include "scenes/LofiCatalog.h"
#include "scenes/MarketScene.h"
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
};

using Painter = std::function<void(Canvas&, const LofiSpec&)>;

void outsideThrough(Canvas& k, const LofiMask& m, const QColor& top, const QColor& low, bool rain, bool snow, double horizon)
{
    k.through(m, [&](Canvas& o) { o.nightOutside(top, low, rain, snow, horizon); });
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
             k.poly(RooftopScene::sea(), c(240, 170, 120));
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
         }},
        {"apartment", [](Canvas& k, const LofiSpec& s) {
             k.room(c(90, 60, 55), c(70, 45, 35), 0.7);
             const TracedRegion& glass = tracedRegion("apartmentGlass");
             k.parts(glass.behind);
             outsideThrough(k, s.masks[0], c(15, 15, 40), c(50, 40, 80), true, false, 0.6);
             k.bulbs(LofiData::wins(), c(255, 200, 120), 1);
             k.parts(glass.front);  // the cup on the sill, the blind's cord
             k.rect(40, 90, 110, 140, c(120, 90, 80));  // the fireplace
             k.rect(55, 105, 95, 140, c(20, 10, 8));
             k.glow(75, 128, 14, c(255, 140, 60), 0.8);
         }},
        {"laundromat", [](Canvas& k, const LofiSpec& s) {
             k.room(c(200, 205, 195), c(120, 120, 130), 0.78);
             const TracedRegion& glass = tracedRegion("laundromatGlass");
             k.parts(glass.behind);
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(15, 18, 40), c(40, 40, 70), true, false, 0.55);
                 o.wetGround({0, 100, 320, 80}, c(40, 42, 58), c(220, 120, 190));
             });
             k.parts(glass.front);  // the folding counter, the sign's chain
             for (const LofiMask::Quad& d : LaundromatScene::drumShapes()) {
                 k.rect(d[0] - d[2] - 5, d[1] - d[3] - 6, d[0] + d[2] + 5, d[1] + d[3] + 5, c(230, 230, 225));
                 k.ellipse(d[0], d[1], d[2] + 1.5, d[3] + 1.5, c(150, 155, 165));
                 k.ellipse(d[0], d[1], d[2], d[3], c(60, 80, 110));
             }
             k.rect(160, 40, 175, 55, c(240, 240, 235));  // the clock
             k.ellipse(167.5, 47.5, 6, 6, c(30, 30, 30));
             k.ellipse(167.5, 47.5, 5, 5, c(245, 245, 240));
             k.rect(60, 10, 140, 13, c(255, 255, 240));  // the tube light
         }},
        {"attic", [](Canvas& k, const LofiSpec& s) {
             k.room(c(110, 80, 60), c(80, 55, 40), 0.75);
             outsideThrough(k, s.masks[0], c(15, 20, 45), c(60, 70, 100), false, true, 1.2);
             k.bulbs(LofiData::atticBulbs(), c(255, 210, 130), 1);
             k.rect(210, 110, 280, 140, c(70, 50, 35));  // desk, monitor and lamp
             k.rect(225, 90, 255, 110, c(30, 35, 45));
             k.rect(227, 92, 253, 107, c(120, 180, 230));
             k.glow(268, 95, 12, c(255, 200, 120), 0.6);
             k.cup(215, 110, c(220, 210, 200));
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
             k.parts(tracedRegion("ramenStreet").front);  // the bin on the pavement
             k.parts(glass.front);  // noren, bottles, the lantern
             k.bulbs(LofiData::ramenBulbs(), c(255, 200, 120), 1);
             k.rect(0, 130, 320, 140, c(150, 100, 60));  // the counter
             k.ellipse(150, 128, 10, 4, c(230, 220, 200));  // the bowl
             k.rect(60, 95, 75, 125, c(120, 120, 130));     // the pots
             k.rect(85, 100, 100, 125, c(120, 120, 130));
         }},
        {"sakura", [](Canvas& k, const LofiSpec& s) {
             k.vgrad({0, 0, 1, 0.65}, c(30, 30, 70), c(120, 90, 140));
             k.rect(0, 0.6, 1, 1, c(60, 70, 60));
             k.through(s.masks[0], [](Canvas& o) { o.water({0, 0, 1, 1}, c(40, 50, 90), c(255, 200, 220)); });
             for (int i = 0; i < 90; ++i)
                 k.ellipse(k.rnd.range(0, 0.45), k.rnd.range(0.05, 0.55), 0.03, 0.05, c(255, 190, 215));
             k.bulbs(LofiData::sakuraLights(), c(255, 190, 120), 3);
         }},
        {"crossing", [](Canvas& k, const LofiSpec&) {
             k.vgrad({0, 0, 1, 0.52}, c(90, 160, 230), c(200, 230, 250));
             k.ellipse(0.34, 0.16, 0.04, 0.07, c(255, 250, 220));
             k.water({0, 0.5, 1, 0.12}, c(60, 130, 190), c(240, 250, 255));
             k.rect(0, 0.6, 1, 1, c(110, 170, 80));
             k.rect(0, 0.75, 1, 0.82, c(120, 110, 100));  // the tracks
             k.rect(0.48, 0.45, 0.49, 0.8, c(60, 60, 60));  // the crossing signal
             k.ellipse(0.47, 0.47, 0.008, 0.014, c(200, 40, 40));
             k.ellipse(0.5, 0.47, 0.008, 0.014, c(200, 40, 40));
         }},
        {"snowstreet", [](Canvas& k, const LofiSpec& s) {
             k.nightOutside(c(20, 25, 50), c(60, 70, 100), false, true, 0.5);
             k.rect(0, 0.6, 1, 1, c(220, 225, 235));
             k.rect(0.6, 0.3, 0.605, 0.62, c(40, 40, 50));  // the street lamp
             k.through(s.masks[0], [](Canvas& o) { o.vgrad({0, 0, 1, 1}, c(255, 230, 170), c(200, 180, 150)); });
             k.glow(0.6, 0.34, 0.05, c(255, 230, 170), 0.8);
             k.rect(0.2, 0.45, 0.25, 0.6, c(200, 60, 60));  // the vending machine
             k.rect(0.205, 0.46, 0.245, 0.53, c(230, 240, 255));
         }},
        {"study", [](Canvas& k, const LofiSpec& s) {
             k.room(c(80, 70, 90), c(70, 55, 45), 0.72);
             // The window from the left curtain to the right one: the city's blocks whose lit
             // windows the lights table lists; the rain shows on the middle pane.
             const auto city = [](Canvas& o, bool rain) {
                 o.vgrad({0.43, 0.04, 0.46, 0.69}, c(15, 18, 45), c(60, 50, 90));
                 for (const ARect& b : studyCity().blocks)
                     o.rect(b.x0, b.y0, b.x1, b.y1, c(26, 24, 44));
                 o.weather(rain, false);
             };
             k.rect(0.425, 0.033, 0.885, 0.737, c(52, 44, 58));
             city(k, false);
             k.through(s.masks[0], [&](Canvas& o) { city(o, true); });
             k.rect(0.5663, 0.04, 0.5703, 0.73, c(52, 44, 58));
             k.rect(0.7852, 0.04, 0.7892, 0.73, c(52, 44, 58));
             k.bulbs(LofiData::studyLights(), c(255, 200, 120), 1.5);
             k.rect(0.25, 0.62, 0.55, 0.66, c(90, 60, 40));  // desk, laptop, lamp and mug
             k.rect(0.33, 0.52, 0.42, 0.62, c(40, 45, 55));
             k.rect(0.335, 0.53, 0.415, 0.6, c(140, 190, 230));
             k.glow(0.5, 0.5, 0.12, c(255, 200, 130), 0.6);
             k.rect(0.27, 0.58, 0.29, 0.62, c(230, 220, 210));
         }},
        {"library", [](Canvas& k, const LofiSpec& s) {
             k.room(c(70, 45, 35), c(60, 35, 25), 0.7);
             for (double x = 0.45; x < 1; x += 0.06)  // shelves
                 for (double y = 0.1; y < 0.6; y += 0.1)
                     k.rect(x, y, x + 0.05, y + 0.08, mix(c(120, 40, 40), c(50, 70, 110), k.rnd.unit()));
             k.rect(0.09, 0.02, 0.43, 0.7, c(40, 30, 25));
             outsideThrough(k, s.masks[0], c(10, 15, 35), c(40, 45, 70), true, false, 0.6);
             for (const LofiMask::Quad& l : LibraryScene::lamps()) {
                 k.glow(l[0], l[1], l[2] * 16 / 9, c(255, 210, 140), 0.6);
                 k.rect(l[0] - 0.02, l[3] - 0.012, l[0] + 0.02, l[3] + 0.01, c(40, 110, 60));
             }
             k.rect(0.26, 0.2, 0.3, 0.27, c(220, 210, 180));  // the clock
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
             k.cup(60, 120, c(220, 210, 200));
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
             k.rect(0.715, 0.15, 0.72, 0.22, c(60, 50, 40));
             k.ellipse(0.718, 0.21, 0.012, 0.02, c(120, 180, 200));  // the wind bell
             k.poly(VerandaScene::tail(), c(240, 240, 230));
             k.rect(0.2, 0.76, 0.24, 0.8, c(200, 190, 160));  // the tea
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
             outsideThrough(k, s.masks[0], c(10, 12, 30), c(50, 40, 70), true, false, 0.75);
             k.boxes(BusScene::straps(), c(220, 220, 210));
             k.rect(100, 2, 220, 6, c(250, 250, 240));  // the ceiling light
             k.rect(230, 100, 236, 106, c(220, 40, 40));  // the stop button
         }},
        {"store", [](Canvas& k, const LofiSpec& s) {
             k.room(c(225, 225, 220), c(170, 170, 175), 0.8);
             outsideThrough(k, s.masks[0], c(12, 14, 35), c(45, 40, 65), true, false, 0.7);
             k.boxes(StoreScene::front(), c(200, 120, 60));
             for (int i = 0; i < 3; ++i)  // the fridges
                 k.rect(5 + 42 * i, 60, 42 + 42 * i, 150, c(200, 230, 240));
             k.rect(15, 12, 37, 14, c(255, 255, 245));
             k.rect(115, 12, 137, 14, c(255, 255, 245));
             k.cup(190, 106, c(240, 80, 60));
         }},
        {"diner", [](Canvas& k, const LofiSpec& s) {
             k.room(c(170, 60, 60), c(200, 200, 200), 0.78);
             outsideThrough(k, s.masks[0], c(12, 14, 35), c(45, 40, 65), true, false, 0.75);
             k.boxes(DinerScene::front(), c(150, 40, 45));
             k.through(s.masks[1], [](Canvas& o) { o.rect(0, 0, 320, 180, c(255, 206, 150)); });
             k.glow(175, 6, 20, c(255, 210, 150), 0.5);
             k.rect(230, 110, 260, 150, c(220, 160, 60));  // the jukebox
             k.rect(190, 30, 200, 40, c(240, 240, 230));   // the clock
         }},
        {"station", [](Canvas& k, const LofiSpec& s) {
             k.room(c(150, 130, 100), c(110, 95, 80), 0.8);
             outsideThrough(k, s.masks[0], c(10, 12, 30), c(45, 45, 65), true, false, 0.8);
             k.boxes(StationScene::posts(), c(80, 70, 60));
             k.boxes(StationScene::front(), c(110, 70, 45));
             k.rect(240, 20, 300, 40, c(20, 20, 20));  // the board
             k.rect(25, 120, 45, 150, c(50, 50, 50));  // the stove
             k.glow(35, 140, 10, c(255, 140, 60), 0.6);
         }},
        {"records", [](Canvas& k, const LofiSpec& s) {
             k.room(c(130, 90, 70), c(100, 70, 55), 0.75);
             outsideThrough(k, s.masks[0], c(12, 14, 35), c(45, 40, 65), true, false, 0.7);
             k.boxes(RecordsScene::front(), c(90, 60, 45));
             for (int x = 190; x < 310; x += 8)  // record sleeves
                 k.rect(x, 80, x + 7, 110, mix(c(200, 60, 60), c(60, 90, 180), k.rnd.unit()));
             k.bulbsArt(RecordsScene::bulbXY(), c(255, 210, 140));
             const LofiMask::Quad& r = RecordsScene::record();
             k.rect(r[0] - r[2] - 4, r[1] - r[3] - 3, r[0] + r[2] + 4, r[1] + r[3] + 4, c(80, 55, 40));
             k.ellipse(r[0], r[1], r[2], r[3], c(20, 20, 22));
             k.ellipse(r[0], r[1], 3, 1.5, c(220, 70, 60));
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
