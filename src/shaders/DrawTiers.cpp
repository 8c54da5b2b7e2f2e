#include "shaders/DrawTiers.h"

#include "platform/gpu/GpuCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <time.h>

namespace DrawTiers {

const char* name(Tier tier)
{
    return tier == Tier::full ? "full" : "economical";
}

std::optional<Tier> parse(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "full")
        return Tier::full;
    if (lower == "economical")
        return Tier::economical;
    return std::nullopt;
}

std::optional<Tier> forced()
{
    const char* value = std::getenv("VELMORA_DRAW_TIER");
    return value ? parse(value) : std::nullopt;
}

namespace {
// Surfaces add their rows here as they gain an economical tier.
constexpr Economy table[] = {
    {"room", "firelight over the painting held in steps of 1/96 (spill 1/48, cross-fade 1/64); a light step "
             "draws the painting again only in the 32-pixel tiles it moves by a whole 8-bit step, and the panes "
             "and the matchbox (the whole room during a cross-fade, a highlight or in an open-fire room, 4 Hz); "
             "in a plain room the painting and the panes' still layer take the light on the CPU from terms read "
             "once per painting and size, within a byte step of the pass",
     "12 Hz", "RoomView::holdFrameLight, lightRegion, lightStepsPerSecond, fullRedrawsPerSecond, lightStep, "
     "prepareLightTerms, composeLight, relightPanes"},
    {"room", "between light steps only what moves drawn again (firebox, panes, papers, what is carried)",
     "every frame", "RoomView::renderFrame, keptDirty"},
    {"room", "painted logs and firebox walls kept in a layer while the fire burns", "6 Hz",
     "RoomView::encodeFireStill, logsLayerPerSecond"},
    {"room", "the panes' still parts (glass, painting, frost in steps of 1/128 or a rainy pane's condensation) "
             "kept in a layer",
     "drawn when the frost moved a step; relit at a light step", "RoomView::encodePaneStill, frostStep"},
    {"room", "snow behind the panes (rain moves every frame); its coverage drawn as one list of triangles, "
             "a flake's one triangle",
     "12 Hz", "RoomView::windowWeatherTime, snowStepsPerSecond, encodeWindowSnow"},
    {"room", "soft fire layer (flames, smoke, haze)", "a texel per two pixels, never finer than one per point",
     "RoomView::fireLayerSize"},
    {"overlay", "frost layer recomposed for a new level, glow or the ice's glints", "4 Hz",
     "FrostView::layerWork, layerStale, layerRefresh"},
    {"overlay", "firelight on the glass: only the tiles where it moved by a whole 8-bit step",
     "8 Hz while it flickers, 4 Hz otherwise", "FrostView::composeFirelight, layerFlickerRefresh"},
    {"overlay", "snow lying still redrawn (a pile cut, hidden or moved at once)", "4 Hz",
     "FrostView::keptRedraw, settledMelt"},
    {"fireplace", "picture shown one frame late: one pass a frame instead of two", "every frame",
     "TolvekView::encodeFrame, FireLayers::encodeOneFrameBehind"},
    {"lofi", "frame kept; only tiles where primitives were or are drawn and shown", "every frame", "LofiView"},
    {"lofi", "painting copied from a picture of it placed, not sampled again", "every frame", "LofiRenderer"},
    {"lofi", "a still frame draws and shows nothing", "every frame", "LofiView"},
    {"lofi", "sway moves the painting by whole pixels", "every frame", "LofiRenderer"},
};
} // namespace

std::span<const Economy> economies()
{
    return table;
}

TierChooser::TierChooser(double framesPerSecond, double share, std::optional<Tier> forcedTier)
    : framesPerSecond_(framesPerSecond), share_(share), forcedTier_(forcedTier)
{
    restart();
}

Tier TierChooser::tier() const
{
    if (forcedTier_)
        return *forcedTier_;
    return measuring_ ? Tier::full : chosen_;
}

bool TierChooser::measuring() const
{
    return !forcedTier_ && measuring_;
}

double TierChooser::budget() const
{
    return framesPerSecond_ > 0 ? share_ / framesPerSecond_ : 0;
}

void TierChooser::frameCost(double seconds)
{
    if (!measuring())
        return;
    // A cost that is not a number says nothing about this machine.
    if (!(seconds >= 0) || seconds > 1e6)
        return;
    const int index = seen_ - warmUpFrames;
    ++seen_;
    if (index < 0)
        return;
    samples_[index] = seconds;
    if (index + 1 < measuredFrames)
        return;
    std::sort(samples_, samples_ + measuredFrames);
    measuredCost_ = (samples_[measuredFrames / 2 - 1] + samples_[measuredFrames / 2]) / 2;
    chosen_ = measuredCost_ <= budget() ? Tier::full : Tier::economical;
    measuring_ = false;
}

void TierChooser::restart()
{
    measuring_ = true;
    seen_ = 0;
}

void TierChooser::remember(double cost)
{
    measuredCost_ = cost;
    chosen_ = measuredCost_ <= budget() ? Tier::full : Tier::economical;
    measuring_ = false;
}

void TierChooser::retarget(double framesPerSecond)
{
    if (framesPerSecond == framesPerSecond_)
        return;
    framesPerSecond_ = framesPerSecond;
    if (!measuring_)
        chosen_ = measuredCost_ <= budget() ? Tier::full : Tier::economical;
}

bool TierChooser::restartOnChange(std::uint64_t conditions)
{
    if (conditions_ == conditions)
        return false;
    const bool first = !conditions_;
    conditions_ = conditions;
    // The first conditions are the ones the chooser was made for: it measures already.
    if (!first)
        restart();
    return !first;
}

double processCpuSeconds()
{
    timespec t {};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

FrameMeter::FrameMeter(TierChooser& chooser, GpuCommandQueue* queue)
    : chooser_(chooser), measuring_(chooser.measuring() && queue)
{
    if (!measuring_)
        return;
    queue->waitUntilInFlightAtMost(0);
    start_ = processCpuSeconds();
}

void FrameMeter::committed(GpuCommandBuffer& buffer)
{
    if (!measuring_)
        return;
    measuring_ = false;
    buffer.waitUntilCompleted();
    chooser_.frameCost(processCpuSeconds() - start_);
}

void TierChooser::setFramesPerSecond(double framesPerSecond)
{
    if (framesPerSecond == framesPerSecond_)
        return;
    framesPerSecond_ = framesPerSecond;
    restart();
}

} // namespace DrawTiers
