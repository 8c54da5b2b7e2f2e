// The ramen scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/RamenScene.h"

namespace sceneart {

void paintRamen(Canvas& k, const LofiSpec& s)
{
    k.room(c(120, 70, 50), c(90, 55, 40), 0.7);
    for (int x = 0; x < 320; x += 6) {  // slatted wood on the wall
        k.rect(x, 0, x + 1, 126, c(96, 54, 38));
        k.rect(x + 1, 0, x + 2, 126, c(140, 86, 62));
    }
    k.rect(30, 62, 112, 104, c(226, 222, 210));  // tiles behind the stove
    for (int y = 62; y < 104; y += 5)
        k.rect(30, y, 112, y + 1, c(180, 176, 166));
    for (int x = 30; x < 112; x += 5)
        k.rect(x, 62, x + 1, 104, c(180, 176, 166));
    k.glow(72, 96, 26, c(255, 170, 90), 0.2);
    // Wooden menu tags hung in a row, brushed with the dishes' names.
    for (int i = 0; i < 5; ++i) {
        const int x = 114 + i * 9;
        k.rect(x, 52, x + 7, 72, c(220, 196, 150));
        k.rect(x, 52, x + 7, 53, c(150, 110, 70));
        for (int y = 55; y < 70; y += 3 + int(k.rnd.unit() * 2))
            k.rect(x + 2 + int(k.rnd.unit() * 2), y, x + 5, y + 1, c(40, 30, 26));
        k.rect(x + 2, 69, x + 5, 71, c(190, 50, 40));  // the price seal
    }
    k.rect(112, 50, 160, 52, c(80, 50, 36));
    const TracedRegion& glass = tracedRegion("ramenGlass");
    k.parts(glass.behind);
    outsideThrough(k, s.masks[0], c(15, 15, 40), c(50, 40, 70), true, false, 0.7);
    k.through(s.masks[1], [](Canvas& o) { o.wetGround({0, 0, 320, 180}, c(40, 40, 55), c(230, 120, 160)); });
    const RamenScene scene;
    k.neon(scene.signs);  // signs across the street
    k.parts(tracedRegion("ramenStreet").front);  // the bin on the pavement
    k.parts(glass.front);  // noren, bottles, the lantern
    // The noren is cloth: folds down each panel, a rod along its top, a paler hem, a
    // white crest on every panel.
    {
        const ArtGrid& noren = glass.front[0].cells;
        for (int y = 0; y < artH; ++y)
            for (int x = 0; x < artW; ++x) {
                if (!noren.at(x, y))
                    continue;
                QColor col = glass.front[0].colour;
                if (x % 4 == 0)
                    col = col.darker(125);
                else if (x % 4 == 2)
                    col = col.lighter(112);
                if (!noren.at(x, y - 1))
                    col = c(60, 40, 30);  // the rod
                else if (!noren.at(x, y + 1))
                    col = col.lighter(130);  // the hem
                k.rect(x, y, x + 1, y + 1, col);
            }
        for (const double cx : {235.0, 272.5, 299.0}) {
            k.ellipse(cx, 54, 4, 4, c(232, 228, 214));
            k.rect(cx - 2, 54, cx + 2, 56, c(58, 68, 126));  // a bowl and its chopsticks
            k.rect(cx - 1, 56, cx + 1, 57, c(58, 68, 126));
            k.rect(cx - 1, 51, cx + 3, 52, c(58, 68, 126));
        }
    }
    k.bulbs(LofiData::ramenBulbs(), c(255, 200, 120), 1);
    for (const Twinkle& l : scene.lanterns) {  // red paper lanterns
        k.glow(l.x, l.y, l.r, c(255, 110, 70), 0.4);
        k.ellipse(l.x, l.y, l.r * 0.3, l.r * 0.4, c(200, 50, 40));
        k.rect(std::floor(l.x) - 1, l.y - l.r * 0.4 - 1, std::floor(l.x) + 2, l.y - l.r * 0.4, c(40, 30, 25));
    }
    k.rect(0, 126, 200, 130, c(110, 70, 44));  // the counter: its raised ledge, top and front
    k.rect(0, 130, 200, 140, c(170, 118, 72));
    k.rect(0, 130, 200, 131, c(210, 160, 110));
    k.rect(0, 140, 200, 170, c(90, 50, 36));
    for (int x = 0; x < 200; x += 10)
        k.rect(x, 140, x + 1, 170, c(70, 38, 28));
    for (const int sx : {30, 80, 130, 180}) {  // stools
        k.ellipse(sx, 160, 11, 3, c(170, 50, 40));
        k.rect(sx - 10, 160, sx + 11, 162, c(130, 36, 30));
        k.rect(sx - 1, 162, sx + 1, 180, c(60, 60, 66));
    }
    k.ellipse(106, 131, 9, 3, c(230, 220, 200));  // the bowl
    k.ellipse(106, 130, 7, 1.5, c(200, 140, 80));
    k.rect(104, 129, 106, 130, c(250, 240, 220));  // egg and greens on the broth
    k.rect(108, 129, 110, 130, c(90, 150, 70));
    k.rect(112, 127, 124, 128, c(120, 70, 40));  // the chopsticks
    k.rect(70, 124, 75, 130, c(190, 210, 220));  // a glass of water, the condiments
    k.rect(140, 125, 143, 130, c(180, 40, 30));
    k.rect(145, 124, 148, 130, c(60, 40, 30));
    k.rect(40, 100, 100, 104, c(60, 60, 65));  // the stove and its pots
    k.rect(40, 104, 100, 126, c(80, 80, 86));
    k.rect(44, 108, 96, 110, c(110, 110, 116));
    k.rect(58, 101, 64, 102, c(90, 150, 255));  // the burners' flames
    k.rect(80, 101, 86, 102, c(90, 150, 255));
    k.rect(76, 79, 90, 100, c(150, 150, 160));
    k.rect(75, 79, 91, 81, c(120, 120, 130));
    k.rect(77, 81, 78, 100, c(200, 200, 210));
    k.rect(55, 88, 67, 100, c(140, 140, 150));
    k.rect(54, 88, 68, 90, c(110, 110, 120));
    k.rect(56, 90, 57, 100, c(190, 190, 200));
    k.rect(68, 92, 74, 93, c(60, 50, 40));  // a handle
}

} // namespace sceneart
