// The bus scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/BusScene.h"

namespace sceneart {

void paintBus(Canvas& k, const LofiSpec& s)
{
    k.room(c(150, 150, 140), c(70, 70, 75), 0.8);
    k.vgrad({0, 0, 320, 40}, c(110, 112, 110), c(150, 150, 140));  // the curved roof lining
    for (int x = 0; x < 320; x += 12)  // its ribs, closing up towards the back
        k.p.fillRect(QRectF(x, 0, 1, 40 - std::abs(x - 210) * 0.1), c(130, 130, 122));
    k.vgrad({0, 100, 320, 44}, c(70, 90, 120), c(50, 66, 92));  // the blue lower panels
    k.rect(0, 100, 320, 101, c(190, 190, 180));
    // The floor: ribbed rubber, a yellow edge strip along the aisle.
    for (int y = 144; y < 180; y += 3)
        k.rect(0, y, 320, y + 1, c(56, 56, 62));
    k.poly({{150, 144}, {230, 144}, {320, 176}, {320, 180}, {20, 180}}, c(80, 80, 86));
    k.poly({{150, 144}, {154, 144}, {26, 180}, {20, 180}}, c(230, 190, 60));
    k.through(s.masks[0], [](Canvas& o) {
        o.nightOutside(c(10, 12, 30), c(50, 40, 70), true, false, 0.62);
        o.wetGround({0, 104, 320, 76}, c(38, 36, 50), c(230, 120, 190));
    });
    k.neon(BusScene().signs);
    // The ceiling light strip running back along the roof.
    k.poly({{124, 0}, {142, 0}, {214, 66}, {204, 70}}, c(200, 200, 190));
    k.poly({{127, 0}, {139, 0}, {210, 66}, {206, 68}}, c(255, 250, 230));
    // Seats on the right of the aisle, their high backs towards us, smaller and
    // closer together towards the back; blue moquette with a chrome grab rail.
    {
        const double seats[][4] = {{198, 108, 222, 128}, {212, 110, 250, 146}, {236, 112, 318, 170}};
        for (const auto& st : seats) {
            const double x0 = st[0], y0 = st[1], x1 = st[2], y1 = st[3], w = x1 - x0;
            k.rect(x0 + 2, y1, x1, y1 + 2, c(40, 40, 48));  // its shadow on the floor
            k.rect(x0, y0 + 2, x1, y1, c(44, 60, 120));
            k.rect(x0 + 1, y0, x1 - 1, y0 + 2, c(44, 60, 120));
            k.rect(x1 - std::max(2.0, w * 0.08), y0 + 2, x1, y1, c(30, 42, 90));  // the side in shade
            for (double yy = y0 + 5; yy < y1 - 2; yy += 4)  // the moquette's pattern
                for (double xx = x0 + 2 + std::fmod(yy, 8) / 2; xx < x1 - 3; xx += 6)
                    k.rect(std::floor(xx), std::floor(yy), std::floor(xx) + 1, std::floor(yy) + 1, c(230, 180, 60));
            k.rect(x0 + w * 0.2, y0 - 3, x1 - w * 0.2, y0 - 1, c(210, 210, 214));  // the grab rail
            k.rect(x0 + w * 0.2, y0 - 3, x0 + w * 0.2 + 1, y0 + 1, c(210, 210, 214));
            k.rect(x1 - w * 0.2 - 1, y0 - 3, x1 - w * 0.2, y0 + 1, c(210, 210, 214));
        }
    }
    // The hand straps. The script swings them by redrawing each row of a strap's
    // span shifted sideways, so behind them every row is one plain colour (no ribs,
    // stripes or dither), each strap lies inside its span with room for the swing,
    // and the far ones, whose spans overlap, are kept thin.
    for (int y = 2; y < 78; ++y) {
        const QColor plain = y < 40 ? mix(c(110, 112, 110), c(150, 150, 140), y / 39.0)
                                    : mix(c(150, 150, 140).darker(125), c(150, 150, 140).lighter(108), y / 143.0);
        k.rect(246, y, y < 56 ? 320 : 284, y + 1, plain);
    }
    k.plain.push_back(QRect(246, 0, 74, 78));
    struct Strap {
        int band, bandW, ringTop, ring0, ring1;
    };
    const Strap looks[] = {{310, 2, 34, 306, 316}, {291, 2, 46, 288, 297}, {272, 1, 59, 271, 275},
                           {262, 1, 63, 260, 266}, {257, 1, 69, 256, 261}};
    for (std::size_t i = 0; i < BusScene::straps().size() && i < std::size(looks); ++i) {
        const ARect& st = BusScene::straps()[i];
        const Strap& l = looks[i];
        k.rect(l.band, st.y0, l.band + l.bandW, l.ringTop, c(60, 70, 110));
        const QColor ring = c(236, 236, 228);
        k.rect(l.ring0, l.ringTop, l.ring1, l.ringTop + 1, ring);
        k.rect(l.ring0, st.y1 - 2, l.ring1, st.y1 - 1, ring);
        k.rect(l.ring0, l.ringTop, l.ring0 + 1, st.y1 - 1, ring);
        k.rect(l.ring1 - 1, l.ringTop, l.ring1, st.y1 - 1, ring);
    }
    k.rect(250, 0, 320, 2, c(190, 190, 196));  // the rail they hang from
    // The pole, narrower than the gap the script leaves it, so no swing reaches it.
    k.rect(278, 0, 282, 180, c(200, 200, 205));
    k.rect(279, 0, 280, 180, c(235, 235, 240));
    k.rect(277, 97, 286, 106, c(230, 200, 60));  // the stop button's plate and button
    k.rect(280, 100, 282, 102, c(220, 40, 40));
}

} // namespace sceneart
