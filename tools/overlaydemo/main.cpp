// The screen overlays on their own, driven the way the program's tick and pointer poll
// drive them, for looking at them on a real (or throw-away) desktop and for measuring what
// they cost: frost or mist at a fixed level and snow at a fixed rate on every screen, snow
// settling on the windows' top edges, snowballs where the snow is deep, wiping with the
// left button or Control held.
//
//   velmora-overlay-demo [--level L] [--mist] [--rate R] [--amount A] [--fps N]
//                        [--effect snow|leaves|petals|fireflies] [--fireflies F]
//                        [--glow G --glow-at X,Y] [--no-snow] [--quit-after SECONDS]
//
// --level: the cold on the glass, 0 ... 2.45 (default 1.0); --rate: the snow rate 0 ... 1
// (default 1, a cold room); --amount: the user's amount (default 1.0); --fps: the overlay
// frame rate (default 30, winter on full power); --effect: the season's particles
// (default snow); --fireflies: their amount (default 1); --glow: firelight of that strength
// at a global point.
#include "overlay/FrostOverlay.h"
#include "overlay/WindowSurfaces.h"
#include "platform/Clock.h"
#include "platform/Screens.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/WindowList.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct Options {
    float level = 1.0f;
    bool mist = false;
    float rate = 1.0f;
    float amount = 1.0f;
    int fps = 30;
    float glow = 0;
    QPointF glowAt { -9999, -9999 };
    ScreenEffect effect = ScreenEffect::snow;
    float fireflies = 1;
    double quitAfter = 0;
};

bool parse(const QStringList& args, Options& o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto next = [&](double& out) {
            if (i + 1 >= args.size())
                return false;
            bool ok = false;
            out = args[++i].toDouble(&ok);
            return ok;
        };
        double v = 0;
        if (a == QLatin1String("--level") && next(v))
            o.level = float(v);
        else if (a == QLatin1String("--mist"))
            o.mist = true;
        else if (a == QLatin1String("--rate") && next(v))
            o.rate = float(v);
        else if (a == QLatin1String("--amount") && next(v))
            o.amount = float(v);
        else if (a == QLatin1String("--fps") && next(v))
            o.fps = int(v);
        else if (a == QLatin1String("--glow") && next(v))
            o.glow = float(v);
        else if (a == QLatin1String("--fireflies") && next(v))
            o.fireflies = float(v);
        else if (a == QLatin1String("--effect") && i + 1 < args.size()) {
            const QString name = args[++i];
            if (name == QLatin1String("snow"))
                o.effect = ScreenEffect::snow;
            else if (name == QLatin1String("leaves"))
                o.effect = ScreenEffect::leaves;
            else if (name == QLatin1String("petals"))
                o.effect = ScreenEffect::petals;
            else if (name == QLatin1String("fireflies"))
                o.effect = ScreenEffect::fireflies;
            else
                return false;
        } else if (a == QLatin1String("--no-snow"))
            o.rate = 0;
        else if (a == QLatin1String("--quit-after") && next(v))
            o.quitAfter = v;
        else if (a == QLatin1String("--glow-at") && i + 1 < args.size()) {
            const QStringList xy = args[++i].split(QLatin1Char(','));
            if (xy.size() != 2)
                return false;
            o.glowAt = QPointF(xy[0].toDouble(), xy[1].toDouble());
        } else
            return false;
    }
    return true;
}

class Demo {
public:
    explicit Demo(const Options& options) : options_(options)
    {
        for (const ScreenInfo& screen : Screens::all()) {
            auto window = std::make_unique<FrostOverlayWindow>(screen, &events_);
            window->orderFront();
            overlays_.push_back(std::move(window));
        }
        if (overlays_.empty())
            std::fprintf(stderr, "overlay-demo: no screens\n");
        tickTimer_.setInterval(50);
        QObject::connect(&tickTimer_, &QTimer::timeout, [this] { tick(); });
        tickTimer_.start();
        pollTimer_.setInterval(50);
        QObject::connect(&pollTimer_, &QTimer::timeout, [this] { poll(); });
        pollTimer_.start();
        tick();
    }

private:
    void tick()
    {
        const double now = Clock::media().now();
        const double dt = std::min(now - lastTick_, 1.0);
        lastTick_ = now;
        const bool leftDown = X11Pointer::shared().state().buttons & Qt::LeftButton;
        bool anyActive = false;
        for (auto& w : overlays_)
            anyActive = anyActive || w->frostView().snowActive();
        std::vector<WindowInfo> list;
        bool fetched = false;
        if ((anyActive || options_.rate > 0) && (leftDown || now - lastFetch_ > 0.25)) {
            list = X11WindowList::shared().onScreenWindows();
            lastFetch_ = now;
            fetched = true;
        }
        const std::vector<ScreenInfo> screens = Screens::all();
        for (auto& w : overlays_) {
            FrostView& v = w->frostView();
            v.setEffect(options_.effect);
            v.fireflyAmount = options_.fireflies;
            v.level = options_.level;
            v.misty = options_.mist;
            v.snowRate = options_.rate;
            v.amount = options_.amount;
            v.snowMelt = 0.04f;
            v.steadyGlow = false;
            const bool brisk = now - lastWipe_ < 1.5;
            const bool held = v.snow().held || !v.snow().thrown().empty() || !v.snow().puffs().empty();
            v.setPreferredFramesPerSecond(held ? 60 : (brisk ? std::max(options_.fps, 30) : options_.fps));
            if (fetched && v.snowActive()) {
                for (const ScreenInfo& s : screens) {
                    if (s.name != w->screenName())
                        continue;
                    const double menuBar = std::max(s.frame.bottom() - s.visibleFrame.bottom(), 0.0);
                    const double dock = std::max(s.visibleFrame.top() - s.frame.top(), 0.0);
                    v.surfaces = WindowSurfaces::surfaces(list, w->quartzFrame(), menuBar, dock);
                }
            }
            const QRectF frame = w->globalFrame();
            if (options_.glow > 0 && frame.contains(options_.glowAt)) {
                v.glowPos = QPointF(options_.glowAt.x() - frame.left(), frame.bottom() - options_.glowAt.y());
                v.glow = options_.glow;
            } else {
                v.glow = 0;
            }
            if (FrostRenderer* r = v.renderer()) {
                if (options_.level > 0.01f)
                    r->refreeze(float(dt), std::min(options_.level, 1.5f) / 45);
                else
                    r->clearWipes();
            }
            const bool busy = options_.level > 0.001f || v.glow > 0.001f || (v.renderer() && v.renderer()->hasWipes())
                || v.snowActive();
            if (busy && v.isPaused())
                v.setPaused(false);
            else if (!busy && !v.isPaused()) {
                v.draw();
                v.setPaused(true);
            }
        }
        if (options_.quitAfter > 0 && now - start_ > options_.quitAfter)
            QGuiApplication::quit();
    }

    void poll()
    {
        const PointerState p = X11Pointer::shared().state();
        const bool leftDown = p.buttons & Qt::LeftButton;
        FrostOverlayWindow* under = nullptr;
        for (auto& w : overlays_) {
            const QRectF frame = w->globalFrame();
            const QPointF local(p.location.x() - frame.left(), frame.bottom() - p.location.y());
            const bool inside = frame.contains(p.location);
            if (inside && !under)
                under = w.get();
            SnowField& s = w->frostView().snow();
            bool take = false;
            if (s.held)
                take = true;
            else if (!leftDown && inside && w->frostView().effect() == ScreenEffect::snow)
                take = s.snowDepth(local) > 1.5f;
            w->setIgnoresMouse(!take);
        }
        const bool anyHeld = std::any_of(overlays_.begin(), overlays_.end(),
                                         [](const auto& w) { return bool(w->frostView().snow().held); });
        // Said on standard output, so that a script driving the pointer can tell.
        if (anyHeld != wasHeld_) {
            std::printf(anyHeld ? "overlay-demo: a snowball was picked up\n" : "overlay-demo: the snowball was let go\n");
            std::fflush(stdout);
            wasHeld_ = anyHeld;
        }
        if (options_.level > 0.01f && !anyHeld && (leftDown || p.control) && under) {
            if (lastMouse_ && std::hypot(p.location.x() - lastMouse_->x(), p.location.y() - lastMouse_->y()) > 0.5) {
                const QRectF frame = under->globalFrame();
                const auto local = [&](QPointF g) { return QPointF(g.x() - frame.left(), frame.bottom() - g.y()); };
                if (FrostRenderer* r = under->frostView().renderer())
                    r->wipe(local(*lastMouse_), local(p.location));
                lastWipe_ = Clock::media().now();
            }
            lastMouse_ = p.location;
            pollTimer_.setInterval(16);
            return;
        }
        lastMouse_.reset();
        pollTimer_.setInterval(leftDown || p.control ? 16 : 50);
    }

    Options options_;
    X11DesktopEvents events_;
    std::vector<std::unique_ptr<FrostOverlayWindow>> overlays_;
    QTimer tickTimer_;
    QTimer pollTimer_;
    double start_ = Clock::media().now();
    double lastTick_ = start_;
    double lastFetch_ = -1;
    double lastWipe_ = -10;
    std::optional<QPointF> lastMouse_;
    bool wasHeld_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), options)) {
        std::fprintf(stderr, "usage: velmora-overlay-demo [--level L] [--mist] [--rate R] [--amount A] [--fps N] "
                             "[--effect snow|leaves|petals|fireflies] [--fireflies F] [--glow G --glow-at X,Y] [--no-snow] "
                             "[--quit-after SECONDS]\n");
        return 2;
    }
    Demo demo(options);
    return app.exec();
}
