// The apartment scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

namespace sceneart {

void paintApartment(Canvas& k, const LofiSpec& s)
{
    k.room(c(90, 60, 55), c(70, 45, 35), 0.7);
    const TracedRegion& glass = tracedRegion("apartmentGlass");
    k.parts(glass.behind);
    outsideThrough(k, s.masks[0], c(15, 15, 40), c(50, 40, 80), true, false, 0.6);
    // The town's lit windows, 2 x 2 on the whole pixels the script darkens them at.
    for (const Vec3& w : LofiData::wins()) {
        const double x = std::round(320 * w.x), y = std::round(180 * w.y);
        k.rect(x - 1, y - 1, x + 1, y + 1, c(255, 200, 120));
    }
    k.parts(glass.front);  // the cup on the sill, the blind's cord
    // A radiator under the left window, on the bay's wall.
    k.rect(198, 142, 221, 166, c(150, 140, 132));
    for (int x = 199; x < 221; x += 3)
        k.rect(x, 143, x + 2, 165, c(176, 166, 156));
    k.rect(198, 166, 200, 170, c(90, 84, 80));
    k.rect(219, 166, 221, 170, c(90, 84, 80));
    // A framed picture over the mantel, a bookcase and a reading chair by the fire.
    k.rect(26, 40, 74, 72, c(140, 110, 60));
    k.rect(29, 43, 71, 69, c(70, 90, 110));
    k.poly({{29, 62}, {44, 50}, {54, 58}, {62, 52}, {71, 60}, {71, 69}, {29, 69}}, c(60, 100, 80));
    k.ellipse(62, 50, 3, 3, c(240, 220, 160));
    k.rect(120, 60, 170, 126, c(100, 66, 48));
    for (int y = 62; y < 110; y += 15) {
        k.rect(122, y + 12, 168, y + 14, c(70, 46, 34));
        for (int x = 123; x < 167;) {
            const int bw = 2 + int(k.rnd.unit() * 3), bh = 7 + int(k.rnd.unit() * 5);
            k.rect(x, y + 12 - bh, x + bw, y + 12, mix(c(170, 70, 60), c(70, 100, 140), k.rnd.unit()));
            x += bw + (k.rnd.unit() < 0.15) * 2;
        }
    }
    k.ellipse(70, 156, 56, 10, c(110, 50, 46));  // the rug before the hearth
    k.ellipse(70, 156, 48, 7, c(150, 90, 60));
    k.rect(122, 118, 168, 126, c(80, 54, 40));  // the bookcase's plinth
    k.rect(96, 112, 118, 150, c(70, 90, 80));  // the armchair, side on to the fire
    k.rect(98, 114, 116, 128, c(84, 108, 96));
    k.rect(92, 128, 122, 140, c(84, 108, 96));
    k.rect(92, 128, 122, 129, c(110, 136, 120));
    k.rect(94, 140, 97, 150, c(60, 40, 30));
    k.rect(117, 140, 120, 150, c(60, 40, 30));
    // The fireplace: mantel, surround, a dark firebox round the logs and the hearth.
    k.rect(16, 82, 84, 88, c(150, 120, 105));
    k.rect(22, 88, 78, 138, c(125, 95, 85));
    for (int y = 90; y < 138; y += 5)  // the surround's stones
        for (int x = 22 + (y / 5 % 2) * 4; x < 78; x += 8)
            k.rect(x, y, std::min(x + 7, 78), y + 4, mix(c(140, 108, 96), c(112, 84, 76), k.rnd.unit()));
    k.rect(16, 82, 84, 83, c(180, 150, 130));
    k.rect(22, 76, 25, 82, c(240, 230, 200));  // candles and a clock on the mantel
    k.rect(27, 78, 30, 82, c(240, 230, 200));
    k.rect(23, 74, 24, 76, c(255, 200, 110));
    k.rect(28, 76, 29, 78, c(255, 200, 110));
    k.rect(66, 74, 76, 82, c(120, 80, 50));
    k.ellipse(71, 78, 3, 3, c(236, 228, 210));
    k.rect(28, 98, 72, 137, c(22, 12, 10));
    k.glow(50, 122, 22, c(255, 140, 60), 0.35);
    k.rect(30, 136, 70, 137, c(60, 30, 20));
    k.rect(18, 137, 82, 142, c(105, 80, 70));
}

} // namespace sceneart
