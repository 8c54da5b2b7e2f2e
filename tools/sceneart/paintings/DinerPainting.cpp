// The diner scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/DinerScene.h"

namespace sceneart {

void paintDiner(Canvas& k, const LofiSpec& s)
{
    k.room(c(170, 60, 60), c(200, 200, 200), 0.78);
    k.tileFloor(0.78, c(40, 40, 46), c(226, 224, 216));
    k.rect(0, 112, 320, 140, c(236, 228, 206));  // cream panelling under a chrome rail
    for (int x = 0; x < 320; x += 8)
        k.rect(x, 112, x + 1, 140, c(206, 196, 176));
    k.rect(0, 110, 320, 113, c(210, 214, 222));
    k.rect(0, 110, 320, 111, c(250, 250, 255));
    // The street through all the glass; what stands before it is painted after.
    k.through(LofiMask::union_({LofiMask::artPoly(DinerScene::glass1()), LofiMask::artPoly(DinerScene::glass2()),
                                LofiMask::panes(DinerScene::far())}),
              [](Canvas& o) {
                  o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.55);
                  o.wetGround({0, 98, 320, 82}, c(38, 36, 50), c(230, 120, 190));
              });
    // The booth: red vinyl benches either side of its table, buttoned.
    // (the near one is cut where the window comes down behind it)
    k.poly({{84, 139}, {103, 131}, {103, 160}, {84, 160}}, c(190, 40, 44));
    for (double y = 142; y < 158; y += 8)
        k.rect(88, y, 89, y + 1, c(140, 24, 30));
    k.rect(127, 118, 137, 160, c(190, 40, 44));
    k.rect(127, 118, 137, 120, c(230, 90, 90));
    for (double y = 124; y < 156; y += 8)
        k.rect(131, y, 132, y + 1, c(140, 24, 30));
    k.rect(104, 128, 126, 131, c(150, 40, 45));  // the booth's table on its pedestal
    k.rect(104, 128, 126, 129, c(220, 224, 230));
    k.rect(113, 131, 117, 150, c(190, 194, 200));
    k.rect(108, 150, 122, 152, c(160, 164, 170));
    k.boxes({DinerScene::front()[1]}, c(24, 20, 30));   // the sign's backing
    k.glow(80, 58, 30, c(255, 214, 150), 0.35);
    k.through(s.masks[1], [](Canvas& o) { o.rect(0, 0, 320, 180, c(255, 214, 150)); });
    for (const Vec3& l : DinerScene::lamps()) {  // pendant lamps
        k.rect(std::floor(l.x), 0, std::floor(l.x) + 1, l.y - 2, c(40, 30, 30));
        k.rect(l.x - 3, l.y - 2, l.x + 3, l.y + 1, c(240, 200, 120));
    }
    k.rect(230, 80, 254, 122, c(150, 60, 40));  // the jukebox: arched, banded in colour, a grille
    k.ellipse(242, 82, 12, 6, c(150, 60, 40));
    k.ellipse(242, 82, 10, 4, c(250, 200, 90));
    k.rect(231, 82, 233, 120, c(250, 120, 60));
    k.rect(251, 82, 253, 120, c(250, 120, 60));
    k.rect(234, 86, 250, 104, c(240, 200, 120));
    for (int y = 88; y < 104; y += 3)
        k.rect(236, y, 248, y + 1, c(200, 140, 80));
    k.rect(234, 108, 250, 120, c(60, 30, 24));
    for (int x = 235; x < 250; x += 2)
        k.rect(x, 109, x + 1, 119, c(180, 150, 110));
    // The counter at the right with its stools.
    k.rect(262, 118, 320, 150, c(200, 60, 60));
    k.rect(260, 114, 320, 118, c(220, 224, 230));
    k.rect(262, 130, 320, 132, c(220, 224, 230));
    for (const int sx : {276, 304}) {
        k.ellipse(sx, 156, 8, 2.5, c(200, 40, 44));
        k.rect(sx - 1, 158, sx + 1, 176, c(200, 204, 210));
        k.ellipse(sx, 176, 5, 1.5, c(160, 164, 170));
    }
    k.clockFace(241, 65, 7);
    // The high back of the bench across the long table, buttoned red vinyl: the
    // coffee's steam rises in front of it.
    k.rect(139, 113, 225, 134, c(176, 36, 42));
    k.rect(139, 113, 225, 115, c(222, 84, 86));
    for (int x = 146; x < 224; x += 10)
        k.rect(x, 116, x + 1, 134, c(140, 26, 32));
    for (int y = 120; y < 134; y += 7)
        for (int x = 151; x < 224; x += 10)
            k.rect(x, y, x + 1, y + 1, c(120, 20, 26));
    k.rect(138, 134, 226, 137, c(120, 40, 40));  // the table with coffee and laptop
    k.rect(138, 134, 226, 135, c(220, 224, 230));
    k.rect(180, 137, 184, 160, c(190, 194, 200));
    k.cup(150, 134, c(112, 74, 56));  // a stoneware mug, dark under the steam it gives
    k.rect(147, 130, 153, 131, c(170, 130, 100));
    k.rect(204, 124, 222, 135, c(40, 45, 60));
    k.rect(206, 126, 220, 133, c(140, 180, 255));
}

} // namespace sceneart
