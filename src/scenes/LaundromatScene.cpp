#include "scenes/LaundromatScene.h"

const std::vector<LofiMask::Quad>& LaundromatScene::drumShapes()
{
    static const std::vector<LofiMask::Quad> shape{{{26.3f, 71.2f, 7.5f, 9.5f}, {57.8f, 72.0f, 7.0f, 8.4f}, {113.8f, 73.7f, 5.8f, 7.5f}, {138.5f, 74.5f, 5.2f, 7.4f}, {26.7f, 120.5f, 7.1f, 9.2f}, {57.7f, 118.0f, 6.9f, 8.3f}, {87.3f, 115.8f, 6.25f, 7.8f}, {114.0f, 113.5f, 5.7f, 7.7f}}};
    return shape;
}

const std::vector<ARect>& LaundromatScene::panes()
{
    static const std::vector<ARect> shape{{206.0f, 52.0f, 225.0f, 130.0f}, {229.0f, 42.0f, 251.0f, 142.0f}, {256.0f, 35.0f, 274.0f, 151.0f}, {280.0f, 21.0f, 320.0f, 169.0f}};
    return shape;
}
