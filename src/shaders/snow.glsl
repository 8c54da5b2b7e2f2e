// Overlay particles: snow, caps, raindrops, trails, leaves, fireflies, snowballs, steam.
// Every overlay particle is drawn by snowVertex / snowDraw from SnowVertex records (see
// src/overlay/OverlayParticles.h for what each kind reads): two float4 texels per vertex,
// a = (x, y in points, kind, per kind), b = per kind. The vertex output (clip position, a,
// b and pt, the position in points) is interpolated across each triangle. Output is
// premultiplied and blended over the pass (one, one minus source alpha).

// Vertex buffer 0: the records, read by index.
uniform samplerBuffer snowVerts_v0;
// The view's size in points, the time in seconds, 0: the same 16 bytes at vertex slot 1
// and fragment slot 0.
layout(std140) uniform SnowViewV_v1 {
    vec4 snowViewV;
};
layout(std140) uniform SnowViewF_f0 {
    vec4 snowViewF;
};
// Fragment texture 0: the noise lattice (the lump sampler: one lattice cell per unit at
// p / 256), or a leaf atlas (the sprite sampler).
uniform sampler2D snowTex_f0_linearRepeat;
uniform sampler2D snowTex_f0_mipmap;

VARY vec4 snowA;
VARY vec4 snowB;
VARY vec2 snowPt;

#ifdef STAGE_VERTEX
VOut snowVertex(int vertexId, int instanceId)
{
    vec4 a = texelFetch(snowVerts_v0, vertexId * 2);
    vec4 b = texelFetch(snowVerts_v0, vertexId * 2 + 1);
    snowA = a;
    snowB = b;
    snowPt = a.xy;
    // Points to clip space with row 0 at the top: (0, 0) is the target's top-left corner.
    return VOut(pixelToClip(a.xy, snowViewV.xy));
}
#endif

#ifdef STAGE_FRAGMENT
float snowLattice(vec2 p)
{
    return texture(snowTex_f0_linearRepeat, p / 256.0).r;
}

float snowCellHash(vec2 cell)
{
    return fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
}

// Kind 8: a soft puff of steam, rising and thinning.
vec4 snowSteam(vec4 a, vec4 b, vec2 pt, float time)
{
    vec2 q = b.xy;
    float d2 = dot(q, q);
    if (d2 > 1.0)
        discard;
    float n = snowLattice(pt / 9.0 + vec2(a.w * 31.0, time * 1.5));
    float alpha = (1.0 - d2) * (1.0 - d2) * (0.5 + 0.5 * n) * b.z;
    return vec4(vec3(0.92, 0.92, 0.94) * alpha, alpha);
}

// Kind 7: a lumpy snowball lit from above, turning as it rolls, with a soft shadow.
vec4 snowBall(vec4 a, vec4 b, float time)
{
    float r = max(b.w, 1.0);
    vec2 q = b.xy;
    float d = length(q);
    float aa = 1.3 / r;
    float body = 1.0 - smoothstep(1.0 - aa, 1.0 + 0.3 * aa, d);
    float shadow = (1.0 - smoothstep(0.55, 1.25, length((q - vec2(0.06, 0.3)) * vec2(0.95, 1.25)))) * 0.26;
    float z = sqrt(saturate(1.0 - d * d));
    float lit = saturate(dot(vec3(q, z), normalize(vec3(-0.45, -0.7, 0.55))));
    float c = cos(a.w);
    float s = sin(a.w);
    // Squeezed towards the rim, as on a sphere.
    vec2 rq = vec2(c * q.x - s * q.y, s * q.x + c * q.y) * r / (0.4 + z);
    float n = 0.65 * snowLattice(rq / 4.5 + 17.3) + 0.35 * snowLattice(rq / 1.8 + 61.7);
    vec3 colour = mix(vec3(0.60, 0.68, 0.84), vec3(1.0), 0.22 + 0.78 * lit);
    colour *= 0.9 + 0.16 * n;
    colour = mix(colour, vec3(0.70, 0.77, 0.90), smoothstep(0.78, 1.0, d) * 0.3);
    float g = snowCellHash(floor(rq / 1.3));
    colour += step(0.97, g) * lit * (0.5 + 0.5 * sin(time * 3.0 + g * 40.0)) * 0.3;
    float alpha = body * b.z;
    float shadowAlpha = shadow * (1.0 - body) * b.z;
    return vec4(saturate(colour) * alpha + vec3(0.05, 0.08, 0.15) * shadowAlpha, alpha + shadowAlpha);
}

// Kind 6: a tiny bright body in a soft yellow-green glow, mostly light added.
vec4 snowFirefly(vec4 b)
{
    vec2 q = b.xy;
    float d2 = dot(q, q);
    if (d2 > 1.0)
        discard;
    float core = exp(-90.0 * d2);
    float halo = exp(-7.0 * d2) * (1.0 - d2);
    float g = b.z;
    vec3 colour = vec3(1.0, 0.96, 0.55) * core * 1.2 + vec3(0.72, 0.95, 0.28) * halo * 0.55;
    return vec4(colour * g, (0.85 * core + 0.12 * halo) * g);
}

// Kind 5: a leaf or petal from the atlas, or its soft shadow on a ledge (a.w < 0).
vec4 snowLeaf(vec4 a, vec4 b)
{
    vec4 c = texture(snowTex_f0_mipmap, b.xy);
    if (a.w < 0.0) {
        float alpha = c.a * (-a.w) * b.z;
        return vec4(vec3(0.03, 0.02, 0.01) * alpha, alpha);
    }
    return vec4(c.rgb * a.w, c.a) * b.z;
}

// Kind 0: a falling flake or chunk, a soft disc with a faint dark halo just below it that
// lets it read over white windows.
vec4 snowFlake(vec4 b)
{
    float r = max(b.w, 0.6);
    float d = length(b.xy);
    float core = (1.0 - smoothstep(1.0 - 1.0 / r, 1.0, d)) * 0.92;
    float halo = (1.0 - smoothstep(0.5, 1.5, length(b.xy - vec2(0.0, 0.5)))) * (1.0 - core) * 0.2;
    vec3 colour = vec3(0.93, 0.96, 1.0) * core + vec3(0.10, 0.13, 0.20) * halo;
    return vec4(colour, core + halo) * b.z;
}

// Kind 4: the wet trail of a running drop, drying unevenly into patches that narrow and
// vanish.
vec4 snowTrail(vec4 a, vec4 b)
{
    float hw = max(b.w, 0.3);
    float fresh = b.z;
    float along = b.x / 6.0;
    float c0 = floor(along);
    float h0 = fract(sin(c0 * 12.9898 + 4.1) * 43758.5453);
    float h1 = fract(sin((c0 + 1.0) * 12.9898 + 4.1) * 43758.5453);
    float n = mix(h0, h1, smoothstep(0.0, 1.0, along - c0));
    float wet = smoothstep(n - 0.25, n + 0.25, fresh * 1.3);
    if (wet <= 0.01)
        return vec4(0.0);
    float k = 0.45 + 0.55 * wet;   // the film's half-width as a share of the trail's
    float s = a.w / k;             // +-1 at the film's edges
    float sAbs = abs(s);
    float aa = 0.9 / (hw * k);
    float body = 1.0 - smoothstep(1.0 - aa, 1.0 + 0.4 * aa, sAbs);
    if (body <= 0.0)
        return vec4(0.0);
    float rim = smoothstep(0.35, 1.0, sAbs) * (s > 0.0 ? 1.0 : 0.7);
    float glint = 1.0 - smoothstep(0.0, max(0.35, aa), abs(s + 0.5));
    float aD = 0.025 + 0.12 * rim;
    float aB = 0.13 * glint;
    vec3 rgb = vec3(0.02, 0.035, 0.06) * aD * (1.0 - aB) + vec3(0.88, 0.92, 1.0) * aB;
    return vec4(rgb, aD + aB - aD * aB) * body * min(1.0, fresh * 2.5) * wet;
}

// Kind 3: a raindrop on the glass. With no backdrop to refract, one is suggested: a thin
// dark rim, a darker upper half, a bright crescent at the bottom, a highlight up on the left.
vec4 snowRaindrop(vec4 a, vec4 b)
{
    float r = max(b.w, 0.5);
    vec2 q = b.xy;
    // A running drop is a teardrop: heavy at the bottom, narrower on top.
    if (a.w > 1.05)
        q.x /= 1.0 + 0.42 * min(q.y, 0.0) * saturate((a.w - 1.0) * 3.0);
    float d = length(q);
    float aa = 0.9 / r;
    float body = 1.0 - smoothstep(1.0 - aa, 1.0 + 0.4 * aa, d);
    if (body <= 0.0)
        return vec4(0.0);
    float rim = smoothstep(0.6, 1.0, d);
    float upper = 1.0 - smoothstep(-0.7, 0.35, q.y);
    float crescent = smoothstep(0.15, 0.75, q.y) * smoothstep(0.3, 0.65, d) * (1.0 - smoothstep(0.8, 1.0, d));
    float spec = 1.0 - smoothstep(0.0, 0.36, length(q - vec2(-0.3, -0.4)));
    float edgeLight = smoothstep(0.65, 0.95, d) * smoothstep(-0.1, 0.8, q.y) * 0.5;
    float aD = 0.06 + 0.28 * rim + 0.12 * upper;
    float aB = saturate(0.6 * crescent + spec + edgeLight);
    vec3 rgb = vec3(0.02, 0.035, 0.06) * aD * (1.0 - aB) + vec3(0.88, 0.92, 1.0) * aB;
    float alpha = aD + aB - aD * aB;
    return vec4(rgb, alpha) * body * b.z;
}

// Kind 2: the soft shadow a cap casts on the window below it.
vec4 snowCapShadow(vec4 b)
{
    float alpha = (1.0 - b.y) * (1.0 - b.y) * 0.22 * b.z;
    return vec4(vec3(0.05, 0.08, 0.15) * alpha, alpha);
}

// Kind 1: the body of a snow cap: a crisp curved top, bluish shade towards the base.
vec4 snowCap(vec4 a, vec4 b, vec2 pt, float time)
{
    float d = a.w;
    float h = max(b.w, 0.4);
    float depth = saturate(d / (h + 1.5));
    vec3 colour = mix(vec3(0.995, 0.997, 1.0), vec3(0.78, 0.85, 0.95), smoothstep(0.1, 1.0, depth));
    colour = mix(colour, vec3(0.70, 0.78, 0.90), smoothstep(0.82, 1.0, depth) * 0.6);   // a shadowed lip
    float n = snowCellHash(floor(pt / 2.5));
    colour += step(0.988, n) * (0.5 + 0.5 * sin(time * 2.7 + n * 60.0)) * 0.35 * (1.0 - depth);
    float alpha = smoothstep(0.0, 1.1, d) * 0.97;
    return vec4(saturate(colour) * alpha, alpha);
}

vec4 snowDraw()
{
    vec4 a = snowA;
    vec4 b = snowB;
    float time = snowViewF.z;
    float kind = a.z;
    if (kind > 7.5)
        return snowSteam(a, b, snowPt, time);
    if (kind > 6.5)
        return snowBall(a, b, time);
    if (kind > 5.5)
        return snowFirefly(b);
    if (kind > 4.5)
        return snowLeaf(a, b);
    if (kind < 0.5)
        return snowFlake(b);
    if (kind > 3.5)
        return snowTrail(a, b);
    if (kind > 2.5)
        return snowRaindrop(a, b);
    if (kind > 1.5)
        return snowCapShadow(b);
    return snowCap(a, b, snowPt, time);
}

// The same looks for one family of kinds each. A software rasteriser runs every branch of
// snowDraw for every pixel; the particle renderer draws each run of vertices of one family
// with that family's function instead (GPU::snowFlakes and the others), which gives
// exactly what snowDraw gives for those kinds at a fraction of the cost.
vec4 snowDrawFlakes()
{
    return snowFlake(snowB);
}

vec4 snowDrawCaps()
{
    if (snowA.z > 1.5)
        return snowCapShadow(snowB);
    return snowCap(snowA, snowB, snowPt, snowViewF.z);
}

vec4 snowDrawLeaves()
{
    return snowLeaf(snowA, snowB);
}

vec4 snowDrawFireflies()
{
    return snowFirefly(snowB);
}
#endif

// Parts of the frost layer: rectangles drawn in one draw call, six vertices per rectangle.
// Vertex buffer 0: the rectangles (x, y, width, height in target pixels, origin top left),
// one float4 each; vertex slot 1: the target's size in pixels (x, y).
uniform samplerBuffer overlayRects_v0;
layout(std140) uniform OverlayRectTarget_v1 {
    vec4 overlayRectTarget;
};

#ifdef STAGE_VERTEX
VOut overlayRectVertex(int vertexId, int instanceId)
{
    vec4 r = texelFetch(overlayRects_v0, vertexId / 6);
    int k = vertexId - vertexId / 6 * 6;   // corners TL TR BL, TR BR BL
    vec2 corner = vec2((k == 1 || k == 3 || k == 4) ? 1.0 : 0.0, (k == 2 || k == 4 || k == 5) ? 1.0 : 0.0);
    return VOut(pixelToClip(r.xy + corner * r.zw, overlayRectTarget.xy));
}
#endif
