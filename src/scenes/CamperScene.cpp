#include "scenes/CamperScene.h"

const Polygon& CamperScene::lake()
{
    static const Polygon shape = poly({{0.375f, 0.52f}, {0.6f, 0.515f}, {0.61f, 0.6f}, {1.0f, 0.6f}, {1.0f, 0.8f}, {0.75f, 0.82f}, {0.56f, 0.79f}, {0.555f, 0.68f}, {0.44f, 0.68f}, {0.44f, 0.66f}, {0.375f, 0.66f}});
    return shape;
}
