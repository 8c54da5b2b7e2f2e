// Drawing helpers of fire: compositing, coverage, distance to a segment, colour ramps, one
// flame, one body of fire, a coal bed, a log and a stone. Points are in the caller's units
// with y up. Each helper leaves early where its shape cannot show, before any noise.

// Lays colour c with alpha a on top of a premultiplied accumulator.
void over(inout vec4 acc, vec3 c, float a)
{
    acc.rgb = c * a + acc.rgb * (1.0 - a);
    acc.a = a + acc.a * (1.0 - a);
}

// How much of a pixel of size px a shape covers, from its signed distance (negative inside).
float cov(float d, float px)
{
    return saturate(0.5 - d / px);
}

// Distance from p to the segment a-b; h is where along it the nearest point lies (0 to 1).
float sdSeg(vec2 p, vec2 a, vec2 b, out float h)
{
    vec2 pa = p - a;
    vec2 ba = b - a;
    h = saturate(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h);
}

vec3 flameRamp(float t)
{
    vec3 c1 = vec3(0.50, 0.05, 0.02);
    vec3 c2 = vec3(1.0, 0.36, 0.04);
    vec3 c3 = vec3(1.0, 0.70, 0.20);
    vec3 c4 = vec3(1.0, 0.96, 0.80);
    if (t < 0.33)
        return mix(c1, c2, t / 0.33);
    if (t < 0.66)
        return mix(c2, c3, (t - 0.33) / 0.33);
    return mix(c3, c4, saturate((t - 0.66) / 0.34));
}

// From deep red through orange to a pale core.
vec3 fireRamp(float h)
{
    vec3 c0 = vec3(0.42, 0.04, 0.01);
    vec3 c1 = vec3(0.92, 0.20, 0.03);
    vec3 c2 = vec3(1.0, 0.47, 0.07);
    vec3 c3 = vec3(1.0, 0.74, 0.26);
    vec3 c4 = vec3(1.0, 0.94, 0.76);
    if (h < 0.25)
        return mix(c0, c1, 4.0 * h);
    if (h < 0.5)
        return mix(c1, c2, 4.0 * (h - 0.25));
    if (h < 0.75)
        return mix(c2, c3, 4.0 * (h - 0.5));
    return mix(c3, c4, saturate(4.0 * (h - 0.75)));
}

// One flame rooted at base, w wide and hgt high; straight colour and alpha.
vec4 flameField(vec2 p, vec2 base, float w, float hgt, float t, float seed)
{
    vec2 q = vec2((p.x - base.x) / w, (p.y - base.y) / hgt);
    if (q.y < -0.3 || q.y > 1.25 || abs(q.x) > 1.6)
        return vec4(0.0);
    float sway = (fbm(vec2(1.4 * q.y - 1.1 * t, 0.35 * t + seed), 3) - 0.5) * 0.9 * saturate(q.y);
    float x = q.x + sway;
    float profile = exp(-x * x / 0.13);
    float vertical = pow(saturate(1.0 - q.y), 1.1) * smoothstep(-0.3, 0.02, q.y);
    float n = fbm(vec2(3.4 * x + seed, 2.0 * q.y - 2.4 * t), 4);
    float m = fbm(vec2(8.0 * x - seed, 4.5 * q.y - 3.9 * t), 3);
    float h = profile * vertical * 1.55 - (0.65 * n + 0.35 * m) * (0.34 + 1.05 * q.y);
    float tt = saturate(2.0 * h);
    if (tt <= 0.0)
        return vec4(0.0);
    return vec4(flameRamp(0.92 * tt), smoothstep(0.0, 0.22, tt) * (0.75 + 0.25 * tt));
}

// One body of fire over a pile of logs: tongues that lean, merge and tear into wisps, a hot
// core low in the middle, translucent cooler edges. Premultiplied.
vec4 fireBody(sampler2D nz, vec2 p, vec2 base, float halfW, float hgt, float t, float seed, float heatK)
{
    vec2 q = vec2((p.x - base.x) / halfW, (p.y - base.y) / hgt);
    if (q.y < -0.3 || q.y > 1.4 || abs(q.x) > 1.45)
        return vec4(0.0);
    float sway = (fbmT(nz, vec2(1.3 * q.y - 0.9 * t, 0.3 * t + seed), 3) - 0.5) * 0.55 * saturate(q.y);
    float x = q.x + sway;
    // Tongues keep their size in points however large the fire is drawn.
    float sx = max(1.0, halfW / 100.0);
    float sy = max(1.0, hgt / 200.0);
    float tong = fbmT(nz, vec2(4.2 * x * sx + seed, 0.7 * t + 0.5 * seed), 3);
    float hLocal = (0.22 + 2.1 * tong * tong) * (1.0 - 0.45 * x * x);
    float y = q.y / max(hLocal, 0.12);
    if (y > 1.3)
        return vec4(0.0);
    float across = 1.0 - smoothstep(0.45, 1.0, abs(x));
    float body = across * saturate(1.0 - y) * smoothstep(-0.3, 0.05, q.y);
    if (body < 0.004)
        return vec4(0.0);
    vec2 uvn = vec2(3.4 * x * sx + seed, 1.15 * q.y * sy - 2.1 * t);
    vec2 warp = vec2((fbmT(nz, 1.6 * uvn + 3.1, 2) - 0.5) * 0.9, 0.0);
    float n = fbmT(nz, uvn + warp, 4);
    float m = fbmT(nz, vec2(8.0 * x * sx - seed, 2.8 * q.y * sy - 3.6 * t) + warp, 3);
    float f = 1.45 * body - (0.65 * n + 0.35 * m) * (0.25 + 1.25 * y);
    if (f <= 0.0)
        return vec4(0.0);
    float heat = saturate(0.95 * f) * (1.0 - 0.5 * saturate(y)) * heatK;
    float a = smoothstep(0.0, 0.08, f) * mix(0.6, 1.0, smoothstep(0.04, 0.3, f));
    // Alpha below the colour's weight: bright fire lightens what lies behind it.
    return vec4(fireRamp(heat) * a, 0.9 * a);
}

// The coal bed under a grate, W x H, hot 0 to 1; it also lights the floor around it.
// Premultiplied.
// With detail false only the glow around the bed is made: what the bed gives wherever the
// bed itself cannot reach (more than 1.25 of its half sizes from its centre).
vec4 coalBedWith(vec2 p, float W, float H, float hot, float t, vec3 tint, bool open, sampler2D nz, bool detail)
{
    vec2 q = (p - vec2(0.0, 0.05 * H)) / vec2(0.27 * W, 0.055 * H);
    float e = length(q) + (vnoiseT(nz, 0.12 * p) - 0.5) * 0.3;
    float under = hot * 0.16 * exp(-1.2 * e * e);
    // No bed in a fireplace that has not burned; it fades with the last smoke.
    if (!detail || e > 1.1 || hot < 0.002)
        return vec4(vec3(1.0, 0.36, 0.08) * under, 0.0);
    float mound = 1.0 - smoothstep(0.7, 1.05, e);

    vec2 wp = p / vec2(8.0, 5.0) + (vec2(vnoiseT(nz, 0.11 * p), vnoiseT(nz, 0.11 * p + 7.7)) - 0.5) * 0.8;
    ivec2 cell;
    vec2 v = voronoiT(nz, wp, cell);
    float r = hashT(nz, cell + ivec2(7, 3));
    float r2 = hashT(nz, cell + ivec2(2, 19));

    float zone = vnoiseT(nz, 0.035 * p + vec2(0.05 * t, -0.03 * t) + 3.3);
    float heat = hot * smoothstep(0.25, 0.85, zone + 0.35 * (1.0 - e)) * (0.8 + 0.2 * sin(t * (0.5 + r2) + 40.0 * r2));

    float edge = 1.0 - smoothstep(0.0, 0.18, v.y);
    float lumpShade = 0.55 + 0.45 * smoothstep(0.0, 0.9, 1.0 - v.x);

    vec3 coal = mix(vec3(0.055, 0.05, 0.05), vec3(0.14, 0.13, 0.125), r2) * tint * lumpShade;
    coal = mix(coal, vec3(0.42, 0.40, 0.38) * tint * lumpShade, smoothstep(0.55, 0.95, r2) * (1.0 - 0.8 * heat) * 0.7);

    float g = heat * (1.2 * edge + smoothstep(0.35, 0.9, r * heat) * 0.6 * lumpShade);
    vec3 glow = mix(vec3(0.7, 0.09, 0.02), vec3(1.0, 0.62, 0.2), saturate(1.3 * g * g));
    vec3 colour = coal * (1.0 - 0.6 * saturate(g)) + glow * g * 1.4;

    float a = mound * (open ? saturate(2.0 * g) : saturate(3.0 * hot));
    return vec4(colour * a + vec3(1.0, 0.36, 0.08) * under, a);
}

vec4 coalBed(vec2 p, float W, float H, float hot, float t, vec3 tint, bool open, sampler2D nz)
{
    return coalBedWith(p, W, H, hot, t, tint, open, nz, true);
}

// A log seen from the side, bark from a to b, end grain showing at b.
void drawLog(inout vec4 acc, vec2 p, vec2 a, vec2 b, float r, float charA, float emb, float light, float t, float px,
             float bright)
{
    float len = length(b - a);
    vec2 dir = (b - a) / len;
    vec2 n = vec2(-dir.y, dir.x);
    if (n.y < 0.0)
        n = -n;
    float al = dot(p - a, dir);
    float ac = dot(p - a, n);

    float dBox = max(max(-al, al - len), abs(ac) - r);
    float dCap = (length(vec2(al / (0.42 * r), ac / r)) - 1.0) * 0.42 * r;
    float dEnd = (length(vec2((al - len) / (0.42 * r), ac / r)) - 1.0) * 0.42 * r;
    float c = cov(min(dBox, min(dCap, dEnd)), px);
    if (c <= 0.0)
        return;

    float across = clamp(ac / r, -1.0, 1.0);
    float top = saturate(0.5 * across + 0.5);
    float curve = sqrt(saturate(1.0 - across * across));

    float bark = 0.55 * vnoise(vec2(0.18 * al, 2.5 * across)) + 0.45 * vnoise(vec2(0.7 * al, 8.0 * across));
    vec3 colour = mix(vec3(0.20, 0.12, 0.07), vec3(0.45, 0.30, 0.17), bark) * (0.45 + 0.55 * curve + 0.25 * top);
    vec3 charColour = vec3(0.06, 0.05, 0.05) + 0.05 * bark;
    colour = mix(colour, charColour, charA);

    // Glowing cracks in the char, then the firelight.
    float cracks = ridged(vec2(0.12 * al, 1.6 * across) + 4.2, 3);
    float e = smoothstep(0.80, 0.97, cracks) * emb * (0.3 + 0.7 * charA) * (0.75 + 0.25 * sin(2.7 * t + 0.21 * al));
    colour += vec3(1.0, 0.33, 0.05) * 1.4 * e;
    colour += vec3(1.0, 0.5, 0.2) * light * (0.25 + 0.35 * top);

    // End grain.
    vec2 e2 = vec2((al - len) / (0.42 * r), ac / r);
    float ed = length(e2);
    if (ed < 1.0) {
        float rings = 0.85 + 0.15 * sin(16.0 * ed + 2.0 * vnoise(3.0 * e2));
        vec3 wood = vec3(0.80, 0.62, 0.40) * rings;
        wood = mix(wood, vec3(0.32, 0.20, 0.11), smoothstep(0.78, 0.95, ed));
        wood = mix(wood, 1.4 * charColour + vec3(1.0, 0.33, 0.05) * 0.5 * emb * (1.0 - ed), 0.9 * charA);
        wood += vec3(1.0, 0.5, 0.2) * 0.3 * light;
        colour = wood;
    }
    over(acc, colour * bright, c);
}

// A stone of the fireplace ring, centre c, radii r; snow settles on its top when cold.
void drawStone(inout vec4 acc, vec2 p, vec2 c, vec2 r, float seed, float light, float cold, float px)
{
    vec2 q = (p - c) / r;
    float wobble = (vnoise(1.7 * q + 13.0 * seed) - 0.5) * 0.3;
    float e = length(q) + wobble;
    float k = cov((e - 1.0) * min(r.x, r.y), px);
    if (k <= 0.0)
        return;
    float top = saturate(0.5 + 0.55 * q.y);
    float tex = vnoise(5.0 * q + 7.0 * seed);
    vec3 colour = mix(vec3(0.20, 0.20, 0.23), vec3(0.52, 0.52, 0.56), top) * (0.85 + 0.3 * tex);
    colour += vec3(1.0, 0.45, 0.15) * light * (0.6 - 0.3 * top);
    float snow = smoothstep(0.35, 0.75, q.y + 0.4 * (tex - 0.5)) * cold;
    colour = mix(colour, vec3(0.92, 0.95, 1.0), snow);
    over(acc, colour, k);
}
