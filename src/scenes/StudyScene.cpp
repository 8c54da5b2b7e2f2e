#include "scenes/StudyScene.h"

const Polygon& StudyScene::outside()
{
    static const Polygon shape = poly({{0.5703f, 0.0875f}, {0.7852f, 0.0701f}, {0.7852f, 0.7222f}, {0.7148f, 0.7222f}, {0.7148f, 0.6632f}, {0.5879f, 0.6632f}, {0.5879f, 0.6215f}, {0.5703f, 0.6215f}});
    return shape;
}
