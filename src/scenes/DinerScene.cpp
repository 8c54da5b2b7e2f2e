#include "scenes/DinerScene.h"

const std::vector<ARect>& DinerScene::far()
{
    static const std::vector<ARect> shape{{179.0f, 54.0f, 185.0f, 96.0f}, {200.0f, 64.0f, 222.0f, 93.0f}, {258.0f, 64.0f, 296.0f, 93.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& DinerScene::glass1()
{
    static const std::vector<std::pair<float, float>> shape{{0.0f, 0.0f}, {58.0f, 0.0f}, {124.0f, 32.0f}, {124.0f, 124.0f}, {104.0f, 130.0f}, {0.0f, 172.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& DinerScene::glass2()
{
    static const std::vector<std::pair<float, float>> shape{{141.0f, 24.0f}, {176.0f, 57.0f}, {176.0f, 102.0f}, {141.0f, 108.0f}};
    return shape;
}

const std::vector<ARect>& DinerScene::front()
{
    static const std::vector<ARect> shape{{104.0f, 128.0f, 126.0f, 152.0f}, {54.0f, 33.0f, 101.0f, 87.0f}};
    return shape;
}
