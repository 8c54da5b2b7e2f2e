#include "scenes/GreenhouseScene.h"

const std::vector<ARect>& GreenhouseScene::panes()
{
    static const std::vector<ARect> shape{{236.0f, 0.0f, 272.0f, 180.0f}, {283.0f, 0.0f, 320.0f, 180.0f}, {88.0f, 58.0f, 127.0f, 108.0f}, {0.0f, 62.0f, 24.0f, 104.0f}};
    return shape;
}

const std::vector<ARect>& GreenhouseScene::front()
{
    static const std::vector<ARect> shape{{88.0f, 108.0f, 152.0f, 180.0f}, {26.0f, 104.0f, 63.0f, 136.0f}, {66.0f, 108.0f, 88.0f, 126.0f}};
    return shape;
}
