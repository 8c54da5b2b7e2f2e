// The camper scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

namespace sceneart {

void paintCamper(Canvas& k, const LofiSpec& s)
{
    k.vgrad({0, 0, 320, 100}, c(8, 10, 30), c(38, 44, 86));
    for (int i = 0; i < 260; ++i) {  // the milky way, a faint dithered band across the sky
        const double t = k.rnd.unit(), x = 180 + 140 * t + k.rnd.range(-14, 14), y = 70 - 70 * t + k.rnd.range(-10, 10);
        QColor mw = c(120, 130, 180);
        mw.setAlphaF(0.35);
        k.rect(std::floor(x), std::floor(y), std::floor(x) + 1, std::floor(y) + 1, mw);
    }
    for (const Vec3& st : LofiData::camperStars()) {
        const double x = std::floor(st.x * 320), y = std::floor(st.y * 180);
        k.rect(x, y, x + 1, y + 1, c(240, 240, 255));
    }
    k.glow(106, 25, 16, c(170, 210, 240), 0.25);  // the moon, with its seas
    k.ellipse(106, 25, 8, 8, c(236, 238, 222));
    k.rect(102, 21, 105, 23, c(200, 204, 196));
    k.rect(107, 26, 110, 29, c(200, 204, 196));
    k.rect(104, 29, 106, 30, c(210, 214, 204));
    // Mountains far off, then nearer hills, then the pines on the far shore.
    k.poly({{0, 80}, {40, 58}, {70, 70}, {110, 52}, {150, 72}, {200, 56}, {250, 74}, {290, 60}, {320, 70}, {320, 96}, {0, 96}},
           c(34, 40, 72));
    k.poly({{0, 86}, {60, 76}, {120, 84}, {180, 78}, {240, 86}, {320, 80}, {320, 96}, {0, 96}}, c(24, 30, 52));
    for (int x = 0; x < 320; x += 5) {
        const int h = 6 + int(k.rnd.unit() * 10), base = 95;
        k.poly({{float(x + 2.5), float(base - h)}, {float(x + 6), float(base)}, {float(x - 1), float(base)}}, c(14, 24, 32));
    }
    // The meadow, with tufts of grass catching the moonlight.
    k.vgrad({0, 92, 320, 88}, c(30, 46, 40), c(14, 24, 20));
    for (int i = 0; i < 420; ++i) {
        const int x = int(k.rnd.unit() * 320), y = 94 + int(k.rnd.unit() * 86);
        k.rect(x, y, x + 1, y + 1 + (y > 140), k.rnd.unit() < 0.5 ? c(44, 66, 52) : c(10, 18, 16));
    }
    // The lake, the sky and the far shore upside down, the moon's light laid on it.
    // The moon's path starts straight under it, on the arm of the lake that runs
    // behind the camper, and spreads out over the ripples towards the right.
    const LofiMask water = LofiMask::union_(
        {s.masks[0], LofiMask::artPoly({{92, 93}, {121, 93}, {121, 119}, {113, 104}, {100, 99}, {92, 97}})});
    k.through(water, [](Canvas& o) {
        o.vgrad({0, 90, 320, 60}, c(30, 40, 80), c(12, 16, 40));
        o.water({0, 90, 320, 60}, QColor(0, 0, 0, 0), c(90, 110, 170));
        for (int i = 0; i < 110; ++i) {
            const double spread = o.rnd.unit();
            const int x = 100 + int(spread * spread * 86), y = 93 + int(o.rnd.unit() * (6 + 16 * spread));
            o.rect(x, y, x + 1 + int(o.rnd.unit() * 3), y + 1, mix(c(220, 235, 245), c(150, 180, 220), spread));
        }
    });
    // The camper: cream over teal, a rounded roof, lit windows, wheels and an awning.
    k.glow(40, 130, 24, c(255, 190, 110), 0.14);  // the window's light on the grass
    k.rect(22, 138, 112, 142, c(8, 12, 12));  // its shadow
    k.rect(24, 99, 108, 136, c(60, 130, 130));
    k.rect(24, 99, 108, 118, c(226, 216, 190));
    k.rect(26, 95, 106, 99, c(226, 216, 190));
    k.rect(30, 93, 100, 95, c(210, 200, 176));
    k.rect(24, 118, 108, 120, c(190, 180, 156));
    k.rect(104, 102, 110, 132, c(226, 216, 190));  // the rounded front
    k.rect(106, 104, 109, 114, c(120, 160, 190));  // the windscreen in shadow
    k.rect(24, 134, 110, 136, c(40, 90, 90));
    k.rect(30, 100, 50, 115, c(255, 200, 120));   // the lit window, curtain half drawn
    k.rect(30, 100, 36, 115, c(220, 140, 100));
    k.rect(30, 107, 50, 108, c(200, 150, 90));
    k.rect(56, 102, 64, 132, c(190, 180, 156));   // the door and its window
    k.rect(58, 104, 62, 112, c(255, 190, 110));
    k.rect(62, 120, 63, 122, c(60, 60, 60));
    k.rect(72, 102, 96, 112, c(255, 190, 110));
    k.rect(83, 102, 84, 112, c(190, 180, 156));
    k.rect(54, 132, 66, 134, c(90, 90, 90));      // the step
    k.poly({{44, 96}, {74, 96}, {80, 104}, {38, 104}}, c(200, 90, 70));  // the striped awning
    for (int x = 40; x < 78; x += 6)
        k.rect(x, 98, x + 3, 104, c(236, 220, 200));
    for (const int wx : {38, 92}) {  // the wheels
        k.ellipse(wx, 136, 6, 6, c(20, 20, 24));
        k.ellipse(wx, 136, 3, 3, c(160, 160, 160));
    }
    // A camp chair and a kettle on a crate beside the camper.
    k.rect(112, 128, 122, 131, c(60, 110, 150));
    k.rect(112, 122, 114, 131, c(60, 110, 150));
    k.rect(113, 131, 114, 138, c(80, 80, 80));
    k.rect(121, 131, 122, 138, c(80, 80, 80));
    // The lantern on a short post beside the camper (the lake lies behind its top).
    k.rect(128, 129, 130, 142, c(70, 55, 40));
    k.rect(126, 141, 132, 143, c(50, 40, 30));
    k.rect(127, 119, 130, 120, c(40, 36, 30));
    k.rect(126, 120, 131, 129, c(60, 45, 30));
    k.rect(127, 122, 130, 128, c(255, 200, 120));
    k.rect(128, 124, 129, 127, c(255, 240, 190));
}

} // namespace sceneart
