/*
 * Paints rooms pixel by pixel on a small fixed grid: one colour picture plus five grey maps of the
 * same size that say how strongly each kind of light acts on a pixel. Pix owns these images and
 * the basic drawing calls, and the free functions build walls, floors and furniture on top, many
 * by handing shade a function from position to colour. Later calls cover earlier ones and some
 * read back what is already painted, so a room is painted from back to front. At the end layers()
 * turns the set into floating-point layers for lighting. Texture comes from seeded hashes and
 * generators, so a seed repeats its picture.
 */
#include "PixelKit.h"

QColor pal(const char* hex) { return QColor(QString::fromLatin1(hex)); }

Pix::Pix()
    : img(artW, artH, QImage::Format_RGB32), amb(artW, artH, QImage::Format_Grayscale8), win(artW, artH, QImage::Format_Grayscale8),
      fire(artW, artH, QImage::Format_Grayscale8), glass(artW, artH, QImage::Format_Grayscale8),
      glow(artW, artH, QImage::Format_Grayscale8)
{
    // A new QImage holds undefined pixels, so all six need a fill. Ambient and fire reach start at
    // 200, which is 1, so untouched areas take both in full; window light, glass and glow start at
    // 0 and exist only where a room sets them.
    img.fill(Qt::black);
    amb.fill(200);
    win.fill(0);
    fire.fill(200);
    glass.fill(0);
    glow.fill(0);
}

// Writes scan lines directly, which is only valid inside the image; the intersection guarantees
// that, so callers may pass rectangles that hang over the edge. A rectangle wholly outside becomes
// empty and the loops do not run.
void Pix::rect(int x, int y, int w, int h, const QColor& c)
{
    const QRect r = QRect(x, y, w, h).intersected(img.rect());
    for (int yy = r.top(); yy <= r.bottom(); ++yy) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(yy));
        for (int xx = r.left(); xx <= r.right(); ++xx)
            row[xx] = c.rgb();
    }
}

void Pix::px(int x, int y, const QColor& c)
{
    if (img.rect().contains(x, y))
        img.setPixel(x, y, c.rgb());
}

// With no pen the brush alone makes the shape, and QPainter does not antialias unless told to, so
// the edges stay hard and no colours outside the palette appear.
void Pix::poly(const QPolygon& points, const QColor& c)
{
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(points);
}

void Pix::ellipse(const QRect& r, const QColor& c)
{
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
}

void Pix::line(int x0, int y0, int x1, int y1, const QColor& c)
{
    QPainter p(&img);
    p.setPen(QPen(c, 1));
    p.drawLine(x0, y0, x1, y1);
}

// Each pixel compares its own fixed threshold from the 4 x 4 matrix with level: at 0.25 about a
// quarter of the pixels take b, spread evenly and not at random.
void Pix::dither(const QRect& r, const QColor& a, const QColor& b, double level)
{
    shade(r, [&](int x, int y) { return bayer4(x, y) < level ? b : a; });
}

// Calls f once for each pixel of r inside the image, row by row, and stores the result before
// moving on. A function can therefore return p.img.pixel(x, y) to leave its pixel as it is, which
// the basket and the firebox use for their outlines.
void Pix::shade(const QRect& r, const std::function<QColor(int, int)>& f)
{
    const QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            img.setPixel(x, y, f(x, y).rgb());
}

void Pix::setMap(QImage& map, const QRect& r, double v)
{
    mapFn(map, r, [v](int, int, double) { return v; });
}

void Pix::mulMap(QImage& map, const QRect& r, double k)
{
    mapFn(map, r, [k](int, int, double old) { return old * k; });
}

// The one place where maps are written. f sees and returns values with 1 as full light; the result
// is rounded to 1/200 and held between 0 and 255, so anything above 1.275 is cut to that.
// Multiplying a full 200 by 0.55 stores 110. Each call works on the rounded result of the one
// before, so repeated scaling adds up.
void Pix::mapFn(QImage& map, const QRect& r, const std::function<double(int, int, double)>& f)
{
    const double full = 200.0;
    const QRect c = r.intersected(map.rect());
    for (int y = c.top(); y <= c.bottom(); ++y) {
        uchar* row = map.scanLine(y);
        for (int x = c.left(); x <= c.right(); ++x)
            row[x] = uchar(std::clamp(std::lround(f(x, y, row[x] / full) * full), 0L, 255L));
    }
}

// The inverse of the scaling in mapFn, with no bounds check: x and y must lie inside the map.
double Pix::value(const QImage& map, int x, int y) { return map.constScanLine(y)[x] / 200.0; }

// Fills only the colours and the five maps. The position, radius and strength of the fire, the
// climate and the other fields keep their defaults until the room sets them on the returned
// object.
RoomLayers Pix::layers() const
{
    RoomLayers L;
    L.albedo = Canvas::fromImage(img);
    L.ambient = Map(artW, artH);
    L.window = Map(artW, artH);
    L.fireReach = Map(artW, artH);
    L.glass = Map(artW, artH);
    L.emissive = Map(artW, artH);
    for (int y = 0; y < artH; ++y)
        for (int x = 0; x < artW; ++x) {
            L.ambient.at(x, y) = value(amb, x, y);
            L.window.at(x, y) = value(win, x, y);
            L.fireReach.at(x, y) = value(fire, x, y);
            // Glass is a mixing weight between the room and the view outside, so it must not pass
            // 1, although the map can hold up to 1.275. The other maps are strengths and may go
            // above 1.
            L.glass.at(x, y) = std::min(1.0, value(glass, x, y));
            L.emissive.at(x, y) = value(glow, x, y);
        }
    return L;
}

// Boards are counted from the left edge of r, so moving r moves the pattern with it. At 16 pixels
// from the edge, board is 2 and u is 2. Column 0 is the seam and column 1 takes the last tone as
// an edge line. The tones must not be empty, since the first and last are read and the size is a
// divisor.
void vPlanks(Pix& p, const QRect& r, const std::vector<QColor>& tones, const QColor& seam, std::uint32_t seed)
{
    const int bw = 7;
    p.shade(r, [&](int x, int y) {
        const int board = (x - r.left()) / bw;
        const int u = (x - r.left()) % bw;
        if (u == 0)
            return seam;
        // The hash serves as a fraction that picks a tone; the modulo keeps the index in range
        // even if it came out as 1. The second argument (0 for tone, 1 and 2 for the knot) gives
        // each board independent draws from one seed.
        const QColor base = tones[std::size_t(hash2(board, 0, seed) * double(tones.size())) % tones.size()];
        // Grain streaks and the odd knot.
        const double streak = hash2(board * 7 + u, y / 9, seed + 1);
        // board * 7 + u numbers the pixel columns, so each has its own streaks, in pieces 9 rows
        // long. They stay off the seam and the columns beside it. As this test comes first, a
        // streak also hides a knot it crosses.
        if (streak < 0.08 && u > 1 && u < bw - 1)
            return tones[0];
        const int knotY = int(hash2(board, 1, seed) * r.height()) + r.top();
        if (hash2(board, 2, seed) < 0.35 && std::abs(y - knotY) <= 1 && u == 3)
            return seam;
        if (u == 1)
            return tones.back();
        return base;
    });
}

// Each log is logH rows high, shaded from top to bottom as a round form. With logH = 9, rows 0 and
// 1 are light, 2 to 5 mid, 6 and 7 dark, and row 8 is the chink. The tests run in that order of
// priority, so a very low logH loses its mid rows first.
void hLogs(Pix& p, const QRect& r, int logH, const QColor& light, const QColor& mid, const QColor& dark, const QColor& chink,
           std::uint32_t seed)
{
    p.shade(r, [&](int x, int y) {
        const int row = (y - r.top()) / logH;
        const int v = (y - r.top()) % logH;
        if (v == logH - 1)
            return chink;
        if (v == 0 || v == 1)
            return (hash2(x / 3, row, seed) < 0.2) ? mid : light;
        if (v >= logH - 3)
            return dark;
        // Grain: short dark dashes along the log.
        if (hash2(x / 4, row * 13 + v, seed + 1) < 0.07)
            return dark;
        return mid;
    });
}

void bricks(Pix& p, const QRect& r, int bw, int bh, const std::vector<QColor>& tones, const QColor& mortar, std::uint32_t seed,
            int offsetX)
{
    p.shade(r, [&](int x, int y) {
        const int row = (y - r.top()) / bh;
        const int v = (y - r.top()) % bh;
        // Odd courses move by half a brick so that upright joints do not line up. With bw = 8 the
        // joint falls 7 pixels from the edge in even courses and 3 in odd ones. The sum with
        // offsetX must not be negative, or the remainder turns negative and misses the joint.
        const int shift = (row & 1) ? bw / 2 : 0;
        const int col = (x - r.left() + shift + offsetX) / bw;
        const int u = (x - r.left() + shift + offsetX) % bw;
        if (v == bh - 1 || u == bw - 1)
            return mortar;
        const QColor base = tones[std::size_t(hash2(col, row, seed) * double(tones.size())) % tones.size()];
        // About half the bricks show the last tone along their top row. The hash depends on brick
        // and course only, so the whole edge of a brick changes together.
        if (v == 0 && tones.size() > 1)
            return hash2(col, row, seed + 1) < 0.5 ? tones.back() : base;
        return base;
    });
}

// Divides the area into irregular cells, 1.4 times as wide as high, and shades each as one stone.
// It works from picture coordinates, not from r, so neighbouring rectangles with the same size and
// seed join without a break. Tones should run from dark to light and number at least two, because
// size() - 1 is used as a divisor.
void stones(Pix& p, const QRect& r, double size, const std::vector<QColor>& tones, const QColor& mortar, std::uint32_t seed)
{
    p.shade(r, [&](int x, int y) {
        const double sx = (x + 0.5) / (size * 1.4), sy = (y + 0.5) / size;
        const Cell c = cellular(sx, sy, seed, 0.8);
        // d1 and d2 are the distances to the two nearest cell centres. They become equal on the
        // border between stones, so a small difference marks the joint, and slightly larger ones
        // mark the darker rim below.
        if (c.d2 - c.d1 < 0.14)
            return mortar;
        // The base leaves out the last tone, which keeps one lighter step free for the highlight:
        // with four tones the base is 0, 1 or 2.
        const std::size_t base = std::size_t(c.id * double(tones.size() - 1)) % (tones.size() - 1);
        // Light on the upper left of each stone, shade at the lower right.
        const double dx = sx - c.centre.x(), dy = sy - c.centre.y();
        // Positive towards the top and left, as y grows downwards. An offset of -0.2 in both
        // directions gives 0.3 and, well away from a joint, the lighter tone; 0.35 straight down
        // gives -0.35 and the darker one.
        const double lit = -(dx * 0.5 + dy);
        if (lit > 0.22 && c.d2 - c.d1 > 0.3)
            return tones[std::min(base + 1, tones.size() - 1)];
        if (lit < -0.3 || c.d2 - c.d1 < 0.22)
            return tones[base == 0 ? 0 : base - 1];
        return tones[base];
    });
}

// Draws the floor in perspective: board edges run towards vp and cross joints crowd together near
// it. Rows are divided by their distance below vp, so y0 must lie under vp.y(); a row at that
// height would divide by zero.
void floorBoards(Pix& p, int y0, QPointF vp, const std::vector<QColor>& tones, const QColor& seam, std::uint32_t seed)
{
    p.shade(QRect(0, y0, artW, artH - y0), [&](int x, int y) {
        const double depth = (y + 0.5 - vp.y());
        // A board is depth / 6 pixels wide: 10 at a depth of 60, 20 at 120. The floor below,
        // unlike a cast, rounds down on the left of vp too, so the boards on either side of the
        // middle do not share index 0.
        const double u = (x + 0.5 - vp.x()) / depth * 6.0;  // board index across
        const int board = int(std::floor(u));
        const double fu = u - board;
        const double along = 400.0 / depth;
        // Distance into the room falls as depth grows. Each board is shifted by its own amount, up
        // to 3 units against a plank length of 2.2, so the end joints of neighbours do not form a
        // line across the floor.
        const double shifted = along + hash2(board, 0, seed) * 3;
        const int plank = int(std::floor(shifted / 2.2));
        // One pixel is 6 / depth of a board, so this keeps the seam at half a pixel's width at
        // every distance instead of letting it thicken towards the front.
        if (fu < 6.0 / depth * 0.5)
            return seam;
        if (shifted / 2.2 - plank < 0.03)
            return seam;
        return tones[std::size_t(hash2(board, plank, seed + 1) * double(tones.size())) % tones.size()];
    });
}

std::vector<QRect> window(Pix& p, const QRect& frame, int cols, int rows, int border, int bar, const QColor& frameLight,
                          const QColor& frameDark, const QColor& sill)
{
    p.rect(frame.adjusted(-1, -1, 1, 1), frameDark);
    p.rect(frame, frameLight);
    const QRect inner = frame.adjusted(border, border, -border, -border);
    // Whole pixels only: an inner width of 50 with three columns and bars of 2 gives panes of 15,
    // and the spare pixel stays as frame on the right. cols and rows must be at least 1.
    const int pw = (inner.width() - (cols - 1) * bar) / cols, ph = (inner.height() - (rows - 1) * bar) / rows;
    std::vector<QRect> panes;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QRect pane(inner.x() + c * (pw + bar), inner.y() + r * (ph + bar), pw, ph);
            p.rect(pane, QColor(16, 18, 22));
            // A glass value of 1 makes compose replace the dark pane colour entirely with the view
            // outside.
            Pix::setMap(p.glass, pane, 1.0);
            // The frame's inner edge casts a one-pixel shadow line.
            p.rect(pane.left(), pane.top() - 1, pane.width(), 1, frameDark);
            panes.push_back(pane);
        }
    p.rect(frame.left() - 3, frame.bottom() + 1, frame.width() + 6, 2, sill);
    p.rect(frame.left() - 3, frame.bottom() + 3, frame.width() + 6, 1, frameDark);
    return panes;
}

void logEnd(Pix& p, int cx, int cy, int r, const QColor& bark, const QColor& wood, const QColor& ring)
{
    p.ellipse(QRect(cx - r, cy - r, 2 * r + 1, 2 * r + 1), bark);
    if (r >= 2)
        p.ellipse(QRect(cx - r + 1, cy - r + 1, 2 * r - 1, 2 * r - 1), wood);
    // Small ends have no room for a growth ring, so it is drawn from radius 4 up. The block ends
    // the painter before px writes to the same image directly.
    if (r >= 4) {
        QPainter q(&p.img);
        q.setPen(ring);
        q.setBrush(Qt::NoBrush);
        q.drawEllipse(QRect(cx - r / 2, cy - r / 2, r, r));
    }
    p.px(cx, cy, ring);
}

// Paints in layers: dark opening, logs, woven body, rim, handles. The body hides whatever hangs
// below the rim, so the logs must come first. One generator serves all of them, so an added draw
// changes the logs that follow.
void logBasket(Pix& p, const QRect& r, const QColor& light, const QColor& mid, const QColor& dark, std::uint32_t seed)
{
    // Logs first, then the basket in front of their lower halves.
    const int rim = r.top() + r.height() * 48 / 100;
    const int lr = std::clamp(r.width() / 9, 3, 5);
    const QColor bark = pal("#3e2a1a"), wood = pal("#c9a26a"), ring = pal("#9a7444");
    Rng rng(seed);
    p.rect(r.left() + 1, rim - 2, r.width() - 2, 3, pal("#1e140c"));
    // With a width of 45, lr is 5 and a log takes 11 pixels, so 43 / 11 gives 3 in the lowest row,
    // then 2, then 1. Rows rise by 2 * lr - 1, two pixels less than a log's height, so they
    // overlap.
    const int first = std::max(2, (r.width() - 2) / (2 * lr + 1));
    for (int row = 0; row < 3; ++row) {
        const int n = std::max(1, first - row);
        const int y = rim + 1 - row * (2 * lr - 1);
        const int span = n * (2 * lr + 1);
        const int x0 = r.left() + (r.width() - span) / 2 + lr;
        for (int i = 0; i < n; ++i)
            logEnd(p, x0 + i * (2 * lr + 1) + rng.below(2), y + rng.below(2), lr, bark, rng.chance(0.2) ? pal("#e6dfd0") : wood, ring);
    }
    // The basket tapers a little towards its foot.
    const QRect body(r.left(), rim + 1, r.width(), r.bottom() - rim);
    p.shade(body, [&](int x, int y) {
        const int u = x - body.left(), v = y - body.top();
        // Integer division gives 0 in the upper half and 1 in the lower, so the taper is one pixel
        // on each side. The pixels it frees keep what was painted behind the basket.
        const int inset = v * 2 / std::max(1, body.height());
        if (u < inset || u > body.width() - 1 - inset)
            return QColor(p.img.pixel(x, y));
        if (u == inset || u == body.width() - 1 - inset || v == body.height() - 1)
            return dark;
        // Over-and-under weave, rounder at the sides.
        const bool over = (((u / 3) + (v / 2)) & 1) == 0;
        // Strands alternate in blocks 3 wide and 2 high. The second row of a block is one step
        // darker than the first: light then mid where a strand lies over, mid then dark where it
        // passes under.
        QColor c = v % 2 == 1 ? (over ? mid : dark) : (over ? light : mid);
        if ((u < 3 || u > body.width() - 4) && c == light)
            c = mid;
        return c;
    });
    p.rect(r.left() - 1, rim, r.width() + 2, 2, dark);
    p.rect(r.left(), rim, r.width(), 1, light);
    // Rope handles.
    for (int x : {r.left() + 1, r.right() - 3}) {
        p.rect(x, rim + 3, 3, 1, dark);
        p.rect(x, rim + 6, 3, 1, dark);
        // The upright sits on the outer side of each handle: the left column of the left one, the
        // right column of the right one.
        p.rect(x + (x < r.center().x() ? 0 : 2), rim + 3, 1, 4, dark);
    }
    Pix::mulMap(p.amb, QRect(r.left() - 2, r.bottom() + 1, r.width() + 5, 2), 0.55);
}

QImage pixelLog(int w, int h, const QColor& barkLight, const QColor& barkMid, const QColor& barkDark, const QColor& endWood,
                const QColor& endRing, std::uint32_t seed)
{
    // A round log lying on its side: a cut face on the left (an ellipse of rings inside a
    // rim of bark), bark along the rest, lit from above so it reads as a cylinder: a light
    // top edge, the bark's colour on the flank, dark underneath; furrows run along it.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const double ew = std::max(3.0, h * 0.55);           // width of the cut face
    const double ecx = ew / 2, ecy = h / 2.0;
    auto shadeRow = [&](int y) {
        const double v = (y + 0.5) / h;                   // 0 top ... 1 bottom
        // With h = 10, rows 0 and 1 are light and rows 8 and 9 are barkDark; the two steps between
        // them shade the flank.
        if (v < 0.2)
            return barkLight;
        if (v < 0.55)
            return barkMid;
        if (v < 0.8)
            return barkMid.darker(125);
        return barkDark;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The silhouette: rounded at the far end.
            const bool top = y == 0, bottom = y == h - 1;
            if ((top || bottom) && x > w - 3)
                continue;
            const double dx = (x + 0.5 - ecx) / (ew / 2), dy = (y + 0.5 - ecy) / (h / 2.0);
            const double e = dx * dx + dy * dy;
            QColor c;
            // Left of the ellipse's centre, points outside it belong to no part of the log and
            // stay transparent. Right of the centre they are bark, which is why the test also
            // looks at x.
            if (x + 0.5 < ecx && e > 1.0) {
                continue;   // outside the cut face's ellipse
            } else if (e <= 1.0) {
                // The cut face: bark rim, sapwood, a darker growth ring, the pith.
                const double r = std::sqrt(e);
                if (r > 0.78)
                    c = barkDark;
                else if (std::abs(r - 0.45) < 0.14)
                    c = endRing;
                else if (r < 0.16)
                    c = endRing.darker(115);
                else
                    c = endWood;
            } else {
                c = shadeRow(y);
                // Furrows along the bark, broken into lengths; a lighter ridge above each.
                const double n = hash2(x / 4, y, seed);
                if (y > 0 && y < h - 1 && n < 0.3)
                    c = barkDark;
                else if (y > 0 && y < h / 2 && n > 0.82)
                    c = barkLight;
                // A knot here and there.
                const int kx = int(hash2(0, 0, seed + 7) * (w - ew - 8) + ew + 4);
                if (std::abs(x - kx) <= 1 && y == h / 2)
                    c = x == kx ? barkDark : barkLight;
                // The far end darkens as it turns away.
                if (x >= w - 2)
                    c = c.darker(120);
            }
            img.setPixel(x, y, c.rgba());
        }
    return img.scaled(w * artScale, h * artScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Stamps one layer onto the view: pixels at least half opaque replace colour, cover and haze, the
// rest leave earlier layers visible. Distant layers must therefore be added first. Lamps are not
// touched, so a lamp set earlier still shines through a nearer layer.
void sceneryLayer(Outdoor& o, double haze, const std::function<void(QPainter&)>& paint)
{
    QImage layer(o.albedo.width(), o.albedo.height(), QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        // The painter must be finished before the pixels are read, hence the inner block.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        paint(p);
    }
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(row[x]) < 128)
                continue;
            o.albedo.at(x, y) = fromColor(row[x]);
            o.cover.at(x, y) = 1;
            o.haze.at(x, y) = haze;
        }
    }
}

void pine(QPainter& p, int x, int base, int h, const QColor& dark, const QColor& light, const QColor& snow)
{
    p.setPen(Qt::NoPen);
    p.setBrush(pal("#3a2a1e"));
    p.drawRect(x - 1, base - 3, 2, 3);
    // For h = 24 there are 4 tiers: the top one starts 24 above base and reaches 3 pixels to each
    // side, the lowest reaches 9. Each tier extends about 3 pixels past the start of the next, so
    // no gaps show. An invalid snow colour means a bare tree.
    const int tiers = std::max(2, h / 6);
    for (int t = 0; t < tiers; ++t) {
        const int top = base - h + t * (h - 3) / tiers;
        const int bottom = top + (h - 3) / tiers + 3;
        const int half = 1 + (t + 1) * h / (tiers * 3);
        p.setBrush(dark);
        p.drawPolygon(QPolygon({QPoint(x, top), QPoint(x + half, bottom), QPoint(x - half, bottom)}));
        p.setBrush(light);
        p.drawPolygon(QPolygon({QPoint(x, top), QPoint(x - half, bottom), QPoint(x - half / 3, bottom)}));
        if (snow.isValid()) {
            p.setBrush(snow);
            p.drawRect(x - half, bottom - 1, half + half / 2, 1);
            p.drawRect(x, top, 1, 2);
        }
    }
}

bool underArch(const QRect& box, std::optional<std::pair<double, double>> arch, int x, int y)
{
    if (!arch)
        return true;
    // The same curve the room view cuts the opening with, tested at the pixel centre.
    const double q = (x + 0.5 - box.left()) / box.width();
    const double v = (y + 0.5 - box.top()) / box.height();
    return v > arch->first * std::pow(std::abs(2 * q - 1), arch->second);
}

void fireboxInterior(Pix& p, const QRect& box, int top, std::optional<std::pair<double, double>> arch,
                     const std::vector<QColor>& brick, const QColor& soot, const QColor& ash)
{
    const int side = std::max(3, box.width() / 10), floorH = std::max(4, box.height() / 7);
    const QRect area(box.left(), top, box.width(), box.bottom() - top + 1);
    p.shade(area, [&](int x, int y) {
        if (!underArch(box, arch, x, y))
            return QColor(p.img.pixel(x, y));
        const int fromBottom = box.bottom() - y;
        const int dl = x - box.left(), dr = box.right() - x;
        // The floor narrows towards the back.
        const int inset = std::max(0, side - (floorH - fromBottom) * side / floorH);
        if (fromBottom < floorH && dl >= inset && dr >= inset)
            return hash2(x, y, 5) < 0.25 ? brick.front() : ash;
        const bool wall = dl < side || dr < side;
        QColor c;
        if (wall) {
            const int v = (y / 3) & 1;
            c = (v ? brick[0] : brick[std::min<std::size_t>(1, brick.size() - 1)]);
            if (y % 3 == 2)
                c = soot;
        } else {
            const int row = y / 3, shift = (row & 1) ? 3 : 0;
            if (y % 3 == 2 || (x + shift) % 6 == 5)
                c = soot;
            else
                // The back wall is firebrick a shade lighter than the sides, so that the
                // logs, dark with char once they burn, stand out against it as it glows.
                c = brick[std::size_t(hash2((x + shift) / 6, row, 9) * double(brick.size())) % brick.size()].lighter(140);
        }
        // Soot, thickest at the top and gone by the height of the logs.
        const double v = double(y - top) / std::max(1, box.bottom() - top);
        // Soot covers 85 % of the top row and 45 % at v = 0.2, and ends at v = 0.425.
        if (bayer4(x, y) < (0.85 - v * 2.0))
            c = soot;
        return c;
    });
    // The maps use the same arch test as the colours, so light and paint end on the same curve.
    // Ambient light is scaled from 0.55 at the top to about 0.9 at the floor, and multiplies what
    // is there, so a second call would darken it again.
    Pix::mapFn(p.amb, area, [&](int x, int y, double old) {
        if (!underArch(box, arch, x, y))
            return old;
        return old * (0.55 + 0.35 * double(y - top) / box.height());
    });
    Pix::mapFn(p.fire, area, [&](int x, int y, double old) { return underArch(box, arch, x, y) ? 2.2 : old; });
    Pix::mapFn(p.win, area, [&](int x, int y, double old) { return underArch(box, arch, x, y) ? old * 0.3 : old; });
}

// The mask is read in room coordinates and must cover the box, while the result starts at the
// box's corner. Any grey above 0 counts as set; there are no half-transparent pixels.
QImage grateFrom(const Pix& p, const QRect& box, const QImage& mask)
{
    QImage out(box.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            if (qGray(mask.pixel(box.left() + x, box.top() + y)) > 0)
                out.setPixel(x, y, p.img.pixel(box.left() + x, box.top() + y) | 0xff000000u);
    return out;
}

void logPile(Pix& p, const QRect& r, std::uint32_t seed)
{
    const int lr = std::clamp(r.height() / 7, 3, 5);
    const QColor bark = pal("#3e2a1a"), ring = pal("#9a7444");
    Rng rng(seed);
    // For a 40 x 28 rectangle lr is 4 and the lowest row has 4 logs, then 3, 2 and 1. Each row
    // moves right by lr, so its logs rest in the hollows of the row below.
    const int first = std::max(2, r.width() / (2 * lr + 1));
    for (int row = 0; row < 4; ++row) {
        const int n = first - row;
        if (n <= 0)
            break;
        const int y = r.bottom() - lr - row * (2 * lr - 1);
        const int x0 = r.left() + lr + row * lr + (r.width() - first * (2 * lr + 1)) / 2;
        for (int i = 0; i < n; ++i)
            logEnd(p, x0 + i * (2 * lr + 1), y + rng.below(2), lr, bark, rng.chance(0.25) ? pal("#e6dfd0") : pal("#c9a26a"), ring);
    }
    Pix::mulMap(p.amb, QRect(r.left() - 1, r.bottom() + 1, r.width() + 3, 2), 0.55);
}
