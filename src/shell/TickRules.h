#pragma once

#include "fireplace/Declarations.h"
#include "platform/Power.h"

#include <QRectF>
#include <QString>
#include <limits>
#include <optional>

struct ScreenInfo;

// The rules the controller's tick applies every 0.05 seconds, as plain functions of their
// inputs, so that each can be checked case by case without windows or timers.
namespace TickRules {

inline constexpr double tickSeconds = 0.05;
// A stalled main thread (sleep, a long modal) never makes the fire jump further than this.
inline constexpr double maxTimeStep = 1.0;
inline constexpr double powerCheckSeconds = 5;
inline constexpr double windowFetchSeconds = 0.25;
inline constexpr double sunCheckSeconds = 60;
inline constexpr double saveSeconds = 15;
// The periodic save comes this much before its bound, from the last save's time, so that a
// tick or timer that is late on a loaded machine still keeps the bound.
inline constexpr double saveHeadroomSeconds = 0.4;
// Overlays draw briskly this long after a frost wipe.
inline constexpr double wipeBriskSeconds = 1.5;
// An overlay with something to show that has not drawn for this long is restarted.
inline constexpr double watchdogSeconds = 3;
// The most of one gap between ticks the watchdog counts as the overlay's chance to draw:
// a longer gap means the whole program stood still (a loaded, paging machine), not the view.
inline constexpr double watchdogStepCap = 1.5;
inline constexpr int dragFramesPerSecond = 30;
inline constexpr int coveredFramesPerSecond = 2;
inline constexpr int idleRoomFramesPerSecond = 4;
inline constexpr int ballFramesPerSecond = 60;

// With nothing moving, the tick slows to this (saving, the power and sun checks keep their
// own, longer periods); input wakes it, and it stays brisk this long after the last.
inline constexpr double idleTickSeconds = 1.0;
inline constexpr double inputGraceSeconds = 2.0;

// What keeps the tick at its full rate.
struct TickActivity {
    bool fireActive = false;     // lit, burning down or smoking
    bool windowList = false;     // the window list is fetched (a room seen, a lofi window, snow)
    bool overlaysBusy = false;   // an overlay draws, has snow, wipes, balls or steam
    bool dragging = false;       // the room or the fireplace
    bool audio = false;          // the sound engine runs
    bool pointerActive = false;  // the pointer poll runs
    double sinceInput = 1e9;     // seconds since the user last did something
};
bool tickBusy(const TickActivity& in);
// While the pointer poll rests, whether the tick looks at the pointer now: once a second,
// so at every idle tick (the whole-second idle timer may fire a few milliseconds early).
bool pointerLookDue(double now, double lastLook);

// Seconds since the previous tick, 0 to maxTimeStep.
double timeStep(double now, double lastTick);

// How the glass shows the cold: none while a lofi scene is chosen, else by season
// (winter frost, spring and autumn mist, summer none).
ColdStyle coldStyle(bool lofiChosen, Season season);
// What the overlays show in a season, and whether the glass fogs up rather than freezes.
ScreenEffect overlayEffect(Season season);
bool overlayMisty(Season season);

// Frame rates by power mode.
int sceneRate(PowerMode power);          // room and lofi views: 24 / 20 / 15
int briskOverlayRate(PowerMode power);   // 30 / 24 / 20
int overlayBaseRate(Season season, PowerMode power);

// Fireflies by time of day: night 1, dusk 0.85, sunset 0.35, dawn 0.15, otherwise 0.
double fireflyShare(const QString& timeOfDay);

// A frame-rate switch from the environment: a decimal integer with an optional leading
// sign; nothing when absent or not such an integer (also when it does not fit an int).
std::optional<int> frameRateOverride(const std::optional<QString>& value);

// The level of frost or mist on the glass: 0 with the frost switch off or no cold style.
double glassLevel(bool frostEnabled, ColdStyle style, double frost, double mist);

// The room view's rate before the override.
int roomRate(bool dragging, bool covered, bool animating, bool hasPanes, PowerMode power);
// The lofi view's rate before the override.
int lofiRate(bool covered, PowerMode power);

// What a room or lofi view is told: paused while its window is hidden or the override is
// 0; a rate of 1 or less draws once a second.
struct SceneViewState {
    bool paused = false;
    int framesPerSecond = 1;
    bool operator==(const SceneViewState&) const = default;
};
SceneViewState sceneViewState(bool visible, int rate, std::optional<int> override);

// What the overlays' particles do, the same for every overlay.
struct OverlayEffectInputs {
    double snowRate = 0;       // share of the full snowfall (or leaf and petal fall)
    double melt = 40;          // how fast what lies melts away
    double fireflyAmount = 0;
    bool operator==(const OverlayEffectInputs&) const = default;
};
// With a lofi scene chosen or the effect switched off nothing new falls and what lies
// melts away fast; otherwise the snow thins as the room warms and melts by the fire.
OverlayEffectInputs overlayEffectInputs(bool lofiChosen, bool snowEnabled, double warmth, double intensity,
                                        double snowAmount, const QString& timeOfDay);

// An overlay's frame rate and whether its glow may be drawn steady (without flicker).
struct OverlayRate {
    int framesPerSecond = 5;
    bool steadyGlow = true;
    bool operator==(const OverlayRate&) const = default;
};
struct OverlayRateInput {
    bool snowActive = false;   // its particle effect has something falling or lying
    double sinceWipe = 1e9;    // seconds since the last frost wipe
    double level = 0;          // glass level
    bool misty = false;
    bool ballsOrSteam = false; // a snowball held or flying, or steam rising
    Season season = Season::winter;
    PowerMode power = PowerMode::full;
    std::optional<int> override;
};
OverlayRate overlayRate(const OverlayRateInput& in);

// An overlay has something to draw (and is kept drawing). Never with the overlay rate
// switch at 0, which leaves the overlays on their last frame.
bool overlayBusy(std::optional<int> override, double level, double glow, bool hasWipes, bool snowActive);

// What the tick does about an overlay's drawing.
enum class OverlayDrawAction {
    none,
    unpause,        // busy but paused
    restart,        // busy and running, but it has not drawn for watchdogSeconds
    clearAndPause,  // idle: one more frame to clear what it showed, then paused
};
struct OverlayDrawVerdict {
    OverlayDrawAction action = OverlayDrawAction::none;
    bool log = false;  // restarted, and worth a line in the log
    bool operator==(const OverlayDrawVerdict&) const = default;
};
// What the watchdog keeps of one overlay from tick to tick. A stall is judged by progress,
// not by the clock: the view has drawn when its last frame's time moved since the previous
// tick, however long that frame took. What counts against it is the time the program ran
// (each gap between ticks at most watchdogStepCap) with the view busy, unpaused and not
// drawing, so a slow frame or a program held up under load never looks like a stall.
struct OverlayWatch {
    double seenDraw = std::numeric_limits<double>::quiet_NaN();  // its last frame, as last seen
    double lastTick = std::numeric_limits<double>::quiet_NaN();
    double waited = 0;        // running seconds without a frame since the last one, wake or restart
    bool restarted = false;   // restarted since its last frame (a stall is logged once)
};
// lastDraw: the view's last frame's time. Unpaused or restarted, a view gets watchdogSeconds
// to draw its first frame; one that cannot draw at all (not exposed) is restarted at most
// every watchdogSeconds, and only the first restart of such a stall is logged.
OverlayDrawVerdict overlayDrawVerdict(OverlayWatch& watch, bool busy, bool paused, double now, double lastDraw);

// The window list is needed while a room or lofi window exists or an overlay's particles
// are active; it is fetched on every tick while the left button is held, else at most
// every windowFetchSeconds.
bool windowListNeeded(bool roomWindow, bool lofiWindow, bool anyOverlaySnowActive);
bool fetchWindowList(bool needed, bool leftButtonDown, double now, double lastFetch);

// How fast wiped frost freezes back, per second, at a glass level.
double refreezeRate(double level);

// A rectangle in global coordinates (origin bottom left, y up) in window-server
// coordinates (origin top left of the first screen, y down), for a first screen of height H.
QRectF serverRect(const QRectF& global, double firstScreenHeight);

// The arguments of the snow-surface finder for an overlay's screen: the height of the top
// panel (24 without a screen) and of the bottom dock strip (0 without a screen).
struct SurfaceArgs {
    double menuBar = 24;
    double dockHeight = 0;
    bool operator==(const SurfaceArgs&) const = default;
};
SurfaceArgs surfaceArgs(const ScreenInfo* screen);

// Whether the periodic save is due, and how long until it is (0 when due), counted from
// the time the last one began.
bool saveDue(double now, double lastSave);
double untilSave(double now, double lastSave);

} // namespace TickRules
