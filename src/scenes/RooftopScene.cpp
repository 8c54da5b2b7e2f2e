#include "scenes/RooftopScene.h"

const Polygon& RooftopScene::sea()
{
    static const Polygon shape = poly({{0.585f, 0.515f}, {1.0f, 0.5f}, {1.0f, 0.63f}, {0.62f, 0.605f}});
    return shape;
}
