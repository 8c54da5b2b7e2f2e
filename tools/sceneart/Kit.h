#pragma once

// The painters' shared kit: a fixed random stream, colour helpers and the canvas with the
// strokes more than one scene paints (rooms, night skylines, water, glows, signs).

#include "Paint.h"
#include "Traced.h"

#include "lofi/LofiData.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace sceneart {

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

inline QColor c(int r, int g, int b) { return QColor(r, g, b); }

inline QColor mix(const QColor& a, const QColor& b, double k)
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
    // Art-pixel areas the finish keeps one colour per row in: a script redraws their rows
    // shifted sideways, so a dither there would move with them.
    std::vector<QRect> plain;

    Canvas(bool pixelArt, std::uint32_t seed);

    // A vertical gradient over a rectangle, in bands on the art grid.
    void vgrad(const QRectF& r, const QColor& top, const QColor& bottom);
    // A smooth gradient down the picture from y0 to y1 through colour stops, filling `r`
    // (above y0 and below y1 the end colours hold).
    void gradient(const QRectF& r, double y0, double y1, std::initializer_list<std::pair<double, QColor>> stops);
    // The same gradient filling a polygon: a field, a road, a desk top seen in perspective.
    void gradientShape(const QPolygonF& outline, double y0, double y1,
                       std::initializer_list<std::pair<double, QColor>> stops);
    void rect(double x0, double y0, double x1, double y1, const QColor& col);
    void poly(const std::vector<Vec2>& pts, const QColor& col);
    void ellipse(double cx, double cy, double rx, double ry, const QColor& col);
    // The 4 x 4 ordered-dither threshold of an art pixel, 0 to 15.
    static int bayer(int x, int y);
    // A soft light. On the art grid it falls off in four dithered steps, as a pixel artist
    // would shade it; painted, it is a smooth radial gradient.
    void glow(double cx, double cy, double r, const QColor& col, double strength = 0.5);
    // Lights at fractions of the picture.
    void bulbs(const std::vector<Vec3>& list, const QColor& col, double size);
    void bulbsArt(const std::vector<std::pair<float, float>>& list, const QColor& col);
    // Paints through a mask: whatever `draw` paints lands only where the mask is white.
    void through(const LofiMask& mask, const std::function<void(Canvas&)>& draw);
    // Night outside: sky with a few stars, a hazy far skyline, nearer blocks with roof
    // clutter and lit windows (warm and cool, some half-lit), rain or snow.
    void nightOutside(const QColor& skyTop, const QColor& skyLow, bool rain, bool snow, double horizon);
    // Rain streaks or snowflakes over the whole canvas.
    void weather(bool rain, bool snow);
    // Water: horizontal dashes of light over a dark ground, the texture that moving strips show.
    void water(const QRectF& r, const QColor& deep, const QColor& light);
    // Wet stones or tarmac: a mottled ground with streaks of reflected light.
    void wetGround(const QRectF& r, const QColor& base, const QColor& shine);
    // A room's back wall and floor.
    // Papered wall with a faint stripe, darker up under the ceiling; a skirting board; a
    // floor of boards whose seams close up towards the wall.
    void room(const QColor& wall, const QColor& floor, double floorY);
    // A tiled floor from the wall line down, in perspective: rows deepen towards the
    // viewer, columns fan out from the middle, the two colours alternate.
    void tileFloor(double floorY, const QColor& a, const QColor& b);
    // Window frames round rectangles in art pixels.
    void frames(const std::vector<ARect>& list, const QColor& col);
    void boxes(const std::vector<ARect>& list, const QColor& col);
    // Things drawn on the art grid, pixel by pixel.
    void parts(const std::vector<ArtPart>& list);
    // A line through points, `px` picture pixels wide.
    void polyline(const std::vector<Vec2>& pts, const QColor& col, double px);
    // Steam's cup or pot: a small vessel.
    void cup(double x, double y, const QColor& col);
    // Lit neon signs in art pixels, as the scripts' sign tables place them: a glow, a dark
    // backing and the lit tube inside.
    void neon(const std::vector<Sign>& signs);
    // The frame round a window of any outline, on the art grid and kept off the glass: each
    // stroke (a pen along the outline, shifted down by `drop`) is drawn in turn, then the
    // glass itself is cleared, so the frame lies wholly outside it.
    struct FrameStroke {
        double drop;
        QColor col;
        double width;
    };
    void frameOutside(const std::vector<std::pair<float, float>>& outline, const std::vector<FrameStroke>& strokes);
    // A round wall clock with its hour marks, centre and radius in art pixels.
    void clockFace(double cx, double cy, double r);
};

// The night outside (see Canvas::nightOutside), seen only through a mask: a window's glass.
void outsideThrough(Canvas& k, const LofiMask& m, const QColor& top, const QColor& low, bool rain, bool snow,
                    double horizon);

// A line through points in the canvas' own units, `px` picture pixels wide, with round caps.
void wire(Canvas& k, const std::vector<Vec2>& points, double px, const QColor& col);

} // namespace sceneart
