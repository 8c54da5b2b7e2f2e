#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

// The record of one burning paper for the paper shader (PaperU): vertex buffer 0 and
// fragment buffer 4 of the paper pipeline.
struct PaperGPU {
    Float4 quad;  // centre x, y, half width, half height, px
    Float4 st;    // burn progress, rotation, seed, 1 while flying in
};
static_assert(sizeof(PaperGPU) == 32);
static_assert(offsetof(PaperGPU, st) == 16);

// Files burning in a room view's fire: each is a sheet of paper bearing the file's picture
// that flies from where the file was dropped onto the logs, lands, and burns from the
// bottom up. Times in seconds, positions in view points (origin top left), angles in
// radians. Main thread only.
class PaperBurns final {
public:
    // Seconds of flight, then of burning.
    static constexpr float flightSeconds = 0.34f;
    static constexpr float burnSeconds = 2.4f;
    static constexpr float endAge = flightSeconds + burnSeconds;
    // The papers of one drop leave one after the other.
    static constexpr float stagger = 0.55f;

    struct Item {
        GpuTexturePtr tex;   // the file's picture, premultiplied RGBA
        QPointF from;        // where the file was dropped
        QPointF rest;        // where the paper's centre comes to rest on the logs
        QSizeF size;         // full size, points
        float seed = 0;      // 0…1: the ragged edge, the embers, the wavering
        float rot0 = 0;      // rotation when thrown
        float rot1 = 0;      // rotation on the logs
        QStringList trash;   // files that go to the Trash when this paper lands
        float age = 0;       // negative while it waits its turn
        bool landed = false; // its landing has been reported
    };
    struct Draw {
        GpuTexturePtr texture;
        PaperGPU record;
    };

    // The papers in the order they were added; later ones are drawn over earlier ones.
    std::vector<Item> items;

    bool isEmpty() const { return items.empty(); }
    // Ages every paper by dt and removes those that have burned away; gives the papers
    // that landed during this step (each reported once, also when the step carried it
    // past its end).
    std::vector<Item> advance(float dt);
    // The papers to draw this frame, in order: scale = drawable pixels per point, time =
    // the room's shader clock.
    std::vector<Draw> gpu(float scale, float time) const;
    // Where a paper covers this frame, in points (its rotated quad's bounding box with the
    // shader's margin of 2 pixels); nothing while it waits.
    static std::optional<QRectF> bounds(const Item& item, float scale, float time);

    // The paper's centre, size factor and rotation at its age (flying or burning).
    struct Pose {
        QPointF centre;
        float factor = 1;
        float rotation = 0;
        float progress = 0;   // burn progress 0…1 as the shader takes it
        bool flying = false;
    };
    static Pose pose(const Item& item, float time);
};
