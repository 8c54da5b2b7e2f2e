// The store scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/StoreScene.h"

namespace sceneart {

void paintStore(Canvas& k, const LofiSpec&)
{
    k.room(c(226, 222, 208), c(130, 130, 135), 0.8);
    k.tileFloor(0.8, c(236, 232, 222), c(200, 210, 214));
    k.rect(0, 0, 320, 44, c(238, 238, 232));  // the ceiling's panels
    for (int x = 0; x < 320; x += 40)
        k.rect(x, 0, x + 1, 44, c(200, 204, 204));
    for (int y = 11; y < 44; y += 11)
        k.rect(0, y, 320, y + 1, c(212, 214, 212));
    k.rect(0, 44, 320, 48, c(40, 150, 110));  // the chain's green band under it
    k.rect(0, 47, 320, 48, c(250, 200, 60));
    // The street outside the whole window, things before the glass painted after.
    k.through(LofiMask::artPoly(StoreScene::glass()), [](Canvas& o) {
        o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.55);
        o.wetGround({0, 98, 320, 82}, c(38, 36, 50), c(230, 120, 190));
    });
    k.neon(StoreScene().signs);
    k.frameOutside(StoreScene::glass(), {{0, c(90, 96, 104), 5}});  // the shop window's frame
    // The fridges: lit glass doors on shelves of bottles and cans.
    k.rect(2, 52, 131, 154, c(110, 116, 124));
    k.rect(2, 52, 131, 58, c(60, 150, 200));
    for (int x = 10; x < 120; x += 14)
        k.rect(x, 54, x + 8, 56, c(230, 240, 250));
    for (int i = 0; i < 3; ++i) {
        const int x0 = 5 + 42 * i, x1 = 42 + 42 * i;
        k.rect(x0, 60, x1, 150, c(206, 236, 246));
        for (int y = 74; y < 150; y += 16) {
            k.rect(x0, y, x1, y + 1, c(150, 170, 180));
            for (int x = x0 + 1; x < x1 - 1; x += 3) {
                const QColor drink[] = {c(220, 60, 50), c(60, 150, 70), c(240, 180, 50), c(60, 90, 200), c(240, 240, 240)};
                const int hgt = 6 + int(k.rnd.unit() * 5);
                const QColor col = drink[int(k.rnd.unit() * 5) % 5];
                k.rect(x, y - hgt, x + 2, y, col);
                k.rect(x, y - hgt, x + 1, y - hgt + 1, col.lighter(150));
            }
        }
        k.rect(x1 - 3, 90, x1 - 2, 116, c(90, 96, 104));  // the handle
        k.rect(x1, 60, x1 + 5, 150, c(110, 116, 124));
    }
    // Before the glass: the water boiler with the noodle cup, the eat-in table with the
    // laptop, a basket on the floor and a stool.
    k.rect(150, 96, 166, 128, c(236, 236, 232));
    k.rect(150, 96, 166, 99, c(200, 60, 60));
    k.rect(154, 102, 162, 106, c(60, 70, 90));
    k.rect(156, 106, 160, 109, c(160, 160, 160));
    k.rect(150, 124, 166, 128, c(180, 180, 176));
    k.rect(163, 127, 209, 131, c(200, 150, 100));
    k.rect(163, 131, 209, 133, c(150, 104, 70));
    k.rect(166, 133, 169, 143, c(90, 90, 96));
    k.rect(203, 133, 206, 143, c(90, 90, 96));
    k.rect(205, 138, 214, 151, c(200, 50, 50));  // the basket
    for (int x = 206; x < 214; x += 2)
        k.rect(x, 140, x + 1, 150, c(150, 30, 36));
    k.rect(206, 135, 207, 139, c(200, 50, 50));
    k.rect(212, 135, 213, 139, c(200, 50, 50));
    k.rect(224, 122, 244, 126, c(220, 60, 60));  // the stool
    k.rect(226, 126, 228, 153, c(120, 120, 128));
    k.rect(240, 126, 242, 153, c(120, 120, 128));
    k.rect(226, 140, 242, 141, c(120, 120, 128));
    for (const Vec3& tb : StoreScene::tubes()) {  // the ceiling tubes
        k.rect(tb.x - 0.7 * tb.z - 1, tb.y - 2, tb.x + 0.7 * tb.z + 1, tb.y + 1, c(170, 175, 180));
        k.rect(tb.x - 0.7 * tb.z, tb.y - 1, tb.x + 0.7 * tb.z, tb.y, c(255, 255, 245));
    }
    k.rect(153, 111, 162, 119, c(240, 80, 60));  // the noodle cup
    k.rect(152, 110, 163, 112, c(250, 240, 230));
    k.rect(176, 114, 196, 127, c(40, 45, 60));  // the laptop
    k.rect(178, 116, 194, 125, c(120, 170, 255));
    // Near us, a low gondola of snacks, its end cap towards us.
    k.rect(0, 156, 118, 180, c(214, 216, 220));
    k.rect(0, 156, 118, 158, c(240, 242, 244));
    for (const int y : {166, 178}) {
        k.rect(0, y, 118, y + 2, c(170, 174, 180));
        for (int x = 2; x < 114; x += 5) {
            const QColor bag[] = {c(230, 70, 60), c(250, 190, 50), c(70, 150, 220), c(90, 190, 90), c(240, 120, 180)};
            const QColor col = bag[int(k.rnd.unit() * 5) % 5];
            const int hgt = 6 + int(k.rnd.unit() * 3);
            k.rect(x, y - hgt, x + 4, y, col);
            k.rect(x + 1, y - hgt + 2, x + 3, y - hgt + 3, col.lighter(150));
        }
    }
    k.rect(118, 156, 124, 180, c(40, 150, 110));  // the end cap with a price board
    k.rect(119, 160, 123, 166, c(250, 200, 60));
}

} // namespace sceneart
