// The records scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/RecordsScene.h"

namespace sceneart {

void paintRecords(Canvas& k, const LofiSpec&)
{
    k.room(c(130, 90, 70), c(100, 70, 55), 0.75);
    k.tileFloor(0.75, c(92, 76, 70), c(140, 122, 104));
    for (int y = 2; y < 130; y += 5)  // bare brick on the wall
        for (int x = (y / 5 % 2) * 6; x < 320; x += 12) {
            k.rect(x, y, x + 11, y + 4, mix(c(140, 80, 62), c(118, 66, 52), k.rnd.unit()));
            k.rect(x, y, x + 11, y + 1, c(156, 96, 76));
        }
    // The street through the door, its transom and the shop window, with their frames.
    k.through(LofiMask::panes(RecordsScene::glass()), [](Canvas& o) {
        o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.45);
        o.wetGround({0, 60, 320, 14}, c(40, 36, 55), c(230, 110, 200));
        o.wetGround({0, 78, 320, 50}, c(40, 36, 55), c(230, 110, 200));
    });
    k.neon(RecordsScene().signs);
    k.frames(RecordsScene::glass(), c(40, 80, 70));
    k.rect(86, 74, 179, 78, c(60, 110, 96));  // the window's sill
    // Posters on the brick, a rack of sleeves below them.
    const QColor posterInk[] = {c(230, 200, 80), c(80, 160, 200), c(220, 90, 120)};
    for (int i = 0; i < 3; ++i) {
        const int x = 196 + i * 38;
        k.rect(x, 18, x + 30, 58, c(236, 226, 206));
        k.ellipse(x + 15, 32, 9, 9, posterInk[i]);
        k.ellipse(x + 15, 32, 3, 3, c(30, 30, 30));
        k.rect(x + 4, 46, x + 26, 48, c(40, 40, 40));
        k.rect(x + 8, 51, x + 22, 52, posterInk[(i + 1) % 3]);
    }
    k.rect(186, 76, 314, 114, c(90, 60, 44));
    for (const int y : {94, 112}) {
        for (int x = 188; x < 312; x += 3) {
            const QColor sleeve = mix(mix(c(200, 60, 60), c(60, 90, 180), k.rnd.unit()), c(230, 210, 160), k.rnd.unit() * 0.5);
            k.rect(x, y - 14 - int(k.rnd.unit() * 3), x + 2, y, sleeve);
        }
        k.rect(186, y, 314, y + 2, c(70, 46, 34));
    }
    for (int i = 0; i < 3; ++i) {  // covers turned face out
        const int x = 200 + i * 40;
        k.rect(x, 116, x + 16, 132, mix(c(60, 90, 180), c(230, 120, 60), i * 0.5));
        k.ellipse(x + 8, 124, 5, 5, c(30, 30, 34));
    }
    // Before the glass: a tall speaker, the lamp, a crate of records.
    k.rect(39, 52, 49, 104, c(40, 34, 32));
    k.ellipse(44, 64, 3, 3, c(90, 90, 96));
    k.ellipse(44, 86, 4, 4, c(90, 90, 96));
    k.ellipse(44, 86, 1.5, 1.5, c(30, 30, 30));
    k.rect(67, 95, 82, 126, c(150, 110, 70));
    for (int x = 68; x < 82; x += 2)
        k.rect(x, 96, x + 1, 104, mix(c(200, 60, 60), c(60, 90, 180), k.rnd.unit()));
    k.rect(67, 104, 82, 106, c(110, 80, 50));
    k.rect(67, 114, 82, 115, c(110, 80, 50));
    // A plant hung in the window's corner on cords from its head, trailing down past
    // the sill; the lamp stands before it.
    k.p.setPen(QPen(c(150, 130, 100), 1));
    k.p.drawLine(QPointF(89.5, 17), QPointF(92.5, 64));
    k.p.drawLine(QPointF(98.5, 17), QPointF(95.5, 64));
    k.p.setPen(Qt::NoPen);
    for (const double sx : {84.0, 88.0, 92.0, 97.0, 101.0, 104.0}) {  // the trailing stems
        const double end = 80 + k.rnd.unit() * 11;
        for (double y = 69; y < end; y += 2.5) {
            const double x = sx + std::sin(y * 0.7 + sx) * 0.8;
            k.rect(std::floor(x), std::floor(y), std::floor(x) + 2, std::floor(y) + 2,
                   mix(c(40, 84, 50), c(96, 150, 80), k.rnd.unit()));
        }
    }
    k.rect(88, 64, 100, 71, c(170, 96, 64));  // the pot and its leaves
    k.rect(87, 64, 101, 66, c(198, 122, 86));
    for (int i = 0; i < 26; ++i) {
        const double x = k.rnd.range(84, 104), y = k.rnd.range(65, 73);
        k.ellipse(x, y, 1.8, 1.2, mix(c(40, 84, 50), c(110, 168, 90), k.rnd.unit()));
    }
    k.bulbsArt(RecordsScene::bulbXY(), c(255, 210, 140));
    const LofiMask::Quad& r = RecordsScene::record();
    k.rect(r[0] - r[2] - 4, r[1] - r[3] - 3, r[0] + r[2] + 4, r[1] + r[3] + 4, c(80, 55, 40));
    k.rect(r[0] - r[2] - 4, r[1] + r[3] + 2, r[0] + r[2] + 4, r[1] + r[3] + 4, c(60, 40, 30));
    k.ellipse(r[0], r[1], r[2], r[3], c(20, 20, 22));
    k.ellipse(r[0], r[1], r[2] * 0.7, r[3] * 0.7, c(34, 34, 38));
    k.ellipse(r[0], r[1], 3, 1.5, c(220, 70, 60));
    k.rect(r[0] + r[2] + 1, r[1] - r[3] - 1, r[0] + r[2] + 2, r[1], c(200, 200, 206));  // the tone arm
    k.glow(93, 82, 14, c(255, 190, 110), 0.5);  // the desk lamp
    k.poly({{89, 80}, {97, 80}, {99, 85}, {87, 85}}, c(60, 90, 70));
    k.rect(92, 85, 94, 100, c(50, 50, 50));
    k.rect(120, 122, 186, 150, c(90, 60, 45));  // the counter, the till and the cup
    k.rect(118, 119, 188, 123, c(130, 90, 64));
    k.rect(170, 108, 184, 119, c(60, 60, 66));
    k.rect(172, 110, 182, 113, c(120, 200, 140));
    k.cup(160, 119, c(230, 225, 215));
}

} // namespace sceneart
