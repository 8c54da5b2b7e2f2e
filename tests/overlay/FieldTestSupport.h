#pragma once

// Small helpers of the overlay's particle tests: random sources that repeat, surfaces, the
// vertices a field writes, and particles that write the triangles they are given.

#include "overlay/OverlayParticles.h"
#include "overlay/ParticleRandom.h"
#include "overlay/WindowSurfaces.h"

#include <memory>
#include <vector>

namespace fieldtest {

// Gives the same value every time.
class ConstantRandom final : public ParticleRandom {
public:
    explicit ConstantRandom(float value) : value(value) {}
    float unit() override { return value; }
    float value;
};

// Gives the listed values in turn, then `then` for ever; counts the draws.
class ScriptedRandom final : public ParticleRandom {
public:
    ScriptedRandom(std::vector<float> values, float then) : values(std::move(values)), then(then) {}
    float unit() override
    {
        ++draws;
        return next < values.size() ? values[next++] : then;
    }
    std::vector<float> values;
    float then;
    std::size_t next = 0;
    int draws = 0;
};

inline std::shared_ptr<ConstantRandom> constant(float value) { return std::make_shared<ConstantRandom>(value); }

// A window's top edge: its rectangle and one span from x0 to x1 (the whole edge less 2
// points at each side when not given).
inline SnowSurface surface(std::int64_t id, QRectF rect, double x0 = -1, double x1 = -1)
{
    SnowSurface s;
    s.id = id;
    s.rect = rect;
    s.spans = {{x0 >= 0 ? x0 : rect.left() + 2, x1 >= 0 ? x1 : rect.right() - 2}};
    return s;
}

// A window's top edge as snow lies on it: the whole width less two points each side.
inline SnowSurface window(std::int64_t id, double x, double y, double w, double h = 200)
{
    SnowSurface s = surface(id, QRectF(x, y, w, h));
    s.maxHeight = 15;
    return s;
}

// Writes the triangles it is given, three vertices each, from no atlas.
class TriangleParticles : public OverlayParticles {
public:
    int vertexBound() const override { return int(vertices.size()); }
    void writeVertices(SnowVertexWriter& out) override
    {
        for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
            out.triangle(vertices[i], vertices[i + 1], vertices[i + 2]);
    }
    GpuTexturePtr atlas() const override { return nullptr; }

    // A quad from its corners, as the two triangles SnowVertexWriter::quad makes.
    void addQuad(const SnowVertex& tl, const SnowVertex& tr, const SnowVertex& bl, const SnowVertex& br)
    {
        vertices.insert(vertices.end(), { tl, tr, bl, tr, br, bl });
    }

    std::vector<SnowVertex> vertices;
};

struct Written {
    std::vector<SnowVertex> vertices;
    bool overflowed = false;
    int bound = 0;
};

// Writes the field's vertices into exactly vertexBound() slots.
inline Written write(OverlayParticles& field)
{
    Written out;
    out.bound = field.vertexBound();
    out.vertices.resize(std::size_t(std::max(out.bound, 0)));
    SnowVertexWriter writer(out.vertices.data(), out.vertices.size());
    field.writeVertices(writer);
    out.vertices.resize(writer.count());
    out.overflowed = writer.overflowed();
    return out;
}

} // namespace fieldtest
