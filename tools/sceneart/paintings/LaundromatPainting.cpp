// The laundromat scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/LaundromatScene.h"

namespace sceneart {

void paintLaundromat(Canvas& k, const LofiSpec& s)
{
    k.room(c(214, 206, 186), c(120, 120, 130), 0.78);
    k.tileFloor(0.78, c(214, 200, 170), c(96, 150, 150));
    k.rect(0, 60, 320, 138, c(200, 226, 216));  // mint tiles up to the dado
    for (int y = 60; y < 138; y += 6)
        k.rect(0, y, 320, y + 1, c(170, 200, 190));
    for (int x = 0; x < 320; x += 6)
        k.rect(x, 60, x + 1, 138, c(170, 200, 190));
    k.rect(0, 58, 320, 60, c(120, 170, 180));
    k.rect(8, 18, 44, 48, c(170, 130, 90));  // a notice board with cards pinned up
    for (int i = 0; i < 5; ++i) {
        const int x = 11 + (i % 3) * 11, y = 21 + (i / 3) * 13;
        k.rect(x, y, x + 9, y + 10, i % 2 ? c(250, 240, 170) : c(240, 240, 236));
        k.rect(x + 4, y, x + 5, y + 1, c(220, 50, 50));
    }
    const TracedRegion& glass = tracedRegion("laundromatGlass");
    k.parts(glass.behind);
    k.through(s.masks[0], [](Canvas& o) {
        o.nightOutside(c(15, 18, 40), c(40, 40, 70), true, false, 0.55);
        o.wetGround({0, 100, 320, 80}, c(40, 42, 58), c(220, 120, 190));
    });
    k.neon(LaundromatScene().signs);  // signs across the street
    k.parts(glass.front);  // the folding counter, the sign's chain
    // The machines stand in columns on the floor, a dryer stacked on each washer:
    // cream bodies shaded on the side, a control strip with a dial and a lamp, a chrome
    // ring round each door. A column with one door has a cupboard or a shelf instead.
    {
        struct Column {
            double x, half;
            const LofiMask::Quad *upper, *lower;
        };
        std::vector<Column> cols;
        for (const LofiMask::Quad& d : LaundromatScene::drumShapes()) {
            auto it = std::find_if(cols.begin(), cols.end(), [&](const Column& cl) { return std::abs(cl.x - d[0]) < 4; });
            if (it == cols.end()) {
                cols.push_back({d[0], 0, nullptr, nullptr});
                it = cols.end() - 1;
            }
            (d[1] < 95 ? it->upper : it->lower) = &d;
            it->half = std::max(it->half, double(d[2]) + 6);
        }
        const double floorY = 140;
        const auto body = [&](double x0, double y0, double x1, double y1, const QColor& stripe) {
            k.rect(x0 + 1, y0 + 1, x1 + 2, y1, c(150, 156, 160));  // the shadow on the wall
            k.rect(x0, y0, x1, y1, c(238, 234, 222));
            k.rect(x1 - 2, y0, x1, y1, c(200, 196, 188));
            k.rect(x0, y0, x1, y0 + 4, c(214, 216, 218));
            k.rect(x0, y0 + 4, x1, y0 + 5, stripe);
            k.rect(x0 + 2, y0 + 1, x0 + 5, y0 + 3, c(90, 90, 100));
            k.rect(x1 - 6, y0 + 1, x1 - 4, y0 + 3, c(120, 220, 130));
        };
        const QColor stripes[] = {c(90, 180, 170), c(240, 150, 120), c(120, 160, 220), c(236, 196, 90), c(180, 140, 210)};
        int n = 0;
        for (const Column& cl : cols) {
            const double x0 = std::floor(cl.x - cl.half), x1 = std::ceil(cl.x + cl.half);
            const double split = cl.lower ? std::floor((*cl.lower)[1] - (*cl.lower)[3] - 9) : 92;
            if (cl.lower)
                body(x0, split, x1, floorY, stripes[n++ % 5]);
            else {  // a cupboard of powders under the dryer
                k.rect(x0 + 1, split + 1, x1 + 2, floorY, c(150, 156, 160));
                k.rect(x0, split, x1, floorY, c(170, 200, 196));
                k.rect(x0 + 1, split + 2, (x0 + x1) / 2 - 0.5, floorY - 2, c(186, 214, 210));
                k.rect((x0 + x1) / 2 + 0.5, split + 2, x1 - 1, floorY - 2, c(186, 214, 210));
            }
            if (cl.upper)
                body(x0, std::floor((*cl.upper)[1] - (*cl.upper)[3] - 7), x1, split, stripes[n++ % 5]);
            else {  // a shelf with boxes of powder over the washer
                k.rect(x0 - 1, split - 14, x1 + 1, split - 12, c(150, 120, 90));
                k.rect(x0 + 1, split - 24, x0 + 6, split - 14, c(240, 120, 80));
                k.rect(x0 + 7, split - 21, x0 + 11, split - 14, c(90, 150, 220));
            }
            for (const auto* d : {cl.upper, cl.lower}) {
                if (!d)
                    continue;
                const auto& q = *d;
                k.ellipse(q[0], q[1], q[2] + 1.5, q[3] + 1.5, c(160, 166, 176));
                k.ellipse(q[0], q[1], q[2], q[3], c(60, 80, 110));
                k.rect(q[0] - q[2] * 0.5, q[1] - q[3] * 0.6, q[0] - q[2] * 0.5 + 1, q[1] - q[3] * 0.2, c(150, 180, 210));
            }
            k.rect(x0, floorY, x1, floorY + 1, c(90, 94, 104));  // the kick plate's shadow
        }
    }
    k.rect(104, 150, 134, 166, c(120, 160, 200));  // a laundry basket on the floor
    for (int x = 106; x < 134; x += 3)
        k.rect(x, 152, x + 1, 166, c(90, 130, 170));
    k.ellipse(112, 150, 6, 3, c(240, 200, 210));
    k.ellipse(124, 149, 7, 3, c(220, 230, 250));
    k.clockFace(84, 32, 7);
    k.rect(96, 9, 140, 13, c(190, 190, 200));  // the tube light and its fitting
    k.rect(97, 10, 139, 12, c(255, 255, 245));
    k.rect(152, 116, 178, 119, c(150, 130, 110));  // a shelf with the cup
    k.cup(157, 116, c(230, 225, 215));
}

} // namespace sceneart
