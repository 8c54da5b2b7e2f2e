/*
 * Answers the pointer poll's questions from the values passed in: who takes the mouse, how often
 * to poll, when a wipe counts and where the fire lies. The caller gathers the state and applies
 * the returned decision itself. Only ClickPoke keeps state, from a press to the release that ends
 * it. Global y grows upward and view y downward, so viewPoint and globalPoint both subtract from
 * the frame's maximum y and undo each other.
 */
#include "shell/PollRules.h"

#include "fireplace/TolvekWindow.h"

#include <algorithm>
#include <cmath>

namespace PollRules {

bool contains(const QRectF& r, QPointF p)
{
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

Hit fireplaceHit(QPointF p) { return Hit(int(TolvekView::hitTest(p))); }

PanelDecision fireplace(const QRectF& frame, QPointF pointer, bool dragging)
{
    // In a y-up rectangle topLeft() is the corner with the smallest y, the bottom left, which is
    // the origin the hit test expects.
    const Hit hit = contains(frame, pointer) ? fireplaceHit(pointer - frame.topLeft()) : Hit::none;
    return {dragging || hit != Hit::none, dragging ? Hit::none : hit};
}

RoomDecision room(Hit kind, bool leftButtonDown, bool mouseDownOnFire, bool dragging)
{
    const bool takeFire = kind == Hit::fire && leftButtonDown && !mouseDownOnFire;
    return {takeFire || kind == Hit::pile || kind == Hit::matchbox || dragging, dragging ? Hit::none : kind};
}

QPointF viewPoint(const QRectF& frame, QPointF global) { return {global.x() - frame.x(), maxY(frame) - global.y()}; }

QPointF globalPoint(const QRectF& frame, QPointF view) { return {frame.x() + view.x(), maxY(frame) - view.y()}; }

OverlayDecision overlay(const OverlayPollInput& in)
{
    // This comes before the button test because a held ball keeps the mouse even while the left
    // button is down.
    if (in.holdsBall)
        return {true, false};
    // A drag in progress elsewhere is left alone.
    if (in.leftButtonDown || in.roomDrag)
        return {};
    const bool deep = !in.fireplaceDrag && in.snowEnabled && in.showsSnow && in.containsPointer
                      && in.snowDepth > deepSnow;
    return {deep, deep};
}

double pollRate(bool roomDrag, bool leftButtonDown, bool overDeepSnow, bool fireplaceDrag, bool control)
{
    return roomDrag || leftButtonDown || overDeepSnow || fireplaceDrag || control ? busyHz : idleHz;
}

bool keepPolling(const PollActivity& in)
{
    return in.leftButtonDown || in.control || in.roomDrag || in.fireplaceDrag || in.fileDrag || in.ballHeld
           || in.snowUnderPointer;
}

bool wipes(const WipeInput& in)
{
    return in.frostEnabled && in.coldShows && in.level > 0.01 && !in.ballHeld && !in.roomDrag && !in.fireplaceDrag
           && (in.leftButtonDown || in.control) && in.overOverlay;
}

bool wipeMoved(QPointF from, QPointF to) { return std::hypot(to.x() - from.x(), to.y() - from.y()) > wipeStep; }

// A radius of 14 gives 0.2 + 0.12 = 0.32; the cap of 0.6 holds from 33.6 upward.
double douseAmount(float radius) { return std::min(double(radius) / 70 + 0.12, 0.6); }

float hissAmplitude(float radius) { return std::max(std::min(radius / 50 + 0.35f, 1.0f), 0.2f); }

void ClickPoke::press(QPointF at, double time, bool onFire)
{
    at_ = at;
    time_ = time;
    onFire_ = onFire;
}

bool ClickPoke::release(QPointF at, double time, bool onFire)
{
    // A release with no press before it fails on the empty at_. Both limits are strict, so exactly
    // 4 points apart is no poke.
    const bool poke = onFire && onFire_ && at_ && std::hypot(at.x() - at_->x(), at.y() - at_->y()) < maxDistance
                      && time - time_ < maxSeconds;
    at_.reset();
    onFire_ = false;
    return poke;
}

QRectF probe(QPointF global, double firstScreenHeight)
{
    return {global.x() - 1, firstScreenHeight - global.y() - 1, 2, 2};
}

QRectF fireplaceFireRect(const QRectF& frame)
{
    return TolvekView::fireRect.translated(frame.topLeft());
}

QPointF fireplaceFirePoint(const QRectF& frame) { return frame.topLeft() + TolvekView::firePoint; }

QRectF roomFireRect(const QRectF& roomFrame, const QRectF& firebox)
{
    return {roomFrame.x() + firebox.x(), maxY(roomFrame) - maxY(firebox), firebox.width(), firebox.height()};
}

QPointF roomFirePoint(const QRectF& roomFrame, const QRectF& firebox)
{
    // With a room 1000 high at y 0 and a firebox from 600 to 800, the view y is 800 - 60 = 740 and
    // the global y 260.
    return {roomFrame.x() + firebox.center().x(), maxY(roomFrame) - (maxY(firebox) - 0.3 * firebox.height())};
}

std::optional<QRectF> fireTarget(const std::optional<QRectF>& globalFire, const QRectF& overlayFrame)
{
    // Frames that only share an edge do not intersect. An overlapping fire is returned whole, not
    // clipped, so its view x or y may be negative.
    if (!globalFire || !overlayFrame.intersects(*globalFire))
        return std::nullopt;
    const QRectF& g = *globalFire;
    return QRectF(g.x() - overlayFrame.x(), maxY(overlayFrame) - maxY(g), g.width(), g.height());
}

} // namespace PollRules
