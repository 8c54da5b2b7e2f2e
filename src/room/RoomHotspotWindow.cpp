#include "room/RoomHotspotWindow.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "platform/x11/WindowOcclusion.h"
#include "platform/x11/WindowRoles.h"
#include "room/RoomWindow.h"
#include "shaders/GPU.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QExposeEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

RoomHotspotWindow::RoomHotspotWindow(const ScreenInfo& screen)
{
    // It shows the room's frame where it shows at all: a GL window like the room's.
    surface_ = std::make_unique<GpuSurface>(*GPU::shared().device, this);
    setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setTitle(QStringLiteral("Velmora Room Hot Spots"));
    setGeometry(screen.qtFrame.toAlignedRect());
    WindowRoles::apply(this, WindowLevel::hotspotPanel);
    applyRegions();
    occlusion_ = new WindowOcclusion(this, this);
}

RoomHotspotWindow::~RoomHotspotWindow() = default;

void RoomHotspotWindow::setRoom(RoomWindow* room)
{
    if (room_ && room_ != room)
        room_->setMirror(nullptr);
    room_ = room;
    if (room)
        room->setMirror(this);
    updateRestRects();
}

void RoomHotspotWindow::updateRestRects()
{
    QList<QRectF> rects;
    if (RoomView* view = roomView()) {
        // Room points to this window's points, as roomPoint() does the other way.
        const QPointF offset = QPointF(room_->geometry().topLeft()) - QPointF(geometry().topLeft());
        const RoomLayout& layout = view->scene().layout();
        rects << view->rect(layout.basket).translated(offset);
        // The matchbox takes presses within a circle of 26 points: eight strips cover it.
        const QPointF c = view->matchboxCenter() + offset;
        const double r = RoomView::matchboxReach;
        const int strips = 8;
        for (int i = 0; i < strips; ++i) {
            const double y0 = -r + 2 * r * i / strips, y1 = -r + 2 * r * (i + 1) / strips;
            const double nearest = std::min(std::abs(y0), std::abs(y1));
            const double half = (y0 < 0 && y1 > 0) ? r : std::sqrt(std::max(r * r - nearest * nearest, 0.0));
            rects << QRectF(c.x() - half, c.y() + y0, 2 * half, y1 - y0);
        }
    }
    if (rects == restRects_)
        return;
    restRects_ = rects;
    applyRegions();
}

RoomView* RoomHotspotWindow::roomView() const
{
    return room_ ? &room_->roomView() : nullptr;
}

std::optional<QPointF> RoomHotspotWindow::roomPoint(QPointF p) const
{
    if (!room_)
        return std::nullopt;
    // Both frames in Qt's coordinates (origin top left, y down): the same sum as through
    // the global coordinates with y up.
    const QPointF global = QPointF(geometry().topLeft()) + p;
    return global - QPointF(room_->geometry().topLeft());
}

void RoomHotspotWindow::orderFront()
{
    updateRestRects();
    show();
    // Showing a window made after the room's showed can clear the shape it was given
    // before it was mapped: given again.
    applyRegions();
    raise();
}

void RoomHotspotWindow::orderOut()
{
    hide();
}

bool RoomHotspotWindow::isOccluded() const
{
    return occlusion_->isOccluded();
}

void RoomHotspotWindow::setIgnoresMouse(bool ignores)
{
    if (ignores == ignoresMouse_)
        return;
    ignoresMouse_ = ignores;
    if (!ignores && room_) {
        // Shown with the room's current frame in it, so it never flashes what it held.
        needsFill_ = true;
        room_->fillMirror();
    }
    applyRegions();
}

void RoomHotspotWindow::applyRegions()
{
    if (ignoresMouse_) {
        // Only the basket and the matchbox: there it shows the room's frame and takes
        // presses; elsewhere the desktop gets them.
        // Until the room's first frame its still shows there: this window has no picture of
        // its own yet, and would show what the desktop held beneath it.
        const bool roomDrawn = room_ && room_->framesDrawn() > 0;
        WindowRoles::setVisibleRegion(this, roomDrawn ? restRects_ : QList<QRectF> {});
        if (restRects_.isEmpty())
            WindowRoles::setIgnoresMouse(this, true);
        else
            WindowRoles::setInputRegion(this, restRects_);
    } else {
        WindowRoles::setVisibleRegion(this, std::nullopt);
        WindowRoles::setIgnoresMouse(this, false);
    }
}

// --- Mouse ------------------------------------------------------------------------------

void RoomHotspotWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    RoomView* view = roomView();
    const auto point = roomPoint(event->position());
    if (view && point)
        view->pointerDown(*point);
}

void RoomHotspotWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    RoomView* view = roomView();
    const auto point = roomPoint(event->position());
    if (view && point)
        view->pointerDragged(*point);
}

void RoomHotspotWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    RoomView* view = roomView();
    const auto point = roomPoint(event->position());
    if (view && point)
        view->pointerUp(*point);
}

// --- Files dragged from other programs ---------------------------------------------------

Qt::DropAction RoomHotspotWindow::dragOperation(QPointF windowPoint, Qt::DropActions offered)
{
    RoomView* view = roomView();
    const auto point = roomPoint(windowPoint);
    if (!view || !point)
        return Qt::IgnoreAction;
    const QRectF box = view->rect(view->scene().layout().firebox).adjusted(-10, -10, 10, 10);
    if (!box.contains(*point))
        return Qt::IgnoreAction;
    if (!view->model().lit) {
        if (!fizzled_) {
            fizzled_ = true;
            if (FireAudio* audio = view->audio())
                audio->fizzle();
        }
        return Qt::IgnoreAction;
    }
    // Never a move: the source would delete what it thinks it moved.
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    if (offered & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

bool RoomHotspotWindow::performDrop(QPointF windowPoint, const QList<QUrl>& urls)
{
    RoomView* view = roomView();
    const auto point = roomPoint(windowPoint);
    if (!view || !point || !view->model().lit)
        return false;
    const QRectF box = view->rect(view->scene().layout().firebox).adjusted(-10, -10, 10, 10);
    if (!box.contains(*point))
        return false;
    QStringList files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return false;
    view->burn(files, *point);
    return true;
}

bool RoomHotspotWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (event->type() == QEvent::DragEnter)
            dragEntered();
        const Qt::DropAction action =
            drag->mimeData() && drag->mimeData()->hasUrls()
                ? dragOperation(drag->position(), drag->possibleActions())
                : Qt::IgnoreAction;
        if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        endFileDrag();
        return true;
    case QEvent::Drop: {
        endFileDrag();
        auto* drop = static_cast<QDropEvent*>(event);
        const Qt::DropAction action = dragOperation(drop->position(), drop->possibleActions());
        if (action != Qt::IgnoreAction && drop->mimeData() && performDrop(drop->position(), drop->mimeData()->urls())) {
            drop->setDropAction(action);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return QWindow::event(event);
    }
}

void RoomHotspotWindow::exposeEvent(QExposeEvent* event)
{
    QWindow::exposeEvent(event);
    if (isExposed() && mirrorsRoom()) {
        needsFill_ = true;
        QTimer::singleShot(0, this, [this] {
            if (needsFill_ && room_)
                room_->fillMirror();
        });
    }
}
