#include "overlay/LeafField.h"

#include "overlay/Angles.h"
#include "overlay/ParticleLists.h"
#include "platform/Bundle.h"
#include "platform/DevAssets.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/gpu/GpuTextureLoader.h"
#include "shaders/GPU.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

using angles::wrap;

LeafField::Style LeafField::Style::leaves()
{
    Style s;
    s.atlas = QStringLiteral("leaves.png");
    s.size = {17, 28};
    s.spawn = {0.16f, 0.17f};
    s.fall = {34, 52};
    s.swayAmp = {18, 42};
    s.swayRate = {1.1f, 1.9f};
    s.tumble = 0.45f;
    s.ledgeSpacing = 55;
    return s;
}

LeafField::Style LeafField::Style::petals()
{
    Style s;
    s.atlas = QStringLiteral("petals.png");
    s.size = {10, 16};
    s.spawn = {0.3f, 0.3f};
    s.fall = {17, 28};
    s.swayAmp = {16, 38};
    s.swayRate = {1.3f, 2.4f};
    s.tumble = 0.7f;
    s.ledgeSpacing = 32;
    return s;
}

LeafField::LeafField(QSizeF size, Style style)
    : LeafField(size, style, loadAtlas(style.atlas), ParticleRandom::system())
{
}

LeafField::LeafField(QSizeF size, Style style, GpuTexturePtr atlas, std::shared_ptr<ParticleRandom> random)
    : style_(std::move(style)), size_(size), atlas_(std::move(atlas)),
      random_(random ? std::move(random) : ParticleRandom::system())
{
}

void LeafField::step(float dt, float rate, float amount, const std::vector<SnowSurface>& surfaces)
{
    dt = std::min(dt, 0.1f);
    t_ += dt;
    const float W = float(size_.width());
    const float H = float(size_.height());

    if (rate > 0.001f) {
        debt_ += (rate * style_.spawn.rate + style_.spawn.base) * dt * (W / 1440) * amount;
        while (debt_ >= 1) {
            debt_ -= 1;
            spawn(W);
        }
    }
    if (leaves_.empty())
        return;

    // Always to the right, between 1 and 11 points per second.
    const float wind = 6 + 5 * std::sin(0.07f * t_);

    std::size_t i = 0;
    while (i < leaves_.size()) {
        Leaf& leaf = leaves_[i];
        leaf.age += dt;

        if (leaf.state.kind == State::Kind::floor) {
            settle(leaf, dt, H);
            if (leaf.age > 180) {
                leaf.alpha -= 0.3f * dt;
                if (leaf.alpha <= 0) {
                    removeByMovingLast(leaves_, i);
                    continue;
                }
            }
            ++i;
            continue;
        }

        if (leaf.state.kind == State::Kind::falling) {
            const float oldY = leaf.p.y;
            leaf.phase += leaf.swayRate * dt;
            const float c = std::cos(leaf.phase);
            leaf.p.x += (wind + leaf.swayAmp * leaf.swayRate * c + leaf.vx) * dt;
            // It sinks fastest in the middle of each swing.
            leaf.p.y += ((0.45f + 0.75f * std::fabs(c)) * leaf.fall + leaf.vy) * dt;
            const float decay = std::max(0.0f, 1 - 1.5f * dt);
            leaf.vx *= decay;
            leaf.vy *= decay;
            leaf.tilt = 0.55f * std::sin(leaf.phase) + 0.3f * leaf.restAngle;
            leaf.flip += leaf.flipRate * dt;
            leaf.squash += (1 - leaf.squash) * std::min(4 * dt, 1.0f);
            leaf.alpha = std::min(leaf.alpha + 2 * dt, 1.0f);

            // The foot, 0.3 size below the centre, is what lands.
            const float foot = 0.3f * leaf.size;
            if (const auto landed = landing(oldY + foot, leaf.p.y + foot, leaf.p.x, surfaces)) {
                const SnowSurface& s = surfaces[*landed];
                leaf.state = State::resting(s.id, leaf.p.x - float(s.rect.left()), s.rect);
                leaf.age = 0;
            } else if (leaf.p.y + foot >= H - 2 && floorCount() < floorCapacity()) {
                leaf.state = State::floor();
                leaf.age = 0;
            } else if (leaf.p.y > H + leaf.size || leaf.p.x > W + 60 || leaf.p.x < -60) {
                removeByMovingLast(leaves_, i);
                continue;
            }
            ++i;
            continue;
        }

        // Resting on a ledge.
        settle(leaf, dt, float(leaf.state.ledge.top()));
        const SnowSurface* found = SnowSurface::find(surfaces, leaf.state.surface);
        if (!found) {
            // Its window went away: it drops, keeping any sideways push.
            leaf.vy += random_->uniform(0, 25);
            fallAgain(leaf);
            ++i;
            continue;
        }
        const QRectF& ledge = leaf.state.ledge;
        const bool moved = std::fabs(found->rect.left() - ledge.left()) > 0.5 || std::fabs(found->rect.top() - ledge.top()) > 0.5;
        const double spot = ledge.left() + double(leaf.state.dx);
        const bool footing = std::any_of(found->spans.begin(), found->spans.end(), [&](const SnowSurface::Span& span) {
            return spot >= span.lo - 2 && spot <= span.hi + 2;
        });
        if (!moved && footing) {
            if (leaf.age > 300) {
                leaf.alpha -= 0.5f * dt;
                if (leaf.alpha <= 0) {
                    removeByMovingLast(leaves_, i);
                    continue;
                }
            }
            ++i;
            continue;
        }
        // Knocked off: it takes a share of the ledge's motion, never upwards.
        const float k = random_->uniform(0.12f, 0.32f);
        const float interval = std::max(0.016f, dt);
        const float ledgeVx = float(found->rect.left() - ledge.left()) / interval;
        const float ledgeVy = float(found->rect.top() - ledge.top()) / interval;
        leaf.vx = std::clamp(k * ledgeVx, -160.0f, 160.0f);
        leaf.vy = std::clamp(k * ledgeVy, 0.0f, 120.0f) + random_->uniform(0, 25);
        fallAgain(leaf);
        ++i;
    }
}

void LeafField::fallAgain(Leaf& leaf)
{
    leaf.state = State::falling();
    leaf.age = 0;
    leaf.phase = random_->uniform(0, 6.28f);
    leaf.flipRate = random_->uniform(-3, 3);
}

void LeafField::spawn(float W)
{
    Leaf leaf;
    leaf.size = random_->uniform(style_.size.lower, style_.size.upper);
    leaf.p.x = random_->uniform(-40, W - 40);
    leaf.p.y = -leaf.size;
    leaf.tex = random_->below(16);
    leaf.state = State::falling();
    leaf.phase = random_->uniform(0, 6.28f);
    leaf.swayRate = random_->uniform(style_.swayRate.lower, style_.swayRate.upper);
    leaf.swayAmp = random_->uniform(style_.swayAmp.lower, style_.swayAmp.upper);
    leaf.fall = random_->uniform(style_.fall.lower, style_.fall.upper);
    leaf.tilt = 0;
    leaf.flip = random_->uniform(0, 6.28f);
    leaf.flipRate = random_->unit() < style_.tumble ? random_->uniform(1.5f, 3.5f) : random_->uniform(-0.3f, 0.3f);
    leaf.squash = 1;
    leaf.restAngle = random_->uniform(-0.35f, 0.35f);
    leaves_.push_back(leaf);
}

std::optional<std::size_t> LeafField::landing(float from, float to, float x, const std::vector<SnowSurface>& surfaces)
{
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const SnowSurface& s = surfaces[i];
        const float top = float(s.rect.top());
        if (!(from < top && top <= to) || s.spans.empty())
            continue;
        const bool onSpan = std::any_of(s.spans.begin(), s.spans.end(), [&](const SnowSurface::Span& span) {
            return float(span.lo) + 4 <= x && x <= float(span.hi) - 4;
        });
        if (!onSpan)
            continue;
        if (restingOn(s.id) < capacity(s) && random_->unit() < 0.8f)
            return i;
    }
    return std::nullopt;
}

int LeafField::restingOn(std::int64_t id) const
{
    return int(std::count_if(leaves_.begin(), leaves_.end(), [&](const Leaf& leaf) {
        return leaf.state.kind == State::Kind::resting && leaf.state.surface == id;
    }));
}

int LeafField::capacity(const SnowSurface& surface) const
{
    return std::max(2, int(float(surface.rect.width()) / style_.ledgeSpacing));
}

int LeafField::floorCount() const
{
    return int(std::count_if(leaves_.begin(), leaves_.end(),
                             [](const Leaf& leaf) { return leaf.state.kind == State::Kind::floor; }));
}

int LeafField::floorCapacity() const
{
    return int(float(size_.width()) / (0.75f * style_.ledgeSpacing));
}

void LeafField::settle(Leaf& leaf, float dt, float ledgeTop) const
{
    const float k6 = std::min(6 * dt, 1.0f);
    leaf.tilt += (leaf.restAngle - leaf.tilt) * k6;
    // It comes to lie on whichever face is nearer.
    const float face = std::cos(leaf.flip) >= 0 ? 0.0f : kPi;
    leaf.flip += wrap(face - leaf.flip) * k6;
    leaf.squash += (0.5f - leaf.squash) * k6;
    leaf.p.y += (ledgeTop - 0.425f * leaf.size * leaf.squash - leaf.p.y) * k6;
    if (leaf.state.kind == State::Kind::resting)
        leaf.p.x += (float(leaf.state.ledge.left()) + leaf.state.dx - leaf.p.x) * k6;
}

int LeafField::vertexBound() const
{
    return 12 * int(leaves_.size());
}

void LeafField::writeVertices(SnowVertexWriter& out)
{
    for (const Leaf& leaf : leaves_) {
        if (leaf.state.kind != State::Kind::falling)
            quad(out, leaf, {1, 1.6f}, -0.28f);
        const float c = std::cos(leaf.flip);
        const float shade = (0.82f + 0.18f * std::fabs(c)) * (c >= 0 ? 1.0f : 0.72f);
        quad(out, leaf, {0, 0}, shade);
    }
}

void LeafField::quad(SnowVertexWriter& out, const Leaf& leaf, Float2 offset, float shade) const
{
    const float c = std::cos(leaf.flip);
    const float ex = 0.5f * leaf.size * std::max(std::fabs(c), 0.08f);
    const float ey = 0.5f * leaf.size * leaf.squash;
    const float ct = std::cos(leaf.tilt), st = std::sin(leaf.tilt);
    const float cx = leaf.p.x + offset.x, cy = leaf.p.y + offset.y;

    const int column = leaf.tex % 4, row = leaf.tex / 4;
    float u0 = float(column) * 0.25f, u1 = float(column + 1) * 0.25f;
    if (c < 0)
        std::swap(u0, u1);   // the back is mirrored
    const float v0 = float(row) * 0.25f, v1 = float(row + 1) * 0.25f;

    const auto corner = [&](float x, float y, float u, float v) {
        SnowVertex vertex;
        vertex.a = {cx + x * ct - y * st, cy + x * st + y * ct, 5, shade};
        vertex.b = {u, v, leaf.alpha, 0};
        return vertex;
    };
    out.quad(corner(-ex, -ey, u0, v0), corner(ex, -ey, u1, v0), corner(-ex, ey, u0, v1), corner(ex, ey, u1, v1));
}

std::optional<QString> LeafField::findAtlas(const QString& name, const std::optional<QString>& resourcesDir,
                                            const QString& devAssetsDir)
{
    if (resourcesDir) {
        const QString installed = *resourcesDir + QStringLiteral("/Leaves/") + name;
        if (QFileInfo::exists(installed))
            return installed;
    }
    const QString dev = devAssetsDir + QStringLiteral("/leaves/") + name;
    if (QFileInfo::exists(dev))
        return dev;
    return std::nullopt;
}

GpuTexturePtr LeafField::loadAtlas(const QString& name)
{
    // Made once, safely under concurrent first use; afterwards used from the main thread.
    // Kept for the whole run like the GPU context itself, and never torn down at exit,
    // when that context may already be gone.
    static auto* const cache = new std::map<QString, GpuTexturePtr>();
    std::map<QString, GpuTexturePtr>& cachedAtlases = *cache;
    if (const auto cached = cachedAtlases.find(name); cached != cachedAtlases.end())
        return cached->second;

    const auto path = findAtlas(name, Bundle::resourcesDir(), DevAssets::dir());
    if (!path)
        return nullptr;
    const GPU& gpu = GPU::shared();
    if (!gpu.device)
        return nullptr;
    GpuTextureLoader loader(*gpu.device);
    GpuTextureLoaderOptions options;
    options.generateMipmaps = true;
    options.storageMode = StorageMode::privateStorage;
    QString error;
    GpuTexturePtr texture = loader.newTexture(*path, options, &error);
    if (!texture) {
        cachedAtlases.erase(name);
        Log::debug(QStringLiteral("leaf atlas %1 did not load: %2").arg(name, error));
        return nullptr;
    }
    cachedAtlases[name] = texture;
    return texture;
}
