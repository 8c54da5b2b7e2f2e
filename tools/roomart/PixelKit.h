#pragma once

// Pixel-art rooms: drawn on a 320 x 180 grid with a small palette, hard edges and
// ordered dithering, then scaled up by a whole factor.

#include "Room.h"

#include <QPainter>

constexpr int artW = 320, artH = 180, artScale = 6;

QColor pal(const char* hex);

// The layers of a pixel room while it is painted: colours and light maps, every one on
// the art grid. Light maps hold 0..1.27 as grey levels (200 = 1).
class Pix {
public:
    Pix();
    QImage img;
    QImage amb, win, fire, glass, glow;

    void rect(int x, int y, int w, int h, const QColor& c);
    void rect(const QRect& r, const QColor& c) { rect(r.x(), r.y(), r.width(), r.height(), c); }
    void px(int x, int y, const QColor& c);
    void poly(const QPolygon& points, const QColor& c);
    void ellipse(const QRect& r, const QColor& c);
    void line(int x0, int y0, int x1, int y1, const QColor& c);
    // Two colours mixed by ordered dithering: level 0 all a, 1 all b.
    void dither(const QRect& r, const QColor& a, const QColor& b, double level);
    // Per-pixel fill.
    void shade(const QRect& r, const std::function<QColor(int, int)>& f);

    // Light maps.
    static void setMap(QImage& map, const QRect& r, double v);
    static void mulMap(QImage& map, const QRect& r, double k);
    static void mapFn(QImage& map, const QRect& r, const std::function<double(int, int, double)>& f);
    static double value(const QImage& map, int x, int y);

    RoomLayers layers() const;
};

// Materials.
void vPlanks(Pix& p, const QRect& r, const std::vector<QColor>& tones, const QColor& seam, std::uint32_t seed);
void hLogs(Pix& p, const QRect& r, int logH, const QColor& light, const QColor& mid, const QColor& dark, const QColor& chink,
           std::uint32_t seed);
void bricks(Pix& p, const QRect& r, int bw, int bh, const std::vector<QColor>& tones, const QColor& mortar, std::uint32_t seed,
            int offsetX = 0);
void stones(Pix& p, const QRect& r, double size, const std::vector<QColor>& tones, const QColor& mortar, std::uint32_t seed);
void floorBoards(Pix& p, int y0, QPointF vp, const std::vector<QColor>& tones, const QColor& seam, std::uint32_t seed);

// Furniture.
// A window: frame, mullions, sill; returns the glass rectangles and marks them as glass.
std::vector<QRect> window(Pix& p, const QRect& frame, int cols, int rows, int border, int bar, const QColor& frameLight,
                          const QColor& frameDark, const QColor& sill);
void logEnd(Pix& p, int cx, int cy, int r, const QColor& bark, const QColor& wood, const QColor& ring);
// A basket of logs in the rectangle (logs above the rim).
void logBasket(Pix& p, const QRect& r, const QColor& light, const QColor& mid, const QColor& dark, std::uint32_t seed);
// A stack of logs, cut ends towards us.
void logPile(Pix& p, const QRect& r, std::uint32_t seed);
// A sprite of a log seen from the side, at art resolution, scaled up by artScale.
QImage pixelLog(int w, int h, const QColor& barkLight, const QColor& barkMid, const QColor& barkDark, const QColor& endWood,
                const QColor& endRing, std::uint32_t seed);

// Pixel scenery for the view outside: paint a layer with QPainter; what it covers is
// taken over with the given haze.
void sceneryLayer(Outdoor& o, double haze, const std::function<void(QPainter&)>& paint);
void pine(QPainter& p, int x, int base, int h, const QColor& dark, const QColor& light, const QColor& snow);

// The empty firebox: firebrick back and sides, an ash floor, soot rising; under an
// arched top when given (rise as a fraction of the height, power of the curve).
void fireboxInterior(Pix& p, const QRect& box, int top, std::optional<std::pair<double, double>> arch,
                     const std::vector<QColor>& brick, const QColor& soot, const QColor& ash);
// Whether a point of the firebox lies below its arch.
bool underArch(const QRect& box, std::optional<std::pair<double, double>> arch, int x, int y);
// The grate picture: the painting where the mask is set, transparent elsewhere.
QImage grateFrom(const Pix& p, const QRect& box, const QImage& mask);
