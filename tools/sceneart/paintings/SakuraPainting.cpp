// The sakura scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

namespace sceneart {

void paintSakura(Canvas& k, const LofiSpec& s)
{
    // Dusk: violet overhead, peach where the sun went down behind the far bank.
    k.gradient({0, 0, 1, 0.66}, 0, 0.64, {{0, c(38, 34, 84)}, {0.55, c(130, 92, 150)}, {1, c(246, 176, 160)}});
    for (int i = 0; i < 9; ++i) {  // long thin clouds catching the last light
        QColor cl = c(255, 190, 200);
        cl.setAlphaF(0.12);
        k.ellipse(k.rnd.range(0.4, 1), k.rnd.range(0.2, 0.45), k.rnd.range(0.06, 0.16), k.rnd.range(0.006, 0.014), cl);
    }
    for (const auto& st : {QPointF(0.655, 0.062), QPointF(0.827, 0.133), QPointF(0.92, 0.057)}) {
        k.glow(st.x(), st.y(), 0.012, c(220, 225, 255), 0.5);
        k.ellipse(st.x(), st.y(), 0.0012, 0.002, c(245, 245, 255));
    }
    // Far hills and the town on the far bank, its windows among the table's lights.
    k.poly({{0.3, 0.6}, {0.45, 0.52}, {0.58, 0.5}, {0.72, 0.46}, {0.86, 0.47}, {1, 0.43}, {1, 0.64}, {0.3, 0.64}},
           c(96, 74, 120));
    k.poly({{0.44, 0.6}, {0.52, 0.56}, {0.62, 0.55}, {0.75, 0.52}, {1, 0.5}, {1, 0.66}, {0.44, 0.66}}, c(70, 56, 96));
    // (the first, a two-storey house, has the big lantern under its eave; the last
    // stands on the left bank, seen through the cherry's fork)
    const double houses[][4] = {{0.56, 0.36, 0.64, 0.6},  {0.64, 0.47, 0.7, 0.6},   {0.76, 0.46, 0.82, 0.6},
                                {0.82, 0.455, 0.86, 0.6}, {0.9, 0.44, 0.96, 0.6},   {0.96, 0.43, 1.0, 0.6},
                                {0.172, 0.48, 0.232, 0.6}};
    for (const auto& hs : houses) {
        k.rect(hs[0], hs[1], hs[2], hs[3], c(52, 40, 70));
        k.poly({{float(hs[0] - 0.008), float(hs[1])}, {float((hs[0] + hs[2]) / 2), float(hs[1] - 0.035)},
                {float(hs[2] + 0.008), float(hs[1])}},
               c(40, 30, 56));
    }
    // Far bank: grass going blue in the dusk.
    k.vgrad({0, 0.57, 1, 0.12}, c(62, 66, 92), c(46, 60, 66));
    for (int i = 0; i < 160; ++i) {  // a line of bushes and small blossoming trees along it
        const double x = k.rnd.range(0.4, 1), y = k.rnd.range(0.575, 0.6);
        const bool pink = k.rnd.unit() < 0.35;
        k.ellipse(x, y, k.rnd.range(0.005, 0.012), k.rnd.range(0.008, 0.018),
                  pink ? mix(c(130, 96, 130), c(190, 140, 170), k.rnd.unit()) : mix(c(46, 52, 72), c(62, 70, 88), k.rnd.unit()));
    }
    // The near bank: a stone edge along the water, grass, a path.
    const std::vector<Vec2> bank{{0, 0.6},    {0.47, 0.63}, {0.43, 0.66}, {0.42, 0.72},
                                 {0.48, 0.78}, {0.58, 0.836}, {0.76, 0.925}, {0.83, 0.97},
                                 {1, 0.97},    {1, 1},        {0, 1}};
    k.poly(bank, c(58, 74, 62));
    QPolygonF edge;
    for (const Vec2& v : std::vector<Vec2>{{0.47, 0.63}, {0.43, 0.66}, {0.42, 0.72}, {0.48, 0.78}, {0.58, 0.836},
                                            {0.76, 0.925}, {0.83, 0.97}, {1, 0.97}})
        edge << QPointF(v.x, v.y);
    QPen stone(c(120, 110, 130), 9);
    stone.setCosmetic(true);
    k.p.setPen(stone);
    k.p.drawPolyline(edge);
    stone.setColor(c(170, 150, 165));
    stone.setWidthF(3);
    k.p.setPen(stone);
    k.p.drawPolyline(edge.translated(0, -0.003));
    k.p.setPen(Qt::NoPen);
    k.poly({{0, 0.86}, {0.2, 0.8}, {0.38, 0.78}, {0.5, 0.86}, {0.62, 1}, {0, 1}}, c(150, 124, 120));  // the path
    for (int i = 0; i < 500; ++i) {  // fallen petals on the path and the grass
        const double x = k.rnd.range(0, 0.6), y = k.rnd.range(0.78, 1);
        QColor pc = c(255, 200, 220);
        pc.setAlphaF(0.7);
        k.ellipse(x, y, 0.002, 0.0022, pc);
    }
    // The river: the sky mirrored, darker towards us, with the town's lights drawn down it.
    k.through(s.masks[0], [](Canvas& o) {
        o.gradient({0, 0.6, 1, 0.4}, 0.62, 1, {{0, c(210, 150, 165)}, {0.3, c(110, 84, 140)}, {1, c(34, 36, 76)}});
        for (int i = 0; i < 1400; ++i) {
            const double x = o.rnd.unit(), y = o.rnd.range(0.62, 1);
            QColor k2 = o.rnd.unit() < 0.6 ? c(255, 210, 220) : c(24, 24, 60);
            k2.setAlphaF(o.rnd.range(0.08, 0.3));
            o.rect(x, y, x + o.rnd.range(0.006, 0.03) * (0.4 + y), y + 0.0018, k2);
        }
        for (const Vec3& l : LofiData::sakuraLights()) {
            if (l.y > 0.62)
                continue;
            for (int j = 0; j < 28; ++j) {
                QColor w = c(255, 200, 130);
                w.setAlphaF(0.3 * (1 - j / 28.0));
                const double y = 0.64 + j * 0.008, hw = 0.002 + 0.00025 * std::sqrt(l.z) + o.rnd.range(0, 0.004);
                o.rect(l.x - hw, y, l.x + hw, y + 0.003, w);
            }
        }
    });
    // The cherry tree: a dark trunk and boughs under masses of blossom, lit from the sky.
    k.poly({{0.16, 0.84}, {0.2, 0.84}, {0.205, 0.6}, {0.26, 0.42}, {0.24, 0.41}, {0.19, 0.55}, {0.12, 0.38},
            {0.105, 0.39}, {0.17, 0.6}},
           c(48, 34, 40));
    k.poly({{0.2, 0.56}, {0.34, 0.34}, {0.35, 0.35}, {0.21, 0.6}}, c(48, 34, 40));
    for (int layer = 0; layer < 3; ++layer)
        for (int i = 0; i < 260; ++i) {
            const double a = k.rnd.unit() * 6.2832, r = std::sqrt(k.rnd.unit());
            const double x = 0.2 + 0.26 * r * std::cos(a), y = 0.2 + 0.24 * r * std::sin(a) * (layer == 2 ? 0.9 : 1);
            const double lit = std::clamp(0.5 - (y - 0.2) * 2.2 + layer * 0.25 + k.rnd.range(-0.15, 0.15), 0.0, 1.0);
            QColor col = mix(c(170, 96, 140), c(255, 214, 228), lit);
            col.setAlphaF(0.9);
            k.ellipse(x, y - layer * 0.015, k.rnd.range(0.008, 0.026), k.rnd.range(0.014, 0.04), col);
        }
    // A second tree leaning in from the right edge.
    for (int i = 0; i < 260; ++i) {
        const double a = k.rnd.unit() * 6.2832, r = std::sqrt(k.rnd.unit());
        const double x = 1.0 + 0.12 * r * std::cos(a), y = 0.1 + 0.14 * r * std::sin(a);
        QColor col = mix(c(170, 96, 140), c(250, 205, 222), k.rnd.range(0.2, 0.9));
        col.setAlphaF(0.9);
        k.ellipse(x, y, k.rnd.range(0.008, 0.02), k.rnd.range(0.014, 0.034), col);
    }
    // The lights: paper lanterns on posts for the big ones, lit windows for the small.
    for (const Vec3& l : LofiData::sakuraLights()) {
        const double r = 2.2 * std::sqrt(l.z) / 640;
        k.glow(l.x, l.y, r * 16 / 9, c(255, 190, 110), 0.35);
        if (l.z >= 80) {
            const double bw = r * 0.16, bh = bw * 16 / 9 * 1.3;
            if (l.y < 0.6) {  // hung from the boughs, or from the eave of the house behind
                double top = l.y - bh * 5;
                for (const auto& hs : houses)
                    if (l.x > hs[0] && l.x < hs[2] && l.y > hs[1])
                        top = hs[1];
                k.rect(l.x - 0.0006, top, l.x + 0.0006, l.y - bh, c(50, 38, 40));
            }
            else  // on a post by the path
                k.rect(l.x - bw * 0.15, l.y + bh, l.x + bw * 0.15, l.y + bh * 4, c(50, 38, 40));
            k.rect(l.x - bw * 1.1, l.y - bh * 1.2, l.x + bw * 1.1, l.y - bh, c(50, 38, 40));
            k.ellipse(l.x, l.y, bw, bh, c(255, 196, 120));
            k.ellipse(l.x, l.y, bw * 0.6, bh * 0.7, c(255, 236, 190));
        } else {
            const double hw = 0.0015 + r * 0.05;
            k.rect(l.x - hw, l.y - hw * 1.4, l.x + hw, l.y + hw * 1.4, c(255, 210, 140));
        }
    }
}

} // namespace sceneart
