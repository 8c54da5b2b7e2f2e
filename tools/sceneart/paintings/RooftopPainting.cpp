// The rooftop scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/RooftopScene.h"

namespace sceneart {

void paintRooftop(Canvas& k, const LofiSpec&)
{
    k.gradient({0, 0, 1, 0.53}, 0, 0.52,
               {{0, c(52, 46, 110)}, {0.45, c(150, 86, 140)}, {0.8, c(250, 140, 110)}, {1, c(255, 200, 140)}});
    for (int i = 0; i < 16; ++i) {  // long clouds, lit from underneath by the low sun
        const double y = k.rnd.range(0.08, 0.42), x = k.rnd.unit(), rx = k.rnd.range(0.06, 0.2);
        const double warm = y / 0.42;
        for (int j = 0; j < 6; ++j) {
            const double ox = k.rnd.range(-0.6, 0.6) * rx, oy = k.rnd.range(-0.008, 0.004), r2 = rx * k.rnd.range(0.3, 0.6);
            k.ellipse(x + ox, y + oy, r2, 0.01, mix(c(110, 70, 130), c(200, 110, 130), warm));
        }
        for (int j = 0; j < 4; ++j) {
            const double ox = k.rnd.range(-0.5, 0.5) * rx, r2 = rx * k.rnd.range(0.2, 0.45);
            k.ellipse(x + ox, y + 0.007, r2, 0.004, mix(c(230, 130, 140), c(255, 200, 150), warm));
        }
    }
    k.glow(0.8, 0.47, 0.14, c(255, 220, 150), 0.9);
    k.ellipse(0.8, 0.49, 0.03, 0.053, c(255, 236, 190));
    // The far coast with its town, and the sea below the sunset.
    k.poly({{0, 0.47}, {0.12, 0.465}, {0.2, 0.48}, {0.35, 0.49}, {0.5, 0.5}, {0.6, 0.505}, {0.6, 0.52}, {0, 0.52}},
           c(90, 60, 100));
    for (int i = 0; i < 40; ++i) {
        const double x = k.rnd.range(0.02, 0.55), y = k.rnd.range(0.485, 0.51);
        k.rect(x, y, x + 0.0018, y + 0.003, c(255, 200, 140));
    }
    k.gradient({0, 0.505, 1, 0.14}, 0.5, 0.64, {{0, c(170, 110, 140)}, {1, c(60, 50, 90)}});
    for (int i = 0; i < 500; ++i) {
        const double x = k.rnd.unit(), y = k.rnd.range(0.51, 0.63);
        QColor w = c(230, 160, 170);
        w.setAlphaF(0.25);
        k.rect(x, y, x + k.rnd.range(0.005, 0.02), y + 0.0015, w);
    }
    // The sun's path on the water, where the glints sparkle.
    k.through(LofiMask::poly(RooftopScene::sea()), [](Canvas& o) {
        o.gradient({0, 0.49, 1, 0.15}, 0.5, 0.64, {{0, c(170, 110, 140)}, {1, c(60, 50, 90)}});
        QLinearGradient g(QPointF(0.585, 0), QPointF(1, 0));
        g.setColorAt(0, QColor(240, 160, 130, 0));
        g.setColorAt(0.5, QColor(250, 170, 130, 190));
        g.setColorAt(1, QColor(220, 130, 120, 110));
        o.p.fillRect(QRectF(0, 0.49, 1, 0.15), g);
        o.water({0, 0.5, 1, 0.15}, QColor(0, 0, 0, 0), c(255, 220, 160));
    });
    // The roof: the parapet's cap, its wall, a tiled floor warm in the last light.
    k.rect(0, 0.6, 1, 0.63, c(110, 80, 86));
    k.rect(0, 0.6, 1, 0.607, c(200, 140, 120));
    k.gradient({0, 0.63, 1, 0.37}, 0.63, 1, {{0, c(120, 88, 96)}, {1, c(46, 34, 48)}});
    for (int i = 1; i < 10; ++i) {  // tile joints towards a point on the horizon
        const double y = 0.63 + 0.37 * std::pow(i / 10.0, 1.6);
        k.rect(0, y, 1, y + 0.0015, c(70, 50, 62));
    }
    for (int i = -12; i <= 12; ++i)
        wire(k, {{float(0.5 + i * 0.02), 0.63f}, {float(0.5 + i * 0.12), 1.0f}}, 2, c(70, 50, 62));
    QColor warm = c(255, 170, 120);
    warm.setAlphaF(0.18);
    k.ellipse(0.75, 0.66, 0.3, 0.05, warm);
    // Pots of plants along the parapet, a bench, a water tank on its stand.
    for (const auto& pot : {QPointF(0.06, 0.66), QPointF(0.14, 0.67), QPointF(0.9, 0.76)}) {
        const double leaves = pot.x() > 0.5 ? 0.05 : 0.09;  // kept below the lit sea
        k.poly({{float(pot.x() - 0.025), float(pot.y() - 0.05)}, {float(pot.x() + 0.025), float(pot.y() - 0.05)},
                {float(pot.x() + 0.018), float(pot.y())}, {float(pot.x() - 0.018), float(pot.y())}},
               c(150, 80, 60));
        for (int i = 0; i < 30; ++i)
            k.ellipse(pot.x() + k.rnd.range(-0.035, 0.035), pot.y() - 0.05 - k.rnd.range(0, leaves), 0.01, 0.018,
                      mix(c(40, 60, 50), c(110, 120, 70), k.rnd.unit()));
    }
    k.rect(0.3, 0.74, 0.52, 0.76, c(90, 60, 50));
    k.rect(0.3, 0.72, 0.52, 0.735, c(110, 72, 58));
    k.rect(0.31, 0.76, 0.318, 0.82, c(50, 36, 40));
    k.rect(0.502, 0.76, 0.51, 0.82, c(50, 36, 40));
    // The poles the strings are tied to: on the parapet for the far string, standing
    // on the terrace for the two nearer ones, thicker and longer nearer us.
    for (std::size_t i = 0; i < rooftopLights().posts.size(); ++i)
        for (const Vec2& top : rooftopLights().posts[i]) {
            const double foot = i == 0 ? 0.6 : i == 1 ? 0.7 : 0.86, half = (0.0006 + 0.0005 * i);
            k.rect(top.x - half, top.y - 0.004, top.x + half, foot, c(46, 32, 38));
            k.rect(top.x - half, top.y - 0.004, top.x - half * 0.3, foot, c(96, 66, 70));
            k.ellipse(top.x, foot, half * 3, half * 2, c(30, 22, 28));
        }
    for (const auto& wire : rooftopLights().strings)
        k.polyline(wire, c(40, 28, 34), 3);
    k.bulbs(LofiData::bulbs(), c(255, 210, 140), 1.3);
    // Near us, below the lights: a rug with a low table, cushions and a lantern, a
    // potted palm on the left and crates of herbs on the right.
    k.glow(0.43, 0.93, 0.2, c(255, 180, 110), 0.35);
    k.poly({{0.2, 0.885}, {0.64, 0.885}, {0.73, 1.0}, {0.11, 1.0}}, c(150, 70, 60));
    k.poly({{0.225, 0.895}, {0.615, 0.895}, {0.695, 0.99}, {0.135, 0.99}}, c(176, 96, 72));
    for (int i = 0; i < 4; ++i) {  // the rug's pattern bands
        const float y = 0.91f + i * 0.022f, grow = (y - 0.885f) * 0.8f;
        k.poly({{0.24f - grow, y}, {0.6f + grow, y}, {0.6f + grow, y + 0.005f}, {0.24f - grow, y + 0.005f}}, c(214, 160, 96));
    }
    k.rect(0.32, 0.9, 0.54, 0.925, c(92, 58, 44));  // the low table
    k.rect(0.32, 0.9, 0.54, 0.905, c(140, 94, 66));
    k.rect(0.33, 0.925, 0.342, 0.965, c(70, 44, 34));
    k.rect(0.518, 0.925, 0.53, 0.965, c(70, 44, 34));
    k.ellipse(0.27, 0.955, 0.045, 0.03, c(90, 110, 130));  // cushions
    k.ellipse(0.27, 0.948, 0.04, 0.022, c(120, 140, 160));
    k.ellipse(0.6, 0.955, 0.045, 0.03, c(180, 150, 80));
    k.ellipse(0.6, 0.948, 0.04, 0.022, c(214, 182, 104));
    k.glow(0.43, 0.875, 0.05, c(255, 210, 140), 0.7);  // the lantern on the table
    k.rect(0.42, 0.86, 0.44, 0.9, c(60, 40, 36));
    k.rect(0.423, 0.866, 0.437, 0.895, c(255, 214, 150));
    k.rect(0.418, 0.856, 0.442, 0.862, c(60, 40, 36));
    k.rect(0.47, 0.885, 0.48, 0.9, c(236, 230, 220));  // two cups
    k.rect(0.365, 0.887, 0.375, 0.9, c(236, 230, 220));
    // The palm in its pot at the left.
    k.poly({{0.03, 0.88}, {0.11, 0.88}, {0.1, 1.0}, {0.04, 1.0}}, c(160, 86, 62));
    k.rect(0.028, 0.875, 0.112, 0.89, c(184, 104, 76));
    for (int i = 0; i < 9; ++i) {
        const double a = -2.6 + i * 0.26, len = 0.09 + 0.03 * std::sin(i * 1.7);
        const float bx = 0.07f, by = 0.875f;
        const float tx = float(bx + std::cos(a) * len), ty = float(by + std::sin(a) * len * 16 / 9 * 0.8);
        wire(k, {{bx, by}, {float((bx + tx) / 2), float(std::min(by, ty) - 0.02)}, {tx, ty}}, 5, mix(c(40, 70, 50), c(90, 130, 70), i / 8.0));
    }
    // Crates of herbs at the right.
    k.rect(0.83, 0.9, 0.99, 1.0, c(120, 84, 60));
    k.rect(0.84, 0.84, 0.97, 0.9, c(140, 98, 70));
    for (const double y : {0.86, 0.88, 0.92, 0.95, 0.98})
        k.rect(0.83, y, 0.99, y + 0.003, c(92, 62, 46));
    for (int i = 0; i < 40; ++i)
        k.ellipse(0.85 + k.rnd.unit() * 0.11, 0.835 - k.rnd.unit() * 0.03, 0.008, 0.014, mix(c(50, 90, 60), c(120, 160, 90), k.rnd.unit()));
}

} // namespace sceneart
