#include "scenes/BusScene.h"

const std::vector<ARect>& BusScene::far()
{
    static const std::vector<ARect> shape{{172.0f, 69.0f, 187.0f, 81.0f}, {172.0f, 84.0f, 187.0f, 110.0f}, {190.0f, 76.0f, 195.0f, 106.0f}, {211.0f, 80.0f, 265.0f, 93.0f}, {286.0f, 58.0f, 320.0f, 96.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win1hi()
{
    static const std::vector<std::pair<float, float>> shape{{0.0f, 0.0f}, {48.0f, 0.0f}, {56.0f, 10.0f}, {62.0f, 20.0f}, {63.0f, 26.0f}, {63.0f, 56.0f}, {0.0f, 42.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win1lo()
{
    static const std::vector<std::pair<float, float>> shape{{0.0f, 46.0f}, {63.0f, 60.0f}, {63.0f, 140.0f}, {58.0f, 148.0f}, {0.0f, 174.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win2hi()
{
    static const std::vector<std::pair<float, float>> shape{{83.0f, 34.0f}, {88.0f, 30.0f}, {132.0f, 50.0f}, {137.0f, 56.0f}, {137.0f, 73.0f}, {83.0f, 61.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win2lo()
{
    static const std::vector<std::pair<float, float>> shape{{83.0f, 67.0f}, {137.0f, 77.0f}, {137.0f, 118.0f}, {132.0f, 123.0f}, {83.0f, 143.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win3hi()
{
    static const std::vector<std::pair<float, float>> shape{{145.0f, 58.0f}, {167.0f, 66.0f}, {167.0f, 78.0f}, {145.0f, 74.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& BusScene::win3lo()
{
    static const std::vector<std::pair<float, float>> shape{{145.0f, 77.0f}, {167.0f, 81.0f}, {167.0f, 115.0f}, {145.0f, 122.0f}};
    return shape;
}

const std::vector<ARect>& BusScene::straps()
{
    static const std::vector<ARect> shape{{303.0f, 0.0f, 319.0f, 44.0f}, {286.0f, 8.0f, 299.0f, 55.0f}, {266.0f, 32.0f, 276.0f, 67.0f}, {260.0f, 40.0f, 269.0f, 71.0f}, {255.0f, 50.0f, 262.0f, 75.0f}};
    return shape;
}

LofiMask BusScene::glass()
{
    return LofiMask::union_({LofiMask::artPoly(win1hi()), LofiMask::artPoly(win1lo()), LofiMask::artPoly(win2hi()),
                             LofiMask::artPoly(win2lo()), LofiMask::artPoly(win3hi()), LofiMask::artPoly(win3lo()),
                             LofiMask::panes(far())});
}
