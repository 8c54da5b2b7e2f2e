#include "scenes/StationScene.h"

const std::vector<ARect>& StationScene::panes()
{
    static const std::vector<ARect> shape = [] {
        const Vec2 rows[] = {{45, 63}, {67, 86}, {89, 108}};
        const Vec2 cols[] = {{147, 164}, {168, 187}, {192, 211}, {215, 232}, {256, 273}, {278, 298}, {303, 320}};
        std::vector<ARect> out;
        for (Vec2 r : rows)
            for (Vec2 c : cols)
                out.push_back({c.x, r.x, c.y, r.y});
        return out;
    }();
    return shape;
}

const std::vector<ARect>& StationScene::front()
{
    static const std::vector<ARect> shape{{206.0f, 97.0f, 215.0f, 112.0f}, {219.0f, 94.0f, 230.0f, 112.0f}, {258.0f, 96.0f, 274.0f, 112.0f}, {275.0f, 99.0f, 284.0f, 112.0f}};
    return shape;
}

const std::vector<ARect>& StationScene::posts()
{
    static const std::vector<ARect> shape{{78.0f, 50.0f, 82.0f, 104.0f}, {117.0f, 62.0f, 121.0f, 100.0f}, {175.0f, 68.0f, 178.0f, 104.0f}};
    return shape;
}
