// The records the room passes hand over, checked against what the linked programs read.
#include "shaders/GPU.h"
#include "room/RoomUniforms.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

using Offsets = std::vector<std::pair<std::string, std::size_t>>;

// Byte offsets of the C++ record's members, keyed by the names the shaders use. Both checks on the
// room pipelines walk this list, so a member added to RoomUniforms has its offset checked only
// once it is entered here; until then just the total size can give it away.
const Offsets roomOffsets {
    { "firebox", offsetof(RoomUniforms, firebox) },       { "basket", offsetof(RoomUniforms, basket) },
    { "sizePx", offsetof(RoomUniforms, sizePx) },         { "imgOrigin", offsetof(RoomUniforms, imgOrigin) },
    { "imgSizePx", offsetof(RoomUniforms, imgSizePx) },   { "dragPos", offsetof(RoomUniforms, dragPos) },
    { "matchPos", offsetof(RoomUniforms, matchPos) },     { "scale", offsetof(RoomUniforms, scale) },
    { "time", offsetof(RoomUniforms, time) },             { "light", offsetof(RoomUniforms, light) },
    { "intensity", offsetof(RoomUniforms, intensity) },   { "lit", offsetof(RoomUniforms, lit) },
    { "logs", offsetof(RoomUniforms, logs) },             { "charAmt", offsetof(RoomUniforms, charAmt) },
    { "burst", offsetof(RoomUniforms, burst) },           { "smoke", offsetof(RoomUniforms, smoke) },
    { "topLog", offsetof(RoomUniforms, topLog) },         { "dragKind", offsetof(RoomUniforms, dragKind) },
    { "matchLit", offsetof(RoomUniforms, matchLit) },     { "hover", offsetof(RoomUniforms, hover) },
    { "timeBlend", offsetof(RoomUniforms, timeBlend) },   { "tint", offsetof(RoomUniforms, tint) },
    { "winBox", offsetof(RoomUniforms, winBox) },         { "sprite", offsetof(RoomUniforms, sprite) },
    { "logCount", offsetof(RoomUniforms, logCount) },     { "dragAngle", offsetof(RoomUniforms, dragAngle) },
    { "flameCeil", offsetof(RoomUniforms, flameCeil) },   { "hasGlassMask", offsetof(RoomUniforms, hasGlassMask) },
    { "glassRect", offsetof(RoomUniforms, glassRect) },   { "frost", offsetof(RoomUniforms, frost) },
    { "paneCount", offsetof(RoomUniforms, paneCount) },   { "logTop", offsetof(RoomUniforms, logTop) },
    { "openFire", offsetof(RoomUniforms, openFire) },     { "fx", offsetof(RoomUniforms, fx) },
    { "snowBox", offsetof(RoomUniforms, snowBox) },       { "pix", offsetof(RoomUniforms, pix) },
    { "arch", offsetof(RoomUniforms, arch) },
};

// Finds a block by its exact reflected name and returns null when the program has none, so callers
// assert before reading it. The result points into the pipeline's own list and must not be kept
// longer than that.
const GpuPipelineState::Block* block(const GpuPipelinePtr& pipeline, const std::string& name)
{
    for (const auto& b : pipeline->blocks())
        if (b.name == name)
            return &b;
    return nullptr;
}

} // namespace

// Every room pipeline reads the whole record at fragment buffer 0, member for member as
// the C++ record lays it out. (The fire layer reads it too; the paper shader comes later.)
TEST(RoomRecords, UniformOffsetsMatchEveryRoomPipeline)
{
    const GPU& gpu = GPU::shared();
    const std::pair<const char*, GpuPipelinePtr> pipelines[] = {
        { "roomBase", gpu.roomBase },         { "roomWindow", gpu.roomWindow }, { "roomWindowOpen", gpu.roomWindowOpen },
        { "roomWindowRain", gpu.roomWindowRain }, { "roomFire", gpu.roomFire }, { "roomFireOpen", gpu.roomFireOpen },
        { "roomTop", gpu.roomTop },           { "fireLayer", gpu.fireLayer },
    };
    for (const auto& [name, pipeline] : pipelines) {
        SCOPED_TRACE(name);
        // The block's name ends in its stage and slot, f0 for fragment buffer 0; the two checks
        // below make sure that the reflected stage and index agree with it.
        const auto* room = block(pipeline, "RoomU_f0");
        ASSERT_TRUE(room);
        EXPECT_EQ(room->stage, ShaderStage::fragment);
        EXPECT_EQ(room->index, 0);
        // The sizes must match to the byte, padding at the end included, so a member added on one
        // side alone shows up here if it makes the record longer.
        EXPECT_EQ(room->size, int(sizeof(RoomUniforms)));
        for (const auto& [member, offset] : roomOffsets) {
            // A negative offset means that the program's reflection lacks the member. That is let
            // through here, but in the strict loop below it fails, since no real offset is
            // negative.
            const int reflected = pipeline->memberOffset("RoomU_f0." + member);
            // A member a program never reads may be left out of its reflection.
            if (reflected >= 0) {
                EXPECT_EQ(reflected, int(offset)) << member;
            }
        }
    }
    // The firebox pass reads nearly everything: none of these may be missing there.
    for (const auto& [member, offset] : roomOffsets)
        EXPECT_EQ(gpu.roomFire->memberOffset("RoomU_f0." + member), int(offset)) << member;
}

// The shader arrays are sized by limits written on the C++ side as RoomLimits. Comparing whole
// block sizes catches both a changed limit and an element whose size differs between the two
// languages.
TEST(RoomRecords, PaneLogAndSparkArraysHoldTheLimits)
{
    const GPU& gpu = GPU::shared();
    const auto* panes = block(gpu.roomWindow, "RoomPanes_f1");
    ASSERT_TRUE(panes);
    EXPECT_EQ(panes->size, int(sizeof(Float4)) * RoomLimits::panes);
    const auto* logs = block(gpu.roomFire, "RoomLogs_f2");
    ASSERT_TRUE(logs);
    EXPECT_EQ(logs->size, int(sizeof(LogLayerGPU)) * RoomLimits::logs);
    const auto* sparks = block(gpu.roomFire, "RoomSparks_f3");
    ASSERT_TRUE(sparks);
    EXPECT_EQ(sparks->size, int(sizeof(Float4)) * RoomLimits::sparks);
    // Looking into the second element checks the array's stride together with the member's place:
    // one whole LogLayerGPU, then rot's offset within it. Element 0 alone, as in the next check,
    // would say nothing about the stride.
    EXPECT_EQ(gpu.roomFire->memberOffset("roomLogs[1].rot"), int(sizeof(LogLayerGPU) + offsetof(LogLayerGPU, rot)));
    EXPECT_EQ(gpu.roomFire->memberOffset("roomLogs[0].st"), int(offsetof(LogLayerGPU, st)));
}

// Unlike the room record, this one is read in the vertex stage, at slot 0.
TEST(RoomRecords, WindowSnowLayerOffsets)
{
    const GPU& gpu = GPU::shared();
    const auto* layer = block(gpu.bgSnow, "BgSnowU_v0");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->stage, ShaderStage::vertex);
    EXPECT_EQ(layer->size, int(sizeof(BgSnowU)));
    const Offsets offsets {
        { "box", offsetof(BgSnowU, box) },       { "layer", offsetof(BgSnowU, layer) },
        { "layer2", offsetof(BgSnowU, layer2) }, { "cell0", offsetof(BgSnowU, cell0) },
        { "time", offsetof(BgSnowU, time) },     { "scale", offsetof(BgSnowU, scale) },
    };
    // No member may be missing here: a negative offset from the reflection can't equal one from
    // offsetof, so each member listed has to be present in the linked program and not just
    // declared.
    for (const auto& [member, offset] : offsets)
        EXPECT_EQ(gpu.bgSnow->memberOffset("BgSnowU_v0." + member), int(offset)) << member;
}
