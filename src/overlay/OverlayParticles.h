#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cassert>
#include <cstddef>

// The drawing contract of every overlay particle effect (falling snow, caps, chunks,
// snowballs, steam, raindrops and trails, leaves and petals, fireflies). A simulation
// writes its triangles as SnowVertex records; SnowRenderer draws them with the pipeline
// GPU::snowDraw, whose fragment function (snowDraw in src/shaders/snow.glsl) picks the look
// by the kind stored in each vertex (or, for runs of the common kinds, with pipelines that
// hold only their looks: GPU::snowFlakes and the others).
//
// SnowVertex: 32 bytes, laid out like the shader's record (two float4 texels per vertex).
//   a.x, a.y  position in points, overlay-local: origin at the top left of the view, y down
//   a.z       the kind, a whole number 0 ... 8 stored as a float
//   a.w, b    per kind, as below. "Quad-local" is a position inside the particle's quad in
//             units of its radius: (0, 0) at the centre, length 1 at the particle's edge;
//             give the corners (+-1, +-1) and the shader rounds the particle itself.
//
// kind  what                              a.w                       b.xy                           b.z                      b.w
//  0    falling flake or chunk of snow    -                         quad-local                     opacity                  radius (points)
//  1    body of a snow cap on an edge     depth (points) below the  -                              -                        snow height of the
//                                         cap's snow surface                                                                column (points)
//  2    soft shadow under a cap           -                         b.y: 0 at the cap's base,      strength 0...1           -
//                                                                   1 at the shadow's lower edge
//  3    raindrop on the glass             elongation; above 1.05    quad-local, 1 at the edge      opacity                  radius (points)
//                                         a teardrop
//  4    wet trail of a running drop       across the trail, +-1     b.x: distance along the        freshness, 1 just laid   half-width (points)
//                                         at its edges              trail (points)                 ... 0 dry
//  5    leaf or petal sprite, or its      shade factor; below 0     texture coordinates in the     opacity                  -
//       shadow                            a shadow of strength -a.w atlas
//  6    firefly                           -                         quad-local, 1 at the glow's    glow strength            -
//                                                                   edge
//  7    snowball                          spin angle (radians)      quad-local, 1 at the radius    opacity                  ball radius (points)
//  8    steam puff                        seed                      quad-local, 1 at the edge      opacity                  -
//
// Colours come out premultiplied and are blended over what the pass holds (one,
// one minus source alpha). Quads are two triangles in the order top-left, top-right,
// bottom-left, top-right, bottom-right, bottom-left (SnowVertexWriter::quad).
struct SnowVertex {
    Float4 a;
    Float4 b;
};
static_assert(sizeof(SnowVertex) == 32 && alignof(SnowVertex) == 16);
static_assert(offsetof(SnowVertex, a) == 0 && offsetof(SnowVertex, b) == 16);

// Where a simulation writes its vertices: a fixed number of slots, filled from the start,
// whole triangles only. A triangle that does not fit is a wrong vertexBound(): debug builds
// stop on the assertion; release builds drop the triangle (overflowed() tells), so nothing
// is ever written past the memory given.
class SnowVertexWriter {
public:
    SnowVertexWriter(SnowVertex* data, std::size_t capacity) : data_(data), capacity_(data ? capacity : 0) {}

    std::size_t capacity() const { return capacity_; }
    // Vertices written so far: always a multiple of 3.
    std::size_t count() const { return count_; }
    std::size_t remaining() const { return capacity_ - count_; }
    bool overflowed() const { return overflowed_; }

    // One triangle; false (and nothing written) when it does not fit.
    bool triangle(const SnowVertex& v0, const SnowVertex& v1, const SnowVertex& v2)
    {
        if (!fits(3))
            return false;
        data_[count_++] = v0;
        data_[count_++] = v1;
        data_[count_++] = v2;
        return true;
    }

    // A quad from its four corners (top-left, top-right, bottom-left, bottom-right, y
    // down), as the triangles TL TR BL and TR BR BL; false (and nothing written) when the
    // six vertices do not fit.
    bool quad(const SnowVertex& topLeft, const SnowVertex& topRight, const SnowVertex& bottomLeft,
              const SnowVertex& bottomRight)
    {
        if (!fits(6))
            return false;
        SnowVertex* out = data_ + count_;
        out[0] = topLeft;
        out[1] = topRight;
        out[2] = bottomLeft;
        out[3] = topRight;
        out[4] = bottomRight;
        out[5] = bottomLeft;
        count_ += 6;
        return true;
    }

private:
    bool fits(std::size_t n)
    {
        if (n <= capacity_ - count_)
            return true;
        overflowed_ = true;
        assert(!"a particle simulation wrote more vertices than its vertexBound()");
        return false;
    }

    SnowVertex* data_;
    std::size_t capacity_;
    std::size_t count_ = 0;
    bool overflowed_ = false;
};

// A particle simulation that SnowRenderer can draw. Implemented by SnowField, LeafField,
// FireflyField and RainField; one object per overlay view. Main thread only.
class OverlayParticles {
public:
    virtual ~OverlayParticles() = default;

    // An upper bound of the vertices the next writeVertices() may write (0 or less: nothing
    // to draw, and the renderer does no work at all). The renderer gives exactly this many
    // slots; keep it tight, it sizes the renderer's buffers.
    virtual int vertexBound() const = 0;
    // Writes the frame's triangles into `out` from its start: through out.triangle() and
    // out.quad() only, never more than vertexBound() vertices. Called right after
    // vertexBound(), with no change to the simulation in between.
    virtual void writeVertices(SnowVertexWriter& out) = 0;
    // The texture bound as fragment texture 0: the sprite atlas of kind 5 (sampled with
    // linear, mipmapped filtering clamped to the edge). Null binds the 256 x 256 noise
    // lattice GPU::noiseTex, which kinds 7 and 8 read; give null unless you draw kind 5.
    virtual GpuTexturePtr atlas() const = 0;

    // The same triangles in two parts, for a view that keeps what lies still (snow lying on
    // edges) in a layer of its own and draws only the rest over it every frame: the lying
    // part, and all the others in the order writeVertices() writes them. Same contract as
    // vertexBound() and writeVertices(). A field with nothing lying keeps the defaults.
    virtual int lyingBound() const { return 0; }
    virtual void writeLying(SnowVertexWriter&) {}
    virtual int movingBound() const { return vertexBound(); }
    virtual void writeMoving(SnowVertexWriter& out) { writeVertices(out); }
};
