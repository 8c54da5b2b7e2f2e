// "Maple Cottage": a plastered cottage room in autumn rain: a brick chimney with a white
// mantelpiece and a cast-iron insert whose hood hangs into the opening, a fire basket
// and brass fender, a bookcase, and a curtained window onto maples in the rain.

#include "Smooth.h"

#include <QPainter>

namespace {

// Describes one room and paints it into layers: mapleRoom fills a RoomDef from the fixed
// rectangles below and returns it together with paint, which it does not run. paint works from far
// to near on one albedo canvas, turning pixels back into room positions so that textures follow
// the perspective, and writes shade, glass, glow and light maps beside it. The view outside goes
// into its own Outdoor object, which the exterior callback keeps alive and renders for a given
// light. The firebox, basket and window rectangles serve both the painting and the definition, so
// the two stay in step.
const Persp P{920, 450, 1050};
// In room units X runs right, Y runs down with 0 at eye level, -1 the ceiling and 1 the floor, and
// Z runs away from the viewer. A point lands at P.vx + X * P.f / Z and P.vy + Y * P.f / Z, the
// reverse of the sums in paint. The back wall at 2.9 so has its floor line at 450 + 1050 / 2.9,
// about y 812.
constexpr double halfW = 2.1, backZ = 2.9, ceilY = -1.0;
// The breast stands 0.28 in front of the back wall and is painted from about x 527 to 1048. The
// firebox rectangle below is in pixels, so it does not follow when these values change.
constexpr double breastZ = 2.62, breastL = -0.98, breastR = 0.32;
constexpr double hearthZ = 2.24, hearthY = 0.95;

// Kept to whole pixels, because grateImage and the copying near the end of paint cut its size and
// corner to int and would lose a fraction.
const QRectF firebox(640, 545, 296, 286);
const QRectF basketRect(262, 690, 196, 242);
const QPointF matchboxAt(1032, 436);
const QRectF windowRect(1196, 250, 290, 404);
constexpr double frameW = 18, mullion = 12;
// This is windowRect less frameW on each side: 1196 + 18 = 1214 and 290 - 36 = 254. It is written
// out by hand, so it has to change along with those two.
const QRectF glassBox(1214, 268, 254, 368);
// Share of the firebox height taken by the hood, about 40 of 286 pixels. The hood's drawing, the
// shade under it and the flame ceiling in mapleRoom all derive from it.
constexpr double hoodFraction = 0.14;

// Splits the inside of the frame into three rows of two panes, row by row from the top left, with
// a bar of width mullion between neighbours. A pane is (254 - 12) / 2 = 121 wide and (368 - 24) /
// 3, about 114.7, high. paint cuts the glass mask from these rectangles and mapleRoom lists them,
// so both agree.
std::vector<QRectF> glassPanes()
{
    std::vector<QRectF> panes;
    const QRectF inner = windowRect.adjusted(frameW, frameW, -frameW, -frameW);
    const double pw = (inner.width() - mullion) / 2, ph = (inner.height() - 2 * mullion) / 3;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            panes.emplace_back(inner.x() + c * (pw + mullion), inner.y() + r * (ph + mullion), pw, ph);
    return panes;
}

// The grate picture: the iron hood across the top of the opening, the fire basket and
// the brass fender, all in front of the fire.
QImage grateImage()
{
    // Coordinates here are local to the firebox, with 0,0 at its top left, because paint lays the
    // image over that rectangle. Whatever stays transparent lets the painted opening show through.
    const double W = firebox.width(), H = firebox.height();
    QImage img(int(W), int(H), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Hood: a cast canopy with a scalloped lower edge.
    const double hoodH = hoodFraction * H;
    QPainterPath hood;
    hood.moveTo(0, 0);
    hood.lineTo(W, 0);
    hood.lineTo(W, hoodH);
    const int scallops = 7;
    // The path already stands at the right end, so the scallops run back leftwards, each starting
    // where the last one ended. The control point lies 12 below hoodH and a quadratic curve gets
    // halfway to it, so the edge dips by 6 pixels.
    for (int i = scallops; i > 0; --i) {
        const double x0 = W * i / scallops, x1 = W * (i - 1) / scallops;
        hood.quadTo((x0 + x1) / 2, hoodH + 12, x1, hoodH);
    }
    hood.closeSubpath();
    QLinearGradient hg(0, 0, 0, hoodH + 12);
    hg.setColorAt(0, QColor(40, 38, 38));
    hg.setColorAt(0.7, QColor(26, 25, 26));
    hg.setColorAt(1, QColor(60, 56, 54));
    p.setBrush(hg);
    p.drawPath(hood);
    p.setBrush(QColor(74, 70, 66));
    for (int i = 0; i < 9; ++i)
        p.drawEllipse(QPointF(W * (i + 0.5) / 9, hoodH * 0.45), 3.2, 3.2);
    // Fire basket: three front bars between two posts, on short legs.
    const QColor iron(32, 30, 31);
    p.setBrush(iron);
    const double bx0 = 36, bx1 = W - 36;
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(bx0, H - 78 + i * 17, bx1 - bx0, 7), 3, 3);
    for (double x : {bx0 - 4, bx1 - 6}) {
        p.drawRoundedRect(QRectF(x, H - 92, 10, 72), 3, 3);
        p.drawEllipse(QPointF(x + 5, H - 96), 7, 7);
    }
    p.drawRect(QRectF(bx0 + 6, H - 24, 8, 16));
    p.drawRect(QRectF(bx1 - 14, H - 24, 8, 16));
    // Brass fender along the bottom.
    QLinearGradient fg(0, H - 14, 0, H);
    fg.setColorAt(0, QColor(214, 176, 92));
    fg.setColorAt(0.45, QColor(150, 112, 48));
    fg.setColorAt(1, QColor(96, 70, 30));
    p.setBrush(fg);
    // Drawn last so that it hides the feet of the basket: the legs end at H - 8, while the fender
    // begins at H - 14.
    p.drawRoundedRect(QRectF(6, H - 14, W - 12, 12), 5, 5);
    return img;
}

// Paints the room at def's width and height, the two fields it reads, and returns the layers.
// Later fills cover earlier ones, so the order is part of the picture: walls and floor, window,
// bookcase, chimney breast, then what stands before them. Positions are fixed for the size set in
// mapleRoom; another size would not scale the room.
RoomLayers paint(const RoomDef& def)
{
    const int W = def.width, H = def.height;
    RoomLayers L;
    L.albedo = Canvas(W, H, hex("#3a2c20"));
    // Each map starts at the value that leaves its later steps neutral: 1 where factors are
    // multiplied in, as in ambient and fireReach, and 0 where light or a mask is added, as in
    // emissive and glass.
    L.ambient = Map(W, H, 1.0);
    L.window = Map(W, H, 0.0);
    L.fireReach = Map(W, H, 1.0);
    L.glass = Map(W, H, 0.0);
    L.emissive = Map(W, H, 0.0);
    // Centred on the opening and 40 pixels above its bottom, at x 788, y 791.
    L.fireSource = {firebox.center().x(), firebox.bottom() - 40};
    L.fireRadius = 440;
    L.fireStrength = 1.5;
    L.climate = Climate::rainy;
    Canvas& C = L.albedo;

    const QPointF bwTL = P.at(-halfW, ceilY, backZ), bwTR = P.at(halfW, ceilY, backZ);
    const QPointF bwBL = P.at(-halfW, 1, backZ), bwBR = P.at(halfW, 1, backZ);
    const double wainscotY = 0.42;
    const Vec3 wallColour = hex("#e6d7bb"), panelColour = hex("#7d8f74");

    // Colours a wall point from its distance along the wall and its height Y, from the top down:
    // cornice, plaster, rail, panelling. Side walls pass their depth as along and the back wall
    // its X, so the bands meet at the same height in the corners. Each test returns early and
    // relies on the ones before it having taken the smaller Y.
    auto wallAt = [&](double along, double Y, std::uint32_t seed) {
        // A coved cornice where the wall meets the ceiling: lit from below, its cove in shade.
        const double cornice = 0.075;
        if (Y < ceilY + cornice) {
            // v runs from 0 at the ceiling to 1 at the cornice's lower edge, and the branches cut
            // it into lip, cove, bead, groove and base. In the cove the factor climbs from 0.62 at
            // v 0.12 to 0.98 at v 0.62.
            const double v = (Y - ceilY) / cornice;
            const Vec3 white = hex("#f2ecdf") * (0.97 + 0.04 * fbm(along * 30, Y * 30, 2, seed + 7));
            if (v < 0.12)
                return white * 0.9;
            if (v < 0.62)
                return white * (0.62 + 0.36 * smoothstep(0.12, 0.62, v));
            if (v < 0.74)
                return white * (1.02 + 0.06 * std::sin((v - 0.62) / 0.12 * M_PI));
            if (v < 0.8)
                return white * 0.7;
            return white * (0.86 + 0.1 * (v - 0.8) / 0.2);
        }
        if (Y < wainscotY - 0.03)
            return plaster(along, Y, seed, wallColour);
        if (Y < wainscotY) {
            // Half a sine wave over the 0.03 of height rounds the rail: 0.8 at both edges and 1.1
            // in the middle.
            const double v = (Y - wainscotY + 0.03) / 0.03;
            return hex("#efe6d2") * (0.8 + 0.3 * std::sin(v * M_PI));  // the rail
        }
        // Painted panelling: raised panels with shadowed mouldings.
        const double pw = 0.5;
        // floor, unlike fmod, gives a fraction from 0 to 1 for negative input too, and along is
        // negative on the left part of the back wall.
        const double u = along / pw - std::floor(along / pw);
        const double v = (Y - wainscotY) / (1 - wainscotY);
        Vec3 c = panelColour * (0.95 + 0.05 * fbm(along * 8, Y * 8, 2, seed));
        // Distances to the nearest panel edge, both in room units so that the mouldings are
        // equally wide across and down. Halfway down a panel, along 0.555 gives u 0.11 and inU
        // 0.055: past the flat 0.05 and under 0.057, so it is the dark outer line of the moulding.
        // At 0.56 inU is 0.06 and falls on the light inner line.
        const double inU = std::min(u, 1 - u) * pw, inV = std::min(v - 0.08, 0.9 - v) * (1 - wainscotY);
        if (inV < 0 || inU < 0.05)
            return c;
        if (inU < 0.065 || inV < 0.015)
            return c * (inU < 0.057 || inV < 0.007 ? 0.72 : 1.12);
        return c * 0.97;
    };

    // Ceiling: hand-trowelled plaster, its swirls catching the light.
    C.fill(QRectF(0, 0, W, bwTL.y() + 1), [&](double x, double y) {
        // Solves the projection for depth at the fixed height ceilY. Above eye level both parts
        // are negative, so Z comes out positive, and the min keeps the divisor from reaching zero.
        // At y 88 it gives 1050 / 362, or 2.9, the back wall.
        const double Z = P.f * ceilY / std::min(y - P.vy, -1e-6);
        const double X = (x - P.vx) * Z / P.f;
        // One noise is added to the X of the other, which bends its streaks into swirls.
        const double swirl = fbm(X * 3 + 2 * fbm(X * 1.5, Z * 1.5, 2, 207), Z * 6, 3, 208);
        return plaster(X, Z, 202, hex("#f1e9d8")) * (0.94 + 0.08 * (swirl - 0.5));
    });
    // Side walls and the back wall.
    auto sideWall = [&](double x, double y) {
        // The side of the vanishing point tells which wall is meant; with X known, the depth
        // follows from x and the height from y. x equal to P.vx would divide by zero, but both
        // quads stay outside the back wall, which spans about 160 to 1680.
        const double X = x < P.vx ? -halfW : halfW;
        const double Z = P.f * X / (x - P.vx);
        const double Y = (y - P.vy) * Z / P.f;
        return wallAt(Z, Y, x < P.vx ? 203 : 204);
    };
    // The lower edge of each side wall is also an edge of the floor polygon, and the same two
    // quads are darkened near the end of paint. They have to change together, or a strip of bare
    // canvas or a misplaced shade appears.
    C.fill(quad({0, -400}, bwTL, bwBL, {0, P.at(-halfW, 1, 1.0).y()}), sideWall);
    C.fill(quad({double(W), -400}, bwTR, bwBR, {double(W), P.at(halfW, 1, 1.0).y()}), sideWall);
    C.fill(QRectF(bwTL, bwBR), [&](double x, double y) {
        // The whole wall lies at backZ, so one scale turns pixels into room units. The 0.21 below
        // slides the panels sideways, since a joint falls wherever along is a multiple of 0.5.
        const double X = (x - P.vx) * backZ / P.f, Y = (y - P.vy) * backZ / P.f;
        return wallAt(X + 0.21, Y, 205);
    });
    // Two old oak beams run from the front of the room to the back wall, their undersides
    // and inner faces in view.
    for (const double X0 : {-1.5, 1.3}) {
        // Yb is the height of the underside. Starting the beam at Z 1.6 puts its near end out of
        // the picture: the lower edge there is at 450 - 0.88 * 1050 / 1.6, about y -127.
        const double bw = 0.17, drop = 0.12, Yb = ceilY + drop;
        const double Xs = X0 < 0 ? X0 + bw / 2 : X0 - bw / 2;  // the face turned to the room
        // Three quads joined into one mask: the slanted outline, the inner face and the underside.
        // It only bounds the work; the colour function decides for each pixel which surface is
        // seen.
        const QPainterPath footprint = quad(P.at(X0 - bw / 2, ceilY, 1.6), P.at(X0 + bw / 2, ceilY, 1.6),
                                            P.at(X0 + bw / 2, Yb, backZ), P.at(X0 - bw / 2, Yb, backZ))
                                           .united(quad(P.at(Xs, ceilY, 1.6), P.at(Xs, ceilY, backZ), P.at(Xs, Yb, backZ), P.at(Xs, Yb, 1.6)))
                                           .united(quad(P.at(X0 - bw / 2, Yb, 1.6), P.at(X0 + bw / 2, Yb, 1.6),
                                                        P.at(X0 + bw / 2, Yb, backZ), P.at(X0 - bw / 2, Yb, backZ)));
        const Vec3 oak = hex("#5e4028");
        // The line of sight through a pixel is first met with the level plane of the underside. If
        // that point is past the back wall or outside the beam's width, the upright inner face is
        // tried, and if that fails too the pixel keeps the colour it has.
        C.fill(footprint, [&, X0, Xs, Yb](double x, double y) {
            const double dy = y - P.vy, dx = x - P.vx;
            // The underside.
            const double Zb = P.f * Yb / std::min(dy, -1e-6);
            const double Xb = dx * Zb / P.f;
            if (Zb <= backZ && std::abs(Xb - X0) <= bw / 2) {
                const double u = (Xb - X0) / bw + 0.5;
                const double edge = std::min(u, 1 - u);
                return woodGrain(Zb * 1.5, u * 0.4, 209, oak) * (0.62 + 0.1 * smoothstep(0, 0.1, edge)) *
                       (0.9 + 0.15 * fbm(Zb * 8, u * 3, 3, 210));
            }
            // The face turned to the room.
            const double Zs = P.f * Xs / (std::abs(dx) < 1e-6 ? 1e-6 : dx);
            const double Ys = dy * Zs / P.f;
            // Where dx and Xs differ in sign the face's plane would be met behind the viewer,
            // which gives a negative Zs; the first test turns that away. The others keep the point
            // before the back wall and within the beam's height.
            if (Zs > 0 && Zs <= backZ && Ys >= ceilY && Ys <= Yb) {
                const double v = (Ys - ceilY) / drop;
                Vec3 c = woodGrain(Zs * 1.5, v * 0.3, 211, oak) * (0.78 + 0.12 * v);
                // Adze marks and a split along the grain.
                c = c * (0.9 + 0.15 * fbm(Zs * 14, v * 2, 2, 212));
                // The noise passes through 0.5 along thin winding lines, so a narrow band round
                // that value draws a crack. The limits on v keep it off the face's edges.
                if (std::abs(fbm(Zs * 2, v * 1.2, 2, 213) - 0.5) < 0.012 && v > 0.2 && v < 0.8)
                    c = c * 0.55;
                return v > 0.93 ? c * 1.12 : c;
            }
            // Neither surface was met, so the plaster already painted here is kept. The clamp
            // holds the lookup inside the canvas.
            return C.at(std::clamp(int(x), 0, W - 1), std::clamp(int(y), 0, H - 1));
        });
        // The beam shades the plaster beside it.
        L.ambient.multiply(footprint, [](double, double) { return 0.88; });
    }

    // Floor: oak boards.
    const QPainterPath floor = polygonPath({{0, P.at(-halfW, 1, 1.0).y()}, bwBL, bwBR, {double(W), P.at(halfW, 1, 1.0).y()},
                                            {double(W), double(H)}, {0, double(H)}});
    C.fill(floor, [&](double x, double y) {
        // On the floor Y is 1, so the depth comes from y alone and X then from x; that makes the
        // boards narrow towards the back wall.
        const double Z = P.floorZ(y), X = (x - P.vx) * Z / P.f;
        return planks(X, Z, 0.13, 206, hex("#a87440"));
    });
    // Skirting board.
    C.fill(QRectF(bwBL.x(), bwBL.y() - 14, bwBR.x() - bwBL.x(), 14), hex("#ede3cc"));

    // The window: white frame, deep sill, curtains, rain-grey light beyond.
    C.fill(roundedPath(windowRect.adjusted(-10, -10, 10, 10), 3), hex("#f0ebe0"));
    C.fill(windowRect, hex("#f4f0e6"));
    // A pane is dark in the albedo and 1 in the glass mask. Whatever is later drawn in front of
    // the window has to set that mask back to 0, as the ivy and the curtains do.
    for (const QRectF& pane : glassPanes()) {
        C.fill(pane, hex("#202428"));
        L.glass.add(rectPath(pane), [](double, double) { return 1.0; });
        // Cutting the pane out of its enlarged rectangle leaves a ring 3 pixels wide, so the shade
        // falls on the bars and frame and not on the glass.
        C.multiply(rectPath(pane.adjusted(-3, -3, 3, 3)).subtracted(rectPath(pane)), [](double, double) { return Vec3(0.78, 0.78, 0.76); });
    }
    // The sill sticks out 22 pixels on each side of the window. The first 5 of its 18 pixels in
    // height are the lit top, the rest the darker front.
    const QRectF sill(windowRect.left() - 22, windowRect.bottom() + 4, windowRect.width() + 44, 18);
    C.fill(sill, [&](double, double y) { return hex("#f2ede2") * ((y - sill.top()) < 5 ? 1.1 : 0.78); });
    // Shade under the sill, 0.6 right below it and easing back to 1 over 30 pixels.
    L.ambient.multiply(rectPath(QRectF(sill.left(), sill.bottom(), sill.width(), 30)),
                       [&](double, double y) { return 0.6 + 0.4 * smoothstep(sill.bottom(), sill.bottom() + 30, y); });
    // A potted ivy on the sill, in front of the lower left pane.
    {
        const double px = windowRect.left() + 78, base = sill.top() + 2;
        QPainterPath pot;
        pot.moveTo(px - 26, base - 46);
        pot.lineTo(px + 26, base - 46);
        pot.lineTo(px + 19, base);
        pot.lineTo(px - 19, base);
        pot.closeSubpath();
        QPainterPath plant;
        // The fixed seed gives the same plant on each run. Numbers are drawn in sequence, so
        // adding or moving a draw changes the leaves that come after it.
        Rng rng(211);
        for (int i = 0; i < 46; ++i) {
            // y grows downwards, so angles from -2.9 to -0.25 point up and the leaves fan out
            // above the pot.
            const double ang = rng.range(-2.9, -0.25), len = rng.range(20, 78);
            const QPointF c(px + len * std::cos(ang) * 1.1, base - 46 + len * std::sin(ang) * 0.9);
            const double r = rng.range(7, 12);
            plant.addEllipse(QRectF(c.x() - r, c.y() - r * 0.7, 2 * r, 1.4 * r));
        }
        // Trailing stems over the pot's rim.
        for (int i = 0; i < 10; ++i) {
            const double sx = px + rng.range(-26, 26), sy = base - 44 + rng.range(0, 30);
            const double r = rng.range(6, 9);
            plant.addEllipse(QRectF(sx - r, sy - r * 0.7, 2 * r, 1.4 * r));
        }
        // Under the default odd-even rule two overlapping leaves would cancel out and leave a
        // hole; the winding rule fills them as one shape.
        plant.setFillRule(Qt::WindingFill);
        C.fill(plant, [&](double x, double y) {
            const double n = fbm(x / 6, y / 6, 3, 212);
            return mix(hex("#2f5a2c"), hex("#6c9a4a"), n) * (0.8 + 0.4 * clamp01((base - y) / 120));
        });
        C.fill(pot, [&](double x, double) {
            const double u = (x - (px - 26)) / 52;
            return hex("#b8603c") * (0.65 + 0.45 * std::sin(u * M_PI));
        });
        C.fill(QRectF(px - 28, base - 50, 56, 8), hex("#c66c44"));
        const QPainterPath front = plant.united(pot).united(rectPath(QRectF(px - 28, base - 50, 56, 8)));
        // Takes leaves, pot and rim out of the glass mask, so that they count as part of the room
        // and not of the view.
        L.glass.multiply(front, [](double, double) { return 0.0; });
        L.ambient.multiply(ellipsePath(QRectF(px - 34, base - 6, 68, 12)), [](double, double) { return 0.6; });
    }
    // Curtains: a gathered fabric at each side, on a rod.
    {
        const double top = windowRect.top() - 40, bottom = sill.bottom() + 40;
        C.fill(QRectF(windowRect.left() - 70, top - 6, windowRect.width() + 140, 8), hex("#4a3424"));
        for (double cx : {windowRect.left() - 70.0, windowRect.right() + 70.0})
            C.fill(ellipsePath(QRectF(cx - 8, top - 10, 16, 16)), hex("#5a4230"));
        for (int side = 0; side < 2; ++side) {
            // Each curtain is 88 pixels wide and hides 22 of the window: the left one runs from
            // 1130 to 1218, while the frame begins at 1196.
            const double x0 = side == 0 ? windowRect.left() - 66 : windowRect.right() - 22;
            const double x1 = side == 0 ? windowRect.left() + 22 : windowRect.right() + 66;
            QPainterPath curtain;
            curtain.moveTo(x0, top);
            curtain.lineTo(x1, top);
            // Tied back halfway down.
            const double tieY = top + (bottom - top) * 0.62;
            // The left outline goes down its inner edge first, the right one down its outer edge
            // and back up the inner one. Both pinch at tieY; ty below repeats the same formula for
            // the band, so the 0.62 has to match in both.
            if (side == 0) {
                curtain.quadTo(x1 - 6, tieY - 60, x0 + 34, tieY);
                curtain.quadTo(x0 + 46, bottom - 40, x1 - 10, bottom);
                curtain.lineTo(x0, bottom);
            } else {
                curtain.lineTo(x1, bottom);
                curtain.lineTo(x0 + 10, bottom);
                curtain.quadTo(x1 - 46, bottom - 40, x1 - 34, tieY);
                curtain.quadTo(x0 + 6, tieY - 60, x0, top);
            }
            curtain.closeSubpath();
            C.fill(curtain, [&](double x, double y) {
                // Folds and a small check.
                const double fold = 0.5 + 0.5 * std::sin((x - x0) / 9.0 + 0.4 * std::sin(y / 40));
                // Three tones on a 9-pixel grid: cells whose column and row add up to an odd
                // number are red, those with both even are pale, and those with both odd get the
                // darkest tone from the test below.
                const bool check = (int(std::floor(x / 9)) + int(std::floor(y / 9))) & 1;
                Vec3 c = check ? hex("#b5553f") : hex("#d9a07c");
                if ((int(std::floor(x / 9)) & 1) && (int(std::floor(y / 9)) & 1))
                    c = hex("#8e3b2c");
                return c * (0.62 + 0.45 * fold);
            });
            L.glass.multiply(curtain, [](double, double) { return 0.0; });
            // The shade lies on the side towards the middle of the window, 24 pixels wide, from
            // 0.75 at the curtain's edge to 1.
            L.ambient.multiply(rectPath(QRectF(side == 0 ? x1 : x0 - 24, top, 24, bottom - top)),
                               [&](double x, double) { return side == 0 ? 0.75 + 0.25 * (x - x1) / 24 : 0.75 + 0.25 * (x0 - x) / 24; });
            const double ty = top + (bottom - top) * 0.62;
            C.fill(roundedPath(QRectF(side == 0 ? x0 + 20 : x1 - 52, ty - 6, 32, 12), 5), hex("#6a2c22"));
        }
    }

    // Bookcase against the left wall.
    {
        // The front faces the viewer at depth 2.6, so a plain rectangle serves for it, from about
        // x 120 to 468. The visible side runs back to the wall at about x 515, just short of the
        // chimney breast at 527.
        const double bz = 2.6, x0 = -1.98, x1 = -1.12, top = -0.5;
        const QPointF fTL = P.at(x0, top, bz), fBR = P.at(x1, 1, bz);
        const QPointF sTR = P.at(x1, top, backZ), sBR = P.at(x1, 1, backZ);
        // Its side, seen because it stands left of the eye.
        C.fill(quad(P.at(x1, top, bz), sTR, sBR, fBR), [&](double x, double y) { return woodGrain(y / 200, x / 40, 221, hex("#6b4a2e")) * 0.72; });
        const QRectF front(fTL, fBR);
        C.fill(front, [&](double x, double y) { return woodGrain(y / 300, x / 50, 222, hex("#7a5434")); });
        const double side = 22, topBoard = 26;
        const QRectF inside = front.adjusted(side, topBoard, -side, -30);
        const int shelves = 4;
        const double shelfH = inside.height() / shelves;
        Rng rng(223);
        for (int s = 0; s < shelves; ++s) {
            // The 14 pixels taken off each cell leave the wood of the front showing as the shelf
            // board.
            const QRectF cell(inside.left(), inside.top() + s * shelfH, inside.width(), shelfH - 14);
            C.fill(cell, hex("#2c1e14"));
            L.ambient.multiply(rectPath(cell), [&](double, double y) { return 0.55 + 0.3 * smoothstep(cell.top(), cell.bottom(), y); });
            double x = cell.left() + 4;
            // Books go in from the left until 12 pixels or fewer remain or the next one would not
            // fit with 2 to spare. Each pass moves x on, so the loop ends.
            while (x < cell.right() - 12) {
                const double w = rng.range(11, 24);
                if (x + w > cell.right() - 2)
                    break;
                const double h = cell.height() * rng.range(0.62, 0.95);
                const Vec3 colours[] = {hex("#7a2a22"), hex("#2e4a3a"), hex("#284060"), hex("#b08a3c"), hex("#5a3a5a"),
                                        hex("#8a6a4a"), hex("#3a3a3a"), hex("#9c4a2a"), hex("#d8cfb8")};
                // The 9 has to match the number of colours in the array.
                const Vec3 colour = colours[rng.below(9)];
                // The draw comes before the position test, so it is made for each book, even where
                // leaning is ruled out near the left end of the shelf.
                const bool lean = rng.chance(0.08) && x > cell.left() + 30;
                QPainterPath book;
                if (lean) {
                    book = polygonPath({{x, cell.bottom()}, {x + w, cell.bottom()}, {x + w + h * 0.3, cell.bottom() - h * 0.95},
                                        {x + h * 0.3, cell.bottom() - h * 0.95}});
                    // A leaning book's top is shifted right by 0.3 of its height, and the next
                    // book starts beyond that overhang.
                    x += w + h * 0.3 + 4;
                } else {
                    book.addRect(QRectF(x, cell.bottom() - h, w, h));
                    x += w + rng.range(0.5, 2);
                }
                // x has already moved past the book here, so bx - w lies 0.5 to 2 pixels right of
                // an upright book's left edge. clamp01 holds u at 0 in that sliver, which gives it
                // the dark tone of the spine's edge.
                const double bx = x;
                C.fill(book, [&, colour, bx, w](double px, double py) {
                    const double u = clamp01((px - (bx - w)) / w);
                    Vec3 c = colour * (0.7 + 0.4 * std::sin(u * M_PI));
                    // Bands repeat every 60 pixels up from the shelf, so books of different
                    // heights carry them in line.
                    const double band = std::fmod(std::abs(py - cell.bottom()), 60.0);
                    if (band > 12 && band < 15)
                        c = mix(c, hex("#d8b060"), 0.7);
                    return c;
                });
                if (rng.chance(0.06))
                    x += rng.range(16, 40);  // a gap
            }
        }
        L.ambient.multiply(rectPath(QRectF(fBR.x(), fTL.y(), 50, fBR.y() - fTL.y())),
                           [&](double px, double) { return 0.7 + 0.3 * (px - fBR.x()) / 50; });
        L.ambient.multiply(ellipsePath(QRectF(fTL.x() - 10, fBR.y() - 14, fBR.x() - fTL.x() + 60, 26)), [](double, double) { return 0.55; });
    }

    // Chimney breast of old red brick.
    const QPointF brTL = P.at(breastL, ceilY, breastZ), brBR = P.at(breastR, 1, breastZ);
    C.fill(QRectF(brTL, brBR), [&](double x, double y) {
        // The brick pattern is laid out in room units at the breast's own depth, which ties the
        // size of the bricks to the perspective and not to pixels.
        const double X = (x - P.vx) * breastZ / P.f, Y = (y - P.vy) * breastZ / P.f;
        return brick(X, Y, 0.22, 0.072, 231, hex("#9a4e34"));
    });
    // The wall beside the breast is darkened for 36 pixels on either side, 0.6 against the brick
    // and 1 at the far end, which makes the breast stand forward.
    L.ambient.multiply(rectPath(QRectF(brTL.x() - 36, bwTL.y(), 36, bwBL.y() - bwTL.y())),
                       [&](double x, double) { return 0.6 + 0.4 * (brTL.x() - x) / 36; });
    L.ambient.multiply(rectPath(QRectF(brBR.x(), bwTL.y(), 36, bwBL.y() - bwTL.y())),
                       [&](double x, double) { return 0.6 + 0.4 * (x - brBR.x()) / 36; });

    // A painting in a gilt frame above the mantel.
    {
        const QRectF frame(brTL.x() + 140, 120, brBR.x() - brTL.x() - 280, 180);
        C.fill(frame.adjusted(-4, -4, 4, 4), hex("#3a2a18"));
        C.fill(frame, [&](double x, double y) {
            // d is the distance to the nearest edge, and half a sine wave over 22 pixels gives the
            // frame a rounded section. The picture is inset by the same 22, so the two numbers
            // belong together.
            const double d = std::min({x - frame.left(), frame.right() - x, y - frame.top(), frame.bottom() - y});
            return hex("#b89040") * (0.7 + 0.5 * std::sin(d / 22 * M_PI) + 0.1 * fbm(x / 3, y / 3, 2, 241));
        });
        const QRectF art = frame.adjusted(22, 22, -22, -22);
        C.fill(art, [&](double x, double y) {
            const double u = (x - art.left()) / art.width(), v = (y - art.top()) / art.height();
            // v grows downwards, so a pixel is part of a hill once v passes its outline. The far
            // hills are tested first and the near ones after them, which lets the near ones win.
            const double hill = 0.55 + 0.12 * std::sin(u * 7) + 0.08 * fbm(u * 6, 1, 3, 242);
            const double far = 0.5 - 0.16 * fbm(u * 4, 2, 3, 243);
            Vec3 c = mix(hex("#c9cdbf"), hex("#e8d9b0"), v);
            if (v > far)
                c = hex("#8a9a9a");
            if (v > hill)
                c = mix(hex("#8a7a3a"), hex("#5a6a2c"), fbm(u * 20, v * 10, 2, 244));
            return c * (0.9 + 0.1 * fbm(x / 2, y / 2, 2, 245));
        });
        L.ambient.multiply(rectPath(QRectF(frame.left() + 6, frame.bottom() + 4, frame.width(), 10)), [](double, double) { return 0.7; });
    }

    // The mantelpiece: white painted wood, pilasters, a frieze and a shelf.
    const double mz = 2.56;
    // The shelf's top is at Y 0, which is eye level, so its upper face would be seen edge-on. A
    // lit strip is therefore added just above it, and the things on the mantel stand on top of
    // that strip.
    const QRectF shelf(P.at(breastL - 0.08, 0.0, mz), P.at(breastR + 0.08, 0.045, mz));
    const QRectF frieze(P.at(-0.9, 0.045, breastZ - 0.02), P.at(0.25, 0.2, breastZ - 0.02));
    const Vec3 paint = hex("#f1e6cf");
    // vertical says that the part stands upright and has its beads along the left and right edges;
    // otherwise they follow the top and bottom. e is the distance in pixels to the nearer of those
    // edges: a dark line up to 3, a bead up to 9, then flat paint.
    auto moulded = [&](const QRectF& r, double x, double y, bool vertical) {
        // A flat face with a bead near each edge.
        const double u = vertical ? (x - r.left()) / r.width() : (y - r.top()) / r.height();
        const double e = std::min(u, 1 - u) * (vertical ? r.width() : r.height());
        double ridge = 1.0;
        if (e < 3)
            ridge = 0.8;
        else if (e < 9)
            ridge = 0.95 + 0.1 * std::sin((e - 3) / 6 * M_PI);
        return paint * ridge * (0.97 + 0.04 * fbm(x / 4, y / 4, 2, 251));
    };
    // The bottom is not moved out, so the iron runs round the top and sides and leaves the opening
    // level with the hearth. The pilasters fill what remains between this frame and the ends of
    // the frieze.
    const QRectF ironFrame = firebox.adjusted(-16, -16, 16, 0);
    const QRectF pilL(frieze.left(), frieze.bottom(), ironFrame.left() - frieze.left(), firebox.bottom() - frieze.bottom());
    const QRectF pilR(ironFrame.right(), frieze.bottom(), frieze.right() - ironFrame.right(), firebox.bottom() - frieze.bottom());
    L.fireReach.multiply(rectPath(pilL).united(rectPath(pilR)), [](double, double) { return 0.62; });
    C.fill(pilL, [&](double x, double y) { return moulded(pilL, x, y, true); });
    C.fill(pilR, [&](double x, double y) { return moulded(pilR, x, y, true); });
    C.fill(frieze, [&](double x, double y) { return moulded(frieze, x, y, false); });
    C.fill(QRectF(shelf.left() + 6, shelf.top() - 4, shelf.width() - 12, 5), paint * 1.08);
    C.fill(shelf, [&](double x, double y) { return moulded(shelf, x, y, false) * 1.02; });
    L.ambient.multiply(rectPath(QRectF(shelf.left(), shelf.bottom(), shelf.width(), 26)),
                       [&](double, double y) { return 0.6 + 0.4 * smoothstep(shelf.bottom(), shelf.bottom() + 26, y); });
    // The cast-iron insert around the opening.
    C.fill(ironFrame, [&](double x, double y) {
        // The bottom edge is left out because there is no iron there. The two smoothsteps raise a
        // ridge that is highest 6 to 10 pixels in; from 16 on, the firebox is painted over it.
        const double d = std::min({x - ironFrame.left(), ironFrame.right() - x, y - ironFrame.top()});
        return hex("#2e2c2c") * (0.8 + 0.4 * smoothstep(0, 6, d) * (1 - smoothstep(10, 16, d)) + 0.1 * fbm(x / 4, y / 4, 2, 252));
    });
    // Over the iron frame the fire's reach grows from 0.35 at the top of the picture to 0.8 just
    // above the opening.
    L.fireReach.multiply(rectPath(QRectF(brTL.x(), 0, brBR.x() - brTL.x(), ironFrame.top())),
                         [&](double, double y) { return 0.35 + 0.45 * smoothstep(0, ironFrame.top(), y); });

    // Inside: an iron fireback with a relief, buff firebrick sides, an ash floor.
    const double inner = breastZ / 2.98;
    // Carries a point of the opening back to the fireback at depth 2.98, which shrinks its
    // distance from the vanishing point by 2.62 / 2.98, about 0.88. The left edge moves from 640
    // to about 674, but the right one just from 936 to 934, since it is almost at the vanishing
    // point; hardly any of the right side shows.
    auto toBack = [&](QPointF p) { return QPointF(P.vx + (p.x() - P.vx) * inner, P.vy + (p.y() - P.vy) * inner); };
    const QPointF ibBL = toBack(firebox.bottomLeft()), ibBR = toBack(firebox.bottomRight());
    const QPointF ibTL = toBack(firebox.topLeft()), ibTR = toBack(firebox.topRight());
    C.fill(rectPath(firebox), [&](double x, double y) {
        // Below the fireback a pixel is floor if it lies between two edges that spread from the
        // back corners at t 0 to the front corners at t 1. Pixels outside them go on to the brick
        // sides.
        if (y > ibBL.y()) {
            const double t = (y - ibBL.y()) / (firebox.bottom() - ibBL.y());
            const double lx = lerp(ibBL.x(), firebox.left(), t), rx = lerp(ibBR.x(), firebox.right(), t);
            if (x > lx && x < rx)
                return mix(hex("#3e3a36"), hex("#6e6860"), fbm(x / 12, y / 5, 3, 261)) * (0.7 + 0.3 * t);
        }
        // Dividing by inner undoes the shrinking and the rest undoes the projection, so the side
        // bricks are laid out in room units.
        const double Y = (y - P.vy) / inner * breastZ / P.f;
        Vec3 c;
        if (x < ibTL.x() || x > ibTR.x()) {
            const bool left = x < ibTL.x();
            // depth is 0 at the opening and 1 at the back on either side, so the brick gets a
            // little lighter inwards, from 0.55 to 0.8.
            const double depth = left ? (x - firebox.left()) / (ibTL.x() - firebox.left()) : (firebox.right() - x) / (firebox.right() - ibTR.x());
            c = brick(depth * 0.38, Y, 0.19, 0.062, left ? 262 : 263, hex("#b59a72")) * (0.55 + 0.25 * depth);
        } else {
            // Fireback: a plate with a raised border and a sunburst.
            const double u = (x - ibTL.x()) / (ibTR.x() - ibTL.x());
            const double v = (y - ibTL.y()) / (ibBL.y() - ibTL.y());
            const double dx = u - 0.5, dy = v - 0.42;
            const double ang = std::atan2(dy, dx), r = std::hypot(dx, dy * 1.2);
            // Sixteen rays. The number has to be whole for them to meet where atan2 jumps from pi
            // to -pi.
            const double rays = 0.5 + 0.5 * std::cos(ang * 16);
            // The edges are given high to low, which relies on smoothstep falling in that case:
            // the rays are full up to r 0.1 and gone from 0.32.
            double relief = 0.85 + 0.2 * rays * smoothstep(0.32, 0.1, r);
            if (std::min({u, 1 - u, v}) < 0.06)
                relief = 1.12;
            c = hex("#35302e") * relief * (0.9 + 0.15 * fbm(x / 5, y / 5, 2, 264));
        }
        // Falling edges again: soot is full in the top 15 percent of the opening and gone below 70
        // percent, apart from the noise added next.
        const double soot = smoothstep(0.7, 0.15, (y - firebox.top()) / firebox.height());
        return mix(c, hex("#141211"), clamp01(soot * 0.85 + 0.2 * fbm(x / 30, y / 20, 3, 265)));
    });
    L.ambient.multiply(rectPath(firebox), [&](double, double y) { return 0.35 + 0.4 * smoothstep(firebox.top(), firebox.bottom(), y); });
    L.window.multiply(rectPath(firebox), [](double, double) { return 0.3; });
    // Values above 1 let the inside take the fire more strongly than the mantel and the bricks,
    // from 1.8 at the top to 2.4 at the floor.
    L.fireReach.multiply(rectPath(firebox), [&](double, double y) { return 1.8 + 0.6 * smoothstep(firebox.top(), firebox.bottom(), y); });

    // Hearth: terracotta tiles, one step up from the floor.
    const QPointF hTL = P.at(breastL - 0.02, hearthY, breastZ), hTR = P.at(breastR + 0.02, hearthY, breastZ);
    const QPointF hFL = P.at(breastL - 0.02, hearthY, hearthZ), hFR = P.at(breastR + 0.02, hearthY, hearthZ);
    const QPointF hBL = P.at(breastL - 0.02, 1, hearthZ), hBR = P.at(breastR + 0.02, 1, hearthZ);
    C.fill(quad(hTL, hTR, hFR, hFL), [&](double x, double y) {
        // Solves for depth as on the floor, with the hearth's height in place of 1. The quad lies
        // below eye level, so y - P.vy does not reach zero.
        const double Z = P.f * hearthY / (y - P.vy), X = (x - P.vx) * Z / P.f;
        const double u = X / 0.13, v = Z / 0.13;
        // The fractions give the place within a tile and the whole parts, hashed below, its
        // colour. The low end of each fraction is the joint, so each tile brings its own two
        // joints.
        const double su = u - std::floor(u), sv = v - std::floor(v);
        Vec3 c = mix(hex("#a5563a"), hex("#b86a48"), hash2(int(std::floor(u)), int(std::floor(v)), 271));
        c = c * (0.85 + 0.2 * fbm(X * 30, Z * 30, 3, 272));
        if (su < 0.06 || sv < 0.08)
            c = hex("#8a7c6a") * 0.8;
        return c;
    });
    C.fill(quad(hFL, hFR, hBR, hBL), [&](double x, double) { return hex("#7a3e2a") * (0.8 + 0.1 * fbm(x / 6, 1, 2, 273)); });
    // The last change to fireReach before its blur further down. The blur softens the borders
    // between all these areas, so a new one has to be set before it.
    L.fireReach.multiply(quad(hTL, hTR, hFR, hFL), [](double, double) { return 1.05; });

    // Things on the mantel shelf: a clock, brass candlesticks, a jug of autumn twigs.
    {
        // Baseline for everything on the mantel, 4 pixels over the shelf on the lit strip; heights
        // are measured upwards from it.
        const double top = shelf.top() - 4;
        const double cx = (shelf.left() + shelf.right()) / 2 - 60;
        QPainterPath clock;
        clock.addRoundedRect(QRectF(cx - 34, top - 70, 68, 70), 8, 8);
        clock.addEllipse(QRectF(cx - 34, top - 102, 68, 66));
        clock.setFillRule(Qt::WindingFill);
        C.fill(clock, [&](double x, double) { return woodGrain(x / 50, x / 20, 281, hex("#5a3520")) * (0.8 + 0.3 * std::sin((x - cx + 34) / 68 * M_PI)); });
        C.fill(ellipsePath(QRectF(cx - 24, top - 92, 48, 48)), hex("#b89048"));
        C.fill(ellipsePath(QRectF(cx - 20, top - 88, 40, 40)), hex("#f1ead8"));
        for (int h = 0; h < 12; ++h) {
            const double a = h * M_PI / 6;
            C.fill(ellipsePath(QRectF(cx + 16 * std::cos(a) - 1.5, top - 68 + 16 * std::sin(a) - 1.5, 3, 3)), hex("#2a2420"));
        }
        // The canvas is given shapes to fill, so a bare line has to be turned into an outline
        // first. Both hands go into one path and are stroked together.
        QPainterPathStroker hands;
        hands.setWidth(2.2);
        QPainterPath hp;
        hp.moveTo(cx, top - 68);
        hp.lineTo(cx + 9, top - 76);
        hp.moveTo(cx, top - 68);
        hp.lineTo(cx - 3, top - 54);
        C.fill(hands.createStroke(hp), hex("#1e1a18"));
        for (double x : {shelf.left() + 40, shelf.left() + 80}) {
            QPainterPath stick;
            stick.addRect(QRectF(x - 4, top - 46, 8, 46));
            stick.addEllipse(QRectF(x - 13, top - 8, 26, 8));
            stick.addEllipse(QRectF(x - 9, top - 50, 18, 7));
            stick.setFillRule(Qt::WindingFill);
            C.fill(stick, [&](double px, double) { return hex("#c8a050") * (0.6 + 0.6 * std::sin((px - x + 13) / 26 * M_PI)); });
            // The left candle is 44 pixels high and the right one 34. Flame and glow are placed
            // from h, so they follow the candle.
            const double h = x < shelf.left() + 60 ? 44 : 34;
            C.fill(QRectF(x - 5, top - 50 - h, 10, h), [&](double px, double) { return hex("#efe4cc") * (0.75 + 0.3 * std::sin((px - x + 5) / 10 * M_PI)); });
            // The flame is 1.3 at its heart and falls to 0 at 4 pixels sideways and 7 up or down.
            L.emissive.add(ellipsePath(QRectF(x - 4, top - 50 - h - 18, 8, 14)), [&](double px, double py) {
                return 1.3 * clamp01(1 - std::hypot((px - x) / 4, (py - (top - 50 - h - 10)) / 7));
            });
            // A faint glow round the same centre. Squaring the fall lets it fade without a visible
            // rim: 0.1 in the middle, 0.025 at half of the 44 pixels.
            L.emissive.add(ellipsePath(QRectF(x - 44, top - 50 - h - 54, 88, 88)), [&](double px, double py) {
                const double d = std::hypot(px - x, py - (top - 50 - h - 10)) / 44;
                return 0.1 * clamp01(1 - d) * clamp01(1 - d);
            });
        }
        // A stoneware jug with twigs of red and yellow leaves.
        const double jx = shelf.right() - 130;
        QPainterPath jug;
        jug.moveTo(jx - 16, top);
        jug.cubicTo(jx - 26, top - 30, jx - 14, top - 44, jx - 10, top - 56);
        jug.lineTo(jx + 10, top - 56);
        jug.cubicTo(jx + 14, top - 44, jx + 26, top - 30, jx + 16, top);
        jug.closeSubpath();
        Rng rng(283);
        // Twigs are painted before the jug, which then hides their lower ends: they start 50
        // pixels up, while its mouth is at 56.
        for (int i = 0; i < 9; ++i) {
            const double a = rng.range(-2.5, -0.6), len = rng.range(50, 110);
            QPainterPath twig;
            twig.moveTo(jx, top - 50);
            const QPointF end(jx + len * std::cos(a), top - 50 + len * std::sin(a));
            twig.lineTo(end);
            QPainterPathStroker st;
            st.setWidth(1.8);
            C.fill(st.createStroke(twig), hex("#4a3020"));
            for (int k = 0; k < 5; ++k) {
                // Five leaves at 0.4, 0.55, 0.7, 0.85 and 1 of the twig's length, the last at its
                // tip, each then nudged by up to 8 pixels.
                const double t = 0.4 + 0.15 * k;
                const QPointF lp(jx + (end.x() - jx) * t + rng.range(-8, 8), top - 50 + (end.y() - top + 50) * t + rng.range(-8, 8));
                // The second chance is drawn just when the first fails, so about half the leaves
                // are red and a quarter each get the other two colours.
                const Vec3 c = rng.chance(0.5) ? hex("#c0392b") : rng.chance(0.5) ? hex("#e08a2c") : hex("#d9b23a");
                C.fill(ellipsePath(QRectF(lp.x() - 6, lp.y() - 4, 12, 8)), c * rng.range(0.8, 1.05));
            }
        }
        C.fill(jug, [&](double x, double) { return hex("#5a6a78") * (0.65 + 0.45 * std::sin((x - jx + 20) / 40 * M_PI)); });
    }

    // A braided rag rug.
    {
        // The centre lies at about y 1040, so with a half height of 150 the rug runs past the
        // bottom of the picture and is cut off there.
        const QPointF c = P.at(-0.33, 1, 1.78);
        const double rx = 470, ry = 150;
        const QPainterPath rug = ellipsePath(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry));
        C.fill(rug, [&](double x, double y) {
            const double r = std::hypot((x - c.x()) / rx, (y - c.y()) / ry);
            // r is 1 at the rug's rim, which makes 17 rings. The whole part picks one of six
            // colours in turn, and the remainder is the place across the ring.
            const double rings = r * 17;
            const int ring = int(std::floor(rings));
            const Vec3 colours[] = {hex("#8c3a2e"), hex("#c9a36a"), hex("#4f5e44"), hex("#a8643a"), hex("#6a4a5a"), hex("#d8c49a")};
            Vec3 col = colours[ring % 6];
            // Each ring is a braid of three strands.
            const double ang = std::atan2((y - c.y()) / ry, (x - c.x()) / rx);
            // The factor 0.4 + r puts more twists into the outer rings, which are longer, and the
            // last term slants the strands across the ring.
            const double braid = std::sin(ang * 60 * (0.4 + r) + (rings - ring) * 6.0);
            const double across = std::sin((rings - ring) * M_PI);
            return col * ((0.7 + 0.3 * across) * (0.88 + 0.12 * braid));
        });
        // The rug's ellipse moved down and widened by 6 pixels, with the rug itself cut out, so a
        // thin shadow is left along its lower rim.
        L.ambient.multiply(ellipsePath(QRectF(c.x() - rx - 6, c.y() - ry + 6, 2 * rx + 12, 2 * ry)).subtracted(rug),
                           [](double, double) { return 0.8; });
    }

    // Pumpkins on the floor under the window.
    {
        const double base = P.at(1.2, 1, 2.5).y();
        struct Pumpkin { double x, r, squash; const char* colour; };
        // Painted in this order: the smallest comes first, so the two larger ones overlap it.
        const Pumpkin pumpkins[] = {{1292, 28, 0.78, "#c86a24"}, {1250, 46, 0.72, "#d7742a"}, {1330, 34, 0.7, "#e08a36"}};
        for (const Pumpkin& pk : pumpkins) {
            // A pumpkin rests on base with its centre r * squash above it. One with r under 30 is
            // raised by another 1.2 * r to sit behind the others: for r 28 the centre is at 870 -
            // 21.8 - 33.6, about y 815.
            const double cy = base - pk.r * pk.squash + (pk.r < 30 ? -pk.r * 1.2 : 0);
            L.ambient.multiply(ellipsePath(QRectF(pk.x - pk.r * 1.2, base - 10, pk.r * 2.4, 18)), [](double, double) { return 0.55; });
            C.fill(ellipsePath(QRectF(pk.x - pk.r, cy - pk.r * pk.squash, 2 * pk.r, 2 * pk.r * pk.squash)), [&](double x, double y) {
                const double u = (x - pk.x) / pk.r, v = (y - cy) / (pk.r * pk.squash);
                // The body is shaded as the front half of a ball, with u and v running from -1 to
                // 1 and nz as the part of the surface direction that faces the viewer. The max
                // stops a pixel on the rim from giving a negative root.
                const double nz = std::sqrt(std::max(0.0, 1 - u * u - v * v));
                // Lobes between deep creases, running round the body to the stem.
                const double around = std::asin(std::clamp(u / std::max(std::sqrt(1 - v * v), 1e-3), -1.0, 1.0)) / M_PI * 7 + 0.5;
                // around counts seven lobes by the angle round the body, so they crowd together at
                // the sides. crease is 0 in the middle of a lobe and 1 at its border: with u 0,
                // around is 0.5, crease 0 and lobe 1.
                const double crease = std::abs(around - std::floor(around) - 0.5) * 2;
                const double lobe = 0.68 + 0.32 * std::sqrt(std::max(0.0, 1 - crease * crease));
                // Lit from the window, up and to the right; a soft sheen on the lit side.
                const double lambert = clamp01(0.45 * u - 0.5 * v + 0.74 * nz);
                // This base is a colour and hides the floor height of the same name outside the
                // lambda.
                const Vec3 base = hex(pk.colour) * (0.95 + 0.1 * fbm(x / 4, y / 4, 2, 285));
                return base * ((0.3 + 0.8 * lambert) * lobe) + Vec3(1, 0.85, 0.6) * (0.22 * std::pow(lambert, 14) * lobe);
            });
            QPainterPath stem;
            const double top = cy - pk.r * pk.squash;
            stem.moveTo(pk.x - 1, top + 4);
            stem.cubicTo(pk.x - 2, top - 6, pk.x + 2, top - 12, pk.x + 8, top - 14);
            QPainterPathStroker st;
            st.setWidth(6);
            st.setCapStyle(Qt::RoundCap);
            C.fill(st.createStroke(stem), [&](double x, double y) {
                return mix(hex("#5a6a2e"), hex("#8a7a4a"), clamp01((top - y) / 14)) * (0.75 + 0.35 * clamp01((x - pk.x + 3) / 8));
            });
        }
    }

    // The log basket by the hearth.
    {
        const QRectF b = basketRect;
        // The upper 100 pixels of basketRect are left to the logs; the carrier's body takes what
        // is below.
        const double bodyTop = b.top() + 100, bottom = b.bottom() - 8;
        L.ambient.multiply(ellipsePath(QRectF(b.left() - 10, bottom - 20, b.width() + 30, 44)), [&](double x, double y) {
            const double d = std::hypot((x - b.center().x() - 8) / (b.width() * 0.6), (y - bottom - 2) / 20);
            return 0.35 + 0.65 * smoothstep(0.3, 1.0, d);
        });
        Rng rng(291);
        struct End { QPointF c; double r; bool birch; };
        std::vector<End> ends;
        const double rim = bodyTop + 2;
        C.fill(ellipsePath(QRectF(b.left() + 4, rim - 14, b.width() - 8, 28)), hex("#1e150e"));
        for (int i = 0; i < 4; ++i)
            ends.push_back({{b.left() + 30 + i * 46 + rng.range(-3, 3), rim + 4 + rng.range(-3, 3)}, rng.range(25, 28), false});
        // Each row is shifted by 23, half of the 46 between logs, to rest in the hollows of the
        // row below. Rows are added and painted from the bottom up, and the body painted
        // afterwards covers the lower part of the first one.
        for (int i = 0; i < 3; ++i)
            ends.push_back({{b.left() + 53 + i * 46 + rng.range(-3, 3), rim - 36 + rng.range(-3, 3)}, rng.range(24, 27), i == 1});
        for (int i = 0; i < 2; ++i)
            ends.push_back({{b.left() + 76 + i * 46, rim - 74}, 24, false});
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const End& e = ends[i];
            // The same circle moved 6 pixels right and up and painted first, so that a sliver of
            // bark shows behind the cut end.
            C.fill(ellipsePath(QRectF(e.c.x() - e.r + 6, e.c.y() - e.r - 6, 2 * e.r, 2 * e.r)), e.birch ? hex("#b8b1a4") : hex("#3d2c1e"));
            paintLogEnd(C, e.c, e.r, std::uint32_t(292 + i), e.birch);
        }
        QPainterPath body;
        body.moveTo(b.left() + 4, bodyTop);
        body.lineTo(b.right() - 4, bodyTop);
        body.lineTo(b.right() - 14, bottom);
        body.lineTo(b.left() + 14, bottom);
        body.closeSubpath();
        // A sturdy wooden log carrier with iron bands.
        C.fill(body, [&](double x, double y) {
            const double u = (x - b.left()) / b.width();
            const int stave = int(std::floor(u * 7));
            Vec3 c = woodGrain(y / 80, u * 7, 293 + std::uint32_t(stave), mix(hex("#8a5e36"), hex("#9c6c40"), hash2(stave, 0, 294)));
            // Seven staves span the width, and u * 7 is near a whole number where two of them
            // meet. The iron bands are set after this and replace the colour, so they run unbroken
            // over the joints.
            if (std::abs(u * 7 - std::round(u * 7)) < 0.05)
                c = c * 0.5;
            const double v = (y - bodyTop) / (bottom - bodyTop);
            if (std::abs(v - 0.18) < 0.06 || std::abs(v - 0.82) < 0.06)
                c = hex("#2e2a28") * (0.9 + 0.3 * std::sin(u * M_PI));
            return c * (0.7 + 0.35 * std::sin(u * M_PI));
        });
        C.fill(roundedPath(QRectF(b.left(), bodyTop - 6, b.width(), 10), 4), hex("#2e2a28"));
    }

    // The grate, painted in and kept as its own picture.
    L.fireReach.blur(8);
    L.grate = grateImage();
    {
        // The grate is needed twice, as a layer of its own and as part of the albedo. Its pixels
        // count from the firebox's corner, so the opening is copied out, the picture laid over it
        // and the result copied back.
        Canvas g(int(firebox.width()), int(firebox.height()));
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                g.at(x, y) = C.at(int(firebox.left()) + x, int(firebox.top()) + y);
        g.over(L.grate);
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                C.at(int(firebox.left()) + x, int(firebox.top()) + y) = g.at(x, y);
    }
    // The hood shades the opening below it.
    L.ambient.multiply(rectPath(QRectF(firebox.left(), firebox.top(), firebox.width(), hoodFraction * firebox.height() + 14)),
                       [](double, double) { return 0.85; });

    // Occlusion and vignette.
    {
        // Collects darkness along the lines where walls, floor and ceiling meet. Strokes 40 pixels
        // wide at 0.4 are blurred into soft bands, and the loop below takes them from 1 as a
        // factor for ambient.
        Map occ(W, H, 0.0);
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
        occ.add(edge.createStroke(lines), [](double, double) { return 0.4; });
        occ.blur(22);
        L.ambient.multiply(quad({0, -400}, bwTL, bwBL, {0, P.at(-halfW, 1, 1.0).y()}), [](double, double) { return 0.82; });
        L.ambient.multiply(quad({double(W), -400}, bwTR, bwBR, {double(W), P.at(halfW, 1, 1.0).y()}), [](double, double) { return 0.82; });
        L.ambient.multiply(polygonPath({{0, 0}, {double(W), 0}, {double(W), P.at(halfW, ceilY, 1.2).y()}, bwTR, bwTL,
                                        {0, P.at(-halfW, ceilY, 1.2).y()}}),
                           [](double, double) { return 0.8; });
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double dx = (x - W * 0.5) / (W * 0.5), dy = (y - H * 0.48) / (H * 0.5);
                // The centre sits slightly above the middle, at 0.48 of the height. In a bottom
                // corner the sum reaches its cap of 1 and leaves 0.64; the extra fall from y 880
                // down takes that to about 0.51.
                const double vignette = (1 - 0.36 * std::pow(std::min(1.0, (dx * dx + dy * dy) / 2), 1.1)) *
                                        (1 - 0.2 * smoothstep(880, 1080, y));
                L.ambient.at(x, y) *= (1 - occ.at(x, y)) * vignette;
            }
    }

    // Grey daylight from the window: on the wall round it and a pool on the floor.
    {
        Map w(W, H, 0.0);
        const QRectF r = windowRect;
        // The window's sides in room units on the back wall, about 0.76 and 1.56. The pool on the
        // floor begins under them at depth 2.75 and slides 0.3 to the left as it comes forward to
        // 1.9.
        const double x0 = (r.left() - P.vx) * backZ / P.f, x1 = (r.right() - P.vx) * backZ / P.f;
        w.add(quad(P.at(x0, 1, 2.75), P.at(x1, 1, 2.75), P.at(x1 - 0.3, 1, 1.9), P.at(x0 - 0.3, 1, 1.9)), [](double, double) { return 0.6; });
        w.add(rectPath(r.adjusted(-160, -80, 160, 200)), [&](double x, double y) {
            const double d = std::hypot((x - r.center().x()) / (r.width() * 1.2), (y - r.center().y()) / (r.height() * 0.85));
            return 0.6 * clamp01(1 - d);
        });
        // Light thrown up from the sill and the floor onto the ceiling by the window.
        w.add(rectPath(QRectF(700, 0, W - 700, bwTL.y() + 40)), [&](double x, double y) {
            const double d = std::hypot((x - r.center().x()) / 620, (y - bwTL.y()) / 160);
            return 0.32 * clamp01(1 - d) * clamp01(1 - d);
        });
        // The areas above stop sharply at their rectangles and at the pool's outline; the blur
        // softens those edges.
        w.blur(28);
        // The loop assigns rather than adds, so the dimming of the firebox has to follow it. Where
        // w is 0 a pixel still gets 0.24.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                L.window.at(x, y) = 0.24 + w.at(x, y);
        L.window.multiply(rectPath(firebox), [](double, double) { return 0.2; });
    }

    L.logSprites = {logSprite(460, 100, 301, false), logSprite(440, 94, 302, false)};

    // The garden in the rain: a maple in full autumn colour close by, a picket fence and
    // a wet lawn strewn with leaves; across the lane a whitewashed cottage under a slate
    // roof, a lamp post, a smaller maple, and wooded hills fading into the mist.
    auto outdoor = std::make_shared<Outdoor>(makeOutdoor(W, H, glassBox.toAlignedRect()));
    {
        Outdoor& o = *outdoor;
        o.topY = glassBox.top();
        o.horizonY = P.vy + 20;
        o.sunAt = {1300, 440};
        o.moonAt = {1420, 318};
        o.starSeed = 311;
        // The right() and bottom() of a QRect are the last pixels inside it, unlike those of a
        // QRectF, so loops over box run with <=. The outdoor maps use the same picture coordinates
        // as the room.
        const QRect box = o.box;
        // Lays a colour over the view at strength k and moves the haze towards hz by the same
        // share, so nearer things painted later cover both. cover keeps the largest k and is not
        // lowered. hz runs from 1 for the clouds to 0 for the near maple.
        auto put = [&](int x, int y, const Vec3& c, double k, double hz) {
            if (k <= 0)
                return;
            o.albedo.at(x, y) = mix(o.albedo.at(x, y), c, k);
            o.haze.at(x, y) = lerp(o.haze.at(x, y), hz, k);
            o.cover.at(x, y) = std::max(o.cover.at(x, y), k);
        };
        // Visits just the box, whatever the size of the path, so shapes may run past the glass.
        // The mask's alpha gives soft edges; colour is called for each pixel in the box, even
        // where the alpha is 0 and put then drops the result.
        auto paintPath = [&](const QPainterPath& path, double hz, const std::function<Vec3(double, double)>& colour) {
            const QImage cov = coverageMask(path, W, H);
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    put(x, y, colour(x + 0.5, y + 0.5), qAlpha(cov.pixel(x, y)) / 255.0, hz);
        };
        // Upper edges of the two strips of ground. The cottage, the lamp post and the small maple
        // get their feet from lane.
        const double lane = 492, lawn = 506;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Low rain clouds: streaks of the horizon's colour across the sky.
                const double cloud = fbm(px / 140, py / 34, 4, 320);
                // The clouds reach 0.55 at most, so part of what lies beneath still shows.
                put(x, y, hex("#c8c8c4") * (0.8 + 0.3 * cloud), 0.55 * smoothstep(0.38, 0.72, cloud), 1.0);
                // Far hills under woods, nearly lost in the mist.
                const double hill = 452 - 26 * fbm(px / 160, 0.7, 3, 321) - 5 * fbm(px / 12, 1.3, 2, 322);
                // The hill's noises have a fixed second argument, so its height depends on x alone
                // and forms one skyline. clamp01(py - hill) covers the first pixel below it in
                // part: 0.3 under the line gives 0.3, which keeps the edge smooth.
                if (py > hill) {
                    const double n = fbm(px / 7, py / 5, 3, 323);
                    put(x, y, mix(hex("#5a4634"), hex("#8a6a3e"), n), clamp01(py - hill), 0.78 - 0.1 * n);
                }
                // The wood along the far side of the lane: a bumpy line of autumn crowns.
                const double wood = 470 - 14 * fbm(px / 26, 2.1, 3, 324) - 6 * std::abs(std::sin(px / 17));
                if (py > wood) {
                    const Cell c = cellular(px / 6, py / 5, 325);
                    const double n = fbm(px / 30, py / 30, 2, 326);
                    Vec3 col = n < 0.45 ? hex("#8a3a22") : n < 0.6 ? hex("#a8602a") : hex("#9a7a34");
                    // d2 - d1 falls to 0 where two cells meet, so each crown darkens towards its
                    // border.
                    col = col * (0.7 + 0.35 * c.id) * (0.8 + 0.3 * smoothstep(0, 0.25, c.d2 - c.d1));
                    put(x, y, col, clamp01(py - wood), 0.5);
                }
                // The lane, wet and shining with the sky in its puddles.
                if (py > lane) {
                    const double puddle = smoothstep(0.58, 0.64, fbm(px / 40, py / 6, 3, 327));
                    const Vec3 road = hex("#5e5a56") * (0.8 + 0.2 * fbm(px / 3, py / 2, 2, 328));
                    // A full puddle darkens the road to 0.7 and raises its haze from 0.12 to 0.57.
                    put(x, y, road * (1 - 0.3 * puddle), clamp01(py - lane), 0.12 + 0.45 * puddle);
                }
                // The lawn: wet grass, fallen leaves, darker near the window.
                if (py > lawn) {
                    const double n = fbm(px / 6, py / 3, 3, 329);
                    Vec3 grass = mix(hex("#3e5226"), hex("#64742f"), n);
                    const Cell leaf = cellular(px / 5, py / 3.2, 330, 0.9);
                    // The share of cells that hold a leaf, 0.08 to 0.24 by patch. Dividing id by
                    // it stretches the ids that pass to 0 to 1 again for the colour: with strewn
                    // 0.2 and id 0.1, h is 0.5 and the leaf is orange.
                    const double strewn = 0.08 + 0.16 * smoothstep(0.5, 0.7, fbm(px / 50, py / 20, 2, 331));
                    if (leaf.id < strewn && leaf.d1 < 0.42) {
                        const double h = leaf.id / strewn;
                        grass = (h < 0.35 ? hex("#a8301e") : h < 0.7 ? hex("#d06a22") : hex("#d8a532")) *
                                (0.75 + 0.35 * (1 - leaf.d1 / 0.42));
                    }
                    const double depth = smoothstep(lawn, box.bottom(), py);
                    put(x, y, grass * (1.0 - 0.3 * depth), clamp01(py - lawn), 0.1 * (1 - depth));
                }
            }
        }

        // The cottage across the lane: its gable end towards us, a side wall going away.
        const QPainterPath front = polygonPath({{1372, lane}, {1432, lane}, {1432, 455}, {1402, 429}, {1372, 455}});
        const QPainterPath side = polygonPath({{1338, 459}, {1372, 455}, {1372, lane}, {1338, lane - 2}});
        const QPainterPath roof = polygonPath({{1334, 461}, {1372, 456}, {1402, 428}, {1365, 433}});
        const QPainterPath chimney = polygonPath({{1368, 420}, {1378, 419}, {1378, 440}, {1368, 441}});
        // One pixel in four is darkened as the gap between boards. The lines depend on y alone, so
        // they run on from the side wall to the front.
        auto siding = [&](double y, double k) { return hex("#e4ddd0") * k * (std::fmod(y, 4.0) < 1 ? 0.82 : 1.0); };
        paintPath(side, 0.3, [&](double, double y) { return siding(y, 0.7); });
        paintPath(front, 0.3, [&](double x, double y) { return siding(y, 0.95 - 0.1 * (x - 1372) / 60); });
        paintPath(roof, 0.3, [&](double x, double y) {
            const bool seam = std::fmod(y - 0.14 * x, 5.0) < 1;
            return hex("#4a4c56") * (seam ? 0.7 : 0.95 + 0.1 * hash2(int(x / 4), int(y / 5), 332));
        });
        paintPath(polygonPath({{1370, 456}, {1402, 427}, {1436, 456}, {1433, 458}, {1402, 431}, {1373, 458}}), 0.3,
                  [](double, double) { return hex("#3a3430"); });  // the bargeboards
        paintPath(chimney, 0.3, [](double x, double y) { return brick(x / 40, y / 40, 0.1, 0.05, 333, hex("#8a4a36")); });
        // Each window is dark in the albedo and its light goes into o.lamps, apart from the
        // daylight colours. The order is frame, pane, then the bar over the pane.
        const QRectF lit[] = {{1395, 437, 9, 9}, {1378, 463, 11, 13}, {1415, 463, 11, 13}, {1347, 466, 9, 12}};
        for (const QRectF& w : lit) {
            paintPath(rectPath(w.adjusted(-1.5, -1.5, 1.5, 1.5)), 0.3, [](double, double) { return hex("#f0ece2"); });
            paintPath(rectPath(w), 0.3, [](double, double) { return hex("#2c2e34"); });
            o.lamps.add(rectPath(w), [](double, double) { return 0.95; });
            paintPath(rectPath(QRectF(w.center().x() - 0.5, w.top(), 1, w.height())), 0.3, [](double, double) { return hex("#e8e2d6"); });
        }
        paintPath(rectPath(QRectF(1397, 470, 10, lane - 470)), 0.3, [](double, double) { return hex("#4e2e26"); });  // the door
        // Smoke from the chimney, drifting with the weather.
        for (int y = box.top(); y <= 420; ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                // t is 0 at the chimney's top and about 1 at the top of the glass. On the way the
                // plume drifts right by 60 * t * t, widens from 4 to 30 pixels on each side and
                // thins by 0.5 - 0.45 * t, which is still just above 0 at the top.
                const double t = (420 - y) / 150.0;
                const double cx = 1373 + 60 * t * t + 10 * std::sin(t * 5);
                const double d = std::abs(x + 0.5 - cx) / (4 + 26 * t);
                const double k = clamp01(1 - d) * (0.5 - 0.45 * t) * fbm(x / 9.0, y / 7.0, 3, 334) * 1.4;
                put(x, y, hex("#c8c6c2"), clamp01(k), 0.9);
            }
        // A lamp post by the lane.
        paintPath(rectPath(QRectF(1316, 432, 3, lane + 6 - 432)), 0.15, [](double, double) { return hex("#23211f"); });
        paintPath(polygonPath({{1311, 424}, {1324, 424}, {1322, 436}, {1313, 436}}), 0.15, [](double, double) { return hex("#2a2622"); });
        paintPath(rectPath(QRectF(1313.5, 426, 8, 8)), 0.15, [](double, double) { return hex("#8a8272"); });
        o.lamps.add(ellipsePath(QRectF(1287, 400, 62, 62)), [](double x, double y) {
            // Within 0.14 of the 31-pixel radius the lamp is fully lit; beyond that a glow starts
            // at about 0.26 and fades to 0 at the rim.
            const double d = std::hypot(x - 1317.5, y - 430) / 31;
            return d < 0.14 ? 1.0 : 0.35 * std::pow(clamp01(1 - d), 2);
        });

        // Autumn crowns: clumps of leaves, lit from above, thinning to gaps at the rim.
        struct Clump { double x, y, r; };
        // Paints one tree's leaves from overlapping ellipses. The clump in which a pixel lies
        // deepest gives both its cover and its surface direction; noise then frays the outline,
        // cells cut it into leaves and the ramp colours them. leaf is the cell size in pixels, hz
        // goes to put, and warm moves the colour towards the yellow end.
        auto crown = [&](const std::vector<Clump>& clumps, double leaf, double hz, double warm, std::uint32_t seed) {
            const Vec3 ramp[] = {hex("#7e1a18"), hex("#b02c1c"), hex("#d0561e"), hex("#e58a26"), hex("#e8b23a")};
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    double best = -1, nx = 0, ny = 0;
                    for (const Clump& c : clumps) {
                        const double dx = (px - c.x) / c.r, dy = (py - c.y) / (c.r * 0.85);
                        // 1 in the clump's middle, 0 at its rim and negative outside. If each
                        // clump is two radii or more away, best stays at -1 and the pixel is
                        // skipped below.
                        const double inside = 1 - std::hypot(dx, dy);
                        if (inside > best) {
                            best = inside;
                            nx = dx;
                            ny = dy;
                        }
                    }
                    best += 0.36 * (fbm(px / 14, py / 14, 3, seed) - 0.5);
                    if (best <= 0)
                        continue;
                    // c.id decides below whether the leaf is kept: at best 0.05 those up to 0.4
                    // stay, and from 0.17 on all do.
                    const Cell c = cellular(px / leaf, py / (leaf * 0.8), seed + 1, 0.9);
                    // Towards the rim the leaves thin out and the sky shows between them.
                    if (c.id > 0.15 + 5 * best)
                        continue;
                    const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                    const double lambert = clamp01(-0.35 * nx - 0.6 * ny + 0.72 * nz);
                    // Hollows between the clumps lie in the crown's own shade.
                    const double hollow = smoothstep(0.55, 0.7, fbm(px / 22, py / 22, 3, seed + 3)) * smoothstep(0.05, 0.2, best);
                    const double light = (0.45 + 0.7 * lambert) * (0.82 + 0.3 * c.id) * (1 - 0.35 * hollow) *
                                         (0.72 + 0.28 * smoothstep(0, 0.2, c.d2 - c.d1));
                    // Scaling by 3.999 and not 4 keeps the whole part at 3 or less, so ramp[i + 1]
                    // stays within the five colours.
                    const double h = clamp01(fbm(px / 90, py / 70, 3, seed + 2) * 1.1 - 0.1 + 0.5 * (c.id - 0.5) + warm) * 3.999;
                    const int i = int(h);
                    const Vec3 col = mix(ramp[i], ramp[i + 1], h - i);
                    put(x, y, col * light, clamp01(best * 30), hz);
                }
        };
        auto limbs = [&](const std::vector<std::vector<QPointF>>& branches, double width, double hz) {
            for (const auto& b : branches)
                for (std::size_t i = 1; i < b.size(); ++i) {
                    QPainterPath seg;
                    seg.moveTo(b[i - 1]);
                    seg.lineTo(b[i]);
                    QPainterPathStroker st;
                    // Each piece is thinner than the one before, but not under 1.2: a branch of
                    // four points with width 8 is drawn at 8, 6 and 4.
                    st.setWidth(std::max(1.2, width * (1 - double(i - 1) / b.size())));
                    st.setCapStyle(Qt::RoundCap);
                    paintPath(st.createStroke(seg), hz, [&](double x, double) { return hex("#2a211e") * (0.8 + 0.4 * fbm(x / 3, 1, 2, 335)); });
                }
        };
        // The small maple across the lane.
        limbs({{{1452, lane + 2}, {1451, 440}, {1444, 414}}, {{1451, 452}, {1462, 426}}}, 5, 0.35);
        // Painted after its limbs so that the leaves cover them. The warm value of 0.25 makes this
        // tree yellower than the near one, which gets 0.
        crown({{1448, 412, 36}, {1430, 424, 24}, {1466, 420, 26}, {1450, 392, 24}}, 2.6, 0.32, 0.25, 336);
        // The fence along the garden's end, in front of the lane.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Pickets repeat every 21 pixels, 11 of wood and 10 of gap. fmod stays positive
                // because the box starts at 1214, to the right of 1200.
                const double u = std::fmod(px - 1200, 21.0);
                // The picket's top is at 548 on its sides and 541 in the middle, where u is 5.5,
                // which makes a point.
                const double top = 548 - 7 * (1 - std::abs(u - 5.5) / 5.5);
                const bool picket = u < 11 && py > top && py < 606;
                const bool rail = std::abs(py - 562) < 2.5 || std::abs(py - 592) < 2.5;
                if (picket || rail) {
                    const double shade = picket ? (u < 2 ? 1.05 : u > 9 ? 0.72 : 0.92) : 0.78;
                    const double wet = 0.92 + 0.08 * fbm(px / 2, py / 8, 2, 337);
                    put(x, y, hex("#e2ddd2") * shade * wet * (picket && py > 598 ? 0.7 : 1.0), 1, 0.04);
                }
                if (!picket && !rail && py > 606 && py < 610 && u < 13)
                    put(x, y, hex("#24301a"), 0.6, 0.04);  // their shadows in the grass
            }
        // The near maple: a trunk in the garden, limbs into a crown that fills the top panes.
        paintPath(polygonPath({{1238, 660}, {1266, 660}, {1262, 560}, {1257, 470}, {1250, 470}, {1244, 560}}), 0.0, [](double x, double y) {
            // The noise bends the sine along x, so the bark's ridges waver as they rise.
            const double ridges = 0.75 + 0.25 * std::sin(x * 1.3 + 3 * fbm(x / 4, y / 30, 2, 338));
            return hex("#3a2e28") * ridges * (x < 1250 ? 1.15 : 0.8);
        });
        limbs({{{1253, 480}, {1232, 420}, {1218, 360}, {1222, 300}},
               {{1254, 470}, {1268, 400}, {1300, 330}, {1330, 290}},
               {{1256, 440}, {1300, 410}, {1350, 392}, {1400, 380}},
               {{1248, 430}, {1230, 392}, {1206, 380}, {1190, 378}},
               {{1280, 372}, {1290, 320}, {1282, 276}}},
              8, 0.0);
        // Painted last in the view, over the trunk, the fence and the cottage, with larger cells
        // than the small maple and no haze.
        crown({{1250, 300, 110}, {1330, 300, 95}, {1400, 330, 70}, {1214, 372, 60}, {1370, 388, 50}, {1300, 372, 60}, {1440, 300, 50}},
              4.4, 0.0, 0.0, 339);
    }
    // The callback holds a copy of the shared_ptr, so the Outdoor lives on after paint returns.
    // The scene itself is painted once here and just rendered for each light.
    L.exterior = [outdoor](const TimeLight& tl) { return outdoor->render(tl); };
    return L;
}

} // namespace

// Fills in the room's fixed data and returns it beside paint. The firebox, basket and window
// rectangles are the ones paint draws with, so what is placed by the definition lines up with the
// picture.
RoomArt mapleRoom()
{
    RoomDef d;
    d.name = QStringLiteral("maple");
    d.width = 1920;
    d.height = 1080;
    d.firebox = firebox;
    d.basket = basketRect;
    d.matchbox = matchboxAt;
    // Each pane is drawn in by 2 pixels on all sides, so it lies just inside the painted glass.
    for (const QRectF& g : glassPanes())
        d.panes.push_back(g.adjusted(2, 2, -2, -2));
    d.glassRect = glassBox;
    d.logs = {
        {0, 0.50, 0.74, 0.66, 0.155, -2.0, 1.0, 1},
        {1, 0.44, 0.64, 0.60, 0.145, 6.0, 0.95, 0},
        {0, 0.56, 0.56, 0.56, 0.145, -8.0, 0.92, 2},
    };
    d.logTops = {0.67, 0.58, 0.50};
    d.dragTex = 0;
    d.dragAngle = -12;
    d.dragScale = 1.0;
    // 0.14 + 0.03 = 0.17 of the opening's height, just under the scallops, which reach 46 of 286
    // pixels or 0.16. It moves along when the hood is resized.
    d.flameCeil = hoodFraction + 0.03;
    d.weather = QStringLiteral("rain");
    d.season = QStringLiteral("autumn");
    d.ambience = {{QStringLiteral("*"), QStringLiteral("rain")}};
    d.grate = true;
    return {d, paint};
}
