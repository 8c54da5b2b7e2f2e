#pragma once

#include "lofi/Lofi.h"

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <vector>

// The regions of the pixel paintings that masks read as run tables (window glass, a
// street, a glow, a neon sign), and the painted lights that the long position tables list.
// They are drawn here on the 320 x 180 art grid; the generator writes their runs and
// positions into the lofi engine's traced tables and paints the pictures through them.

// One bit per art pixel of the 320 x 180 grid.
class ArtGrid {
public:
    static constexpr int width = 320, height = 180;

    bool at(int x, int y) const;
    void set(int x, int y, bool on = true);
    // [x0, x1) x [y0, y1)
    void rect(int x0, int y0, int x1, int y1, bool on = true);
    // Pixels whose centre lies inside the polygon (nonzero winding).
    void polygon(const std::vector<QPointF>& points, bool on = true);
    // Pixels whose centre lies inside the ellipse.
    void ellipse(double cx, double cy, double rx, double ry, bool on = true);
    // A connected one-pixel line from pixel to pixel.
    void line(int x0, int y0, int x1, int y1, bool on = true);
    // Sets (or clears) every pixel that is set in `other`.
    void paint(const ArtGrid& other, bool on = true);
    void keepOnly(const ArtGrid& other);  // clears every pixel not set in `other`

    // The runs (x0, y, x1) row by row, left to right.
    std::vector<std::uint16_t> runs() const;
    int runCount() const;

private:
    std::vector<std::uint8_t> cells_ = std::vector<std::uint8_t>(width * height, 0);
};

// A thing painted in one colour on the art grid.
struct ArtPart {
    ArtGrid cells;
    QColor colour;
};

// A traced region: what the mask covers, and what the painting shows around and in front
// of it (frames first, then the parts in order, after the region's own content).
struct TracedRegion {
    QString name;                 // the table's name
    ArtGrid area;                 // the mask
    std::vector<ArtPart> behind;  // painted before the area's content (frames, walls)
    std::vector<ArtPart> front;   // painted after it (things before the glass, tubes)
};

// The seven regions, in the order the tables are written.
const std::vector<TracedRegion>& tracedRegions();
const TracedRegion& tracedRegion(const QString& name);

// The rooftop's string lights: each string as a polyline in painting fractions, and the
// bulbs hung on them in table order.
struct RooftopLights {
    std::vector<std::vector<Vec2>> posts;  // where each string is tied, string by string
    std::vector<std::vector<Vec2>> strings;
    std::vector<Vec3> bulbs;
};
const RooftopLights& rooftopLights();

// The city seen from the study: building blocks (x0, y0, x1, y1 in painting fractions),
// the street far below between them (its pavements' outline and the carriageway's, both
// in painting fractions) and the lit windows on the blocks in table order.
struct StudyCity {
    std::vector<ARect> blocks;
    Polygon street;
    Polygon road;
    std::vector<Vec3> lights;
};
const StudyCity& studyCity();

// The source file of the traced tables, as committed in the lofi engine.
QByteArray tracedSource();
