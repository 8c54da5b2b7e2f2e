// The aurora scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/AuroraScene.h"

namespace sceneart {

void paintAurora(Canvas& k, const LofiSpec& s)
{
    k.room(c(100, 70, 50), c(80, 55, 40), 0.78);
    for (int y = 4; y < 136; y += 9) {  // the cabin's log wall
        k.rect(0, y, 320, y + 1, c(70, 46, 32));
        k.rect(0, y + 1, 320, y + 2, c(134, 96, 70));
        for (int x = int(k.rnd.unit() * 40); x < 320; x += 40 + int(k.rnd.unit() * 30))
            k.rect(x, y + 4, x + 3, y + 5, c(84, 58, 40));  // knots
    }
    // The stone chimney breast behind the stove.
    k.rect(186, 0, 252, 140, c(100, 96, 96));
    for (int y = 0; y < 140; y += 7)
        for (int x = 186 + (y / 7 % 2) * 5; x < 252; x += 11) {
            k.rect(x, y, std::min(x + 10, 252), y + 6, mix(c(120, 114, 112), c(86, 82, 84), k.rnd.unit()));
            k.rect(x, y, std::min(x + 10, 252), y + 1, c(140, 134, 130));
        }
    // The night outside the whole window: a snowy slope and pines under the sky.
    k.through(LofiMask::artPoly(AuroraScene::window()), [](Canvas& o) {
        o.vgrad({0, 0, 320, 110}, c(5, 10, 30), c(26, 56, 76));
        o.poly({{0, 96}, {60, 84}, {120, 92}, {180, 82}, {180, 180}, {0, 180}}, c(60, 80, 110));
        o.vgrad({0, 104, 320, 76}, c(200, 214, 230), c(150, 170, 200));
        for (int i = 0; i < 22; ++i) {
            const double x = 12 + o.rnd.unit() * 160, base = 100 + o.rnd.unit() * 12, h = 10 + o.rnd.unit() * 14;
            o.poly({{float(x), float(base - h)}, {float(x + h * 0.35), float(base)}, {float(x - h * 0.35), float(base)}},
                   c(14, 28, 36));
            o.rect(x - 1, base - h * 0.5, x + 2, base - h * 0.5 + 1, c(200, 214, 230));  // snow on the boughs
        }
    });
    // The aurora's curtains, violet at the ray tips and green at the hem.
    k.through(s.masks[1], [](Canvas& o) { o.vgrad({0, 0, 320, 78}, c(120, 80, 190), c(110, 255, 190)); });
    for (const Vec2& st : LofiData::auroraStars())
        k.rect(st.x, st.y, st.x + 1, st.y + 1, c(240, 240, 255));
    // The window's frame and glazing bars along its slanting edges.
    k.frameOutside(AuroraScene::window(), {{0, c(70, 46, 32), 7}});  // the window's frame, all of it outside the glass
    k.rect(8, 136, 170, 141, c(120, 84, 58));  // the sill
    // Before the glass: an armchair, the desk with the laptop, the telescope on its
    // tripod and the side table with the mug.
    k.rect(4, 110, 31, 166, c(150, 50, 46));
    k.rect(4, 110, 31, 114, c(180, 70, 60));
    for (int y = 118; y < 166; y += 8)
        k.rect(4, y, 31, y + 1, c(110, 36, 36));
    for (int x = 8; x < 31; x += 8)
        k.rect(x, 110, x + 1, 166, c(110, 36, 36));
    k.rect(28, 139, 74, 143, c(140, 98, 64));
    k.rect(28, 143, 74, 146, c(100, 70, 46));
    k.rect(30, 146, 33, 172, c(100, 70, 46));
    k.rect(69, 146, 72, 172, c(100, 70, 46));
    k.rect(33, 152, 69, 154, c(100, 70, 46));
    k.rect(28, 120, 40, 139, c(90, 130, 90));  // a plant on the desk
    for (int i = 0; i < 10; ++i)
        k.ellipse(34 + k.rnd.range(-5, 5), 124 + k.rnd.range(-4, 8), 3, 2, c(60, 120, 70));
    k.rect(30, 132, 38, 139, c(170, 100, 70));
    k.rect(42, 124, 61, 136, c(30, 32, 40));  // the laptop
    k.rect(43, 125, 60, 135, c(120, 190, 240));
    k.rect(39, 136, 64, 139, c(60, 62, 70));
    k.poly(std::vector<Vec2>{{78, 99}, {86, 95}, {122, 115}, {120, 126}, {110, 125}, {78, 109}}, c(60, 70, 96));
    k.poly(std::vector<Vec2>{{80, 100}, {86, 97}, {121, 116}, {119, 119}}, c(110, 124, 160));
    k.rect(110, 114, 122, 126, c(190, 160, 90));  // the brass ring of the objective
    k.rect(112, 116, 120, 124, c(40, 50, 70));
    for (const auto& leg : {std::pair{86.0, 153.0}, std::pair{96.0, 153.0}, std::pair{106.0, 153.0}}) {
        k.p.setPen(QPen(c(70, 50, 36), 2));
        k.p.drawLine(QPointF(96, 114), QPointF(leg.first, leg.second));
        k.p.setPen(Qt::NoPen);
    }
    k.rect(98, 142, 118, 145, c(140, 98, 64));
    k.rect(100, 145, 102, 154, c(100, 70, 46));
    k.rect(114, 145, 116, 154, c(100, 70, 46));
    k.cup(108, 142, c(220, 210, 200));  // the mug
    // A rug on the boards, the stove and its firelight.
    k.ellipse(150, 164, 70, 12, c(120, 50, 50));
    k.ellipse(150, 164, 62, 9, c(160, 110, 70));
    k.ellipse(150, 164, 54, 7, c(130, 60, 56));
    k.rect(214, 0, 222, 104, c(35, 33, 37));  // the stove pipe
    k.glow(219, 128, 30, c(255, 140, 60), 0.15);
    k.rect(198, 104, 242, 150, c(40, 38, 42));  // the stove, its firebox and hearth
    k.rect(196, 102, 244, 105, c(55, 52, 58));
    k.rect(205, 120, 233, 137, c(22, 14, 12));
    k.rect(205, 136, 233, 138, c(90, 80, 75));
    k.rect(200, 150, 204, 156, c(30, 28, 32));
    k.rect(236, 150, 240, 156, c(30, 28, 32));
    k.rect(190, 156, 250, 160, c(110, 104, 100));
    k.rect(227, 95, 241, 102, c(150, 150, 160));  // the kettle
    k.rect(231, 93, 237, 95, c(120, 120, 130));
    k.rect(241, 96, 245, 98, c(150, 150, 160));
    k.rect(258, 100, 270, 150, c(90, 60, 40));  // logs stacked by the stove
    for (int y = 102; y < 150; y += 6)
        for (int x = 258; x < 270; x += 6)
            k.ellipse(x + 3, y + 3, 3, 3, c(170, 130, 90));
}

} // namespace sceneart
