#include "overlay/FireflyField.h"

#include "overlay/Angles.h"
#include "overlay/ParticleLists.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

using angles::wrap;

FireflyField::FireflyField(QSizeF size, std::shared_ptr<ParticleRandom> random)
    : size_(size), random_(random ? std::move(random) : ParticleRandom::system())
{
}

int FireflyField::target(float amount, float width)
{
    return int(std::round(amount * 14 * width / 1440));
}

float FireflyField::timeOfDayShare(const QString& timeOfDay)
{
    if (timeOfDay == QLatin1String("night"))
        return 1.0f;
    if (timeOfDay == QLatin1String("dusk"))
        return 0.85f;
    if (timeOfDay == QLatin1String("sunset"))
        return 0.35f;
    if (timeOfDay == QLatin1String("dawn"))
        return 0.15f;
    return 0;
}

void FireflyField::step(float dt, float amount, const std::vector<SnowSurface>& surfaces)
{
    const float W = float(size_.width());
    const float H = float(size_.height());
    const int wanted = target(amount, W);
    dt = std::min(dt, 0.1f);

    // At most one new fly every 2 seconds.
    if (int(flies_.size()) < wanted) {
        debt_ += 0.5f * dt;
        if (debt_ >= 1) {
            debt_ = 0;
            spawn(W, H);
        }
    }
    if (flies_.empty())
        return;

    std::size_t i = 0;
    while (i < flies_.size()) {
        Fly& fly = flies_[i];

        // Life and fading: surplus flies go one at a time, the first in the list first.
        fly.life -= dt;
        const bool fading = fly.life <= 0 || (i == 0 && int(flies_.size()) > wanted + 2);
        if (fading)
            fly.alpha -= 0.5f * dt;
        else
            fly.alpha = std::min(fly.alpha + 0.7f * dt, 1.0f);
        const bool dead = fading && fly.alpha <= 0;

        // Blinking, more slowly at rest.
        if (fly.flash > 0) {
            fly.flash += dt / fly.flashLen;
            if (fly.flash >= 1) {
                fly.flash = 0;
                fly.flashIn = random_->uniform(1.5f, 5) * (fly.resting ? 1.4f : 1.0f);
            }
        } else {
            fly.flashIn -= dt;
            if (fly.flashIn <= 0) {
                fly.flashLen = random_->uniform(0.5f, 0.9f);
                fly.flash = 0.001f;
            }
        }

        if (!fly.resting) {
            const float jitter = random_->uniform(-1, 1) * 1.6f;
            const float sx = fly.p.x < 60 ? 1.0f : fly.p.x > W - 60 ? -1.0f : 0.0f;
            const float sy = fly.p.y < 90 ? 1.0f : fly.p.y > H - 60 ? -1.0f : 0.0f;
            fly.turn = (fly.turn + jitter * dt) * std::max(0.0f, 1 - 0.8f * dt);
            fly.heading += fly.turn * dt;
            // Fading flies no longer steer and may drift off the screen.
            if ((sx != 0 || sy != 0) && !fading)
                fly.heading += wrap(std::atan2(sy, sx) - fly.heading) * std::min(1.5f * dt, 1.0f);
            fly.p.x += fly.speed * std::cos(fly.heading) * dt;
            // A gentle bobbing.
            fly.p.y += fly.speed * std::sin(fly.heading) * dt + 6 * std::sin(2.1f * fly.life + fly.speed) * dt;

            if (fading) {
                if (dead || fly.p.x < -40 || fly.p.x > W + 40 || fly.p.y < -40 || fly.p.y > H + 40) {
                    removeByMovingLast(flies_, i);
                    continue;
                }
            } else if (random_->unit() < 0.06f * dt) {
                if (const auto found = ledge(fly.p, surfaces)) {
                    const SnowSurface& s = surfaces[*found];
                    fly.resting = Resting {s.id, fly.p.x - float(s.rect.left()), s.rect};
                    fly.restLeft = random_->uniform(8, 25);
                }
            }
        } else {
            const Resting rest = *fly.resting;
            const SnowSurface* found = SnowSurface::find(surfaces, rest.id);
            const bool moved = found
                && (std::fabs(found->rect.left() - rest.ledge.left()) > 0.5
                    || std::fabs(found->rect.top() - rest.ledge.top()) > 0.5);
            const double spot = rest.ledge.left() + double(rest.dx);
            const bool onSpan = found
                && std::any_of(found->spans.begin(), found->spans.end(),
                               [&](const SnowSurface::Span& span) { return spot >= span.lo && spot <= span.hi; });
            fly.restLeft -= dt;
            if (!found || moved || !onSpan || fly.restLeft <= 0 || fading) {
                // Off it goes, upwards; it stays where it is this step.
                fly.resting.reset();
                fly.heading = random_->uniform(-0.8f, 0.8f) - kPi / 2;
            } else {
                const float k = std::min(8 * dt, 1.0f);
                fly.p.x += (float(spot) - fly.p.x) * k;
                fly.p.y += (float(rest.ledge.top()) - 1.5f - fly.p.y) * k;
            }
        }

        if (dead) {
            removeByMovingLast(flies_, i);
            continue;
        }
        ++i;
    }
}

void FireflyField::spawn(float W, float H)
{
    Fly fly;
    // A field too small for the margins gets its flies on the middle of that axis.
    fly.p.x = W >= 160 ? random_->uniform(80, W - 80) : 0.5f * W;
    fly.p.y = 0.45f * H <= H - 80 ? random_->uniform(0.45f * H, H - 80) : 0.725f * H;
    fly.heading = random_->uniform(0, 2 * kPi);
    fly.turn = 0;
    fly.speed = random_->uniform(10, 22);
    fly.flashIn = random_->uniform(0.5f, 3);
    fly.flash = 0;
    fly.flashLen = 0.7f;
    fly.resting.reset();
    fly.restLeft = 0;
    fly.life = random_->uniform(40, 120);
    fly.alpha = 0;
    fly.size = random_->uniform(0.8f, 1.2f);
    flies_.push_back(fly);
}

std::optional<std::size_t> FireflyField::ledge(Float2 p, const std::vector<SnowSurface>& surfaces) const
{
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const SnowSurface& s = surfaces[i];
        const float top = float(s.rect.top());
        if (!(p.y < top && top - p.y < 150))
            continue;
        const bool onSpan = std::any_of(s.spans.begin(), s.spans.end(), [&](const SnowSurface::Span& span) {
            return float(span.lo) + 10 <= p.x && p.x <= float(span.hi) - 10;
        });
        if (!onSpan)
            continue;
        const int room = std::max(1, int(float(s.rect.width()) / 120));
        const int sitting = int(std::count_if(flies_.begin(), flies_.end(),
                                              [&](const Fly& fly) { return fly.resting && fly.resting->id == s.id; }));
        if (sitting < room)
            return i;
    }
    return std::nullopt;
}

int FireflyField::vertexBound() const
{
    return 6 * int(flies_.size());
}

void FireflyField::writeVertices(SnowVertexWriter& out)
{
    for (const Fly& fly : flies_) {
        const float g = fly.flash > 0 ? std::sin(kPi * fly.flash) : 0.0f;
        // A dim glow between flashes, full at the height of one.
        const float glow = fly.alpha * (0.16f + 0.84f * g * g);
        const float h = 16 * fly.size;
        const auto corner = [&](float sx, float sy) {
            SnowVertex v;
            v.a = {fly.p.x + sx * h, fly.p.y + sy * h, 6, h};
            v.b = {sx, sy, glow, 0};
            return v;
        };
        out.quad(corner(-1, -1), corner(1, -1), corner(-1, 1), corner(1, 1));
    }
}
