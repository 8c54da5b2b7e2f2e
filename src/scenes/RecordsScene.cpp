#include "scenes/RecordsScene.h"

const std::vector<ARect>& RecordsScene::glass()
{
    static const std::vector<ARect> shape{{39.0f, 34.0f, 80.0f, 124.0f}, {37.0f, 15.0f, 82.0f, 27.0f}, {88.0f, 17.0f, 177.0f, 74.0f}};
    return shape;
}

const std::vector<ARect>& RecordsScene::front()
{
    static const std::vector<ARect> shape{{39.0f, 52.0f, 49.0f, 104.0f}, {82.0f, 64.0f, 106.0f, 92.0f}, {67.0f, 95.0f, 82.0f, 126.0f}};
    return shape;
}

const LofiMask::Quad& RecordsScene::record()
{
    static const LofiMask::Quad shape{112.0f, 111.0f, 19.0f, 7.0f};
    return shape;
}

const std::vector<std::pair<float, float>>& RecordsScene::bulbXY()
{
    static const std::vector<std::pair<float, float>> shape{{9.2f, 2.8f}, {13.2f, 7.7f}, {16.8f, 10.5f}, {20.8f, 12.7f}, {24.8f, 13.0f}, {29.2f, 12.0f}, {33.8f, 11.8f}, {39.4f, 14.2f}, {45.8f, 15.8f}, {52.1f, 17.0f}, {59.1f, 17.8f}, {65.9f, 17.1f}, {73.7f, 15.2f}, {80.7f, 12.3f}, {88.0f, 12.8f}, {94.2f, 15.8f}, {101.8f, 17.7f}, {109.7f, 18.2f}, {115.9f, 17.9f}, {121.7f, 16.4f}, {127.8f, 14.9f}, {132.9f, 12.6f}, {137.6f, 13.0f}, {142.2f, 15.4f}, {148.5f, 17.2f}, {154.2f, 18.6f}, {161.8f, 19.2f}, {167.8f, 19.4f}, {173.2f, 17.8f}, {179.0f, 16.1f}, {185.2f, 15.3f}, {190.5f, 16.7f}, {196.8f, 17.2f}, {202.5f, 16.7f}, {209.2f, 15.4f}, {214.5f, 13.2f}, {219.8f, 10.0f}, {224.2f, 5.2f}, {228.9f, 2.1f}, {234.9f, 3.8f}, {240.7f, 4.1f}, {248.5f, 3.0f}, {255.8f, 0.8f}};
    return shape;
}
