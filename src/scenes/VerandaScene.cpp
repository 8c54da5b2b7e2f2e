#include "scenes/VerandaScene.h"

const Polygon& VerandaScene::pond()
{
    static const Polygon shape = poly({{0.686f, 0.6457f}, {0.719f, 0.638f}, {0.774f, 0.634f}, {0.818f, 0.6399f}, {0.862f, 0.6301f}, {0.862f, 0.7396f}, {0.818f, 0.7553f}, {0.7608f, 0.7514f}, {0.6948f, 0.7514f}, {0.675f, 0.724f}, {0.6838f, 0.677f}});
    return shape;
}

const Polygon& VerandaScene::tail()
{
    static const Polygon shape = poly({{0.7273f, 0.2233f}, {0.7436f, 0.2241f}, {0.7161f, 0.3399f}, {0.6922f, 0.3336f}});
    return shape;
}
