// The veranda scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/VerandaScene.h"

namespace sceneart {

void paintVeranda(Canvas& k, const LofiSpec& s)
{
    // A warm autumn afternoon: the sun high on the right behind the maples.
    k.gradient({0, 0, 1, 0.6}, 0, 0.55, {{0, c(250, 214, 160)}, {1, c(236, 168, 112)}});
    k.glow(0.8, 0.16, 0.5, c(255, 240, 200), 0.7);
    // Far trees in the haze, then the garden's mossy ground and its bamboo fence.
    for (int i = 0; i < 220; ++i) {
        const double y = k.rnd.range(0.38, 0.5);
        k.ellipse(k.rnd.range(0, 1), y, k.rnd.range(0.015, 0.04), k.rnd.range(0.03, 0.06),
                  mix(mix(c(214, 140, 90), c(196, 150, 96), k.rnd.unit()), c(170, 110, 80), (y - 0.38) * 6));
    }
    k.gradient({0, 0.5, 1, 0.5}, 0.5, 1, {{0, c(150, 140, 80)}, {1, c(84, 92, 50)}});
    k.rect(0, 0.47, 1, 0.56, c(170, 150, 100));
    for (double x = 0; x < 1; x += 0.011) {  // the fence's canes
        k.rect(x, 0.465, x + 0.008, 0.56, mix(c(190, 170, 110), c(150, 128, 80), std::fmod(x * 37, 1.0)));
        k.rect(x, 0.465, x + 0.0025, 0.56, c(210, 192, 140));
    }
    k.rect(0, 0.49, 1, 0.497, c(110, 80, 50));
    k.rect(0, 0.53, 1, 0.537, c(110, 80, 50));
    for (int i = 0; i < 1800; ++i) {  // moss and fallen leaves on the ground
        const double x = k.rnd.unit(), y = k.rnd.range(0.56, 1);
        QColor m = k.rnd.unit() < 0.6 ? mix(c(110, 120, 60), c(170, 160, 90), k.rnd.unit())
                                     : mix(c(210, 80, 40), c(240, 160, 60), k.rnd.unit());
        m.setAlphaF(0.6);
        k.ellipse(x, y, 0.002 + 0.004 * (y - 0.5), 0.0025 + 0.005 * (y - 0.5), m);
    }
    // The maples: dark trunks, then crowns of red and orange lit at their edges by the sun.
    k.poly({{0.56, 0.56}, {0.585, 0.56}, {0.58, 0.3}, {0.62, 0.18}, {0.61, 0.17}, {0.57, 0.28}, {0.55, 0.2},
            {0.54, 0.21}, {0.565, 0.32}},
           c(70, 44, 36));
    k.poly({{0.93, 0.58}, {0.955, 0.58}, {0.95, 0.3}, {0.99, 0.2}, {0.98, 0.19}, {0.94, 0.28}, {0.92, 0.3}},
           c(70, 44, 36));
    const double crowns[][4] = {{0.58, 0.14, 0.17, 0.16}, {0.95, 0.12, 0.14, 0.16}, {0.42, 0.06, 0.1, 0.1},
                                {0.78, 0.03, 0.12, 0.08}};
    for (const auto& cr : crowns)
        for (int i = 0; i < 240; ++i) {
            const double a = k.rnd.unit() * 6.2832, r = std::sqrt(k.rnd.unit());
            const double x = cr[0] + cr[2] * r * std::cos(a), y = cr[1] + cr[3] * r * std::sin(a);
            const double sun = std::clamp(1 - std::hypot((x - 0.8) * 1.6, y - 0.16) * 2.2, 0.0, 1.0);
            const double lit = std::clamp(0.25 + 0.6 * r * (1 - (y - cr[1]) / cr[3]) * 0.6 + sun * 0.5 +
                                              k.rnd.range(-0.15, 0.15),
                                          0.0, 1.0);
            QColor col = mix(mix(c(150, 40, 30), c(200, 70, 30), k.rnd.unit()), c(250, 170, 70), lit);
            col.setAlphaF(0.92);
            k.ellipse(x, y, k.rnd.range(0.008, 0.02), k.rnd.range(0.014, 0.034), col);
        }
    // Stones round the pond and a stone lantern beside it.
    for (const Vec2& v : VerandaScene::pond()) {
        k.ellipse(v.x, v.y + 0.006, 0.016, 0.022, c(120, 116, 104));
        k.ellipse(v.x - 0.003, v.y, 0.012, 0.016, c(160, 154, 138));
    }
    k.rect(0.895, 0.6, 0.915, 0.7, c(140, 134, 120));
    k.poly({{0.875, 0.6}, {0.935, 0.6}, {0.92, 0.58}, {0.89, 0.58}}, c(120, 114, 100));
    k.rect(0.885, 0.54, 0.925, 0.58, c(150, 144, 128));
    k.rect(0.897, 0.55, 0.913, 0.57, c(255, 210, 140));
    k.poly({{0.87, 0.545}, {0.94, 0.545}, {0.905, 0.515}}, c(110, 104, 92));
    k.rect(0.88, 0.7, 0.93, 0.715, c(120, 114, 100));
    // The pond mirrors the sky and the maples.
    k.through(s.masks[0], [](Canvas& o) {
        o.gradient({0, 0.6, 1, 0.2}, 0.63, 0.76, {{0, c(200, 120, 80)}, {0.5, c(90, 90, 70)}, {1, c(40, 64, 60)}});
        for (int i = 0; i < 600; ++i) {
            const double x = o.rnd.range(0.67, 0.87), y = o.rnd.range(0.63, 0.76);
            QColor q = o.rnd.unit() < 0.5 ? c(250, 200, 140) : c(30, 50, 50);
            q.setAlphaF(o.rnd.range(0.15, 0.4));
            o.rect(x, y, x + o.rnd.range(0.004, 0.016), y + 0.0018, q);
        }
        for (int i = 0; i < 14; ++i)  // leaves floating on the water
            o.ellipse(o.rnd.range(0.68, 0.86), o.rnd.range(0.64, 0.75), 0.004, 0.005, c(220, 80, 40));
    });
    // The veranda: the eaves' beam overhead, a post, and boards going out to the edge.
    k.rect(0, 0, 1, 0.06, c(66, 44, 34));
    k.rect(0, 0.06, 1, 0.08, c(96, 66, 48));
    for (double x = 0.02; x < 1; x += 0.07)
        k.rect(x, 0, x + 0.012, 0.06, c(80, 54, 40));
    k.rect(0.01, 0.08, 0.045, 0.8, c(96, 66, 48));
    k.rect(0.01, 0.08, 0.016, 0.8, c(130, 94, 66));
    k.gradient({0, 0.78, 0.65, 0.22}, 0.78, 1, {{0, c(170, 120, 76)}, {1, c(120, 80, 50)}});
    for (int i = 0; i < 8; ++i) {
        const double y = 0.78 + 0.22 * std::pow(i / 8.0, 1.4);
        k.rect(0, y, 0.65, y + 0.002, c(100, 66, 40));
    }
    k.rect(0, 0.78, 0.65, 0.787, c(200, 150, 100));  // the sunlit edge
    k.rect(0.65, 0.78, 0.656, 1, c(90, 60, 38));
    // A cushion and a tray under the tea.
    k.poly({{0.15, 0.86}, {0.27, 0.86}, {0.285, 0.95}, {0.13, 0.95}}, c(150, 66, 56));  // the cushion
    k.poly({{0.155, 0.865}, {0.265, 0.865}, {0.275, 0.94}, {0.14, 0.94}}, c(176, 84, 66));
    k.rect(0.24, 0.825, 0.33, 0.84, c(70, 40, 30));
    k.rect(0.7248, 0.08, 0.7272, 0.135, c(60, 50, 40));  // the wind bell's cord
    k.ellipse(0.726, 0.165, 0.016, 0.032, c(140, 195, 215));  // the glass bell
    k.ellipse(0.722, 0.148, 0.004, 0.008, c(235, 250, 255));
    k.rect(0.7345, 0.19, 0.7365, 0.226, c(90, 80, 70));
    k.poly(VerandaScene::tail(), c(240, 240, 230));
    k.ellipse(0.284, 0.836, 0.03, 0.008, c(180, 170, 150));  // the tea on its saucer
    k.rect(0.268, 0.8, 0.3, 0.835, c(215, 205, 180));
    k.rect(0.3, 0.808, 0.306, 0.826, c(190, 180, 160));
}

} // namespace sceneart
