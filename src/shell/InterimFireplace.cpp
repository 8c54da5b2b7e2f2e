#include "shell/InterimFireplace.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "platform/Clock.h"
#include "platform/x11/DesktopEvents.h"

#include <QCursor>

#include <algorithm>

InterimFireplace::InterimFireplace(FireModel& model, FireAudio& audio, QObject* parent)
    : QObject(parent), model_(model), audio_(audio), noAudio_(qEnvironmentVariableIsSet("TOLVEK_NO_AUDIO"))
{
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &InterimFireplace::tick);
}

InterimFireplace::~InterimFireplace() = default;

void InterimFireplace::start()
{
    window_ = std::make_unique<TolvekWindow>(model_, audio_);
    window_->setInputRegion({ TolvekView::pileRect, TolvekView::matchboxRect, TolvekView::fireRect });
    // Transparency needs a compositing manager; the window follows it coming and going.
    auto desktop = std::make_unique<X11DesktopEvents>();
    window_->setCompositing(desktop->compositingActive());
    connect(desktop.get(), &DesktopEvents::compositingChanged, window_.get(), &TolvekWindow::setCompositing);
    desktop_ = std::move(desktop);
    window_->restorePosition();
    window_->show();
    lastTick_ = lastSave_ = Clock::media().now();
    timer_.start();
    tick();
}

void InterimFireplace::stop()
{
    timer_.stop();
    model_.save();
    if (window_)
        window_->savePosition();
}

void InterimFireplace::tick()
{
    const double now = Clock::media().now();
    const double dt = std::min(now - lastTick_, 1.0);
    lastTick_ = now;
    model_.advance(dt * model_.speed());
    audio_.setIntensity(noAudio_ ? 0.0f : float(model_.intensity()));
    audio_.setAmbience(std::nullopt);
    audio_.update();

    TolvekView& view = window_->tolvekView();
    const double level = !model_.frostEnabled() ? 0 : model_.cold == ColdStyle::mist ? model_.mist : model_.frost;
    view.cold = float(std::min(level, 1.0));
    // The hover highlight, from where the pointer is; off while something is dragged.
    TolvekView::Hit hit = TolvekView::Hit::none;
    const QRectF frame = window_->globalFrame();
    const QPointF mouse = Screens::space().globalFromQt(QPointF(QCursor::pos()));
    if (frame.contains(mouse))
        hit = TolvekView::hitTest(mouse - frame.topLeft());
    view.hover = view.dragging() ? TolvekView::Hit::none : hit;

    if (now - lastSave_ >= 15) {
        lastSave_ = now;
        model_.save();
    }
}
