// Snowballs: scooped from a pile, carried by the pointer, thrown, and what they hit.

#include "overlay/SnowField.h"
#include "overlay/SnowFieldMath.h"

#include <algorithm>
#include <cmath>

using namespace snowfield;

// ------------------------------------------------------------------------------- snowballs

bool SnowField::mouseDown(QPointF at, double time)
{
    if (!pickUp(at))
        return false;
    trail_.clear();
    trail_.emplace_back(time, at);
    return true;
}

void SnowField::mouseDragged(QPointF at, double time)
{
    if (!held)
        return;
    carry(at);
    trail_.emplace_back(time, at);
    trail_.erase(std::remove_if(trail_.begin(), trail_.end(), [&](const auto& e) { return e.first < time - 0.12; }),
                 trail_.end());
}

void SnowField::mouseUp(QPointF at, double time)
{
    if (!held)
        return;
    carry(at);
    Float2 velocity;
    for (const auto& [stamp, point] : trail_) {
        const double age = time - stamp;
        if (age <= 0.1) {
            if (age > 0.012)
                velocity = {float((at.x() - point.x()) / age), float((at.y() - point.y()) / age)};
            break;
        }
    }
    release(velocity);
    trail_.clear();
}

bool SnowField::pickUp(QPointF at)
{
    if (held || !(snowDepth(at) > 1.5f))
        return false;
    pointer = toFloat2(at);
    Ball ball;
    ball.p = resting(pointer, 3);
    held = ball;
    scoop();
    return true;
}

Float2 SnowField::resting(Float2 p, float r) const
{
    bool found = false;
    float best = 0;
    const auto look = [&](const Pile& pile) {
        int i = 0;
        if (!pile.inSpans(p.x) || !roundColumn((p.x - pile.minX()) / 3, pile.columns(), i))
            return;
        const float edge = pile.minY() + pile.drop[std::size_t(i)];
        if (p.y >= edge - 16 && p.y <= edge + 5 && (!found || edge < best)) {
            best = edge;
            found = true;
        }
    };
    look(ground_);
    for (const auto& [id, pile] : piles_)
        look(*pile);
    // Sunk half a point into the edge, whatever snow lies there; else hanging below the pointer.
    return found ? Float2 {p.x, best - r + 0.5f} : Float2 {p.x, p.y - 0.5f * r};
}

void SnowField::scoop()
{
    if (!held)
        return;
    Ball& ball = *held;
    const float rad = std::sqrt(ball.area / kPi);
    if (rad >= 40)   // a full-grown ball takes no more
        return;
    const float reach = std::max(rad, 3.0f) + 2;
    const Float2 c = ball.p;
    double change = 0;
    const auto take = [&](Pile& p) {
        if (!(c.y + reach > p.minY() - p.maxH - 2 && c.y - reach < p.minY() + 20))
            return;
        const int n = p.columns();
        const int first = std::max(truncClamped((c.x - reach - p.minX()) / 3, 0, n), 0);
        const int last = std::min(truncClamped((c.x + reach - p.minX()) / 3, -2, n) + 1, n - 1);
        for (int j = first; j <= last; ++j) {
            float& h = p.h[std::size_t(j)];
            const float xj = p.minX() + 3 * float(j);
            if (!(h > 0.05f) || !(std::fabs(xj - c.x) < reach) || !p.inSpans(xj))
                continue;
            // The ball's chord at this column against the snow column.
            const float half = std::sqrt(reach * reach - (xj - c.x) * (xj - c.x));
            const float base = p.minY() + p.drop[std::size_t(j)];
            const float o = std::min(c.y + half, base) - std::max(c.y - half, base - h);
            if (!(o >= 0))
                continue;
            const float taken = std::min(o, h);
            if (taken > 0) {
                const float next = h - taken;
                change += double(next) - double(h);
                h = next;
                ball.area += taken * 3 * 0.6f;   // a 3-point strip, 60 % of which sticks
            }
        }
    };
    take(ground_);
    for (auto& [id, p] : piles_)
        take(*p);
    ledger_.scooped += change;
}

void SnowField::carry(QPointF to)
{
    lastCarrySteps_ = 0;
    if (!held || !std::isfinite(to.x()) || !std::isfinite(to.y()))
        return;
    const Float2 d = toFloat2(to) - pointer;
    const float rad = std::sqrt(held->area / kPi);
    const float stride = rad >= 3 ? std::max(0.5f * rad, 2.0f) : 2.0f;
    const float count = std::min(std::floor(length(d) / stride) + 1, 40.0f);
    const int n = count >= 1 ? int(count) : 1;
    lastCarrySteps_ = n;
    const Float2 each = d * (1.0f / float(n));
    for (int k = 0; k < n && held; ++k) {
        pointer = pointer + each;
        const float r = held->radius();
        const Float2 next = resting(pointer, r);
        held->spin += (next.x - held->p.x) / r;   // it rolls: the distance over the radius
        held->p = next;
        scoop();
    }
}

void SnowField::release(Float2 velocity)
{
    if (!held)
        return;
    Ball ball = *held;
    held.reset();
    if (ball.area <= 10)
        return;
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y))
        velocity = {};
    const float speed = length(velocity);
    if (speed > 2600)
        velocity = velocity * (2600 / speed);
    ball.v = velocity;
    thrown_.push_back(ball);
}

void SnowField::stepBalls(float dt)
{
    const float width = float(size_.width()), height = float(size_.height());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < thrown_.size(); ++i) {
        Ball b = thrown_[i];
        b.v.y += 1500 * dt;
        b.v = b.v * (1 - 0.12f * dt);
        const Float2 from = b.p;
        const Float2 to = b.p + b.v * dt;
        const float r = b.radius();
        b.spin += b.v.x * dt / r;
        b.p = to;

        if (fireTarget && !b.checkedFire) {
            const QRectF grown = fireTarget->adjusted(-0.4 * r, -0.4 * r, 0.4 * r, 0.4 * r);
            if (to.x >= grown.left() && to.x < grown.right() && to.y >= grown.top() && to.y < grown.bottom()) {
                b.checkedFire = true;
                if (!fireVisible || fireVisible(QPointF(to.x, to.y))) {
                    intoFire(b);
                    continue;
                }
            }
        }

        if (b.v.y > 0) {
            Pile* caught = nullptr;
            for (Pile* p : pileList_) {
                if (!p->inSpans(to.x))
                    continue;
                const float ys = p->surfaceY(to.x);
                if (ys > from.y + 0.5f * r && ys <= to.y + 0.5f * r) {
                    caught = p;
                    break;
                }
            }
            if (caught) {
                splat(b, *caught, to.x);
                continue;
            }
        }

        if (to.x < -120 || to.x > width + 120 || to.y > height + 80)
            continue;
        thrown_[kept++] = b;
    }
    thrown_.resize(kept);

    kept = 0;
    for (std::size_t i = 0; i < puffs_.size(); ++i) {
        Puff p = puffs_[i];
        p.age += dt;
        if (p.age > p.life)
            continue;
        if (p.age > 0) {
            p.p = p.p + p.v * dt;
            p.v.y *= 1 - 0.5f * dt;                             // the rise slows
            p.v.x += std::sin(1.7f * t_ + p.seed) * 6 * dt;     // a slow sway
            p.r += (0.4f * p.r + 16) * dt;                      // it swells
        }
        puffs_[kept++] = p;
    }
    puffs_.resize(kept);
}

void SnowField::intoFire(const Ball& ball)
{
    const float r = ball.radius();
    if (onFire)
        onFire(r, fireLit);
    if (!fireLit) {
        burst(ball, 0.6f, 0);   // dry lumps off a cold fire
        return;
    }
    ParticleRandom& rnd = *random_;
    const int count = int(0.5f * r) + 12;
    for (int k = 0; k < count && int(puffs_.size()) < maxPuffs; ++k) {
        Puff p;
        const float ox = rnd.uniform(-1.2f, 1.2f);
        const float oy = rnd.uniform(-0.4f, 0.5f);
        p.p = ball.p + Float2 {ox, oy} * r;
        const float vx = rnd.uniform(-26, 26);
        const float vy = -rnd.uniform(45, 120);
        p.v = {vx, vy};
        p.r = rnd.uniform(0.6f, 1.1f) * r + 10;
        p.a0 = rnd.uniform(0.4f, 0.7f);
        p.age = -rnd.uniform(0, 0.6f);
        p.life = rnd.uniform(1.8f, 3.2f);
        p.seed = rnd.uniform(0, 10);
        puffs_.push_back(p);
    }
}

void SnowField::splat(const Ball& ball, Pile& pile, float x)
{
    const float r = ball.radius();
    const int n = std::max(int(r / 3), 1);
    const int columns = pile.columns();
    const float d = (x - pile.minX()) / 3;
    // The ball only lands where the pile's spans are, so d is near the pile.
    const int c = std::isfinite(d) ? int(std::round(std::clamp(d, -1e6f, 1e6f))) : 0;
    const float L = float(n + 1);
    float sum = 0;
    for (int k = -n; k <= n; ++k)
        sum += 1 - float(std::abs(k)) / L;
    const float snow = ball.area * 0.6f / 3;   // 60 % of the ball, as column height
    const float limit = 1.6f * pile.maxH;
    double change = 0;
    for (int k = -n; k <= n; ++k) {
        const int j = c + k;
        if (j < 0 || j >= columns)
            continue;
        float& h = pile.h[std::size_t(j)];
        const float next = std::min(h + (1 - float(std::abs(k)) / L) * snow / sum, limit);
        if (next > h) {
            change += double(next) - double(h);
            h = next;
            pile.peak = std::max(pile.peak, next);
        }
    }
    ledger_.splatted += change;
    ++ledger_.ballsSplatted;
    burst(ball, 0.5f, 0.4f);   // the other 40 % flies off as lumps
}

void SnowField::burst(const Ball& ball, float lumps, float carrying)
{
    const float rad = std::sqrt(ball.area / kPi);
    const float r = std::max(rad, 3.0f);
    const int count = std::min(int((0.9f * r + 4) * lumps * 2), 30);
    if (count <= 0)
        return;
    const float f = r / 60 + 0.6f;
    const float largest = rad >= 3 ? std::max(0.17f * rad, 1.6f) : 1.6f;
    const float snow = ball.area * carrying / float(count);
    ParticleRandom& rnd = *random_;
    for (int k = 0; k < count && int(chunks_.size()) < maxChunks; ++k) {
        const float theta = rnd.uniform(-2.7f, -0.45f);   // a fan around straight up
        const float speed = rnd.uniform(70, 240);
        const float ox = rnd.unit() - 0.5f;
        const float oy = rnd.uniform(-0.4f, 0.1f);
        Chunk c;
        c.p = ball.p + Float2 {ox, oy} * r;
        c.v = {0.12f * ball.v.x + std::cos(theta) * speed * f, std::sin(theta) * speed * f};
        c.r = rnd.uniform(1.2f, largest);
        c.a = 1;
        c.snow = snow;
        chunks_.push_back(c);
    }
}
