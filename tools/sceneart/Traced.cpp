#include "Traced.h"

#include "scenes/StudyScene.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

// ------------------------------------------------------------------ the art grid

bool ArtGrid::at(int x, int y) const
{
    return x >= 0 && y >= 0 && x < width && y < height && cells_[y * width + x];
}

void ArtGrid::set(int x, int y, bool on)
{
    if (x >= 0 && y >= 0 && x < width && y < height)
        cells_[y * width + x] = on;
}

void ArtGrid::rect(int x0, int y0, int x1, int y1, bool on)
{
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
            cells_[y * width + x] = on;
}

void ArtGrid::polygon(const std::vector<QPointF>& points, bool on)
{
    const std::size_t n = points.size();
    for (int y = 0; y < height; ++y) {
        const double py = y + 0.5;
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            int winding = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const QPointF& a = points[i];
                const QPointF& b = points[(i + 1) % n];
                const double side = (b.x() - a.x()) * (py - a.y()) - (px - a.x()) * (b.y() - a.y());
                if (a.y() <= py && b.y() > py && side > 0)
                    ++winding;
                else if (a.y() > py && b.y() <= py && side < 0)
                    --winding;
            }
            if (winding != 0)
                cells_[y * width + x] = on;
        }
    }
}

void ArtGrid::ellipse(double cx, double cy, double rx, double ry, bool on)
{
    if (rx <= 0 || ry <= 0)
        return;
    for (int y = std::max(0, int(cy - ry) - 1); y <= std::min(height - 1, int(cy + ry) + 1); ++y)
        for (int x = std::max(0, int(cx - rx) - 1); x <= std::min(width - 1, int(cx + rx) + 1); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1)
                cells_[y * width + x] = on;
        }
}

void ArtGrid::line(int x0, int y0, int x1, int y1, bool on)
{
    // Steps along the longer axis; every pixel touches the one before by an edge or corner.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const double k = steps ? double(i) / steps : 0;
        set(int(std::lround(x0 + (x1 - x0) * k)), int(std::lround(y0 + (y1 - y0) * k)), on);
    }
}

void ArtGrid::paint(const ArtGrid& other, bool on)
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (other.cells_[i])
            cells_[i] = on;
}

void ArtGrid::keepOnly(const ArtGrid& other)
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (!other.cells_[i])
            cells_[i] = 0;
}

std::vector<std::uint16_t> ArtGrid::runs() const
{
    std::vector<std::uint16_t> out;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            while (x < width && !at(x, y))
                ++x;
            if (x == width)
                break;
            const int start = x;
            while (x < width && at(x, y))
                ++x;
            out.insert(out.end(), {std::uint16_t(start), std::uint16_t(y), std::uint16_t(x)});
        }
    }
    return out;
}

int ArtGrid::runCount() const
{
    return int(runs().size() / 3);
}

namespace {

int rowRuns(const ArtGrid& g, int y)
{
    int n = 0;
    for (int x = 0; x < ArtGrid::width; ++x)
        if (g.at(x, y) && !g.at(x - 1, y))
            ++n;
    return n;
}

// One step of a fitted shape: a row segment [x0, x1) of row y.
struct Step {
    int x0, x1, y;
};

// Grows a shape step by step, clearing its pixels from the area (or setting them, when
// `into` is true) and adding them to the part, until the area holds `target` runs. The
// designs give every region the table's exact number of runs this way: one feature of
// each (a cord, a cane, a wisp of steam) is as long as it needs to be.
void fit(ArtGrid& area, ArtGrid& part, int target, const std::vector<Step>& steps, bool into, const char* name)
{
    int count = area.runCount();
    for (const Step& s : steps) {
        if (count >= target)
            break;
        const int before = rowRuns(area, s.y);
        for (int x = s.x0; x < s.x1; ++x) {
            area.set(x, s.y, into);
            part.set(x, s.y, true);
        }
        count += rowRuns(area, s.y) - before;
    }
    if (count != target)
        std::fprintf(stderr, "sceneart: %s holds %d runs, not %d\n", name, count, target);
}

std::vector<Step> column(int x0, int x1, int yFrom, int yTo)
{
    std::vector<Step> out;
    for (int y = yFrom; yFrom <= yTo ? y <= yTo : y >= yTo; y += yFrom <= yTo ? 1 : -1)
        out.push_back({x0, x1, y});
    return out;
}

ArtGrid rectGrid(int x0, int y0, int x1, int y1)
{
    ArtGrid g;
    g.rect(x0, y0, x1, y1);
    return g;
}

ArtGrid minus(ArtGrid a, const ArtGrid& b)
{
    a.paint(b, false);
    return a;
}

// ------------------------------------------------------------------ apartment

// Six panes right of the fireplace, in a bay that stands forward of the back wall, its foot
// below the picture: three transom lights, two sash windows that end at their sills and a
// glass door that runs down out of the picture. The bay's wall comes down under the sills
// where the room's floor would otherwise show. A cup stands on the left sill and a blind's
// pull cord hangs in the door.
TracedRegion apartmentGlass()
{
    TracedRegion r{"apartmentGlass", {}, {}, {}};
    ArtGrid& g = r.area;
    g.rect(196, 0, 222, 29);
    g.rect(226, 0, 264, 29);
    g.rect(270, 0, 320, 29);
    g.rect(196, 34, 222, 126);
    g.rect(226, 34, 264, 140);
    g.rect(270, 34, 320, 180);

    ArtGrid wall = rectGrid(186, 0, 320, 180);
    r.behind.push_back({minus(wall, g), QColor(82, 54, 50)});
    ArtGrid side = rectGrid(186, 0, 190, 180);  // the bay's side, in shadow
    r.behind.push_back({side, QColor(52, 34, 32)});
    ArtGrid frame;
    frame.rect(192, 0, 320, 33);
    frame.rect(192, 29, 226, 130);
    frame.rect(222, 29, 268, 144);
    frame.rect(266, 29, 320, 180);
    r.behind.push_back({minus(frame, g), QColor(62, 44, 40)});
    ArtGrid sills;
    sills.rect(188, 126, 226, 131);
    sills.rect(222, 140, 268, 145);
    r.behind.push_back({sills, QColor(120, 96, 84)});

    ArtGrid cup;
    cup.rect(204, 121, 211, 126);
    cup.rect(211, 122, 213, 124);
    g.paint(cup, false);
    r.front.push_back({cup, QColor(232, 224, 212)});

    ArtGrid cord;
    fit(g, cord, 476, column(279, 280, 34, 179), false, "apartmentGlass");
    r.front.push_back({cord, QColor(200, 190, 170)});
    return r;
}

// ------------------------------------------------------------------ laundromat

// The shop window in perspective: four panes under one slanting head and sill line, the
// lower edge of the three near panes hidden by the folding counter inside. The "open"
// sign's chain hangs in the widest pane.
TracedRegion laundromatGlass()
{
    TracedRegion r{"laundromatGlass", {}, {}, {}};
    ArtGrid& g = r.area;
    const int panes[][2] = {{206, 225}, {229, 251}, {256, 274}, {280, 320}};
    for (const auto& p : panes)
        for (int x = p[0]; x < p[1]; ++x) {
            const double cx = x + 0.5;
            const double top = 21.7 + (320 - cx) / 3.5, bottom = 168 - (320 - cx) / 3;
            for (int y = 0; y < ArtGrid::height; ++y)
                if (y + 0.5 >= top && y + 0.5 <= bottom)
                    g.set(x, y);
        }
    ArtGrid frame;
    frame.polygon({{200, 57}, {320, 17}, {320, 173}, {200, 136}});
    r.behind.push_back({minus(frame, g), QColor(70, 74, 86)});

    ArtGrid counter = rectGrid(196, 128, 277, 155);
    g.paint(counter, false);
    r.front.push_back({counter, QColor(176, 178, 184)});
    ArtGrid counterTop = rectGrid(196, 128, 277, 131);
    r.front.push_back({counterTop, QColor(214, 216, 220)});

    ArtGrid chain;
    fit(g, chain, 435, column(299, 300, 28, 160), false, "laundromatGlass");
    r.front.push_back({chain, QColor(150, 150, 158)});
    return r;
}

// ------------------------------------------------------------------ ramen

// The bar's two windows: noren hang over their tops (the glass shows only in the slits
// between the cloths), sake bottles stand on the sill bar of the left one, a red lantern
// hangs in the right one, the stools hide the lower left corner.
struct RamenDesign {
    ArtGrid glass, noren, bottles, lantern, frame;
};

const RamenDesign& ramenDesign()
{
    static const RamenDesign d = [] {
        RamenDesign r;
        ArtGrid& g = r.glass;
        g.rect(208, 46, 252, 90);
        g.rect(258, 46, 312, 158);
        g.rect(208, 99, 252, 111);
        g.rect(237, 111, 252, 144);
        r.frame = minus(rectGrid(200, 40, 320, 164), g);

        r.noren.rect(200, 46, 320, 62);
        r.noren.rect(209, 46, 211, 62, false);
        r.noren.rect(259, 46, 260, 62, false);
        r.noren.rect(285, 46, 286, 62, false);
        r.noren.keepOnly(g);
        g.paint(r.noren, false);

        // Bottles: x, width, top of the body, top of the neck.
        const int bottles[][4] = {{213, 5, 78, 72}, {221, 4, 81, 76}, {228, 5, 76, 69}, {236, 4, 80, 74}, {243, 5, 79, 73}};
        for (const auto& b : bottles) {
            r.bottles.rect(b[0], b[2], b[0] + b[1], 90);
            const int neck = b[0] + b[1] / 2;
            r.bottles.rect(neck, b[3], neck + 1 + (b[1] > 4), b[2]);
        }
        g.paint(r.bottles, false);

        r.lantern.ellipse(285.5, 76, 6.5, 8);
        r.lantern.rect(285, 62, 286, 69);
        g.paint(r.lantern, false);
        return r;
    }();
    return d;
}

TracedRegion ramenGlass()
{
    const RamenDesign& d = ramenDesign();
    TracedRegion r{"ramenGlass", d.glass, {}, {}};
    r.behind.push_back({d.frame, QColor(74, 46, 34)});
    r.front.push_back({d.noren, QColor(58, 68, 126)});
    r.front.push_back({d.bottles, QColor(70, 110, 80)});
    r.front.push_back({d.lantern, QColor(214, 60, 44)});
    ArtGrid cord;
    fit(r.area, cord, 340, column(270, 271, 62, 95), false, "ramenGlass");
    r.front.push_back({cord, QColor(60, 50, 40)});
    return r;
}

// The street beyond the right window and the lower left one, from the far kerb down; a
// bin stands on the pavement outside.
TracedRegion ramenStreet(const TracedRegion& glass)
{
    TracedRegion r{"ramenStreet", glass.area, {}, {}};
    ArtGrid street = rectGrid(237, 96, 320, 158);
    r.area.keepOnly(street);
    ArtGrid bin;
    bin.rect(284, 90, 296, 96);
    fit(r.area, bin, 115, column(284, 296, 96, 157), false, "ramenStreet");
    r.front.push_back({bin, QColor(54, 58, 66)});
    return r;
}

// ------------------------------------------------------------------ aurora

// The aurora's light in the sky of the cabin window: a far curtain high on the left and
// the main one folding across the sky, both hanging in rays from a bright lower hem, with
// a few wisps above; one ray of the main curtain is cut short by a fold as the sky needs.
TracedRegion auroraGlow()
{
    TracedRegion r{"auroraGlow", {}, {}, {}};
    ArtGrid& g = r.area;
    // How far a ray reaches up from the hem, 0...1, for column x.
    auto ray = [](double x, double ph) {
        const double v = 0.5 + 0.5 * std::sin(0.83 * x + ph) * std::sin(0.19 * x + 2 * ph);
        return v * v;
    };
    for (int x = 12; x < 166; ++x) {
        const double cx = x + 0.5;
        if (x < 118) {
            const double hem = 27 + 5 * std::sin(0.055 * cx + 0.4) + 2 * std::sin(0.17 * cx);
            const double top = hem - 8 - 12 * ray(cx, 0.3);
            for (int y = int(std::ceil(top)); y < int(hem); ++y)
                g.set(x, y);
        }
        if (x >= 40) {
            const double hem = 61 + 17 * std::sin(0.034 * (cx - 40) - 0.3) + 2 * std::sin(0.12 * cx);
            const double top = hem - 9 - 20 * ray(cx, 1.7);
            for (int y = int(std::ceil(top)); y < int(std::min(76.0, hem)); ++y)
                g.set(x, y);
        }
    }
    const int wisps[][3] = {{35, 6, 8}, {36, 6, 7}, {12, 7, 9}, {15, 7, 8}, {24, 8, 10}, {47, 9, 10},
                            {58, 9, 11}, {73, 10, 11}, {90, 12, 13}, {106, 14, 15}, {131, 18, 19}};
    for (const auto& w : wisps)
        for (int y = w[1]; y <= w[2]; ++y)
            g.set(w[0], y);
    // Only the sky inside the window frame.
    for (int x = 0; x < ArtGrid::width; ++x)
        for (int y = 0; y < ArtGrid::height; ++y)
            if (g.at(x, y) && (x < 12 || x >= 166 || y < 6 || y > 75 || y + 0.5 < 19 * (x + 0.5 - 12) / 154))
                g.set(x, y, false);
    ArtGrid fold;
    std::vector<Step> steps;
    for (int x : {97, 121, 146})
        for (const Step& s : column(x, x + 1, 75, 20))
            if (g.at(x, s.y))
                steps.push_back(s);
    fit(g, fold, 399, steps, false, "auroraGlow");
    return r;
}

// ------------------------------------------------------------------ greenhouse

// Inside the glasshouse: the roof's rafters run towards the far gable, purlins cross
// them, the walls are glazed to the floor between posts and transoms; bean canes stand
// in the beds along the front and pots on the staging.
TracedRegion greenhouseOutside()
{
    TracedRegion r{"greenhouseOutside", {}, {}, {}};
    ArtGrid& g = r.area;
    g.rect(0, 0, 320, 180);
    ArtGrid bars;
    // Rafters: [left, right) at row 0, meeting at the far gable's peak.
    const double vx = 160, vy = 96;
    const double rafters[][2] = {{42, 57}, {81, 94}, {103, 113}, {121, 129}, {136, 142}, {150, 154},
                                 {166, 170}, {178, 184}, {191, 199}, {207, 217}, {226, 239}, {263, 278}};
    for (int y = 0; y < 60; ++y) {
        const double k = y / vy;
        for (const auto& rf : rafters) {
            const double l = rf[0] + (vx - rf[0]) * k, rr = rf[1] + (vx - rf[1]) * k;
            for (int x = 0; x < ArtGrid::width; ++x)
                if (x + 0.5 >= l && x + 0.5 < rr)
                    bars.set(x, y);
        }
    }
    for (int y : {18, 36, 50})
        bars.rect(0, y, 320, y + 2);
    bars.rect(0, 58, 320, 62);  // the eaves
    // Wall posts and transoms.
    for (int x : {24, 62, 86, 128, 154, 186, 232, 274})
        bars.rect(x, 62, x + 3, 180);
    bars.rect(0, 104, 320, 106);
    bars.rect(0, 146, 236, 148);
    g.paint(bars, false);
    r.behind.push_back({bars, QColor(214, 220, 212)});

    // The beds and the floor along the foot of the walls. Right of the corner post the side
    // wall turns towards us, glazed down to a foot that runs out of the picture's bottom
    // corner; the floor ends along that foot.
    ArtGrid beds = rectGrid(0, 150, 320, 180);
    for (int x = 277; x < 320; ++x)
        beds.rect(x, 150, x + 1, 150 + int((x + 0.5 - 277) * 30 / 42), false);
    g.paint(beds, false);
    r.front.push_back({beds, QColor(74, 56, 42)});

    // Pots on the staging, each with a bush of leaves.
    ArtGrid plants;
    const double pots[][3] = {{8, 140, 7}, {178, 141, 6}, {200, 142, 8}, {222, 140, 6}, {300, 156, 9}};
    for (const auto& p : pots) {
        plants.rect(int(p[0] - p[2] / 2), int(p[1]), int(p[0] + p[2] / 2 + 1), int(p[1] + 9));
        for (int i = 0; i < 6; ++i) {
            const double a = i * 1.05 + p[0];
            plants.ellipse(p[0] + std::cos(a) * p[2] * 0.8, p[1] - 3 - (0.6 + 0.4 * std::sin(a * 1.7)) * p[2],
                           p[2] * 0.5, p[2] * 0.32);
        }
    }
    g.paint(plants, false);
    r.front.push_back({plants, QColor(52, 104, 56)});

    // Bean canes in the left-hand bed, from their tops down into the soil; the last
    // canes stand as tall as the glass needs.
    ArtGrid canes;
    for (int i = 0; i < 20; ++i) {
        const int x = 6 + i * 11 + (i % 3);
        canes.rect(x, 116 + (i * 37) % 22, x + 1, 156);
    }
    g.paint(canes, false);
    std::vector<Step> last;
    for (int x : {257, 310, 296, 245, 303, 264})
        for (int y = 179; y >= 64; --y)
            last.push_back({x, x + 1, y});
    fit(g, canes, 2318, last, false, "greenhouseOutside");
    r.front.push_back({canes, QColor(150, 120, 76)});
    return r;
}

// ------------------------------------------------------------------ diner

// The coffee-cup sign's tubes: three curls of steam, the cup with its rim and handle, the
// saucer, and a highlight down the cup as long as the sign needs.
TracedRegion dinerNeon()
{
    TracedRegion r{"dinerNeon", {}, {}, {}};
    ArtGrid& g = r.area;
    auto wisp = [&g](double x0, int y0, int y1, double amp, double ph) {
        int px = int(std::lround(x0)), py = y0;
        for (int y = y0; y <= y1; ++y) {
            const int x = int(std::lround(x0 + amp * std::sin((y - y0) * 0.34 + ph)));
            g.line(px, py, x, y);
            px = x;
            py = y;
        }
    };
    g.set(85, 25);
    g.rect(84, 26, 87, 27);
    g.rect(78, 26, 80, 27);
    wisp(79, 27, 41, 2.4, 0.6);
    wisp(86, 27, 39, 2.2, 2.6);
    // The rim: a flat ring; the sides; the foot; the handle.
    ArtGrid rim;
    rim.ellipse(79.5, 48, 17.5, 3.6);
    rim.ellipse(79.5, 48, 16.3, 2.4, false);
    g.paint(rim);
    g.line(63, 50, 68, 71);
    g.line(96, 50, 91, 71);
    g.line(68, 71, 91, 71);
    ArtGrid handle;
    handle.ellipse(97, 59, 6, 6.5);
    handle.ellipse(97, 59, 4.8, 5.3, false);
    handle.rect(0, 0, 96, 180, false);
    g.paint(handle);
    ArtGrid saucer;
    saucer.ellipse(79.5, 78.5, 22, 5);
    saucer.ellipse(79.5, 78.5, 20.6, 3.8, false);
    saucer.rect(0, 70, 320, 74, false);
    g.paint(saucer);
    wisp(72, 29, 42, 1.5, 1.4);
    // A highlight down the cup's left side.
    ArtGrid shine;
    fit(g, shine, 141, column(71, 72, 54, 69), true, "dinerNeon");
    return r;
}

} // namespace

const std::vector<TracedRegion>& tracedRegions()
{
    static const std::vector<TracedRegion> all = [] {
        std::vector<TracedRegion> v;
        v.push_back(apartmentGlass());
        v.push_back(laundromatGlass());
        v.push_back(ramenGlass());
        v.push_back(ramenStreet(v.back()));
        v.push_back(auroraGlow());
        v.push_back(greenhouseOutside());
        v.push_back(dinerNeon());
        return v;
    }();
    return all;
}

const TracedRegion& tracedRegion(const QString& name)
{
    static const TracedRegion none;
    for (const TracedRegion& r : tracedRegions())
        if (r.name == name)
            return r;
    return none;
}

// ------------------------------------------------------------------ lights

namespace {

float fourPlaces(double v)
{
    return float(std::round(v * 10000) / 10000);
}

// A string hung between posts: between two neighbouring posts it sags by `sag` in the
// middle (a parabola is close enough to a catenary this taut).
std::vector<Vec2> hung(const std::vector<Vec2>& posts, double sag, int perSpan)
{
    std::vector<Vec2> out;
    for (std::size_t i = 0; i + 1 < posts.size(); ++i)
        for (int k = (i == 0 ? 0 : 1); k <= perSpan; ++k) {
            const double t = double(k) / perSpan;
            const Vec2 a = posts[i], b = posts[i + 1];
            out.push_back({float(a.x + (b.x - a.x) * t), float(a.y + (b.y - a.y) * t + 4 * sag * t * (1 - t))});
        }
    return out;
}

double length(const std::vector<Vec2>& line)
{
    double sum = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        sum += std::hypot(line[i].x - line[i - 1].x, (line[i].y - line[i - 1].y) * 9 / 16);
    return sum;
}

// The point at distance d along the line (widths; heights counted at the picture's 16:9).
Vec2 along(const std::vector<Vec2>& line, double d)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double seg = std::hypot(line[i].x - line[i - 1].x, (line[i].y - line[i - 1].y) * 9 / 16);
        if (d <= seg || i + 1 == line.size()) {
            const double t = seg > 0 ? std::min(1.0, d / seg) : 0;
            return {float(line[i - 1].x + (line[i].x - line[i - 1].x) * t), float(line[i - 1].y + (line[i].y - line[i - 1].y) * t)};
        }
        d -= seg;
    }
    return line.back();
}

} // namespace

const RooftopLights& rooftopLights()
{
    static const RooftopLights lights = [] {
        RooftopLights r;
        // Three strings: the far one along the parapet posts, one across the middle of the
        // terrace and the near one sagging low over the table.
        r.posts = {{{0.0348f, 0.545f}, {0.15f, 0.534f}, {0.3796f, 0.5197f}, {0.6156f, 0.5194f}, {0.8f, 0.528f}, {0.9938f, 0.54f}},
                   {{0.0348f, 0.62f}, {0.36f, 0.6f}, {0.66f, 0.62f}, {0.9938f, 0.6f}},
                   {{0.31f, 0.7f}, {0.6f, 0.76f}, {0.9938f, 0.72f}}};
        r.strings.push_back(hung(r.posts[0], 0.032, 24));
        r.strings.push_back(hung(r.posts[1], 0.05, 30));
        r.strings.push_back(hung(r.posts[2], 0.075, 30));

        // The bulbs the layout was drawn against: the first three pairs along the far
        // string, then six more on it, and the three lowest on the near string last.
        const Vec3 head[] = {{0.3796f, 0.5197f, 0}, {0.3828f, 0.5213f, 0}, {0.6156f, 0.5194f, 0},
                             {0.6109f, 0.5278f, 0}, {0.15f, 0.534f, 0},     {0.1469f, 0.5361f, 0}};
        const Vec3 next[] = {{0.5563f, 0.5514f, 0}, {0.5766f, 0.55f, 0},    {0.1986f, 0.5583f, 0},
                             {0.3484f, 0.5556f, 0}, {0.3516f, 0.5556f, 0}, {0.4359f, 0.5556f, 0}};
        const Vec3 tail[] = {{0.7438f, 0.8306f, 0}, {0.7453f, 0.8347f, 0}, {0.6516f, 0.8361f, 0}};
        r.bulbs.assign(std::begin(head), std::end(head));
        r.bulbs.insert(r.bulbs.end(), std::begin(next), std::end(next));

        // 62 more hung at even steps along the three strings, every other one with a twin
        // just beside it: 93 in all.
        double total = 0;
        for (const auto& s : r.strings)
            total += length(s);
        const int places = 62;
        std::vector<Vec3> middle;
        for (int i = 0; i < places; ++i) {
            double d = total * i / (places - 1);
            std::size_t k = 0;
            while (k + 1 < r.strings.size() && d > length(r.strings[k])) {
                d -= length(r.strings[k]);
                ++k;
            }
            const Vec2 p = along(r.strings[k], d);
            const float y = std::min(0.8301f, std::max(0.5194f, p.y + 0.004f));
            middle.push_back({fourPlaces(p.x), fourPlaces(y), 0});
            if (i % 2 == 0) {
                const double dx = p.x > 0.5 ? -0.0031 : 0.0031;
                middle.push_back({fourPlaces(p.x + dx), fourPlaces(std::min(0.8301f, y + 0.0019f)), 0});
            }
        }
        std::stable_sort(middle.begin(), middle.end(), [](const Vec3& a, const Vec3& b) { return a.y < b.y; });
        r.bulbs.insert(r.bulbs.end(), middle.begin(), middle.end());
        r.bulbs.insert(r.bulbs.end(), std::begin(tail), std::end(tail));
        return r;
    }();
    return lights;
}

const StudyCity& studyCity()
{
    static const StudyCity city = [] {
        StudyCity c;
        c.blocks = {{0.4406f, 0.5f, 0.47f, 0.725f},   {0.472f, 0.43f, 0.503f, 0.725f}, {0.506f, 0.345f, 0.55f, 0.725f},
                    {0.553f, 0.47f, 0.598f, 0.725f},  {0.6f, 0.4f, 0.636f, 0.725f},    {0.64f, 0.52f, 0.69f, 0.725f},
                    {0.693f, 0.44f, 0.733f, 0.725f},  {0.737f, 0.49f, 0.749f, 0.725f}, {0.751f, 0.327f, 0.781f, 0.725f},
                    {0.785f, 0.48f, 0.83f, 0.725f},   {0.834f, 0.42f, 0.868f, 0.725f}, {0.871f, 0.357f, 0.8891f, 0.725f}};
        const Vec3 head[] = {{0.7672f, 0.3347f, 0}, {0.5148f, 0.3528f, 0}, {0.5414f, 0.3514f, 0},
                             {0.7594f, 0.3542f, 0}, {0.7708f, 0.3537f, 0}, {0.8875f, 0.3658f, 0}};
        c.lights.assign(std::begin(head), std::end(head));

        // The windows of every block on a grid; a fixed shuffle picks the lit ones. The
        // outermost windows of the two end blocks and one on the lowest floor are lit.
        std::vector<Vec3> grid;
        for (const ARect& b : c.blocks)
            for (double y = b.y0 + 0.018; y <= 0.7175; y += 0.0142)
                for (double x = b.x0 + 0.004; x <= b.x1 - 0.003; x += 0.0071)
                    grid.push_back({fourPlaces(x), fourPlaces(y), 0});
        std::uint32_t s = 0x9E3779B9u;
        for (std::size_t i = grid.size(); i > 1; --i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            std::swap(grid[i - 1], grid[s % i]);
        }
        // The street runs down from where the cars appear, between the lanes they drive in,
        // and widens towards the desk; its pavements lie either side.
        c.street = poly({{0.694f, 0.485f}, {0.722f, 0.485f}, {0.705f, 0.74f}, {0.49f, 0.74f}});
        c.road = poly({{0.7f, 0.485f}, {0.716f, 0.485f}, {0.652f, 0.74f}, {0.535f, 0.74f}});
        // A lit window shows where the glass shows the city: off the street, the mullions,
        // and the book and the laptop before the glass.
        const Polygon& glass = StudyScene::outside();
        const auto seen = [&](const Vec3& v) {
            for (const double dx : {-0.004, 0.0, 0.004})
                for (const double dy : {-0.006, 0.0, 0.006})
                    if (!inPoly(glass, float(v.x + dx), float(v.y + dy)) || inPoly(c.street, float(v.x + dx), float(v.y + dy)))
                        return false;
            return true;
        };
        std::vector<Vec3> lit = {{0.4406f, 0.6132f, 0}, {0.8891f, 0.5261f, 0}, {0.4548f, 0.7175f, 0}};
        for (const Vec3& v : grid) {
            if (lit.size() == 104)
                break;
            if (v.x > 0.4406f && v.x < 0.8891f && v.y > 0.3347f && v.y < 0.7175f && seen(v))
                lit.push_back(v);
        }
        std::stable_sort(lit.begin(), lit.end(), [](const Vec3& a, const Vec3& b) { return a.y < b.y; });
        c.lights.insert(c.lights.end(), lit.begin(), lit.end());
        return c;
    }();
    return city;
}

// ------------------------------------------------------------------ the source file

namespace {

QString number(float v)
{
    if (v == 0)
        return QStringLiteral("0");
    QString s = QString::asprintf("%.4f", double(v));
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s.contains(QLatin1Char('.')) ? s + QLatin1Char('f') : s;
}

void writePositions(QTextStream& out, const char* name, const std::vector<Vec3>& table)
{
    out << "\nconst std::vector<Vec3>& LofiData::" << name << "()\n{\n    static const std::vector<Vec3> table{\n";
    for (std::size_t i = 0; i < table.size(); i += 3) {
        out << "       ";
        for (std::size_t k = i; k < std::min(table.size(), i + 3); ++k)
            out << " {" << number(table[k].x) << ", " << number(table[k].y) << ", " << number(table[k].z) << "},";
        out << "\n";
    }
    out << "    };\n    return table;\n}\n";
}

void writeRuns(QTextStream& out, const QString& name, const std::vector<std::uint16_t>& runs)
{
    out << "\nconst std::vector<std::uint16_t>& LofiData::" << name
        << "()\n{\n    static const std::vector<std::uint16_t> table{\n";
    for (std::size_t i = 0; i < runs.size(); i += 18) {
        out << "       ";
        for (std::size_t k = i; k < std::min(runs.size(), i + 18); ++k)
            out << " " << runs[k] << ",";
        out << "\n";
    }
    out << "    };\n    return table;\n}\n";
}

} // namespace

QByteArray tracedSource()
{
    QString text;
    QTextStream out(&text);
    out << "// Written by tools/sceneart (sceneart tables src/lofi/LofiDataTraced.cpp) from the shapes it\n"
           "// paints: the rooftop's string lights, the study's lit city windows and the run outlines\n"
           "// of the pixel paintings' glass, street, glow and neon. Change the shapes there, not here.\n\n"
           "#include \"lofi/LofiData.h\"\n";
    writePositions(out, "bulbs", rooftopLights().bulbs);
    writePositions(out, "studyLights", studyCity().lights);
    for (const TracedRegion& r : tracedRegions())
        writeRuns(out, r.name, r.area.runs());
    out.flush();
    return text.toUtf8();
}
