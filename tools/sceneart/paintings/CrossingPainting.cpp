// The crossing scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/CrossingScene.h"

namespace sceneart {

void paintCrossing(Canvas& k, const LofiSpec&)
{
    // A summer sky over the sea, the sun low over the water where the glints gather.
    k.gradient({0, 0, 1, 0.53}, 0, 0.52, {{0, c(58, 126, 212)}, {0.6, c(140, 190, 232)}, {1, c(252, 228, 196)}});
    k.glow(0.33, 0.455, 0.22 * 16 / 9, c(255, 215, 150), 0.55);
    k.ellipse(0.33, 0.455, 0.025, 0.045, c(255, 248, 225));
    // Towering clouds, lit on top and shaded below.
    const double clouds[][4] = {{0.72, 0.2, 0.13, 0.1}, {0.9, 0.28, 0.09, 0.07}, {0.1, 0.16, 0.1, 0.07}, {0.5, 0.33, 0.07, 0.03}};
    for (const auto& cl : clouds)
        for (int i = 0; i < 70; ++i) {
            const double a = k.rnd.range(3.3, 6.1), r = std::sqrt(k.rnd.unit());
            const double x = cl[0] + cl[2] * r * std::cos(a), y = cl[1] + cl[3] * 1.6 * r * std::sin(a) * 0.8;
            const double lit = std::clamp((cl[1] - y) / (cl[3] * 1.3) + 0.3 + k.rnd.range(-0.1, 0.1), 0.0, 1.0);
            const double rr = k.rnd.range(0.35, 0.6) * cl[2] * 0.4;
            k.ellipse(x, y, rr, rr * 16 / 9, mix(c(196, 206, 230), c(255, 252, 246), lit));
        }
    // Headlands either side of the bay, blue with distance.
    k.poly({{0, 0.5}, {0.08, 0.47}, {0.18, 0.48}, {0.3, 0.52}, {0.3, 0.6}, {0, 0.6}}, c(96, 150, 160));
    k.rect(0, 0.515, 1, 0.62, c(92, 150, 150));  // the far shore's haze behind the sea
    // The sea runs on past where the glints gather, out behind the right headland.
    k.through(LofiMask::union_({LofiMask::poly(CrossingScene::sea()),
                                LofiMask::poly({{0.7f, 0.52f}, {1, 0.52f}, {1, 0.545f}, {0.7f, 0.57f}})}),
              [](Canvas& o) {
        o.gradient({0, 0.5, 1, 0.12}, 0.52, 0.6, {{0, c(120, 170, 210)}, {1, c(40, 110, 170)}});
        for (int i = 0; i < 700; ++i) {  // glitter thickest under the sun
            const double x = std::clamp(0.33 + o.rnd.range(-1, 1) * o.rnd.range(0, 0.45), 0.0, 1.0);
            const double y = o.rnd.range(0.515, 0.6), len = o.rnd.range(0.003, 0.012) * (1 + 10 * (y - 0.52));
            QColor gl = c(255, 245, 215);
            gl.setAlphaF(o.rnd.range(0.2, 0.6) * (1 - std::min(1.0, std::abs(x - 0.33) * 2)));
            o.rect(x - len / 2, y, x + len / 2, y + 0.0016, gl);
        }
    });
    // The right headland comes down to the water in a slope and a pale beach.
    k.poly({{0.785, 0.56}, {0.79, 0.53}, {0.82, 0.508}, {0.86, 0.49}, {0.93, 0.487}, {1, 0.497}, {1, 0.56}},
           c(104, 156, 166));
    k.poly({{0.785, 0.56}, {0.79, 0.545}, {0.86, 0.538}, {1, 0.54}, {1, 0.556}, {0.785, 0.562}}, c(214, 204, 170));
    // The grass: lighter far away, deep and blade-textured close by.
    k.gradientShape({QPointF(0, 0.585), QPointF(0.3, 0.585), QPointF(0.45, 0.6), QPointF(0.62, 0.6), QPointF(0.78, 0.56),
                     QPointF(1, 0.55), QPointF(1, 1), QPointF(0, 1)},
                    0.55, 1, {{0, c(140, 186, 96)}, {1, c(70, 128, 56)}});
    // The two meadows the dragonflies keep to, a lighter green with flowers.
    // The two meadows the dragonflies keep to: lighter, longer grass in soft drifts
    // with no edge, thinning out into the field around them.
    const auto meadowWeight = [](double x, double y) {
        const bool left = x < 0.5;
        const double cx = left ? 0.155 : 0.825, cy = left ? 0.77 : 0.75, rx = left ? 0.15 : 0.165, ry = 0.17;
        const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
        return std::clamp(1.3 - d, 0.0, 1.0);
    };
    for (int i = 0; i < 5000; ++i) {
        const bool left = i % 2 == 0;
        const double x = left ? k.rnd.range(0, 0.32) : k.rnd.range(0.64, 1), y = k.rnd.range(0.58, 0.97);
        if (k.rnd.unit() > meadowWeight(x, y))
            continue;
        QColor blade = mix(c(150, 200, 100), c(196, 228, 124), k.rnd.unit());
        blade.setAlphaF(0.45);
        const double len = 0.006 + 0.03 * (y - 0.58);
        k.rect(x, y - len, x + 0.0009 + 0.0012 * (y - 0.58), y, blade);
    }
    for (int i = 0; i < 5000; ++i) {
        const double x = k.rnd.unit(), y = k.rnd.range(0.6, 1);
        const double len = 0.004 + 0.02 * (y - 0.6);
        QColor b = k.rnd.unit() < 0.5 ? c(60, 110, 44) : c(170, 210, 110);
        b.setAlphaF(0.35);
        k.rect(x, y - len, x + 0.0009 + 0.001 * (y - 0.6), y, b);
    }
    for (int i = 0; i < 1100; ++i) {
        const bool left = i % 2 == 0;
        const double x = left ? k.rnd.range(0, 0.32) : k.rnd.range(0.64, 1);
        const double y = left ? k.rnd.range(0.6, 0.96) : k.rnd.range(0.58, 0.94);
        if (k.rnd.unit() > meadowWeight(x, y))
            continue;
        const double sz = 0.0012 + 0.003 * (y - 0.6);
        QColor stem = c(90, 140, 60);
        k.rect(x - 0.0004, y, x + 0.0004, y + sz * 3, stem);
        k.ellipse(x, y, sz, sz * 16 / 9, i % 3 ? c(250, 240, 180) : i % 5 ? c(240, 160, 200) : c(255, 255, 250));
    }
    // The road to the crossing, its edges and the track across it on its ballast.
    k.gradientShape({QPointF(0.3, 1), QPointF(0.55, 1), QPointF(0.42, 0.64), QPointF(0.36, 0.64)}, 0.64, 1,
                    {{0, c(170, 162, 150)}, {1, c(120, 112, 104)}});
    k.poly({{0.31, 1}, {0.318, 1}, {0.3615, 0.64}, {0.3605, 0.64}}, c(235, 235, 225));
    k.poly({{0.532, 1}, {0.54, 1}, {0.4195, 0.64}, {0.4185, 0.64}}, c(235, 235, 225));
    k.rect(0, 0.62, 1, 0.66, c(126, 112, 100));
    for (double x = 0.003; x < 1; x += 0.012)  // sleepers
        k.rect(x, 0.627, x + 0.005, 0.652, c(88, 70, 58));
    k.rect(0, 0.63, 1, 0.635, c(210, 210, 214));
    k.rect(0, 0.635, 1, 0.637, c(110, 104, 104));
    k.rect(0, 0.645, 1, 0.65, c(210, 210, 214));
    k.rect(0, 0.65, 1, 0.652, c(110, 104, 104));
    // A white house with a red roof on the left headland, a small lighthouse on the
    // right one.
    k.rect(0.11, 0.468, 0.14, 0.49, c(236, 232, 220));
    k.poly({{0.105, 0.47}, {0.125, 0.455}, {0.145, 0.47}}, c(196, 80, 64));
    k.rect(0.118, 0.475, 0.123, 0.483, c(80, 110, 140));
    k.rect(0.905, 0.45, 0.912, 0.49, c(240, 240, 236));
    k.rect(0.905, 0.462, 0.912, 0.468, c(200, 60, 56));
    k.rect(0.904, 0.444, 0.913, 0.45, c(60, 60, 66));
    // A post-and-rail fence along the near side of the line, open for the road.
    for (const auto& run : {std::pair<double, double>{0.0, 0.352}, std::pair<double, double>{0.428, 1.0}}) {
        for (double x = run.first + 0.01; x < run.second; x += 0.035)
            k.rect(x, 0.662, x + 0.004, 0.69, c(120, 96, 76));
        k.rect(run.first, 0.668, run.second, 0.671, c(150, 124, 98));
        k.rect(run.first, 0.679, run.second, 0.682, c(150, 124, 98));
    }
    // Telegraph poles along the line and their wires.
    for (double x : {0.82, 0.9, 0.97}) {
        const double top = 0.42 - (x - 0.82) * 0.8, foot = 0.625;
        k.rect(x - 0.0018, top, x + 0.0018, foot, c(90, 70, 58));
        k.rect(x - 0.012, top + 0.01, x + 0.012, top + 0.015, c(90, 70, 58));
    }
    wire(k, {{0.808, 0.432}, {0.888, 0.368}, {0.958, 0.312}, {1, 0.28}}, 1.5, c(70, 60, 60));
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
}

} // namespace sceneart
