#pragma once

#include "overlay/OverlayParticles.h"
#include "overlay/ParticleRandom.h"

#include <QSizeF>

#include <memory>
#include <vector>

// Rain on the screen as on a window pane: small drops land where they fall, dry and
// vanish; now and then a big drop runs down in fits and starts, wobbling sideways,
// swallowing the drops in its way, growing heavier and faster, shedding droplets and
// leaving a wet trail that dries unevenly; it stops when it has spent its water or leaves
// the bottom. Drops and runner heads are kind-3 quads, trails kind-4 quad strips
// (OverlayParticles.h). Only the developer modes show it; they drive it with a size, a
// rate, a dryness and a time step per frame.
//
// Coordinates are points: origin at the top left, y down. A pure simulation with an
// injected random source. Main thread only.
class RainField final : public OverlayParticles {
public:
    struct Drop {
        Float2 p;        // centre
        float r = 0;     // radius, points
        float age = 0;   // seconds
        float life = 0;  // seconds until it has dried
    };

    struct TrailPt {
        Float2 p;        // a point of the trail's centre line
        float hw = 0;    // half-width of the wet film there, points
        float t = 0;     // the field's time when the point was laid
        float s = 0;     // distance along the trail from its first point, points
    };

    struct Trail {
        std::vector<TrailPt> pts;   // oldest first
        float life = 0;             // seconds a point stays wet
    };

    struct Runner {
        Float2 p;               // centre of its head
        float r = 0;            // radius
        float v = 0;            // downward speed, points per second
        float vx = 0;           // sideways drift, points per second
        float pause = 0;        // seconds it stays stuck
        float stretch = 1;      // elongation of its head, 1 = round
        float sincePoint = 0;   // points run since the last trail point
        Trail trail;
    };

    explicit RainField(QSizeF size, std::shared_ptr<ParticleRandom> random = ParticleRandom::system());

    // Advances dt seconds (at most 0.1 at a time). rate: the strength of the rain (0: no new
    // drops or runners, 1: the normal rate); dry: how fast drops dry (0: normal; each unit
    // adds one and a half times the normal drying speed).
    void step(float dt, float rate, float dry);

    // 6 x (drops + runners + every runner trail's points + every drying trail's points).
    int vertexBound() const override;
    // Drying trails, runner trails (each extended to its head), drops, runner heads.
    void writeVertices(SnowVertexWriter& out) override;
    GpuTexturePtr atlas() const override { return nullptr; }

    // The runners' head positions, in list order.
    std::vector<Float2> runnerPositions() const;

    QSizeF size() const { return size_; }
    const std::vector<Drop>& drops() const { return drops_; }
    const std::vector<Runner>& runners() const { return runners_; }
    const std::vector<Trail>& drying() const { return drying_; }
    // Open to the developer modes and tests, which set up drops and runners directly.
    std::vector<Drop>& drops() { return drops_; }
    std::vector<Runner>& runners() { return runners_; }
    float time() const { return t_; }

    // How many drops a pane of this size holds at that rate: 520 x rate per 1440 x 900 points.
    float dropTarget(float rate) const;

    // Starts one runner: from a big, settled, still fresh drop in the upper part of the pane
    // when one of 12 random picks finds one, otherwise anew near the top.
    void startRunner();

private:
    void stepRunner(Runner& runner, float dt);
    // Drops the leading points older than the trail's life, never the last one; a last
    // point older than that empties the trail.
    void age(Trail& trail) const;
    void writeTrail(SnowVertexWriter& out, const Trail& trail, const TrailPt* head) const;

    QSizeF size_;
    std::vector<Drop> drops_;
    std::vector<Runner> runners_;
    std::vector<Trail> drying_;
    float dropDebt_ = 0;
    float runnerDebt_ = 0;
    float t_ = 0;
    std::shared_ptr<ParticleRandom> random_;
};
