#include "scenes/AuroraScene.h"

const std::vector<std::pair<float, float>>& AuroraScene::window()
{
    static const std::vector<std::pair<float, float>> shape{{12.0f, 0.0f}, {166.0f, 19.0f}, {166.0f, 123.0f}, {12.0f, 139.0f}};
    return shape;
}

const std::vector<ARect>& AuroraScene::front()
{
    static const std::vector<ARect> shape{{4.0f, 110.0f, 31.0f, 166.0f}, {28.0f, 120.0f, 74.0f, 172.0f}, {86.0f, 116.0f, 107.0f, 153.0f}, {98.0f, 133.0f, 118.0f, 154.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& AuroraScene::scope()
{
    static const std::vector<std::pair<float, float>> shape{{78.0f, 99.0f}, {86.0f, 95.0f}, {122.0f, 115.0f}, {120.0f, 126.0f}, {110.0f, 125.0f}, {78.0f, 109.0f}};
    return shape;
}
