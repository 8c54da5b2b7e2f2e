#pragma once

#include "platform/Screens.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <optional>

class GpuSurface;
class RoomView;
class RoomWindow;
class WindowOcclusion;

// The room's hot spots: a panel over the room window's frame, just above it, on every
// workspace, never focused. It ignores the mouse except where the controller's pointer
// poll lets it take it (over the log basket, the matchbox, the fire during a drag from
// elsewhere, and while the room drags something); then it hands presses, drags and
// releases to the room view in room coordinates, and takes files dropped on the burning
// fire.
//
// It shows nothing of its own: where it takes the mouse it shows the room's own frame
// (so it needs no compositing manager to look see-through), elsewhere it is not there at
// all.
class RoomHotspotWindow final : public QWindow {
    Q_OBJECT
public:
    explicit RoomHotspotWindow(const ScreenInfo& screen);
    ~RoomHotspotWindow() override;

    // The room window served; the link is weak (none once that window is gone).
    void setRoom(RoomWindow* room);
    RoomWindow* room() const { return room_; }
    // The room view of the room window; none without one.
    RoomView* roomView() const;
    // A point of this window (points, origin top left) in the room's coordinates: through
    // global coordinates into the room window's. None without a room window.
    std::optional<QPointF> roomPoint(QPointF windowPoint) const;

    // Shown / hidden with the room window.
    void orderFront();
    void orderOut();

    // Whether it lets the mouse through (true until the poll says otherwise). Cheap to
    // call with the same value, but callers write it only when it changes.
    bool ignoresMouse() const { return ignoresMouse_; }
    void setIgnoresMouse(bool ignores);

    // Files dragged over the window, at a window point. The operation a drag gets there:
    // copy over the burning fire (the firebox grown by 10 points), else none; over a fire
    // that is out the fizzle plays once per drag.
    Qt::DropAction dragOperation(QPointF windowPoint, Qt::DropActions offered = Qt::CopyAction);
    // A drag comes in: it starts clean (the fizzle may play again, and it counts as over
    // the window until it leaves or drops).
    void dragEntered()
    {
        fizzled_ = false;
        fileDragOver_ = true;
    }
    // Files dragged from elsewhere are over the window; a drag that never got its leave or
    // drop is ended by endFileDrag() (the controller's poll, once the button is up).
    bool isFileDragOver() const { return fileDragOver_; }
    void endFileDrag()
    {
        fileDragOver_ = false;
        fizzled_ = false;
    }
    // The drop: the local files among the URLs burn at the room point; false when
    // nothing was handed to the fire.
    bool performDrop(QPointF windowPoint, const QList<QUrl>& urls);

    // Whether it shows (and mirrors the room) over the whole room now.
    bool isShowingRoom() const { return !ignoresMouse_ && isVisible(); }
    // Whether it shows any of the room: while it lets the mouse through it still keeps the
    // basket and the matchbox, so that a press that follows the pointer there before the
    // next poll is not lost.
    bool mirrorsRoom() const { return isVisible() && (!ignoresMouse_ || !restRects_.isEmpty()); }
    // Those spots, in this window's points: the basket and strips round the matchbox's
    // circle. Empty without a room.
    QList<QRectF> restRects() const { return restRects_; }
    // Works them out again (a new room, a new frame); the room window calls it.
    void updateRestRects();
    bool isOccluded() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    friend class RoomWindow;
    GpuSurface& surface() { return *surface_; }
    void applyRegions();

    std::unique_ptr<GpuSurface> surface_;
    QPointer<RoomWindow> room_;
    WindowOcclusion* occlusion_ = nullptr;
    QList<QRectF> restRects_;
    bool ignoresMouse_ = true;
    bool fizzled_ = false;
    bool fileDragOver_ = false;
    bool needsFill_ = true;
};
