// Lofi scenes: the painting, the primitives a scene script emits each frame, and the
// 320 x 180 layers of pixel-art scenes. Every primitive is one instance of a four-vertex
// strip reading its 64-byte record (see src/lofi/Lofi.h, LofiPrim): geo (centre, half
// extents), rot (cos, sin, kind, mask number), color (straight rgb, alpha), par (per kind).
// Output is premultiplied.

// Vertex buffer 0: the primitives, four float4 texels each, from the bound offset.
uniform samplerBuffer lofiPrims_v0;
// The frame's record (LofiU in src/lofi/LofiRenderer.h), read by both stages: target
// size, where scene (0, 0) lies in the target, target pixels per scene unit, the scene's
// size in scene units, the anti-aliasing margin in pixels, 1 for nearest sampling.
layout(std140) uniform LofiU_v1 {
    vec2 lofiTarget;
    vec2 lofiOrigin;
    vec2 lofiScale;
    vec2 lofiScene;
    float lofiAa;
    float lofiPixel;
    vec2 lofiPad;
};
// Fragment textures: 0 the painting, 1 the sprite atlas (mipmapped), 2 the masks (one
// per channel).
uniform sampler2D lofiPlate_f0;
uniform sampler2D lofiPlate_f0_nearest;
uniform sampler2D lofiAtlas_f1_mipmap;
uniform sampler2D lofiMasks_f2;
uniform sampler2D lofiMasks_f2_nearest;

VARY vec2 lofiLocal;           // the point in the quad's own frame (scene units)
VARY vec2 lofiUnit;            // the point in scene units
flat VARY vec2 lofiHalf;
flat VARY vec4 lofiColor;
flat VARY vec4 lofiPar;
flat VARY vec2 lofiKindMask;

#ifdef STAGE_VERTEX
VOut lofiVertex(int vertexId, int instanceId)
{
    vec4 geo = texelFetch(lofiPrims_v0, instanceId * 4);
    vec4 rot = texelFetch(lofiPrims_v0, instanceId * 4 + 1);
    vec4 color = texelFetch(lofiPrims_v0, instanceId * 4 + 2);
    vec4 par = texelFetch(lofiPrims_v0, instanceId * 4 + 3);
    float kind = rot.z;
    vec2 h = geo.zw;
    // Glows fade to nothing at their edge; everything else gets a margin for its soft edge.
    float m = (kind > 0.5 && kind < 1.5) ? 0.0 : lofiAa;
    if (kind > 1.5 && kind < 2.5)
        m += par.x * 0.5;
    vec2 c = vec2(float(vertexId & 1), float((vertexId >> 1) & 1)) * 2.0 - 1.0;
    vec2 l = c * (h + m);
    vec2 s = geo.xy + vec2(rot.x * l.x - rot.y * l.y, rot.y * l.x + rot.x * l.y);
    vec2 px = lofiOrigin + s * lofiScale;
    lofiLocal = l;
    lofiUnit = s;
    lofiHalf = h;
    lofiColor = color;
    lofiPar = par;
    lofiKindMask = vec2(kind, rot.w);
    return VOut(pixelToClip(px, lofiTarget));
}
#endif

#ifdef STAGE_VERTEX
// lofiVertex for primitives drawn as one list of triangles, six vertices each (its corners
// 0, 1, 2, then 2, 1, 3: the triangles of its strip), rather than as one instance each: a
// software rasteriser runs its whole vertex stage again for every instance, which costs far
// more than the pixels of a small primitive.
VOut lofiListVertex(int vertexId, int instanceId)
{
    int k = vertexId % 6;
    return lofiVertex(k == 5 ? 3 : (k < 3 ? k : 5 - k), vertexId / 6);
}
#endif

#ifdef STAGE_VERTEX
// A glow over the octagon around its disc, eight vertices of a strip: a square's corners
// hold nothing of the disc, and the octagon leaves out most of them.
VOut lofiGlowVertex(int vertexId, int instanceId)
{
    vec4 geo = texelFetch(lofiPrims_v0, instanceId * 4);
    vec4 rot = texelFetch(lofiPrims_v0, instanceId * 4 + 1);
    // Around the octagon in strip order: 0, 1, 7, 2, 6, 3, 5, 4.
    int k = (vertexId & 1) == 0 ? (8 - vertexId / 2) % 8 : (vertexId + 1) / 2;
    float angle = (float(k) + 0.5) * 0.78539816;
    // Its sides touch the circle of the radius: corners 1 / cos(22.5 degrees) out, a little more.
    vec2 l = vec2(cos(angle), sin(angle)) * (geo.z * 1.0825);
    vec2 s = geo.xy + l;
    lofiLocal = l;
    lofiUnit = s;
    lofiHalf = geo.zw;
    lofiColor = texelFetch(lofiPrims_v0, instanceId * 4 + 2);
    lofiPar = texelFetch(lofiPrims_v0, instanceId * 4 + 3);
    lofiKindMask = vec2(rot.z, rot.w);
    return VOut(pixelToClip(lofiOrigin + s * lofiScale, lofiTarget));
}
#endif

#ifdef STAGE_FRAGMENT
// The channel of the masks a primitive is seen through (1 to 4: red, green, blue, alpha).
float lofiMaskChannel(vec4 m, float k)
{
    return k < 1.5 ? m.r : (k < 2.5 ? m.g : (k < 3.5 ? m.b : m.a));
}

// A line's cover at l: a capsule, its edge soft over a pixel; lines thinner than a pixel
// fade rather than vanish.
float lofiLineCover(vec2 l)
{
    float dist = length(vec2(max(abs(l.x) - lofiPar.y, 0.0), l.y)) - lofiPar.x;
    return clamp(0.5 - dist, 0.0, 1.0) * min(1.0, 2.0 * lofiPar.x + 0.35);
}

vec4 lofiFrag()
{
    vec2 l = lofiLocal;
    vec2 h = lofiHalf;
    float kind = lofiKindMask.x;
    vec4 col = lofiColor;
    float cov = 1.0;
    float maskAt = 1.0;
    float k = lofiKindMask.y;
    if (k > 0.5) {
        vec2 uv = lofiUnit / lofiScene;
        vec4 m = lofiPixel > 0.5 ? texture(lofiMasks_f2_nearest, uv) : texture(lofiMasks_f2, uv);
        maskAt = lofiMaskChannel(m, k);
    }
    if (kind < 0.5) {
        vec2 e = h - abs(l);
        cov = clamp(e.x + 0.5, 0.0, 1.0) * clamp(e.y + 0.5, 0.0, 1.0);
    } else if (kind < 1.5) {
        cov = clamp(1.0 - length(l) / h.x, 0.0, 1.0);
    } else if (kind < 2.5) {
        float d = length(l / h);
        float g = length(l / (h * h)) / max(d, 0.0001);
        float e = (d - 1.0) / max(g, 0.0001);
        float dist = lofiPar.x > 0.0 ? abs(e) - lofiPar.x * 0.5 : e;
        cov = clamp(0.5 - dist, 0.0, 1.0);
    } else if (kind < 3.5) {
        cov = lofiLineCover(l);
    } else if (kind < 4.5) {
        if (lofiPar.x < 0.0) {
            float r = length(l) / h.x;
            cov = r < 0.38 ? mix(1.0, 0.6, r / 0.38) : clamp(0.6 * (1.0 - r) / 0.62, 0.0, 1.0);
        } else {
            vec2 uv = l / h * 0.5 + 0.5;
            if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
                discard;
            float cell = floor(lofiPar.x + 0.5);
            vec2 at = (vec2(mod(cell, 4.0), floor(cell / 4.0)) + uv) / 4.0;
            // The atlas is premultiplied already.
            return texture(lofiAtlas_f1_mipmap, at) * (col.a * maskAt);
        }
    } else {
        vec2 q = lofiUnit - lofiPar.xy;
        vec3 rgb = lofiPixel > 0.5 ? texture(lofiPlate_f0_nearest, (floor(q) + 0.5) / lofiScene).rgb
                                   : texture(lofiPlate_f0, q / lofiScene).rgb;
        col.rgb = rgb;
        cov = 1.0;
    }
    float a = col.a * cov * maskAt;
    return vec4(col.rgb * a, a);
}
#endif

#ifdef STAGE_FRAGMENT
// Lean passes for runs of one kind without a mask: what lofiFrag gives those primitives,
// without paying on a software rasteriser for the branches of every other kind (it runs
// them all, with their texture reads, on every pixel).

// A strip of opacity 1: the painting shown displaced, replacing what lies under it.
vec4 lofiStripFrag()
{
    return vec4(texture(lofiPlate_f0, (lofiUnit - lofiPar.xy) / lofiScene).rgb, 1.0);
}

// A strip through a mask: the painting shown displaced, as opaque as its colour's alpha
// times the mask.
vec4 lofiStripMaskedFrag()
{
    float k = lofiKindMask.y;
    vec4 m = texture(lofiMasks_f2, lofiUnit / lofiScene);
    float maskAt = lofiMaskChannel(m, k);
    float a = lofiColor.a * maskAt;
    return vec4(texture(lofiPlate_f0, (lofiUnit - lofiPar.xy) / lofiScene).rgb * a, a);
}

// A strip without a mask: the painting shown displaced, as opaque as its colour's alpha.
vec4 lofiStripOverFrag()
{
    float a = lofiColor.a;
    return vec4(texture(lofiPlate_f0, (lofiUnit - lofiPar.xy) / lofiScene).rgb * a, a);
}

// Rectangles and glows of a pixel-art layer (kinds 0 and 1), through a mask or not: what
// lofiFrag gives them there (the masks sampled nearest), without the other kinds' branches,
// which a software rasteriser runs on every pixel, texture reads and all.
vec4 lofiRectGlowFrag()
{
    vec2 l = lofiLocal;
    vec2 h = lofiHalf;
    float maskAt = 1.0;
    float k = lofiKindMask.y;
    if (k > 0.5) {
        vec4 m = texture(lofiMasks_f2_nearest, lofiUnit / lofiScene);
        maskAt = lofiMaskChannel(m, k);
    }
    float cov;
    if (lofiKindMask.x < 0.5) {
        vec2 e = h - abs(l);
        cov = clamp(e.x + 0.5, 0.0, 1.0) * clamp(e.y + 0.5, 0.0, 1.0);
    } else {
        cov = clamp(1.0 - length(l) / h.x, 0.0, 1.0);
    }
    float a = lofiColor.a * cov * maskAt;
    return vec4(lofiColor.rgb * a, a);
}

// A glow: a disc fading from its centre to its radius.
vec4 lofiGlowFrag()
{
    float a = lofiColor.a * clamp(1.0 - length(lofiLocal) / lofiHalf.x, 0.0, 1.0);
    return vec4(lofiColor.rgb * a, a);
}

// A soft blob (a sprite without a cell) without a mask: whole at its centre, fading to
// nothing at its rim.
vec4 lofiBlobFrag()
{
    float r = length(lofiLocal) / lofiHalf.x;
    float cov = r < 0.38 ? mix(1.0, 0.6, r / 0.38) : clamp(0.6 * (1.0 - r) / 0.62, 0.0, 1.0);
    float a = lofiColor.a * cov;
    return vec4(lofiColor.rgb * a, a);
}

// A line without a mask: a capsule, its edge soft over a pixel; thinner than a pixel, faint.
vec4 lofiLineFrag()
{
    float a = lofiColor.a * lofiLineCover(lofiLocal);
    return vec4(lofiColor.rgb * a, a);
}

// A line through a mask: lofiLineFrag's capsule times the mask, as lofiFrag has it (rain
// beyond a window is a few hundred of them a frame, and the general function costs a software
// rasteriser several times as much for each pixel).
vec4 lofiLineMaskedFrag()
{
    float k = lofiKindMask.y;
    vec4 m = texture(lofiMasks_f2, lofiUnit / lofiScene);
    float maskAt = lofiMaskChannel(m, k);
    float a = lofiColor.a * lofiLineCover(lofiLocal) * maskAt;
    return vec4(lofiColor.rgb * a, a);
}

// A rectangle through a mask, its edges soft over a pixel.
vec4 lofiRectMaskedFrag()
{
    float k = lofiKindMask.y;
    vec4 m = texture(lofiMasks_f2, lofiUnit / lofiScene);
    float maskAt = lofiMaskChannel(m, k);
    vec2 e = lofiHalf - abs(lofiLocal);
    float cov = clamp(e.x + 0.5, 0.0, 1.0) * clamp(e.y + 0.5, 0.0, 1.0);
    float a = lofiColor.a * cov * maskAt;
    return vec4(lofiColor.rgb * a, a);
}
#endif

// Opaque strips without a mask, drawn so that a software rasteriser can take its fast path:
// six vertices, two triangles sharing a diagonal, which it takes for a rectangle (a flat
// input would keep it from doing so), and a texel read at a coordinate passed down as it
// stands, returned as read (the painting is opaque).
VARY vec2 lofiStripUv;

#ifdef ENTRY_lofiStripQuadVertex
#ifdef STAGE_VERTEX
VOut lofiStripQuadVertex(int vertexId, int instanceId)
{
    // lofiVertex's corners 0, 1, 2, then 2, 1, 3.
    int corner = vertexId == 5 ? 3 : (vertexId < 3 ? vertexId : 5 - vertexId);
    VOut out_ = lofiVertex(corner, instanceId);
    lofiStripUv = (lofiUnit - lofiPar.xy) / lofiScene;
    return out_;
}
#endif
#endif

#ifdef STAGE_FRAGMENT
vec4 lofiStripPlainFrag()
{
    return texture(lofiPlate_f0, lofiStripUv);
}
#endif

// A picture stretched over the painting's rectangle, drawn over a quad of its own (the
// whole rectangle, or a part of the target drawn again): where the quad's pixels lie in the
// picture, 0...1 across it, passed down from the corners. A texture read at a coordinate
// interpolated as it stands is what a software rasteriser draws by its fast path.
VARY vec2 lofiPlacedUv;

#ifdef ENTRY_lofiPlacedVertex
// Vertex buffer 0: the quad (x, y, width, height in target pixels); 1: the target's size;
// 2: the painting's rectangle in target pixels.
layout(std140) uniform LofiQuad_v0 {
    vec4 lofiQuad;
};
layout(std140) uniform LofiQuadTarget_v1 {
    vec2 lofiQuadTarget;
};
layout(std140) uniform LofiPlaced_v2 {
    vec4 lofiPlaced;
};

#ifdef STAGE_VERTEX
VOut lofiPlacedVertex(int vertexId, int instanceId)
{
    vec2 corner = vec2(float(vertexId & 1), float((vertexId >> 1) & 1));
    vec2 px = lofiQuad.xy + corner * lofiQuad.zw;
    lofiPlacedUv = (px - lofiPlaced.xy) / lofiPlaced.zw;
    return VOut(pixelToClip(px, lofiQuadTarget));
}
#endif
#endif

#ifdef ENTRY_lofiLayerQuadVertex
// The quads of a pixel-art layer's own part (rectangles in target pixels, lofiVertex's
// records in vertex buffer 0; the frame's record at 1 for the target's size), with where
// their pixels lie in the layer passed down from the corners. Vertex buffer 2: the painting's
// rectangle in target pixels, which the layer is stretched over.
layout(std140) uniform LofiLayerPlace_v2 {
    vec4 lofiLayerPlace;
};

#ifdef STAGE_VERTEX
VOut lofiLayerQuadVertex(int vertexId, int instanceId)
{
    vec4 geo = texelFetch(lofiPrims_v0, instanceId * 4);
    vec2 c = vec2(float(vertexId & 1), float((vertexId >> 1) & 1)) * 2.0 - 1.0;
    vec2 px = geo.xy + c * geo.zw;
    lofiPlacedUv = (px - lofiLayerPlace.xy) / lofiLayerPlace.zw;
    return VOut(pixelToClip(px, lofiTarget));
}
#endif
#endif

// Fragment buffer 0: the painting's rectangle in target pixels (x, y, width, height), the
// same as rectVertex's.
layout(std140) uniform LofiRect_f0 {
    vec4 lofiRect;
};
uniform sampler2D lofiBasePlate_f0;
uniform sampler2D lofiLayer_f0_nearest;

#ifdef STAGE_FRAGMENT
// The painting, opaque (its texture's alpha is 1): the texel as it is read, nothing else, so
// that a software rasteriser draws it by its fast path.
vec4 lofiBaseFrag()
{
    return texture(lofiBasePlate_f0, lofiPlacedUv);
}

// A pixel-art layer stretched over the painting's rectangle, its art pixels kept square.
vec4 lofiComposeFrag()
{
    return texture(lofiLayer_f0_nearest, (gl_FragCoord.xy - lofiRect.xy) / lofiRect.zw);
}
#endif

// The pixel-art layers composed in one pass, drawn over quads of lofiVertex (rectangles in
// target pixels) where the layers may hold something: what lofiBase, lofiComposeOver and
// lofiComposeScreen give there one after the other, each step rounded to the eight bits its
// target keeps, with no blending and no second touch of a pixel. Fragment buffer 0 is the
// painting's rectangle (LofiRect_f0); textures: 0 what lies under the layers, 1 the layer
// composited over it, 2 the layer screened over that.
uniform sampler2D lofiUnderPlate_f0;
uniform sampler2D lofiUnderKept_f0_nearest;
uniform sampler2D lofiLayerN_f1_nearest;
uniform sampler2D lofiLayerA_f2_nearest;

#ifdef STAGE_FRAGMENT
vec3 lofiEight(vec3 c)
{
    return floor(c * 255.0 + 0.5) / 255.0;
}

vec4 lofiLayersOver(vec3 under, vec2 uv)
{
    vec4 n = texture(lofiLayerN_f1_nearest, uv);
    vec4 a = texture(lofiLayerA_f2_nearest, uv);
    vec3 c = lofiEight(n.rgb + under * (1.0 - n.a));
    return vec4(a.rgb * (1.0 - c) + c, 1.0);
}

// Under the layers, the painting itself.
vec4 lofiLayersFrag()
{
    vec2 uv = (gl_FragCoord.xy - lofiRect.xy) / lofiRect.zw;
    return lofiLayersOver(lofiEight(texture(lofiUnderPlate_f0, uv).rgb), uv);
}

// Under the layers, a picture of the painting alone the size of the target.
vec4 lofiLayersKeptFrag()
{
    vec2 uv = (gl_FragCoord.xy - lofiRect.xy) / lofiRect.zw;
    return lofiLayersOver(texture(lofiUnderKept_f0_nearest, gl_FragCoord.xy / lofiTarget).rgb, uv);
}

// The same where only the layer composited over may hold something: the screened layer is
// clear there, and a software rasteriser pays for every texture read on every pixel.
vec4 lofiLayersKeptOverFrag()
{
    vec2 uv = (gl_FragCoord.xy - lofiRect.xy) / lofiRect.zw;
    vec3 under = texture(lofiUnderKept_f0_nearest, gl_FragCoord.xy / lofiTarget).rgb;
    vec4 n = texture(lofiLayerN_f1_nearest, uv);
    return vec4(lofiEight(n.rgb + under * (1.0 - n.a)), 1.0);
}

// Each layer alone, blended over what lies under it by the pipeline: a texel read at a
// coordinate passed down as it stands, which a software rasteriser draws by its fast path.
vec4 lofiLayerOverFrag()
{
    return texture(lofiLayerN_f1_nearest, lofiPlacedUv);
}

vec4 lofiLayerScreenFrag()
{
    return texture(lofiLayerA_f2_nearest, lofiPlacedUv);
}

// The same where only the screened layer may hold something; what lies under it is already
// eight bits a channel.
vec4 lofiLayersKeptScreenFrag()
{
    vec2 uv = (gl_FragCoord.xy - lofiRect.xy) / lofiRect.zw;
    vec3 c = texture(lofiUnderKept_f0_nearest, gl_FragCoord.xy / lofiTarget).rgb;
    vec4 a = texture(lofiLayerA_f2_nearest, uv);
    return vec4(a.rgb * (1.0 - c) + c, 1.0);
}
#endif
