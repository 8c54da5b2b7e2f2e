// The study scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

namespace sceneart {

void paintStudy(Canvas& k, const LofiSpec& s)
{
    k.room(c(80, 70, 90), c(70, 55, 45), 0.72);
    // The window from the left curtain to the right one, three panes of glass; all
    // that shows through them is painted through the window's mask, so the rain
    // on the glass fills every pane up to the frame and stops at the mullions.
    const QColor frame = c(52, 44, 58);
    k.rect(0.425, 0.033, 0.885, 0.737, frame);
    const StudyCity& city = studyCity();
    k.through(s.masks[0], [&](Canvas& o) {
        // The night sky, lit from below by the city.
        o.vgrad({0.42, 0.03, 0.47, 0.46}, c(12, 14, 38), c(78, 58, 98));
        o.rect(0.42, 0.49, 0.89, 0.75, c(78, 58, 98));
        o.glow(0.66, 0.47, 0.32, c(255, 150, 120), 0.14);
        // A hazy far skyline behind the near blocks.
        for (double x = 0.428; x < 0.89;) {
            const double bw = o.rnd.range(0.012, 0.03), top = o.rnd.range(0.37, 0.45);
            const QColor far = c(52, 44, 76);
            o.rect(x, top, x + bw, 0.75, far);
            for (double wy = top + 0.012; wy < 0.74; wy += 0.011)
                for (double wx = x + 0.003; wx < x + bw - 0.003; wx += 0.005)
                    if (o.rnd.unit() < 0.12)
                        o.rect(wx, wy, wx + 0.0018, wy + 0.004, c(140, 100, 100));
            x += bw + o.rnd.range(0, 0.004);
        }
        {
            o.gradient({0.42, 0.34, 0.47, 0.41}, 0.34, 0.5, {{0, QColor(78, 58, 98, 0)}, {1, QColor(78, 58, 98, 130)}});
        }
        // The near blocks: a lit parapet, the edge the city's glow catches and
        // the dark windows of every floor, so that the lit ones read as windows.
        for (const ARect& b : city.blocks) {
            o.rect(b.x0, b.y0, b.x1, b.y1, c(26, 24, 44));
            o.rect(b.x0, b.y0, b.x1, b.y0 + 0.003, c(50, 44, 72));
            o.rect(b.x1 - 0.0025, b.y0, b.x1, b.y1, c(36, 32, 56));
            for (double y = b.y0 + 0.018; y <= 0.7175; y += 0.0142)
                for (double x = b.x0 + 0.004; x <= b.x1 - 0.003; x += 0.0071)
                    o.rect(x - 0.0017, y - 0.0042, x + 0.0017, y + 0.0042, c(19, 18, 32));
        }
        // The street far below: pavements and tarmac running down between the
        // blocks from where the cars appear, the kerbs, the lane line.
        o.poly(city.street, c(46, 42, 62));
        o.poly(city.road, c(22, 21, 32));
        const Vec2 kerbL[] = {city.road[0], city.road[3]}, kerbR[] = {city.road[1], city.road[2]};
        wire(o, {kerbL[0], kerbL[1]}, 1.5, c(70, 64, 86));
        wire(o, {kerbR[0], kerbR[1]}, 1.5, c(70, 64, 86));
        // The lane line between the two directions, dashes lengthening towards us.
        const auto lane = [&](double f) {
            const double y = 0.485 + 0.255 * f;
            const double l = kerbL[0].x + (kerbL[1].x - kerbL[0].x) * f, r = kerbR[0].x + (kerbR[1].x - kerbR[0].x) * f;
            return QPointF((l + r) / 2, y);
        };
        for (double f = 0.02; f < 1; f += 0.03 + 0.09 * f) {
            const double len = 0.012 + 0.05 * f;
            wire(o, {Vec2{float(lane(f).x()), float(lane(f).y())}, Vec2{float(lane(f + len).x()), float(lane(f + len).y())}},
                 1 + 2 * f, c(150, 140, 120));
        }
        // Street lamps along both kerbs, nearer ones taller, their light pooled on
        // the pavement and smeared down the wet road.
        for (const double f : {0.08, 0.22, 0.42, 0.7}) {
            const double y = 0.485 + 0.255 * f, size = y - 0.445;
            for (const int side : {0, 1}) {
                const Vec2* kerb = side ? kerbR : kerbL;
                const double x = kerb[0].x + (kerb[1].x - kerb[0].x) * f + (side ? 0.2 : -0.2) * size * 0.18;
                const double top = y - 0.4 * size;
                wire(o, {Vec2{float(x), float(y)}, Vec2{float(x), float(top)}}, 1 + 2.5 * f, c(20, 18, 26));
                o.glow(x, top, 0.12 * size, c(255, 200, 130), 0.5);
                o.ellipse(x, top, 0.01 * size, 0.018 * size, c(255, 230, 180));
                // The pool of light at its foot, flattened by the view from above.
                QRadialGradient pool(QPointF(0, 0), 1);
                pool.setColorAt(0, QColor(255, 190, 120, 70));
                pool.setColorAt(1, QColor(255, 190, 120, 0));
                o.p.save();
                o.p.translate(x, y);
                o.p.scale(0.16 * size, 0.05 * size);
                o.p.setBrush(pool);
                o.p.drawEllipse(QPointF(0, 0), 1, 1);
                o.p.restore();
                o.p.setBrush(Qt::NoBrush);
                for (int i = 0; i < 6; ++i) {
                    QColor sheen = c(255, 200, 140);
                    sheen.setAlphaF(0.12 + 0.04 * i);
                    const double sy = y + o.rnd.range(0, 0.25) * size, sw = 0.006 * size + 0.0008;
                    o.rect(x - sw / 2, sy, x + sw / 2, sy + 0.002 + 0.01 * size, sheen);
                }
            }
        }
        // The lit windows the lights table lists, warm and a few cool.
        const QColor warm[] = {c(255, 206, 130), c(255, 184, 104), c(250, 226, 168), c(176, 204, 255)};
        for (std::size_t i = 0; i < city.lights.size(); ++i) {
            const Vec3& l = city.lights[i];
            const QColor col = warm[(i * 7 + i / 5) % 4];
            o.glow(l.x, l.y, 0.012, col, 0.25);
            o.rect(l.x - 0.0017, l.y - 0.0042, l.x + 0.0017, l.y + 0.0042, col);
        }
        // Rain falling past the window, slanting like the drops the scene adds.
        for (int i = 0; i < 900; ++i) {
            const double x = o.rnd.range(0.43, 0.88), y = o.rnd.range(0.035, 0.73), len = o.rnd.range(0.015, 0.045);
            QColor drop = c(170, 186, 226);
            drop.setAlphaF(o.rnd.range(0.15, 0.4));
            wire(o, {Vec2{float(x), float(y)}, Vec2{float(x + 0.05 * len * 1440 / 2560), float(y + len)}}, 1.2, drop);
        }
        // Beads of water on the glass catching the lamp's light.
        for (int i = 0; i < 160; ++i) {
            const double x = o.rnd.range(0.43, 0.88), y = o.rnd.range(0.04, 0.73), r = o.rnd.range(0.0008, 0.002);
            QColor bead = c(150, 160, 200);
            bead.setAlphaF(0.35);
            o.ellipse(x, y, r, r * 16 / 9, bead);
            QColor spark = c(255, 235, 210);
            spark.setAlphaF(0.6);
            o.ellipse(x - r * 0.3, y - r * 0.5, r * 0.35, r * 0.6, spark);
        }
    });
    // The mullions and the sill, edged where the lamp catches them.
    for (const double mx : {0.5663, 0.7852}) {
        k.rect(mx, 0.033, mx + 0.004, 0.737, frame);
        k.rect(mx, 0.045, mx + 0.001, 0.7222, c(84, 72, 86));
    }
    k.rect(0.425, 0.033, 0.885, 0.045, frame);
    k.rect(0.425, 0.043, 0.885, 0.045, c(36, 30, 42));
    k.rect(0.42, 0.7222, 0.89, 0.742, c(74, 62, 70));
    // The desk under the window, a stack of books, the laptop and the mug.
    {
        k.gradientShape({QPointF(0.45, 0.7222), QPointF(1, 0.7222), QPointF(1, 0.93), QPointF(0.4, 0.93)}, 0.72, 0.93,
                        {{0, c(84, 56, 38)}, {1, c(124, 86, 56)}});
        QColor grain = c(70, 46, 30);
        grain.setAlphaF(0.35);
        for (int i = 0; i < 40; ++i) {
            const double y = k.rnd.range(0.73, 0.92);
            k.rect(0.45 - (y - 0.72) * 0.24 + k.rnd.range(0, 0.3), y, 0.45 - (y - 0.72) * 0.24 + k.rnd.range(0.3, 0.6), y + 0.0015, grain);
        }
    }
    k.rect(0.4, 0.93, 1, 0.95, c(70, 45, 30));
    // A tall bookcase against the left wall and a print above the lamp.
    k.rect(0.02, 0.1, 0.25, 0.74, c(70, 46, 36));
    for (double y = 0.14; y < 0.7; y += 0.11) {
        for (double x = 0.03; x < 0.24;) {
            const double bw = k.rnd.range(0.006, 0.012), bh = k.rnd.range(0.06, 0.09);
            k.rect(x, y + 0.095 - bh, x + bw, y + 0.095, mix(mix(c(150, 60, 60), c(60, 90, 130), k.rnd.unit()), c(200, 180, 140), k.rnd.unit() * 0.4));
            x += bw + 0.001;
        }
        k.rect(0.02, y + 0.095, 0.25, y + 0.105, c(90, 60, 44));
    }
    k.rect(0.57, 0.6215, 0.59, 0.7222, c(120, 60, 60));
    k.rect(0.5879, 0.6632, 0.7148, 0.77, c(40, 45, 55));
    k.rect(0.595, 0.672, 0.708, 0.762, c(140, 170, 240));
    k.rect(0.58, 0.77, 0.725, 0.79, c(60, 65, 75));
    k.rect(0.835, 0.83, 0.875, 0.9, c(230, 220, 210));
    k.ellipse(0.882, 0.862, 0.009, 0.018, c(200, 190, 180));
    // The desk lamp on the left, its shade and light.
    k.glow(0.355, 0.596, 0.1, c(255, 200, 130), 0.6);
    k.poly({{0.335, 0.55}, {0.375, 0.55}, {0.39, 0.6}, {0.32, 0.6}}, c(230, 190, 130));
    k.rect(0.352, 0.6, 0.358, 0.72, c(60, 55, 50));
    k.rect(0.33, 0.72, 0.38, 0.73, c(60, 55, 50));
    // The curtains, in folds so that their sway shows, on a rail.
    const double curtains[][4] = {{0.29, 0.04, 0.432, 0.5}, {0.876, 0.03, 1.0, 0.72}};
    for (const auto& cu : curtains) {
        for (double x = cu[0]; x < cu[2]; x += 0.006) {
            const double fold = 0.5 + 0.5 * std::sin((x - cu[0]) * 180);
            k.rect(x, cu[1], std::min(cu[2], x + 0.006), cu[3], mix(c(120, 60, 70), c(190, 110, 115), fold));
        }
    }
    k.rect(0.27, 0.025, 1, 0.035, c(50, 40, 40));
}

} // namespace sceneart
