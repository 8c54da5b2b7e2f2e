#include "scenes/StoreScene.h"

const std::vector<std::pair<float, float>>& StoreScene::glass()
{
    static const std::vector<std::pair<float, float>> shape{{137.0f, 59.0f}, {236.0f, 45.0f}, {320.0f, 44.0f}, {320.0f, 154.0f}, {268.0f, 154.0f}, {137.0f, 112.0f}};
    return shape;
}

const std::vector<ARect>& StoreScene::front()
{
    static const std::vector<ARect> shape{{163.0f, 107.0f, 209.0f, 143.0f}, {150.0f, 96.0f, 166.0f, 128.0f}, {205.0f, 135.0f, 214.0f, 151.0f}, {224.0f, 122.0f, 244.0f, 153.0f}};
    return shape;
}
