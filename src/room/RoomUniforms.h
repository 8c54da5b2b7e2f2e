#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstddef>

// The records the room passes hand to the shaders, member for member the std140 blocks of
// src/shaders/room.glsl and firelayer.glsl. "px" is drawable pixels, origin top left;
// rectangles are (x, y, width, height).

// One frame of the room: fragment buffer 0 of every room pass (RoomU_f0 in the shaders).
struct RoomUniforms {
    Float4 firebox;        // the fire opening, px
    Float4 basket;         // the log basket, px
    Float2 sizePx;         // the drawable
    Float2 imgOrigin;      // the painting's top-left corner, px
    Float2 imgSizePx;      // the painting's shown size, px
    Float2 dragPos;        // the pointer while dragging, px
    Float2 matchPos;       // the matchbox centre, px
    float scale = 1;       // px per view point
    float time = 0;        // shader clock, seconds, wraps at 3600
    float light = 0;       // smoothed firelight on the room
    float intensity = 0;
    float lit = 0;
    float logs = 0;        // logs the fuel makes
    float charAmt = 0;
    float burst = 0;       // flare after a log, a paper or a poke
    float smoke = 0;
    float topLog = 0;      // the top log's share of fuel left
    float dragKind = 0;    // 0 nothing, 1 a log, 2 a match
    float matchLit = 0;
    float hover = 0;       // raw value of RoomView::Hit; 0 while dragging
    float timeBlend = 0;   // cross-fade progress while one runs
    Float4 tint;           // firelight tint of the painting shown
    Float4 winBox;         // union of the panes, px; 0 without panes
    Float4 sprite;         // (1, 0, w, h) with the dragged-log picture (fractions of the firebox)
    float logCount = 0;    // entries in the log list (set by encode)
    float dragAngle = 0;   // radians
    float flameCeil = 0;
    float hasGlassMask = 0;
    Float4 glassRect;      // where the glass mask lies, px
    float frost = 0;       // frost or mist level shown on the glass
    float paneCount = 0;
    float logTop = 0;      // pile top, fraction of the firebox height from its top
    float openFire = 0;
    Float4 fx;             // flicker, spill flicker, spark count, log noise rows
    Float4 snowBox;        // the px rectangle of the window coverage texture
    Float4 pix;            // pixel-art rooms: (art pixel in px, painting origin x, y, 0)
    Float4 arch;           // (rise, power, 0, 0) of an arched opening
};
static_assert(sizeof(RoomUniforms) == 288);
static_assert(offsetof(RoomUniforms, firebox) == 0);
static_assert(offsetof(RoomUniforms, basket) == 16);
static_assert(offsetof(RoomUniforms, sizePx) == 32);
static_assert(offsetof(RoomUniforms, imgOrigin) == 40);
static_assert(offsetof(RoomUniforms, imgSizePx) == 48);
static_assert(offsetof(RoomUniforms, dragPos) == 56);
static_assert(offsetof(RoomUniforms, matchPos) == 64);
static_assert(offsetof(RoomUniforms, scale) == 72);
static_assert(offsetof(RoomUniforms, time) == 76);
static_assert(offsetof(RoomUniforms, light) == 80);
static_assert(offsetof(RoomUniforms, intensity) == 84);
static_assert(offsetof(RoomUniforms, lit) == 88);
static_assert(offsetof(RoomUniforms, logs) == 92);
static_assert(offsetof(RoomUniforms, charAmt) == 96);
static_assert(offsetof(RoomUniforms, burst) == 100);
static_assert(offsetof(RoomUniforms, smoke) == 104);
static_assert(offsetof(RoomUniforms, topLog) == 108);
static_assert(offsetof(RoomUniforms, dragKind) == 112);
static_assert(offsetof(RoomUniforms, matchLit) == 116);
static_assert(offsetof(RoomUniforms, hover) == 120);
static_assert(offsetof(RoomUniforms, timeBlend) == 124);
static_assert(offsetof(RoomUniforms, tint) == 128);
static_assert(offsetof(RoomUniforms, winBox) == 144);
static_assert(offsetof(RoomUniforms, sprite) == 160);
static_assert(offsetof(RoomUniforms, logCount) == 176);
static_assert(offsetof(RoomUniforms, dragAngle) == 180);
static_assert(offsetof(RoomUniforms, flameCeil) == 184);
static_assert(offsetof(RoomUniforms, hasGlassMask) == 188);
static_assert(offsetof(RoomUniforms, glassRect) == 192);
static_assert(offsetof(RoomUniforms, frost) == 208);
static_assert(offsetof(RoomUniforms, paneCount) == 212);
static_assert(offsetof(RoomUniforms, logTop) == 216);
static_assert(offsetof(RoomUniforms, openFire) == 220);
static_assert(offsetof(RoomUniforms, fx) == 224);
static_assert(offsetof(RoomUniforms, snowBox) == 240);
static_assert(offsetof(RoomUniforms, pix) == 256);
static_assert(offsetof(RoomUniforms, arch) == 272);

// One painted log as drawn (an element of RoomLogs_f2).
struct LogLayerGPU {
    Float4 rect;  // centre x, y and size in px
    Float4 rot;   // cos, sin of the angle, shade, picture index
    Float4 st;    // visibility, burn-away, noise seed, row of the log noise
};
static_assert(sizeof(LogLayerGPU) == 48);
static_assert(offsetof(LogLayerGPU, rot) == 16 && offsetof(LogLayerGPU, st) == 32);

// One layer of snow or rain behind the window: vertex buffer 0 of the bgSnow pipeline.
struct BgSnowU {
    Float4 box;     // the covered rectangle, points
    Float4 layer;   // cell size, fall speed, radius (points, points per second), density
    Float4 layer2;  // seed, weight, cells per row, 1 for rain and 0 for snow
    Float2 cell0;   // first cell of the covered area in the layer's grid
    float time = 0;
    float scale = 1;
};
static_assert(sizeof(BgSnowU) == 64);
static_assert(offsetof(BgSnowU, layer) == 16 && offsetof(BgSnowU, layer2) == 32);
static_assert(offsetof(BgSnowU, cell0) == 48 && offsetof(BgSnowU, time) == 56 && offsetof(BgSnowU, scale) == 60);

// How many entries the shaders' arrays hold; the encoder never binds more.
namespace RoomLimits {
constexpr int panes = 16;
constexpr int logs = 8;
constexpr int sparks = 18;
} // namespace RoomLimits

// What the room's cheaper passes add (RoomExtra_f5): fragment buffer 5 of the pane and
// firebox variants.
struct RoomExtraU {
    Float4 pane;     // the pane a pane pass draws, px
    Float4 logsBox;  // where the logs layer lies in the drawable, px (x, y, width, height)
    Float4 light;    // the light held on the painting: saturate(light · flicker), spill flicker
    Float4 paneBox;  // where the panes' still layer lies in the drawable, px
};
static_assert(sizeof(RoomExtraU) == 64);
static_assert(offsetof(RoomExtraU, logsBox) == 16 && offsetof(RoomExtraU, light) == 32);
static_assert(offsetof(RoomExtraU, paneBox) == 48);
