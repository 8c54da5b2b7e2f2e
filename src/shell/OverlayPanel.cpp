#include "shell/OverlayPanel.h"

#include "overlay/FrostOverlay.h"

OverlayPanel::OverlayPanel(const ScreenInfo& screen, DesktopEvents* events)
    : window_(std::make_unique<FrostOverlayWindow>(screen, events))
{
}

OverlayPanel::~OverlayPanel() = default;

QRectF OverlayPanel::frame() const { return window_->globalFrame(); }
void OverlayPanel::orderFront() { window_->orderFront(); }
void OverlayPanel::orderOut() { window_->orderOut(); }
bool OverlayPanel::ignoresMouse() const { return window_->ignoresMouse(); }
void OverlayPanel::setIgnoresMouse(bool ignores) { window_->setIgnoresMouse(ignores); }

ScreenEffect OverlayPanel::effect() const { return window_->frostView().effect(); }

void OverlayPanel::apply(const OverlayParams& params)
{
    FrostView& v = window_->frostView();
    v.level = float(params.level);
    v.setEffect(params.effect);
    v.misty = params.misty;
    v.fireflyAmount = float(params.fireflyAmount);
    v.snowRate = float(params.snowRate);
    v.amount = float(params.amount);
    v.snowMelt = float(params.snowMelt);
    v.snow().fireTarget = params.fireTarget;
    v.snow().fireLit = params.fireLit;
    // Off this screen the fire's place stays as it was; only the glow goes.
    if (params.glowPos) {
        v.glowPos = *params.glowPos;
        v.glow = float(params.glow);
    } else {
        v.glow = 0;
    }
}

void OverlayPanel::setSurfaces(std::vector<SnowSurface> surfaces) { window_->frostView().surfaces = std::move(surfaces); }
bool OverlayPanel::snowActive() const { return window_->frostView().snowActive(); }
double OverlayPanel::lastDraw() const { return window_->lastDraw(); }
bool OverlayPanel::isPaused() const { return window_->frostView().isPaused(); }
void OverlayPanel::setPaused(bool paused) { window_->frostView().setPaused(paused); }
void OverlayPanel::drawOnce() { window_->frostView().draw(); }
int OverlayPanel::preferredFramesPerSecond() const { return window_->frostView().preferredFramesPerSecond(); }
void OverlayPanel::setPreferredFramesPerSecond(int fps) { window_->frostView().setPreferredFramesPerSecond(fps); }
void OverlayPanel::setSteadyGlow(bool steady) { window_->frostView().steadyGlow = steady; }

bool OverlayPanel::wipe(QPointF from, QPointF to)
{
    FrostRenderer* renderer = window_->frostView().renderer();
    if (!renderer)
        return false;
    renderer->wipe(from, to);
    return true;
}

void OverlayPanel::refreeze(double dt, double perSecond)
{
    if (FrostRenderer* renderer = window_->frostView().renderer())
        renderer->refreeze(float(dt), float(perSecond));
}

void OverlayPanel::clearWipes()
{
    if (FrostRenderer* renderer = window_->frostView().renderer())
        renderer->clearWipes();
}

bool OverlayPanel::hasWipes() const
{
    const FrostRenderer* renderer = window_->frostView().renderer();
    return renderer && renderer->hasWipes();
}

bool OverlayPanel::holdsBall() const { return bool(window_->frostView().snow().held); }

bool OverlayPanel::ballsOrSteam() const
{
    const SnowField& snow = window_->frostView().snow();
    return snow.held || !snow.thrown().empty() || !snow.puffs().empty();
}

double OverlayPanel::snowDepth(QPointF viewPoint) const { return window_->frostView().snow().snowDepth(viewPoint); }

void OverlayPanel::startSpaceGrace(double seconds)
{
    SnowField& snow = window_->frostView().snow();
    snow.quietUntil = snow.t() + float(seconds);
}

void OverlayPanel::setFireCallbacks(std::function<void(float radius, bool lit)> onFire,
                                    std::function<bool(QPointF viewPoint)> fireVisible)
{
    SnowField& snow = window_->frostView().snow();
    snow.onFire = std::move(onFire);
    snow.fireVisible = std::move(fireVisible);
}

std::shared_ptr<ScreenOverlay> OverlayPanels::make(const ScreenInfo& screen)
{
    return std::make_shared<OverlayPanel>(screen, events_);
}
