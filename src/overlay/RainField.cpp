/*
 * Simulates raindrops on a pane and turns them into triangles. step() adds drops and turns some
 * into runners, which slide down, shed and swallow drops and lay a trail of points; a runner that
 * ends leaves its trail to dry on its own. Drops, runners and drying trails are lists without
 * order, so removal moves the last element into the gap. step() advances the clock t_ that dates
 * trail points, and vertexBound() counts what writeVertices() then draws, so the lists must not
 * change between those two calls.
 */
#include "overlay/RainField.h"

#include "overlay/ParticleLists.h"

#include <algorithm>
#include <cmath>

RainField::RainField(QSizeF size, std::shared_ptr<ParticleRandom> random)
    : size_(size), random_(random ? std::move(random) : ParticleRandom::system())
{
}

float RainField::dropTarget(float rate) const
{
    const float g = float(size_.width()) * float(size_.height()) / 1296000.0f;
    return 520 * rate * g;
}

void RainField::step(float dt, float rate, float dry)
{
    // A long gap between frames counts as a tenth of a second, so that runners do not jump.
    dt = std::min(dt, 0.1f);
    t_ += dt;
    const float W = float(size_.width());
    const float H = float(size_.height());

    if (rate > 0.001f) {
        // The area relative to a 1440 x 900 pane.
        const float g = W * H / 1296000.0f;
        const float target = 520 * rate * g;
        if (float(drops_.size()) < target) {
            // A dry pane fills up in about 14 seconds.
            dropDebt_ += target * dt / 14;
            while (dropDebt_ >= 1) {
                dropDebt_ -= 1;
                Drop drop;
                drop.p.x = random_->uniform(0, W);
                drop.p.y = random_->uniform(0, H);
                const float u = random_->unit();
                drop.r = 0.9f + 3.2f * u * u;   // most small, a few up to 4.1 points
                drop.age = 0;
                drop.life = random_->uniform(8, 25);
                drops_.push_back(drop);
            }
        }
        runnerDebt_ += rate * dt * 0.33f * g;
        while (runnerDebt_ >= 1) {
            runnerDebt_ -= 1;
            startRunner();
        }
    }

    const float drying = (1 + 1.5f * dry) * dt;
    for (std::size_t i = 0; i < drops_.size();) {
        drops_[i].age += drying;
        if (drops_[i].age >= drops_[i].life)
            removeByMovingLast(drops_, i);
        else
            ++i;
    }

    for (std::size_t i = 0; i < runners_.size();) {
        Runner& runner = runners_[i];
        stepRunner(runner, dt);
        if (runner.p.y > H + 12 || runner.r < 1.7f) {
            if (runner.p.y <= H + 12) {
                // It ran dry on the pane: what is left of it stays as a drop.
                Drop drop;
                drop.p = runner.p;
                drop.r = runner.r;
                // Past the 0.12 seconds of swelling in writeVertices(), so it shows at full size
                // at once.
                drop.age = 0.12f;
                drop.life = random_->uniform(8, 18);
                drops_.push_back(drop);
            }
            // The trail is moved out first, since the removal overwrites this runner; index i may
            // then hold one not yet stepped, hence no ++i.
            drying_.push_back(std::move(runner.trail));
            removeByMovingLast(runners_, i);
            continue;
        }
        ++i;
    }

    for (std::size_t i = 0; i < drying_.size();) {
        age(drying_[i]);
        if (drying_[i].pts.size() <= 1)
            removeByMovingLast(drying_, i);
        else
            ++i;
    }
}

void RainField::stepRunner(Runner& runner, float dt)
{
    // Stuck or running.
    if (runner.pause > 0) {
        runner.pause -= dt;
        runner.v = std::max(0.0f, runner.v - 600 * dt);
    } else {
        // Heavier drops run faster, and stick less often.
        runner.v = std::min(25 * runner.r + 35, runner.v + 300 * dt);
        // The chance grows with dt, so the rate of stops does not hang on the frame rate: radius 4
        // at 60 steps a second gives about 1 in 100 per step.
        if (random_->unit() < 2.5f * dt / runner.r)
            runner.pause = 3 * random_->uniform(0.06f, 0.40f) / runner.r;
    }
    runner.stretch += ((runner.v > 15 ? 1.35f : 1.0f) - runner.stretch) * std::min(8 * dt, 1.0f);
    runner.vx = (runner.vx + random_->uniform(-1, 1) * 220 * dt) * (1 - std::min(2.5f * dt, 1.0f));

    // Move: never more sideways than 0.3 of the fall.
    const Float2 from = runner.p;
    const float dy = runner.v * dt;
    float dx = runner.vx * dt;
    if (runner.v < 40)
        dx *= runner.v / 40;
    dx = std::clamp(dx, -0.3f * dy, 0.3f * dy);
    runner.p.x += dx;
    runner.p.y += dy;
    const float m = std::hypot(dx, dy);
    // Wetting the pane costs 0.003 of radius per point: without shedding or swallowing, a runner
    // of 3.4 reaches the 1.7 limit of step() after about 570 points.
    runner.r -= 0.003f * m;

    // Shedding a droplet behind it.
    if (m > 0 && random_->unit() < 0.07f * m) {
        Drop drop;
        drop.p.x = runner.p.x + random_->uniform(-0.35f, 0.35f) * runner.r;
        drop.p.y = runner.p.y - random_->uniform(1, 2.5f) * runner.r;
        drop.r = random_->uniform(0.45f, 0.95f);
        drop.age = 0.12f;
        drop.life = random_->uniform(6, 14);
        drops_.push_back(drop);
        runner.r -= 0.02f;
    }

    // Trail.
    runner.sincePoint += m;
    std::vector<TrailPt>& pts = runner.trail.pts;
    if (pts.empty()) {
        // Its film dried while it sat still (a first pause longer than the trail's life, or
        // a long stop): it lays a fresh trail from where it sets off again.
        if (m > 0) {
            pts.push_back({{from.x, from.y - 0.6f * runner.r}, std::max(0.6f * runner.r, 1.1f), t_, 0});
            runner.sincePoint = m;
        }
    } else if (runner.sincePoint >= 3) {
        // Stored points are at least 3 points of travel apart, so a slow runner takes several
        // steps for each; s sums the straight distances between them.
        runner.sincePoint = 0;
        const TrailPt& last = pts.back();
        const Float2 at {runner.p.x, runner.p.y - 0.6f * runner.r};
        const float s = last.s + std::hypot(at.x - last.p.x, at.y - last.p.y);
        pts.push_back({at, std::max(0.6f * runner.r, 1.1f), t_, s});
    }

    // Swallowing the drops in its way (droplets just shed are spared).
    for (std::size_t j = 0; j < drops_.size();) {
        const Drop& drop = drops_[j];
        const float ddy = drop.p.y - runner.p.y;
        // The reach is a box: both radii to the sides and below, only the runner's own above. Shed
        // droplets start at age 0.12 and are spared until they pass 0.3.
        if (runner.r + drop.r > std::fabs(drop.p.x - runner.p.x) && -runner.r < ddy && ddy < runner.r + drop.r
            && drop.age > 0.3f) {
            // Areas add up, with 0.6 of the drop's kept: 3.4 swallowing 2 becomes about 3.74.
            runner.r = std::min(std::sqrt(runner.r * runner.r + 0.6f * drop.r * drop.r), 6.5f);
            removeByMovingLast(drops_, j);
            continue;
        }
        ++j;
    }

    age(runner.trail);
}

void RainField::age(Trail& trail) const
{
    std::vector<TrailPt>& pts = trail.pts;
    std::size_t old = 0;
    // Points are stored oldest first, so the expired ones form a prefix. The loop spares the
    // newest point, which goes below only once it has expired too.
    while (old + 1 < pts.size() && t_ - pts[old].t > trail.life)
        ++old;
    pts.erase(pts.begin(), pts.begin() + std::ptrdiff_t(old));
    if (pts.size() == 1 && t_ - pts.front().t > trail.life)
        pts.clear();
}

void RainField::startRunner()
{
    const float W = float(size_.width());
    const float H = float(size_.height());
    Runner runner;
    bool fromDrop = false;
    for (int attempt = 0; attempt < 12 && !drops_.empty(); ++attempt) {
        const std::size_t j = std::size_t(random_->below(int(drops_.size())));
        const Drop& drop = drops_[j];
        // A big drop, settled but still fresh, not too low.
        if (drop.r >= 2.2f && drop.age > 1 && drop.age < 0.5f * drop.life && drop.p.y < 0.8f * H) {
            // Copied before the removal, which overwrites what `drop` refers to. The floor of 3.4
            // keeps a new runner well above the 1.7 where step() ends it.
            runner.p = drop.p;
            runner.r = std::max(1.25f * drop.r, 3.4f);
            runner.pause = random_->uniform(0.3f, 1.2f);
            removeByMovingLast(drops_, j);
            fromDrop = true;
            break;
        }
    }
    if (!fromDrop) {
        runner.p.x = random_->uniform(20, std::max(21.0f, W - 20));
        runner.p.y = random_->uniform(0, 0.6f * H);
        runner.r = random_->uniform(3.4f, 5);
        runner.pause = random_->uniform(0.4f, 1.5f);
    }
    runner.v = 0;
    runner.vx = 0;
    runner.stretch = 1;
    runner.sincePoint = 0;
    runner.trail.life = 1.2f + random_->uniform(0, 1);
    runner.trail.pts.push_back({runner.p, 0.6f * runner.r, t_, 0});
    runners_.push_back(std::move(runner));
}

std::vector<Float2> RainField::runnerPositions() const
{
    std::vector<Float2> positions;
    positions.reserve(runners_.size());
    for (const Runner& runner : runners_)
        positions.push_back(runner.p);
    return positions;
}

int RainField::vertexBound() const
{
    // A trail of n points makes n - 1 quads; under a runner its head adds one more, making n.
    // Faded drops and empty trails only lower the count.
    std::size_t quads = drops_.size() + runners_.size();
    for (const Runner& runner : runners_)
        quads += runner.trail.pts.size();
    for (const Trail& trail : drying_)
        quads += trail.pts.size();
    return 6 * int(quads);
}

void RainField::writeVertices(SnowVertexWriter& out)
{
    // Trails go first so that drops and runners are drawn over them.
    for (const Trail& trail : drying_) {
        if (trail.pts.size() >= 2)
            writeTrail(out, trail, nullptr);
    }
    for (const Runner& runner : runners_) {
        if (runner.trail.pts.empty())
            continue;
        const TrailPt& last = runner.trail.pts.back();
        // A point that is not stored ties the trail to the runner's present place, as the last
        // stored one lags behind between layings.
        TrailPt head;
        head.p = {runner.p.x, runner.p.y - 0.6f * runner.r};
        head.hw = std::max(0.6f * runner.r, 1.1f);
        head.t = t_;
        head.s = last.s + std::hypot(head.p.x - last.p.x, head.p.y - last.p.y);
        writeTrail(out, runner.trail, &head);
    }

    for (const Drop& drop : drops_) {
        // The last 40 percent of life is the fade: with life 10, age 8 gives k = 0.5, opacity 0.75
        // and 0.7 of the radius.
        const float fade = (drop.age - 0.6f * drop.life) / (0.4f * drop.life);
        const float k = fade >= 0 ? 1 - fade : 1.0f;
        if (k <= 0.02f)
            continue;   // the very end of its drying
        // It swells in over 0.12 seconds and shrinks while it dries.
        const float R = drop.r * (0.6f + 0.4f * std::min(drop.age / 0.12f, 1.0f)) * (0.4f + 0.6f * k);
        const float opacity = std::min(1.5f * k, 1.0f);
        // The quad reaches one point past the edge; quad-local coordinates grow with it, to 1.25
        // at R = 4, so length 1 stays on the drop's edge.
        const float e = R + 1;
        const auto corner = [&](float sx, float sy) {
            SnowVertex v;
            v.a = {drop.p.x + sx * e, drop.p.y + sy * e, 3, 1};
            v.b = {sx * e / R, sy * e / R, opacity, R};
            return v;
        };
        out.quad(corner(-1, -1), corner(1, -1), corner(-1, 1), corner(1, 1));
    }

    for (const Runner& runner : runners_) {
        // A running drop is drawn longer, its bulk sagging below its centre.
        const float ex = runner.r + 1;
        const float ey = 1 + runner.stretch * runner.r;
        // At stretch 1.35 the drop reaches 1.175 radii above runner.p and 1.525 below.
        const float cy = runner.p.y + 0.5f * (runner.stretch - 1) * runner.r;
        const auto corner = [&](float sx, float sy) {
            SnowVertex v;
            v.a = {runner.p.x + sx * ex, cy + sy * ey, 3, runner.stretch};
            v.b = {sx * ex / runner.r, sy * ey / (runner.stretch * runner.r), 1, runner.r};
            return v;
        };
        out.quad(corner(-1, -1), corner(1, -1), corner(-1, 1), corner(1, 1));
    }
}

void RainField::writeTrail(SnowVertexWriter& out, const Trail& trail, const TrailPt* head) const
{
    const std::size_t stored = trail.pts.size();
    const std::size_t n = stored + (head ? 1 : 0);
    const auto point = [&](std::size_t i) -> const TrailPt& { return i < stored ? trail.pts[i] : *head; };

    struct Corners {
        SnowVertex left, right;
    };
    const auto corners = [&](std::size_t i) {
        const TrailPt& pt = point(i);
        // The direction at a point runs from its neighbour before to the one after; the ends use
        // themselves for the missing one.
        const TrailPt& before = point(i > 0 ? i - 1 : 0);
        const TrailPt& after = point(std::min(i + 1, n - 1));
        float dx = after.p.x - before.p.x, dy = after.p.y - before.p.y;
        const float length = std::hypot(dx, dy);
        if (length > 0.001f) {
            dx /= length;
            dy /= length;
        } else {
            dx = 0;
            dy = 1;
        }
        const float f = std::max(0.0f, 1 - (t_ - pt.t) / trail.life);
        const float h = std::max(0.5f, (0.6f + 0.4f * f) * pt.hw);
        const float nx = -dy * (1 + h), ny = dx * (1 + h);
        // With h = 2 the corner lies 3 out and gets 1.5, so +-1 falls on the trail's edge.
        const float across = (1 + h) / h;
        Corners c;
        c.left.a = {pt.p.x - nx, pt.p.y - ny, 4, -across};
        c.right.a = {pt.p.x + nx, pt.p.y + ny, 4, across};
        c.left.b = c.right.b = {pt.s, 0, f, h};
        return c;
    };

    if (n < 2)
        return;
    Corners a = corners(0);
    for (std::size_t i = 1; i < n; ++i) {
        const Corners b = corners(i);
        out.quad(a.left, a.right, b.left, b.right);
        // The next segment starts at these same corners, so the ribbon has no gaps.
        a = b;
    }
}
