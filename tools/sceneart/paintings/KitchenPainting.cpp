// The kitchen scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/KitchenScene.h"

namespace sceneart {

void paintKitchen(Canvas& k, const LofiSpec&)
{
    k.room(c(220, 200, 170), c(150, 110, 80), 0.75);
    // Tiles behind the worktop, cupboards above it.
    k.rect(40, 62, 150, 106, c(226, 232, 228));
    for (int y = 62; y < 106; y += 6)
        k.rect(40, y, 150, y + 1, c(190, 200, 196));
    for (int y = 62; y < 106; y += 6)
        for (int x = 40 + (y / 6 % 2) * 3; x < 150; x += 6)
            k.rect(x, y, x + 1, y + 6, c(190, 200, 196));
    for (int x = 40; x < 140; x += 25) {
        k.rect(x, 18, x + 24, 54, c(120, 150, 130));
        k.rect(x + 2, 20, x + 22, 52, c(140, 172, 150));
        k.rect(x + 20, 42, x + 21, 48, c(200, 180, 120));
    }
    k.rect(38, 54, 142, 56, c(90, 110, 96));
    // The window: snow outside, white frames, a sill, curtains at the sides.
    // The night fills the whole glass, behind the poinsettia too.
    outsideThrough(k, LofiMask::panes(KitchenScene::panes()), c(15, 20, 50), c(70, 75, 110), false, true, 0.8);
    k.frames(KitchenScene::panes(), c(236, 232, 222));
    k.rect(150, 104, 296, 108, c(240, 236, 226));
    k.rect(150, 108, 296, 110, c(180, 170, 156));
    for (const int cx : {146, 294})
        for (int x = cx; x < cx + 8; ++x)
            k.rect(x, 14, x + 1, 118, (x - cx) % 3 ? c(200, 70, 60) : c(160, 50, 46));
    k.rect(140, 12, 304, 14, c(120, 90, 60));
    // The poinsettia on the sill before the middle pane.
    const ARect& f = KitchenScene::front()[0];
    k.rect(f.x0 + 4, f.y0 + 12, f.x1 - 4, f.y1 - 2, c(190, 110, 70));
    k.rect(f.x0 + 3, f.y0 + 12, f.x1 - 3, f.y0 + 14, c(160, 90, 60));
    for (int i = 0; i < 14; ++i) {
        const double a = i * 0.45, r = 3 + (i % 3) * 1.5;
        const double x = (f.x0 + f.x1) / 2.0 + r * std::cos(a), y = f.y0 + 6 + r * 0.6 * std::sin(a);
        k.ellipse(x, y, 3, 2, i % 4 ? c(200, 40, 50) : c(40, 100, 50));
    }
    k.rect((f.x0 + f.x1) / 2 - 1, f.y0 + 5, (f.x0 + f.x1) / 2 + 1, f.y0 + 7, c(250, 220, 90));
    // The Christmas tree in its pot, tiers of branches and parcels beneath.
    for (int t = 0; t < 5; ++t) {
        const double y = 82 + t * 11, w = 6 + t * 4;
        k.poly({{21, float(y)}, {float(21 + w), float(y + 16)}, {float(21 - w), float(y + 16)}}, c(30, 90, 50));
        k.poly({{21, float(y)}, {float(21 + w), float(y + 16)}, {float(21 + w * 0.2), float(y + 16)}}, c(22, 70, 40));
    }
    k.rect(15, 138, 28, 148, c(170, 60, 50));
    k.rect(14, 138, 29, 140, c(200, 80, 66));
    k.rect(30, 140, 40, 148, c(60, 90, 160));
    k.rect(34, 140, 36, 148, c(230, 200, 90));
    k.rect(2, 142, 13, 148, c(220, 200, 90));
    k.rect(7, 142, 8, 148, c(200, 60, 60));
    k.ellipse(21, 79, 2, 2, c(255, 225, 140));  // the star
    k.bulbsArt(KitchenScene::tree(), c(255, 220, 140));
    {
        // The garland's wire: down the left curtain, along the rod, down the right one.
        std::vector<std::pair<float, float>> left, rod, right;
        for (const auto& b : KitchenScene::garland())
            (b.first < 147 ? left : b.first > 293 ? right : rod).push_back(b);
        std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::sort(rod.begin(), rod.end());
        std::sort(right.begin(), right.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        QPolygonF line;
        for (const auto* part : {&left, &rod, &right})
            for (const auto& b : *part)
                line << QPointF(std::floor(b.first) + 0.5, std::floor(b.second) + 0.5);
        k.p.setPen(QPen(c(46, 80, 50), 1));
        k.p.drawPolyline(line);
        k.p.setPen(Qt::NoPen);
    }
    k.bulbsArt(KitchenScene::garland(), c(255, 120, 100));
    // The worktop with the hob, the kettle on it, the cupboards and the oven below.
    k.rect(38, 106, 150, 160, c(120, 150, 130));
    for (int x = 40; x < 150; x += 22)
        if (x + 20 < 92 || (x > 128 && x + 20 <= 150)) {
            k.rect(x, 110, x + 20, 156, c(140, 172, 150));
            k.rect(x + 17, 114, x + 18, 122, c(200, 180, 120));
        }
    k.rect(36, 102, 152, 106, c(170, 150, 130));
    k.rect(36, 102, 152, 103, c(200, 184, 164));
    k.rect(70, 101, 132, 103, c(60, 60, 64));  // the hob, with the kettle on it
    k.rect(92, 106, 128, 160, c(60, 60, 60));  // the oven and its window
    k.rect(94, 108, 126, 112, c(80, 80, 84));
    k.rect(99, 109, 101, 111, c(180, 180, 180));
    k.rect(119, 109, 121, 111, c(180, 180, 180));
    k.rect(99, 115, 120, 130, c(30, 28, 30));
    k.rect(101, 117, 118, 128, c(200, 100, 50));
    k.rect(101, 117, 118, 119, c(240, 150, 80));
    k.rect(98, 113, 122, 114, c(160, 160, 166));
    k.ellipse(83, 96, 7, 6, c(190, 190, 200));
    k.ellipse(81, 94, 3, 2, c(230, 230, 236));
    k.rect(81, 88, 86, 91, c(150, 150, 160));
    k.rect(89, 93, 93, 95, c(150, 150, 160));  // the spout
    k.rect(76, 88, 78, 94, c(60, 60, 64));     // the handle
    // The table with its cloth, the tea, and a chair pulled up.
    k.rect(230, 136, 285, 140, c(236, 232, 222));
    k.rect(230, 140, 285, 150, c(200, 60, 60));
    for (int x = 232; x < 285; x += 6)
        k.rect(x, 140, x + 3, 150, c(236, 232, 222));
    k.rect(236, 150, 238, 168, c(120, 85, 60));
    k.rect(277, 150, 279, 168, c(120, 85, 60));
    k.rect(290, 120, 293, 168, c(120, 85, 60));
    k.rect(286, 142, 306, 145, c(140, 100, 70));
    k.rect(303, 145, 305, 168, c(120, 85, 60));
    k.cup(255, 136, c(230, 60, 50));
}

} // namespace sceneart
