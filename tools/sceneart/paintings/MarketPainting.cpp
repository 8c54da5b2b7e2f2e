// The market scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/MarketScene.h"

namespace sceneart {

void paintMarket(Canvas& k, const LofiSpec&)
{
    k.room(c(110, 60, 50), c(90, 55, 40), 0.85);
    k.through(LofiMask::panes(MarketScene::panes()), [](Canvas& o) {
        o.nightOutside(c(15, 20, 50), c(60, 60, 100), false, true, 0.7);
        // Two houses with smoking chimneys across the square.
        o.rect(40, 62, 92, 112, c(50, 40, 55));
        o.rect(68, 55, 73, 62, c(60, 45, 50));
        o.rect(222, 66, 280, 112, c(50, 40, 55));
        o.rect(241, 59, 246, 66, c(60, 45, 50));
        for (const auto& hs : {QRect(40, 62, 52, 50), QRect(222, 66, 58, 46)}) {
            o.rect(hs.left() - 1, hs.top(), hs.right() + 2, hs.top() + 2, c(226, 230, 240));  // snow on the roofs
            for (int wy = hs.top() + 8; wy < hs.bottom() - 6; wy += 12)
                for (int wx = hs.left() + 5; wx < hs.right() - 5; wx += 12)
                    o.rect(wx, wy, wx + 5, wy + 6, (wx + wy) % 3 ? c(255, 200, 120) : c(40, 34, 50));
        }
        o.rect(0, 110, 320, 180, c(220, 225, 235));
        // A wooden stall behind the tree, its dark boards behind the cocoa's steam
        // and its hatch lit under the stall lights along its eave.
        o.rect(140, 94, 202, 152, c(66, 44, 36));
        for (int y = 97; y < 152; y += 4)
            o.rect(140, y, 202, y + 1, c(52, 34, 28));
        o.poly({{134, 96}, {171, 84}, {208, 96}}, c(92, 60, 44));
        o.poly({{138, 92}, {171, 83}, {204, 92}, {204, 94}, {171, 86}, {138, 94}}, c(226, 230, 240));
        o.rect(184, 103, 199, 116, c(255, 196, 120));
        o.rect(184, 114, 199, 118, c(120, 80, 56));
        o.rect(184, 103, 199, 104, c(200, 140, 80));
        o.poly({{138, 125}, {160, 50}, {183, 125}}, c(30, 90, 50));
    });
    k.bulbsArt(MarketScene::tree(), c(255, 220, 140));
    k.bulbsArt(MarketScene::stalls(), c(255, 190, 110));
    k.bulbsArt(MarketScene::garland(), c(255, 120, 100));
    // Before the window: a side table with the cocoa, the desk with the laptop, a stool
    // with the candle and an armchair at the right.
    k.rect(156, 152, 185, 155, c(120, 80, 56));
    k.rect(156, 152, 185, 153, c(160, 110, 76));
    k.rect(169, 155, 172, 171, c(90, 60, 42));
    k.rect(162, 169, 179, 171, c(90, 60, 42));
    k.rect(185, 144, 246, 149, c(130, 88, 60));
    k.rect(185, 144, 246, 145, c(170, 120, 84));
    k.rect(188, 149, 192, 173, c(100, 66, 46));
    k.rect(239, 149, 243, 173, c(100, 66, 46));
    k.rect(224, 149, 239, 165, c(110, 74, 52));
    k.rect(230, 156, 233, 157, c(200, 170, 110));
    k.rect(234, 132, 242, 144, c(60, 100, 60));  // a potted fir on the desk
    k.poly({{233, 134}, {238, 124}, {243, 134}}, c(40, 90, 50));
    k.rect(234, 138, 242, 144, c(170, 60, 50));
    k.rect(270, 164, 289, 166, c(120, 80, 56));
    k.rect(272, 166, 275, 169, c(90, 60, 42));
    k.rect(284, 166, 287, 169, c(90, 60, 42));
    k.rect(288, 117, 320, 166, c(140, 50, 50));
    k.rect(292, 121, 320, 142, c(160, 62, 60));
    k.rect(288, 140, 296, 166, c(120, 40, 42));
    k.rect(292, 142, 320, 150, c(176, 80, 74));
    for (int x = 296; x < 320; x += 6)
        k.rect(x, 125, x + 1, 126, c(110, 36, 40));
    k.ellipse(160, 53, 2, 2, c(255, 225, 140));  // the tree's star
    k.cup(170, 150, c(200, 80, 60));             // the cocoa
    k.rect(203, 128, 227, 141, c(40, 45, 55));   // the laptop
    k.rect(204, 129, 226, 140, c(140, 170, 240));
    k.rect(200, 141, 230, 144, c(70, 75, 85));
    k.rect(278, 153, 281, 162, c(240, 230, 210));  // the candle
    k.rect(275, 162, 284, 164, c(170, 150, 90));
}

} // namespace sceneart
