#pragma once

#include "fireplace/Declarations.h"
#include "lofi/Lofi.h"
#include "overlay/WindowSurfaces.h"
#include "platform/Screens.h"
#include "platform/x11/WindowList.h"
#include "shell/PollRules.h"
#include "shell/StatusMenu.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DesktopEvents;
class FireAudio;
class FireModel;
class RoomScene;

// The windows and engines the controller drives, as it sees them. Each desktop part has a
// real implementation in its own subsystem, wrapped by a small adapter, and a test double.
// All main thread.

// ------------------------------------------------------------------ the fireplace window

// The floating 260 x 200 fireplace panel (the fireplace window and its view).
class FireplacePanel {
public:
    virtual ~FireplacePanel() = default;

    // The frame in global coordinates (origin bottom left of the first screen, y up).
    virtual QRectF frame() const = 0;
    virtual bool isVisible() const = 0;
    // Shows the panel above everything, whatever program is active / hides it.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    // The view drags a log, a match or the panel itself.
    virtual bool isDragging() const = 0;
    virtual void setHover(PollRules::Hit hit) = 0;
    virtual bool ignoresMouse() const = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    // How cold the room is, 0 to 1.
    virtual void setCold(float cold) = 0;

    // The saved place ("tolvekX", "tolvekY") when it still shows on a screen, else the
    // default place; the current place saved; the default place (saved).
    virtual void restorePosition() = 0;
    virtual void savePosition() = 0;
    virtual void placeDefault() = 0;
    // Whether a compositing manager runs (without one the panel is cut to its picture).
    virtual void setCompositing(bool active) = 0;
    // The watch that unmaps the panel the moment the compositing manager goes, before
    // setCompositing(false) reaches the main thread: a panel drawn for a compositor would
    // show black until then.
    virtual void watchCompositor(DesktopEvents* events) { (void)events; }
};

// ------------------------------------------------------------------ the room wallpaper

// The room's two windows on the first screen: the desktop-level room window with its view,
// and the hot-spot panel above it that takes the mouse where the poll lets it.
class RoomDesk {
public:
    virtual ~RoomDesk() = default;

    // The room window's frame in global coordinates.
    virtual QRectF frame() const = 0;
    // The room window is not hidden behind other windows (its occlusion state).
    virtual bool isVisible() const = 0;
    // Shows the room window, then the hot-spot window / hides both.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    // What lies at a view point (origin top left).
    virtual PollRules::Hit hitKind(QPointF viewPoint) const = 0;
    virtual bool isDragging() const = 0;
    virtual void setHover(PollRules::Hit hit) = 0;
    virtual bool hotspotIgnoresMouse() const = 0;
    // Files dragged from another program are over the hot-spot window (between its drag's
    // enter and its leave or drop); endFileDrag() forgets a drag that got neither.
    virtual bool isFileDragOver() const = 0;
    virtual void endFileDrag() = 0;
    virtual void setHotspotIgnoresMouse(bool ignores) = 0;
    // A click on the fire that reached the desktop.
    virtual void poke() = 0;

    // Cross-fades to the paintings of a time of day.
    virtual void showTime(const QString& time) = 0;
    virtual bool isAnimating() const = 0;
    // The regions that move (fire, panes), view points, origin top left.
    virtual std::vector<QRectF> animatedRects() const = 0;
    // The layout's firebox in view points, origin top left.
    virtual QRectF fireboxRect() const = 0;

    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    virtual int preferredFramesPerSecond() const = 0;
    virtual void setPreferredFramesPerSecond(int fps) = 0;
    // Runs `then` once the window's first picture (its still, else its first frame) is on
    // the screen (at once for a window that draws nothing of its own).
    virtual void afterFirstPicture(std::function<void()> then) { then(); }
};

class RoomDeskFactory {
public:
    virtual ~RoomDeskFactory() = default;
    // Whether room windows can be made in this build at all.
    virtual bool available() const = 0;
    // The room's windows on a screen (not yet shown); null when they cannot be made.
    virtual std::unique_ptr<RoomDesk> make(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene,
                                           FireModel& model, FireAudio& audio) = 0;
};

// ------------------------------------------------------------------ the screen overlays

// What the tick hands an overlay every tick.
struct OverlayParams {
    double level = 0;             // frost or mist on the glass
    ScreenEffect effect = ScreenEffect::snow;
    bool misty = false;
    double fireflyAmount = 0;
    double snowRate = 0;
    double amount = 1;            // the user's amount, for all four effects
    double snowMelt = 40;
    std::optional<QPointF> glowPos;  // view points; nothing keeps the last one
    double glow = 0;
    std::optional<QRectF> fireTarget;  // the fire in view points, for snowballs
    bool fireLit = false;
};

// One click-through overlay window covering one screen, with its view, frost renderer and
// particle fields.
class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;

    virtual QRectF frame() const = 0;  // global
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool ignoresMouse() const = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;

    virtual ScreenEffect effect() const = 0;
    virtual void apply(const OverlayParams& params) = 0;
    // The snow surfaces found in a freshly fetched window list.
    virtual void setSurfaces(std::vector<SnowSurface> surfaces) = 0;
    // Its particles have something falling or lying.
    virtual bool snowActive() const = 0;
    // Media seconds of its last frame.
    virtual double lastDraw() const = 0;
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    // Draws one frame now.
    virtual void drawOnce() = 0;
    virtual int preferredFramesPerSecond() const = 0;
    virtual void setPreferredFramesPerSecond(int fps) = 0;
    // The glow may be drawn without flicker (the overlay then draws slowly).
    virtual void setSteadyGlow(bool steady) = 0;

    // Frost: wipe a stroke (view points); false without a frost renderer yet.
    virtual bool wipe(QPointF from, QPointF to) = 0;
    virtual void refreeze(double dt, double perSecond) = 0;
    virtual void clearWipes() = 0;
    virtual bool hasWipes() const = 0;

    // Snow field: a ball held, balls in flight or steam rising; the depth at a view point.
    virtual bool holdsBall() const = 0;
    virtual bool ballsOrSteam() const = 0;
    virtual double snowDepth(QPointF viewPoint) const = 0;
    // For this long windows that disappear do not shake their snow off (a workspace switch).
    virtual void startSpaceGrace(double seconds) = 0;
    // A snowball reached the fire (radius in points, whether it burned); whether a view
    // point of the fire is visible.
    virtual void setFireCallbacks(std::function<void(float radius, bool lit)> onFire,
                                  std::function<bool(QPointF viewPoint)> fireVisible) = 0;
};

class OverlayFactory {
public:
    virtual ~OverlayFactory() = default;
    // One overlay for a screen (not yet shown); null when none can be made.
    virtual std::shared_ptr<ScreenOverlay> make(const ScreenInfo& screen) = 0;
};

// ------------------------------------------------------------------ lofi scenes

// The lofi scene's desktop-level window on the first screen.
class LofiDesk {
public:
    virtual ~LofiDesk() = default;
    virtual QString sceneId() const = 0;
    virtual QRectF frame() const = 0;  // global
    virtual bool isVisible() const = 0;
    // Other windows hide it entirely, as the window system reports it (it then draws
    // nothing by itself); `changed` runs whenever that changes.
    virtual bool isOccluded() const { return false; }
    virtual void onOcclusionChanged(std::function<void()> changed) { (void)changed; }
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    virtual int preferredFramesPerSecond() const = 0;
    virtual void setPreferredFramesPerSecond(int fps) = 0;
    // The renderer takes the scene's effect switches now.
    virtual void applyEffects() = 0;
    // For the sound engine: the scene shown and the flags its script raises (none for a
    // window that runs no script).
    virtual const LofiSpec* spec() const { return nullptr; }
    virtual std::shared_ptr<LofiFlags> scriptFlags() const { return nullptr; }
    // Runs `then` once the scene's script, whose flags scriptFlags() gives, exists (at once
    // when it does): a window that shows its painting first makes it after that picture.
    virtual void afterScriptMade(std::function<void()> then) { then(); }
    // Runs `then` once the scene's first frame is on the screen (at once for a window that
    // draws nothing of its own).
    virtual void afterFirstFrame(std::function<void()> then) { then(); }
    // Runs `then` once the window's first picture (its still, else its first frame) is on
    // the screen (at once for a window that draws nothing of its own).
    virtual void afterFirstPicture(std::function<void()> then) { then(); }
};

// The catalogue of lofi scenes and their windows.
class LofiCatalogue {
public:
    virtual ~LofiCatalogue() = default;
    virtual std::vector<LofiSceneInfo> all() const = 0;
    virtual std::optional<LofiSceneInfo> named(const QString& id) const = 0;
    // The scene's still picture for the desktop, when it has one.
    virtual std::optional<QString> stillPicture(const QString& id) const = 0;
    // A window showing the scene on a screen; null when its painting is missing or damaged.
    virtual std::unique_ptr<LofiDesk> makeWindow(const ScreenInfo& screen, const LofiSceneInfo& scene) = 0;
    // Why makeWindow() last gave no window for the scene, for the log.
    virtual QString whyNoWindow(const QString& id) const
    {
        (void)id;
        return QStringLiteral("its painting is missing");
    }
};

// The lofi scenes' sound engine.
class LofiSoundEngine {
public:
    virtual ~LofiSoundEngine() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // The scene to play and the window whose scene script raises the sound's flags;
    // nothing and null stop it (after refresh()).
    virtual void setScene(const std::optional<LofiSceneInfo>& scene, LofiDesk* window) = 0;
    virtual void refresh() = 0;
    // Once per tick.
    virtual void update() = 0;
    // Whether update() has work at every tick (a fade, a read); otherwise the sound plays on
    // by itself and the tick may rest.
    virtual bool busy() const { return false; }
};

// ------------------------------------------------------------------ window coverage

// Whether every rectangle (window-server coordinates) is hidden behind other programs'
// windows of the list (WindowSurfaces::covers; tests hand in their own).
using CoverageTest = std::function<bool(const std::vector<QRectF>& rects, const std::vector<WindowInfo>& list)>;
