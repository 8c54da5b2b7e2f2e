#include "scenes/AtticScene.h"

const std::vector<std::pair<float, float>>& AtticScene::sky()
{
    static const std::vector<std::pair<float, float>> shape{{98.3f, 0.0f}, {168.3f, 0.0f}, {200.8f, 23.3f}, {180.0f, 41.7f}, {156.7f, 68.3f}, {138.3f, 78.3f}, {80.0f, 81.7f}, {50.0f, 80.0f}, {45.0f, 75.0f}};
    return shape;
}
