#include "overlay/SnowField.h"

#include "overlay/ParticleLists.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float pi = 3.14159265f;
// A flake's or chunk's snow is spread over seven columns by this kernel (it sums to 1).
constexpr std::array<float, 7> kernel = {0.06f, 0.12f, 0.18f, 0.28f, 0.18f, 0.12f, 0.06f};
// Neighbouring columns may differ by this much (a slope of 0.9 over the 3-point spacing).
const float repose = 0.9f * 3.0f;

Float2 operator+(Float2 a, Float2 b) { return {a.x + b.x, a.y + b.y}; }
Float2 operator-(Float2 a, Float2 b) { return {a.x - b.x, a.y - b.y}; }
Float2 operator*(Float2 a, float s) { return {a.x * s, a.y * s}; }
float length(Float2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
Float2 toFloat2(QPointF p) { return {float(p.x()), float(p.y())}; }

// The column of a position d (in columns from the pile's start) truncated towards zero, when
// it lies on the pile: d in (-1, n).
bool truncColumn(float d, int n, int& i)
{
    if (!(d > -1.0f) || !(d < float(n)))
        return false;
    i = int(d);
    return true;
}

// The nearest column, halves away from zero, when it lies on the pile.
bool roundColumn(float d, int n, int& i)
{
    if (!(d > -0.5f) || !(d < float(n) - 0.5f))
        return false;
    i = int(std::round(d));
    return true;
}

// trunc(d) clamped to [lo, hi] before it becomes an int (d may be far off or not finite).
int truncClamped(float d, int lo, int hi)
{
    if (!(d > float(lo)))
        return lo;
    if (!(d < float(hi)))
        return hi;
    return int(d);
}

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

float SnowField::Ball::radius() const { return std::max(std::sqrt(area / pi), 3.0f); }

float SnowField::Puff::opacity() const
{
    const float fade = 1 - age / life;
    return std::min(age / 0.2f, 1.0f) * fade * fade * a0;
}

// ----------------------------------------------------------------------------------- piles

SnowField::Pile::Pile(const SnowSurface& surface, const std::array<float, 3>& phase)
    : rect(surface.rect), maxH(surface.maxHeight)
{
    const double width = std::isfinite(surface.rect.width()) ? surface.rect.width() : 0;
    // Columns 3 points apart over the whole edge (at least two).
    const int n = int(std::clamp(std::trunc(width / 3), 1.0, 1e6)) + 1;
    h.assign(std::size_t(n), 0.0f);
    capacity.resize(std::size_t(n));
    drop.resize(std::size_t(n));
    const float length = 3.0f * float(n - 1);
    const float cr = float(surface.cornerRadius);
    // A cap tapers to its ends like a square root over this length.
    const float taper = 0.5f * cr + 1.3f * maxH;
    for (int j = 0; j < n; ++j) {
        const float x = 3.0f * float(j);
        const float e = std::min(length - x, x);
        const float wavy = 0.8f + 0.1f * std::sin(0.045f * x + phase[0]) + 0.07f * std::sin(0.11f * x + phase[1])
                           + 0.03f * std::sin(0.29f * x + phase[2]);
        const float end = taper > 0 ? std::sqrt(std::min(e / taper, 1.0f)) : 1.0f;
        capacity[std::size_t(j)] = std::max(wavy * maxH * end, 0.6f);
        // The edge follows the quarter circles of rounded top corners.
        drop[std::size_t(j)] = cr > 0 && e < cr ? cr - std::sqrt(cr * cr - (cr - e) * (cr - e)) : 0.0f;
        deepestDrop = std::max(deepestDrop, drop[std::size_t(j)]);
    }
}

float SnowField::Pile::surfaceY(float x) const
{
    int i = 0;
    if (!truncColumn((x - minX()) / 3, columns(), i))
        return minY();
    return minY() + drop[std::size_t(i)] - h[std::size_t(i)];
}

bool SnowField::Pile::inSpans(double x) const
{
    for (const SnowSurface::Span& s : spans)
        if (s.lo <= x && x <= s.hi)
            return true;
    return false;
}

double SnowField::Pile::total() const
{
    double sum = 0;
    for (float v : h)
        sum += v;
    return sum;
}

double SnowField::Pile::deposit(float x, float amount)
{
    Pile& pile = *this;
    int c = 0;
    const float d = (x - pile.minX()) / 3;
    if (!(d > -4.5f) || !(d < float(pile.columns()) + 3.5f))
        return 0;
    c = int(std::round(d));
    double change = 0;
    for (int k = 0; k < 7; ++k) {
        const int j = c - 3 + k;
        if (j < 0 || j >= pile.columns())
            continue;
        float& h = pile.h[std::size_t(j)];
        const float cap = pile.capacity[std::size_t(j)];
        const float next = std::min(h + kernel[std::size_t(k)] * amount * std::max(1 - h / cap, 0.0f) / 3, cap);
        // A column heaped above its capacity by chunks or a snowball keeps that snow.
        if (next > h) {
            change += double(next) - double(h);
            h = next;
            pile.peak = std::max(pile.peak, next);
        }
    }
    return change;
}

double SnowField::Pile::settle(float x, float area)
{
    Pile& pile = *this;
    if (!(area > 0))
        return 0;
    const float d = (x - pile.minX()) / 3;
    if (!(d > -4.5f) || !(d < float(pile.columns()) + 3.5f))
        return 0;
    const int c = int(std::round(d));
    double change = 0;
    for (int k = 0; k < 7; ++k) {
        const int j = c - 3 + k;
        if (j < 0 || j >= pile.columns())
            continue;
        float& h = pile.h[std::size_t(j)];
        const float next = std::min(h + kernel[std::size_t(k)] * area / 3, 1.4f * pile.capacity[std::size_t(j)]);
        if (next > h) {
            change += double(next) - double(h);
            h = next;
            pile.peak = std::max(pile.peak, next);
        }
    }
    return change;
}

double SnowField::Pile::relaxPass()
{
    Pile& pile = *this;
    double change = 0;
    const int n = pile.columns();
    for (int i = 0; i + 1 < n; ++i) {
        float& a = pile.h[std::size_t(i)];
        float& b = pile.h[std::size_t(i + 1)];
        const float d = a - b;
        if (!(std::fabs(d) > repose))
            continue;
        const float move = (std::fabs(d) - repose) / 4;
        const double before = double(a) + double(b);
        if (d > 0) {
            a -= move;
            b += move;
        } else {
            a += move;
            b -= move;
        }
        change += double(a) + double(b) - before;
    }
    return change;
}

double SnowField::Pile::relax()
{
    const double first = relaxPass();
    return first + relaxPass();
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
    const float rad = std::sqrt(ball.area / pi);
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
    const float rad = std::sqrt(held->area / pi);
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
    const float rad = std::sqrt(ball.area / pi);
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

// -------------------------------------------------------------------------------- drawing

int SnowField::vertexBound() const
{
    return int(std::min<std::size_t>(std::size_t(movingBound()) + std::size_t(lyingBound()),
                                     std::size_t(std::numeric_limits<int>::max())));
}

int SnowField::movingBound() const
{
    const std::size_t n = 6 * (flakes_.size() + chunks_.size() + thrown_.size() + puffs_.size() + 1);
    return int(std::min<std::size_t>(n, std::size_t(std::numeric_limits<int>::max() / 2)));
}

int SnowField::lyingBound() const
{
    std::size_t columns = std::size_t(ground_.columns());
    for (const auto& [id, p] : piles_)
        columns += std::size_t(p->columns());
    return int(std::min<std::size_t>(12 * columns, std::size_t(std::numeric_limits<int>::max() / 2)));
}

namespace {

SnowVertex vertex(float x, float y, float kind, float aw, float bx, float by, float bz, float bw)
{
    SnowVertex v;
    v.a = {x, y, kind, aw};
    v.b = {bx, by, bz, bw};
    return v;
}

// An axis-aligned quad of half-size m around (x, y); b = (+-q, +-q, opacity, bw) by corner.
void square(SnowVertexWriter& out, float x, float y, float m, float q, float kind, float aw, float opacity, float bw)
{
    out.quad(vertex(x - m, y - m, kind, aw, -q, -q, opacity, bw), vertex(x + m, y - m, kind, aw, q, -q, opacity, bw),
             vertex(x - m, y + m, kind, aw, -q, q, opacity, bw), vertex(x + m, y + m, kind, aw, q, q, opacity, bw));
}

} // namespace

void SnowField::writePile(const Pile& pile, SnowVertexWriter& out) const
{
    const int n = pile.columns();
    const float minX = pile.minX(), minY = pile.minY();
    for (const SnowSurface::Span& span : pile.spans) {
        const float lo = float(span.lo), hi = float(span.hi);
        const int first = std::max(truncClamped((lo - minX) / 3, 0, n), 0);
        const int end = std::min(n - 1, truncClamped((hi - minX) / 3, -1, n));
        for (int j = first; j < end; ++j) {
            const float hL = pile.h[std::size_t(j)], hR = pile.h[std::size_t(j + 1)];
            if (hL < 0.05f && hR < 0.05f)
                continue;
            const float xL = std::max(lo, minX + 3 * float(j));
            const float xR = std::min(minX + 3 * float(j + 1), hi);
            const float bL = minY + pile.drop[std::size_t(j)], bR = minY + pile.drop[std::size_t(j + 1)];
            // The cap's body from the snow top to 1.5 points below the edge...
            out.quad(vertex(xL, bL - hL, 1, 0, 0, 0, 1, hL), vertex(xR, bR - hR, 1, 0, 0, 0, 1, hR),
                     vertex(xL, bL + 1.5f, 1, hL + 1.5f, 0, 1, 1, hL), vertex(xR, bR + 1.5f, 1, hR + 1.5f, 0, 1, 1, hR));
            // ...and a shadow 5 points tall under it, as strong as the snow is deep up to 6.
            const float sL = std::min(hL / 6, 1.0f), sR = std::min(hR / 6, 1.0f);
            out.quad(vertex(xL, bL + 1.5f, 2, 0, 0, 0, sL, 0), vertex(xR, bR + 1.5f, 2, 0, 0, 0, sR, 0),
                     vertex(xL, bL + 6.5f, 2, 0, 0, 1, sL, 0), vertex(xR, bR + 6.5f, 2, 0, 0, 1, sR, 0));
        }
    }
}

void SnowField::writeVertices(SnowVertexWriter& out)
{
    writeFalling(out);
    writeLying(out);
    writeOver(out);
}

void SnowField::writeMoving(SnowVertexWriter& out)
{
    writeFalling(out);
    writeOver(out);
}

void SnowField::writeLying(SnowVertexWriter& out)
{
    for (const auto& [id, p] : piles_)
        writePile(*p, out);
    writePile(ground_, out);
}

void SnowField::writeFalling(SnowVertexWriter& out) const
{
    for (const Flake& f : flakes_) {
        const float m = 1.7f * f.r + 1;
        const float q = m / f.r;
        const float l = std::sqrt(f.vx * f.vx + f.vy * f.vy);
        if (windStreak_ > 0.05f && l > 1) {
            // Streaks in the wind: turned along the motion and lengthened.
            const float e = 1 + windStreak_ * std::clamp((l - 40) / 55, 0.0f, 2.2f);
            if (e > 1.05f) {
                const Float2 w = {f.vx / l, f.vy / l};
                const Float2 nrm = {w.y, -w.x};
                const float opacity = f.a * (0.45f / e + 0.55f);
                const Float2 along = w * (e * m), across = nrm * m;
                const Float2 tl = f.p - along + across, tr = f.p + along + across;
                const Float2 bl = f.p - along - across, br = f.p + along - across;
                out.quad(vertex(tl.x, tl.y, 0, 0, -q, -q, opacity, f.r), vertex(tr.x, tr.y, 0, 0, q, -q, opacity, f.r),
                         vertex(bl.x, bl.y, 0, 0, -q, q, opacity, f.r), vertex(br.x, br.y, 0, 0, q, q, opacity, f.r));
                continue;
            }
        }
        square(out, f.p.x, f.p.y, m, q, 0, 0, f.a, f.r);
    }
    for (const Chunk& c : chunks_) {
        const float m = 1.7f * c.r + 1;
        square(out, c.p.x, c.p.y, m, m / c.r, 0, 0, c.a, c.r);
    }
}

void SnowField::writeOver(SnowVertexWriter& out) const
{
    const auto ball = [&](const Ball& b) {
        const float r = b.radius();
        const float m = 1.35f * r + 2;
        square(out, b.p.x, b.p.y, m, m / r, 7, b.spin, 1, r);
    };
    for (const Ball& b : thrown_)
        ball(b);
    if (held)
        ball(*held);
    for (const Puff& p : puffs_)
        if (p.age > 0)
            square(out, p.p.x, p.p.y, p.r, 1, 8, p.seed, p.opacity(), p.r);
}
