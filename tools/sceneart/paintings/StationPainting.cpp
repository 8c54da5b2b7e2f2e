// The station scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/StationScene.h"

namespace sceneart {

void paintStation(Canvas& k, const LofiSpec& s)
{
    k.room(c(150, 130, 100), c(110, 95, 80), 0.8);
    k.tileFloor(0.8, c(120, 104, 88), c(150, 134, 112));
    k.rect(0, 112, 320, 142, c(60, 90, 70));  // green panelling below the windows
    for (int x = 0; x < 320; x += 16) {
        k.rect(x + 2, 116, x + 14, 138, c(70, 104, 82));
        k.rect(x + 2, 116, x + 14, 117, c(90, 124, 100));
    }
    k.rect(0, 110, 320, 112, c(110, 84, 60));
    // A timetable and a poster on the wall, the lamp on its bracket above them.
    k.rect(8, 58, 48, 100, c(230, 224, 206));
    for (int y = 64; y < 96; y += 4)
        k.rect(12, y, 44, y + 1, c(90, 90, 100));
    k.rect(8, 58, 48, 62, c(40, 70, 120));
    k.rect(26, 40, 28, 46, c(60, 50, 40));
    k.rect(22, 40, 32, 41, c(60, 50, 40));
    k.through(s.masks[0], [](Canvas& o) {
        o.nightOutside(c(10, 12, 30), c(45, 45, 65), true, false, 0.5);
        o.wetGround({0, 100, 320, 80}, c(40, 40, 50), c(220, 200, 150));
    });
    k.boxes(StationScene::posts(), c(80, 70, 60));
    for (const ARect& pst : StationScene::posts())
        k.rect(pst.x0, pst.y0, pst.x0 + 1, pst.y1, c(120, 106, 92));
    // Plants in pots on the sill before the glass.
    for (const ARect& f : StationScene::front()) {
        const double mid = (f.y0 + f.y1) / 2 + 2;
        k.rect(f.x0, f.y0, f.x1, mid, c(50, 90, 50));
        for (int i = 0; i < 6; ++i)
            k.ellipse(f.x0 + 2 + k.rnd.unit() * (f.x1 - f.x0 - 4), f.y0 + 2 + k.rnd.unit() * (mid - f.y0 - 2), 2, 1.5,
                      c(90, 150, 80));
        k.rect(f.x0 + 1, mid, f.x1 - 1, f.y1, c(180, 100, 70));
        k.rect(f.x0, mid, f.x1, mid + 1, c(200, 120, 86));
    }
    k.rect(140, 111, 320, 113, c(150, 116, 84));  // the sill
    k.rect(176, 70, 178, 74, c(255, 50, 50));  // the signal on its post
    k.rect(150, 13, 221, 36, c(30, 28, 26));  // the departure board
    k.rect(152, 15, 219, 34, c(34, 24, 16));
    for (int y : StationScene::boardRows)
        for (int x = 155; x <= 215; x += 2)
            if (k.rnd.unit() < 0.6)
                k.rect(x, y, x + 1, y + 1, c(255, 170, 60));
    k.clockFace(98, 23, 10);
    for (const Vec3& l : StationScene::lamps())  // lamp heads
        k.rect(l.x - 2, l.y - 1, l.x + 2, l.y + 1, c(255, 220, 150));
    k.rect(235, 118, 259, 162, c(50, 50, 50));  // the stove and its fire window
    k.rect(233, 116, 261, 119, c(70, 70, 72));
    k.rect(239, 126, 255, 139, c(30, 30, 32));
    k.rect(241, 128, 253, 137, c(255, 150, 60));
    k.rect(236, 162, 239, 166, c(40, 40, 40));
    k.rect(255, 162, 258, 166, c(40, 40, 40));
    k.rect(245, 100, 249, 118, c(60, 60, 60));
    k.rect(160, 134, 226, 137, c(110, 70, 45));  // the bench, and the tea on it
    k.rect(160, 137, 226, 138, c(80, 50, 32));
    for (const int lx : {164, 220})
        k.rect(lx, 138, lx + 2, 156, c(50, 44, 40));
    k.rect(180, 134, 210, 137, c(130, 84, 54));
    k.cup(195, 134, c(235, 230, 220));
}

} // namespace sceneart
