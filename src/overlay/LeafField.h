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

// Falling autumn leaves or cherry petals over a screen: each drifts down in a slowly
// changing wind, swaying, tilting with its swing and now and then turning over; it comes to
// rest on the top edge of a window or the Dock (a SnowSurface) or on the bottom of the
// screen, lies there with a soft shadow, fades after some minutes, and falls again when its
// window moves, goes away or comes to be covered. One class for both effects, shaped by a
// Style. Each leaf is a kind-5 quad cut from a 4 x 4 sprite atlas (OverlayParticles.h).
//
// Coordinates are overlay points: origin at the top left, y down. A pure simulation: the
// random source is injected, time only passes through step(). Main thread only.
class LeafField final : public OverlayParticles {
public:
    // A closed range lower ... upper.
    struct Range {
        float lower = 0;
        float upper = 0;
    };

    struct Style {
        // The atlas picture's file name ("leaves.png").
        QString atlas;
        // Leaf size in points (the quad is size x size before it is narrowed and flattened).
        Range size;
        // Leaves per second for every 1440 points of screen width:
        // (rate x spawn.rate + spawn.base) x amount.
        struct Spawn {
            float base = 0;
            float rate = 0;
        } spawn;
        // Base falling speed, points per second.
        Range fall;
        // Sway amplitude, points.
        Range swayAmp;
        // Sway speed, radians per second.
        Range swayRate;
        // The share of leaves that tumble (turn over fast).
        float tumble = 0;
        // Points of ledge width per resting leaf (0.75 of it on the floor).
        float ledgeSpacing = 55;

        // Autumn leaves: "leaves.png", 17 ... 28 points, the slower spawn.
        static Style leaves();
        // Spring petals: "petals.png", 10 ... 16 points, lighter and more of them.
        static Style petals();
    };

    struct State {
        enum class Kind { resting, falling, floor };
        Kind kind = Kind::falling;
        // While resting: the surface's id, the leaf's offset right of the ledge's left edge,
        // and the surface's rectangle when the leaf landed (it follows that ledge, not the
        // window; a moved window knocks it off).
        std::int64_t surface = 0;
        float dx = 0;
        QRectF ledge;

        static State falling() { return {}; }
        static State floor() { return {Kind::floor, 0, 0, {}}; }
        static State resting(std::int64_t surface, float dx, const QRectF& ledge)
        {
            return {Kind::resting, surface, dx, ledge};
        }
    };

    struct Leaf {
        Float2 p;            // centre, points
        float size = 0;      // points
        int tex = 0;         // atlas picture 0 ... 15: column tex % 4, row tex / 4
        State state;
        float phase = 0;     // sway phase, radians
        float swayRate = 0;  // radians per second
        float swayAmp = 0;   // points
        float fall = 0;      // base falling speed, points per second
        float tilt = 0;      // rotation in its plane, radians
        float flip = 0;      // turn about its vertical axis, radians: cos narrows, < 0 shows the back
        float flipRate = 0;  // radians per second while falling
        float squash = 1;    // vertical flattening: 1 upright, 0.5 lying flat
        float restAngle = 0; // the tilt it settles to when it lies
        float vx = 0;        // extra velocity, points per second, decaying while it falls
        float vy = 0;
        float age = 0;       // seconds since made, landed or lifted off
        float alpha = 0;     // opacity 0 ... 1
    };

    // A field of the given size in points. Loads the style's atlas through loadAtlas(),
    // which needs GPU::shared() (main thread, a QGuiApplication); without the picture the
    // field has no atlas and its quads sample the noise lattice.
    LeafField(QSizeF size, Style style);
    // The same with the atlas (or none) and the random source given; touches no GPU.
    LeafField(QSizeF size, Style style, GpuTexturePtr atlas, std::shared_ptr<ParticleRandom> random);

    // Advances dt seconds (at most 0.1 at a time). rate: the effect's strength (the
    // overlay's snowRate; 0.001 or less makes no new leaves); amount: the user's multiplier.
    void step(float dt, float rate, float amount, const std::vector<SnowSurface>& surfaces);

    // 12 per leaf: a shadow and a leaf quad at most.
    int vertexBound() const override;
    // For each leaf in order: its shadow when it lies (offset (1, 1.6), shade -0.28), then
    // the leaf (shade 0.82 ... 1, the back darker at 0.72 of that, mirrored).
    void writeVertices(SnowVertexWriter& out) override;
    GpuTexturePtr atlas() const override { return atlas_; }

    const Style& style() const { return style_; }
    QSizeF size() const { return size_; }
    const std::vector<Leaf>& leaves() const { return leaves_; }
    // Open to the developer modes and tests, which set up leaves directly.
    std::vector<Leaf>& leaves() { return leaves_; }
    // Fractional leaves owed by the spawn rate.
    float debt() const { return debt_; }
    // Seconds of simulation (drives the wind).
    float time() const { return t_; }

    // The number of leaves lying on the bottom of the screen.
    int floorCount() const;
    // How many leaves may lie on the floor: Int(width / (0.75 x ledgeSpacing)).
    int floorCapacity() const;
    // How many leaves may rest on a surface: max(2, Int(its width / ledgeSpacing)).
    int capacity(const SnowSurface& surface) const;

    // The sprite atlas of that file name, shared by every field and the developer modes:
    // "Leaves/<name>" among the installed resources, else "leaves/<name>" in the
    // development assets; loaded premultiplied, not as sRGB, with mipmaps, on the device of
    // GPU::shared(). Loaded once per name for the process; a name with no file, or a file
    // that does not load, gives none and is tried again next time.
    static GpuTexturePtr loadAtlas(const QString& name);
    // Where loadAtlas() finds a name, with the two folders given (tests).
    static std::optional<QString> findAtlas(const QString& name, const std::optional<QString>& resourcesDir,
                                            const QString& devAssetsDir);

private:
    void spawn(float W);
    // The index of the surface whose top edge the foot crossed going from `from` down to
    // `to` at x, where the leaf may land (within a span by 4 points, room left, and a 0.8
    // draw); none otherwise.
    std::optional<std::size_t> landing(float from, float to, float x, const std::vector<SnowSurface>& surfaces);
    int restingOn(std::int64_t id) const;
    // Eases a lying leaf flat onto its ledge (ledgeTop: the ledge's top, or the screen's
    // bottom) and, when resting, over its spot.
    void settle(Leaf& leaf, float dt, float ledgeTop) const;
    void fallAgain(Leaf& leaf);
    void quad(SnowVertexWriter& out, const Leaf& leaf, Float2 offset, float shade) const;

    Style style_;
    QSizeF size_;
    std::vector<Leaf> leaves_;
    float debt_ = 0;
    float t_ = 0;
    GpuTexturePtr atlas_;
    std::shared_ptr<ParticleRandom> random_;
};
