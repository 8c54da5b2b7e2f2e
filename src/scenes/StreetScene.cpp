#include "scenes/StreetScene.h"

const Polygon& StreetScene::road()
{
    static const Polygon shape = poly({{0.6f, 0.63f}, {0.7f, 0.62f}, {0.8f, 1.0f}, {0.2f, 1.0f}, {0.42f, 0.76f}});
    return shape;
}
