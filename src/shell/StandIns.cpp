#include "shell/StandIns.h"

#include "platform/Defaults.h"

namespace StandIns {

SilentLofiSound::SilentLofiSound(const Defaults& defaults)
    : enabled_(defaults.boolValue(QStringLiteral("lofiSound")).value_or(true))
{
}

} // namespace StandIns

namespace StandIns {

void HiddenFireplace::placeDefault()
{
    // The bottom right of the first screen's work area, 24 points in.
    const std::vector<ScreenInfo> screens = screens_ ? screens_() : std::vector<ScreenInfo>{};
    if (screens.empty())
        return;
    const QRectF& v = screens.front().visibleFrame;
    frame_.moveTo(v.x() + v.width() - 24 - frame_.width(), v.y() + 24);
}

} // namespace StandIns
