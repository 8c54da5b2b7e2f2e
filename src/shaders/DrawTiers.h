#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class GpuCommandBuffer;
class GpuCommandQueue;

// Every surface (fireplace window, room, overlay, lofi scene) can draw in one of two tiers:
// full, every pass every frame at the resolution and rate the design gives, or economical,
// with the economies listed in `DrawTiers::economies()`. A GPU draws a full frame for next to
// nothing; a software rasteriser cannot afford one at desktop sizes. Each surface measures what
// a full frame costs here and chooses with a `TierChooser`; VELMORA_DRAW_TIER forces a tier.
namespace DrawTiers {

enum class Tier { full, economical };

const char* name(Tier tier);

// "full" or "economical" (any case); anything else is no choice.
std::optional<Tier> parse(std::string_view text);

// The tier VELMORA_DRAW_TIER forces on every surface, if it names one.
std::optional<Tier> forced();

// One economy of the economical tier: what is saved, at what rate, and where in the code.
struct Economy {
    const char* surface;
    const char* what;
    const char* rate;
    const char* where;
};

// Every economy of every surface, in one table, so a new surface reuses what is there.
std::span<const Economy> economies();

// The share of the frame interval a full frame may cost (CPU of all the program's threads,
// the rasteriser's included) for a surface to draw in the full tier: a quarter of a core at
// the surface's rate, so that three surfaces at once stay under one core.
inline constexpr double defaultShare = 0.25;

// CPU seconds used so far by every thread of the program: what a frame costs on a software
// rasteriser (its threads draw) and on a GPU (only the driver's work) alike.
double processCpuSeconds();

// Chooses a surface's tier from the cost of its full frames. Until it has measured (and again
// after `restart()`, when the screen size or the effects change) it asks for full frames: the
// surface draws them, times each one and reports it with `frameCost`. After a few frames to warm
// up, the median of the next few decides: full when it fits `share` of the frame interval.
class TierChooser {
public:
    static constexpr int warmUpFrames = 3;
    static constexpr int measuredFrames = 8;

    // `framesPerSecond` the surface's rate; `forcedTier` overrides measuring (tests pass one;
    // the program passes `forced()`).
    TierChooser(double framesPerSecond, double share, std::optional<Tier> forcedTier);

    Tier tier() const;
    // True while the surface should draw full frames and report their cost.
    bool measuring() const;
    void frameCost(double seconds);
    void restart();
    void setFramesPerSecond(double framesPerSecond);
    // A new rate for frames that cost what they did (a drag, a covered window): decides again
    // from the cost already measured, without drawing full frames to measure again (on a
    // software rasteriser those are slow); while measuring, the new budget applies.
    void retarget(double framesPerSecond);
    // Decides from a cost measured before under the same conditions, without measuring.
    void remember(double cost);
    // Restarts when `conditions` (a digest of what makes a frame cost what it does: its size,
    // the effect, whether the fire burns) differs from the one given before; true then.
    bool restartOnChange(std::uint64_t conditions);

    // The median full-frame cost of the last measurement (0 before one).
    double measuredCost() const { return measuredCost_; }
    double budget() const;

private:
    double framesPerSecond_;
    double share_;
    std::optional<Tier> forcedTier_;
    Tier chosen_ = Tier::economical;
    bool measuring_ = true;
    int seen_ = 0;
    double samples_[measuredFrames] = {};
    double measuredCost_ = 0;
    std::optional<std::uint64_t> conditions_;
};

// Times one frame for a chooser that measures (does nothing otherwise): the CPU of every
// thread from before the frame's work is committed until the GPU has finished it. Made before
// the frame is encoded (it first waits for earlier work, which is not this frame's);
// `committed` after the frame's buffer is committed.
class FrameMeter {
public:
    FrameMeter(TierChooser& chooser, GpuCommandQueue* queue);
    void committed(GpuCommandBuffer& buffer);

private:
    TierChooser& chooser_;
    bool measuring_;
    double start_ = 0;
};

} // namespace DrawTiers
