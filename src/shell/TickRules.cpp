#include "shell/TickRules.h"

#include "platform/Screens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace TickRules {

bool tickBusy(const TickActivity& in)
{
    return in.fireActive || in.windowList || in.overlaysBusy || in.dragging || in.audio || in.pointerActive
           || in.sinceInput < inputGraceSeconds;
}

bool pointerLookDue(double now, double lastLook)
{
    // Less slack than a brisk tick, so that brisk ticks still look once in twenty.
    constexpr double early = 0.02;
    return now - lastLook >= idleTickSeconds - early;
}

double timeStep(double now, double lastTick)
{
    const double dt = now - lastTick;
    if (!std::isfinite(dt) || dt <= 0)
        return 0;
    return std::min(dt, maxTimeStep);
}

ColdStyle coldStyle(bool lofiChosen, Season season)
{
    if (lofiChosen)
        return ColdStyle::none;
    switch (season) {
    case Season::winter: return ColdStyle::frost;
    case Season::spring: return ColdStyle::mist;
    case Season::summer: return ColdStyle::none;
    case Season::autumn: return ColdStyle::mist;
    }
    return ColdStyle::frost;
}

ScreenEffect overlayEffect(Season season)
{
    switch (season) {
    case Season::winter: return ScreenEffect::snow;
    case Season::spring: return ScreenEffect::petals;
    case Season::summer: return ScreenEffect::fireflies;
    case Season::autumn: return ScreenEffect::leaves;
    }
    return ScreenEffect::snow;
}

bool overlayMisty(Season season) { return season == Season::spring || season == Season::autumn; }

namespace {
int byPower(PowerMode power, int full, int battery, int low)
{
    switch (power) {
    case PowerMode::full: return full;
    case PowerMode::battery: return battery;
    case PowerMode::low: return low;
    }
    return full;
}
} // namespace

int sceneRate(PowerMode power) { return byPower(power, 24, 20, 15); }

int briskOverlayRate(PowerMode power) { return byPower(power, 30, 24, 20); }

int overlayBaseRate(Season season, PowerMode power)
{
    switch (season) {
    case Season::winter: return briskOverlayRate(power);
    case Season::summer: return 15;
    case Season::spring:
    case Season::autumn: return byPower(power, 24, 24, 20);
    }
    return briskOverlayRate(power);
}

double fireflyShare(const QString& timeOfDay)
{
    if (timeOfDay == QLatin1String("night"))
        return 1.0;
    if (timeOfDay == QLatin1String("dusk"))
        return 0.85;
    if (timeOfDay == QLatin1String("sunset"))
        return 0.35;
    if (timeOfDay == QLatin1String("dawn"))
        return 0.15;
    return 0;
}

std::optional<int> frameRateOverride(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const QByteArray text = value->toLatin1();
    const char* first = text.constData();
    const char* last = first + text.size();
    if (first == last)
        return std::nullopt;
    // A leading "+" is allowed as well as "-"; from_chars takes only the latter.
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    if (first == last || *first < '0' || *first > '9')
        return std::nullopt;
    long long magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude);
    if (error != std::errc() || end != last)
        return std::nullopt;
    const long long number = negative ? -magnitude : magnitude;
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

double glassLevel(bool frostEnabled, ColdStyle style, double frost, double mist)
{
    if (!frostEnabled)
        return 0;
    switch (style) {
    case ColdStyle::mist: return mist;
    case ColdStyle::frost: return frost;
    case ColdStyle::none: return 0;
    }
    return 0;
}

int roomRate(bool dragging, bool covered, bool animating, bool hasPanes, PowerMode power)
{
    if (dragging)
        return dragFramesPerSecond;
    if (covered)
        return coveredFramesPerSecond;
    if (animating || hasPanes)
        return sceneRate(power);
    return idleRoomFramesPerSecond;
}

int lofiRate(bool covered, PowerMode power) { return covered ? coveredFramesPerSecond : sceneRate(power); }

SceneViewState sceneViewState(bool visible, int rate, std::optional<int> override)
{
    const int wanted = override.value_or(rate);
    // Pause and rate are worked out together and written once, so that a rate switch of 0
    // does not unpause the view for the occlusion and pause it again on every tick.
    return {!visible || wanted == 0, std::max(wanted, 1)};
}

OverlayEffectInputs overlayEffectInputs(bool lofiChosen, bool snowEnabled, double warmth, double intensity,
                                        double snowAmount, const QString& timeOfDay)
{
    if (lofiChosen || !snowEnabled)
        return {0, 40, 0};
    OverlayEffectInputs in;
    in.snowRate = std::clamp((0.7 - warmth) / 0.4, 0.35, 1.0);
    in.melt = intensity > 0.05 ? intensity * 0.06 + 0.04 : std::max(warmth - 0.7, 0.0) * 0.4;
    in.fireflyAmount = snowAmount * fireflyShare(timeOfDay);
    return in;
}

OverlayRate overlayRate(const OverlayRateInput& in)
{
    const int brisk = briskOverlayRate(in.power);
    const bool justWiped = in.sinceWipe < wipeBriskSeconds;
    OverlayRate out;
    if (in.snowActive) {
        out = {justWiped ? brisk : overlayBaseRate(in.season, in.power), false};
    } else if (justWiped) {
        out = {brisk, false};
    } else if (in.level > 0.001 && !in.misty) {
        out = {10, true};
    } else {
        out = {5, true};
    }
    if (in.ballsOrSteam)
        out.framesPerSecond = ballFramesPerSecond;
    if (in.override)
        out.framesPerSecond = *in.override < 2 ? 1 : *in.override;
    return out;
}

bool overlayBusy(std::optional<int> override, double level, double glow, bool hasWipes, bool snowActive)
{
    if (override == 0)
        return false;
    return level > 0.001 || glow > 0.001 || hasWipes || snowActive;
}

OverlayDrawVerdict overlayDrawVerdict(OverlayWatch& watch, bool busy, bool paused, double now, double lastDraw)
{
    const double gap = std::isnan(watch.lastTick) ? 0 : std::clamp(now - watch.lastTick, 0.0, watchdogStepCap);
    watch.lastTick = now;
    const bool drew = !(lastDraw == watch.seenDraw);
    watch.seenDraw = lastDraw;
    if (drew)
        watch.restarted = false;
    if (!busy || paused || drew) {
        watch.waited = 0;
        if (!busy)
            return {paused ? OverlayDrawAction::none : OverlayDrawAction::clearAndPause, false};
        return {paused ? OverlayDrawAction::unpause : OverlayDrawAction::none, false};
    }
    watch.waited += gap;
    if (watch.waited > watchdogSeconds) {
        // Logged once per stall: again only after the view has drawn since.
        const bool firstOfStall = !watch.restarted;
        watch.waited = 0;
        watch.restarted = true;
        return {OverlayDrawAction::restart, firstOfStall};
    }
    return {};
}

bool windowListNeeded(bool roomWindow, bool lofiWindow, bool anyOverlaySnowActive)
{
    return roomWindow || lofiWindow || anyOverlaySnowActive;
}

bool fetchWindowList(bool needed, bool leftButtonDown, double now, double lastFetch)
{
    return needed && (leftButtonDown || now - lastFetch > windowFetchSeconds);
}

double refreezeRate(double level) { return std::min(level, 1.5) / 45; }

QRectF serverRect(const QRectF& global, double firstScreenHeight)
{
    return {global.x(), firstScreenHeight - (global.y() + global.height()), global.width(), global.height()};
}

SurfaceArgs surfaceArgs(const ScreenInfo* screen)
{
    if (!screen)
        return {};
    const QRectF& f = screen->frame;
    const QRectF& v = screen->visibleFrame;
    return {std::max((f.y() + f.height()) - (v.y() + v.height()), 0.0), std::max(v.y() - f.y(), 0.0)};
}

bool saveDue(double now, double lastSave) { return untilSave(now, lastSave) <= 0; }

double untilSave(double now, double lastSave)
{
    return std::max(0.0, lastSave + saveSeconds - saveHeadroomSeconds - now);
}

} // namespace TickRules
