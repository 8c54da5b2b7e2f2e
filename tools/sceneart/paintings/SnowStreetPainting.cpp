// The snowstreet scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/SnowStreetScene.h"

namespace sceneart {

void paintSnowStreet(Canvas& k, const LofiSpec&)
{
    k.gradient({0, 0, 1, 0.9}, 0, 0.8, {{0, c(14, 18, 42)}, {0.7, c(48, 50, 92)}, {1, c(90, 80, 120)}});
    for (int i = 0; i < 120; ++i) {
        QColor st = c(220, 225, 245);
        st.setAlphaF(k.rnd.range(0.3, 0.9));
        k.ellipse(k.rnd.unit(), k.rnd.range(0, 0.35), 0.0008, 0.0014, st);
    }
    k.glow(0.86, 0.1, 0.1, c(200, 210, 255), 0.3);  // the moon behind thin cloud
    k.ellipse(0.86, 0.1, 0.014, 0.025, c(236, 238, 250));
    const QColor snow = c(228, 234, 246), snowShade = c(160, 170, 210);
    // A house: a wall in wooden boards, darker at its foot, a roof edge heaped with snow.
    const auto house = [&](double x0, double y0, double x1, double y1, double roofY0, double roofY1, QColor wall) {
        k.gradient({x0, y0, x1 - x0, y1 - y0}, y0, y1, {{0, wall.lighter(112)}, {1, wall.darker(140)}});
        for (double x = x0 + 0.006; x < x1; x += 0.012)
            k.rect(x, y0, x + 0.0012, y1, wall.darker(125));
        k.rect(x0, roofY1, x1, roofY1 + 0.012, wall.darker(220));  // the eave's shadow
        k.rect(x0 - 0.005, roofY0, x1 + 0.005, roofY1, snow);
        k.rect(x0 - 0.005, roofY1 - 0.004, x1 + 0.005, roofY1, snowShade);
        for (double x = x0; x < x1; x += 0.018) {  // the snow's soft lumps over the edge
            k.ellipse(x + 0.009, roofY0 + 0.002, 0.011, 0.01, snow);
            if (k.rnd.unit() < 0.5)  // and icicles
                k.poly({{float(x + 0.004), float(roofY1)}, {float(x + 0.008), float(roofY1)},
                        {float(x + 0.006), float(roofY1 + k.rnd.range(0.01, 0.03))}},
                       c(200, 214, 240));
        }
    };
    house(0.18, 0.21, 0.45, 0.9, 0.195, 0.215, c(44, 40, 64));
    house(0.46, 0.38, 0.6, 0.9, 0.365, 0.385, c(48, 44, 68));
    house(0, 0.43, 0.36, 0.92, 0.405, 0.43, c(70, 54, 64));
    house(0.6, 0.5, 0.74, 0.92, 0.488, 0.505, c(60, 50, 70));
    house(0.37, 0.585, 0.5, 0.92, 0.562, 0.585, c(80, 58, 60));
    house(0.5, 0.54, 0.585, 0.92, 0.518, 0.54, c(72, 56, 70));
    house(0.74, 0.48, 1, 0.92, 0.458, 0.482, c(66, 50, 62));
    // Dark windows along the walls, then the lit ones the script breathes on.
    for (const auto& dw : {QPointF(0.22, 0.33), QPointF(0.36, 0.27), QPointF(0.5, 0.44),
                           QPointF(0.17, 0.52), QPointF(0.25, 0.54), QPointF(0.8, 0.56), QPointF(0.66, 0.68),
                           QPointF(0.55, 0.62)}) {
        k.rect(dw.x() - 0.012, dw.y() - 0.024, dw.x() + 0.012, dw.y() + 0.024, c(26, 24, 44));
        k.rect(dw.x() - 0.013, dw.y() + 0.024, dw.x() + 0.013, dw.y() + 0.03, snow);
    }
    const double lit[][3] = {{0.26, 0.267, 0.045}, {0.405, 0.316, 0.04}, {0.519, 0.47, 0.02}, {0.47, 0.66, 0.045},
                             {0.13, 0.68, 0.07}, {0.925, 0.64, 0.05}, {0.865, 0.63, 0.045}, {0.72, 0.537, 0.018},
                             {0.632, 0.578, 0.015}, {0.715, 0.7, 0.018}};
    for (const auto& w : lit) {
        const double hw = w[2] * 0.3, hh = w[2] * 0.45;
        k.glow(w[0], w[1], w[2] * 1.3, c(255, 180, 100), 0.3);
        k.rect(w[0] - hw - 0.003, w[1] - hh - 0.005, w[0] + hw + 0.003, w[1] + hh + 0.003, c(40, 28, 30));
        k.gradient({w[0] - hw, w[1] - hh, 2 * hw, 2 * hh}, w[1] - hh, w[1] + hh,
                   {{0, c(255, 220, 150)}, {1, c(240, 160, 90)}});
        k.rect(w[0] - 0.0012, w[1] - hh, w[0] + 0.0012, w[1] + hh, c(60, 40, 36));  // the mullions
        k.rect(w[0] - hw, w[1] - 0.0015, w[0] + hw, w[1] + 0.0015, c(60, 40, 36));
        k.rect(w[0] - hw - 0.005, w[1] + hh + 0.003, w[0] + hw + 0.005, w[1] + hh + 0.01, snow);  // the sill
    }
    // The snowy street, with drifts against the walls, tyre ruts and warm pools of light.
    k.gradient({0, 0.88, 1, 0.12}, 0.88, 1, {{0, c(190, 196, 222)}, {1, c(236, 240, 250)}});
    for (int i = 0; i < 60; ++i)
        k.ellipse(k.rnd.unit(), 0.885 + k.rnd.range(0, 0.02), k.rnd.range(0.02, 0.05), 0.015, c(214, 220, 240));
    for (double y : {0.94, 0.97}) {
        QColor rut = c(150, 160, 200);
        rut.setAlphaF(0.5);
        k.rect(0, y, 1, y + 0.006, rut);
    }
    for (const auto& w : lit)
        if (w[1] > 0.55) {
            QColor pool = c(255, 190, 120);
            pool.setAlphaF(0.12);
            k.ellipse(w[0], 0.93, w[2] * 1.2, 0.02, pool);
        }
    // The paper lantern on its bracket.
    k.rect(0.04, 0.5, 0.075, 0.505, c(40, 35, 40));
    k.rect(0.062, 0.505, 0.064, 0.522, c(40, 35, 40));
    k.glow(0.063, 0.552, 0.05, c(255, 160, 90), 0.5);
    k.ellipse(0.063, 0.552, 0.011, 0.03, c(220, 100, 60));
    k.ellipse(0.061, 0.548, 0.007, 0.022, c(255, 160, 100));
    for (double v : {-0.018, -0.006, 0.006, 0.018})
        k.rect(0.063 - 0.011 * std::sqrt(1 - std::pow(v / 0.03, 2)), 0.552 + v, 0.063 + 0.011 * std::sqrt(1 - std::pow(v / 0.03, 2)),
               0.552 + v + 0.0015, c(170, 70, 50));
    k.rect(0.058, 0.52, 0.068, 0.524, c(40, 30, 30));
    k.rect(0.058, 0.58, 0.068, 0.584, c(40, 30, 30));
    // The street lamp, its light and the snow it lights.
    k.rect(0.597, 0.335, 0.603, 0.9, c(35, 35, 45));
    k.rect(0.594, 0.86, 0.606, 0.9, c(30, 30, 40));
    QColor beam = c(255, 225, 160);
    beam.setAlpha(55);
    k.poly(SnowStreetScene::cone(), beam);
    k.poly({{0.586, 0.335}, {0.614, 0.335}, {0.608, 0.322}, {0.592, 0.322}}, c(40, 40, 50));
    k.rect(0.588, 0.318, 0.612, 0.324, snow);
    k.glow(0.6, 0.34, 0.04, c(255, 230, 170), 0.8);
    // The vending machine: red body, lit front of drinks, the slot and the glow on the snow.
    QColor vglow = c(230, 238, 255);
    vglow.setAlphaF(0.25);
    k.ellipse(0.335, 0.91, 0.07, 0.02, vglow);
    k.rect(0.298, 0.595, 0.372, 0.9, c(190, 55, 55));
    k.rect(0.298, 0.595, 0.302, 0.9, c(150, 40, 44));
    k.rect(0.293, 0.585, 0.377, 0.597, snow);
    k.rect(0.305, 0.605, 0.365, 0.89, c(230, 238, 250));
    k.rect(0.305, 0.605, 0.365, 0.625, c(60, 120, 200));
    for (double y = 0.63; y < 0.8; y += 0.05) {
        for (double x = 0.31; x < 0.36; x += 0.012) {
            k.rect(x, y, x + 0.008, y + 0.025, mix(c(200, 80, 60), c(60, 120, 200), k.rnd.unit()));
            k.rect(x + 0.002, y + 0.028, x + 0.006, y + 0.032, c(240, 90, 80));  // the buttons
        }
        k.rect(0.305, y + 0.036, 0.365, y + 0.04, c(180, 190, 210));
    }
    k.rect(0.315, 0.83, 0.355, 0.87, c(40, 44, 60));  // the slot
}

} // namespace sceneart
