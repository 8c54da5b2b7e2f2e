#pragma once

#include "shaders/GPU.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fireplace window's per-frame record: twenty floats, member for member the shader's
// FireU block (fireplace.glsl), passed whole as fragment bytes at index 0. The picture is
// drawn in points with the origin at the bottom left of the 260 x 200 panel.
struct FireUniforms {
    Float2 sizePx;          // drawable size in pixels
    Float2 dragPos;         // where the dragged log or match is drawn (view points, y up)
    float scale = 1;        // pixels per point
    float time = 0;         // seconds since the view was made
    float intensity = 0;    // FireModel::intensity()
    float logs = 0;         // logs on the fire, 0 to 3
    float charAmt = 0;
    float lit = 0;          // 1 when the fire burns
    float dragKind = 0;     // 1 a log is dragged, 2 a match, else 0
    float matchLit = 0;     // 1 while the dragged match burns
    float burst = 0;        // the view's flare after this frame's decay
    float smoke = 0;
    float pile = 6;         // log ends on the woodpile
    float hover = 0;        // TolvekView::Hit as a number
    float cold = 0;         // 0 to 1
    float topLog = 0;       // FireModel::topLogFraction()
    float cutOut = 0;       // 1 while the window is cut to its picture: opaque straight colours
    float pad2 = 0;
};
static_assert(sizeof(FireUniforms) == 80);
static_assert(offsetof(FireUniforms, sizePx) == 0 && offsetof(FireUniforms, dragPos) == 8);
static_assert(offsetof(FireUniforms, scale) == 16 && offsetof(FireUniforms, time) == 20);
static_assert(offsetof(FireUniforms, intensity) == 24 && offsetof(FireUniforms, logs) == 28);
static_assert(offsetof(FireUniforms, charAmt) == 32 && offsetof(FireUniforms, lit) == 36);
static_assert(offsetof(FireUniforms, dragKind) == 40 && offsetof(FireUniforms, matchLit) == 44);
static_assert(offsetof(FireUniforms, burst) == 48 && offsetof(FireUniforms, smoke) == 52);
static_assert(offsetof(FireUniforms, pile) == 56 && offsetof(FireUniforms, hover) == 60);
static_assert(offsetof(FireUniforms, cold) == 64 && offsetof(FireUniforms, topLog) == 68);
static_assert(offsetof(FireUniforms, cutOut) == 72 && offsetof(FireUniforms, pad2) == 76);

// The firelight's strength of a record: I x flicker x lit, with I = saturate(intensity +
// 0.25 x burst x lit) and flicker = 0.85 + 0.15 x vnoise((6 t, 1.7)), as the picture has it.
float fireplaceLightAmount(const FireUniforms& u);

// Encodes the fireplace window's picture (GPU::shared().fireDraw): the pass clears colour
// target 0 to transparent and draws one full-screen triangle with the record. It neither
// presents nor commits; without an encoder it draws nothing.
namespace FireRenderer {
void encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& uniforms);
// The same with a pipeline of the caller's (tests, other libraries).
void encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& uniforms,
            const GpuPipelinePtr& pipeline);
} // namespace FireRenderer

// The fireplace window's picture drawn in layers: the same picture as FireRenderer::encode
// (to within one step of 8 bits), for much less work on a renderer that runs on the CPU.
// The still parts (stones, woodpile ends, matchbox) are drawn into textures once, as the
// terms that the firelight and the cold scale, and again only when what else they depend
// on changes (the size, the hover highlight of the woodpile or the matchbox, the number
// of log ends); each moving part (coal bed, logs, smoke, flames, sparks, snow on the pile,
// what is dragged) is drawn over its own rectangle only; the layers go on a half-float
// picture in the picture's order, which a last pass turns into the target's pixels.
// Keeps its textures between frames; one per view. Main thread only.
class FireLayers final {
public:
    FireLayers();
    ~FireLayers();
    FireLayers(const FireLayers&) = delete;
    FireLayers& operator=(const FireLayers&) = delete;

    // Encodes the picture of the record into colour target 0 of the pass (cleared to
    // transparent; its size is the record's sizePx). Neither presents nor commits. Takes
    // two passes: the layers on the picture, then the target's pixels from it.
    void encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& uniforms);

    // The same one frame late, in one pass: the target gets the picture of the record
    // given at the call before (drawn then), while this record's picture is laid out for
    // the call after. A software renderer wakes all its threads for every pass, which on
    // this small picture costs more than the drawing; a frame late is not seen. Where no
    // record of the moment before is at hand (the first call, after encode(), a pause of
    // more than a quarter of a second, a jump of the clock, a change of size) it draws
    // this record's picture in full, as encode() does.
    void encodeOneFrameBehind(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& uniforms);

    // How many times the still parts have been drawn into their textures (both groups
    // count one each).
    int stillDraws() const { return stillDraws_; }

private:
    struct Group;
    // A picture laid out and not shown yet: its record, where its layers lie, which of
    // the two pictures holds it.
    struct Previous {
        FireUniforms uniforms;
        QRect touched;
        int picture = 0;
    };
    bool ready(const GpuRenderPassDescriptor& pass, const FireUniforms& u);
    void drawStill(GpuCommandBuffer& commandBuffer, Group& group, const FireUniforms& u);
    void computeRows(const FireUniforms& u, int width, int height);
    // The layers of a record on the pass's picture (target 1); gives where they lie.
    QRect encodeLayers(GpuRenderEncoder& encoder, const FireUniforms& u, int width, int height);
    // The pass's pixels (target 0) from a picture of a record, on the ground.
    void encodeResolve(GpuRenderEncoder& encoder, const FireUniforms& u, const GpuTexturePtr& picture, const QRect& touched,
                       int width, int height);

    std::unique_ptr<Group> back_;
    std::unique_ptr<Group> front_;
    // rgba16Float, the layers laid on each other, used in turn. Three: a picture still bound
    // for reading at the end of one frame becomes a target only two frames on, and the
    // software renderer does not stop to finish its work first.
    std::array<GpuTexturePtr, 3> pictures_;
    std::optional<Previous> previous_;
    std::vector<Float4> rows_;   // per row: the sways of the flames and the smoke; where the logs may be
    int stillDraws_ = 0;
};
