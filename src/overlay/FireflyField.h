#pragma once

#include "overlay/OverlayParticles.h"
#include "overlay/ParticleRandom.h"
#include "overlay/WindowSurfaces.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Fireflies in the lower part of a screen on summer evenings and nights: each drifts on a
// wandering course, blinks now and then with a soft yellow-green flash, turns back from the
// screen's edges, sometimes settles on the top edge of a window or the Dock below it
// (blinking more slowly there) and flies on; they live a minute or two and fade, and new
// ones fade in to keep the number the amount asks for. Each fly is one kind-6 glow quad.
//
// Coordinates are overlay points: origin at the top left, y down; a heading of -pi/2 points
// straight up. A pure simulation with an injected random source. Main thread only.
class FireflyField final : public OverlayParticles {
public:
    struct Resting {
        std::int64_t id = 0;   // the surface it sits on
        float dx = 0;          // its spot, right of the ledge's left edge
        QRectF ledge;          // the surface's rectangle when it sat down
    };

    struct Fly {
        Float2 p;               // position, points
        float heading = 0;      // direction of flight, radians (x grows with cos, y with sin)
        float turn = 0;         // rate of turn, radians per second
        float speed = 0;        // points per second
        float flashIn = 0;      // seconds until the next flash starts
        float flash = 0;        // progress of the current flash 0 ... 1; 0 = dark
        float flashLen = 0.7f;  // seconds the current flash lasts
        std::optional<Resting> resting;
        float restLeft = 0;     // seconds of rest left
        float life = 0;         // seconds of life left
        float alpha = 0;        // opacity 0 ... 1
        float size = 1;         // the glow's half-size is 16 x size points
    };

    explicit FireflyField(QSizeF size, std::shared_ptr<ParticleRandom> random = ParticleRandom::system());

    // Advances dt seconds (at most 0.1 at a time). amount: the wanted density, amount x 14
    // flies for every 1440 points of width. Surplus flies fade one at a time; with amount 0
    // no new flies come and the others live out their lives.
    void step(float dt, float amount, const std::vector<SnowSurface>& surfaces);

    // 6 per fly.
    int vertexBound() const override;
    // One glow quad per fly: dim (16 %) between flashes, full at the height of a flash.
    void writeVertices(SnowVertexWriter& out) override;
    GpuTexturePtr atlas() const override { return nullptr; }

    QSizeF size() const { return size_; }
    const std::vector<Fly>& flies() const { return flies_; }
    // Open to the developer modes and tests, which set up flies directly.
    std::vector<Fly>& flies() { return flies_; }
    float debt() const { return debt_; }

    // The number of flies amount asks for on a field of that width: amount x 14 x width /
    // 1440, to the nearest whole number (halves away from zero).
    static int target(float amount, float width);
    // The controller's firefly share by time of day ("night" 1, "dusk" 0.85, "sunset"
    // 0.35, "dawn" 0.15, any other time 0); the amount is the user's amount times it.
    static float timeOfDayShare(const QString& timeOfDay);

private:
    // One new fly, dark and transparent, in the lower part of the field. A field narrower
    // than 160 points or lower than its spawn band puts it on the middle of that axis
    // instead of drawing from an empty range.
    void spawn(float W, float H);
    // The surface a fly at p may sit on: its top edge less than 150 points below, within a
    // span by 10 points, with room left (one fly per 120 points, at least one).
    std::optional<std::size_t> ledge(Float2 p, const std::vector<SnowSurface>& surfaces) const;

    QSizeF size_;
    std::vector<Fly> flies_;
    float debt_ = 0;
    std::shared_ptr<ParticleRandom> random_;
};
