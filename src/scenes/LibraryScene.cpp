#include "scenes/LibraryScene.h"

const Polygon& LibraryScene::box()
{
    static const Polygon shape = poly({{0.1f, 0.03f}, {0.42f, 0.03f}, {0.42f, 0.69f}, {0.1f, 0.69f}});
    return shape;
}

const std::vector<LofiMask::Quad>& LibraryScene::panes()
{
    static const std::vector<LofiMask::Quad> shape = [] {
        struct Group {
            std::vector<Vec2> cols, rows;
        };
        const Group groups[] = {
            {{{0.1026f, 0.1714f}, {0.1888f, 0.2491f}},
             {{0.2006f, 0.3146f}, {0.3336f, 0.4413f}, {0.4539f, 0.5637f}, {0.5764f, 0.682f}}},
            {{{0.314f, 0.3574f}, {0.374f, 0.4185f}},
             {{0.2513f, 0.3505f}, {0.361f, 0.454f}, {0.4645f, 0.5553f}, {0.5659f, 0.6588f}}},
        };
        std::vector<LofiMask::Quad> out;
        for (const Group& g : groups)
            for (Vec2 c : g.cols)
                for (Vec2 r : g.rows)
                    out.push_back({c.x, r.x, c.y, r.y});
        return out;
    }();
    return shape;
}

const Polygon& LibraryScene::arch1()
{
    static const Polygon shape = poly({{0.1023f, 0.1542f}, {0.1038f, 0.1425f}, {0.1082f, 0.1172f}, {0.1154f, 0.0938f}, {0.125f, 0.0734f}, {0.1367f, 0.0566f}, {0.1501f, 0.0441f}, {0.1647f, 0.0364f}, {0.1798f, 0.0338f}, {0.1949f, 0.0364f}, {0.2094f, 0.0441f}, {0.2228f, 0.0566f}, {0.2345f, 0.0734f}, {0.2441f, 0.0938f}, {0.2513f, 0.1172f}, {0.2557f, 0.1425f}, {0.2572f, 0.1689f}});
    return shape;
}

const Polygon& LibraryScene::arch2()
{
    static const Polygon shape = poly({{0.3144f, 0.2145f}, {0.3154f, 0.2035f}, {0.3183f, 0.1799f}, {0.3231f, 0.1581f}, {0.3295f, 0.139f}, {0.3372f, 0.1234f}, {0.3461f, 0.1118f}, {0.3557f, 0.1046f}, {0.3657f, 0.1022f}, {0.3758f, 0.1046f}, {0.3854f, 0.1118f}, {0.3943f, 0.1234f}, {0.402f, 0.139f}, {0.4084f, 0.1581f}, {0.4131f, 0.1799f}, {0.4161f, 0.2035f}, {0.4171f, 0.228f}});
    return shape;
}

const std::vector<LofiMask::Quad>& LibraryScene::lamps()
{
    static const std::vector<LofiMask::Quad> shape{{{0.575f, 0.66f, 0.13f, 0.565f}, {0.845f, 0.68f, 0.15f, 0.58f}, {0.985f, 0.62f, 0.06f, 0.545f}}};
    return shape;
}
