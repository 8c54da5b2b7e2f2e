// The six pixel-art rooms.

#include "PixelKit.h"

namespace {

// Fills the fields the six room functions share: name, art size and scale. What is left at its
// default here, such as grate, flameCeil, arch or openFire, is set by the room functions that need
// it. The name is read as Latin-1, so keep it to plain ASCII.
RoomDef pixelDef(const char* name)
{
    RoomDef d;
    d.name = QString::fromLatin1(name);
    d.width = artW;
    d.height = artH;
    // Width and height count art pixels, and so do the coordinates in Hearth and in the painters.
    // The scale travels separately, so nothing below should be multiplied by it.
    d.pixel = artScale;
    return d;
}

// Everything the layout names about a pixel room's fireplace, in art pixels.
struct Hearth {
    // Both the painter and the room function of a room read these values, so the painted opening
    // and the layout's opening come from one place. Many painted parts around them still use plain
    // numbers, so moving a rect here also means moving the surround, the mantel and the logs by
    // hand.
    QRect firebox;
    QRect basket;
    QPointF matchbox;
    // The panes' outer bounds, 3 pixels inside the painted frame on each side. The camp has no
    // window and leaves it empty.
    QRect glass;
};

// Paints a beam across the full width. The light line lies on the last row but one, so one dark
// row remains under it as the lower edge: with h = 6 the line is on row 4 and row 5 stays dark. h
// must be at least 2.
void ceilingBeam(Pix& p, int h, const QColor& dark, const QColor& light)
{
    p.rect(0, 0, artW, h, dark);
    p.rect(0, h - 2, artW, 1, light);
    // The beam also takes less of p.amb than the wall. The painters start their wall shadows below
    // the beam, so the two factors don't pile up there.
    Pix::mulMap(p.amb, QRect(0, 0, artW, h), 0.6);
}

// Shade the room's edges and the floor near the viewer, in steps.
void roomShading(Pix& p, int floorY)
{
    // The callback gets the value already in the map and returns the new one. Because it
    // multiplies, shadows that a painter put into p.amb earlier survive, which is why it can run
    // near the end of a painter.
    Pix::mapFn(p.amb, QRect(0, 0, artW, artH), [&](int x, int y, double old) {
        // Half a pixel is added to measure from pixel centres. dx runs from 0 in the middle to
        // about 1 at the sides. dy is measured from 45% of the height and divided by 55% of it, so
        // it reaches 1 at the bottom but only about 0.82 at the top.
        const double dx = std::abs(x + 0.5 - artW / 2.0) / (artW / 2.0), dy = std::abs(y + 0.5 - artH * 0.45) / (artH * 0.55);
        // A bottom corner has dx = dy = 1, so k = 1 - 0.24 = 0.76, while a top corner comes out
        // near 0.80. The min caps the sum so that k can't drop below 0.76 here.
        double k = 1 - 0.24 * std::pow(std::min(1.0, (dx * dx + dy * dy) / 2), 1.1);
        // The three wall rows above the floor line and the first two floor rows get an extra dark
        // step, which seats the wall on the floor. These factors multiply the corner shading.
        if (y >= floorY - 3 && y < floorY)
            k *= 0.8;
        if (y >= floorY && y < floorY + 2)
            k *= 0.75;
        return old * k;
    });
}

// Adds daylight to p.win in two parts, a halo around the window and a slanting pool on the floor.
// Both scale with strength, and the sum is not clamped here. frame is the outer window rect that
// was given to window().
void windowLight(Pix& p, const QRect& frame, int floorY, double strength = 0.6)
{
    Pix::mapFn(p.win, QRect(0, 0, artW, artH), [&](int x, int y, double old) {
        // An elliptical distance from the window's middle: it reaches 1 at 0.8 of the frame's
        // width to the side or 0.75 of its height above or below, where the halo ends.
        const double d = std::hypot((x + 0.5 - frame.center().x()) / (frame.width() * 0.8), (y + 0.5 - frame.center().y()) / (frame.height() * 0.75));
        // Dividing by the default 0.6 makes 0.4 the halo's peak at that strength. A room that
        // passes 0.5 gets a peak of about 0.33.
        double v = old + 0.4 * clamp01(1 - d) * strength / 0.6;
        // A pool of light on the floor below the window.
        if (y > floorY) {
            // depth is 0 at the floor line and 1 at the bottom of the picture. The pool drifts
            // left by 20 pixels per unit of depth and widens from the frame's own width, as light
            // falling through the window at an angle would.
            const double depth = (y - floorY) / double(artH - floorY);
            const double cx = frame.center().x() - depth * 20;
            const double half = frame.width() * (0.5 + 0.4 * depth);
            // The pool fades linearly to nothing at depth 0.7. Halfway there, at 0.35, it adds
            // half of strength.
            if (std::abs(x + 0.5 - cx) < half && depth < 0.7)
                v += strength * (1 - depth / 0.7);
        }
        return v;
    });
}

// Turns the finished canvas into the layers a painter returns. It takes the layers as they stand,
// so painting and map changes have to be done before this call. Of the Hearth only the firebox is
// used, and only when there is a grate mask.
RoomLayers finish(Pix& p, const Hearth& h, const QImage& grateMask, QPointF fireSource, double radius, Climate climate,
                  std::shared_ptr<Outdoor> outdoor, std::vector<QImage> logs)
{
    RoomLayers L = p.layers();
    L.fireSource = fireSource;
    L.fireRadius = radius;
    // A default shared by the painters. A room that wants another strength must set it on the
    // returned layers, as paintBlossom does, since this line would overwrite anything earlier.
    L.fireStrength = 1.5;
    L.climate = climate;
    // A null mask means nothing stands in front of the fire, and the grate layer is left unset.
    // Painters that pass a mask go with room functions that set d.grate to true, so change the two
    // together.
    if (!grateMask.isNull())
        L.grate = grateFrom(p, h.firebox, grateMask);
    // The callback holds its own shared pointer, so the scenery outlives the painter that built it
    // and can be rendered again for each light it is asked for.
    if (outdoor)
        L.exterior = [outdoor](const TimeLight& tl) { return outdoor->render(tl); };
    L.logSprites = std::move(logs);
    return L;
}

// Makes the scenery behind a window with the settings the pixel rooms have in common. The box is
// in the same art coordinates as the painting. The caller still adds sunAt, moonAt, starSeed, the
// scenery layers and any lamps.
std::shared_ptr<Outdoor> pixelOutdoor(const QRect& box, int horizon)
{
    auto o = std::make_shared<Outdoor>(makeOutdoor(artW, artH, box));
    o->pixel = true;
    o->topY = box.top();
    o->horizonY = horizon;
    // Defaults for a view through a window. The camp, with its wide open sky, replaces both the
    // radius and the star density.
    o->moonRadius = 4;
    o->starDensity = 0.012;
    return o;
}

// ---------------------------------------------------------------------------------
// Pixel Cabin: plank walls, a fieldstone chimney, a heavy beam for a mantel that hangs
// into the opening, andirons, a window onto snowy pines.

const Hearth cabin{QRect(106, 74, 60, 48), QRect(44, 98, 40, 30), QPointF(174, 66.5), QRect(217, 29, 62, 54)};

// Paints from back to front: wall, floor, chimney, firebox, furniture, rug, then the shading and
// the view. Later calls cover earlier ones, so their order is part of the picture. The RoomDef
// argument is unused because the geometry comes from cabin. The function has the signature RoomArt
// expects.
RoomLayers paintCabin(const RoomDef&)
{
    Pix p;
    // Marks the pixels that must stay in front of the logs and flames. It has the size of the
    // whole art, so painting coordinates can be used in it unchanged.
    QImage grate(artW, artH, QImage::Format_Grayscale8);
    // A new QImage has undefined contents, so without this fill stray pixels would count as part
    // of the grate.
    grate.fill(0);
    // The first row of the floor. Wall parts end on the row above it, and furniture that stands
    // out in the room reaches below it.
    const int floorY = 124;
    const QColor iron = pal("#2b2729"), ironLight = pal("#5a5458");
    ceilingBeam(p, 6, pal("#3a2416"), pal("#5a3a22"));
    // The last number here and in the similar calls differs from texture to texture, as does the
    // last argument of hash2. Giving a new texture its own number keeps its pattern from repeating
    // another's.
    vPlanks(p, QRect(0, 6, artW, floorY - 6), {pal("#6b4226"), pal("#7a4b2b"), pal("#84532f"), pal("#93603a")}, pal("#3e2416"), 11);
    p.rect(0, floorY - 3, artW, 3, pal("#4a2c18"));
    floorBoards(p, floorY, {160, 40}, {pal("#5a3a22"), pal("#66422a"), pal("#704a2e")}, pal("#3a2414"), 12);

    // A framed picture of mountains at the left.
    p.rect(27, 29, 33, 25, pal("#3a2416"));
    p.rect(29, 31, 29, 21, pal("#9fb4c8"));
    p.poly(QPolygon({QPoint(29, 48), QPoint(38, 36), QPoint(44, 42), QPoint(50, 35), QPoint(58, 46), QPoint(58, 52), QPoint(29, 52)}),
           pal("#5e6e7a"));
    // The snow caps reuse the summits of the range, (38, 36) and (50, 35), so a peak that moves
    // needs its cap moved with it.
    p.poly(QPolygon({QPoint(36, 39), QPoint(38, 36), QPoint(40, 38)}), pal("#eef2f6"));
    p.poly(QPolygon({QPoint(48, 37), QPoint(50, 35), QPoint(52, 38)}), pal("#eef2f6"));
    p.rect(29, 49, 29, 3, pal("#3e5a3a"));

    // Chimney of fieldstone, standing out from the wall.
    const QRect breast(88, 0, 96, floorY + 1);
    // The chimney is one row taller than the wall, down to row 124, so the join with the floor is
    // hidden behind its foot.
    stones(p, breast, 6.5, {pal("#5c5852"), pal("#6f6a63"), pal("#837d74"), pal("#9a938a")}, pal("#403c38"), 13);
    // QRect::right() is the last column inside the rect, here 183. The edge line is therefore
    // still on the chimney, and the shadow on the wall has to start at right() + 1.
    p.rect(breast.left(), 0, 1, breast.height(), pal("#403c38"));
    p.rect(breast.right(), 0, 1, breast.height(), pal("#403c38"));
    // Four columns of shadow on the wall at each side make the chimney stand forward. They start
    // at row 6, under the ceiling beam.
    Pix::mulMap(p.amb, QRect(breast.left() - 4, 6, 4, floorY - 6), 0.7);
    Pix::mulMap(p.amb, QRect(breast.right() + 1, 6, 4, floorY - 6), 0.7);
    // Above the mantel the chimney face gets half the firelight, since the beam stands between it
    // and the fire. The 68 rows end exactly where the beam begins.
    Pix::mulMap(p.fire, QRect(breast.left(), 0, breast.width(), 68), 0.5);

    // A pixel wreath on the chimney.
    {
        const QPoint c(136, 34);
        for (int y = -12; y <= 12; ++y)
            for (int x = -12; x <= 12; ++x) {
                const double r = std::hypot(x, y);
                // Keeps a ring between radius 6.5 and 11.5. An offset of (0, 6) is skipped and (0,
                // 7) is painted, so the wall shows through the middle.
                if (r > 11.5 || r < 6.5)
                    continue;
                const double n = hash2(x, y, 14);
                // About one pixel in ten is a berry wherever it lies. Light green appears only
                // above the centre, for values from 0.1 up to 0.5, so the wreath looks lit from
                // above.
                p.px(c.x() + x, c.y() + y, n < 0.1 ? pal("#b3262a") : (y < 0 && n < 0.5 ? pal("#3d6b3a") : pal("#24452a")));
            }
        p.rect(c.x() - 3, c.y() + 9, 7, 3, pal("#b3262a"));
        p.px(c.x() - 4, c.y() + 12, pal("#8e1a22"));
        p.px(c.x() + 4, c.y() + 12, pal("#8e1a22"));
    }

    // The opening and its empty firebox.
    const QRect& fb = cabin.firebox;
    // The beam covers rows 68 to 79 while the firebox starts at row 74, so its lower six rows hang
    // in front of the opening. Things on the mantel end at row 67.
    const int beamTop = 68, beamBottom = 79;
    // The interior is told that the visible opening starts at row 80, below the beam, rather than
    // at the firebox's own top. The nullopt means a square opening; the blossom and study rooms
    // pass an arch here.
    fireboxInterior(p, fb, beamBottom + 1, std::nullopt, {pal("#4a2e24"), pal("#583628"), pal("#3e2820")}, pal("#181210"),
                    pal("#4a4440"));
    // The mantel beam, hanging into the top of the opening.
    p.shade(QRect(84, beamTop, 104, beamBottom - beamTop + 1), [&](int x, int y) {
        // The top and bottom rows are tested first so that the grain can't break the highlight or
        // the dark lower edge.
        if (y == beamTop)
            return pal("#8a5a34");
        if (y == beamBottom)
            return pal("#2e1a0e");
        // Dividing x by 5 gives five neighbouring pixels the same value, so the grain comes out as
        // short horizontal dashes one row high.
        if (hash2(x / 5, y, 15) < 0.12)
            return pal("#4a2e1a");
        return y < beamTop + 4 ? pal("#6e4426") : pal("#5a381e");
    });
    // The shadow that the beam throws on the two rows directly below it.
    Pix::mulMap(p.amb, QRect(84, beamBottom + 1, 104, 2), 0.7);
    // The six beam rows inside the firebox go into the mask, so flames rise behind the beam. With
    // fb.top() = 74 the height is 80 - 74 = 6.
    Pix::setMap(grate, QRect(fb.left(), fb.top(), fb.width(), beamBottom + 1 - fb.top()), 1);
    // Andirons.
    for (int x : {111, 159}) {
        // At x = 111 and 159 the two posts each leave five columns free to the firebox wall, which
        // spans 106 to 165. The fire burns between them.
        p.rect(x, 107, 2, 14, iron);
        p.rect(x, 107, 1, 14, ironLight);
        p.rect(x - 1, 104, 4, 3, iron);
        p.px(x, 104, ironLight);
        p.rect(x - 2, 121, 6, 1, iron);
        Pix::setMap(grate, QRect(x - 2, 104, 6, 18), 1);
        Pix::setMap(grate, QRect(x - 1, 104, 4, 3), 1);
    }
    // Hearth stones.
    stones(p, QRect(82, 122, 108, 5), 4, {pal("#6a655e"), pal("#7c766d"), pal("#8e877c")}, pal("#4a4540"), 16);
    // The stones fill rows 122 to 126, starting right under the firebox, whose last row is 121.
    // These four rows below are the front edge of the slab.
    p.rect(82, 127, 108, 4, pal("#4e4a45"));
    p.rect(82, 127, 108, 1, pal("#3a3632"));
    // The hearth lies closest to the fire and gets a tenth more of its light than the factor it
    // had.
    Pix::mulMap(p.fire, QRect(82, 122, 108, 5), 1.1);

    // On the mantel: a lantern at the left, a jar; the matchbox's place is bare.
    p.rect(95, 58, 7, 10, pal("#2a2624"));
    // The pane and the glow two lines on use the same rect. If only one of them is moved, the
    // light would appear beside the lantern.
    p.rect(96, 59, 5, 7, pal("#d8c08a"));
    p.rect(97, 56, 3, 2, pal("#2a2624"));
    Pix::setMap(p.glow, QRect(96, 59, 5, 7), 0.9);
    p.rect(120, 61, 6, 7, pal("#6a8a9a"));
    p.rect(120, 60, 6, 1, pal("#4a3020"));

    // Window with a snowy view.
    const QRect frame(214, 26, 68, 60);
    // The frame, cabin.glass and the panes in cabinRoom must agree. A 68 by 60 frame less 3 pixels
    // on each side leaves 62 by 54, and two panes of 30 with a bar of 2 between them fill the 62.
    window(p, frame, 2, 2, 3, 2, pal("#7a5030"), pal("#4a2e1a"), pal("#8a5a34"));
    windowLight(p, frame, floorY);

    // A bench under the window with a folded blanket.
    p.rect(206, 104, 82, 3, pal("#7a4b2b"));
    p.rect(206, 107, 82, 1, pal("#4a2c18"));
    // The legs run to row 127, below the floor line at 124, which puts the bench in the room and
    // not against the wall's foot.
    for (int x : {210, 280})
        p.rect(x, 108, 4, 20, pal("#5a381e"));
    p.shade(QRect(238, 98, 26, 6), [](int x, int y) {
        // A check of blocks three pixels wide and two high. Adding the block numbers and testing
        // the lowest bit alternates the colours both ways.
        return ((x / 3 + y / 2) & 1) ? pal("#3a5a8a") : pal("#c8d0dc");
    });
    Pix::mulMap(p.amb, QRect(206, 108, 82, 20), 0.7);

    // A mug on the bench and boots drying under it.
    p.rect(218, 98, 5, 6, pal("#c8c0b0"));
    p.rect(218, 98, 5, 1, pal("#e8e2d6"));
    p.rect(223, 99, 2, 3, pal("#a8a090"));
    p.rect(219, 99, 3, 1, pal("#4a3020"));
    for (int b = 0; b < 2; ++b) {
        // Each boot has a shaft 5 wide and a foot 9 wide, so a step of 10 leaves a one-pixel gap
        // between the pair.
        const int x = 244 + b * 10;
        p.rect(x, 113, 5, 11, pal("#4a3022"));
        p.rect(x, 121, 9, 3, pal("#4a3022"));
        p.rect(x, 113, 1, 11, pal("#6a4a32"));
        p.rect(x, 113, 5, 2, pal("#8a3a2a"));  // the wool sock's top
        p.rect(x, 124, 9, 1, pal("#22160e"));
    }
    Pix::mulMap(p.amb, QRect(242, 124, 22, 2), 0.6);
    // Snowshoes crossed on the wall: bent ash frames, rawhide lattice, leather bindings.
    for (int side = 0; side < 2; ++side) {
        p.shade(QRect(6, 60, 40, 56), [&](int x, int y) {
            // The pixel already there, returned wherever the shoe is open or absent, so wall and
            // first shoe stay visible.
            const QColor keep = QColor(p.img.pixel(x, y));
            // Each shoe is an ellipse with a long tail, tilted one way or the other.
            const double cx = 26 + (side ? 4 : -4), cy = 82;
            const double a = side ? 0.42 : -0.42;
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Rotates the pixel into the shoe's own axes, about 24 degrees either way: u goes
            // across the shoe and v along it, negative towards the rounded toe.
            const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
            // The toe is half an ellipse 7.5 wide and 12 long. Behind it the half width shrinks
            // evenly to 0 at v = 22, so at v = 11 it is 3.75.
            const double w = v < 0 ? 7.5 : 7.5 * std::max(0.0, 1 - v / 22);
            // r is 1 on the outline in both halves. The 0.01 avoids dividing by zero beyond the
            // end of the tail, where r becomes huge and the pixel is left alone.
            const double r = v < 0 ? std::hypot(u / 7.5, v / 12) : std::abs(u) / std::max(w, 0.01);
            if (v < -12 || v > 24 || r > 1.0)
                return keep;
            // The tests run from the outside in: frame and solid tail, then bars, binding and
            // lattice. At v = 11 and u = 3, r is 0.8, so the pixel belongs to the frame although a
            // bar passes close by.
            if (r > 0.78 || v > 18)
                return (u < 0) ? pal("#c8a06a") : pal("#9a7444");  // the frame
            if (std::abs(v + 2) < 1.0 || std::abs(v - 10) < 0.8)
                return pal("#8a6a44");  // cross bars
            if (std::abs(v - 4) < 2.5 && std::abs(u) < 3.5)
                return pal("#5a3a24");  // the binding
            // Lines in both diagonals on every third pixel make the netting. The 300 keeps x - y
            // positive and, being a multiple of 3, does not shift the pattern.
            return ((x + y) % 3 == 0 || (x - y + 300) % 3 == 0) ? pal("#cdb98e") : keep;
        });
    }
    p.rect(25, 58, 2, 3, pal("#3a2a1e"));  // the peg

    // The log basket.
    logBasket(p, cabin.basket, pal("#c0904c"), pal("#9a6c34"), pal("#6a4824"), 17);

    // A woven rug in front of the hearth, seen in perspective.
    for (int y = 134; y < 175; ++y) {
        // t goes from 0 at the far edge to almost 1 at the near one, so the half width grows from
        // 62 to 83 pixels. That alone gives the perspective; the stripes keep an equal height.
        const double t = (y - 134) / 41.0;
        const int half = int(62 + 22 * t);
        for (int x = 160 - half; x < 160 + half; ++x) {
            // Distances to the nearest side and to the nearest end, both 0 on the outermost pixel.
            const int dx = std::min(x - (160 - half), 160 + half - 1 - x), dy = std::min(y - 134, 174 - y);
            // Halving dx makes the border twice as wide at the sides as at the ends: edge below 3
            // takes six columns but only three rows.
            const int edge = std::min(dx / 2, dy);
            QColor c;
            if (edge == 0)
                c = pal("#2a2a34");
            else if (edge < 3)
                c = ((x + y) & 1) ? pal("#c8b48a") : pal("#8a2a2a");
            else {
                // Stripes are three rows high and repeat after five, that is after 15 rows.
                // Numbers 1 and 3 are the plain red, and 4 is the darker red set just below.
                const int stripe = ((y - 134) / 3) % 5;
                c = stripe == 0 ? pal("#c8b48a") : stripe == 2 ? pal("#3a4a5a") : pal("#8a2a2a");
                if (stripe == 4)
                    c = pal("#7a2424");
            }
            p.px(x, y, c);
        }
    }
    // One row of shadow right under the rug's last row, 174, lifts it off the boards.
    Pix::mulMap(p.amb, QRect(78, 175, 164, 1), 0.7);

    roomShading(p, floorY);
    Pix::mulMap(p.amb, QRect(0, 6, artW, 2), 0.8);

    // Outside: snowy slopes and pines.
    auto o = pixelOutdoor(cabin.glass, 66);
    // Sun and moon are placed in art pixels and must lie inside cabin.glass to be seen. The sun
    // sits just above the horizon at row 66.
    o->sunAt = {270, 60};
    o->moonAt = {266, 38};
    o->starSeed = 18;
    // Layers are added from far to near, each covering the one before. The number falls from 0.55
    // for the hills to 0 for the nearest ground. The hills run wider than the glass, so their ends
    // stay out of sight.
    sceneryLayer(*o, 0.55, [](QPainter& q) {
        q.setBrush(pal("#e6ecf3"));
        q.drawPolygon(QPolygon({QPoint(200, 66), QPoint(232, 52), QPoint(252, 58), QPoint(276, 48), QPoint(300, 66)}));
    });
    // One small pine every five pixels. The two hash rows, 0 and 1, vary foot and height
    // independently: feet at 68 to 70, heights of 7 to 11.
    sceneryLayer(*o, 0.25, [](QPainter& q) {
        for (int x = 214; x < 290; x += 5)
            pine(q, x, 68 + int(hash2(x, 0, 19) * 3), 7 + int(hash2(x, 1, 19) * 5), pal("#233a2c"), pal("#2f4a38"), pal("#e6ecf3"));
    });
    sceneryLayer(*o, 0.0, [](QPainter& q) {
        q.setBrush(pal("#f0f4f8"));
        // The near snow starts at row 68 and is drawn after the small pines, so it hides their
        // uneven feet.
        q.drawRect(200, 68, 100, 30);
        q.setBrush(pal("#d8e0ea"));
        q.drawRect(200, 74, 100, 1);
        pine(q, 226, 84, 34, pal("#1c3024"), pal("#2a4434"), pal("#f0f4f8"));
        pine(q, 270, 82, 28, pal("#1c3024"), pal("#2a4434"), pal("#f0f4f8"));
    });

    // The order matters: the first number of each entry in d.logs picks a sprite from this list.
    // The sizes 36 by 8 and 34 by 8 are also what the shares of the firebox there are based on.
    std::vector<QImage> logs = {pixelLog(36, 8, pal("#946a48"), pal("#6e4c34"), pal("#3e2a1c"), pal("#c49a64"), pal("#8c6640"), 21),
                                pixelLog(34, 8, pal("#8a7458"), pal("#66543e"), pal("#3a3024"), pal("#caa872"), pal("#947044"), 22)};
    // The fire's source is on the firebox's middle column, 106 + 60 / 2 = 136, near its floor.
    return finish(p, cabin, grate, {136, 114}, 80, Climate::snowy, o, logs);
}

// Describes the cabin for the layout and pairs it with its painter. The painter is only handed
// over as a function here, not run, so the values it shares with the description have to come from
// constants.
RoomArt cabinRoom()
{
    RoomDef d = pixelDef("pixelcabin");
    d.firebox = cabin.firebox;
    d.basket = cabin.basket;
    d.matchbox = cabin.matchbox;
    // The four panes inside cabin.glass, with two pixels left between them for the bars: 217 + 30
    // + 2 = 249 and 29 + 26 + 2 = 57. A change to the frame in paintCabin must be repeated here.
    for (const QRect& r : std::vector<QRect>{{217, 29, 30, 26}, {249, 29, 30, 26}, {217, 57, 30, 26}, {249, 57, 30, 26}})
        d.panes.push_back(r);
    d.glassRect = QRectF(cabin.glass);
    // Positions and sizes are shares of the firebox. 8.0 / 48 is the sprite's height over the
    // height of the opening. The first number selects one of the two sprites, so the first and
    // third log use the same picture.
    d.logs = {{0, 0.50, 0.78, 0.60, 8.0 / 48, -2.0, 1.0, 1},
              {1, 0.42, 0.66, 0.56, 8.0 / 48, 8.0, 0.95, 0},
              {0, 0.57, 0.56, 0.56, 8.0 / 48, -10.0, 0.92, 2}};
    // Each value lies 0.08 above the matching log's position, about half a log's 8/48. When a log
    // moves, its top has to move by the same amount.
    d.logTops = {0.70, 0.58, 0.48};
    // The mantel beam covers the first 6 of the opening's 48 rows, 74 to 79, so this places the
    // ceiling for the flames at the beam's lower edge.
    d.flameCeil = 6.0 / 48;
    d.season = QStringLiteral("winter");
    d.ambience = {{QStringLiteral("*"), QStringLiteral("wind")}};
    d.grate = true;
    return {d, paintCabin};
}


// ---------------------------------------------------------------------------------
// Pixel Village: a parlour at Christmas; a brick chimney with a white mantel and
// stockings hanging in front of the opening, a tree, and a window onto the village.

const Hearth village{QRect(196, 78, 56, 46), QRect(134, 98, 34, 30), QPointF(268, 66.5), QRect(25, 21, 97, 68)};

// The same back-to-front order as the cabin. The curtains, tree and chimney go over the finished
// wall, and the stockings come after the surround because they hang in front of it.
RoomLayers paintVillage(const RoomDef&)
{
    Pix p;
    QImage grate(artW, artH, QImage::Format_Grayscale8);
    grate.fill(0);
    const int floorY = 126;
    // Wallpaper: a small lattice on deep green; panelling below.
    p.shade(QRect(0, 0, artW, 96), [](int x, int y) {
        // The pattern repeats every six pixels, and every second band of six rows is shifted by
        // half of that. On rows 0 to 5 the dots fall on x = 0, 6, 12; on rows 6 to 11 they fall on
        // 3, 9, 15.
        const int u = (x + (y / 6 % 2) * 3) % 6, v = y % 6;
        if (u == 0 && v == 0)
            return pal("#c8b98a");
        // Within a tile this picks (3, 0), (2, 1) and (1, 2), a short diagonal stroke between the
        // dots.
        if ((u + v) % 6 == 3 && v < 3)
            return pal("#3a5a46");
        return pal("#2e4a3a");
    });
    p.rect(0, 0, artW, 4, pal("#e8e0cc"));
    p.rect(0, 4, artW, 1, pal("#a89c84"));
    p.rect(0, 92, artW, 3, pal("#8a5a34"));
    p.rect(0, 95, artW, 1, pal("#4a2c18"));
    p.shade(QRect(0, 96, artW, floorY - 96), [](int x, int y) {
        const int u = x % 24, v = y - 96;
        // Panels repeat every 24 columns. The frame is tested first, then a light line at the left
        // and top and a dark one at the right and bottom, so that the panel looks bevelled with
        // light from the upper left.
        if (u == 0 || v == 0 || v == 28)
            return pal("#4a2c18");
        if (u == 3 || v == 3)
            return pal("#8a5a34");
        if (u == 21 || v == 25)
            return pal("#4e301c");
        return pal("#6b4226");
    });
    p.rect(0, floorY - 2, artW, 2, pal("#3a2212"));
    floorBoards(p, floorY, {160, 40}, {pal("#6a4228"), pal("#744a2c"), pal("#7e5232")}, pal("#3a2414"), 31);

    // The window onto the village, with red curtains.
    const QRect frame(22, 18, 103, 74);
    // Three panes of 31 with two bars of 2 make the glass 97 wide, and two of 33 with one bar make
    // it 68 high. villageRoom works out its panes from the same sums.
    window(p, frame, 3, 2, 3, 2, pal("#ece4d4"), pal("#9a9080"), pal("#f2ecdc"));
    windowLight(p, frame, floorY, 0.55);
    for (int side = 0; side < 2; ++side) {
        // The curtains are 11 wide. The left one covers columns 12 to 22 and so overlaps the frame
        // by one column; the right one starts just past the frame's last column, 124.
        const int x0 = side ? 125 : 12;
        p.shade(QRect(x0, 12, 11, 92), [&](int x, int y) {
            const int u = (x - x0 + (side ? 0 : 1));
            const bool fold = u % 3 == 0;
            // Between rows 63 and 69 the curtain is drawn in by two pixels on the side facing the
            // window. Elsewhere waist is 0 and the test below lets the full width through.
            const int waist = y > 62 && y < 70 ? 2 : 0;
            if ((side == 0 && x - x0 > 10 - waist) || (side == 1 && x - x0 < waist))
                return QColor(p.img.pixel(x, y));
            return fold ? pal("#5a1418") : pal("#8e2228");
        });
        p.rect(x0, 64, 11, 2, pal("#c8a04a"));
    }
    p.rect(8, 11, 132, 2, pal("#5a3a1e"));

    // The tree, with lights that glow when the room is lit, and presents.
    {
        // The top row of the tree is base - h = 56. The other parts are placed from these three
        // numbers, apart from the presents and the shadow under them.
        const int cx = 296, base = 122, h = 66;
        p.rect(cx - 2, base - 4, 5, 6, pal("#4a2c18"));
        for (int y = base - h; y < base - 3; ++y) {
            const double t = double(y - (base - h)) / h;
            const int tier = int(t * 5);
            const double within = t * 5 - tier;
            // tier plus within is t * 5 again, so the half width grows evenly from 2 at the top to
            // 16 on the lowest green row. The baubles below use the same slope.
            const int half = int(2 + (tier + within) * 3.1);
            for (int x = cx - half; x <= cx + half; ++x) {
                const double n = hash2(x, y, 32);
                // About 60% of the pixels left of the trunk are light green and the right side is
                // all dark, so the light seems to come from the left. The outermost pixel of each
                // row is then darkened as an outline.
                QColor c = (x < cx && n < 0.6) ? pal("#2e5a34") : pal("#1e3e26");
                if (std::abs(x - cx) == half)
                    c = pal("#173020");
                p.px(x, y, c);
            }
        }
        // The random numbers are used up in order, so one more or one fewer draw in this loop
        // moves each bauble after it.
        Rng rng(33);
        const QColor balls[] = {pal("#c8302c"), pal("#e0b040"), pal("#3a6ac0")};
        for (int i = 0; i < 26; ++i) {
            const int y = base - h + 8 + rng.below(h - 14);
            const double t = double(y - (base - h)) / h;
            // One pixel less than the tree's half width at that height keeps the baubles off the
            // dark outline.
            const int half = int(2 + t * 5 * 3.1) - 1;
            const int x = cx - half + rng.below(2 * half + 1);
            // Odd numbers are coloured balls and even ones are lights. Only the lights are entered
            // in p.glow, and only the balls draw a second random number for their colour.
            if (i % 2) {
                p.px(x, y, balls[rng.below(3)]);
            } else {
                p.px(x, y, pal("#ffe9a0"));
                Pix::setMap(p.glow, QRect(x, y, 1, 1), 1.1);
            }
        }
        p.poly(QPolygon({QPoint(cx, base - h - 5), QPoint(cx + 2, base - h - 1), QPoint(cx, base - h + 1), QPoint(cx - 2, base - h - 1)}), pal("#f0c850"));
        Pix::setMap(p.glow, QRect(cx - 1, base - h - 3, 3, 3), 0.9);
        // The three presents differ in height but all end on row 123: 116 + 8, 118 + 6 and 115 + 9
        // are all 124. The shadow starts on the row after that.
        const QRect gifts[] = {{280, 116, 9, 8}, {290, 118, 7, 6}, {302, 115, 10, 9}};
        const QColor wrap[] = {pal("#b8282c"), pal("#2e6a9a"), pal("#e8d8b0")};
        for (int i = 0; i < 3; ++i) {
            p.rect(gifts[i], wrap[i]);
            // The ribbons cross at the middle of the rect, so they follow if a present is moved or
            // resized. gifts and wrap must stay equally long.
            p.rect(gifts[i].center().x(), gifts[i].top(), 1, gifts[i].height(), pal("#f0c850"));
            p.rect(gifts[i].left(), gifts[i].center().y(), gifts[i].width(), 1, pal("#f0c850"));
        }
        Pix::mulMap(p.amb, QRect(276, 124, 40, 3), 0.6);
    }

    // Chimney of old brick.
    const QRect breast(176, 5, 96, floorY - 5);
    // The brickwork starts at row 5, below the white cornice, and ends at the floor line.
    bricks(p, breast, 8, 4, {pal("#8a3e2c"), pal("#9a4a34"), pal("#7a3426"), pal("#a85a40")}, pal("#5e4a40"), 34);
    p.rect(breast.left(), breast.top(), 1, breast.height(), pal("#4a2a20"));
    p.rect(breast.right(), breast.top(), 1, breast.height(), pal("#4a2a20"));
    Pix::mulMap(p.amb, QRect(breast.left() - 4, 5, 4, floorY - 5), 0.7);
    Pix::mulMap(p.amb, QRect(breast.right() + 1, 5, 4, floorY - 5), 0.7);
    Pix::mulMap(p.fire, QRect(breast.left(), 0, breast.width(), 70), 0.45);
    // A round convex mirror above the mantel, hung on a red ribbon: a beaded gilt frame,
    // an ebony fillet, and in the glass the room behind the viewer bent round the curve
    // (its window, the green wall, the floor), darkening towards the rim, with a glint.
    {
        // The half in 224.5 puts the axis on the centre of column 224, so the mirror is
        // symmetrical about the ribbon and about the middle of the firebox below it.
        const double cx = 224.5, cy = 36.0;
        for (int y = 5; y < 21; ++y)
            p.px(224, y, (y & 1) ? pal("#8e2228") : pal("#b8282c"));
        p.shade(QRect(208, 19, 34, 34), [&](int x, int y) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
            const QColor keep = QColor(p.img.pixel(x, y));
            // Zones by distance: frame from 16.2 in to 12.6, dark fillet to 11.4, then glass.
            // Outside the disc the brick is kept.
            if (d > 16.2)
                return keep;
            // Lit from the upper left.
            const double facing = (-dx - dy) / std::max(d, 1e-6);
            if (d > 12.6) {
                const double a = std::atan2(dy, dx);
                // cos(14a) passes 14 peaks on the way round, so the gilt ring carries 14 beads
                // with gaps between them.
                const bool bead = d > 13.4 && d < 15.4 && std::cos(a * 14) > 0.2;
                if (d > 15.4 || d < 13.2)
                    return facing > 0.3 ? pal("#a07c34") : pal("#5e4418");
                if (bead)
                    return facing > 0.2 ? pal("#f2d488") : facing > -0.4 ? pal("#c89a44") : pal("#7e5e24");
                return facing > 0 ? pal("#8a6a2c") : pal("#5e4418");
            }
            if (d > 11.4)
                return pal("#241a12");
            // The glass: u, v across the disc.
            const double u = dx / 11.4, v = dy / 11.4, r = d / 11.4;
            // v runs from -1 at the top of the glass to 1 at the bottom. The floor line lies at
            // 0.3 in the middle and rises to 0 at the sides, and the ceiling line comes down from
            // -0.62 to -0.32, so the reflected room bulges as on a convex mirror.
            const double horizon = 0.3 - 0.3 * u * u, ceiling = -0.62 + 0.3 * u * u;
            QColor c;
            if (v > horizon) {
                c = ((x + y) & 3) == 0 ? pal("#5a4030") : pal("#6a4a32");  // the floorboards
                if (v > horizon + 0.3 && std::abs(u) < 0.6)
                    c = ((x + y) & 1) ? pal("#7e2a2c") : pal("#8e3430");  // the rug
            } else if (v < ceiling) {
                c = pal("#b8b2a0");  // the ceiling
            } else {
                c = (((x + y / 3) % 4) == 0) ? pal("#4e7060") : pal("#42604f");  // the wallpaper
                if (v > horizon - 0.14)
                    c = pal("#6a4a30");  // panelling
                // The window across the room, bent by the curve, its bars dark.
                const double wu = u + 0.1 * v * v, wv = v + 0.08 * u * u;
                // The small square terms bend the straight edges of the window. The window is
                // tested after the panelling and the curtain after the window, so each covers what
                // came before.
                if (wu > -0.05 && wu < 0.6 && wv > -0.5 && wv < 0.08) {
                    const bool bar = std::abs(wu - 0.27) < 0.06 || std::abs(wv + 0.2) < 0.06;
                    c = bar ? pal("#d8d0c0") : (wv < -0.2 ? pal("#dfe8f0") : pal("#c2d2de"));
                }
                if (wu > 0.6 && wu < 0.78 && wv > -0.56 && wv < 0.2)
                    c = pal("#9a262c");  // a curtain
            }
            // Darker towards the rim, in dithered steps.
            const double rim = smoothstep(0.6, 1.0, r);
            // bayer4 gives a fixed threshold pattern, so the share of darkened pixels grows with
            // rim. darker(135) divides the brightness by 1.35; beyond a rim of 0.6 it is divided
            // by 1.7.
            if (bayer4(x, y) < rim)
                c = c.darker(rim > 0.6 ? 170 : 135);
            // A glint along the upper left of the curve.
            const double a = std::atan2(v, u);
            // The angle is negative above the centre because y grows downwards. The span from
            // -2.75 to -1.75 is the upper left part of the circle. The glint comes after the
            // darkening and so stays bright.
            if (r > 0.66 && r < 0.84 && a < -1.75 && a > -2.75)
                c = pal("#eef4f6");
            return c;
        });
        // The bow on top.
        p.rect(220, 17, 3, 3, pal("#b8282c"));
        p.rect(226, 17, 3, 3, pal("#b8282c"));
        p.px(220, 17, pal("#e0484c"));
        p.px(226, 17, pal("#e0484c"));
        p.rect(223, 18, 3, 2, pal("#8e2228"));
        p.px(222, 21, pal("#8e2228"));
        p.px(226, 21, pal("#8e2228"));
        // A sprig of holly on the frame.
        p.px(238, 25, pal("#24482c"));
        p.px(239, 24, pal("#2e5a34"));
        p.px(240, 26, pal("#2e5a34"));
        p.px(237, 24, pal("#c8302c"));
        p.px(238, 23, pal("#e0484c"));
        Pix::mulMap(p.amb, QRect(211, 52, 28, 2), 0.75);
    }

    const QRect& fb = village.firebox;
    // Here the whole opening is visible, so the interior starts at the firebox's own top. The
    // surround that follows lies just outside it: pilasters on columns 186 to 195 and 252 to 261,
    // frieze down to row 77.
    fireboxInterior(p, fb, fb.top(), std::nullopt, {pal("#5a2e24"), pal("#6a3a2c"), pal("#4a2820")}, pal("#1a1210"), pal("#4e4844"));
    // White surround: pilasters, frieze and shelf.
    const QColor white = pal("#ece6d8"), whiteShade = pal("#b8b0a0");
    p.rect(186, 72, 10, 52, white);
    p.rect(252, 72, 10, 52, white);
    p.rect(186, 72, 1, 52, whiteShade);
    p.rect(261, 72, 1, 52, whiteShade);
    p.rect(195, 77, 1, 47, whiteShade);
    p.rect(252, 77, 1, 47, whiteShade);
    p.rect(182, 72, 84, 6, white);
    p.rect(182, 77, 84, 1, whiteShade);
    p.rect(170, 67, 108, 5, white);
    p.rect(170, 67, 108, 1, pal("#f8f4ec"));
    p.rect(170, 71, 108, 1, whiteShade);
    Pix::mulMap(p.amb, QRect(176, 72, 96, 2), 0.7);
    // Lowers the firelight on the surround to 0.7 of its value. The rect also takes in the opening
    // between the pilasters.
    Pix::mulMap(p.fire, QRect(186, 72, 76, 52), 0.7);
    // A garland and candles on the shelf.
    for (int x = 172; x < 262; ++x) {
        // The sine has a period of 60 pixels and its sign is dropped below, so the 90 columns
        // carry three swags of 30, each hanging up to two pixels. The garland stops at 261, clear
        // of the matchbox's place at 268.
        const int sag = int(2 * std::sin((x - 172) / 30.0 * M_PI));
        p.px(x, 66 - (x % 3 == 0), pal("#2e5a34"));
        p.px(x, 72 + std::abs(sag), hash2(x, 0, 35) < 0.15 ? pal("#c8302c") : pal("#24482c"));
    }
    for (int x : {180, 186}) {
        // Two candles of different height stand on the same row, 66, right above the shelf. The
        // flame pixel and its glow are both worked out from h.
        const int h = x == 180 ? 9 : 6;
        p.rect(x, 66 - h, 3, h, pal("#efe4cc"));
        p.px(x + 1, 65 - h, pal("#ffd880"));
        Pix::setMap(p.glow, QRect(x + 1, 65 - h, 1, 1), 1.2);
    }
    // Stockings hang from the shelf over the top of the opening.
    const QColor stockingCols[] = {pal("#b8282c"), pal("#2e6a3a"), pal("#b8282c")};
    for (int i = 0; i < 3; ++i) {
        // The stockings start at row 73, under the shelf, and end at row 88, while the opening
        // begins at 78. Their lower parts therefore hang in front of the fire.
        const int x = 203 + i * 16;
        QPolygon sock({QPoint(x, 73), QPoint(x + 5, 73), QPoint(x + 5, 84), QPoint(x + 9, 86), QPoint(x + 9, 88), QPoint(x + 2, 88),
                       QPoint(x, 86)});
        p.poly(sock, stockingCols[i]);
        p.rect(x, 73, 6, 3, pal("#f2eee4"));
        p.px(x + 3, 80, pal("#f2eee4"));
        // The same outline goes into the mask, so flames pass behind the stocking. The painter
        // must be gone before setMap touches the mask again, which the end of each loop pass sees
        // to.
        QPainter q(&grate);
        // Without this the default black pen would draw a zero outline round the white shape and
        // eat into the mask.
        q.setPen(Qt::NoPen);
        q.setBrush(Qt::white);
        q.drawPolygon(sock);
        q.drawRect(x, 73, 6, 3);
    }
    // A brass fender in front of the hearth.
    p.rect(198, 119, 52, 2, pal("#c8a050"));
    p.rect(198, 121, 52, 1, pal("#7a5a28"));
    p.rect(197, 118, 2, 6, pal("#a07c38"));
    p.rect(249, 118, 2, 6, pal("#a07c38"));
    Pix::setMap(grate, QRect(197, 118, 54, 6), 1);
    // Marble hearth.
    p.rect(180, 124, 88, 4, pal("#d8d2c6"));
    p.rect(180, 124, 88, 1, pal("#eeeae2"));
    p.rect(180, 128, 88, 2, pal("#9a948a"));

    logBasket(p, village.basket, pal("#c0904c"), pal("#9a6c34"), pal("#6a4824"), 36);

    // A green velvet wing chair by the window, turned to the fire, a knitted throw over it.
    {
        // The chair is built from back to front: shadow, feet, back, wing, cushion, arms, skirt
        // and at last the throw. The arms cover the ends of the cushion, so they can't be moved
        // ahead of it.
        const QColor dark = pal("#24381f"), mid = pal("#3a5632"), light = pal("#52723f"), shine = pal("#6e8e54");
        Pix::mulMap(p.amb, QRect(14, 133, 52, 4), 0.55);
        p.rect(19, 133, 2, 3, pal("#3a2212"));
        p.rect(57, 133, 2, 3, pal("#3a2212"));
        // The back, rounded at the top, and the wing on the fire's side.
        p.shade(QRect(20, 92, 28, 30), [&](int x, int y) {
            const int u = x - 20, v = y - 92;
            // Rounds the top corners by leaving three, two and one pixels unpainted on the first
            // three rows, at either side.
            if (v < 3 && (u < 3 - v || u > 24 + v))
                return QColor(p.img.pixel(x, y));
            if (u == 0 || v == 0)
                return dark;
            if ((u + v * 2) % 9 == 0 && v > 4 && v < 24)
                return dark;  // buttoned
            return u > 18 ? light : mid;
        });
        p.shade(QRect(46, 96, 6, 24), [&](int x, int y) {
            const int u = x - 46, v = y - 96;
            if (v < 2 && u > 3)
                return QColor(p.img.pixel(x, y));
            return u == 0 ? dark : (u > 3 ? shine : light);
        });
        // Seat cushion, arms with rolled fronts, the skirt.
        p.rect(22, 117, 34, 6, light);
        p.rect(22, 117, 34, 1, shine);
        p.rect(14, 110, 8, 22, mid);
        p.rect(14, 110, 8, 2, light);
        p.rect(14, 110, 1, 22, dark);
        p.rect(52, 110, 10, 22, light);
        p.rect(52, 110, 10, 2, shine);
        p.rect(61, 112, 1, 20, mid);
        p.rect(16, 123, 44, 10, mid);
        p.rect(16, 123, 44, 1, dark);
        p.rect(16, 131, 44, 2, dark);
        for (int x = 18; x < 58; x += 3)
            p.px(x, 132, light);  // fringe
        // The throw: red and cream stripes over the back and down one side.
        p.shade(QRect(24, 92, 14, 18), [&](int x, int y) {
            const int u = x - 24, v = y - 92;
            // The hem slants: on the left the throw ends after row 10 of its area and on the right
            // after row 16.
            if (v > 10 + u / 2)
                return QColor(p.img.pixel(x, y));
            // Diagonal stripes two pixels wide, one cream to two red. The red is lighter on the
            // four right-hand columns, nearer the fire.
            const bool stripe = ((x + y) / 2) % 3 == 0;
            return stripe ? pal("#efe4cc") : (u > 9 ? pal("#c8383a") : pal("#9a262a"));
        });
        Pix::mulMap(p.fire, QRect(14, 92, 20, 42), 0.8);
    }

    // An oval rug.
    for (int y = 134; y < 178; ++y)
        for (int x = 100; x < 300; ++x) {
            // r is 1 on the rim of an ellipse 86 by 21 around (214, 156). Such a flat ellipse
            // makes a round shape look as if it lay on the floor.
            const double r = std::hypot((x + 0.5 - 214) / 86.0, (y + 0.5 - 156) / 21.0);
            if (r > 1)
                continue;
            QColor c = r > 0.9 ? pal("#e0c890") : r > 0.82 ? pal("#6a1a1e") : pal("#8e2a2a");
            // Blocks of 4 by 2 in a checked ring between 0.3 and 0.5. The centre and the wide
            // field outside it stay plain.
            if (r < 0.5 && ((x / 4 + y / 2) & 1) && r > 0.3)
                c = pal("#a8403a");
            p.px(x, y, c);
        }

    roomShading(p, floorY);

    // The village: snowy roofs, lit windows, a church spire.
    auto o = pixelOutdoor(village.glass, 62);
    o->sunAt = {40, 58};
    o->moonAt = {100, 32};
    o->starSeed = 37;
    sceneryLayer(*o, 0.55, [](QPainter& q) {
        q.setBrush(pal("#e2e8f0"));
        q.drawPolygon(QPolygon({QPoint(20, 62), QPoint(48, 50), QPoint(70, 55), QPoint(96, 46), QPoint(126, 62)}));
    });
    // One entry per house: left edge, width, foot, wall height and wall colour. The drawing and
    // the lamps further down both go through this table, so a house changed here keeps its lights
    // in its windows.
    const struct { int x, w, base, h; const char* wall; } houses[] = {
        {28, 14, 74, 9, "#8a5a44"}, {46, 12, 72, 8, "#6a7a8a"}, {76, 16, 75, 10, "#9a7a4a"}, {98, 12, 73, 8, "#7a4a44"}, {112, 10, 76, 9, "#5a6a5a"}};
    sceneryLayer(*o, 0.12, [&](QPainter& q) {
        // Church with a spire.
        q.setBrush(pal("#a89a8a"));
        q.drawRect(60, 58, 12, 16);
        q.drawRect(63, 46, 6, 12);
        q.setBrush(pal("#5a5a6a"));
        q.drawPolygon(QPolygon({QPoint(62, 46), QPoint(66, 34), QPoint(70, 46)}));
        q.setBrush(pal("#f0f4f8"));
        q.drawPolygon(QPolygon({QPoint(58, 58), QPoint(66, 52), QPoint(74, 58)}));
        for (const auto& h : houses) {
            q.setBrush(pal(h.wall));
            q.drawRect(h.x, h.base - h.h, h.w, h.h);
            // Roofs under snow: a dark eave line and a shaded slope.
            q.setBrush(pal("#5a4a48"));
            // The ridge is half the width above the eaves, so the roofs slope at about 45 degrees.
            // The first house has its eaves at row 66 and its ridge at 58.
            q.drawPolygon(QPolygon({QPoint(h.x - 3, h.base - h.h + 1), QPoint(h.x + h.w / 2, h.base - h.h - h.w / 2), QPoint(h.x + h.w + 2, h.base - h.h + 1)}));
            q.setBrush(pal("#f0f4f8"));
            // The snow has the same shape but sits a row or two higher, which leaves the dark eave
            // line showing under it.
            q.drawPolygon(QPolygon({QPoint(h.x - 2, h.base - h.h - 1), QPoint(h.x + h.w / 2, h.base - h.h - h.w / 2 - 1), QPoint(h.x + h.w + 1, h.base - h.h - 1)}));
            q.setBrush(pal("#c8d2e0"));
            q.drawPolygon(QPolygon({QPoint(h.x + h.w / 2, h.base - h.h - h.w / 2 - 1), QPoint(h.x + h.w + 1, h.base - h.h - 1), QPoint(h.x + h.w / 2, h.base - h.h - 1)}));
            q.setBrush(pal("#2e2622"));
            // Windows of 2 by 2 every four pixels, with a bit of wall kept at the right. A width
            // of 14 starting at 28 gives windows at 30, 34 and 38.
            for (int wx = h.x + 2; wx + 2 <= h.x + h.w - 1; wx += 4)
                q.drawRect(wx, h.base - h.h + 3, 2, 2);
        }
    });
    // Repeats the window positions of the drawing loop, so the two must be changed together. The
    // hash leaves roughly a quarter of the windows dark, and always the same ones.
    for (const auto& h : houses)
        for (int wx = h.x + 2; wx + 2 <= h.x + h.w - 1; wx += 4)
            if (hash2(wx, h.base, 38) < 0.75)
                o->lamps.add(rectPath(QRectF(wx, h.base - h.h + 3, 2, 2)), [](double, double) { return 1.0; });
    o->lamps.add(rectPath(QRectF(65, 62, 2, 3)), [](double, double) { return 0.9; });
    sceneryLayer(*o, 0.0, [](QPainter& q) {
        // The foreground snow starts at row 74, so it hides the foot of the houses that reach down
        // to 75 or 76.
        q.setBrush(pal("#f0f4f8"));
        q.drawRect(20, 74, 110, 20);
        q.setBrush(pal("#d0dae6"));
        q.drawRect(20, 80, 110, 1);
        // A lamp post and a fence.
        q.setBrush(pal("#2a2a30"));
        q.drawRect(44, 62, 1, 20);
        q.drawRect(43, 61, 3, 2);
        q.setBrush(pal("#6a5040"));
        for (int x = 22; x < 126; x += 4)
            q.drawRect(x, 82, 1, 5);
        q.drawRect(20, 83, 110, 1);
        pine(q, 112, 84, 18, pal("#1c3024"), pal("#2a4434"), pal("#f0f4f8"));
    });
    // The same rect as the lamp's head drawn above.
    o->lamps.add(rectPath(QRectF(43, 61, 3, 2)), [](double, double) { return 1.0; });

    std::vector<QImage> logs = {pixelLog(34, 8, pal("#946a48"), pal("#6e4c34"), pal("#3e2a1c"), pal("#c49a64"), pal("#8c6640"), 39),
                                pixelLog(32, 7, pal("#8a7458"), pal("#66543e"), pal("#3a3024"), pal("#caa872"), pal("#947044"), 40)};
    return finish(p, village, grate, {224, 116}, 80, Climate::snowy, o, logs);
}

// Same scheme as cabinRoom, with the panes worked out in a loop.
RoomArt villageRoom()
{
    RoomDef d = pixelDef("pixelvillage");
    d.firebox = village.firebox;
    d.basket = village.basket;
    d.matchbox = village.matchbox;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            d.panes.push_back(QRectF(25 + c * 33, 21 + r * 35, 31, 33));
    d.glassRect = QRectF(village.glass);
    // Sprite 0 is 34 by 8 and sprite 1 is 32 by 7 in an opening of 56 by 46. The third log reuses
    // sprite 0 at the smaller width.
    d.logs = {{0, 0.50, 0.80, 34.0 / 56, 8.0 / 46, -2.0, 1.0, 1},
              {1, 0.43, 0.68, 32.0 / 56, 7.0 / 46, 9.0, 0.95, 0},
              {0, 0.57, 0.58, 32.0 / 56, 8.0 / 46, -9.0, 0.92, 2}};
    d.logTops = {0.72, 0.60, 0.50};
    // 0.22 of 46 rows is about 10, which puts the ceiling for the flames near row 88, where the
    // stockings end.
    d.flameCeil = 0.22;
    d.season = QStringLiteral("winter");
    d.ambience = {{QStringLiteral("*"), QStringLiteral("wind")}};
    d.grate = true;
    return {d, paintVillage};
}

// ---------------------------------------------------------------------------------
// Pixel Blossom: a pastel sitting room in spring rain; a tiled arched fireplace, a cat
// asleep by the hearth, cherry trees in blossom outside.

const Hearth blossom{QRect(92, 78, 52, 46), QRect(170, 98, 32, 30), QPointF(164, 64.5), QRect(201, 27, 70, 64)};
// The first number is the share of the firebox height taken by the arch: int(0.3 * 46) = 13 rows.
// The painter and blossomRoom use the same pair, so the painted curve and the layout's arch can't
// drift apart.
constexpr std::pair<double, double> blossomArch{0.3, 2.0};

// The one painter here without a grate mask, because nothing stands in front of this fire. The
// wall is painted in full before the chimney and the window go over it.
RoomLayers paintBlossom(const RoomDef&)
{
    Pix p;
    const int floorY = 126;
    p.shade(QRect(0, 0, artW, 100), [](int x, int y) {
        // Every ten pixels there is a solid line, with a pink one halfway between, broken into
        // dashes three rows on and three rows off.
        const int u = x % 10;
        if (u == 0)
            return pal("#b8d2c0");
        if (u == 5 && (y / 3) % 2 == 0)
            return pal("#e8b8c4");
        return pal("#cfe3d4");
    });
    p.rect(0, 0, artW, 3, pal("#f4f0e8"));
    p.rect(0, 3, artW, 1, pal("#b8c8bc"));
    p.rect(0, 98, artW, 3, pal("#f4f0e8"));
    p.rect(0, 101, artW, 1, pal("#b8b0a4"));
    p.shade(QRect(0, 102, artW, floorY - 102), [](int x, int) { return x % 4 == 0 ? pal("#d8d2c4") : pal("#f0ece2"); });
    p.rect(0, floorY - 2, artW, 2, pal("#c8c0b0"));
    floorBoards(p, floorY, {160, 40}, {pal("#b88a56"), pal("#c4965e"), pal("#ad8050")}, pal("#7a5634"), 51);

    // The chimney breast, plastered cream, with a band of blue-and-white tiles round the
    // arched opening.
    const QRect breast(70, 4, 96, floorY - 4);
    p.shade(breast, [](int x, int y) { return hash2(x, y, 52) < 0.05 ? pal("#ddd4c2") : pal("#ece4d4"); });
    p.rect(breast.left(), breast.top(), 1, breast.height(), pal("#c8bea8"));
    p.rect(breast.right(), breast.top(), 1, breast.height(), pal("#c8bea8"));
    Pix::mulMap(p.amb, QRect(breast.left() - 3, 4, 3, floorY - 4), 0.75);
    Pix::mulMap(p.amb, QRect(breast.right() + 1, 4, 3, floorY - 4), 0.75);
    Pix::mulMap(p.fire, QRect(breast.left(), 0, breast.width(), 70), 0.5);
    const QRect& fb = blossom.firebox;
    // The band reaches ten pixels past the opening at each side and six above it, and ends level
    // with it at the bottom. It is painted across the opening too.
    const QRect tileBand(fb.left() - 10, fb.top() - 6, fb.width() + 20, fb.height() + 6);
    p.shade(tileBand, [&](int x, int y) {
        // Tiles of four pixels with a joint of one, counted from the corner of the band, so the
        // pattern moves with the firebox.
        const int u = (x - tileBand.left()) % 5, v = (y - tileBand.top()) % 5;
        if (u == 4 || v == 4)
            return pal("#c8c8cc");
        const bool motif = (u == 1 || u == 2) && (v == 1 || v == 2);
        const bool corner = (u == 0 || u == 3) && (v == 0 || v == 3);
        return motif ? pal("#2e5aa0") : corner ? pal("#8aa4d0") : pal("#f4f4f6");
    });
    // Must come after the tile band, which has just covered this area. The loops that follow mark
    // each pixel that lies outside the arch while the one below is inside, which traces the curve
    // one pixel thick.
    fireboxInterior(p, fb, fb.top(), blossomArch, {pal("#5a3a30"), pal("#6a463a"), pal("#4e3228")}, pal("#1c1412"), pal("#5a5450"));
    // The curve of the arch, in darker tiles.
    for (int x = fb.left(); x <= fb.right(); ++x)
        for (int y = fb.top(); y < fb.top() + int(blossomArch.first * fb.height()) + 1; ++y)
            if (!underArch(fb, blossomArch, x, y) && underArch(fb, blossomArch, x, y + 1))
                p.px(x, y, pal("#2e5aa0"));
    // A botanical print above the mantel.
    p.rect(100, 18, 36, 40, pal("#c8965a"));
    p.rect(102, 20, 32, 36, pal("#f4efe4"));
    p.line(118, 52, 118, 30, pal("#5a7a4a"));
    // Pairs of leaves four rows apart. Every second left-hand leaf sits one pixel further out, so
    // the two sides don't look mirrored.
    for (int i = 0; i < 5; ++i) {
        p.rect(112 - i % 2, 32 + i * 4, 5, 2, pal("#6a9a5a"));
        p.rect(119, 34 + i * 4, 5, 2, pal("#6a9a5a"));
    }
    p.ellipse(QRect(114, 24, 8, 8), pal("#e88aa4"));
    p.px(118, 28, pal("#f0c850"));

    // The mantel: a light oak shelf.
    p.rect(64, 66, 108, 5, pal("#c8965a"));
    p.rect(64, 66, 108, 1, pal("#e0b478"));
    p.rect(64, 70, 108, 1, pal("#7a5630"));
    Pix::mulMap(p.amb, QRect(70, 71, 96, 2), 0.75);
    // A vase of blossom and a teapot on the shelf.
    p.rect(84, 58, 6, 8, pal("#5a7aa8"));
    p.rect(85, 57, 4, 1, pal("#5a7aa8"));
    Rng rng(53);
    // This generator also places the plants on the window sill further down. Changing the number
    // of blossoms or twigs here therefore moves those leaves too.
    for (int i = 0; i < 40; ++i) {
        const int x = 86 + rng.below(20) - 10, y = 40 + rng.below(18);
        p.px(x, y, rng.chance(0.6) ? pal("#f2b8c8") : pal("#e08aa4"));
    }
    // The twigs are drawn after the blossoms, so they run across them. All start at the neck of
    // the vase, (87, 57).
    for (int i = 0; i < 6; ++i)
        p.line(87, 57, 86 + rng.below(16) - 8, 44 + rng.below(8), pal("#5a3a2a"));
    p.ellipse(QRect(128, 58, 11, 8), pal("#7aa4c8"));
    p.rect(138, 60, 3, 1, pal("#7aa4c8"));
    p.rect(131, 56, 5, 2, pal("#5a84a8"));
    p.px(133, 61, pal("#2e5aa0"));
    // Hearth of terracotta tiles.
    p.shade(QRect(74, 124, 88, 4), [](int x, int) { return x % 6 == 0 ? pal("#8a5a44") : pal("#c07a5a"); });
    p.rect(74, 128, 88, 2, pal("#9a5a40"));

    // Window with floral curtains and plants on the sill.
    const QRect frame(198, 24, 76, 70);
    // The 76 by 70 frame leaves a glass of 70 by 64: two panes of 34 and two of 31, each pair with
    // a bar of 2.
    window(p, frame, 2, 2, 3, 2, pal("#f4f0e8"), pal("#b8b0a0"), pal("#f4f0e8"));
    windowLight(p, frame, floorY, 0.5);
    for (int side = 0; side < 2; ++side) {
        const int x0 = side ? 274 : 188;
        p.shade(QRect(x0, 18, 11, 86), [&](int x, int y) {
            const int u = x - x0;
            if (((x + y * 3) % 7) == 0)
                return pal("#e88aa4");
            if (u % 4 == 0)
                return pal("#d8d0c4");
            return pal("#f6f2ea");
        });
        p.rect(x0, 64, 11, 2, pal("#e88aa4"));
    }
    p.rect(184, 16, 104, 2, pal("#c8965a"));
    for (int x : {210, 252}) {
        p.rect(x, 86, 8, 6, pal("#c06a44"));
        p.rect(x - 1, 85, 10, 1, pal("#d07a54"));
        for (int i = 0; i < 22; ++i) {
            // Each leaf lies within 7 pixels of the pot's middle, on rows 74 to 85, and so in
            // front of the glass.
            const int lx = x + 4 + rng.below(14) - 7, ly = 74 + rng.below(12);
            p.px(lx, ly, rng.chance(0.5) ? pal("#4a8a4a") : pal("#2e6a3a"));
            // The leaf pixel is taken out of p.glass, the map that tells where the outside shows.
            // Left in, the view would replace the leaf. The pot gets the same treatment after the
            // loop.
            Pix::setMap(p.glass, QRect(lx, ly, 1, 1), 0);
        }
        Pix::setMap(p.glass, QRect(x - 1, 85, 10, 7), 0);
    }

    // A cat asleep on a cushion by the hearth.
    p.ellipse(QRect(30, 116, 26, 10), pal("#8a4a6a"));
    p.ellipse(QRect(31, 116, 24, 8), pal("#a85a80"));
    p.ellipse(QRect(34, 109, 16, 10), pal("#e08a3a"));
    p.ellipse(QRect(36, 110, 12, 7), pal("#f0a050"));
    p.ellipse(QRect(45, 108, 8, 7), pal("#e08a3a"));
    p.px(46, 107, pal("#e08a3a"));
    p.px(51, 107, pal("#e08a3a"));
    p.px(48, 111, pal("#3a2a22"));
    p.px(50, 111, pal("#3a2a22"));
    p.rect(33, 117, 10, 2, pal("#e08a3a"));
    for (int x = 38; x < 46; x += 3)
        p.px(x, 112, pal("#c87030"));

    logBasket(p, blossom.basket, pal("#d0a060"), pal("#a87840"), pal("#7a5428"), 54);

    // A round rug.
    for (int y = 132; y < 178; ++y)
        for (int x = 40; x < 250; ++x) {
            const double r = std::hypot((x + 0.5 - 130) / 80.0, (y + 0.5 - 154) / 20.0);
            if (r > 1)
                continue;
            // Seven rings, numbered 0 to 6 from the middle. A pixel exactly on the rim has r = 1
            // and would give 7, which the remainder below brings back into the table.
            const int band = int(r * 7);
            const QColor cols[] = {pal("#e8b8c4"), pal("#f4ece0"), pal("#9ac0b0"), pal("#f4ece0"), pal("#e8b8c4"), pal("#b8d2c0"), pal("#d8a0b0")};
            p.px(x, y, cols[band % 7]);
        }

    roomShading(p, floorY);

    // Cherry trees in the rain.
    auto o = pixelOutdoor(blossom.glass, 62);
    o->sunAt = {240, 60};
    o->moonAt = {250, 36};
    o->starSeed = 55;
    // Far hill, lawn, hedge with its blossom, then the two trees. The hedge covers the top edge of
    // the lawn, so it has to come after it, although it stands further back than the trees.
    sceneryLayer(*o, 0.5, [](QPainter& q) {
        q.setBrush(pal("#7a9a6a"));
        q.drawPolygon(QPolygon({QPoint(196, 64), QPoint(220, 54), QPoint(244, 58), QPoint(262, 52), QPoint(280, 64)}));
    });
    sceneryLayer(*o, 0.0, [](QPainter& q) {
        q.setBrush(pal("#5a8a44"));
        q.drawRect(196, 64, 84, 30);
        q.setBrush(pal("#6a9a50"));
        for (int x = 198; x < 280; x += 7)
            q.drawRect(x, 66 + (x % 3), 3, 1);
    });
    // A row of blossom far off, beyond a hedge.
    sceneryLayer(*o, 0.35, [](QPainter& q) {
        for (int x = 196; x < 282; ++x) {
            // The sine gives rounded crowns and the hash roughens them, so the tops lie between
            // rows 53 and 58. The first two rows of each column are lighter.
            const int top = 58 - int(4 * std::abs(std::sin(x / 5.0)) + 2 * hash2(x, 0, 61));
            for (int y = top; y < 64; ++y) {
                const double n = hash2(x, y, 62);
                q.setBrush(y < top + 2 ? pal("#f6c6d4") : n < 0.5 ? pal("#e6a0b6") : pal("#c88aa2"));
                q.drawRect(x, y, 1, 1);
            }
        }
        q.setBrush(pal("#3e6a34"));
        q.drawRect(196, 63, 86, 3);
        q.setBrush(pal("#4e7c3e"));
        for (int x = 197; x < 282; x += 3)
            q.drawRect(x, 63, 2, 1);
    });
    sceneryLayer(*o, 0.0, [](QPainter& q) {
        // Cherry trees: a forked trunk and clumps of blossom lit from the upper left, with
        // the branches showing in the gaps.
        struct Clump { int x, y, r; };
        // The clumps are given in art coordinates, not relative to the trunk. Moving a tree means
        // moving its five clumps as well.
        const struct { int x, base; Clump clumps[5]; } trees[] = {
            {214, 72, {{214, 42, 10}, {205, 47, 8}, {224, 46, 8}, {212, 32, 8}, {222, 36, 7}}},
            {258, 70, {{258, 38, 11}, {247, 43, 8}, {269, 42, 9}, {255, 27, 8}, {266, 30, 7}}},
        };
        for (const auto& t : trees) {
            q.setBrush(pal("#3e2c28"));
            q.drawRect(t.x - 1, t.base - 24, 3, 24);
            q.setBrush(pal("#5a423a"));
            q.drawRect(t.x - 1, t.base - 24, 1, 24);
            q.setBrush(pal("#3e2c28"));
            // Nine steps of three branches from the top of the trunk: one to the left, one to the
            // right and one straight up. The blossom drawn afterwards covers most of their length.
            for (int i = 0; i < 9; ++i) {
                q.drawRect(t.x - 2 - i, t.base - 24 - i, 2, 1);
                q.drawRect(t.x + 1 + i, t.base - 26 - i, 2, 1);
                q.drawRect(t.x, t.base - 24 - i, 1, 1);
            }
            // The search box spans 24 pixels on either side and rows from 50 to 13 above the foot.
            // A clump that reached outside it would be cut off in a straight line.
            for (int y = t.base - 50; y < t.base - 12; ++y)
                for (int x = t.x - 24; x <= t.x + 24; ++x) {
                    // Of all the clumps the one that holds the pixel deepest wins. Its offset, nx
                    // and ny, is kept and serves as the direction of the surface when the pixel is
                    // shaded.
                    double best = -1, nx = 0, ny = 0;
                    for (const Clump& c : t.clumps) {
                        const double dx = (x + 0.5 - c.x) / c.r, dy = (y + 0.5 - c.y) / (c.r * 0.85);
                        // 1 in the middle of a clump, 0 on its edge and negative outside.
                        const double inside = 1 - std::hypot(dx, dy);
                        if (inside > best) {
                            best = inside;
                            nx = dx;
                            ny = dy;
                        }
                    }
                    // Noise of up to 0.125 either way frays the edge. A pixel at 0.05 with a hash
                    // of 0.2 drops to -0.025 and is left out.
                    best += 0.25 * (hash2(x, y, 56) - 0.5);
                    // Near the edge about a third of the 2 by 2 blocks are dropped as well, which
                    // opens the gaps where branches show.
                    if (best <= 0 || (best < 0.18 && hash2(x / 2, y / 2, 63) < 0.35))
                        continue;
                    // Brightest where the offset points to the upper left, since -0.6 and -0.8
                    // form a unit vector in that direction. The ordered pattern added below turns
                    // the four colour steps into dithered transitions.
                    const double light = -0.6 * nx - 0.8 * ny + 0.25 * (hash2(x, y, 57) - 0.5);
                    const double level = light + bayer4(x, y) * 0.35;
                    QColor c = level > 0.75 ? pal("#fde2ea") : level > 0.25 ? pal("#f6b8ca") : level > -0.3 ? pal("#e58fab") : pal("#c06888");
                    q.setBrush(c);
                    q.drawRect(x, y, 1, 1);
                }
        }
        // Petals on the grass.
        for (int i = 0; i < 40; ++i)
            if (hash2(i, 1, 58) < 0.8) {
                // Position and presence come from different hash rows, 1 to 3, so they don't
                // depend on each other. About 32 of the 40 petals appear.
                q.setBrush(pal("#f2a8bc"));
                q.drawRect(198 + int(hash2(i, 2, 58) * 80), 70 + int(hash2(i, 3, 58) * 20), 1, 1);
            }
    });

    std::vector<QImage> logs = {pixelLog(32, 8, pal("#946a48"), pal("#6e4c34"), pal("#3e2a1c"), pal("#c49a64"), pal("#8c6640"), 59),
                                pixelLog(30, 7, pal("#8a7458"), pal("#66543e"), pal("#3a3024"), pal("#caa872"), pal("#947044"), 60)};
    // The empty QImage makes finish leave out the grate, and accordingly blossomRoom does not set
    // d.grate.
    RoomLayers L = finish(p, blossom, QImage(), {118, 118}, 80, Climate::rainy, o, logs);
    L.fireStrength = 1.2;  // pale walls throw the light far
    return L;
}

// Sets an arch and rainy weather, to match the opening and the climate used in paintBlossom. It
// sets neither grate nor flameCeil.
RoomArt blossomRoom()
{
    RoomDef d = pixelDef("pixelblossom");
    d.firebox = blossom.firebox;
    d.basket = blossom.basket;
    d.matchbox = blossom.matchbox;
    // Panes of 34 by 31 with two pixels between them: 201 + 34 + 2 = 237 and 27 + 31 + 2 = 60.
    for (const QRect& r : std::vector<QRect>{{201, 27, 34, 31}, {237, 27, 34, 31}, {201, 60, 34, 31}, {237, 60, 34, 31}})
        d.panes.push_back(r);
    d.glassRect = QRectF(blossom.glass);
    d.logs = {{0, 0.50, 0.82, 32.0 / 52, 8.0 / 46, -2.0, 1.0, 1},
              {1, 0.44, 0.71, 30.0 / 52, 7.0 / 46, 8.0, 0.95, 0},
              {0, 0.56, 0.61, 30.0 / 52, 8.0 / 46, -9.0, 0.92, 2}};
    d.logTops = {0.74, 0.62, 0.52};
    // The same pair the painter used to cut the curve out of the tiles.
    d.arch = blossomArch;
    d.weather = QStringLiteral("rain");
    d.season = QStringLiteral("spring");
    d.ambience = {{QStringLiteral("dawn"), QStringLiteral("birds")}, {QStringLiteral("day"), QStringLiteral("birds")},
                  {QStringLiteral("*"), QStringLiteral("rain")}};
    return {d, paintBlossom};
}

// ---------------------------------------------------------------------------------
// Pixel Lake Camp: a summer camp by a lake, a fire in a ring of stones under the open
// sky, a tent, a woodpile and a stump to keep the matches on.

const Hearth camp{QRect(136, 104, 48, 44), QRect(222, 126, 38, 24), QPointF(207, 133.5), QRect()};

// An outdoor scene without walls or window. The sky area is first filled with a marker colour, the
// camp is painted over it, and at the end whatever marker is left becomes the opening onto the
// scenery.
RoomLayers paintCamp(const RoomDef&)
{
    Pix p;
    QImage grate(artW, artH, QImage::Format_Grayscale8);
    grate.fill(0);
    const int shore = 100;
    // The sky, the mountains, the lake and the far shore are seen as the outside: what
    // the camp does not paint over there stays outside.
    const QColor outside = pal("#ff00ff");
    p.rect(0, 0, artW, shore + 8, outside);
    // There is no window to light the scene, so p.win is cleared everywhere, and windowLight is
    // not called in this painter.
    Pix::setMap(p.win, QRect(0, 0, artW, artH), 0.0);
    // Meadow, a path of trodden earth, the camp.
    p.shade(QRect(0, shore, artW, artH - shore), [&](int x, int y) {
        if (y < shore + 8 && QColor(p.img.pixel(x, y)) == outside && y < shore)
            return outside;
        // Halving x makes the grass flecks two pixels wide. Roughly 30% are dark, 55% middle and
        // 15% light.
        const double n = hash2(x / 2, y, 71);
        QColor c = n < 0.3 ? pal("#4a7a3a") : n < 0.85 ? pal("#5a8a42") : pal("#6e9a4a");
        if (y < shore + 4)
            c = (x + y) % 5 == 0 ? pal("#b8a07a") : pal("#c8b08a");  // sand at the water's edge
        // Trodden earth round the fire.
        const double worn = std::hypot((x - 160) / 46.0, (y - 146) / 14.0);
        // The chance of bare earth falls with distance: certain up to worn = 0.2, 70% at 0.5 and
        // about 20% near the edge, so the patch fades out raggedly instead of ending in a line.
        if (worn < 1 && hash2(x, y, 72) < 1.2 - worn)
            c = hash2(x, y, 73) < 0.5 ? pal("#8a6a48") : pal("#7a5a3c");
        return c;
    });
    // Grass tufts.
    for (int i = 0; i < 160; ++i) {
        // Tufts start six rows below the shore, clear of the sand. Each is two pixels, the second
        // up and to the right.
        const int x = int(hash2(i, 1, 74) * artW), y = shore + 6 + int(hash2(i, 2, 74) * (artH - shore - 6));
        p.px(x, y, pal("#3a6a2e"));
        p.px(x + 1, y - 1, pal("#3a6a2e"));
    }
    // Tall pines at both edges frame the camp.
    {
        // The painter works directly on the image and is confined to this block, so it has ended
        // before the tent is painted through p again.
        QPainter q(&p.img);
        // The trees at the outer edges are 110 tall, the other two 80. They stand up into the
        // marker area, and the scenery will show around them. In the place of a snow colour they
        // pass an empty QColor.
        for (const auto& t : std::vector<std::array<int, 2>>{{10, 132}, {28, 118}, {300, 136}, {284, 112}})
            pine(q, t[0], t[1], t[0] == 10 || t[0] == 300 ? 110 : 80, pal("#1e3a26"), pal("#2e5234"), QColor());
    }
    // The tent.
    p.poly(QPolygon({QPoint(40, 132), QPoint(70, 94), QPoint(104, 132)}), pal("#c8642a"));
    // The right side of the tent is in shade and shares the ridge point (70, 94) with the lit
    // side. The dark triangle after it is the entrance.
    p.poly(QPolygon({QPoint(70, 94), QPoint(104, 132), QPoint(88, 132)}), pal("#9a4a22"));
    p.poly(QPolygon({QPoint(62, 132), QPoint(70, 108), QPoint(78, 132)}), pal("#2a1a14"));
    p.line(70, 92, 70, 94, pal("#5a4030"));
    p.line(40, 132, 34, 134, pal("#d8d0c0"));
    p.line(104, 132, 110, 134, pal("#d8d0c0"));
    Pix::mulMap(p.amb, QRect(38, 132, 70, 3), 0.6);
    // A log to sit on.
    p.rect(100, 146, 26, 5, pal("#6a4a30"));
    p.rect(100, 146, 26, 1, pal("#8a6a48"));
    logEnd(p, 126, 148, 3, pal("#4a3020"), pal("#c9a26a"), pal("#9a7444"));
    Pix::mulMap(p.amb, QRect(100, 151, 28, 2), 0.6);
    // The stump with the matches' place, and the woodpile.
    p.rect(200, 136, 15, 12, pal("#6a4a30"));
    // The stump's middle is close to x = 207, where camp.matchbox lies, and its top ellipse starts
    // at row 134. Move the stump and the matchbox together.
    p.rect(201, 137, 2, 11, pal("#5a3a24"));
    p.ellipse(QRect(199, 134, 17, 5), pal("#c9a26a"));
    p.ellipse(QRect(203, 135, 9, 3), pal("#a88050"));
    Pix::mulMap(p.amb, QRect(198, 148, 19, 2), 0.55);
    // The layout's basket rect holds a pile of logs here instead of a basket.
    logPile(p, camp.basket, 75);

    // The fire ring: stones behind the fire in the painting, stones in front kept in the
    // grate picture so they stay in front of the logs and the flames.
    const QRect& fb = camp.firebox;
    // The row the ring is centred on: the firebox ends at row 147, so this is 145. Ash bed, stones
    // and the firelight on the ground are all placed from it.
    const int ringY = fb.bottom() - 2;
    p.ellipse(QRect(fb.left() + 2, ringY - 6, fb.width() - 4, 12), pal("#2a2420"));
    p.ellipse(QRect(fb.left() + 6, ringY - 4, fb.width() - 12, 8), pal("#3e3630"));
    Rng rng(76);
    // Draws one stone with a light top and a dark lower corner. Each call draws two random
    // numbers, so adding or removing a stone changes the size of the ones after it.
    auto stone = [&](int cx, int cy, bool front) {
        const int w = 6 + rng.below(3), h = 4 + rng.below(2);
        p.ellipse(QRect(cx - w / 2, cy - h / 2, w, h), pal("#6a6460"));
        p.rect(cx - w / 2 + 1, cy - h / 2, w - 3, 1, pal("#9a948c"));
        p.px(cx + w / 2 - 1, cy + h / 2 - 1, pal("#4a4440"));
        // Front stones are also drawn into the mask with the same rect. The painter ends with this
        // block, before the next stone or the finish call uses the mask.
        if (front) {
            QPainter g(&grate);
            g.setPen(Qt::NoPen);
            g.setBrush(Qt::white);
            g.drawEllipse(QRect(cx - w / 2, cy - h / 2, w, h));
        }
    };
    for (int i = 0; i < 14; ++i) {
        // From pi to two pi the sine is negative, so these 14 stones form the far half of the
        // ring, above ringY on the picture.
        const double a = M_PI + i * M_PI / 13;
        stone(fb.center().x() + int(std::cos(a) * (fb.width() / 2 - 3)), ringY + int(std::sin(a) * 5), false);
    }
    // Starts at 1 and stops at 12 because the far arc already has stones at both ends. The near
    // stones come second and so overlap the far ones.
    for (int i = 1; i < 13; ++i) {
        const double a = i * M_PI / 13;
        stone(fb.center().x() + int(std::cos(a) * (fb.width() / 2 - 2)), ringY + int(std::sin(a) * 6), true);
    }
    Pix::mapFn(p.fire, QRect(0, shore, artW, artH - shore), [&](int x, int y, double old) {
        // The ground round the fire catches the most light.
        const double d = std::hypot((x - fb.center().x()) / 60.0, (y - ringY) / 20.0);
        // The light is 1.6 times as strong at the middle of the ring and falls to the old value 60
        // pixels to the side or 20 rows up or down.
        return old * (1.0 + 0.6 * clamp01(1 - d));
    });
    // Sky and far shore get no firelight at all, and neither do the parts of the trees and the
    // tent above the shore line.
    Pix::mulMap(p.fire, QRect(0, 0, artW, shore), 0.0);
    Pix::mapFn(p.amb, QRect(0, 0, artW, artH), [](int x, int y, double old) {
        // The camp has its own shading because roomShading would darken a line between wall and
        // floor. It is centred at 60% of the height, so the top corners reach the full 0.3 and the
        // bottom ones about 0.24.
        const double dx = std::abs(x + 0.5 - artW / 2.0) / (artW / 2.0), dy = std::abs(y + 0.5 - artH * 0.6) / (artH * 0.5);
        return old * (1 - 0.3 * std::pow(std::min(1.0, (dx * dx + dy * dy) / 2), 1.1));
    });

    // Sky, mountains and the lake, with the far shore's pines.
    auto o = pixelOutdoor(QRect(0, 0, artW, shore + 8), 92);
    // The box covers the full width down to eight rows past the shore, so the scenery reaches
    // under the sand. The values below replace the window defaults from pixelOutdoor.
    o->sunAt = {250, 86};
    o->moonAt = {230, 26};
    o->moonRadius = 5;
    o->starSeed = 77;
    o->starDensity = 0.01;
    // A far range, pale with distance; the nearer range with its faces to the west sun lit
    // and the others in shade, snow on the high peaks, gullies down the slopes.
    sceneryLayer(*o, 0.78, [](QPainter& q) {
        for (int x = 0; x < 320; ++x) {
            // A triangle wave: 0 at whole numbers, 1 halfway between them. Two of these with
            // periods of 41 and 13 pixels give a jagged ridge that does not visibly repeat.
            auto tri = [](double t) { return 1 - std::abs(2 * (t - std::floor(t)) - 1); };
            // At x = 0 the first wave gives 0.6 and the second 0, so the ridge is at 64 - 8 = 56.
            // Only columns that rise above row 50 get a snowy top.
            const int top = 64 - int(14 * tri(x / 41.0 + 0.3) + 5 * tri(x / 13.0));
            for (int y = top; y < 90; ++y) {
                q.setBrush(y < top + 2 && top < 50 ? pal("#dfe6ee") : pal("#8a98ac"));
                q.drawRect(x, y, 1, 1);
            }
        }
    });
    sceneryLayer(*o, 0.5, [](QPainter& q) {
        // The ridge as corner points, ordered by x. They have to start at or before the first
        // column and end beyond the last, because a column between two points is interpolated from
        // them.
        const QPoint peaks[] = {{-10, 90}, {0, 86}, {30, 60}, {58, 72}, {96, 44}, {130, 66}, {160, 56},
                                {200, 74}, {236, 50}, {276, 70}, {320, 58}, {340, 80}};
        for (int x = 0; x < 320; ++x) {
            int i = 0;
            // Finds the segment that contains x. The limit i + 2 keeps i + 1 a valid index, so the
            // last segment also serves whatever lies beyond it.
            while (i + 2 < int(std::size(peaks)) && x >= peaks[i + 1].x())
                ++i;
            const QPoint a = peaks[i], b = peaks[i + 1];
            // Linear interpolation in whole pixels. At x = 45, between (30, 60) and (58, 72), the
            // ridge is at 60 + 12 * 15 / 28 = 66. The max keeps two points with the same x from
            // causing a division by zero.
            const int top = a.y() + (b.y() - a.y()) * (x - a.x()) / std::max(1, b.x() - a.x());
            const bool litFace = b.y() > a.y();  // falling to the right: the face looks towards the sun
            const int peakY = std::min(a.y(), b.y());
            for (int y = top; y < 90; ++y) {
                QColor c = litFace ? pal("#8494aa") : pal("#66748a");
                // Blocks of two by four pixels, about one in six, give the slopes darker streaks.
                // They start three rows below the ridge so that its edge stays clean.
                if (y - top > 2 && hash2(x / 2, y / 4, 82) < 0.16)
                    c = litFace ? pal("#74849a") : pal("#5a687c");
                // Snow reaches 9 to 11 rows below the higher end of the segment, but only where
                // that end lies above row 62, and never more than eight rows below the ridge
                // itself.
                const int snowLine = peakY + 9 + int(3 * hash2(x / 2, 0, 83));
                if (peakY < 62 && y < snowLine && y < top + 8)
                    c = litFace ? pal("#f0f4f8") : pal("#c4d0de");
                q.setBrush(c);
                q.drawRect(x, y, 1, 1);
            }
        }
    });
    // The forest on the far shore: spires of pine.
    sceneryLayer(*o, 0.3, [](QPainter& q) {
        q.setBrush(pal("#2a4a34"));
        q.drawRect(0, 87, 320, 4);
        for (int x = 0; x < 320; x += 2) {
            // Spires every two pixels, three to eight rows high, that widen by one pixel on each
            // side every three rows. The strip at row 87 joins their feet into a forest.
            const int h = 3 + int(hash2(x, 0, 78) * 6);
            for (int k = 0; k < h; ++k)
                q.drawRect(x - k / 3, 87 - h + k, 1 + 2 * (k / 3), 1);
        }
        q.setBrush(pal("#36583e"));
        for (int x = 1; x < 320; x += 4)
            q.drawRect(x, 86 - int(hash2(x, 0, 78) * 4), 1, 2);
    });
    // The lake shows the sky, a shade darker, the forest mirrored under the far shore, ripples.
    sceneryLayer(*o, 0.8, [](QPainter& q) {
        q.setBrush(pal("#6a7a8a"));
        q.drawRect(0, 91, 320, 17);
        // Sixty short ripples, two to five pixels long, spread over the water by three independent
        // hash rows.
        q.setBrush(pal("#b8c8d8"));
        for (int i = 0; i < 60; ++i)
            q.drawRect(int(hash2(i, 1, 79) * 318), 92 + int(hash2(i, 2, 79) * 15), 2 + int(hash2(i, 3, 79) * 4), 1);
    });
    sceneryLayer(*o, 0.5, [](QPainter& q) {
        q.setBrush(pal("#2e4a3a"));
        for (int x = 0; x < 320; ++x) {
            // Uses the same hash arguments as the forest's spires, so a tall tree gets a long
            // reflection. Change the number in both places or the mirror image no longer fits.
            // Gaps on the odd rows break it up like ripples.
            const int depth = 1 + int(hash2(x, 0, 78) * 4);
            for (int y = 91; y < 91 + depth; ++y)
                if (!((y & 1) && hash2(x, y, 84) < 0.4))
                    q.drawRect(x, y, 1, 1);
        }
    });
    // A canoe pulled up on the shore.
    for (int x = 250; x < 278; ++x) {
        // The distance to the nearer end. The middle row runs the full length, the row below
        // starts after two pixels and the one above after four, which tapers the hull at both
        // ends.
        const int t = std::min(x - 250, 277 - x);
        p.px(x, 103, pal("#a83a2a"));
        if (t > 1)
            p.px(x, 104, pal("#7a2a1e"));
        if (t > 3)
            p.px(x, 102, pal("#c84a34"));
    }
    // Runs after everything that may cover the sky. Each remaining marker pixel is blackened and
    // set to 1 in p.glass, so the scenery shows there and the marker never reaches the layers.
    for (int y = 0; y < shore + 8; ++y)
        for (int x = 0; x < artW; ++x)
            if (QColor(p.img.pixel(x, y)) == outside) {
                p.px(x, y, Qt::black);
                Pix::setMap(p.glass, QRect(x, y, 1, 1), 1.0);
            }

    RoomLayers L = finish(p, camp, grate, {160, 140}, 95, Climate::summer, o,
                          {pixelLog(30, 7, pal("#946a48"), pal("#6e4c34"), pal("#3e2a1c"), pal("#c49a64"), pal("#8c6640"), 80),
                           pixelLog(28, 7, pal("#8a7458"), pal("#66543e"), pal("#3a3024"), pal("#caa872"), pal("#947044"), 81)});
    // Set after finish, which knows nothing of open-air rooms.
    L.outdoors = true;
    return L;
}

// Has no panes, glass rect or flame ceiling, because there is neither a window nor a mantel.
// openFire is set instead.
RoomArt campRoom()
{
    RoomDef d = pixelDef("pixelcamp");
    d.firebox = camp.firebox;
    d.basket = camp.basket;
    d.matchbox = camp.matchbox;
    // A pyramid of logs in the ring.
    d.logs = {{0, 0.50, 0.84, 30.0 / 48, 7.0 / 44, -3.0, 1.0, 1},
              {1, 0.42, 0.74, 28.0 / 48, 7.0 / 44, 22.0, 0.95, 0},
              {0, 0.58, 0.74, 28.0 / 48, 7.0 / 44, -22.0, 0.92, 2}};
    // The second and third log lie at the same height and lean opposite ways by 22, but each has
    // its own top, 0.66 and 0.62. These are set by hand and are not a fixed distance from the
    // logs.
    d.logTops = {0.78, 0.66, 0.62};
    d.openFire = true;
    d.season = QStringLiteral("summer");
    // The hours are listed one by one, without a "*" entry like the one the other rooms use.
    d.ambience = {{QStringLiteral("dawn"), QStringLiteral("birds")}, {QStringLiteral("day"), QStringLiteral("birds")},
                  {QStringLiteral("sunset"), QStringLiteral("lake")}, {QStringLiteral("dusk"), QStringLiteral("crickets")},
                  {QStringLiteral("night"), QStringLiteral("crickets")}};
    d.grate = true;
    return {d, paintCamp};
}

// ---------------------------------------------------------------------------------
// Pixel Study: panelled walls and bookshelves, an arched brick fireplace with a brass
// fender, a desk with a lamp under a window onto snowy trees.

const Hearth study{QRect(134, 76, 52, 48), QRect(92, 100, 32, 28), QPointF(190, 62.5), QRect(225, 25, 50, 58)};
// The arch takes int(0.35 * 48) = 16 rows of the opening. The surround, the interior and the
// layout all read this pair.
constexpr std::pair<double, double> studyArch{0.35, 1.6};

// Fills r with shelves of randomly sized and coloured books. The seed makes a case look the same
// on each run and different from its neighbour. It paints the wood first, so it can be placed over
// any wall.
void bookshelf(Pix& p, const QRect& r, std::uint32_t seed)
{
    p.rect(r, pal("#4a2a18"));
    p.rect(r.left(), r.top(), r.width(), 2, pal("#6a3e22"));
    const int shelfH = 22;
    Rng rng(seed);
    const QColor cols[] = {pal("#7a2a22"), pal("#2e4a3a"), pal("#284060"), pal("#b08a3c"), pal("#5a3a5a"), pal("#8a6a4a"), pal("#3a3a3a"),
                           pal("#d8cfb8")};
    // A shelf is drawn only if it fits completely. For the left case, rows 8 to 125, shelves start
    // at 11, 33, 55, 77 and 99; a sixth at 121 would run past the bottom, so the rest stays plain
    // wood.
    for (int y = r.top() + 3; y + shelfH <= r.bottom(); y += shelfH) {
        p.rect(r.left() + 2, y, r.width() - 4, shelfH - 3, pal("#24140c"));
        Pix::mulMap(p.amb, QRect(r.left() + 2, y, r.width() - 4, shelfH - 3), 0.7);
        int x = r.left() + 3;
        while (x < r.right() - 4) {
            // Books are 2 to 4 wide and 14 to 18 tall. The opening is 19 rows, so there is always
            // at least one dark row above a book.
            const int w = 2 + rng.below(3), h = shelfH - 8 + rng.below(5);
            // Stops the row at the first book that would touch the case's side. The width is
            // random, so the gap left over varies.
            if (x + w > r.right() - 2)
                break;
            const QColor c = cols[rng.below(8)];
            // Measured from the board upwards, so books of any height stand on the shelf. The next
            // line puts a gilt band two rows below the top.
            p.rect(x, y + shelfH - 3 - h, w, h, c);
            p.rect(x, y + shelfH - 3 - h + 2, w, 1, pal("#d8b060"));
            // About one book in ten is followed by a gap of three pixels.
            x += w + (rng.chance(0.1) ? 3 : 0);
        }
        p.rect(r.left() + 2, y + shelfH - 3, r.width() - 4, 2, pal("#6a3e22"));
    }
}

// Walls, floor and the two bookcases come first, then the chimney between them. The fender is the
// part that has to be kept in front of the fire, and so it is entered in the mask.
RoomLayers paintStudy(const RoomDef&)
{
    Pix p;
    QImage grate(artW, artH, QImage::Format_Grayscale8);
    grate.fill(0);
    const int floorY = 126;
    // Panelled walls in dark oak.
    p.shade(QRect(0, 0, artW, floorY), [](int x, int y) {
        // Panels of 20 by 40. The frame is tested first, then a light line two pixels in from the
        // left and top, and a dark one at the right and bottom.
        const int u = x % 20, v = y % 40;
        if (u == 0 || v == 0)
            return pal("#3a2214");
        if (u == 2 || v == 2)
            return pal("#7a4a2a");
        if (u == 18 || v == 38)
            return pal("#402616");
        return (hash2(x / 2, y / 7, 91) < 0.1) ? pal("#5a341e") : pal("#623a22");
    });
    p.rect(0, 0, artW, 4, pal("#2a180e"));
    p.rect(0, floorY - 3, artW, 3, pal("#2a180e"));
    floorBoards(p, floorY, {160, 40}, {pal("#4a2e1c"), pal("#54341f"), pal("#5e3a22")}, pal("#2a180e"), 92);
    // The cases are painted after the floor and end on the floor line. The shadows two lines on
    // fall on the wall right beside them.
    bookshelf(p, QRect(0, 8, 62, floorY - 8), 93);
    bookshelf(p, QRect(286, 8, 34, floorY - 8), 94);
    Pix::mulMap(p.amb, QRect(62, 8, 3, floorY - 8), 0.7);
    Pix::mulMap(p.amb, QRect(283, 8, 3, floorY - 8), 0.7);

    // The chimney breast of brick; an arched opening with a keystone.
    const QRect breast(116, 4, 88, floorY - 4);
    bricks(p, breast, 8, 4, {pal("#7a3a2a"), pal("#8a4632"), pal("#6a3224")}, pal("#3e2a22"), 95);
    p.rect(breast.left(), breast.top(), 1, breast.height(), pal("#3a1e14"));
    p.rect(breast.right(), breast.top(), 1, breast.height(), pal("#3a1e14"));
    Pix::mulMap(p.amb, QRect(breast.left() - 4, 4, 4, floorY - 4), 0.65);
    Pix::mulMap(p.amb, QRect(breast.right() + 1, 4, 4, floorY - 4), 0.65);
    Pix::mulMap(p.fire, QRect(breast.left(), 0, breast.width(), 66), 0.5);
    const QRect& fb = study.firebox;
    // Dressed stone round the arch and down the sides.
    p.shade(QRect(fb.left() - 6, fb.top() - 5, fb.width() + 12, fb.height() + 5), [&](int x, int y) {
        // Leaves the area under the arch as it is, because the interior is painted there further
        // down. The test on y is needed since the stone starts five rows above the firebox.
        if (x >= fb.left() && x <= fb.right() && y >= fb.top() && underArch(fb, studyArch, x, y))
            return QColor(p.img.pixel(x, y));
        // The number of the stone's column, six pixels wide, counted from the surround's left
        // edge. The first pixel of each column is the joint.
        const int k = (x - fb.left() + 6) / 6;
        if ((x - fb.left() + 6) % 6 == 0 || (y - fb.top() + 5) % 8 == 7)
            return pal("#6a6258");
        return hash2(k, (y - fb.top()) / 8, 96) < 0.5 ? pal("#a89c8a") : pal("#b8ac98");
    });
    // The keystone is seven pixels wide around the middle column and starts six rows above the
    // opening.
    p.rect(fb.center().x() - 3, fb.top() - 6, 7, 9, pal("#c8bca8"));
    p.rect(fb.center().x() - 3, fb.top() - 6, 7, 1, pal("#e0d4c0"));
    fireboxInterior(p, fb, fb.top(), studyArch, {pal("#5a2e24"), pal("#6a3a2c"), pal("#4a2820")}, pal("#181010"), pal("#4e4844"));
    // Mantel shelf.
    p.rect(110, 64, 100, 5, pal("#5a341e"));
    p.rect(110, 64, 100, 1, pal("#8a5a34"));
    p.rect(110, 68, 100, 1, pal("#2a180e"));
    Pix::mulMap(p.amb, QRect(116, 69, 88, 2), 0.7);
    // A clock and a pair of brass candlesticks.
    p.rect(152, 50, 16, 14, pal("#3a2214"));
    p.ellipse(QRect(154, 46, 12, 12), pal("#3a2214"));
    p.ellipse(QRect(156, 48, 8, 8), pal("#e8dcc0"));
    p.px(160, 50, pal("#2a2020"));
    p.px(160, 51, pal("#2a2020"));
    p.px(161, 52, pal("#2a2020"));
    for (int x : {122, 128}) {
        // Stick, foot, candle and flame are placed from x, and the glow marks just the flame's
        // pixel.
        p.rect(x, 58, 2, 6, pal("#c8a050"));
        p.rect(x - 1, 63, 4, 1, pal("#c8a050"));
        p.rect(x, 52, 2, 6, pal("#efe4cc"));
        p.px(x, 51, pal("#ffd880"));
        Pix::setMap(p.glow, QRect(x, 51, 1, 1), 1.2);
    }
    // A portrait above: a bearded gentleman in a dark coat, lit from the left against a
    // dark ground, in a bevelled gilt frame.
    p.shade(QRect(138, 14, 44, 30), [](int x, int y) {
        const int dx = std::min(x - 138, 181 - x), dy = std::min(y - 14, 43 - y);
        // d counts rings from the outside: 0 is the outer bevel, 1 the patterned flat and 2 the
        // inner bevel. The picture painted next covers everything from ring 3 inwards, since 138 +
        // 3 = 141 and 44 - 6 = 38.
        const int d = std::min(dx, dy);
        // True where the nearest edge is the left or the top one. The inner bevel uses it the
        // other way round from the outer one, so the frame looks raised and the picture sunk in.
        const bool lit = (x - 138) < (y - 14) ? (x - 138) == d : (y - 14) == d;
        if (d == 0)
            return lit ? pal("#e8c870") : pal("#6a5020");
        if (d == 1)
            return ((x + y) % 3 == 0) ? pal("#f0d890") : pal("#b08a3a");
        return lit ? pal("#8a6a28") : pal("#c8a048");
    });
    {
        // The sitter as a map of letters, one per pixel, with its colours in the switch below. A
        // space leaves the ground visible. There must be 22 rows of at least 22 characters, since
        // the reader checks only against 22 and not against the length of a string.
        static const char* sitter[] = {
            "       HHHHHH         ",
            "     HHhhhhhHHH       ",
            "    HhhHHHHHHHHH      ",
            "    gHFFFFFffHHg      ",
            "    gFFFFFFfffsg      ",
            "    gFFEFFFEffsg      ",
            "     FFFFFFffss       ",
            "     fFFFsFffss       ",
            "     FmmmmmmmsH       ",
            "     fmmmFFmms        ",
            "      fmmmmmms        ",
            "       mmmmmm         ",
            "      CCTTTcc         ",
            "   KKKCCTTTccKKK      ",
            " KkkKKKCTTTcKKKKKK    ",
            "KkkKKKKKTTTKKKKKKKK   ",
            "kkKKKKKKKTKKKKKKKKKK  ",
            "kKKKKKKKKKKKKKKKKKKKK ",
            "KKKKKKKKKKKKKKKKKKKKKK",
            "KKKKKKKKKKKKKKKKKKKKKK",
            "KKKKKKKKKKKKKKKKKKKKKK",
            "KKKKKKKKKKKKKKKKKKKKKK"};
        p.shade(QRect(141, 17, 38, 24), [&](int x, int y) {
            // The map's origin is (149, 19). Its 22 rows end on row 40, the last row of the
            // picture, so the shoulders meet the frame.
            const int u = x - 149, v = y - 19;
            const char k = (u >= 0 && u < 22 && v >= 0 && v < 22) ? sitter[v][u] : ' ';
            switch (k) {
            case 'H': return pal("#3a2a1e");
            case 'h': return pal("#5e4632");
            case 'g': return pal("#8a8272");
            case 'F': return pal("#e2b690");
            case 'f': return pal("#c08a6a");
            case 's': return pal("#8a5a44");
            case 'E': return pal("#2a1c18");
            case 'm': return pal("#7a6a5a");
            case 'C': return pal("#ece6d6");
            case 'c': return pal("#b0a898");
            case 'T': return pal("#7a1e24");
            case 'K': return pal("#1c1a22");
            case 'k': return pal("#38344a");
            default: break;
            }
            // The ground: warm light behind the head, falling off into shadow.
            const double r = std::hypot((x + 0.5 - 158) / 14.0, (y + 0.5 - 25) / 11.0);
            // Full brightness near (158, 25), behind the head, falling to 0 at r = 1.15. Comparing
            // it with the ordered pattern below turns the fall-off into dithered dots of two
            // greens on a dark one.
            const double level = clamp01(1.15 - r);
            return bayer4(x, y) < level * 0.9 ? (level > 0.6 ? pal("#4e5a3c") : pal("#36402c")) : pal("#222a20");
        });
    }
    // Brass fender along the front of the hearth, kept in front of the fire.
    p.rect(fb.left() + 2, fb.bottom() - 3, fb.width() - 4, 2, pal("#d0a858"));
    p.rect(fb.left() + 2, fb.bottom() - 1, fb.width() - 4, 1, pal("#7a5a28"));
    // One upright every six pixels between the two rails. The mask below depends on this start and
    // step.
    for (int x = fb.left() + 4; x < fb.right() - 2; x += 6)
        p.rect(x, fb.bottom() - 8, 1, 5, pal("#a88040"));
    p.rect(fb.left() + 2, fb.bottom() - 9, fb.width() - 4, 1, pal("#c8a050"));
    // First the whole fender is marked, from the top rail to the bottom one. The next call then
    // clears the five rows of uprights except for the bars themselves, so flames can be seen
    // between them.
    Pix::setMap(grate, QRect(fb.left() + 2, fb.bottom() - 9, fb.width() - 4, 9), 1);
    Pix::mapFn(grate, QRect(fb.left() + 2, fb.bottom() - 8, fb.width() - 4, 5), [&](int x, int, double) {
        // Same start and step as the painted bars. The two columns left of the first bar give a
        // negative remainder, which is not 0, so they are cleared as well.
        return (x - fb.left() - 4) % 6 == 0 ? 1.0 : 0.0;
    });
    // Hearth.
    p.rect(112, 124, 96, 4, pal("#6a6258"));
    p.rect(112, 124, 96, 1, pal("#8a8274"));
    p.rect(112, 128, 96, 2, pal("#4a443c"));

    // Window over the desk.
    const QRect frame(222, 22, 56, 64);
    // A 56 by 64 frame leaves 50 by 58 of glass: two panes of 24 and two of 28, with bars of 2.
    window(p, frame, 2, 2, 3, 2, pal("#5a341e"), pal("#2a180e"), pal("#6a3e22"));
    windowLight(p, frame, floorY, 0.5);
    // The desk, a green lamp, books and a globe by the fireplace.
    p.rect(214, 98, 68, 4, pal("#5a2e1a"));
    p.rect(214, 98, 68, 1, pal("#7a4a2a"));
    p.rect(216, 102, 14, 24, pal("#4a2616"));
    p.rect(266, 102, 14, 24, pal("#4a2616"));
    p.rect(218, 106, 10, 1, pal("#c8a050"));
    p.rect(268, 106, 10, 1, pal("#c8a050"));
    // The space between the two drawer blocks is dimmed, which makes it read as a hollow under the
    // desk top.
    Pix::mulMap(p.amb, QRect(230, 102, 36, 24), 0.55);
    p.rect(262, 94, 2, 4, pal("#c8a050"));
    p.rect(256, 89, 14, 5, pal("#2e6a3a"));
    p.rect(256, 89, 14, 1, pal("#4a9a5a"));
    p.rect(259, 97, 8, 1, pal("#c8a050"));
    Pix::setMap(p.glow, QRect(257, 94, 12, 1), 0.9);
    // A faint pool of lamplight on the desk, 0.35 at its centre and gone 18 pixels away. Rows
    // count double, so it is flat. The max keeps the brighter strip set just before from being
    // lowered.
    Pix::mapFn(p.glow, QRect(244, 95, 38, 4), [&](int x, int y, double old) {
        return std::max(old, 0.35 * clamp01(1 - std::hypot(x - 263, (y - 96) * 2) / 18.0));
    });
    p.rect(226, 93, 14, 5, pal("#7a2a22"));
    p.rect(227, 90, 12, 3, pal("#284060"));
    p.rect(242, 96, 10, 2, pal("#e8e0cc"));
    p.ellipse(QRect(74, 92, 14, 14), pal("#3a6a8a"));
    p.rect(78, 95, 5, 4, pal("#6a9a5a"));
    p.rect(76, 100, 4, 2, pal("#6a9a5a"));
    p.rect(80, 106, 2, 12, pal("#c8a050"));
    p.rect(76, 118, 10, 2, pal("#5a341e"));
    p.rect(74, 120, 2, 6, pal("#5a341e"));
    p.rect(84, 120, 2, 6, pal("#5a341e"));

    logBasket(p, study.basket, pal("#b08040"), pal("#8a6030"), pal("#5a3c1c"), 97);
    // A Persian rug.
    for (int y = 134; y < 178; ++y) {
        // Like the cabin's rug: the half width goes from 74 at the far edge to 93 at the near one.
        const double t = (y - 134) / 44.0;
        const int half = int(74 + 20 * t);
        for (int x = 160 - half; x < 160 + half; ++x) {
            const int dx = std::min(x - (160 - half), 160 + half - 1 - x), dy = std::min(y - 134, 177 - y);
            const int edge = std::min(dx / 2, dy);
            QColor c = pal("#7a1e22");
            if (edge < 1)
                c = pal("#2a1a2a");
            else if (edge < 4)
                c = ((x / 2 + y) % 3 == 0) ? pal("#d8b870") : pal("#1e2a4a");
            else {
                // Adding the two distances gives nested diamonds, stretched three to one sideways.
                // Every seventh step is gold, and the blue lines between them stop at 30, so they
                // stay around the middle.
                const int u = std::abs(x - 160) / 3, v = std::abs(y - 156);
                if ((u + v) % 7 == 0)
                    c = pal("#d8b870");
                else if ((u + v) % 7 == 3 && u + v < 30)
                    c = pal("#1e2a4a");
            }
            p.px(x, y, c);
        }
    }

    roomShading(p, floorY);

    auto o = pixelOutdoor(study.glass, 60);
    o->sunAt = {270, 56};
    o->moonAt = {262, 36};
    o->starSeed = 98;
    // A snowfield with small pines every four pixels, then in the last layer the near snow and two
    // large trees, which cover the field's lower part.
    sceneryLayer(*o, 0.5, [](QPainter& q) {
        q.setBrush(pal("#e2e8f0"));
        q.drawRect(220, 60, 60, 30);
        for (int x = 222; x < 280; x += 4)
            pine(q, x, 62, 6 + int(hash2(x, 0, 99) * 6), pal("#2a3e34"), pal("#34483c"), QColor());
    });
    sceneryLayer(*o, 0.0, [](QPainter& q) {
        q.setBrush(pal("#f0f4f8"));
        q.drawRect(220, 70, 60, 20);
        pine(q, 236, 80, 40, pal("#1c3024"), pal("#2a4434"), pal("#f0f4f8"));
        pine(q, 264, 78, 30, pal("#1c3024"), pal("#2a4434"), pal("#f0f4f8"));
    });

    // Sprites of 32 by 8 and 30 by 8, the numbers that studyRoom divides by the opening's 52 and
    // 48.
    std::vector<QImage> logs = {pixelLog(32, 8, pal("#946a48"), pal("#6e4c34"), pal("#3e2a1c"), pal("#c49a64"), pal("#8c6640"), 100),
                                pixelLog(30, 8, pal("#8a7458"), pal("#66543e"), pal("#3a3024"), pal("#caa872"), pal("#947044"), 101)};
    return finish(p, study, grate, {160, 118}, 78, Climate::snowy, o, logs);
}

RoomArt studyRoom()
{
    RoomDef d = pixelDef("pixelstudy");
    d.firebox = study.firebox;
    d.basket = study.basket;
    d.matchbox = study.matchbox;
    // 225 + 24 + 2 = 251 and 25 + 28 + 2 = 55 leave room for the bars that window() paints.
    for (const QRect& r : std::vector<QRect>{{225, 25, 24, 28}, {251, 25, 24, 28}, {225, 55, 24, 28}, {251, 55, 24, 28}})
        d.panes.push_back(r);
    d.glassRect = QRectF(study.glass);
    d.logs = {{0, 0.50, 0.80, 32.0 / 52, 8.0 / 48, -2.0, 1.0, 1},
              {1, 0.43, 0.69, 30.0 / 52, 8.0 / 48, 8.0, 0.95, 0},
              {0, 0.57, 0.59, 30.0 / 52, 8.0 / 48, -9.0, 0.92, 2}};
    d.logTops = {0.72, 0.60, 0.50};
    // Ties the layout to the curve used by paintStudy. No flameCeil is set for this room.
    d.arch = studyArch;
    d.season = QStringLiteral("winter");
    d.ambience = {{QStringLiteral("*"), QStringLiteral("wind")}};
    d.grate = true;
    return {d, paintStudy};
}

// ---------------------------------------------------------------------------------
// Pixel Rainy Lake: a log cabin with a fieldstone fireplace and a wide window onto a
// lake in the rain, a dock and a rowing boat.

const Hearth lake{QRect(50, 78, 52, 46), QRect(112, 100, 32, 28), QPointF(96, 64.5), QRect(153, 19, 133, 74)};

// The wide window takes most of the right-hand side, so its scenery has the most layers of the
// windowed rooms. Fireplace and rug stand on the left.
RoomLayers paintLake(const RoomDef&)
{
    Pix p;
    QImage grate(artW, artH, QImage::Format_Grayscale8);
    grate.fill(0);
    const int floorY = 126;
    ceilingBeam(p, 5, pal("#3a2416"), pal("#5a3a22"));
    hLogs(p, QRect(0, 5, artW, floorY - 5), 8, pal("#b08050"), pal("#94663c"), pal("#6a4426"), pal("#d8ccb0"), 111);
    p.rect(0, floorY - 2, artW, 2, pal("#3a2414"));
    floorBoards(p, floorY, {160, 40}, {pal("#6a4628"), pal("#744e2e"), pal("#7e5634")}, pal("#3a2414"), 112);

    // Fieldstone chimney with a stone lintel over a square opening.
    const QRect breast(30, 0, 92, floorY + 1);
    // As in the cabin, the chimney is one row taller than the wall and covers the join with the
    // floor.
    stones(p, breast, 6, {pal("#4e4c4a"), pal("#62605c"), pal("#77746e"), pal("#8c8880")}, pal("#34322f"), 113);
    p.rect(breast.left(), 0, 1, breast.height(), pal("#34322f"));
    p.rect(breast.right(), 0, 1, breast.height(), pal("#34322f"));
    Pix::mulMap(p.amb, QRect(breast.left() - 4, 5, 4, floorY - 5), 0.7);
    Pix::mulMap(p.amb, QRect(breast.right() + 1, 5, 4, floorY - 5), 0.7);
    Pix::mulMap(p.fire, QRect(breast.left(), 0, breast.width(), 68), 0.5);
    const QRect& fb = lake.firebox;
    fireboxInterior(p, fb, fb.top(), std::nullopt, {pal("#4a342a"), pal("#5a3e30"), pal("#3e2c24")}, pal("#161210"), pal("#4a4440"));
    // The lintel's seven rows end at 77, directly above the opening, and it rests four pixels past
    // it on each side.
    p.rect(fb.left() - 4, fb.top() - 7, fb.width() + 8, 7, pal("#8a847a"));
    p.rect(fb.left() - 4, fb.top() - 7, fb.width() + 8, 1, pal("#a8a298"));
    p.rect(fb.left() - 4, fb.top() - 1, fb.width() + 8, 1, pal("#4a4640"));
    // A slab of split log for a mantel.
    p.rect(26, 66, 100, 4, pal("#7a5030"));
    p.rect(26, 66, 100, 1, pal("#a87848"));
    p.rect(26, 69, 100, 1, pal("#3a2414"));
    Pix::mulMap(p.amb, QRect(30, 70, 92, 2), 0.7);
    // A log grate of iron bars.
    for (int x = fb.left() + 8; x < fb.right() - 6; x += 6) {
        // Seven bars from x = 58 to 94, each with a light pixel on its tip. The cross rail is
        // painted after them and so runs in front.
        p.rect(x, fb.bottom() - 10, 2, 10, pal("#2a2628"));
        p.px(x, fb.bottom() - 11, pal("#4a4448"));
    }
    p.rect(fb.left() + 6, fb.bottom() - 5, fb.width() - 12, 2, pal("#2a2628"));
    p.rect(fb.left() + 6, fb.bottom() - 5, fb.width() - 12, 1, pal("#4a4448"));
    Pix::setMap(grate, QRect(fb.left() + 6, fb.bottom() - 5, fb.width() - 12, 2), 1);
    // The same start, limit and step as the loop that paints the bars. Only bars and rail are
    // marked, so the logs and flames show in between. Change both loops together.
    for (int x = fb.left() + 8; x < fb.right() - 6; x += 6)
        Pix::setMap(grate, QRect(x, fb.bottom() - 11, 2, 11), 1);
    // Hearth stones.
    stones(p, QRect(26, 124, 100, 4), 4, {pal("#5a5652"), pal("#6c6862"), pal("#807a72")}, pal("#3a3834"), 114);
    p.rect(26, 128, 100, 2, pal("#44403c"));
    // On the mantel: an oil lamp and a jar of pebbles.
    p.rect(40, 58, 6, 8, pal("#8a6a3a"));
    p.rect(41, 53, 4, 5, pal("#e8e0b8"));
    // The glow is set smaller than the lamp's glass, in its middle, like a flame inside it.
    Pix::setMap(p.glow, QRect(42, 54, 2, 3), 1.0);
    p.rect(60, 60, 6, 6, pal("#8aa0a8"));
    p.rect(61, 63, 4, 2, pal("#6a6460"));
    // A painting of a boat above the mantel.
    p.rect(56, 22, 40, 26, pal("#5a3a22"));
    p.rect(58, 24, 36, 22, pal("#9ab4c4"));
    p.rect(58, 38, 36, 8, pal("#4a6a7a"));
    p.poly(QPolygon({QPoint(68, 38), QPoint(84, 38), QPoint(80, 41), QPoint(71, 41)}), pal("#a84a2a"));
    p.line(76, 28, 76, 38, pal("#3a2a1a"));
    p.poly(QPolygon({QPoint(77, 29), QPoint(85, 37), QPoint(77, 37)}), pal("#f0ece0"));

    // The wide window onto the lake.
    const QRect frame(150, 16, 139, 80);
    // Three panes of 43 with two bars make 133, two of 36 with one bar make 74. That is the size
    // of lake.glass and the base for the loop in lakeRoom.
    window(p, frame, 3, 2, 3, 2, pal("#8a5a34"), pal("#4a2c18"), pal("#9a6a40"));
    windowLight(p, frame, floorY, 0.55);
    // A paddle and a creel on the wall at the right.
    p.rect(300, 14, 3, 70, pal("#a87848"));
    p.ellipse(QRect(297, 80, 9, 30), pal("#a87848"));
    p.rect(301, 84, 1, 22, pal("#8a5a34"));
    // An armchair under the window, a blanket over its arm.
    {
        const QColor dark = pal("#3e4a30"), mid = pal("#54643e"), light = pal("#6a7c4c");
        // Back, arms, seat, front and feet, in that order, so the arms cover the ends of the back
        // and the seat covers its lower edge. The blanket comes last, over the right arm.
        p.rect(200, 88, 36, 20, mid);
        p.rect(201, 87, 34, 1, mid);
        p.rect(200, 88, 36, 1, light);
        for (int x = 204; x < 234; x += 6)
            p.rect(x, 90, 1, 16, dark);
        p.rect(192, 100, 10, 26, mid);
        p.rect(234, 100, 10, 26, mid);
        p.rect(192, 99, 10, 2, light);
        p.rect(234, 99, 10, 2, light);
        p.rect(201, 106, 34, 7, light);
        p.rect(201, 112, 34, 1, dark);
        p.rect(202, 113, 32, 11, mid);
        p.rect(194, 124, 2, 3, pal("#3a2414"));
        p.rect(240, 124, 2, 3, pal("#3a2414"));
        p.shade(QRect(232, 96, 12, 22), [](int x, int y) { return ((x + y / 2) % 4 < 2) ? pal("#b8442a") : pal("#e0cfa8"); });
        Pix::mulMap(p.amb, QRect(190, 126, 56, 2), 0.55);
        Pix::mulMap(p.amb, QRect(202, 113, 32, 11), 0.8);
    }

    logBasket(p, lake.basket, pal("#b08040"), pal("#8a6030"), pal("#5a3c1c"), 115);
    for (int y = 136; y < 176; ++y) {
        const double t = (y - 136) / 40.0;
        // The half width grows from 56 to 73. The stripes are four rows high and cycle through
        // three colours, with a dark pixel closing each row at both ends.
        const int half = int(56 + 18 * t);
        for (int x = 110 - half; x < 110 + half; ++x) {
            const int stripe = (y - 136) / 4;
            QColor c = stripe % 3 == 0 ? pal("#3a5a6a") : stripe % 3 == 1 ? pal("#c8b48a") : pal("#6a3a2a");
            if (x == 110 - half || x == 110 + half - 1)
                c = pal("#2a2a2a");
            p.px(x, y, c);
        }
    }

    roomShading(p, floorY);

    auto o = pixelOutdoor(lake.glass, 58);
    o->sunAt = {260, 56};
    o->moonAt = {270, 30};
    o->starSeed = 116;
    // Far peaks, faint behind the rain; a nearer range, its faces lit and shaded, with a
    // band of cloud caught on it.
    sceneryLayer(*o, 0.65, [](QPainter& q) {
        for (int x = 150; x < 292; ++x) {
            // The sine makes broad humps and the hash, shared by three columns at a time, small
            // steps. The tops lie between rows 31 and 44.
            const int top = 44 - int(10 * std::abs(std::sin((x - 150) / 23.0)) + 4 * hash2(x / 3, 0, 121));
            for (int y = top; y < 58; ++y) {
                q.setBrush(y < top + 2 && (x & 1) ? pal("#8a9aa2") : pal("#6a7a82"));
                q.drawRect(x, y, 1, 1);
            }
        }
    });
    sceneryLayer(*o, 0.4, [](QPainter& q) {
        // Corner points as in the camp's range, and the same search and interpolation below. They
        // cover columns 150 to 291, a little more than the glass on both sides.
        const QPoint peaks[] = {{150, 50}, {170, 36}, {196, 50}, {224, 30}, {256, 49}, {280, 40}, {300, 54}};
        for (int x = 150; x < 292; ++x) {
            int i = 0;
            while (i + 2 < int(std::size(peaks)) && x >= peaks[i + 1].x())
                ++i;
            const QPoint a = peaks[i], b = peaks[i + 1];
            const int top = a.y() + (b.y() - a.y()) * (x - a.x()) / std::max(1, b.x() - a.x());
            const bool litFace = b.y() < a.y();  // rising to the right: the face looks left, to the light
            for (int y = top; y < 58; ++y) {
                QColor c = litFace ? pal("#566a6c") : pal("#3e4e52");
                if (y - top > 3 && hash2(x / 2, y / 3, 122) < 0.18)
                    c = litFace ? pal("#4a5c5e") : pal("#34444a");  // gullies
                // Only the parts of the ridge above row 40 carry snow, two rows deep. It is tested
                // last and so covers the gullies.
                if (y < top + 2 && top < 40)
                    c = pal("#c8d0d4");  // snow on the summits
                q.setBrush(c);
                q.drawRect(x, y, 1, 1);
            }
        }
    });
    sceneryLayer(*o, 0.85, [](QPainter& q) {
        q.setBrush(pal("#9aa6ac"));
        for (int x = 150; x < 292; ++x) {
            // The two waves add up to between -1.5 and 1.5. Below 0.3 the column is skipped, so
            // the cloud breaks into separate wisps, and above 0.9 every other column gets a second
            // row.
            const double wisp = std::sin(x / 13.0) + std::sin(x / 5.3 + 1.0) * 0.5;
            if (wisp < 0.3)
                continue;
            const int y = 46 + int(2 * std::sin(x / 17.0));
            q.drawRect(x, y, 1, 1);
            if (wisp > 0.9 && (x & 1))
                q.drawRect(x, y - 1, 1, 1);
        }
    });
    // The far shore's forest: pines as small spires.
    sceneryLayer(*o, 0.3, [](QPainter& q) {
        q.setBrush(pal("#24382c"));
        q.drawRect(150, 57, 142, 3);
        for (int x = 150; x < 292; x += 2) {
            // Heights of three to seven rows. The reflection further down uses the same hash
            // arguments.
            const int h = 3 + int(hash2(x, 0, 117) * 5);
            for (int k = 0; k < h; ++k)
                q.drawRect(x - k / 3, 57 - h + k, 1 + 2 * (k / 3), 1);
        }
        q.setBrush(pal("#2e4636"));
        for (int x = 151; x < 292; x += 4)
            q.drawRect(x, 56 - int(hash2(x, 0, 117) * 3), 1, 2);
    });
    // The lake: the sky's light on the water, the far shore mirrored dark beneath it, and
    // the rain's rings and ripples.
    sceneryLayer(*o, 0.55, [](QPainter& q) {
        for (int y = 60; y < 96; ++y)
            for (int x = 150; x < 292; ++x) {
                // Light dashes five pixels long on about 30% of the odd rows' places give the
                // water its sheen.
                QColor c = ((y & 1) && hash2(x / 5, y, 124) < 0.3) ? pal("#6e7e88") : pal("#46565e");
                q.setBrush(c);
                q.drawRect(x, y, 1, 1);
            }
    });
    sceneryLayer(*o, 0.45, [](QPainter& q) {
        for (int x = 150; x < 292; ++x) {
            // Taller trees get longer reflections, two to five rows, because the hash matches the
            // one for the spires.
            const int depth = 2 + int(hash2(x, 0, 117) * 4);
            for (int y = 60; y < 60 + depth; ++y) {
                if ((y & 1) && hash2(x, y, 125) < 0.35)
                    continue;  // ripples break the reflection
                q.setBrush(pal("#2a3e34"));
                q.drawRect(x, y, 1, 1);
            }
        }
        // Rings where the drops land.
        q.setBrush(pal("#9aaab2"));
        for (int i = 0; i < 26; ++i) {
            const int cx = 152 + int(hash2(i, 1, 126) * 136), cy = 66 + int(hash2(i, 2, 126) * 20);
            // A radius of 1 or 2. With 1 the ring is five pixels wide and three high, with its
            // middle row open, so it looks like a flat circle on the water.
            const int r = 1 + int(hash2(i, 3, 126) * 2);
            q.drawRect(cx - r - 1, cy, 1, 1);
            q.drawRect(cx + r + 1, cy, 1, 1);
            q.drawRect(cx - r, cy - 1, 2 * r + 1, 1);
            q.drawRect(cx - r, cy + 1, 2 * r + 1, 1);
        }
    });
    sceneryLayer(*o, 0.0, [](QPainter& q) {
        // The dock on its posts, their reflections wavering below, and a rowing boat tied to it.
        q.setBrush(pal("#3a2a1e"));
        // Five posts. The three reflected pixels below each step sideways by one in turn, at rows
        // 87, 89 and 91, so the mirror image wavers.
        for (int x = 198; x < 236; x += 8) {
            q.drawRect(x, 81, 2, 6);
            for (int y = 87; y < 92; y += 2)
                q.drawRect(x + (y / 2 & 1), y, 1, 1);
        }
        q.setBrush(pal("#6a4a30"));
        q.drawRect(196, 78, 40, 3);
        q.setBrush(pal("#8a6a48"));
        q.drawRect(196, 78, 40, 1);
        q.setBrush(pal("#54381f"));
        for (int x = 199; x < 236; x += 4)
            q.drawRect(x, 79, 1, 2);
        q.setBrush(pal("#a83a2a"));
        q.drawPolygon(QPolygon({QPoint(244, 84), QPoint(268, 84), QPoint(264, 88), QPoint(248, 88)}));
        q.setBrush(pal("#c85a3a"));
        q.drawRect(245, 84, 22, 1);
        q.setBrush(pal("#7a2a1e"));
        q.drawRect(249, 87, 14, 1);
        q.setBrush(pal("#3a2a1e"));
        // Joins the end of the dock at column 236 to the boat at 244. The boat, the dock and this
        // line have to move together.
        q.drawRect(236, 82, 8, 1);  // the painter's rope
        // The near bank: grass and reeds.
        q.setBrush(pal("#3e5a32"));
        q.drawRect(150, 91, 142, 5);
        for (int x = 150; x < 292; ++x) {
            // Heights of 0 to 6. Anything under 2 is left out, so the reeds have gaps. Only the
            // tallest, 6, get the paler colour and a bulrush head.
            const int h = int(hash2(x, 4, 127) * 7);
            if (h < 2)
                continue;
            q.setBrush(h > 5 ? pal("#7a8a4a") : hash2(x, 5, 127) < 0.5 ? pal("#4e6e3a") : pal("#5e7e44"));
            q.drawRect(x, 91 - h, 1, h);
            // The comma keeps both calls under the one if. Split into two statements without
            // braces, every reed would get a head.
            if (h > 5)
                q.setBrush(pal("#5a3a24")), q.drawRect(x, 91 - h, 1, 2);  // a bulrush head
        }
    });
    // A cabin on the far shore shows a light at dusk.
    sceneryLayer(*o, 0.3, [](QPainter& q) {
        q.setBrush(pal("#4a3a30"));
        q.drawRect(268, 53, 8, 5);
        q.setBrush(pal("#3a302a"));
        q.drawPolygon(QPolygon({QPoint(267, 53), QPoint(272, 50), QPoint(277, 53)}));
    });
    // The lamp fits the wall of the cabin just drawn. The second lamp, half as bright and on row
    // 61, is its reflection, just below the water's edge at row 60.
    o->lamps.add(rectPath(QRectF(270, 55, 2, 2)), [](double, double) { return 1.0; });
    o->lamps.add(rectPath(QRectF(270, 61, 2, 1)), [](double, double) { return 0.5; });

    std::vector<QImage> logs = {pixelLog(32, 8, pal("#946a48"), pal("#6e4c34"), pal("#3e2a1c"), pal("#c49a64"), pal("#8c6640"), 119),
                                pixelLog(30, 7, pal("#8a7458"), pal("#66543e"), pal("#3a3024"), pal("#caa872"), pal("#947044"), 120)};
    return finish(p, lake, grate, {76, 118}, 80, Climate::rainy, o, logs);
}

// Season and ambience are not set here, unlike in the other five rooms; the weather is.
RoomArt lakeRoom()
{
    RoomDef d = pixelDef("pixellake");
    d.firebox = lake.firebox;
    d.basket = lake.basket;
    d.matchbox = lake.matchbox;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            d.panes.push_back(QRectF(153 + c * 45, 19 + r * 38, 43, 36));
    d.glassRect = QRectF(lake.glass);
    d.logs = {{0, 0.50, 0.80, 32.0 / 52, 8.0 / 46, -2.0, 1.0, 1},
              {1, 0.43, 0.68, 30.0 / 52, 7.0 / 46, 8.0, 0.95, 0},
              {0, 0.57, 0.58, 30.0 / 52, 8.0 / 46, -9.0, 0.92, 2}};
    d.logTops = {0.72, 0.60, 0.50};
    // A rainy room: autumn and the rain loop, as the layout's defaults give them.
    d.weather = QStringLiteral("rain");
    // Goes with the mask of iron bars that paintLake passes to finish.
    d.grate = true;
    return {d, paintLake};
}
} // namespace

// The only function here that is visible from outside. A new room has to be added to this list to
// be found. Each call builds the descriptions anew and hands out the painters without running
// them.
std::vector<RoomArt> pixelRooms()
{
    return {cabinRoom(), villageRoom(), blossomRoom(), campRoom(), studyRoom(), lakeRoom()};
}
