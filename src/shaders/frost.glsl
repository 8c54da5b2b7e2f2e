// Frost and mist on the glass of a screen overlay (FrostRenderer, src/overlay).
//
// Two bakes, run once per screen, write a pattern that tells for every pixel at which cold
// level the frost or the condensation reaches it and how it looks there; frostDraw composes
// the visible layer from that pattern each frame. All three draw one full-screen triangle;
// p is the pixel's centre in pixels, origin top left.
//
// Ice pattern (rgba16Float): r = the level at which the ice reaches the pixel (above 1 for
// the inner screen), g = line work, b = glint, a = haze.
// Condensation pattern (rgba8Unorm): r = the level at which the veil reaches the pixel / 4,
// g = grain, b = bead, a = 1.

// Fragment buffer 0 of both bakes.
layout(std140) uniform FrostBakeU_f0 {
    vec2 bakeSizePx;   // target size in pixels
    float bakeScale;   // pixels per point
    float bakeSeed;    // the screen's pattern seed
};

// Fragment buffer 0 of frostDraw (FrostUniforms on the host).
layout(std140) uniform FrostU_f0 {
    vec2 frostSizePx;
    vec2 frostGlowPos;   // the fire's point in points, origin top left
    float frostScale;
    float frostLevel;
    float frostTime;
    float frostGlow;
    float frostFlicker;
    float frostStyle;    // 0 ice, 1 condensation (above 0.5 counts as condensation)
    float frostPad1;
    float frostPad2;
};

// Texture 0 of the bakes: the noise lattice.
uniform sampler2D bakeNoise_f0_linearRepeat;
// Textures of frostDraw: the baked pattern (or the lattice when there is none yet) and the
// wipe mask (0 intact ... 1 wiped clean).
uniform sampler2D frostField_f0_linear;
uniform sampler2D frostWipe_f1_linear;

#ifdef STAGE_FRAGMENT

// The geometry both bakes start from, in points.
struct FrostGeometry {
    vec2 pt;      // the pixel in points
    vec2 size;    // the screen in points
    float H;      // the screen height in points
    float r;      // distance to the nearest corner, in screen heights
    float edge;   // distance to the nearest edge, in screen heights
};

vec2 frostNearestCorner(vec2 pt, vec2 size)
{
    return vec2(pt.x < size.x * 0.5 ? 0.0 : size.x, pt.y < size.y * 0.5 ? 0.0 : size.y);
}

FrostGeometry frostGeometry()
{
    FrostGeometry g;
    g.pt = gl_FragCoord.xy / bakeScale;
    g.size = bakeSizePx / bakeScale;
    g.H = g.size.y;
    g.r = length(g.pt - frostNearestCorner(g.pt, g.size)) / g.H;
    g.edge = min(min(g.pt.x, g.size.x - g.pt.x), min(g.pt.y, g.size.y - g.pt.y)) / g.H;
    return g;
}

// (1 - |n|)^k for a noise value n that may exceed 1 in magnitude: gnoise reaches about
// 1.41, and pow of a negative base is undefined (NaN on most GPUs), so the base is held at 0.
float frostRidge(float n, float k)
{
    return pow(max(1.0 - abs(n), 0.0), k);
}

// The condensation pattern: a veil that creeps in from the corners and edges, a gentle
// grain, and scattered beads of water lit from below.
vec4 mistBake()
{
    FrostGeometry g = frostGeometry();
    vec2 pt = g.pt;
    float body = min(g.r, g.edge * 4.5 + 0.17)
        + (fbmT(bakeNoise_f0_linearRepeat, pt / g.H * 3.0 + 1.7 + bakeSeed, 3) - 0.5) * 0.18;
    float grain = vnoiseT(bakeNoise_f0_linearRepeat, pt * 0.018 + 5.3) * 0.65
        + vnoiseT(bakeNoise_f0_linearRepeat, pt * 0.041 + 9.1) * 0.35;

    // Beads: at most one per cell of 9 points.
    vec2 cell = floor(pt / 9.0);
    ivec2 ic = ivec2(cell);
    float bh = hashT(bakeNoise_f0_linearRepeat, ic);
    float bead = 0.0;
    if (bh > 0.74) {
        vec2 centre = (cell + 0.25 + 0.5 * vec2(fract(bh * 7.3), hashT(bakeNoise_f0_linearRepeat, ic + ivec2(13, 7))))
            * 9.0;
        float br = 0.9 + 1.7 * fract(bh * 13.7);
        vec2 dq = (pt - centre) / br;
        // An edge about one pixel wide.
        float disc = 1.0 - smoothstep(1.0 - 0.7 / (br * bakeScale), 1.0 + 0.5 / (br * bakeScale), length(dq));
        bead = disc * (0.06 + 0.22 * smoothstep(-0.1, 0.9, dq.y));
    }
    return vec4(saturate(body * 0.25), grain, bead, 1.0);
}

// The ice pattern: a body thick in the corners with a thin band along the edges, crystal
// domains whose needles grow inwards from the nearest edge or corner, and an oval front
// that closes in on the middle at the highest levels.
vec4 frostBake()
{
    FrostGeometry g = frostGeometry();
    vec2 pt = g.pt;
    vec2 size = g.size;
    float H = g.H;
    vec2 q = pt / H;
    float s = bakeSeed;

    float body = min(g.r, g.edge * 4.5 + 0.17);
    float bodyNoise = fbm(q * 3.0 + s, 4) - 0.5;
    body += bodyNoise * 0.14;

    // Crystal domains, like ice grains.
    ivec2 cid;
    vec2 vr = voronoi(q * 9.0 + s, cid);
    float ch = hash2i(cid + ivec2(5, 9));
    float ch2 = hash2i(cid + ivec2(77, 3));

    // One growth direction per domain, from its seed point: inwards from the nearest edge,
    // turning towards the diagonal near a corner.
    vec2 o = vec2(hash2i(cid), hash2i(cid + ivec2(31, 17)));
    vec2 seedPt = ((vec2(cid) + o) - s) / 9.0 * H;
    vec2 cc = frostNearestCorner(seedPt, size);
    float rc = length(seedPt - cc) / H;
    vec2 dirEdge = vec2(1.0, 0.0);
    float best = seedPt.x;
    if (size.x - seedPt.x < best) {
        best = size.x - seedPt.x;
        dirEdge = vec2(-1.0, 0.0);
    }
    if (seedPt.y < best) {
        best = seedPt.y;
        dirEdge = vec2(0.0, 1.0);
    }
    if (size.y - seedPt.y < best) {
        dirEdge = vec2(0.0, -1.0);
    }
    vec2 dirCorner = normalize(seedPt - cc + vec2(0.001));
    float wc = 1.0 - smoothstep(0.22, 0.45, rc);
    vec2 gdir = normalize(mix(dirEdge, dirCorner, wc) + vec2(0.0001));
    float angle = atan(gdir.y, gdir.x) + (ch - 0.5) * 1.2;
    vec2 dir = vec2(cos(angle), sin(angle));
    vec2 nrm = vec2(-dir.y, dir.x);
    float along = dot(pt, dir);
    float across = dot(pt, nrm);

    // Line work.
    float strength = 0.35 + 0.65 * ch2;
    float needles = frostRidge(gnoise(vec2(along * 0.025, across * 0.38) + ch * 50.0), 10.0) * strength;
    float branchAngle = ch > 0.5 ? angle + 1.047 : angle - 1.047;
    vec2 bd = vec2(cos(branchAngle), sin(branchAngle));
    vec2 bn = vec2(-bd.y, bd.x);
    float branches = frostRidge(gnoise(vec2(dot(pt, bd) * 0.05, dot(pt, bn) * 0.7) + ch * 80.0), 12.0) * 0.5 * strength;
    float fine = frostRidge(gnoise(vec2(along * 0.1, across * 1.6) + 3.0), 14.0) * 0.22;
    float boundary = (1.0 - smoothstep(0.0, 0.03, vr.y)) * (0.4 + 0.6 * fbm(q * 20.0 - s, 2));
    float lines = saturate(needles + branches + fine + boundary * 0.1);

    // The level at which the ice reaches this pixel: 0 to 1 over the corners and edges,
    // then an oval ring closing in until about 2.45 leaves a peephole in the middle.
    float t1 = body / 0.33;
    t1 += max(0.0, t1 - 1.2) * 2.0;
    vec2 cn = (pt - size * 0.5) / (size * 0.5);
    float tV = 1.0 + (1.42 - length(cn)) * 1.25 + bodyNoise * 0.45;
    float t = min(t1, tV) + ((ch - 0.5) * 0.05 - needles * 0.035 - branches * 0.02) / 0.33;

    // Rare glints.
    vec2 gcell = floor(pt * 0.6);
    float hs = hash2i(ivec2(gcell) + ivec2(7, 13));
    float glint = 0.0;
    if (hs > 0.985)
        glint = saturate(1.0 - length(pt - (gcell + 0.5) / 0.6) / 1.2) * fract(hs * 97.0);

    float haze = fbm(q * 14.0 + s * 3.0, 3) * 0.6 + ch * 0.4;
    return vec4(t, lines, glint, haze);
}

// The pattern at a pixel. The pattern has the target's size, so the linear sample at the
// pixel's centre is its own texel: read it directly, which costs a software rasteriser far
// less. The noise lattice that stands in while there is no pattern is tiled.
vec4 frostPattern(vec2 p)
{
    ivec2 size = textureSize(frostField_f0_linear, 0);
    return texelFetch(frostField_f0_linear, ivec2(p) % size, 0);
}

// What the visible layer reads at a pixel: where it is, how far from the fire, the
// fire's heat there, the pattern and the wipe mask. Both textures are read once, outside
// the branches: a software rasteriser runs every branch.
struct FrostSample {
    float gd2;    // distance to the fire in screen heights, squared
    float heat;
    vec4 f;       // the pattern
    float w;      // the wipe mask
};

FrostSample frostSample()
{
    vec2 p = gl_FragCoord.xy;
    vec2 pt = p / frostScale;
    float H = frostSizePx.y / frostScale;
    vec2 toFire = (pt - frostGlowPos) / H;
    toFire.y *= 1.25;
    FrostSample s;
    s.gd2 = dot(toFire, toFire);
    s.heat = frostGlow * exp(-s.gd2 * 14.0);
    s.f = frostPattern(p);
    s.w = texture(frostWipe_f1_linear, p / frostSizePx).r;
    return s;
}

// Condensation where the level has reached the pattern (premultiplied).
vec4 frostMist(FrostSample s)
{
    vec4 f = s.f;
    float w = s.w;
    float front = frostLevel - s.heat * 0.9 - f.r * 4.0;
    float cover = smoothstep(-0.1, 0.12, front);
    float depth = smoothstep(0.0, 0.7, front);
    float keep = 1.0 - 0.97 * w;
    float a = cover * mix(0.10, 0.42, depth) * (0.84 + 0.32 * f.g) * keep;
    float bead = f.b * cover * smoothstep(0.1, 0.6, depth) * keep;
    float wet = w * cover * 0.04;   // a wiped streak stays a little wet
    vec3 rgb = vec3(0.85, 0.88, 0.91) * a + (bead + wet);
    return vec4(rgb, saturate(a + bead + wet));
}

// Ice crystals where the level has reached the pattern (premultiplied).
vec4 frostIce(FrostSample s)
{
    vec4 f = s.f;
    float w = s.w;
    float front = (frostLevel - s.heat * 0.9) - f.r;
    float cover = front > -0.02 ? smoothstep(0.0, 0.025, front) : 0.0;   // a crisp growth edge
    float depth = smoothstep(0.02, 0.6, front);
    float keep = 1.0 - 0.96 * w;
    float haze = mix(0.10, 0.48, depth) * (0.6 + 0.8 * (f.a - 0.5));
    float a = cover * saturate(haze + f.g * 0.75) * keep;
    vec3 colour = mix(vec3(0.80, 0.88, 0.97), vec3(1.0), saturate(f.g * 1.3 + depth * 0.25));
    float twinkle = 0.5 + 0.5 * sin(frostTime * 2.3 + f.a * 50.0);
    float sp = f.b * cover * twinkle * keep;
    float wet = w * cover * 0.06;
    vec3 rgb = colour * a + sp + wet;
    return vec4(rgb, saturate(saturate(a + sp) + wet));
}

// Warm firelight, added as light without coverage.
vec3 frostFirelight(FrostSample s)
{
    return vec3(1.0, 0.52, 0.18) * frostGlow * frostFlicker * exp(-s.gd2 * 5.0) * 0.20;
}

// The visible layer: ice or condensation where the level has reached the pattern, held
// back by the fire's heat and by wipes, plus the fire's warm light over the whole screen.
// Premultiplied; the pass blends nothing (the target was cleared).
vec4 frostDraw()
{
    FrostSample s = frostSample();
    vec4 c = vec4(0.0);
    if (frostLevel > 0.001 && frostStyle > 0.5)
        c = frostMist(s);
    else if (frostLevel > 0.001)
        c = frostIce(s);
    c.rgb += frostFirelight(s);
    return c;
}

// The same for one style with cold present, without the other style's branch (the overlay
// draws these over the parts of the screen the cold can reach: GPU::frostIceRects and
// GPU::frostMistRects).
vec4 frostDrawIce()
{
    FrostSample s = frostSample();
    vec4 c = frostIce(s);
    c.rgb += frostFirelight(s);
    return c;
}

// The firelight alone, where no cold is on the glass (GPU::frostFirelightRects): frostDraw's
// result there without reading the pattern or the wipes.
vec4 frostDrawFirelight()
{
    vec2 pt = gl_FragCoord.xy / frostScale;
    float H = frostSizePx.y / frostScale;
    vec2 toFire = (pt - frostGlowPos) / H;
    toFire.y *= 1.25;
    FrostSample s;
    s.gd2 = dot(toFire, toFire);
    return vec4(frostFirelight(s), 0.0);
}

vec4 frostDrawMist()
{
    FrostSample s = frostSample();
    vec4 c = frostMist(s);
    c.rgb += frostFirelight(s);
    return c;
}

#endif
