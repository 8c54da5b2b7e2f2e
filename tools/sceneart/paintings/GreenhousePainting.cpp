// The greenhouse scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

namespace sceneart {

void paintGreenhouse(Canvas& k, const LofiSpec&)
{
    k.room(c(70, 100, 80), c(80, 70, 55), 0.8);
    // The garden at night beyond all the glass: trees, a hedge, the lawn, rain; the
    // things before the glass are painted over it after.
    k.through(LofiMask::runs(LofiData::greenhouseOutside()), [](Canvas& o) {
        o.vgrad({0, 0, 320, 120}, c(30, 40, 60), c(70, 90, 100));
        for (int i = 0; i < 14; ++i)
            o.ellipse(o.rnd.range(0, 320), o.rnd.range(70, 100), o.rnd.range(14, 30), o.rnd.range(16, 34), c(28, 48, 40));
        o.rect(0, 104, 320, 180, c(46, 70, 50));
        o.rect(0, 96, 320, 112, c(34, 58, 42));
        o.weather(true, false);
    });
    const TracedRegion& glass = tracedRegion("greenhouseOutside");
    k.parts(glass.behind);  // rafters, purlins, posts
    k.parts(glass.front);   // beds, pots, canes
    // A wicker armchair with its cushion, a little desk, a stool for the teapot.
    {
        const QColor cane = c(196, 156, 104), shade = c(150, 110, 70);
        k.ellipse(120, 122, 26, 16, cane);
        k.rect(94, 122, 146, 150, cane);
        for (int y = 110; y < 150; ++y)
            for (int x = 94; x < 146; ++x)
                if (((x + y) % 4 == 0 || (x - y) % 4 == 0) && std::hypot((x - 120) / 26.0, (y - 122) / 16.0) < 1.0 + (y > 122) * 9)
                    k.rect(x, y, x + 1, y + 1, shade);
        k.rect(88, 130, 100, 162, cane);  // the arms
        k.rect(140, 130, 152, 162, cane);
        k.rect(88, 130, 100, 132, c(220, 186, 130));
        k.rect(140, 130, 152, 132, c(220, 186, 130));
        k.rect(100, 144, 140, 152, c(150, 170, 130));  // the cushion
        k.rect(100, 144, 140, 145, c(180, 200, 160));
        k.rect(92, 152, 148, 172, cane);
        for (int x = 93; x < 148; x += 3)
            k.rect(x, 153, x + 1, 172, shade);
        k.rect(94, 172, 98, 180, shade);
        k.rect(142, 172, 146, 180, shade);
    }
    k.rect(26, 116, 63, 120, c(150, 110, 74));  // the desk
    k.rect(26, 116, 63, 117, c(190, 150, 104));
    k.rect(28, 120, 31, 136, c(110, 80, 54));
    k.rect(58, 120, 61, 136, c(110, 80, 54));
    k.rect(52, 108, 60, 116, c(180, 100, 70));  // a pot of herbs on it
    for (int i = 0; i < 6; ++i)
        k.ellipse(56 + k.rnd.range(-4, 4), 106 + k.rnd.range(-2, 2), 2, 1.5, c(90, 150, 80));
    k.rect(66, 119, 88, 122, c(200, 200, 190));  // the stool
    k.rect(68, 122, 71, 126, c(150, 150, 140));
    k.rect(83, 122, 86, 126, c(150, 150, 140));
    for (const Vec2& b : LofiData::greenhouseBulbs())
        k.rect(b.x, b.y, b.x + 1, b.y + 1, c(255, 220, 140));
    // The laptop on the desk and the teapot beside it.
    k.rect(30, 104, 47, 114, c(40, 45, 55));
    k.rect(31, 105, 46, 113, c(130, 180, 240));
    k.rect(27, 114, 50, 116, c(70, 75, 85));
    k.ellipse(75, 117, 7, 5, c(200, 90, 70));
    k.rect(69, 111, 75, 113, c(170, 70, 55));
    k.poly({{81, 116}, {86, 111}, {87, 112}, {82, 118}}, c(200, 90, 70));
}

} // namespace sceneart
