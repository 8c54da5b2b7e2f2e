// Shared vertex functions. This section opens the shader library.
//
// How the library is written (the full rules are in src/platform/gpu/GpuLibrary.h):
// - Each pipeline compiles the library once per stage, with STAGE_VERTEX or STAGE_FRAGMENT
//   and ENTRY_<its function> defined, plus a main that calls the function; only what that
//   function reaches is kept. The whole library is first compiled once for both stages
//   with every ENTRY_ defined: fragment-only code (discard, dFdx, gl_FragCoord) belongs
//   inside #ifdef STAGE_FRAGMENT, code that writes varyings inside #ifdef STAGE_VERTEX.
// - Vertex functions: VOut name(int vertexId, int instanceId). Fragment functions:
//   vec4 name() for one target, void name(out vec4, ...) for several. Extra varyings are
//   globals declared "VARY vec4 x;" ("flat VARY" for flat ones).
// - Records are std140 blocks whose names end in the slot they are bound at:
//   "uniform Name_f0 { ... }" is fragment buffer 0, "_v1" vertex buffer 1. A pipeline
//   keeps only the blocks its functions mention, so give members names of their own
//   ("roomU", not "u"). Records read by index: "uniform samplerBuffer name_v0;".
// - Textures: "uniform sampler2D name_f3_linearRepeat;" is fragment texture 3 read with
//   linear filtering and repeat addressing (see GpuLibrary.h for the samplings).
// - Row 0 is the top everywhere: gl_FragCoord has its origin at the top left, texture
//   coordinate (0, 0) is the top-left texel, and clip y = -1 is the top row of a target
//   (the window's present turns the picture the right way up once).
// - Colours are linear and premultiplied by alpha.

// The vertex output of full-screen and rectangle passes.
struct VOut {
    vec4 position;
};

float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec2 saturate(vec2 x) { return clamp(x, 0.0, 1.0); }
vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }
vec4 saturate(vec4 x) { return clamp(x, 0.0, 1.0); }

// A point in target pixels (origin top left, y down) in clip space. GL puts clip y = -1 on
// row 0 of a target, which is the top row here, so y keeps its direction.
vec4 pixelToClip(vec2 p, vec2 targetSize)
{
    return vec4(p.x / targetSize.x * 2.0 - 1.0, p.y / targetSize.y * 2.0 - 1.0, 0.0, 1.0);
}

// One triangle over the whole target: (-1, -1), (3, -1), (-1, 3) for ids 0, 1, 2.
VOut fullscreenVertex(int vertexId, int instanceId)
{
    vec2 p = vec2(float((vertexId << 1) & 2), float(vertexId & 2));
    return VOut(vec4(p * 2.0 - 1.0, 0.0, 1.0));
}

// Corner (vertexId & 1, (vertexId >> 1) & 1) of a rectangle given in pixels; four
// vertices drawn as a triangle strip cover it.
VOut rectVertexAt(int vertexId, vec4 rect, vec2 targetSize)
{
    vec2 corner = vec2(float(vertexId & 1), float((vertexId >> 1) & 1));
    return VOut(pixelToClip(rect.xy + corner * rect.zw, targetSize));
}

#ifdef ENTRY_rectVertex
// Vertex buffer 0: the rectangle (x, y, width, height in pixels, origin top left).
layout(std140) uniform RectVertexRect_v0 {
    vec4 rectVertexRect;
};
// Vertex buffer 1: the target's size in pixels.
layout(std140) uniform RectVertexTarget_v1 {
    vec2 rectVertexTarget;
};

VOut rectVertex(int vertexId, int instanceId)
{
    return rectVertexAt(vertexId, rectVertexRect, rectVertexTarget);
}
#endif
