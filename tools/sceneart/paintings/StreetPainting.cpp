// The street scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

namespace sceneart {

void paintStreet(Canvas& k, const LofiSpec& s)
{
    k.nightOutside(c(20, 22, 48), c(70, 50, 90), false, false, 0.62);
    k.glow(0.51, 0.55, 0.3, c(255, 140, 150), 0.35);  // the far end's lights in the wet air
    // The two rows of houses, each a facade in perspective: floors follow the roof
    // and foot lines, bays close up towards the far end.
    struct Facade {
        double nearX, farX;
        std::function<double(double)> top, foot;
        QColor tone;
    };
    const Facade sides[] = {
        {0, 0.42, [](double x) { return 0.3 * x / 0.42; },
         [](double x) { return x < 0.2 ? 1.0 : 1 - 0.24 * (x - 0.2) / 0.22; }, c(46, 36, 58)},
        {1, 0.6, [](double x) { return 0.3 * (1 - x) / 0.4; },
         [](double x) {
             return x > 0.8 ? 1.0 : x > 0.7 ? 0.62 + 0.38 * (x - 0.7) / 0.1 : 0.63 - 0.1 * (x - 0.6);
         },
         c(52, 38, 60)}};
    const QPolygonF shapes[] = {
        QPolygonF({QPointF(0, 0), QPointF(0.42, 0.3), QPointF(0.42, 0.76), QPointF(0.2, 1), QPointF(0, 1)}),
        QPolygonF({QPointF(1, 0), QPointF(0.6, 0.3), QPointF(0.6, 0.63), QPointF(0.7, 0.62), QPointF(0.8, 1),
                   QPointF(1, 1)})};
    const QColor warm[] = {c(255, 196, 120), c(255, 170, 110), c(250, 214, 150), c(190, 210, 255)};
    for (int side = 0; side < 2; ++side) {
        const Facade& f = sides[side];
        QPainterPath clip;
        clip.addPolygon(shapes[side]);
        k.p.save();
        k.p.setClipPath(clip);
        k.vgrad({0, 0, 1, 1}, f.tone.darker(150), f.tone);
        const auto at = [&](double x, double v) { return f.top(x) + v * (f.foot(x) - f.top(x)); };
        const auto quad = [&](double xa, double xb, double va, double vb, const QColor& col) {
            k.poly({{float(xa), float(at(xa, va))}, {float(xb), float(at(xb, va))}, {float(xb), float(at(xb, vb))},
                    {float(xa), float(at(xa, vb))}},
                   col);
        };
        // Bays from near to far.
        std::vector<double> xs;
        for (int i = 0; i <= 9; ++i) {
            const double t = 1 - std::pow(1 - i / 9.0, 1.8);
            xs.push_back(f.nearX + (f.farX - f.nearX) * t);
        }
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const double xa = xs[i], xb = xs[i + 1], span = xb - xa;
            const double xa2 = xa + span * 0.12, xb2 = xb - span * 0.12;
            quad(xa, xb, 0, 1, i % 2 ? f.tone : f.tone.lighter(108));
            // Upper floors: two rows of windows, some lit behind their curtains.
            for (double v : {0.12, 0.34}) {
                const bool lit = k.rnd.unit() < 0.55;
                const QColor col = lit ? mix(warm[int(k.rnd.unit() * 4) & 3], f.tone, 0.3) : f.tone.darker(170);
                const double wa = xa2 + span * 0.04, wb = xb2 - span * 0.04;
                quad(xa2, xb2, v, v + 0.14, f.tone.darker(200));
                quad(wa, wb, v + 0.015, v + 0.13, col);
                if (lit) {
                    quad(wa, wb, v + 0.015, v + 0.05, col.darker(130));  // the blind
                    quad(wa, wb, v + 0.09, v + 0.13, col.lighter(108));
                }
                quad(wa + (wb - wa) * 0.48, wa + (wb - wa) * 0.52, v + 0.015, v + 0.13, f.tone.darker(200));
                quad(wa, wb, v + 0.07, v + 0.078, f.tone.darker(200));
                quad(xa, xb, v + 0.14, v + 0.155, f.tone.lighter(125));  // the sill
            }
            // The shop on the ground floor under its awning, lit from inside.
            const QColor shop = mix(warm[(i + side) % 3], f.tone, 0.28);
            quad(xa2, xb2, 0.62, 0.97, shop.darker(160));
            quad(xa2 + span * 0.03, xb2 - span * 0.03, 0.64, 0.9, shop);
            quad(xa2 + span * 0.03, xb2 - span * 0.03, 0.64, 0.7, shop.lighter(112));  // the light inside
            quad(xa2 + span * 0.03, xb2 - span * 0.03, 0.82, 0.9, shop.darker(135));   // the counter
            for (double v : {0.735, 0.8}) {  // shelves of goods
                quad(xa2 + span * 0.03, xb2 - span * 0.03, v, v + 0.012, shop.darker(190));
                for (double u = 0.05; u < 0.92; u += 0.12) {
                    const double ga = xa2 + (xb2 - xa2) * u, gb = ga + (xb2 - xa2) * 0.08;
                    quad(ga, gb, v - 0.035 * k.rnd.range(0.5, 1), v,
                         mix(shop, k.rnd.unit() < 0.5 ? c(170, 60, 70) : c(60, 110, 130), 0.55));
                }
            }
            const QColor cloth = (i + side) % 2 ? c(150, 50, 60) : c(50, 90, 110);
            quad(xa, xb, 0.55, 0.6, cloth);
            quad(xa, xb, 0.6, 0.615, cloth.darker(160));
            quad(xa, xa + span * 0.04, 0, 1, f.tone.darker(140));  // the pipe between bays
        }
        // The eaves' dark line and the cables that run along the walls.
        quad(f.nearX, f.farX, 0, 0.03, f.tone.darker(220));
        quad(f.nearX, f.farX, 0.5, 0.508, c(20, 18, 26));
        k.p.restore();
    }
    // Wires strung across the street, sagging.
    for (int i = 0; i < 5; ++i) {
        const double y0 = 0.03 + 0.06 * i, y1 = 0.05 + 0.055 * i;
        QPainterPath path(QPointF(0.12 + 0.05 * i, y0));
        path.quadTo(QPointF(0.5, y0 + 0.08), QPointF(0.9 - 0.05 * i, y1));
        QPen pen(c(16, 14, 24), 2.5);
        pen.setCosmetic(true);
        k.p.setPen(pen);
        k.p.drawPath(path);
        k.p.setPen(Qt::NoPen);
    }
    // The wet road: dark tarmac, then the lights smeared down it as reflections.
    k.through(s.masks[0], [](Canvas& o) {
        o.vgrad({0, 0.6, 1, 0.4}, c(52, 44, 72), c(22, 20, 34));
        for (int j = 0; j < 2600; ++j) {  // the sheen of wet tarmac, in thin horizontal glints
            const double y = o.rnd.range(0.6, 1), x = o.rnd.unit();
            QColor g = o.rnd.unit() < 0.5 ? c(150, 130, 190) : c(14, 12, 22);
            g.setAlphaF(o.rnd.range(0.1, 0.3));
            o.rect(x, y, x + o.rnd.range(0.004, 0.02) * (0.5 + y), y + 0.0015, g);
        }
        const double streaks[][5] = {{0.247, 0.62, 255, 120, 200}, {0.394, 0.72, 120, 240, 255},
                                     {0.532, 0.64, 120, 230, 255}, {0.727, 0.64, 255, 110, 200},
                                     {0.462, 0.62, 255, 170, 110}, {0.53, 0.63, 255, 170, 110},
                                     {0.77, 0.7, 255, 140, 90}};
        for (const auto& st : streaks) {
            for (int j = 0; j < 40; ++j) {
                QColor col = c(int(st[2]), int(st[3]), int(st[4]));
                const double y = st[1] + j * 0.009 + o.rnd.range(0, 0.006);
                col.setAlphaF(0.35 * (1 - j / 40.0));
                const double wdt = 0.006 + 0.0004 * j + o.rnd.range(0, 0.006);
                o.rect(st[0] - wdt, y, st[0] + wdt, y + 0.004, col);
            }
        }
        // The white line down the middle, broken and wet.
        for (int j = 0; j < 8; ++j) {
            const double t0 = j / 8.0 + 0.02, t1 = t0 + 0.05;
            const auto px = [](double t) { return QPointF(0.52 - 0.06 * t * t, 0.66 + 0.34 * t * t); };
            QColor col = c(200, 200, 210);
            col.setAlphaF(0.35);
            const QPointF a = px(t0), b = px(t1);
            o.poly({{float(a.x() - 0.002), float(a.y())}, {float(a.x() + 0.002), float(a.y())},
                    {float(b.x() + 0.006 * t1), float(b.y())}, {float(b.x() - 0.006 * t1), float(b.y())}},
                   col);
        }
    });
    const double signs[][7] = {{0.224, 0, 0.27, 0.14, 255, 120, 200}, {0.383, 0.335, 0.405, 0.42, 120, 240, 255},
                               {0.518, 0.33, 0.546, 0.46, 120, 230, 255}, {0.715, 0.335, 0.74, 0.46, 255, 110, 200}};
    for (const auto& g : signs) {
        const QColor col = c(int(g[4]), int(g[5]), int(g[6]));
        k.glow((g[0] + g[2]) / 2, (g[1] + g[3]) / 2, (g[3] - g[1]) * 1.4, col, 0.45);
        k.rect(g[0] - 0.002, g[1], g[2] + 0.002, g[3], c(20, 16, 30));
        k.rect(g[0] + 0.003, g[1] + 0.006, g[2] - 0.003, g[3] - 0.006, col.darker(115));
        // The characters: bright strokes of tube down the sign.
        const double cw = g[2] - g[0], chh = g[3] - g[1];
        const QColor tube = mix(col, c(255, 255, 255), 0.55);
        const double lx = g[0] + cw * 0.25, rx = g[2] - cw * 0.25, t = chh * 0.03;
        for (int j = 0; j < 3; ++j) {
            const double y0 = g[1] + chh * (0.1 + 0.29 * j), y1 = y0 + chh * 0.22, my = (y0 + y1) / 2;
            const int shape = int(k.rnd.unit() * 64);
            if (shape & 1)
                k.rect(lx, y0, rx, y0 + t, tube);
            if (shape & 2)
                k.rect(lx, my, rx, my + t, tube);
            if (shape & 4 || !(shape & 3))
                k.rect(lx, y1 - t, rx, y1, tube);
            if (shape & 8)
                k.rect(lx, y0, lx + cw * 0.07, y1, tube);
            if (shape & 16 || !(shape & 8))
                k.rect((lx + rx) / 2 - cw * 0.035, y0, (lx + rx) / 2 + cw * 0.035, y1, tube);
            if (shape & 32)
                k.rect(rx - cw * 0.07, y0, rx, my, tube);
        }
    }
    const double lanterns[][6] = {{0.097, 0.36, 0.07, 255, 90, 80}, {0.77, 0.505, 0.035, 255, 140, 90},
                                  {0.462, 0.51, 0.022, 255, 170, 110}, {0.53, 0.54, 0.022, 255, 170, 110}};
    for (const auto& l : lanterns) {
        const QColor col = c(int(l[3]), int(l[4]), int(l[5]));
        k.glow(l[0], l[1], l[2] * 1.6 * 16 / 9, col, 0.4);
        const double rx = l[2] * 0.35, ry = l[2] * 0.55 * 16 / 9;
        k.rect(l[0] - 0.0008, l[1] - ry * 1.6, l[0] + 0.0008, l[1] - ry, c(20, 16, 24));  // the cord
        k.rect(l[0] - rx * 0.5, l[1] - ry * 1.08, l[0] + rx * 0.5, l[1] - ry * 0.9, c(30, 22, 20));
        k.ellipse(l[0], l[1], rx, ry, col.darker(130));
        k.ellipse(l[0] - rx * 0.15, l[1] - ry * 0.1, rx * 0.7, ry * 0.8, col);
        for (double v = -0.6; v <= 0.6; v += 0.3)  // the paper's ribs
            k.rect(l[0] - rx * std::sqrt(1 - v * v), l[1] + v * ry, l[0] + rx * std::sqrt(1 - v * v),
                   l[1] + v * ry + 0.0012, col.darker(150));
        k.rect(l[0] - rx * 0.5, l[1] + ry * 0.9, l[0] + rx * 0.5, l[1] + ry * 1.08, c(30, 22, 20));
    }
}

} // namespace sceneart
