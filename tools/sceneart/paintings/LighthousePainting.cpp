// The lighthouse scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/LighthouseScene.h"

namespace sceneart {

void paintLighthouse(Canvas& k, const LofiSpec& s)
{
    k.room(c(90, 80, 70), c(70, 55, 45), 0.75);
    for (int x = 0; x < 320; x += 7) {  // tongue-and-groove boards on the walls
        k.rect(x, 0, x + 1, 132, c(72, 62, 54));
        k.rect(x + 1, 0, x + 2, 132, c(110, 98, 86));
    }
    // A chart pinned up on the left, a barometer between the windows and the stove.
    k.rect(14, 30, 58, 64, c(220, 206, 170));
    k.rect(16, 32, 56, 62, c(200, 190, 150));
    k.poly({{20, 50}, {30, 40}, {40, 44}, {52, 36}, {54, 58}, {22, 60}}, c(150, 180, 170));
    k.poly({{24, 52}, {32, 46}, {36, 54}}, c(190, 170, 120));
    k.rect(14, 30, 16, 32, c(200, 60, 50));
    k.rect(56, 30, 58, 32, c(200, 60, 50));
    // A narrow window in the right-hand wall, sky and two of the stars in it.
    k.rect(295, 16, 320, 64, c(120, 100, 80));
    k.vgrad({298, 19, 22, 42}, c(10, 15, 40), c(30, 38, 78));
    k.ellipse(306, 44, 6, 1, c(44, 54, 92));
    k.rect(298, 40, 320, 42, c(120, 100, 80));
    k.rect(295, 62, 320, 64, c(150, 126, 100));
    k.ellipse(282, 50, 7, 7, c(150, 110, 60));
    k.ellipse(282, 50, 5, 5, c(236, 230, 210));
    k.rect(282, 46, 283, 51, c(40, 40, 40));
    k.boxes(LighthouseScene::panes(), c(15, 20, 45));
    k.through(s.masks[0], [](Canvas& o) {
        o.vgrad({0, 0, 320, 180}, c(10, 15, 40), c(40, 50, 90));
        for (int i = 0; i < 8; ++i)  // thin clouds across the moonlit sky
            o.ellipse(o.rnd.range(100, 270), o.rnd.range(30, 70), o.rnd.range(8, 20), 1.5, c(50, 60, 100));
        o.glow(246, 33, 16, c(200, 210, 240), 0.35);
        o.ellipse(246, 33, 5, 5, c(235, 240, 225));  // the moon
        o.rect(194, 73, 215, 77, c(18, 18, 28));     // the ship and its mast
        o.rect(216, 71, 217, 77, c(18, 18, 28));
    });
    k.through(s.masks[1], [](Canvas& o) {
        o.vgrad({0, 76, 320, 56}, c(30, 40, 80), c(10, 16, 40));
        o.water({0, 76, 320, 56}, QColor(0, 0, 0, 0), c(120, 140, 190));
        for (int i = 0; i < 90; ++i) {  // the moon's path on the water
            const int y = 78 + int(o.rnd.unit() * 50), x = 246 + int(o.rnd.range(-1, 1) * (3 + (y - 78) * 0.25));
            o.rect(x, y, x + 1 + int(o.rnd.unit() * 3), y + 1, c(220, 226, 240));
        }
    });
    for (const Vec2& st : LofiData::lighthouseStars())
        k.rect(st.x, st.y, st.x + 1, st.y + 1, c(240, 240, 255));
    k.frames(LighthouseScene::panes(), c(120, 100, 80));
    k.boxes(LighthouseScene::posts(), c(120, 100, 80));
    for (const ARect& pst : LighthouseScene::posts())
        k.rect(pst.x0, pst.y0, pst.x0 + 1, pst.y1, c(160, 140, 116));
    k.rect(96, 128, 272, 133, c(130, 108, 86));  // the sill
    k.rect(96, 128, 272, 129, c(170, 146, 118));
    k.ellipse(150, 164, 60, 10, c(60, 70, 100));  // a rag rug
    k.ellipse(150, 164, 52, 7, c(140, 60, 56));
    k.ellipse(150, 164, 40, 5, c(70, 90, 120));
    k.ellipse(230, 150, 12, 5, c(180, 150, 100));  // a coil of rope
    k.ellipse(230, 149, 8, 3, c(140, 110, 70));
    k.ellipse(230, 148, 4, 1.5, c(180, 150, 100));
    // The oil lamp on its stand before the window.
    k.rect(153, 96, 172, 136, c(55, 45, 40));
    k.rect(157, 96, 165, 100, c(90, 80, 70));
    k.rect(158, 100, 164, 118, c(150, 140, 120));
    k.ellipse(161, 124, 7, 5, c(160, 115, 60));
    k.rect(153, 130, 172, 136, c(85, 62, 45));
    // The stove and its pipe, the radio on the shelf, the mug on the sill.
    k.rect(85, 40, 91, 108, c(40, 36, 36));
    k.rect(74, 108, 102, 142, c(45, 40, 40));
    k.rect(84, 118, 93, 127, c(255, 150, 60));
    k.rect(32, 104, 60, 107, c(85, 62, 45));
    k.rect(34, 91, 58, 104, c(110, 80, 55));
    k.rect(42, 95, 49, 99, c(230, 190, 120));
    k.rect(282, 150, 312, 153, c(85, 62, 45));
    k.cup(296, 150, c(230, 230, 220));
}

} // namespace sceneart
