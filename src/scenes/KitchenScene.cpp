#include "scenes/KitchenScene.h"

const std::vector<ARect>& KitchenScene::panes()
{
    static const std::vector<ARect> shape{{155.0f, 25.0f, 183.0f, 101.0f}, {189.0f, 25.0f, 256.0f, 104.0f}, {262.0f, 25.0f, 291.0f, 104.0f}};
    return shape;
}

const std::vector<ARect>& KitchenScene::front()
{
    static const std::vector<ARect> shape{{215.0f, 90.0f, 234.0f, 112.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& KitchenScene::tree()
{
    static const std::vector<std::pair<float, float>> shape{{4.9f, 126.5f}, {6.4f, 131.6f}, {6.5f, 116.1f}, {7.0f, 123.0f}, {9.3f, 126.5f}, {10.2f, 135.8f}, {10.5f, 109.0f}, {13.3f, 102.9f}, {13.3f, 117.8f}, {13.6f, 112.1f}, {15.0f, 133.2f}, {15.5f, 115.0f}, {15.9f, 122.6f}, {16.0f, 90.0f}, {16.5f, 128.5f}, {17.9f, 100.7f}, {18.2f, 96.0f}, {18.2f, 110.8f}, {20.2f, 119.6f}, {20.5f, 113.0f}, {20.6f, 94.0f}, {21.0f, 123.5f}, {21.5f, 103.0f}, {21.5f, 130.0f}, {21.7f, 135.2f}, {23.7f, 99.3f}, {24.5f, 95.5f}, {24.5f, 103.5f}, {24.8f, 107.8f}, {25.0f, 129.0f}, {25.3f, 125.0f}, {26.0f, 111.5f}, {26.1f, 91.8f}, {27.2f, 121.0f}, {28.2f, 100.1f}, {28.3f, 134.0f}, {29.0f, 115.0f}, {29.0f, 128.5f}, {30.1f, 103.6f}, {30.1f, 108.6f}, {32.3f, 112.2f}, {32.5f, 126.5f}, {33.1f, 136.0f}, {33.3f, 122.7f}, {35.8f, 116.1f}, {36.3f, 132.1f}, {38.2f, 122.3f}, {39.4f, 125.7f}};
    return shape;
}

const std::vector<std::pair<float, float>>& KitchenScene::garland()
{
    static const std::vector<std::pair<float, float>> shape{{141.1f, 21.7f}, {141.4f, 30.1f}, {143.6f, 43.8f}, {145.3f, 35.3f}, {149.5f, 15.2f}, {154.1f, 19.1f}, {167.4f, 19.9f}, {173.4f, 21.6f}, {182.6f, 23.3f}, {191.4f, 19.1f}, {197.1f, 15.7f}, {211.2f, 11.8f}, {225.2f, 13.9f}, {230.9f, 11.4f}, {238.8f, 16.8f}, {245.1f, 19.0f}, {253.6f, 20.6f}, {263.5f, 19.4f}, {271.0f, 18.8f}, {275.0f, 14.0f}, {280.3f, 12.3f}, {285.8f, 13.7f}, {292.2f, 8.5f}, {295.9f, 34.1f}, {297.4f, 13.6f}, {297.8f, 41.4f}, {300.2f, 18.4f}, {300.5f, 28.2f}};
    return shape;
}
