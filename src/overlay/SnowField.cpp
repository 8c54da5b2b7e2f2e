#include "overlay/SnowField.h"
#include "overlay/SnowFieldMath.h"

#include "overlay/ParticleLists.h"

#include <algorithm>
#include <cmath>

using namespace snowfield;

namespace {

// Spans as the pile keeps them: finite, lo <= hi, sorted and disjoint (overlaps merged), so
// that drawing writes each segment of a pile at most once.
void takeSpans(std::vector<SnowSurface::Span>& out, const std::vector<SnowSurface::Span>& in)
{
    bool clean = true;
    for (std::size_t i = 0; i < in.size() && clean; ++i) {
        const SnowSurface::Span& s = in[i];
        clean = std::isfinite(s.lo) && std::isfinite(s.hi) && s.lo <= s.hi && (i == 0 || in[i - 1].hi < s.lo);
    }
    out.assign(in.begin(), in.end());
    if (clean)
        return;
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const SnowSurface::Span& s) {
                                 return !std::isfinite(s.lo) || !std::isfinite(s.hi) || s.lo > s.hi;
                             }),
              out.end());
    std::sort(out.begin(), out.end(), [](const SnowSurface::Span& a, const SnowSurface::Span& b) { return a.lo < b.lo; });
    std::size_t k = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (k > 0 && out[i].lo <= out[k - 1].hi)
            out[k - 1].hi = std::max(out[k - 1].hi, out[i].hi);
        else
            out[k++] = out[i];
    }
    out.resize(k);
}

SnowSurface groundSurface(QSizeF size)
{
    SnowSurface s;
    s.id = SnowSurface::groundId;
    s.rect = QRectF(0, size.height(), size.width(), 0);
    s.spans = {{0, size.width()}};
    s.maxHeight = 12;
    s.isDock = false;
    s.cornerRadius = 0;
    return s;
}

std::array<float, 3> phases(ParticleRandom& random)
{
    const float a = random.uniform(0, 6.28f);
    const float b = random.uniform(0, 6.28f);
    const float c = random.uniform(0, 6.28f);
    return {a, b, c};
}

std::shared_ptr<ParticleRandom> orSystem(std::shared_ptr<ParticleRandom> random)
{
    return random ? std::move(random) : ParticleRandom::system();
}

} // namespace

// ---------------------------------------------------------------------------------- values

float SnowField::Ball::radius() const { return std::max(std::sqrt(area / kPi), 3.0f); }

float SnowField::Puff::opacity() const
{
    const float fade = 1 - age / life;
    return std::min(age / 0.2f, 1.0f) * fade * fade * a0;
}

// ----------------------------------------------------------------------------------- field

SnowField::SnowField(QSizeF size, std::shared_ptr<ParticleRandom> random)
    : size_(size), random_(orSystem(std::move(random))), ground_(groundSurface(size), phases(*random_))
{
    ground_.spans = {{0, size.width()}};
}

std::unique_ptr<SnowField::Pile> SnowField::makePile(const SnowSurface& surface)
{
    return std::make_unique<Pile>(surface, phases(*random_));
}

const SnowField::Pile* SnowField::pile(std::int64_t id) const
{
    const auto found = piles_.find(id);
    return found == piles_.end() ? nullptr : found->second.get();
}

SnowField::Pile* SnowField::pile(std::int64_t id)
{
    const auto found = piles_.find(id);
    return found == piles_.end() ? nullptr : found->second.get();
}

double SnowField::snowTotal() const
{
    double sum = ground_.total();
    for (const auto& [id, p] : piles_)
        sum += p->total();
    return sum;
}

void SnowField::makePileList()
{
    pileList_.clear();
    pileList_.push_back(&ground_);
    for (auto& [id, p] : piles_)
        pileList_.push_back(p.get());
    for (Pile* p : pileList_)
        p->peak = p->h.empty() ? 0.0f : std::max(*std::max_element(p->h.begin(), p->h.end()), 0.0f);
}

void SnowField::step(float dt, float rate, float melt, const std::vector<SnowSurface>& surfaces)
{
    dt = dt > 0 ? std::min(dt, 0.1f) : 0.0f;   // also a NaN or a clock that went back
    if (!std::isfinite(rate))
        rate = 0;
    if (!std::isfinite(melt))
        melt = 0;
    t_ += dt;

    sync(surfaces, dt);

    const float s = rate - 1.9f;
    const float storm = s < 0 ? 0.0f : std::min(s / 1.1f, 1.2f);
    windStreak_ = std::min(storm, 1.0f);

    const float sA = std::sin(0.13f * t_);
    const float sB = std::sin(0.31f * t_ + 1.7f);
    const float sC = std::sin(0.21f * t_);

    // The population approaches the target at a fifth of the target per second.
    const float area = float(size_.width() * size_.height() / 1296000.0);
    const float target = (1 + 0.8f * storm) * rate * 380 * area;
    if (target > float(flakes_.size())) {
        spawnDebt_ += target * dt / 5;
        while (spawnDebt_ >= 1) {
            spawnDebt_ -= 1;
            flakes_.push_back(newFlake(storm));
        }
    }

    makePileList();
    if (!flakes_.empty())
        stepFlakes(dt, storm, sA, sB, sC);
    stepChunks(dt);
    stepBalls(dt);

    for (Pile* p : pileList_) {
        ledger_.relaxed += p->relax();
        if (melt > 0) {
            double change = 0;
            for (float& h : p->h) {
                const float next = std::max(h - (0.04f * h + 1) * melt * dt, 0.0f);
                change += double(next) - double(h);
                h = next;
            }
            ledger_.melted += change;
        }
    }
}

SnowField::Flake SnowField::newFlake(float storm)
{
    ParticleRandom& r = *random_;
    Flake f;
    const float u = r.unit();   // size class
    // Just above the screen; in a storm far to the left too, since the wind carries flakes right.
    const float x = r.uniform(-1000 * storm - 40, float(size_.width()) + 40);
    const float y = r.uniform(-30, -4);
    f.p = {x, y};
    f.vy = (22 + 48 * u + r.uniform(0, 8)) * (1 + 0.6f * storm);
    f.r = 1 + 2.6f * u * u;
    f.phase = r.uniform(0, 6.28f);
    f.sway = 6 + 14 * u;
    f.a = 0.55f + 0.45f * u;
    f.vx = 0;
    return f;
}

SnowField::Pile* SnowField::landing(Float2 from, Float2 to) const
{
    for (Pile* p : pileList_) {
        // The snow top lies in [minY - peak, minY + deepestDrop]: a path that does not
        // reach that band cannot cross it.
        if (to.y < p->minY() - p->peak || from.y >= p->minY() + p->deepestDrop)
            continue;
        const float ys = p->surfaceY(to.x);
        if (ys > from.y && to.y >= ys && p->inSpans(to.x))
            return p;
    }
    return nullptr;
}

void SnowField::stepFlakes(float dt, float storm, float sA, float sB, float sC)
{
    const float wind = (0.75f + 0.25f * sC) * 100 * storm + (1 + storm) * (6 * sA + 4 * sB);
    const float width = float(size_.width()), height = float(size_.height());
    const float leftLimit = -1060 * storm - 60;
    std::size_t i = 0;
    while (i < flakes_.size()) {
        Flake& f = flakes_[i];
        const float vx = f.sway * std::sin(1.1f * t_ + f.phase) + wind;
        const Float2 next = f.p + Float2 {vx, f.vy} * dt;
        bool gone = false;
        // Big flakes pass in front of everything.
        if (f.r < 3) {
            if (Pile* p = landing(f.p, next)) {
                ledger_.landed += p->deposit(next.x, 8 * f.r * f.r);
                ++ledger_.flakesLanded;
                gone = true;
            }
        }
        if (!gone)
            gone = next.y > height + 8 || next.x < leftLimit || next.x > width + 60;
        if (gone) {
            removeByMovingLast(flakes_, i);
            continue;
        }
        f.p = next;
        f.vx = vx;
        ++i;
    }
}

void SnowField::stepChunks(float dt)
{
    const float width = float(size_.width()), height = float(size_.height());
    std::size_t i = 0;
    while (i < chunks_.size()) {
        Chunk& c = chunks_[i];
        c.v.y += 700 * dt;
        const Float2 next = c.p + c.v * dt;
        bool gone = false;
        if (c.v.y > 0) {
            if (Pile* p = landing(c.p, next)) {
                ledger_.settled += p->settle(next.x, c.snow);
                ++ledger_.chunksSettled;
                gone = true;
            }
        }
        if (!gone)
            gone = next.y > height + 20 || next.x < -60 || next.x > width + 60;
        if (gone) {
            removeByMovingLast(chunks_, i);
            continue;
        }
        c.p = next;
        ++i;
    }
}

// ------------------------------------------------------------------------------------ sync

void SnowField::sync(const std::vector<SnowSurface>& surfaces, float dt)
{
    seen_.clear();
    for (const SnowSurface& s : surfaces) {
        seen_.push_back(s.id);   // ids seen this step (sorted below)
        auto found = piles_.find(s.id);
        if (found != piles_.end()) {
            Pile& old = *found->second;
            const double dx = s.rect.left() - old.rect.left();
            const double dy = s.rect.top() - old.rect.top();
            const double dw = s.rect.width() - old.rect.width();
            // Small moves (a window nudged, a rounding of the window list) keep the snow.
            if (std::fabs(dx) > 1.5 || std::fabs(dy) > 1.5 || std::fabs(dw) > 2) {
                ledger_.shed -= old.total();
                ++ledger_.pilesShed;
                shed(old, {10 * float(dx), 10 * float(dy)});
                found->second = makePile(s);
                ++layoutChanges_;
            }
            Pile& p = *found->second;
            spansBefore_.swap(p.spans);
            takeSpans(p.spans, s.spans);
            if (p.spans != spansBefore_)
                ++layoutChanges_;
            p.missing = 0;
        } else {
            ++layoutChanges_;
            auto made = makePile(s);
            takeSpans(made->spans, s.spans);
            piles_.emplace(s.id, std::move(made));
        }
    }
    std::sort(seen_.begin(), seen_.end());
    for (auto it = piles_.begin(); it != piles_.end();) {
        if (std::binary_search(seen_.begin(), seen_.end(), it->first)) {
            ++it;
            continue;
        }
        Pile& p = *it->second;
        if (t_ >= quietUntil && p.missing == 0) {
            ledger_.shed -= p.total();
            ++ledger_.pilesShed;
            shed(p, {0, 0});
            it = piles_.erase(it);
            ++layoutChanges_;
            continue;
        }
        // Within a grace (a change of workspace) the pile waits, hidden, for its window.
        p.missing += dt;
        if (!p.spans.empty())
            ++layoutChanges_;
        p.spans.clear();
        if (p.missing > 2) {
            ledger_.expired -= p.total();
            ++ledger_.pilesExpired;
            it = piles_.erase(it);
            continue;
        }
        ++it;
    }

    // The ground takes no snow above a dock bar along the bottom, except in pieces more
    // than 6 points wide beside it.
    const double width = size_.width(), height = size_.height();
    std::vector<SnowSurface::Span>& spans = ground_.spans;
    spansBefore_.swap(spans);
    spans.assign(1, {0, width});
    for (const SnowSurface& s : surfaces) {
        if (!s.isDock || !(s.rect.bottom() >= height - 4))
            continue;
        const double minX = s.rect.left(), maxX = s.rect.right();
        const std::size_t n = spans.size();
        for (std::size_t k = 0; k < n; ++k) {
            const SnowSurface::Span span = spans[k];
            if (maxX <= span.lo || minX >= span.hi) {
                spans.push_back(span);
                continue;
            }
            if (minX > span.lo + 6)
                spans.push_back({span.lo, minX});
            if (maxX < span.hi - 6)
                spans.push_back({maxX, span.hi});
        }
        spans.erase(spans.begin(), spans.begin() + std::ptrdiff_t(n));
    }
    if (spans != spansBefore_)
        ++layoutChanges_;
}

void SnowField::shed(Pile& pile, Float2 velocity)
{
    if (pile.total() <= 4)
        return;
    const float cx = std::clamp(velocity.x, -300.0f, 300.0f);
    const float cy = std::clamp(velocity.y, -200.0f, 200.0f);
    // Only an upward move of the window lifts the snow.
    const Float2 base = {0.4f * cx, std::min(0.3f * cy, 0.0f)};
    const int n = pile.columns();
    for (int j = 0; j < n; j += 2) {
        const float x = pile.minX() + 3 * float(j);
        const float h = pile.h[std::size_t(j)];
        if (!pile.inSpans(x) || !(h > 1.2f) || int(chunks_.size()) >= maxChunks)
            continue;
        Chunk c;
        c.p = {x, pile.minY() - 0.5f * h};
        const float vx = base.x + random_->uniform(-25, 25);
        const float vy = base.y - random_->uniform(0, 40);
        c.v = {vx, vy};
        c.r = std::max(0.55f * h, 1.5f);
        c.a = 1;
        c.snow = (h + (j + 1 < n ? pile.h[std::size_t(j + 1)] : 0.0f)) * 3 * 0.9f;
        chunks_.push_back(c);
        ++ledger_.chunksShed;
    }
}

// ----------------------------------------------------------------------------- what's here

float SnowField::snowDepth(QPointF at) const
{
    const float x = float(at.x()), y = float(at.y());
    float best = 0;
    const auto look = [&](const Pile& p) {
        int i = 0;
        if (!roundColumn((x - p.minX()) / 3, p.columns(), i))
            return;
        const float h = p.h[std::size_t(i)];
        if (!(h > best) || !p.inSpans(at.x()))
            return;
        const float base = p.minY() + p.drop[std::size_t(i)];
        if (base - h - 3 <= y && y <= base + 3)
            best = h;
    };
    look(ground_);
    for (const auto& [id, p] : piles_)
        look(*p);
    return best;
}

void SnowField::clear()
{
    flakes_.clear();
    chunks_.clear();
    thrown_.clear();
    puffs_.clear();
    held.reset();
    trail_.clear();
    ledger_.cleared -= snowTotal();
    piles_.clear();
    std::fill(ground_.h.begin(), ground_.h.end(), 0.0f);
    ++layoutChanges_;
}

bool SnowField::isActive() const
{
    if (held || !thrown_.empty() || !puffs_.empty() || !flakes_.empty() || !chunks_.empty())
        return true;
    const auto any = [](const Pile& p) {
        return std::any_of(p.h.begin(), p.h.end(), [](float h) { return h > 0.05f; });
    };
    if (any(ground_))
        return true;
    return std::any_of(piles_.begin(), piles_.end(), [&](const auto& entry) { return any(*entry.second); });
}
