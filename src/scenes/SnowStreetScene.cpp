#include "scenes/SnowStreetScene.h"

const Polygon& SnowStreetScene::cone()
{
    static const Polygon shape = poly({{0.588f, 0.34f}, {0.615f, 0.335f}, {0.7f, 0.56f}, {0.55f, 0.6f}});
    return shape;
}
