// The library scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/LibraryScene.h"

namespace sceneart {

void paintLibrary(Canvas& k, const LofiSpec& s)
{
    k.room(c(70, 45, 35), c(60, 35, 25), 0.7);
    // The shelves: dark uprights and boards, rows of spines in leather colours.
    k.rect(0.445, 0.17, 1, 0.62, c(50, 32, 24));
    for (double y = 0.2; y < 0.6; y += 0.1) {
        for (double x = 0.45; x < 1;) {
            const double bw = k.rnd.range(0.004, 0.009), bh = k.rnd.range(0.055, 0.08);
            const QColor leather[] = {c(120, 40, 40), c(50, 70, 110), c(60, 90, 60), c(150, 110, 60), c(90, 50, 70)};
            const QColor col = leather[int(k.rnd.unit() * 5) % 5];
            k.rect(x, y + 0.08 - bh, x + bw, y + 0.08, col);
            k.rect(x, y + 0.08 - bh * 0.8, x + bw, y + 0.08 - bh * 0.78, c(200, 170, 90));  // gilt bands
            k.rect(x, y + 0.08 - bh * 0.25, x + bw, y + 0.08 - bh * 0.23, c(200, 170, 90));
            x += bw + (k.rnd.unit() < 0.08 ? 0.01 : 0.0005);
        }
        k.rect(0.445, y + 0.08, 1, y + 0.09, c(80, 52, 36));
        k.rect(0.445, y + 0.08, 1, y + 0.082, c(110, 76, 52));
    }
    for (double x = 0.445; x < 1; x += 0.11)
        k.rect(x, 0.17, x + 0.008, 0.62, c(70, 46, 32));
    k.poly({{0.93, 0.15}, {0.945, 0.15}, {0.99, 0.72}, {0.975, 0.72}}, c(110, 76, 50));  // the ladder
    for (double t = 0.1; t < 1; t += 0.12)
        k.rect(0.93 + 0.045 * t - 0.012, 0.15 + 0.57 * t, 0.93 + 0.045 * t + 0.02, 0.15 + 0.57 * t + 0.006, c(130, 92, 60));
    k.rect(0.09, 0.02, 0.43, 0.7, c(40, 30, 25));
    outsideThrough(k, s.masks[0], c(10, 15, 35), c(40, 45, 70), true, false, 0.6);
    for (const LofiMask::Quad& l : LibraryScene::lamps()) {
        k.glow(l[0], l[1], l[2] * 16 / 9, c(255, 210, 140), 0.6);
        k.rect(l[0] - 0.0015, l[3], l[0] + 0.0015, 0.71, c(150, 120, 60));  // the brass stem and foot
        k.ellipse(l[0], 0.71, 0.012, 0.006, c(150, 120, 60));
        k.rect(l[0] - 0.02, l[3] - 0.012, l[0] + 0.02, l[3] + 0.01, c(40, 110, 60));
    }
    // The reading table under the lamps, with the mug whose steam rises at its rim.
    k.gradient({0.46, 0.7, 0.54, 0.1}, 0.7, 0.8, {{0, c(120, 80, 52)}, {1, c(86, 54, 36)}});
    k.rect(0.46, 0.7, 1, 0.704, c(150, 106, 70));
    k.rect(0.46, 0.8, 1, 0.83, c(60, 38, 26));
    k.rect(0.5, 0.83, 0.52, 1, c(56, 36, 24));
    k.rect(0.94, 0.83, 0.96, 1, c(56, 36, 24));
    k.rect(0.6, 0.715, 0.7, 0.74, c(230, 220, 196));  // an open book
    k.rect(0.649, 0.715, 0.651, 0.74, c(180, 160, 130));
    const Vec2 mug = LibraryScene::mug;
    k.rect(mug.x - 0.009, mug.y, mug.x + 0.009, mug.y + 0.035, c(225, 215, 200));
    k.ellipse(mug.x, mug.y, 0.009, 0.005, c(90, 55, 35));
    k.rect(mug.x + 0.009, mug.y + 0.008, mug.x + 0.014, mug.y + 0.025, c(200, 190, 175));
    // The wall clock above the shelves; the script draws its second hand.
    const Vec2 hub = LibraryScene::clockCentre;
    const double face = LibraryScene::clockLength * 1.25;
    k.ellipse(hub.x, hub.y, face + 0.004, (face + 0.004) * 16 / 9, c(70, 45, 30));
    k.ellipse(hub.x, hub.y, face, face * 16 / 9, c(235, 225, 200));
    for (int i = 0; i < 12; ++i) {
        const double ang = i * 3.14159265358979 / 6;
        const double mx = hub.x + 0.85 * face * std::cos(ang), my = hub.y + 0.85 * face * 16 / 9 * std::sin(ang);
        k.ellipse(mx, my, 0.0012, 0.0012 * 16 / 9, c(60, 50, 45));
    }
    // The hour and minute hands stand still at ten past ten.
    wire(k, {hub, {float(hub.x - 0.6 * face * 0.5), float(hub.y - 0.6 * face * 16 / 9 * 0.866)}}, 6, c(40, 35, 30));
    wire(k, {hub, {float(hub.x + 0.85 * face * 0.866), float(hub.y - 0.85 * face * 16 / 9 * 0.5)}}, 4, c(40, 35, 30));
}

} // namespace sceneart
