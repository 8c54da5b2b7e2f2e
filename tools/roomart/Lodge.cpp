// "Snowy Lodge": a log cabin with a fieldstone chimney, an arched opening with
// andirons, two windows onto a snowy pine forest.

#include "Smooth.h"

#include <QPainter>

namespace {

// Vanishing point (960, 430) and focal length 1000, in painting pixels. Room Y grows downwards,
// with the floor at Y = 1. The shaders below undo the projection as X = (x - vx) * Z / f and Y =
// (y - vy) * Z / f once they know one of the three coordinates from the surface they paint.
const Persp P{960, 430, 1000};
// Through P these put the back wall at x 960 ± 2.03 / 2.78 * 1000, about 230 to 1690, and y about
// 95 to 790. Walls, floor, occlusion and the light pools follow a change here; the rectangles
// given in painting pixels below do not.
constexpr double halfW = 2.03, backZ = 2.78, ceilY = -0.93, logD = 0.158;
constexpr double breastZ = 2.48, breastX = 0.67;
// hearthY must agree with the firebox rectangle: at the breast's depth it projects to 430 + 0.9 /
// 2.48 * 1000, about 793, which is also firebox.bottom(), so the slab starts where the opening
// ends.
constexpr double hearthX = 0.8, hearthZ = 2.10, hearthY = 0.9;

// The features the layout names, in painting pixels.
const QRectF firebox(791, 511, 338, 282);
const QRectF basketRect(296, 688, 236, 200);
const QPointF matchboxAt(1236, 444);
const QRectF windows[2] = {QRectF(330, 232, 270, 358), QRectF(1320, 232, 270, 358)};
constexpr double frameW = 16, mullion = 10;
// Spans both windows inside their frames: 330 + 16 = 346 on the left, 1590 - 16 = 1574 on the
// right, and 232 + 16 = 248 at the top. Moving a window or changing frameW means updating this
// too.
const QRectF glassBox(346, 248, 1228, 326);

// Returns twelve panes, the left window's six first, row by row. Inside its frame a window
// measures 238 x 326; one upright bar and two crossbars of 10 leave panes of 114 x 102. Both the
// painting and the room definition use this list, so they can't drift apart.
std::vector<QRectF> glassPanes()
{
    std::vector<QRectF> panes;
    for (const QRectF& w : windows) {
        const QRectF inner = w.adjusted(frameW, frameW, -frameW, -frameW);
        const double pw = (inner.width() - mullion) / 2, ph = (inner.height() - 2 * mullion) / 3;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                panes.emplace_back(inner.x() + c * (pw + mullion), inner.y() + r * (ph + mullion), pw, ph);
    }
    return panes;
}

// rise is the arch's drop from crown to sides as a share of the firebox height, and power shapes
// the curve. With 0.17 and 2 the crown is at y = 511 and the sides start at 511 + 0.17 * 282,
// about 559. The sides and bottom follow the firebox rectangle.
QPainterPath openingPath(double rise, double power)
{
    // The arched top of the opening, the stones above it belong to the chimney.
    QPainterPath path;
    const int steps = 64;
    path.moveTo(firebox.left(), firebox.bottom());
    for (int i = 0; i <= steps; ++i) {
        const double q = double(i) / steps;
        const double y = firebox.top() + rise * firebox.height() * std::pow(std::abs(2 * q - 1), power);
        path.lineTo(firebox.left() + q * firebox.width(), y);
    }
    path.lineTo(firebox.right(), firebox.bottom());
    path.closeSubpath();
    return path;
}

// Draws in coordinates local to the firebox, one image pixel per painting pixel, on a transparent
// ground. paint() composites it at the firebox's corner.
QImage grateImage()
{
    QImage img(int(firebox.width()), int(firebox.height()), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor iron(38, 36, 38);
    const double H = firebox.height(), W = firebox.width();
    // Andirons: posts with ball finials at both ends, feet on the floor.
    for (double x : {34.0, W - 34.0}) {
        // The gradient is made per post because its coordinates are absolute in the image; a
        // shared one would shade one post and leave the other flat.
        QLinearGradient g(x - 7, 0, x + 7, 0);
        g.setColorAt(0, QColor(30, 28, 30));
        g.setColorAt(0.4, QColor(88, 84, 82));
        g.setColorAt(1, QColor(24, 22, 24));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(x - 6, H - 96, 12, 86), 4, 4);
        p.drawEllipse(QPointF(x, H - 104), 12, 12);
        p.drawRoundedRect(QRectF(x - 18, H - 14, 36, 10), 4, 4);
        p.setBrush(QColor(120, 112, 104));
        p.drawEllipse(QPointF(x - 4, H - 108), 3.5, 3.5);
    }
    // The log grate: a front rail and short bars with knobs.
    p.setBrush(iron);
    p.drawRoundedRect(QRectF(40, H - 34, W - 80, 9), 3, 3);
    for (int k = 0; k < 10; ++k) {
        // Ten bars spread evenly between 52 and W - 52: with W = 338 they are 26 pixels apart,
        // from 52 to 286.
        const double x = 52 + k * (W - 104) / 9.0;
        p.drawRoundedRect(QRectF(x - 3.5, H - 64, 7, 40), 3, 3);
        p.drawEllipse(QPointF(x, H - 66), 5.5, 5.5);
    }
    p.drawRect(QRectF(50, H - 26, 7, 22));
    p.drawRect(QRectF(W - 57, H - 26, 7, 22));
    p.setPen(QPen(QColor(90, 84, 80), 1.5));
    p.drawLine(QPointF(42, H - 33), QPointF(W - 42, H - 33));
    return img;
}

// Paints back to front into one colour canvas, while parallel maps of the same size record how
// light treats the same pixels. A later fill hides an earlier one, so the order of the blocks is
// the depth order of the room. The maps aren't reset when something is painted over; their factors
// accumulate. def.arch must be set, and the fixed pixel positions expect the size given in
// lodgeRoom().
RoomLayers paint(const RoomDef& def)
{
    const int W = def.width, H = def.height;
    RoomLayers L;
    L.albedo = Canvas(W, H, hex("#302418"));
    // Maps that are multiplied into start at 1 and maps that are added to start at 0; any other
    // start would shift or cancel what follows.
    L.ambient = Map(W, H, 1.0);
    L.window = Map(W, H, 0.0);
    L.fireReach = Map(W, H, 1.0);
    L.glass = Map(W, H, 0.0);
    L.emissive = Map(W, H, 0.0);
    L.fireSource = {960, 770};
    L.fireRadius = 430;
    L.fireStrength = 1.55;
    Canvas& C = L.albedo;

    const QPointF bwTL = P.at(-halfW, ceilY, backZ), bwTR = P.at(halfW, ceilY, backZ);
    const QPointF bwBL = P.at(-halfW, 1, backZ), bwBR = P.at(halfW, 1, backZ);

    // Ceiling: boards with heavy beams running into the room.
    C.fill(QRectF(0, 0, W, bwTL.y() + 1), [&](double x, double y) {
        // Depth of the ceiling point behind this pixel: about 2.16 at the top of the picture and
        // 2.78 at the back wall. The limit keeps the divisor negative, as it has to be above the
        // vanishing point.
        const double Z = P.f * ceilY / std::min(y - P.vy, -1e-6);
        const double X = (x - P.vx) * Z / P.f;
        // Beams 0.16 wide repeat every 0.9 across the room. Adding 10 keeps the argument positive,
        // so the spacing doesn't mirror around X = 0.
        const double beam = std::fmod(std::abs(X + 10) , 0.9);
        if (beam < 0.16)
            return woodGrain(Z * 2, X * 3, 41, hex("#4a3220")) * (0.7 + 0.3 * std::sin(beam / 0.16 * M_PI));
        return planks(X, Z, 0.15, 42, hex("#7a5636")) * 0.85;
    });
    // Side walls of logs.
    auto sideWall = [&](double x, double y) {
        // On a side wall X is known, so depth follows from the pixel's column: 2.03 * 1000 / 960,
        // about 2.11, at the picture's edge and 2.78 at the corner. The quads stop at the back
        // wall, far from the column of the vanishing point, where this would divide by zero.
        const double X = x < P.vx ? -halfW : halfW;
        const double Z = P.f * X / (x - P.vx);
        const double Y = (y - P.vy) * Z / P.f;
        return logWall(Z * 1.0, Y, ceilY, logD, x < P.vx ? 51 : 52);
    };
    // Painted over the full-width ceiling. The lower edge runs from the same two points as the
    // floor polygon below, so wall and floor meet along one line.
    C.fill(quad({0, P.at(-halfW, ceilY, 2.0).y() - 400}, bwTL, bwBL, {0, P.at(-halfW, 1, 1.0).y()}), sideWall);
    C.fill(quad({double(W), P.at(halfW, ceilY, 2.0).y() - 400}, bwTR, bwBR, {double(W), P.at(halfW, 1, 1.0).y()}), sideWall);
    // Back wall.
    C.fill(QRectF(bwTL, bwBR), [&](double x, double y) {
        const double X = (x - P.vx) * backZ / P.f, Y = (y - P.vy) * backZ / P.f;
        return logWall(X, Y, ceilY, logD, 53);
    });
    // A crossbeam under the ceiling.
    C.fill(QRectF(bwTL.x(), bwTL.y(), bwTR.x() - bwTL.x(), 34), [&](double x, double y) {
        const double v = (y - bwTL.y()) / 34;
        return woodGrain(x / 300, v * 0.1, 54, hex("#5a3d26")) * (0.55 + 0.45 * std::sin(v * M_PI * 0.9 + 0.2));
    });
    // Floor boards.
    QPainterPath floor = polygonPath({{0, P.at(-halfW, 1, 1.0).y()}, bwBL, bwBR, {double(W), P.at(halfW, 1, 1.0).y()},
                                      {double(W), double(H)}, {0, double(H)}});
    C.fill(floor, [&](double x, double y) {
        // Boards are computed in room units, so they narrow with distance although the fill runs
        // over pixels.
        const double Z = P.floorZ(y);
        const double X = (x - P.vx) * Z / P.f;
        return planks(X, Z, 0.16, 61, hex("#8a5a33"));
    });

    // Windows: stained frames, mullions, a sill; the glass shows the outside.
    for (const QRectF& w : windows) {
        C.fill(roundedPath(w.adjusted(-6, -6, 6, 6), 3), hex("#4a3220"));
        C.fill(w, [&](double x, double y) { return woodGrain(y / 200, x / 60, 71, hex("#7b5534")); });
        const QRectF sill(w.left() - 14, w.bottom() - 2, w.width() + 28, 16);
        C.fill(sill, [&](double x, double y) {
            const double v = (y - sill.top()) / sill.height();
            return woodGrain(x / 300, v * 0.05, 72, hex("#8a6240")) * (v < 0.35 ? 1.15 : 0.7);
        });
    }
    // The panes get a dark base colour here, and the glass map marks them with 1. The view itself
    // isn't painted into the canvas; it comes from L.exterior.
    for (const QRectF& pane : glassPanes()) {
        C.fill(pane, hex("#101418"));
        L.glass.add(rectPath(pane), [](double, double) { return 1.0; });
        // Bevelled edges of the frame around each pane.
        C.multiply(rectPath(pane.adjusted(-3, -3, 3, 3)).subtracted(rectPath(pane)), [](double, double) { return Vec3(0.7, 0.7, 0.7); });
    }

    // Chimney breast of fieldstone up to the ceiling.
    const QPointF brTL = P.at(-breastX, ceilY, breastZ), brBR = P.at(breastX, 1, breastZ);
    C.fill(QRectF(brTL, brBR), [&](double x, double y) {
        const double X = (x - P.vx) * breastZ / P.f, Y = (y - P.vy) * breastZ / P.f;
        return fieldStone(X, Y, 0.135, 81);
    });
    // The chimney casts a soft shadow on the log wall beside it.
    L.ambient.multiply(rectPath(QRectF(brTL.x() - 40, bwTL.y(), 40, bwBL.y() - bwTL.y())),
                       [&](double x, double) { return 0.55 + 0.45 * (brTL.x() - x) / 40; });
    // As on the left side, the factor is 0.55 against the chimney and returns to 1 at 40 pixels
    // away, so the shadow ends without an edge.
    L.ambient.multiply(rectPath(QRectF(brBR.x(), bwTL.y(), 40, bwBL.y() - bwTL.y())),
                       [&](double x, double) { return 0.55 + 0.45 * (x - brBR.x()) / 40; });

    // The firebox: an arched opening with soot-dark firebrick inside.
    const auto arch = *def.arch;
    const QPainterPath opening = openingPath(arch.first, arch.second);
    // Shrinking the firebox's front corners towards the vanishing point by 2.48 / 2.9, about
    // 0.855, puts them at depth 2.9. The bottom left corner moves from (791, 793) to about (815,
    // 740).
    const double inner = breastZ / 2.9;  // scale of the back wall of the firebox
    auto toBack = [&](QPointF p) { return QPointF(P.vx + (p.x() - P.vx) * inner, P.vy + (p.y() - P.vy) * inner); };
    const QPointF ibBL = toBack(firebox.bottomLeft()), ibBR = toBack(firebox.bottomRight());
    const QPointF ibTL = toBack(firebox.topLeft()), ibTR = toBack(firebox.topRight());
    C.fill(opening, [&](double x, double y) {
        // Dividing by inner and multiplying by breastZ amounts to a projection depth of 2.9, so
        // the brick courses on the back wall have the scale of that wall and not of the chimney's
        // face.
        const double Y = (y - P.vy) / inner * breastZ / P.f;
        // Inner floor, side walls and back wall, told apart by where the point falls.
        if (y > ibBL.y()) {
            // t is 0 at the back edge of the inner floor and 1 at the front. The floor widens with
            // it; pixels outside lx to rx fall through to the brick code below.
            const double t = (y - ibBL.y()) / (firebox.bottom() - ibBL.y());
            const double lx = lerp(ibBL.x(), firebox.left(), t), rx = lerp(ibBR.x(), firebox.right(), t);
            if (x > lx && x < rx) {
                const double n = fbm(x / 14, y / 6, 3, 91);
                return mix(hex("#3b3734"), hex("#6a645e"), n) * (0.7 + 0.3 * t);
            }
        }
        const bool leftWall = x < ibTL.x() + (y - ibTL.y()) * 0 && x < lerp(firebox.left(), ibBL.x(), 1);
        const bool rightWall = x > ibTR.x();
        Vec3 c;
        if (leftWall || rightWall) {
            // 0 at the front edge of a side wall and 1 where it meets the back wall. It serves as
            // the brick's horizontal coordinate and brightens the wall from 0.55 to 0.75.
            const double depth = leftWall ? (x - firebox.left()) / (ibTL.x() - firebox.left())
                                          : (firebox.right() - x) / (firebox.right() - ibTR.x());
            c = brick(depth * 0.4, Y, 0.2, 0.065, leftWall ? 92 : 93, hex("#6a3b2a")) * (0.55 + 0.2 * depth);
        } else {
            const double X = (x - P.vx) / inner * breastZ / P.f;
            c = brick(X, Y, 0.22, 0.068, 94, hex("#6b3a28")) * 0.8;
        }
        // Soot rises up the back.
        const double soot = smoothstep(0.75, 0.25, (y - firebox.top()) / firebox.height());
        const double blot = fbm(x / 40, y / 25, 3, 95);
        return mix(c, hex("#151312"), clamp01(soot * 0.9 + 0.25 * blot));
    });
    L.ambient.multiply(opening, [&](double, double y) { return 0.35 + 0.4 * smoothstep(firebox.top(), firebox.bottom(), y); });
    L.window.multiply(opening, [](double, double) { return 0.3; });
    // Above 1 on purpose of the scale: the factor rises from 1.8 at the top of the firebox to 2.4
    // at its floor, while most other surfaces set here get less than 1.
    L.fireReach.multiply(opening, [&](double, double y) { return 1.8 + 0.6 * smoothstep(firebox.top(), firebox.bottom(), y); });
    // Dressed stones around the arch, a keystone at the top, jambs at the sides.
    {
        const int steps = 96;
        const double rise = arch.first * firebox.height(), band = 34;
        // Has to stay the same curve as in openingPath(), or a gap or overlap opens between the
        // stones and the firebox.
        auto curveY = [&](double q) { return firebox.top() + rise * std::pow(std::abs(2 * q - 1), arch.second); };
        QPolygonF poly;
        for (int i = 0; i <= steps; ++i) {
            const double q = double(i) / steps;
            poly << QPointF(firebox.left() + q * firebox.width(), curveY(q));
        }
        // The outline runs along the lower curve to the right, round the right end block, back
        // along the curve raised by band, and round the left one. Both blocks are 24 wide and
        // level, as the curve isn't evaluated beyond the opening.
        poly << QPointF(firebox.right() + 24, curveY(1)) << QPointF(firebox.right() + 24, curveY(1) - band);
        for (int i = steps; i >= 0; --i) {
            const double q = double(i) / steps;
            poly << QPointF(firebox.left() + q * firebox.width(), curveY(q) - band);
        }
        poly << QPointF(firebox.left() - 24, curveY(0) - band) << QPointF(firebox.left() - 24, curveY(0));
        QPainterPath ring;
        ring.addPolygon(poly);
        ring.closeSubpath();
        ring.setFillRule(Qt::WindingFill);
        C.fill(ring, [&](double x, double y) {
            const double q = (x - firebox.left()) / firebox.width();
            int k;
            double seam;
            double across;
            if (q < 0 || q > 1) {
                // The springers at both ends.
                k = q < 0 ? 100 : 101;
                seam = std::min({std::abs(x - (firebox.left() - 24)), std::abs(x - (firebox.right() + 24)),
                                 std::abs(x - firebox.left()), std::abs(x - firebox.right())}) * 0.5 + 0.5;
                across = 1;
            } else {
                // Voussoirs: an odd number so a keystone sits at the top.
                const double t = q * 11;
                k = int(std::floor(t));
                // Distance to the nearest joint, scaled so that the test against 1.6 below leaves
                // about 4.5 pixels of mortar on either side of a joint.
                seam = std::abs(t - std::round(t)) * 11;
                // 0 at the opening's edge and 1 at the outer edge of the ring.
                across = (curveY(q) - y) / band;
            }
            const Vec3 base = mix(hex("#9c9282"), hex("#b3a895"), hash2(k, 1, 96));
            const double n = fbm(x / 7, y / 7, 3, 97), chip = fbm(x / 20, y / 20, 2, 98);
            Vec3 c = base * (0.78 + 0.22 * n + 0.1 * (chip - 0.5));
            c = c * (0.8 + 0.3 * smoothstep(0.0, 0.35, across));  // the face turns in at the opening
            if (seam < 1.6)
                c = hex("#6c655a") * (0.55 + 0.15 * n);
            return c;
        });
        L.fireReach.multiply(ring, [](double, double) { return 0.7; });
    }

    // Hearth: a raised slab of big flat stones.
    const QPointF hTL = P.at(-hearthX, hearthY, breastZ), hTR = P.at(hearthX, hearthY, breastZ);
    const QPointF hFL = P.at(-hearthX, hearthY, hearthZ), hFR = P.at(hearthX, hearthY, hearthZ);
    const QPointF hBL = P.at(-hearthX, 1, hearthZ), hBR = P.at(hearthX, 1, hearthZ);
    C.fill(quad(hTL, hTR, hFR, hFL), [&](double x, double y) {
        // The slab's top lies at the known height hearthY, so depth comes from the pixel's row.
        const double Z = P.f * hearthY / (y - P.vy);
        const double X = (x - P.vx) * Z / P.f;
        // Stones of 0.4 by 0.19 divide the slab into four columns and two rows: 1.6 / 0.4 and 0.38
        // / 0.19. The joint limits below, 0.025 and 0.05, differ because they are shares of
        // unequal sides; both come to about 0.01 in room units.
        const double u = (X + hearthX) / 0.4, v = (Z - hearthZ) / 0.19;
        const double su = u - std::floor(u), sv = v - std::floor(v);
        const double id = hash2(int(std::floor(u)), int(std::floor(v)), 101);
        Vec3 c = mix(hex("#7c7a76"), hex("#928d85"), id) * (0.85 + 0.2 * fbm(X * 20, Z * 20, 3, 102));
        if (su < 0.025 || sv < 0.05)
            c = c * 0.55;
        // Ash and soot near the opening.
        c = mix(c, hex("#4a4642"), 0.5 * smoothstep(breastZ - 0.12, breastZ, Z) * (1 - std::abs(X) / hearthX));
        return c;
    });
    C.fill(quad(hFL, hFR, hBR, hBL), [&](double x, double y) {
        const double Z = hearthZ;
        const double X = (x - P.vx) * Z / P.f, Y = (y - P.vy) * Z / P.f;
        return fieldStone(X, Y, 0.09, 103) * 0.9;
    });
    L.fireReach.multiply(quad(hTL, hTR, hFR, hFL), [](double, double) { return 1.05; });
    L.fireReach.multiply(quad(hFL, hFR, hBR, hBL), [](double, double) { return 0.8; });

    // The mantel: a rough-hewn beam, with a shadow under it.
    const double mZ = 2.36;
    const QPointF mTL = P.at(-0.8, 0.06, mZ), mBR = P.at(0.8, 0.16, mZ);
    const QRectF mantel(mTL, mBR);
    const QRectF mantelTop(P.at(-0.8, 0.06, breastZ).x(), P.at(-0.8, 0.06, breastZ).y(), 0, 0);
    C.fill(QRectF(mantel.left() + 4, mantel.top() - 3, mantel.width() - 8, 4), hex("#8a6a48"));
    C.fill(mantel, [&](double x, double y) {
        const double v = (y - mantel.top()) / mantel.height();
        Vec3 c = woodGrain(x / 260, v * 0.12, 111, hex("#6e4a2c"));
        c = c * (1.05 - 0.35 * v);
        const double adze = fbm(x / 30, y / 12, 3, 112);
        return c * (0.85 + 0.25 * adze);
    });
    L.ambient.multiply(rectPath(QRectF(mantel.left(), mantel.bottom(), mantel.width(), 40)),
                       [&](double, double y) { return 0.55 + 0.45 * smoothstep(mantel.bottom(), mantel.bottom() + 40, y); });
    // The strip under the mantel reaches 40 pixels into the opening, where its 0.6 multiplies the
    // factor already set for the firebox. The later blur hides the step.
    L.fireReach.multiply(rectPath(QRectF(brTL.x(), mantel.bottom(), brBR.x() - brTL.x(), firebox.top() - mantel.bottom() + 40)),
                         [](double, double) { return 0.6; });
    L.fireReach.multiply(rectPath(QRectF(brTL.x(), 0, brBR.x() - brTL.x(), mantel.top())),
                         [&](double, double y) { return 0.35 + 0.35 * smoothstep(0, mantel.top(), y); });
    L.fireReach.multiply(rectPath(mantel), [&](double, double y) { return 0.55 + 0.6 * smoothstep(mantel.top(), mantel.bottom(), y); });

    // On the mantel: two candles and a sprig of pine; the matchbox's place stays bare.
    const double shelf = mantel.top() - 2;
    // Centre and height of each candle in pixels; both stand on shelf and grow upwards from it.
    for (auto [cx, h] : {std::pair{680.0, 52.0}, std::pair{714.0, 36.0}}) {
        const QRectF candle(cx - 9, shelf - h, 18, h);
        C.fill(candle, [&](double x, double) {
            const double u = (x - candle.left()) / candle.width();
            return hex("#ece3cf") * (0.7 + 0.35 * std::sin(u * M_PI));
        });
        C.fill(ellipsePath(QRectF(cx - 1.2, shelf - h - 8, 2.4, 8)), hex("#222222"));
        // The flames glow only while the room is lit.
        L.emissive.add(ellipsePath(QRectF(cx - 4, shelf - h - 20, 8, 15)), [&](double x, double y) {
            // Distance from the flame's centre in units of its half width and half height, so the
            // glow fades to 0 near the rim of the ellipse. The peak of 1.3 lies above full white.
            const double d = std::hypot((x - cx) / 4, (y - (shelf - h - 12)) / 7);
            return 1.3 * clamp01(1 - d);
        });
        L.emissive.add(ellipsePath(QRectF(cx - 40, shelf - h - 50, 80, 80)), [&](double x, double y) {
            // A faint halo of radius 40 is added on top of the flame. Squaring the falloff lets it
            // end softly; at half the radius 0.03 of the 0.12 is left.
            const double d = std::hypot(x - cx, y - (shelf - h - 12)) / 40;
            return 0.12 * clamp01(1 - d) * clamp01(1 - d);
        });
    }
    {
        Rng rng(121);
        for (int i = 0; i < 90; ++i) {
            // The height spread shrinks away from x = 955: at either end about 3 of the 16 pixels
            // remain, so the sprig is bushy in the middle and thin at its tips. The generator is
            // local to the block, so changes here leave the other decorations alone.
            const double x = rng.range(760, 1150), y = shelf - rng.range(0, 16) * (1 - std::abs(x - 955) / 240);
            const double a = rng.range(-0.6, 0.6), len = rng.range(10, 22);
            QPainterPath needle;
            needle.moveTo(x, y);
            needle.lineTo(x + len * std::cos(a), y - len * std::sin(a) * 0.4 - 2);
            QPainterPathStroker stroker;
            stroker.setWidth(2.4);
            C.fill(stroker.createStroke(needle), mix(hex("#1f3b24"), hex("#3d6b3a"), rng.uniform()));
        }
        for (int i = 0; i < 7; ++i) {
            const double x = 790 + i * 55 + rng.range(-8, 8);
            C.fill(ellipsePath(QRectF(x - 4, shelf - 9, 8, 8)), hex("#9e1f1f"));
        }
    }

    // A pine wreath with a red bow above the mantel.
    {
        const QPointF c(960, 285);
        Rng rng(131);
        // A dark ring goes down first so that gaps between the needles show green and not stone.
        C.fill(ellipsePath(QRectF(c.x() - 80, c.y() - 80, 160, 160)).subtracted(ellipsePath(QRectF(c.x() - 44, c.y() - 44, 88, 88))),
               hex("#1d3620"));
        for (int i = 0; i < 700; ++i) {
            const double ang = rng.range(0, 2 * M_PI), r = rng.range(46, 80);
            const double x = c.x() + r * std::cos(ang), y = c.y() + r * std::sin(ang);
            // The needle points along the ring's tangent, turned by up to 0.7 radians either way,
            // so the wreath looks wound and still ragged.
            const double a = ang + M_PI / 2 + rng.range(-0.7, 0.7), len = rng.range(8, 16);
            QPainterPath needle;
            needle.moveTo(x, y);
            needle.lineTo(x + len * std::cos(a), y + len * std::sin(a));
            QPainterPathStroker stroker;
            stroker.setWidth(2.2);
            // Screen y grows downwards, so sin(ang) is -1 at the top: needles there get 1.1, those
            // at the bottom 0.6, as if lit from above.
            const double lightK = 0.6 + 0.5 * clamp01(-std::sin(ang) * 0.5 + 0.5);
            C.fill(stroker.createStroke(needle), mix(hex("#1f3d24"), hex("#4a7a45"), rng.uniform()) * lightK);
        }
        for (int i = 0; i < 16; ++i) {
            const double ang = rng.range(0, 2 * M_PI), r = rng.range(52, 74);
            const QPointF b(c.x() + r * std::cos(ang), c.y() + r * std::sin(ang));
            C.fill(ellipsePath(QRectF(b.x() - 5, b.y() - 5, 10, 10)), [&](double x, double y) {
                // The brightest spot lies 2 pixels up and left of the berry's centre, which makes
                // the flat disc look round.
                return hex("#b3262a") * (1.1 - 0.5 * std::hypot(x - b.x() + 2, y - b.y() + 2) / 5);
            });
        }
        // The bow at the bottom.
        const QPointF bow(c.x(), c.y() + 70);
        C.fill(polygonPath({{bow.x(), bow.y()}, {bow.x() - 34, bow.y() - 18}, {bow.x() - 30, bow.y() + 14}}), hex("#b0222a"));
        C.fill(polygonPath({{bow.x(), bow.y()}, {bow.x() + 34, bow.y() - 18}, {bow.x() + 30, bow.y() + 14}}), hex("#a01e26"));
        C.fill(polygonPath({{bow.x() - 4, bow.y()}, {bow.x() - 18, bow.y() + 44}, {bow.x() - 6, bow.y() + 40}}), hex("#8e1a22"));
        C.fill(polygonPath({{bow.x() + 4, bow.y()}, {bow.x() + 18, bow.y() + 44}, {bow.x() + 6, bow.y() + 40}}), hex("#8e1a22"));
        C.fill(ellipsePath(QRectF(bow.x() - 8, bow.y() - 7, 16, 14)), hex("#c42d33"));
        // The ring is shifted right and down from the wreath, so its shadow shows mainly on those
        // sides.
        L.ambient.multiply(ellipsePath(QRectF(c.x() - 84, c.y() - 78, 176, 176)).subtracted(ellipsePath(QRectF(c.x() - 40, c.y() - 36, 88, 88))),
                           [](double, double) { return 0.85; });
    }

    // A lantern on the left sill stands in front of the lower pane.
    {
        const QRectF sillTop(windows[0].left(), windows[0].bottom() - 2, windows[0].width(), 4);
        const double lx = 420, base = sillTop.top();
        const QPainterPath body = roundedPath(QRectF(lx - 20, base - 62, 40, 58), 4);
        const QPainterPath roof = polygonPath({{lx - 24, base - 60}, {lx, base - 84}, {lx + 24, base - 60}});
        const QPainterPath ringTop = ellipsePath(QRectF(lx - 7, base - 98, 14, 16));
        C.fill(body, hex("#2c2a28"));
        C.fill(roundedPath(QRectF(lx - 15, base - 56, 30, 44), 2), hex("#c9b48a"));
        C.fill(roof, hex("#24221f"));
        C.fill(ringTop.subtracted(ellipsePath(QRectF(lx - 4, base - 95, 8, 10))), hex("#2a2826"));
        C.fill(QRectF(lx - 24, base - 6, 48, 6), hex("#24221f"));
        // Clears the glass mark where the lantern covers a pane. This has to follow the marking of
        // the panes, or those pixels would still count as glass.
        for (const QPainterPath& part : {body, roof, ringTop, rectPath(QRectF(lx - 24, base - 6, 48, 6))})
            L.glass.multiply(part, [](double, double) { return 0.0; });
        L.emissive.add(roundedPath(QRectF(lx - 15, base - 56, 30, 44), 2), [&](double x, double y) {
            // The 1.2 leaves a core of constant 0.85 out to d = 0.2, after which the glow falls
            // off towards the corners.
            const double d = std::hypot((x - lx) / 15, (y - (base - 30)) / 22);
            return 0.85 * clamp01(1.2 - d);
        });
    }

    // Rug: a woven Nordic runner in front of the hearth.
    {
        // The near edge projects to y = 430 + 1000 / 1.48, about 1106, below the 1080 rows of the
        // picture, so the rug runs out of view at the bottom.
        const double zNear = 1.48, zFar = 2.04, xHalf = 1.05;
        const QPainterPath rug = quad(P.at(-xHalf, 1, zFar), P.at(xHalf, 1, zFar), P.at(xHalf, 1, zNear), P.at(-xHalf, 1, zNear));
        C.fill(rug, [&](double x, double y) {
            const double Z = P.floorZ(y), X = (x - P.vx) * Z / P.f;
            // u runs across the rug from left to right, v from the far edge at 0 to the near edge
            // at 1.
            const double u = (X + xHalf) / (2 * xHalf), v = (zFar - Z) / (zFar - zNear);
            // Distance to the closest bordered edge. The near edge has no term, as it lies outside
            // the picture. The factor 0.55 on v evens out the rug's unequal width and depth.
            const double border = std::min({u, 1 - u, v * 0.55, 1.0});
            Vec3 c;
            // Scaled by 40, the bands end at 0.8, 2.2 and 3.0: a dark edge, a two-coloured
            // diagonal twill, another dark line, then the field.
            const double bu = border * 40;
            if (border < 0.02)
                c = hex("#2a2f3a");
            else if (bu < 2.2)
                c = (int(std::floor((u + v) * 90)) & 1) ? hex("#e6dcc4") : hex("#9c2a2a");
            else if (bu < 3.0)
                c = hex("#2a2f3a");
            else {
                // Stripes and a row of diamonds in the field.
                const double s = v * 14;
                const double stripe = s - std::floor(s);
                const int band = int(std::floor(s)) % 4;
                c = band == 0 ? hex("#a32c2b") : band == 2 ? hex("#e4d9c0") : hex("#7d2022");
                // Both run from 0 at the middle of their cell to 1 at its edge, so a limit on
                // their sum cuts out a diamond. Twelve fit across the width, in the light stripes
                // where band is 2.
                const double du = std::abs(std::fmod(u * 12, 1.0) - 0.5) * 2, dv = std::abs(stripe - 0.5) * 2;
                if (band == 2 && du + dv < 0.9)
                    c = hex("#274236");
                if (stripe < 0.05)
                    c = c * 0.8;
            }
            // Woven texture: warp and weft laid on the floor, so it foreshortens with it; wool fuzz.
            const double weave = 0.88 + 0.14 * std::sin(X * 190) * std::sin(Z * 210) + 0.12 * (fbm(X * 70, Z * 70, 2, 141) - 0.5);
            c = c * weave * (0.9 + 0.2 * fbm(X * 5, Z * 5, 3, 142));
            // Worn paler where feet go, in front of the hearth.
            const double wear = smoothstep(0.55, 0.0, std::hypot((u - 0.5) * 1.5, (v - 0.7) * 1.4)) * (0.5 + 0.5 * fbm(X * 9, Z * 9, 3, 143));
            c = mix(c, c * 0.8 + Vec3(0.1, 0.09, 0.08), 0.45 * wear);
            // A soft ruck across one corner: lit on its near side, a shadow behind.
            const double t = (u * 0.8 + v * 0.55 - 0.36) / 0.05;
            return c * (1 - 0.4 * t * std::exp(-t * t));
        });
        // Subtracting the rug moved down by 4 pixels leaves a thin strip along its far edge, which
        // gets darkened.
        L.ambient.multiply(rug.subtracted(rug.translated(0, 4)), [](double, double) { return 0.8; });
    }

    // The log basket on the floor beside the hearth.
    {
        const QRectF b = basketRect;
        // With the basket rectangle at y 688 to 888 the wicker body spans about 774 to 880; the 86
        // pixels above it are room for the logs.
        const double bodyTop = b.top() + 86, bottom = b.bottom() - 8;
        QPainterPath body;
        body.moveTo(b.left() + 6, bodyTop);
        body.lineTo(b.right() - 6, bodyTop);
        body.lineTo(b.right() - 20, bottom);
        body.quadTo(b.center().x(), bottom + 10, b.left() + 20, bottom);
        body.closeSubpath();
        // Contact shadow on the floor.
        L.ambient.multiply(ellipsePath(QRectF(b.left() - 10, bottom - 20, b.width() + 30, 44)), [&](double x, double y) {
            const double d = std::hypot((x - b.center().x() - 8) / (b.width() * 0.6), (y - bottom - 2) / 20);
            return 0.35 + 0.65 * smoothstep(0.3, 1.0, d);
        });
        // Logs in the basket, cut ends towards us.
        Rng rng(151);
        struct End { QPointF c; double r; bool birch; };
        std::vector<End> ends;
        const double rim = bodyTop + 2;
        // Lower row first, then the one above and a single log on top, so that higher logs overlap
        // lower ones. The braced initialisers evaluate left to right, which fixes the order of the
        // random draws.
        for (int i = 0; i < 5; ++i)
            ends.push_back({{b.left() + 30 + i * 44 + rng.range(-4, 4), rim + 6 + rng.range(-3, 3)}, rng.range(21, 25), rng.chance(0.3)});
        for (int i = 0; i < 4; ++i)
            ends.push_back({{b.left() + 52 + i * 44 + rng.range(-4, 4), rim - 28 + rng.range(-3, 3)}, rng.range(20, 24), rng.chance(0.3)});
        ends.push_back({{b.left() + 96 + rng.range(-4, 4), rim - 60}, 21, false});
        for (const End& e : ends) {
            // A bit of the log's side behind its end.
            C.fill(ellipsePath(QRectF(e.c.x() - e.r + 6, e.c.y() - e.r - 6, 2 * e.r, 2 * e.r)),
                   e.birch ? hex("#b8b1a4") : hex("#3d2c1e"));
            // The log's index in the vector makes its seed, found by pointer difference. The loop
            // variable therefore has to stay a reference; a copy would not lie inside the vector.
            paintLogEnd(C, e.c, e.r, std::uint32_t(152 + (&e - ends.data())), e.birch);
        }
        // Painted after the logs, so the wicker hides their lower parts and they seem to stand
        // inside.
        C.fill(body, [&](double x, double y) {
            const double v = (y - bodyTop) / (bottom - bodyTop);
            const double mid = b.center().x();
            // The half width shrinks from 112 at the top to 98 at the bottom, matching the slanted
            // sides of the path, so u reaches ±1 at the outline.
            const double u = (x - mid) / (b.width() * 0.5 - 6 - 14 * v);
            // The arcsine wraps the weave round a cylinder and crowds it towards the sides. The
            // clamp is needed because edge pixels can lie slightly beyond ±1, where asin gives
            // NaN.
            const double around = std::asin(std::clamp(u, -1.0, 1.0)) * 80;
            Vec3 c = wicker(around + 200, y - bodyTop, 153);
            return c * (0.7 + 0.3 * std::sqrt(std::max(0.0, 1 - u * u)));
        });
        // The rim and two rope handles.
        C.fill(roundedPath(QRectF(b.left() + 2, bodyTop - 8, b.width() - 4, 14), 6), [&](double x, double y) {
            return wicker(x * 1.7, (y - bodyTop) * 3, 154) * 1.05;
        });
        for (double hx : {b.left() + 12, b.right() - 12}) {
            QPainterPath handle;
            handle.moveTo(hx, bodyTop + 8);
            handle.quadTo(hx + (hx < b.center().x() ? -18 : 18), bodyTop + 24, hx, bodyTop + 42);
            QPainterPathStroker stroker;
            stroker.setWidth(7);
            C.fill(stroker.createStroke(handle), hex("#7a5a34"));
        }
    }

    // Split firewood stacked against the wall at the right, cut ends towards us.
    {
        const double z = 2.6, x0 = 1.05, x1 = 1.86;
        const QPointF bl = P.at(x0, 1, z), br = P.at(x1, 1, z);
        // Pixels per room unit at the stack's depth, about 385, which makes r about 26 pixels.
        const double scale = P.f / z;
        Rng rng(161);
        const double r = 0.068 * scale;
        const int rows = 4;
        L.ambient.multiply(rectPath(QRectF(bl.x() - 30, bl.y() - rows * r * 1.75 - 20, br.x() - bl.x() + 60, rows * r * 1.75 + 30)),
                           [&](double x, double y) {
                               // 0 within the stack's width and growing to 1 over 30 pixels on
                               // either side, so the darkening of up to one half fades out
                               // sideways. top fades it out upwards.
                               const double dx = std::max({bl.x() - x, x - br.x(), 0.0}) / 30;
                               const double top = smoothstep(bl.y() - rows * r * 1.75, bl.y() - rows * r * 1.2, y);
                               return 1 - 0.5 * (1 - std::min(dx, 1.0)) * top;
                           });
        for (int row = 0; row < rows; ++row) {
            // Rows sit 1.72 radii apart instead of 2, because a piece sinks into the hollow
            // between the two below it.
            const double y = bl.y() - r * 0.98 - row * r * 1.72;
            // The width of about 312 pixels holds five pieces of 52, and two fewer pieces appear
            // in the upper pair of rows taken together: the counts are 5, 5, 4 and 4.
            const int count = int((br.x() - bl.x()) / (2 * r)) - row / 2;
            // Offsets of 0, 1, 1 and 2 radii for the four rows, so the pile narrows on its left
            // side as it rises.
            const double startX = bl.x() + r + (row & 1) * r + (row / 2) * r;
            for (int i = 0; i < count; ++i) {
                const QPointF c(startX + i * 2 * r * 0.97 + rng.range(-3, 3), y + rng.range(-3, 2));
                const double rr = r * rng.range(0.8, 1.04);
                const bool birch = rng.chance(0.2);
                // A shadowed gap behind each piece, the ends of the row behind deep in it.
                C.fill(ellipsePath(QRectF(c.x() - rr - 3, c.y() - rr - 1, 2 * rr + 6, 2 * rr + 5)), hex("#1c140e"));
                // A dimmed log end goes behind the piece: it is painted, then multiplied down to
                // 0.12 to 0.22 together with its dark ground. The front piece must come after the
                // multiplication to keep its colour.
                paintLogEnd(C, c + QPointF(rng.range(-4, 4), 3), rr * 0.96, std::uint32_t(563 + row * 31 + i), false);
                C.multiply(ellipsePath(QRectF(c.x() - rr - 3, c.y() - rr - 1, 2 * rr + 6, 2 * rr + 5)), [&](double x, double y) {
                    return Vec3(1, 1, 1) * (0.12 + 0.1 * clamp01(1 - std::hypot(x - c.x(), y - c.y() - 4) / rr));
                });
                // Most of the stack is split: halves and quarters, turned every way.
                const double kind = rng.uniform();
                const double turn = rng.range(0, 2 * M_PI);
                // Rows are 31 seeds apart and hold at most five pieces, so neither the pieces nor
                // the second wedges at seed + 7 share a seed.
                const std::uint32_t seed = std::uint32_t(163 + row * 31 + i);
                if (kind < 0.3) {
                    paintLogEnd(C, c, rr, seed, birch);
                } else if (kind < 0.65) {
                    paintSplitEnd(C, c, rr * 1.2, turn, turn + M_PI, seed, birch);
                } else {
                    paintSplitEnd(C, c, rr * 1.25, turn, turn + M_PI * rng.range(0.42, 0.6), seed, birch);
                    paintSplitEnd(C, c + QPointF(rr * 0.35, rr * 0.2), rr * 1.1, turn + M_PI * 1.1, turn + M_PI * 1.6, seed + 7, birch);
                }
            }
        }
        L.ambient.multiply(ellipsePath(QRectF(bl.x() - 20, bl.y() - 12, br.x() - bl.x() + 40, 26)),
                           [](double, double) { return 0.55; });
    }

    // Firelight spills softly round edges.
    L.fireReach.blur(8);

    // The grate, painted in and kept as its own picture.
    L.grate = grateImage();
    {
        // Canvas::over() aligns at the top left corner, so the firebox area is copied to a canvas
        // of its own, composited there and copied back. Pixel access is unchecked: the firebox has
        // to lie wholly inside the painting and at whole pixels.
        Canvas g(int(firebox.width()), int(firebox.height()));
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                g.at(x, y) = C.at(int(firebox.left()) + x, int(firebox.top()) + y);
        g.over(L.grate);
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                C.at(int(firebox.left()) + x, int(firebox.top()) + y) = g.at(x, y);
    }

    // Occlusion: corners and edges of the room, the ceiling, and a vignette.
    {
        // Collected in its own map so the blur softens the occlusion alone. The two additions
        // reach at most 0.45 + 0.35 = 0.8, and blurring can't exceed that, so the factor 1 - occ
        // stays at 0.2 or more.
        Map occ(W, H, 0.0);
        // The creases of the room as one path: floor line, the two upright corners, and ceiling
        // line. Stroking them together counts a crossing once, where separate fills would add up.
        QPainterPathStroker edge;
        edge.setWidth(40);
        QPainterPath lines;
        lines.moveTo(0, P.at(-halfW, 1, 1.0).y());
        lines.lineTo(bwBL);
        lines.lineTo(bwBR);
        lines.lineTo(W, P.at(halfW, 1, 1.0).y());
        lines.moveTo(bwTL);
        lines.lineTo(bwBL);
        lines.moveTo(bwTR);
        lines.lineTo(bwBR);
        lines.moveTo(0, P.at(-halfW, ceilY, 1.2).y());
        lines.lineTo(bwTL);
        lines.lineTo(bwTR);
        lines.lineTo(W, P.at(halfW, ceilY, 1.2).y());
        occ.add(edge.createStroke(lines), [](double, double) { return 0.45; });
        occ.add(QPainterPath(rectPath(QRectF(0, 0, W, bwTL.y()))), [](double, double) { return 0.35; });
        occ.blur(22);
        // The side walls and the ceiling face away from the windows.
        L.ambient.multiply(quad({0, -400}, bwTL, bwBL, {0, P.at(-halfW, 1, 1.0).y()}), [](double, double) { return 0.8; });
        L.ambient.multiply(quad({double(W), -400}, bwTR, bwBR, {double(W), P.at(halfW, 1, 1.0).y()}), [](double, double) { return 0.8; });
        L.ambient.multiply(rectPath(QRectF(0, 0, W, bwTL.y())), [](double, double) { return 0.75; });
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Distances from a centre slightly above the middle, close to ±1 at the borders.
                // In a bottom corner the two factors come to 0.62 and 0.78, leaving about 0.48 of
                // the ambient light.
                const double dx = (x - W * 0.5) / (W * 0.5), dy = (y - H * 0.48) / (H * 0.5);
                const double vignette = (1 - 0.38 * std::pow(std::min(1.0, (dx * dx + dy * dy) / 2), 1.1)) *
                                        (1 - 0.22 * smoothstep(860, 1080, y));
                L.ambient.at(x, y) *= (1 - occ.at(x, y)) * vignette;
            }
    }

    // Window light: a glow on the wall around each window and pools on the floor.
    {
        // Gathered separately, because the glow has to be blurred before the base level is added.
        Map w(W, H, 0.0);
        for (int i = 0; i < 2; ++i) {
            const QRectF r = windows[i];
            // The window's pixel edges turned back into room X on the back wall: the left window
            // spans about -1.75 to -1.00. The floor pool below starts from the same X values.
            const double x0 = (r.left() - P.vx) * backZ / P.f, x1 = (r.right() - P.vx) * backZ / P.f;
            // Both pools slant towards the middle of the room as they come forward.
            const double shift = i == 0 ? 0.25 : -0.25;
            w.add(quad(P.at(x0, 1, 2.62), P.at(x1, 1, 2.62), P.at(x1 + shift, 1, 1.9), P.at(x0 + shift, 1, 1.9)),
                  [](double, double) { return 0.65; });
            w.add(rectPath(r.adjusted(-90, -60, 90, 150)), [&](double x, double y) {
                const double d = std::hypot((x - r.center().x()) / (r.width() * 0.9), (y - r.center().y()) / (r.height() * 0.8));
                return 0.55 * clamp01(1 - d);
            });
        }
        w.blur(26);
        // Assigns every pixel, with 0.22 as the level far from the windows. Dimming of single
        // areas has to come after this loop, as the line for the firebox opening does.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                L.window.at(x, y) = 0.22 + w.at(x, y) * (L.window.at(x, y) > 0 ? 1 : 1);
        L.window.multiply(openingPath(arch.first, arch.second), [](double, double) { return 0.2; });
    }

    // Log pictures: an oak log and a birch log.
    L.logSprites = {logSprite(480, 104, 171, false), logSprite(460, 96, 172, true)};

    // The forest outside.
    auto outdoor = std::make_shared<Outdoor>(makeOutdoor(W, H, glassBox.toAlignedRect()));
    {
        // The outdoor buffers use the coordinates of the whole painting, so positions here can be
        // compared directly with the windows.
        Outdoor& o = *outdoor;
        o.topY = glassBox.top();
        o.horizonY = P.vy + 10;
        o.sunAt = {1500, 420};
        o.moonAt = {1470, 300};
        o.moonRadius = 17;
        o.starSeed = 181;
        o.starDensity = 0.004;
        // Far mountains, nearer hills with forest, the snowy clearing.
        for (int y = o.box.top(); y <= o.box.bottom(); ++y) {
            // QRect::right() and bottom() name the last pixel inside the rectangle, hence the
            // inclusive comparisons.
            for (int x = o.box.left(); x <= o.box.right(); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Heights of the skylines at this column; a smaller value is higher up. Apart from
                // the tree line's own noise they vary with px alone. The fixed second argument to
                // fbm picks one line through the noise.
                const double ridge = 395 - 55 * fbm(px / 260, 0.5, 4, 182) + 8 * std::sin(px / 90);
                const double hills = 440 - 22 * fbm(px / 150, 3.5, 4, 183);
                // The cubed sine gives narrow tips with broad gaps, roughly 30 pixels apart; the
                // noise in its phase makes the spacing uneven, and the second noise varies the
                // heights.
                const double treeLine = hills - 26 * std::pow(std::abs(std::sin(px / 9.5 + 3 * fbm(px / 40, 1, 2, 184))), 3) *
                                                   (0.6 + 0.6 * fbm(px / 70, 2, 2, 185));
                const double ground = 478 + 6 * std::sin(px / 200);
                // Tested from the nearest layer to the farthest, so the first match hides what
                // lies behind. Pixels above the ridge match nothing and stay open to the sky.
                if (py > ground) {
                    o.cover.at(x, y) = 1;
                    const double n = fbm(px / 60, py / 14, 3, 186);
                    o.albedo.at(x, y) = mix(hex("#dfe6ef"), hex("#f4f7fb"), n) * (0.92 + 0.08 * smoothstep(ground, ground + 60, py));
                } else if (py > treeLine) {
                    o.cover.at(x, y) = 1;
                    // Haze grows with distance: none is set for the clearing, 0.35 for the forest
                    // and 0.62 for the mountains.
                    o.haze.at(x, y) = 0.35;
                    const double snow = fbm(px / 6, py / 4, 2, 187);
                    o.albedo.at(x, y) = snow > 0.62 ? hex("#e8edf2") : mix(hex("#1e3326"), hex("#2c4434"), snow);
                    if (py > hills + 4)
                        o.albedo.at(x, y) = hex("#dde4ec");
                } else if (py > ridge) {
                    // The fraction of a pixel below the ridge becomes its cover, which smooths the
                    // skyline: 0.4 below gives 0.4.
                    o.cover.at(x, y) = clamp01(py - ridge);
                    o.haze.at(x, y) = 0.62;
                    // Snowfields and rock ribs: faces turned to the sun lit, the others blue;
                    // the slope is read along the ridge a little further down the fall line.
                    auto ridgeAt = [](double u) { return 395 - 55 * fbm(u / 260, 0.5, 4, 182) + 8 * std::sin(u / 90); };
                    // Moves sideways 0.8 pixels for each pixel below the ridge, left or right by a
                    // slow noise, so facets spread down the slope. ridgeAt must repeat the formula
                    // of ridge above, or the facets no longer match the outline.
                    const double along = px + 0.8 * (py - ridge) * (fbm(px / 50, py / 50, 2, 192) > 0.5 ? 1 : -1);
                    // A difference over 6 pixels. A positive slope means the ridge drops to the
                    // right, and those faces count as turned to the sun, which stands at x = 1500.
                    const double slope = ridgeAt(along + 3) - ridgeAt(along - 3);
                    const double lit = slope > 0 ? 1.0 : 0.78;
                    const bool rib = fbm(along / 9, py / 45, 3, 188) > 0.6 && py - ridge > 6;
                    o.albedo.at(x, y) = (rib ? hex("#6e7a8a") : mix(hex("#c4cfdd"), hex("#f2f5fa"), lit > 0.9 ? 1.0 : 0.0)) * (rib ? lit : 1.0);
                }
            }
        }
        // A few big pines close by, laden with snow.
        Rng rng(189);
        const double pines[] = {372, 548, 1352, 1405};
        for (double px : pines) {
            // The crown is 0.42 times as wide as the tree is tall: a height of 200 gives 84
            // pixels.
            const double base = 500 + rng.range(0, 40), height = rng.range(190, 250), width = height * 0.42;
            const std::uint32_t seed = std::uint32_t(190 + px);
            // Trunk under the lowest boughs.
            o.albedo.fill(rectPath(QRectF(px - 4, base - 20, 8, 20)), hex("#4a3628"));
            o.cover.add(rectPath(QRectF(px - 4, base - 20, 8, 20)), [](double, double) { return 1.0; });
            // Boughs from the bottom up, each tier drooping at its tips, snow on its upper
            // side, needles dark beneath and lit on the left.
            for (int tier = 6; tier >= 0; --tier) {
                // Seven tiers whose tops spread over 85 percent of the height. With a height of
                // 200 they start about 24 pixels apart and are 44 tall, so a tier overlaps the one
                // below. That is why the loop runs upwards from the lowest.
                const double apexY = base - height + tier / 7.0 * height * 0.85;
                const double tierH = height * 0.22;
                const double half = width * (0.25 + 0.75 * (tier + 1) / 7.0) * 0.5;
                // Clipped to the outdoor box. The height allows for 1.25 tiers because the lower
                // edge computed below can hang past v = 1.
                const QRect rb = QRectF(px - half - 2, apexY - 1, 2 * half + 4, tierH * 1.25).toAlignedRect().intersected(o.box);
                for (int y = rb.top(); y <= rb.bottom(); ++y)
                    for (int x = rb.left(); x <= rb.right(); ++x) {
                        // u runs from -1 to 1 across the tier, and v from 0 at its tip to about 1
                        // at its lower edge.
                        const double u = (x + 0.5 - px) / half, v = (y + 0.5 - apexY) / tierH;
                        // The sine scallops the lower edge, and the squared term lets it hang
                        // lower towards the tips.
                        const double edge = 1.0 - 0.1 * std::abs(std::sin(u * M_PI * 2.5)) + 0.12 * u * u;
                        const double side = v * (1.0 + 0.15 * (fbm(x / 4.0, y / 4.0, 2, seed) - 0.5)) - std::abs(u);
                        // Both margins are converted to pixels before the smaller one is taken, so
                        // adding a half gives an edge about one pixel wide whatever the tier's
                        // size.
                        const double k = clamp01(std::min(side * half, (edge - v) * tierH) + 0.5);
                        if (k <= 0)
                            continue;
                        // Snow reaches about 0.62 of the way down in the middle and 0.51 at the
                        // tips, give or take 0.11 of noise. The second test below adds scattered
                        // snow along the lower edge.
                        const double snowLine = 0.5 * edge + 0.22 * (fbm(x / 7.0, y / 5.0, 3, seed + 1) - 0.5) + 0.12 * (1 - std::abs(u));
                        Vec3 c;
                        if (v < snowLine || (v > edge - 0.07 && fbm(x / 3.0, y / 3.0, 2, seed + 2) > 0.62)) {
                            c = mix(hex("#f4f7fb"), hex("#c2cddc"), clamp01(0.45 + 0.55 * u));
                        } else {
                            const double n = fbm(x / 5.0, y / 3.0, 3, seed + 3);
                            c = mix(hex("#12231a"), hex("#2e4a36"), clamp01(n * (0.9 - 0.5 * u))) * (0.8 + 0.25 * (edge - v));
                        }
                        o.albedo.at(x, y) = mix(o.albedo.at(x, y), c, k);
                        // The larger cover wins, so a soft edge in front of solid ground doesn't
                        // make it transparent. Haze shrinks by the same k, which lets the near
                        // tree stand out crisply.
                        o.cover.at(x, y) = std::max(o.cover.at(x, y), k);
                        o.haze.at(x, y) *= 1 - k;
                    }
            }
        }
        // A neighbour's cabin across the clearing, its window lit in the evening.
        const QRectF cabin(1480, 478, 58, 26);
        o.albedo.fill(rectPath(cabin), [&](double, double y) {
            return (int(std::floor((y - cabin.top()) / 4)) & 1) ? hex("#8a6242") : hex("#9c7450");
        });
        o.albedo.fill(polygonPath({{cabin.left() - 8, cabin.top() + 2}, {cabin.center().x(), cabin.top() - 22}, {cabin.right() + 8, cabin.top() + 2}}),
                      hex("#f0f3f7"));
        o.albedo.fill(rectPath(QRectF(cabin.right() - 18, cabin.top() - 24, 8, 16)), hex("#5a4a40"));
        // One united outline of walls, roof and chimney, so overlapping parts count once in the
        // maps below.
        const QPainterPath house = rectPath(cabin)
                                       .united(polygonPath({{cabin.left() - 8, cabin.top() + 2}, {cabin.center().x(), cabin.top() - 22},
                                                            {cabin.right() + 8, cabin.top() + 2}}))
                                       .united(rectPath(QRectF(cabin.right() - 18, cabin.top() - 24, 8, 16)));
        // Clearing before adding turns this into a blend: cover v becomes v * (1 - k) + k, which
        // stays within 1 where the ground is already covered. Adding alone would give 2 there.
        o.cover.multiply(house, [](double, double) { return 0.0; });
        o.cover.add(house, [](double, double) { return 1.0; });
        o.haze.multiply(house, [](double, double) { return 0.25; });
        o.albedo.fill(rectPath(QRectF(cabin.left() + 12, cabin.top() + 10, 11, 11)), hex("#2a241e"));
        o.albedo.fill(rectPath(QRectF(cabin.left() + 44, cabin.top() + 10, 11, 11)), hex("#2a241e"));
        // The lamp map marks the same two squares that were just painted dark.
        o.lamps.add(rectPath(QRectF(cabin.left() + 12, cabin.top() + 10, 11, 11)), [](double, double) { return 1.0; });
        o.lamps.add(rectPath(QRectF(cabin.left() + 44, cabin.top() + 10, 11, 11)), [](double, double) { return 1.0; });
    }
    // The lambda holds the shared pointer by value, so the outdoor buffers outlive this function,
    // and the view is rendered for whatever TimeLight it is called with.
    L.exterior = [outdoor](const TimeLight& tl) { return outdoor->render(tl); };
    L.climate = Climate::snowy;
    return L;
}

} // namespace

// Describes the room and pairs the description with paint, which isn't run here. The rectangles
// come from the same constants the painter uses, so both refer to the same pixels.
RoomArt lodgeRoom()
{
    RoomDef d;
    d.name = QStringLiteral("lodge");
    // The constants at the top assume this size: P.vx is half of 1920, and the firebox, windows
    // and basket are fixed pixel positions. A different size would need them changed as well.
    d.width = 1920;
    d.height = 1080;
    d.firebox = firebox;
    d.basket = basketRect;
    d.matchbox = matchboxAt;
    // Inset by 2 pixels on each side, so a pane of 114 x 102 is reported as 110 x 98 and stays
    // clear of the painted bars.
    for (const QRectF& g : glassPanes())
        d.panes.push_back(g.adjusted(2, 2, -2, -2));
    d.glassRect = glassBox;
    // Logs lie on the grate: the first one low and long, the next across it, the third on top.
    d.logs = {
        {0, 0.50, 0.80, 0.64, 0.165, -2.5, 1.0, 1},
        {1, 0.42, 0.70, 0.58, 0.150, 7.0, 0.95, 0},
        {0, 0.57, 0.62, 0.56, 0.150, -9.0, 0.9, 2},
    };
    d.logTops = {0.72, 0.63, 0.55};
    d.dragTex = 0;
    d.dragAngle = -12;
    d.dragScale = 1.0;
    // Read by paint() without a check, so it can't be left out. The pair is rise and power as
    // openingPath() takes them.
    d.arch = std::pair{0.17, 2.0};
    d.season = QStringLiteral("winter");
    d.ambience = {{QStringLiteral("*"), QStringLiteral("wind")}};
    d.grate = true;
    return {d, paint};
}
