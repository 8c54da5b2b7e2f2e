#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>

// The decisions of the pointer poll, the desktop click and the snowball callbacks, as
// plain functions. Global coordinates: points, origin at the bottom left of the first
// screen, y up; a global rectangle is (minX, minY, width, height). View coordinates of the
// room and the overlays: origin at the top left of the window, y down.
namespace PollRules {

inline constexpr double idleHz = 20;

// Whether a rectangle holds a point: its minimum edges belong to it, its maximum edges do
// not, so that rectangles side by side (screens, hot spots) never both hold a point.
bool contains(const QRectF& rect, QPointF point);
// The rectangle's maximum y (its bottom in a y-down frame, its top in a y-up one).
inline double maxY(const QRectF& rect) { return rect.y() + rect.height(); }
inline constexpr double busyHz = 60;

// What lies under the pointer in a fireplace or a room (raw values as the views' hover
// highlight).
enum class Hit { none = 0, pile = 1, matchbox = 2, fire = 3 };

// The fireplace window's hot spot holding p (its own points, origin bottom left): the
// fireplace view's hit test (TolvekView::hitTest).
Hit fireplaceHit(QPointF p);

// The fireplace window takes the mouse over a hot spot and for the whole of a drag; the
// highlight is off while dragging.
struct PanelDecision {
    bool takesMouse = false;
    Hit hover = Hit::none;
    bool operator==(const PanelDecision&) const = default;
};
PanelDecision fireplace(const QRectF& frame, QPointF pointer, bool dragging);

// The room's hot-spot window takes the mouse over the basket and the matchbox, during a
// drag, and over the fire while the left button is held for a drag that began elsewhere
// (a file dragged in to be burnt).
struct RoomDecision {
    bool takesMouse = false;
    Hit hover = Hit::none;
    bool operator==(const RoomDecision&) const = default;
};
RoomDecision room(Hit kind, bool leftButtonDown, bool mouseDownOnFire, bool dragging);

// A global point in a window's view coordinates (origin top left).
QPointF viewPoint(const QRectF& frame, QPointF global);
// A view point of a window (origin top left) in global coordinates.
QPointF globalPoint(const QRectF& frame, QPointF view);

// Whether an overlay takes the mouse: while its field holds a snowball; otherwise, with
// no drag going on anywhere and the left button up, over snow deep enough to pick up.
inline constexpr double deepSnow = 1.5;
struct OverlayPollInput {
    bool holdsBall = false;
    bool leftButtonDown = false;
    bool roomDrag = false;
    bool fireplaceDrag = false;
    bool snowEnabled = true;
    bool showsSnow = false;      // its effect is snow
    bool containsPointer = false;
    double snowDepth = 0;        // under the pointer, points
};
struct OverlayDecision {
    bool takesMouse = false;
    bool deep = false;  // taken for deep snow (not for a held ball)
    bool operator==(const OverlayDecision&) const = default;
};
OverlayDecision overlay(const OverlayPollInput& in);

// 60 Hz while the room drags, the left button is held, the pointer is over deep snow, the
// fireplace drags, or Control is held; 20 Hz otherwise.
double pollRate(bool roomDrag, bool leftButtonDown, bool overDeepSnow, bool fireplaceDrag, bool control);

// Where X input events tell when the pointer moves, a button or Control changes, the poll
// stops while nothing it decides can change without one of those: no button or Control
// held, no drag (of the room, the fireplace or a file over the room), no snowball held, and
// no falling or lying snow under the pointer (its depth changes as snow lands or melts).
struct PollActivity {
    bool leftButtonDown = false;
    bool control = false;
    bool roomDrag = false;
    bool fireplaceDrag = false;
    bool fileDrag = false;
    bool ballHeld = false;
    bool snowUnderPointer = false;
};
bool keepPolling(const PollActivity& in);

// Wiping frost or mist off the glass with the left button or Control held.
struct WipeInput {
    bool frostEnabled = true;
    bool coldShows = false;     // the cold style is not none
    double level = 0;           // the shown level
    bool ballHeld = false;
    bool roomDrag = false;
    bool fireplaceDrag = false;
    bool leftButtonDown = false;
    bool control = false;
    bool overOverlay = false;
};
bool wipes(const WipeInput& in);
// A stroke continues from the previous poll's point when the pointer moved more than
// half a point.
inline constexpr double wipeStep = 0.5;
bool wipeMoved(QPointF from, QPointF to);

// A snowball of radius r (points) landing in a lit fire.
double douseAmount(float radius);   // min(r / 70 + 0.12, 0.6)
float hissAmplitude(float radius);  // between 0.2 and 1

// A short click that reached the desktop on the room's fire pokes it: press and release
// on the fire less than 4 points and 0.6 seconds apart.
class ClickPoke {
public:
    static constexpr double maxDistance = 4;
    static constexpr double maxSeconds = 0.6;

    void press(QPointF at, double time, bool onFire);
    // True when the release completes a poke (the caller then checks that the spot is not
    // covered by another window). Every release ends the click.
    bool release(QPointF at, double time, bool onFire);
    // A press on the fire is under way (a drag that began there is left to the desktop).
    bool pressedOnFire() const { return onFire_; }

private:
    std::optional<QPointF> at_;
    double time_ = 0;
    bool onFire_ = false;
};

// The 2 x 2-point square centred on a global point, in window-server coordinates.
QRectF probe(QPointF global, double firstScreenHeight);

// Where the fire is, in global coordinates: the fireplace window's fire rectangle and glow
// centre, or the room's firebox (view rectangle, origin top left) and the point 30 % of its
// height above its bottom edge.
QRectF fireplaceFireRect(const QRectF& frame);
QPointF fireplaceFirePoint(const QRectF& frame);
QRectF roomFireRect(const QRectF& roomFrame, const QRectF& firebox);
QPointF roomFirePoint(const QRectF& roomFrame, const QRectF& firebox);

// The fire's rectangle in an overlay's view coordinates, when the overlay's frame meets it.
std::optional<QRectF> fireTarget(const std::optional<QRectF>& globalFire, const QRectF& overlayFrame);

} // namespace PollRules
