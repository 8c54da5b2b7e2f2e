#include "fireplace/TolvekWindow.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "platform/Defaults.h"
#include "platform/gpu/Gpu.h"
#include "platform/x11/WindowRoles.h"
#include "platform/x11/WindowShape.h"
#include "shaders/GPU.h"

#include <QCursor>
#include <QExposeEvent>
#include <QShowEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString keyX = QStringLiteral("tolvekX");
const QString keyY = QStringLiteral("tolvekY");

// The shader clock wraps, as the room's does: a float of seconds since start would step
// in whole frames after a few days of running.
constexpr double shaderClockWrap = 3600;

// A point on a rectangle's minimum edges is inside, on its maximum edges outside, so that
// rectangles side by side never both hold a point.
bool inRect(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

// --- TolvekView ---

std::optional<TolvekView::Hit> TolvekView::hitFromRawValue(float raw)
{
    for (Hit hit : { Hit::none, Hit::pile, Hit::matchbox, Hit::fire })
        if (raw == rawValue(hit))
            return hit;
    return std::nullopt;
}

QRectF TolvekView::rect(Hit hit)
{
    switch (hit) {
    case Hit::pile: return pileRect;
    case Hit::matchbox: return matchboxRect;
    case Hit::fire: return fireRect;
    case Hit::none: break;
    }
    return {};
}

TolvekView::Hit TolvekView::hitTest(QPointF p)
{
    for (Hit hit : { Hit::pile, Hit::matchbox, Hit::fire })
        if (inRect(rect(hit), p))
            return hit;
    return Hit::none;
}

TolvekView::TolvekView(const QRectF& frame, FireModel& model, FireAudio& audio, const Clock& clock)
    : model(model), audio(audio), frame_(frame), clock_(clock), t0_(clock.now()), lastFrame_(t0_)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(int(std::lround(1000.0 / fps_)));
    connect(&timer_, &QTimer::timeout, this, &TolvekView::draw);
}

TolvekView::~TolvekView() = default;

void TolvekView::attach(Panel* panel, QWindow* window)
{
    panel_ = panel;
    window_ = window;
    surface_.reset();
    if (window) {
        if (GpuDevice* device = GpuDevice::systemDefault()) {
            surface_ = std::make_unique<GpuSurface>(*device, window);
            surface_->clearColor = ClearColor { 0, 0, 0, 0 };
        }
    }
    if (!paused_ && window)
        timer_.start();
}

void TolvekView::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused)
        timer_.stop();
    else if (window_)
        timer_.start();
}

void TolvekView::setPreferredFramesPerSecond(int fps)
{
    fps = std::clamp(fps, 1, 120);
    if (fps == fps_)
        return;
    fps_ = fps;
    if (!resting_)
        timer_.setInterval(int(std::lround(1000.0 / fps_)));
}

bool TolvekView::stillPicture(const FireUniforms& u)
{
    return u.lit == 0 && u.intensity == 0 && u.smoke == 0 && u.burst == 0 && u.dragKind == 0 && u.matchLit == 0;
}

FireUniforms TolvekView::stillKey(FireUniforms u)
{
    u.time = 0;
    return u;
}

void TolvekView::wake()
{
    if (!resting_)
        return;
    resting_ = false;
    // Restarts the timer: the next frame one frame interval from now.
    timer_.setInterval(int(std::lround(1000.0 / fps_)));
}

void TolvekView::invalidate()
{
    still_.reset();
    stillFrames_ = 0;
    wake();
}

void TolvekView::refresh()
{
    if (!resting_ || !still_ || lastSize_.isEmpty())
        return;
    const FireUniforms now = stillKey(uniforms(lastSize_, clock_.now()));
    if (!stillPicture(now) || std::memcmp(&now, &*still_, sizeof now) != 0)
        wake();
}

void TolvekView::mouseDown(QPointF p, QPointF global)
{
    wake();
    const Hit hit = hitTest(p);
    if (hit == Hit::pile) {
        drag_ = Drag::log;
        dragPos_ = p;
        if (panel_)
            panel_->setCursorShape(Qt::ClosedHandCursor);
    } else if (hit == Hit::matchbox) {
        drag_ = Drag::match;
        matchLit_ = false;
        strikeStart_ = p;
        dragPos_ = p;
    } else {
        // Also a click on the fire: a release without movement pokes it.
        drag_ = Drag::window;
        winStartMouse_ = global;
        winStartOrigin_ = panel_ ? panel_->origin() : QPointF(0, 0);
        winMoved_ = false;
    }
}

void TolvekView::mouseDragged(QPointF p, QPointF global)
{
    wake();
    const QRectF b = bounds();
    const auto clamped = [&] {
        return QPointF(std::clamp(p.x(), 10.0, std::max(10.0, b.width() - 10)),
                       std::clamp(p.y(), 10.0, std::max(10.0, b.height() - 10)));
    };
    switch (drag_) {
    case Drag::none:
        break;
    case Drag::log:
        dragPos_ = clamped();
        break;
    case Drag::match:
        dragPos_ = clamped();
        if (!matchLit_ && std::hypot(p.x() - strikeStart_.x(), p.y() - strikeStart_.y()) > 16) {
            matchLit_ = true;
            audio.strike();
        }
        break;
    case Drag::window: {
        const QPointF delta = global - winStartMouse_;
        if (std::abs(delta.x()) + std::abs(delta.y()) > 3)
            winMoved_ = true;
        if (winMoved_ && panel_)
            panel_->setOrigin(winStartOrigin_ + delta);
        break;
    }
    }
}

void TolvekView::mouseUp(QPointF p, QPointF)
{
    wake();
    switch (drag_) {
    case Drag::log:
        // A full fireplace takes nothing: the log vanishes silently.
        if (inRect(dropZone, p) && model.addLog()) {
            burst_ = 1;
            audio.thunk();
        }
        break;
    case Drag::match:
        if (matchLit_) {
            if (inRect(dropZone, p)) {
                // A fire already burning takes nothing, and nothing sounds.
                if (!model.lit) {
                    if (model.fuel > 0) {
                        model.light();
                        burst_ = 0.8f;
                        audio.whoosh();
                    } else {
                        audio.fizzle();
                    }
                }
            } else {
                audio.fizzle();
            }
        }
        break;
    case Drag::window:
        if (winMoved_) {
            if (onMoved)
                onMoved();
        } else if (hitTest(p) == Hit::fire && model.lit) {
            model.poke();
            burst_ = std::max(burst_, 0.6f);
            audio.poke();
        }
        break;
    case Drag::none:
        break;
    }
    drag_ = Drag::none;
    matchLit_ = false;
    if (panel_)
        panel_->setCursorShape(Qt::ArrowCursor);
}

FireUniforms TolvekView::uniforms(QSize drawableSize, double now) const
{
    FireUniforms u;
    u.sizePx = Float2 { float(drawableSize.width()), float(drawableSize.height()) };
    u.dragPos = Float2 { float(dragPos_.x()), float(dragPos_.y()) };
    u.scale = float(drawableSize.width() / std::max(bounds().width(), 1.0));
    u.time = float(std::fmod(std::max(now - t0_, 0.0), shaderClockWrap));
    const double intensity = model.intensity();
    u.intensity = float(intensity);
    // The last sliver of fuel (under 0.18 s) still shows its log, as it counts for the top
    // log's share.
    u.logs = model.fuel > 0
                 ? float(std::clamp(std::ceil(model.fuel / FireModel::logSeconds - 0.0001), 1.0, 3.0))
                 : 0.0f;
    u.charAmt = float(model.charAmt);
    u.lit = model.lit ? 1.0f : 0.0f;
    u.dragKind = drag_ == Drag::log ? 1.0f : drag_ == Drag::match ? 2.0f : 0.0f;
    u.matchLit = matchLit_ ? 1.0f : 0.0f;
    u.burst = burst_;
    // A fire burning low always smokes a little.
    u.smoke = float(std::max(model.smoke, model.lit && intensity < 0.3 ? 0.35 : 0.0));
    u.pile = 6;
    u.hover = rawValue(hover);
    u.cold = cold;
    u.topLog = float(model.topLogFraction());
    // Cut to its picture, the window shows its pixels unblended.
    u.cutOut = shaped_ ? 1.0f : 0.0f;
    return u;
}

FireUniforms TolvekView::nextFrame(QSize drawableSize)
{
    const double now = clock_.now();
    const double dt = std::min(now - lastFrame_, 0.1);
    lastFrame_ = now;
    // A full flare of 1 fades in about 1.1 s.
    burst_ = std::max(burst_ - 0.9f * float(std::max(dt, 0.0)), 0.0f);
    return uniforms(drawableSize, now);
}

void TolvekView::draw()
{
    if (!surface_)
        return;
    // A window that does not show asks nothing of the GPU.
    const GpuDrawablePtr drawable = surface_->nextDrawable();
    if (!drawable)
        return;
    const GPU& gpu = GPU::shared();
    const GpuCommandBufferPtr commands = gpu.queue->commandBuffer();
    if (!commands)
        return;
    const GpuTexturePtr& texture = drawable->texture();
    const FireUniforms u = nextFrame(QSize(texture->width(), texture->height()));
    chooser_.retarget(fps_);
    chooser_.restartOnChange(std::uint64_t(texture->width()) << 33 | std::uint64_t(texture->height()) << 1
                             | (model.lit ? 1u : 0u));
    DrawTiers::FrameMeter meter(chooser_, gpu.queue.get());
    encodeFrame(drawable->renderPassDescriptor(), *commands, u);
    const QSize size(texture->width(), texture->height());
    const FireUniforms key = stillKey(u);
    const bool sameStill = still_ && size == lastSize_ && stillPicture(u) && std::memcmp(&key, &*still_, sizeof key) == 0;
    // Resting, only the ash's colours move, not what covers the window: the cut read at
    // the frames before holds, and the picture is not read back.
    if (shaped_ && !(resting_ && sameStill)) {
        // Cut to its picture: the cut is taken from the frame's own pixels and reaches the
        // screen with them, so that the moving flames never show one frame's pixels through
        // another frame's cut (black where that picture has nothing).
        commands->present(drawable, [this](const std::uint8_t* pixels, std::size_t bytesPerRow, QSize size) {
            return cutFor(pixels, bytesPerRow, size);
        });
    } else {
        commands->present(drawable);
    }
    commands->commit();
    meter.committed(*commands);
    ++framesDrawn_;
    // A still picture shown twice (so that the tier showing the frame before shows it too)
    // lets the view rest; anything else wakes it.
    if (size != lastSize_ || !stillPicture(u)) {
        lastSize_ = size;
        still_.reset();
        stillFrames_ = 0;
        wake();
    } else if (sameStill) {
        if (++stillFrames_ >= 2 && !resting_) {
            resting_ = true;
            timer_.setInterval(restMilliseconds(u.scale));
        }
    } else {
        still_ = key;
        stillFrames_ = 0;
        wake();
    }
}

int TolvekView::restMilliseconds(double scale)
{
    return int(std::lround(1000 * 0.5 / (ashDriftPointsPerSecond * std::max(scale, 1.0))));
}

void TolvekView::encodeFrame(const GpuRenderPassDescriptor& pass, GpuCommandBuffer& commandBuffer, const FireUniforms& u)
{
    if (chooser_.tier() == DrawTiers::Tier::full) {
        layers_.encode(pass, commandBuffer, u);
        return;
    }
    // One pass a frame, showing the record of the frame before: the software renderer pays
    // for every pass with all its threads.
    layers_.encodeOneFrameBehind(pass, commandBuffer, u);
}

void TolvekView::setShapedToPicture(bool shaped)
{
    if (shaped == shaped_)
        return;
    shaped_ = shaped;
    shape_.clear();
    invalidate();
    if (!shaped_ && window_)
        WindowShape::clearBounding(window_);
}

std::optional<std::vector<QRect>> TolvekView::cutFor(const std::uint8_t* pixels, std::size_t bytesPerRow, QSize size)
{
    ++shapeReads_;
    const QImage picture(pixels, size.width(), size.height(), qsizetype(bytesPerRow), QImage::Format_ARGB32_Premultiplied);
    std::vector<QRect> region = opaqueRegion(picture);
    if (region == shape_)
        return std::nullopt;
    shape_ = region;
    return region;
}

std::vector<QRect> TolvekView::opaqueRegion(const QImage& input, int threshold)
{
    const QImage picture = input.format() == QImage::Format_ARGB32_Premultiplied || input.format() == QImage::Format_ARGB32
                               ? input
                               : input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> previous, runs;
    std::size_t previousStart = 0;   // index in rects of the previous row's first run
    for (int y = 0; y < picture.height(); ++y) {
        runs.clear();
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int x = 0;
        const int w = picture.width();
        while (x < w) {
            while (x < w && qAlpha(line[x]) < threshold)
                ++x;
            if (x == w)
                break;
            const int start = x;
            while (x < w && qAlpha(line[x]) >= threshold)
                ++x;
            runs.emplace_back(start, x);
        }
        if (!runs.empty() && runs == previous) {
            // The same runs as the row above: those rectangles grow by a row.
            for (std::size_t i = 0; i < runs.size(); ++i)
                rects[previousStart + i].setHeight(rects[previousStart + i].height() + 1);
        } else {
            previousStart = rects.size();
            for (const auto& [from, to] : runs)
                rects.emplace_back(from, y, to - from, 1);
        }
        std::swap(previous, runs);
    }
    return rects;
}

// --- TolvekWindow ---

TolvekWindow::TolvekWindow(FireModel& model, FireAudio& audio, Defaults* defaults, ScreenSource screens)
    : defaults_(defaults ? *defaults : Defaults::standard()), screens_(std::move(screens))
{
    view_ = std::make_unique<TolvekView>(QRectF(0, 0, TolvekView::width, TolvekView::height), model, audio);
    setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    setTitle(QStringLiteral("Velmora"));
    const QSize size{int(TolvekView::width), int(TolvekView::height)};
    resize(size);
    setMinimumSize(size);
    setMaximumSize(size);
    // The view's surface before the native window exists: it chooses the window's format.
    view_->attach(this, this);
    QPointer<TolvekWindow> self(this);
    view_->onMoved = [self] {
        if (self)
            self->savePosition();
    };
    WindowRoles::apply(this, WindowLevel::fireplace);
    WindowRoles::setIgnoresMouse(this, true);
    // The view starts whole; without a compositing manager it is cut to its picture.
    setCompositing(WindowShape::compositingManagerRunning());
}

void TolvekWindow::setCompositing(bool active)
{
    if (active == compositing_)
        return;
    compositing_ = active;
    view_->setShapedToPicture(!active);
    // Without a compositing manager the panel shows what the next frame draws; until then
    // one pixel in the coal bed keeps it exposed (a window cut to nothing never is).
    if (!active)
        {
        const double ratio = devicePixelRatio();
        WindowShape::setBounding(this, { QRect(int(92 * ratio), int(180 * ratio), 1, 1) });
    }
}

TolvekWindow::~TolvekWindow() = default;

std::vector<ScreenInfo> TolvekWindow::screens() const { return screens_ ? screens_() : Screens::all(); }

QRectF TolvekWindow::globalFrame() const
{
    const std::vector<ScreenInfo> all = screens();
    const ScreenSpace space = all.empty() ? ScreenSpace() : ScreenSpace(all.front().qtFrame);
    return space.globalFromQt(QRectF(geometry()));
}

void TolvekWindow::setOrigin(QPointF globalOrigin)
{
    const std::vector<ScreenInfo> all = screens();
    const ScreenSpace space = all.empty() ? ScreenSpace() : ScreenSpace(all.front().qtFrame);
    const QRectF qt = space.qtFromGlobal(QRectF(globalOrigin, QSizeF(TolvekView::width, TolvekView::height)));
    const QPoint position(int(std::lround(qt.x())), int(std::lround(qt.y())));
    if (position != this->position())
        setPosition(position);
}

void TolvekWindow::setCursorShape(Qt::CursorShape shape) { setCursor(QCursor(shape)); }

void TolvekWindow::savePosition()
{
    const QRectF frame = globalFrame();
    defaults_.setDouble(keyX, frame.x());
    defaults_.setDouble(keyY, frame.y());
}

void TolvekWindow::placeDefault()
{
    const std::vector<ScreenInfo> all = screens();
    if (all.empty())
        return;
    // The work area rather than the whole screen: the bottom right corner of a Linux
    // screen often holds a panel with the clock and the tray.
    const QRectF area = all.front().visibleFrame.isEmpty() ? all.front().frame : all.front().visibleFrame;
    setOrigin(QPointF(area.right() - TolvekView::width - 24, area.y()));
    savePosition();
}

void TolvekWindow::restorePosition()
{
    const std::optional<double> x = defaults_.doubleValue(keyX);
    if (x && std::isfinite(*x)) {
        const std::optional<double> storedY = defaults_.doubleValue(keyY);
        const double y = storedY && std::isfinite(*storedY) ? *storedY : 0;
        // The middle of the panel must show on some screen.
        const QRectF inner(*x + 60, y + 40, TolvekView::width - 120, TolvekView::height - 80);
        for (const ScreenInfo& screen : screens()) {
            if (inner.intersects(screen.frame)) {
                setOrigin(QPointF(*x, y));
                return;
            }
        }
    }
    placeDefault();
}

void TolvekWindow::setIgnoresMouse(bool ignores)
{
    // Taking the mouse is also written when an input region was set: it takes it everywhere.
    if (ignores != WindowRoles::ignoresMouse(this) || !ignores)
        WindowRoles::setIgnoresMouse(this, ignores);
}

bool TolvekWindow::ignoresMouse() const { return WindowRoles::ignoresMouse(this); }

void TolvekWindow::setInputRegion(const std::vector<QRectF>& viewRects)
{
    QList<QRectF> rects;
    for (const QRectF& r : viewRects)
        rects.append(QRectF(r.x(), TolvekView::height - r.y() - r.height(), r.width(), r.height()));
    WindowRoles::setInputRegion(this, rects);
}

QPointF TolvekWindow::globalMouse(const QMouseEvent* event) const
{
    const std::vector<ScreenInfo> all = screens();
    const ScreenSpace space = all.empty() ? ScreenSpace() : ScreenSpace(all.front().qtFrame);
    return space.globalFromQt(event->globalPosition());
}

void TolvekWindow::mousePressEvent(QMouseEvent* event)
{
    // A press while one is held means its release was lost (a grab taken away): the new
    // press starts afresh.
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    view_->mouseDown(viewPoint(event->position()), globalMouse(event));
}

void TolvekWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_)
        view_->mouseDragged(viewPoint(event->position()), globalMouse(event));
}

void TolvekWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    view_->mouseUp(viewPoint(event->position()), globalMouse(event));
}

void TolvekWindow::showEvent(QShowEvent* event)
{
    // Linked before the first frame; a fireplace window that never shows (a room or a
    // scene on the desktop) links nothing.
    GPU::shared().link(PipelineGroup::fireplace);
    QWindow::showEvent(event);
}

void TolvekWindow::exposeEvent(QExposeEvent*)
{
    // Uncovered without a compositing manager, the window needs its picture again.
    if (isExposed())
        view_->invalidate();
    // The first frame at once, so the window never shows uninitialised pixels; after that
    // the display timer draws. (Cutting the window to its picture exposes what it uncovers:
    // drawing here again would go round without end.)
    if (isExposed() && !view_->isPaused() && view_->framesDrawn() == 0)
        view_->draw();
}
