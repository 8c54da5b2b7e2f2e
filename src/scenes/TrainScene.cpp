#include "scenes/TrainScene.h"

const std::vector<ARect>& TrainScene::panes()
{
    static const std::vector<ARect> shape{{61.0f, 51.0f, 222.0f, 119.0f}, {62.0f, 13.0f, 221.0f, 40.0f}};
    return shape;
}
