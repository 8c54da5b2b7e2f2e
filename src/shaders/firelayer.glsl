// The room's offscreen layers: the soft parts of the fire over the firebox at one texel
// per two drawable pixels, at most one per point (flames behind the logs, the main flame,
// smoke and the haze of light; RoomView::fireLayerSize), the
// snow or rain behind the window panes as instanced flakes added into a coverage texture,
// and the painted logs' noise, baked once per room. Reads roomU (room.glsl).

// The fire layer's targets in texels (fragment buffer 1); the lattice is texture 0.
layout(std140) uniform FireLayerSize_f1 {
    vec2 fireLayerSize;
};
uniform sampler2D fireLayerNoise_f0_linearRepeat;

#ifdef STAGE_FRAGMENT
// Three premultiplied targets: back (the flames behind the logs), front (the main flame
// alone) and smoke (smoke with alpha plus the additive haze of light). The flags leave out
// what the caller knows cannot show where it draws: the bodies of flame (outside their
// box), the haze (no flames), the smoke (none rising).
void fireLayerWith(out vec4 back, out vec4 front, out vec4 smoke, bool canBodies, bool canHaze, bool canSmoke)
{
    back = vec4(0.0);
    front = vec4(0.0);
    smoke = vec4(0.0);
    float W = roomU.firebox.z / roomU.scale;
    float H = roomU.firebox.w / roomU.scale;
    vec2 fuv = gl_FragCoord.xy / fireLayerSize;
    vec2 p = vec2((fuv.x - 0.5) * W, (1.0 - fuv.y) * H);
    bool open = roomU.openFire > 0.5;
    bool burning = roomU.lit > 0.5;

    float I = saturate(roomU.intensity + 0.25 * roomU.burst * roomU.lit);
    float pileTop = (1.0 - roomU.logTop) * H;
    vec2 dl = (p - vec2(0.0, max(0.12 * H, pileTop - 0.18 * H) + 0.12 * H)) / vec2(0.45 * W, 0.6 * H);
    float light = I * roomU.lit * roomU.fx.x * exp(-1.3 * dot(dl, dl));

    float ceilY = (1.0 - roomU.flameCeil) * H;
    float cf = 1.0 - smoothstep(ceilY - 0.14 * H, ceilY, p.y);

    vec2 fb = vec2(0.0, max(0.10 * H, pileTop - 0.16 * H));
    float fh = H * (0.16 + 0.50 * I) * (open ? 1.2 : 1.0);
    // The tallest tips fade out under the ceiling.
    if (roomU.flameCeil > 0.01)
        fh = min(fh, 1.1 * (ceilY - fb.y));
    float hw = W * (0.14 + 0.08 * I) * (open ? 1.25 : 1.0);

    bool flames = burning && I > 0.001;
    if (canBodies && flames) {
        // A big dim body behind, a little to one side and cooler, and the main body.
        vec4 b = fireBody(fireLayerNoise_f0_linearRepeat, p, fb + vec2(0.035 * W, 0.03 * H), 0.95 * hw, 0.92 * fh,
                          0.85 * roomU.time + 11.0, 7.3, 0.7) * (0.7 * cf);
        vec4 m = fireBody(fireLayerNoise_f0_linearRepeat, p, fb, 0.88 * hw, fh, roomU.time, 1.7, 1.0) * cf;
        back = m + b * (1.0 - m.a);
        front = m;
    }

    // Smoke after the fire is put out, or from a starving fire.
    float s = roomU.smoke;
    if (burning && I < 0.3)
        s = max(s, 0.3 * (1.0 - I / 0.3));
    if (canSmoke && s > 0.01) {
        float hy = (p.y - pileTop) / max(H - pileTop, 1.0);
        if (hy > -0.15) {
            // Narrow at the pile, widening upwards.
            float sx = p.x / W + 0.05 * hy * sin(4.0 * hy - 0.9 * roomU.time);
            float c = exp(-sx * sx / (0.003 + 0.03 * saturate(hy)));
            if (c > 0.002) {
                float n = fbmT(fireLayerNoise_f0_linearRepeat, vec2(0.045 * p.x, 0.03 * p.y - 0.55 * roomU.time), 4);
                float a = c * smoothstep(-0.15, 0.12, hy) * saturate(1.7 * n - 0.25) * s;
                // Over an open fire it drifts off into the sky.
                if (open)
                    a *= 1.0 - smoothstep(0.6 * H, 0.97 * H, p.y);
                vec3 colour = mix(vec3(0.50, 0.51, 0.54) * (0.35 + 0.65 * roomU.tint.rgb), vec3(0.75, 0.6, 0.45), light);
                over(smoke, colour, saturate(a) * 0.6 * cf);
            }
        }
    }

    // Haze of light around the flames: colour without alpha, so it also brightens the logs.
    if (canHaze && flames) {
        vec2 g = (p - vec2(0.0, pileTop + 0.25 * fh)) / vec2(0.40 * W, 0.85 * fh);
        smoke.rgb += vec3(1.0, 0.42, 0.10) * (0.10 + 0.12 * I) * roomU.fx.x * exp(-dot(g, g)) * cf * (open ? 0.5 : 1.0);
    }
}

void fireLayer(out vec4 back, out vec4 front, out vec4 smoke)
{
    fireLayerWith(back, front, smoke, true, true, true);
}

// The fire layer in parts (drawn over rectangles): around the flames' box only the haze and
// the smoke, inside it everything; a fire that is out gives only smoke.
void fireLayerHaze(out vec4 back, out vec4 front, out vec4 smoke)
{
    fireLayerWith(back, front, smoke, false, true, false);
}

void fireLayerHazeSmoke(out vec4 back, out vec4 front, out vec4 smoke)
{
    fireLayerWith(back, front, smoke, false, true, true);
}

void fireLayerBodies(out vec4 back, out vec4 front, out vec4 smoke)
{
    fireLayerWith(back, front, smoke, true, true, false);
}

void fireLayerBodiesSmoke(out vec4 back, out vec4 front, out vec4 smoke)
{
    fireLayerWith(back, front, smoke, true, true, true);
}

void fireLayerSmokeOnly(out vec4 back, out vec4 front, out vec4 smoke)
{
    fireLayerWith(back, front, smoke, false, false, true);
}
#endif

// One layer of snow or rain behind the window (vertex buffer 0): the covered box and the
// layer in points.
layout(std140) uniform BgSnowU_v0 {
    vec4 box;
    vec4 layer;
    vec4 layer2;
    vec2 cell0;
    float time;
    float scale;
} bgSnowU;

VARY vec2 bgSnowD;
VARY float bgSnowRad;
VARY float bgSnowW;
VARY float bgSnowKind;

#ifdef STAGE_VERTEX
// The flake or streak of one grid cell (the cell-th of the range), at the vertex-th corner
// of its quad (k from -1 to 1), or with oneTriangle a flake's vertex of the one triangle
// that holds its quad. A cell without a flake collapses to a point off the target.
VOut bgSnowCorner(int cell, int vertex, bool oneTriangle)
{
    bgSnowD = vec2(0.0);
    bgSnowRad = 0.0;
    bgSnowW = 0.0;
    bgSnowKind = 0.0;
    VOut none = VOut(vec4(-2.0, -2.0, 0.0, 1.0));

    float c = bgSnowU.layer.x;
    float v = bgSnowU.layer.y;
    float r = bgSnowU.layer.z;
    float density = bgSnowU.layer.w;
    float seed = bgSnowU.layer2.x;
    float t = bgSnowU.time;
    int nx = max(int(bgSnowU.layer2.z), 1);

    ivec2 gc = ivec2(bgSnowU.cell0) + ivec2(cell % nx, cell / nx);
    // Each layer has its own pattern; it only drifts, the same cells stay empty.
    ivec2 cc = gc + ivec2(int(floor(37.0 * seed)), int(floor(91.0 * seed)));
    uint h = hashu(uint(cc.x) * 1597334677u + uint(cc.y) * 3812015801u);
    if (float(h & 255u) > density * 255.0)
        return none;
    vec2 place = vec2(float((h >> 8) & 255u), float((h >> 16) & 255u)) * 0.6 / 255.0 + 0.2;
    float ph = float(h >> 24) / 255.0;
    vec2 k = vec2(float(vertex & 1), float((vertex >> 1) & 1)) * 2.0 - 1.0;
    // A flake is zero beyond its quad's inner circle: a triangle twice the quad's size
    // draws the same.
    if (oneTriangle)
        k = vec2(vertex == 1 ? 3.0 : -1.0, vertex == 2 ? 3.0 : -1.0);

    vec2 corner;
    if (bgSnowU.layer2.w > 0.5) {
        // A thin streak, slanting a little with the wind.
        vec2 P = (vec2(gc) + place) * c + vec2(0.1 * v * t, v * t);
        vec2 e = normalize(vec2(0.1, 1.0));
        float halfLength = 0.03 * v;
        float halfWidth = r + 0.7 / bgSnowU.scale;
        corner = P + e * k.y * halfLength + vec2(e.y, -e.x) * k.x * halfWidth;
        bgSnowD = vec2(k.x * halfWidth, k.y);
        bgSnowRad = r;
        bgSnowW = bgSnowU.layer2.y * (0.6 + 0.4 * ph);
        bgSnowKind = 1.0;
    } else {
        place.x += 0.12 * sin(t * (0.8 + ph) + 30.0 * ph);
        vec2 drift = vec2(0.16 * v * t + 5.0 * sin(0.37 * t + seed), v * t);
        vec2 P = (vec2(gc) + place) * c + drift;
        float R = r + 0.8 + 1.0 / bgSnowU.scale;
        corner = P + k * R;
        bgSnowD = k * R;
        bgSnowRad = r;
        bgSnowW = bgSnowU.layer2.y;
        bgSnowKind = 0.0;
    }
    // Row 0 of the target is the top (see shared.glsl), so y keeps its direction.
    vec2 uv = (corner - bgSnowU.box.xy) / bgSnowU.box.zw;
    return VOut(vec4(2.0 * uv.x - 1.0, 2.0 * uv.y - 1.0, 0.0, 1.0));
}

// One grid cell per instance, four vertices a strip.
VOut bgSnowVertex(int vertexId, int instanceId)
{
    return bgSnowCorner(instanceId, vertexId, false);
}

// Cells in one list of triangles: a flake's one triangle, a streak's two (the strip's, in
// its order). A software rasteriser sets up each instance of an instanced draw on its own
// but shades a list of vertices in bulk.
VOut bgSnowListVertex(int vertexId, int instanceId)
{
    const int strip[6] = int[6](0, 1, 2, 2, 1, 3);
    bool streak = bgSnowU.layer2.w > 0.5;
    int per = streak ? 6 : 3;
    int cell = vertexId / per;
    int at = vertexId - per * cell;
    return bgSnowCorner(cell, streak ? strip[at] : at, !streak);
}
#endif

// Added into the coverage: a streak soft across, fading in at its head and out at its tail;
// a flake a soft dot.
vec4 bgSnowFrag()
{
    float value;
    if (bgSnowKind > 0.5) {
        value = (1.0 - smoothstep(0.3 * bgSnowRad, bgSnowRad + 0.5, abs(bgSnowD.x))) * smoothstep(-1.0, -0.3, bgSnowD.y)
            * (1.0 - smoothstep(0.4, 1.0, bgSnowD.y)) * bgSnowW;
    } else {
        value = (1.0 - smoothstep(0.25 * bgSnowRad, bgSnowRad + 0.8, length(bgSnowD))) * bgSnowW;
    }
    return vec4(value);
}

// The log noise texture's size in texels (fragment buffer 0) and its number of bands (1).
layout(std140) uniform LogNoiseSize_f0 {
    vec2 logNoiseSize;
};
layout(std140) uniform LogNoiseRows_f1 {
    float logNoiseRows;
};

#ifdef STAGE_FRAGMENT
// One band of 160 texels per painted log: r burn field, g char pattern, b distance to the
// nearest open crack, a the char block's random value.
vec4 logNoiseBake()
{
    vec2 uv = gl_FragCoord.xy / logNoiseSize;
    float rows = max(logNoiseRows, 1.0);
    float r = floor(uv.y * rows);
    vec2 luv = vec2(uv.x, uv.y * rows - r);
    float seed = 3.7 * r + 1.3;

    // Alligator char: irregular blocks, a bit longer along the grain.
    vec2 lw = luv * vec2(11.0, 6.0) + 3.0 * seed
        + vec2((fbm(luv * vec2(5.0, 3.0) + seed, 2) - 0.5) * 1.3, (fbm(luv * vec2(3.0, 5.0) + seed + 5.2, 2) - 0.5) * 0.9);
    ivec2 cell;
    vec2 v = voronoi(lw, cell);
    // Only some of the cracks open up; a closed one counts as far away.
    float open = smoothstep(0.34, 0.58, fbm(luv * vec2(7.0, 4.0) + seed + 13.1, 2) + (hash2i(cell + ivec2(3, 1)) - 0.5) * 0.15);
    return vec4(fbm(luv * vec2(6.0, 4.0) + seed, 3), fbm(luv * vec2(9.0, 5.0) + 7.7 + seed, 3),
                saturate(v.y + 0.4 * (1.0 - open)), hash2i(cell + ivec2(5, 9)));
}
#endif
