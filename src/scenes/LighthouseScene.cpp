#include "scenes/LighthouseScene.h"

const std::vector<ARect>& LighthouseScene::panes()
{
    static const std::vector<ARect> shape{{100.0f, 20.0f, 135.0f, 128.0f}, {140.0f, 20.0f, 183.0f, 128.0f}, {188.0f, 18.0f, 225.0f, 128.0f}, {230.0f, 16.0f, 268.0f, 128.0f}};
    return shape;
}

const std::vector<ARect>& LighthouseScene::posts()
{
    static const std::vector<ARect> shape{{121.0f, 89.0f, 126.0f, 128.0f}, {199.0f, 89.0f, 204.0f, 128.0f}, {255.0f, 89.0f, 261.0f, 128.0f}};
    return shape;
}

const std::vector<ARect>& LighthouseScene::sea()
{
    static const std::vector<ARect> shape = [] {
        std::vector<ARect> out;
        for (const ARect& p : panes())
            out.push_back({p.x0, 77, p.x1, p.y1});  // the horizon lies on row 77
        return out;
    }();
    return shape;
}
