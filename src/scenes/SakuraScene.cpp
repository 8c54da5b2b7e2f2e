#include "scenes/SakuraScene.h"

const Polygon& SakuraScene::river()
{
    static const Polygon shape = poly({{0.47f, 0.63f}, {0.65f, 0.64f}, {1.0f, 0.68f}, {1.0f, 0.97f}, {0.83f, 0.97f}, {0.76f, 0.925f}, {0.58f, 0.836f}, {0.48f, 0.78f}, {0.42f, 0.72f}, {0.43f, 0.66f}});
    return shape;
}
