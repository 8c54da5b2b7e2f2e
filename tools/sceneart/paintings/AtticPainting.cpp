// The attic scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/AtticScene.h"

namespace sceneart {

void paintAttic(Canvas& k, const LofiSpec& s)
{
    k.room(c(150, 120, 96), c(80, 55, 40), 0.75);
    // The sloping ceiling: boards and rafters running up to the ridge.
    k.poly({{0, 0}, {320, 0}, {320, 60}, {250, 92}, {20, 96}, {0, 104}}, c(104, 74, 54));
    for (int i = -12; i <= 12; ++i) {
        const double x = 135 + i * 26;
        k.p.setPen(QPen(c(84, 58, 42), 1));
        k.p.drawLine(QPointF(135 + i * 4, 0), QPointF(x, 100));
        k.p.setPen(Qt::NoPen);
    }
    for (int i = -6; i <= 6; i += 2) {
        k.poly({{float(135 + i * 4 - 1), 0}, {float(135 + i * 4 + 2), 0}, {float(135 + i * 26 + 4), 100}, {float(135 + i * 26 - 3), 100}},
               c(70, 46, 32));
    }
    k.rect(0, 94, 320, 98, c(70, 46, 32));  // the purlin where the slope meets the knee wall
    k.rect(0, 98, 320, 99, c(120, 92, 70));
    outsideThrough(k, s.masks[0], c(15, 20, 45), c(60, 70, 100), false, true, 1.2);
    // The skylight's deep wooden frame, all of it outside the glass.
    k.frameOutside(AtticScene::sky(), {{2, c(60, 40, 30), 7}, {0, c(180, 150, 110), 5}});
    k.frames({{296, 66, 320, 106}}, c(180, 150, 110));
    k.rect(290, 108, 320, 110, c(200, 170, 130));
    // The radiator under the side window, a bookcase on the left, a rug under the desk.
    k.rect(292, 114, 318, 134, c(210, 206, 196));
    for (int x = 294; x < 318; x += 3)
        k.rect(x, 115, x + 1, 133, c(170, 166, 158));
    k.rect(296, 134, 298, 137, c(120, 120, 120));
    k.rect(312, 134, 314, 137, c(120, 120, 120));
    k.rect(6, 100, 44, 140, c(90, 60, 42));
    for (int y = 104; y < 140; y += 12) {
        k.rect(8, y + 10, 42, y + 12, c(70, 46, 32));
        for (int x = 9; x < 41;) {
            const int bw = 2 + int(k.rnd.unit() * 3), bh = 6 + int(k.rnd.unit() * 4);
            k.rect(x, y + 10 - bh, x + bw, y + 10, mix(c(170, 60, 50), c(60, 100, 140), k.rnd.unit()));
            x += bw + (k.rnd.unit() < 0.2);
        }
    }
    k.ellipse(122, 162, 70, 10, c(80, 100, 120));
    k.ellipse(122, 162, 62, 7, c(110, 130, 150));
    k.bulbs(LofiData::atticBulbs(), c(255, 210, 130), 1);
    k.rect(70, 136, 176, 141, c(70, 50, 35));  // the desk
    k.rect(70, 136, 176, 137, c(110, 80, 56));
    k.rect(74, 141, 78, 160, c(55, 40, 28));
    k.rect(168, 141, 172, 160, c(55, 40, 28));
    k.rect(150, 141, 168, 158, c(62, 45, 32));  // its drawers
    k.rect(158, 146, 160, 147, c(160, 130, 90));
    k.rect(158, 152, 160, 153, c(160, 130, 90));
    k.rect(80, 102, 111, 128, c(30, 35, 45));  // the monitor
    k.rect(82, 104, 109, 126, c(110, 150, 220));
    k.rect(84, 107, 100, 108, c(200, 220, 250));
    k.rect(84, 111, 104, 112, c(170, 200, 240));
    k.rect(84, 115, 96, 116, c(170, 200, 240));
    k.rect(93, 128, 98, 136, c(30, 35, 45));
    k.rect(88, 134, 103, 136, c(30, 35, 45));
    k.rect(106, 133, 124, 135, c(50, 52, 60));  // the keyboard
    k.rect(146, 133, 156, 136, c(50, 45, 40));  // the desk lamp
    k.rect(149, 112, 151, 133, c(50, 45, 40));
    k.rect(140, 110, 150, 112, c(50, 45, 40));
    k.glow(137.6, 112, 10, c(255, 200, 120), 0.5);
    k.rect(132, 105, 144, 110, c(200, 170, 110));
    k.rect(160, 128, 168, 136, c(200, 100, 70));  // a stack of books
    k.rect(159, 124, 169, 128, c(80, 120, 90));
    k.cup(127, 136, c(220, 210, 200));
    k.rect(192, 118, 212, 122, c(90, 60, 46));  // the chair, turned from the desk
    for (int x = 194; x < 212; x += 5)
        k.rect(x, 122, x + 2, 136, c(76, 50, 38));
    k.rect(192, 118, 194, 160, c(70, 46, 34));
    k.rect(210, 118, 212, 160, c(70, 46, 34));
    k.rect(188, 136, 216, 140, c(100, 68, 50));
    k.rect(188, 140, 190, 160, c(70, 46, 34));
    k.rect(214, 140, 216, 160, c(70, 46, 34));
}

} // namespace sceneart
