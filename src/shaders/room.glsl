// The fireplace room: the painting with its firelight, the weather behind and on the window
// glass, the firebox with the live fire and painted logs, and the top layer (matchbox and
// what the pointer carries). Positions are drawable pixels, origin top left ("px"); points
// are px / scale. Colours are the stored values of the pictures.

// One frame of the room (RoomUniforms in room/RoomUniforms.h, member for member).
layout(std140) uniform RoomU_f0 {
    vec4 firebox;
    vec4 basket;
    vec2 sizePx;
    vec2 imgOrigin;
    vec2 imgSizePx;
    vec2 dragPos;
    vec2 matchPos;
    float scale;
    float time;
    float light;
    float intensity;
    float lit;
    float logs;
    float charAmt;
    float burst;
    float smoke;
    float topLog;
    float dragKind;
    float matchLit;
    float hover;
    float timeBlend;
    vec4 tint;
    vec4 winBox;
    vec4 sprite;
    float logCount;
    float dragAngle;
    float flameCeil;
    float hasGlassMask;
    vec4 glassRect;
    float frost;
    float paneCount;
    float logTop;
    float openFire;
    vec4 fx;
    vec4 snowBox;
    vec4 pix;
    vec4 arch;
} roomU;

// The panes in px (fragment buffer 1), the painted logs in drawing order (2) and the
// sparks (3: points from the firebox floor centre, y up, brightness). The counts in roomU
// say how many entries are real.
layout(std140) uniform RoomPanes_f1 {
    vec4 roomPanes[16];
};

struct LogLayer {
    vec4 rect;  // centre and size, px
    vec4 rot;   // cos, sin, shade, picture index
    vec4 st;    // visibility, burn-away, noise seed, noise row
};
layout(std140) uniform RoomLogs_f2 {
    LogLayer roomLogs[8];
};

layout(std140) uniform RoomSparks_f3 {
    vec4 roomSparks[18];
};

uniform sampler2D roomColdA_f0;
uniform sampler2D roomLitA_f1;
uniform sampler2D roomColdB_f2;
uniform sampler2D roomLitB_f3;
uniform sampler2D roomLog0_f4;
uniform sampler2D roomLog1_f5;
uniform sampler2D roomDragLog_f6;
uniform sampler2D roomGrate_f7;
uniform sampler2D roomGlass_f8;
uniform sampler2D roomFireBack_f9;
uniform sampler2D roomFireFront_f10;
uniform sampler2D roomFireSmoke_f11;
uniform sampler2D roomLogNoise_f12;
uniform sampler2D roomNoise_f13_linearRepeat;
uniform sampler2D roomSnowCov_f14;

// The room renderer's cheaper passes (room/RoomUniforms.h, RoomExtraU): the pane drawn by a
// pane pass and where the logs layer lies (px), fragment buffer 5; the logs layer (16).
layout(std140) uniform RoomExtra_f5 {
    vec4 roomExtraPane;
    vec4 roomExtraLogsBox;
    vec4 roomExtraLight;
    vec4 roomExtraPaneBox;
};
uniform sampler2D roomLogsLayer_f16_nearest;
// The panes' still parts (px of roomExtraPaneBox): the painting with its held light and how
// far inside a pane (17), the frost's cover (18).
uniform sampler2D roomPaneStill0_f17_nearest;
uniform sampler2D roomPaneStill1_f18_nearest;
// The opening's still parts (px of roomExtraLogsBox): the painting with its held light and
// how much the opening shows (19), the walls lit by the fire (20).
uniform sampler2D roomFireStill0_f19_nearest;
uniform sampler2D roomFireStill1_f20_nearest;

float roomLum(vec3 c)
{
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// Pixel-art rooms draw every effect on the painting's own grid: a pixel moves to the
// centre of its art pixel.
vec2 roomPixSnap(vec2 p)
{
    if (roomU.pix.x < 1.5)
        return p;
    return roomU.pix.yz + (floor((p - roomU.pix.yz) / roomU.pix.x) + 0.5) * roomU.pix.x;
}

// The pictures are stored premultiplied; the straight colour of a texel.
vec3 roomStraight(vec4 c)
{
    return c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
}

// The warm light spilling out of the opening over the painting, by spill 0…1 (with its
// flicker). The lit painting already holds the fire's light, so the spill only takes what
// headroom a colour has left: nearly the full gain on dark colours, none on white, so a
// bright daylight room keeps its painting and never clips.
vec3 roomSpill(vec3 room, float spill)
{
    vec3 gain = room * (spill * vec3(0.55, 0.30, 0.10)) + vec3(0.06, 0.025, 0.005) * spill;
    return room + gain * (1.0 - saturate(room));
}

// The painting with firelight at px; cold is the cold painting there. The flags say which
// parts may show at all: callers that know a part is off (no cross-fade running, no light,
// no highlight) pass false and the compiler leaves that code out, which a software
// rasteriser, running every branch for every pixel, feels. With held the light comes as
// the room renderer holds it (roomExtraLight) rather than from the frame's flicker.
// The painting at px with light L and the spill's flicker f on it, from the cold and the lit
// painting there.
vec3 roomLitAt(vec2 px, vec3 cold, vec3 litC, float L, float f)
{
    vec3 room = mix(cold, litC, L);
    // Warm light spilling out of the opening.
    vec2 c = vec2(roomU.firebox.x + 0.5 * roomU.firebox.z, roomU.firebox.y + 0.8 * roomU.firebox.w);
    vec2 d = (px - c) / (roomU.firebox.z * vec2(1.9, 1.5));
    float spill = exp(-dot(d, d)) * L;
    return roomSpill(room, spill * f);
}

// The cold and the lit painting at px; exact: the painting lies pixel on pixel on the
// drawable, so a filtered read at a pixel's centre is that one texel.
vec3 roomPaintingAt(sampler2D painting, vec2 px, bool exact)
{
    vec2 uv = (px - roomU.imgOrigin) / roomU.imgSizePx;
    return exact ? texelFetch(painting, ivec2(px - roomU.imgOrigin), 0).rgb : textureLod(painting, uv, 0.0).rgb;
}

vec3 roomBaseExact(vec2 px, out vec3 cold, bool canLight, bool canHover, bool held, bool exact)
{
    float L = held ? roomExtraLight.x : saturate(roomU.light * roomU.fx.x);
    cold = roomPaintingAt(roomColdA_f0, px, exact);
    vec3 room = cold;
    if (canLight && L > 0.0)
        room = roomLitAt(px, cold, roomPaintingAt(roomLitA_f1, px, exact), L, held ? roomExtraLight.y : roomU.fx.y);
    return room;
}

vec3 roomBaseWith(vec2 px, out vec3 cold, bool canFade, bool canLight, bool canHover, bool held)
{
    vec2 uv = (px - roomU.imgOrigin) / roomU.imgSizePx;
    float L = held ? roomExtraLight.x : saturate(roomU.light * roomU.fx.x);
    cold = textureLod(roomColdA_f0, uv, 0.0).rgb;
    if (canFade && roomU.timeBlend > 0.0)
        cold = mix(cold, textureLod(roomColdB_f2, uv, 0.0).rgb, roomU.timeBlend);
    vec3 room = cold;
    // The lit painting shows as far as the fire lights the room.
    if (canLight && L > 0.0) {
        vec3 litC = textureLod(roomLitA_f1, uv, 0.0).rgb;
        if (canFade && roomU.timeBlend > 0.0)
            litC = mix(litC, textureLod(roomLitB_f3, uv, 0.0).rgb, roomU.timeBlend);
        room = roomLitAt(px, cold, litC, L, held ? roomExtraLight.y : roomU.fx.y);
    }
    if (canHover && abs(roomU.hover - 1.0) < 0.5) {
        vec2 lo = roomU.basket.xy - px;
        vec2 hi = px - (roomU.basket.xy + roomU.basket.zw);
        vec2 out2 = max(lo, hi);
        float b = max(out2.x, out2.y);
        room *= 1.0 + 0.12 * (1.0 - smoothstep(0.0, 12.0 * roomU.scale, b));
    }
    return room;
}

vec3 roomBase(vec2 px, out vec3 cold)
{
    return roomBaseWith(px, cold, true, true, true, false);
}

// Which pane px lies in: the soft inside amount (0 outside every pane), the distance to
// the pane's nearest edge and the distances to its nearest corner, in points. The first
// listed pane that holds the pixel decides.
float roomPaneIn(vec2 px, float m, vec2 d2, out float edgeD, out vec2 cornerQ)
{
    edgeD = 0.0;
    cornerQ = vec2(0.0);
    if (m <= 0.0)
        return 0.0;
    edgeD = m / roomU.scale;
    cornerQ = d2 / roomU.scale;
    float inPane = saturate(m / (0.8 * roomU.scale));
    // Frames, sills and branches in front of the glass stay clear. (One read, after the
    // search: a software rasteriser runs a loop's body for every pane.)
    if (roomU.hasGlassMask > 0.5)
        inPane *= textureLod(roomGlass_f8, (px - roomU.glassRect.xy) / roomU.glassRect.zw, 0.0).r;
    return inPane;
}

float roomPaneAt(vec2 px, out float edgeD, out vec2 cornerQ)
{
    float m = 0.0;
    vec2 d2 = vec2(0.0);
    int n = int(roomU.paneCount + 0.5);
    for (int i = 0; i < 16; ++i) {
        if (i >= n)
            break;
        vec4 r = roomPanes[i];
        vec2 d = min(px - r.xy, r.xy + r.zw - px);
        float mi = min(d.x, d.y);
        if (m <= 0.0 && mi > 0.0) {
            m = mi;
            d2 = d;
        }
    }
    return roomPaneIn(px, m, d2, edgeD, cornerQ);
}

// The same for a pixel known to be drawn for one pane (r, px) that no earlier pane overlaps.
float roomPaneKnown(vec2 px, vec4 r, out float edgeD, out vec2 cornerQ)
{
    vec2 d = min(px - r.xy, r.xy + r.zw - px);
    float mi = min(d.x, d.y);
    return roomPaneIn(px, mi > 0.0 ? mi : 0.0, d, edgeD, cornerQ);
}

float roomCoverage(vec2 px)
{
    return saturate(textureLod(roomSnowCov_f14, (px - roomU.snowBox.xy) / roomU.snowBox.zw, 0.0).r);
}

// The frost's crystal lines from two gradient-noise values. gnoise can reach past 1 in
// magnitude: the bases are clamped so that no negative number is raised to a power,
// which gives NaN.
float roomFrostLines(float g1, float g2)
{
    return pow(max(1.0 - abs(g1), 0.0), 9.0) + 0.6 * pow(max(1.0 - abs(g2), 0.0), 12.0);
}

// Snow falling behind the panes, and frost growing in from their edges as the room cools.
// In two parts: what stays while the snow falls (how far px lies inside a pane, how much
// frost covers it) and the picture made with the snow's coverage s. With useKnown the
// pixel belongs to that pane (px) and no pane search runs; canFrost false leaves the frost
// out.
void roomPaneStill(vec2 px, bool withFrost, bool useKnown, vec4 knownPane, bool canFrost, out float inPane,
                   out float frostA)
{
    inPane = 0.0;
    frostA = 0.0;
    if (roomU.paneCount <= 0.5)
        return;
    vec4 wb = roomU.winBox;
    if (px.x < wb.x || px.y < wb.y || px.x > wb.x + wb.z || px.y > wb.y + wb.w)
        return;
    float edgeD;
    vec2 cornerQ;
    inPane = useKnown ? roomPaneKnown(px, knownPane, edgeD, cornerQ) : roomPaneAt(px, edgeD, cornerQ);
    if (inPane <= 0.0) {
        inPane = 0.0;
        return;
    }
    vec2 P = px / roomU.scale;
    if (canFrost && withFrost && roomU.frost > 0.01) {
        float n = fbmT(roomNoise_f13_linearRepeat, P * 0.07 + 2.3, 3);
        float corner = 0.8 * length(max(vec2(0.0), 26.0 - cornerQ));
        float reach = roomU.frost * 18.0 * (0.55 + 0.9 * n) + corner * min(roomU.frost, 1.0);
        float fr = 1.0 - smoothstep(0.35 * reach, reach, edgeD);
        if (fr > 0.0) {
            float lines = roomFrostLines(gnoise(P * vec2(0.11, 0.45) + 3.0 * n), gnoise(P * 0.32 + 7.0));
            frostA = fr * saturate(0.38 + 0.5 * lines + 0.25 * saturate(roomU.frost - 1.0)) * inPane;
        }
    }
}

vec3 roomPaneCompose(vec3 room, float inPane, float s, float frostA)
{
    float lm = roomLum(room);
    // Flakes only ever lighten.
    vec3 flake = vec3(0.93, 0.95, 1.0) * (0.42 + 0.58 * saturate(1.6 * lm + 0.2));
    vec3 seen = mix(room, max(room, flake), s * inPane);
    vec3 ice = vec3(0.86, 0.91, 0.98) * (0.45 + 0.55 * saturate(1.5 * lm + 0.15));
    return mix(seen, ice, frostA);
}

vec3 roomWindowWith(vec2 px, vec3 room, bool withFrost, bool useKnown, vec4 knownPane, bool canFrost)
{
    float inPane;
    float frostA;
    roomPaneStill(px, withFrost, useKnown, knownPane, canFrost, inPane, frostA);
    if (inPane <= 0.0)
        return room;
    return roomPaneCompose(room, inPane, roomCoverage(px), frostA);
}

vec3 roomWindow(vec2 px, vec3 room, bool withFrost)
{
    return roomWindowWith(px, room, withFrost, false, vec4(0.0), true);
}

// One drop: its coverage at offset q (points) and lens normal; the best coverage wins.
void roomDropAt(vec2 q, float r, float aa, inout float best, inout vec2 normal, inout float radius)
{
    float c = 1.0 - smoothstep(r - aa, r + 0.5 * aa, length(q));
    if (c > best) {
        best = c;
        normal = q / max(r, 0.001);
        radius = r;
    }
}

// Raindrops on a pane at P (points): droplets that land, sit and dry on two grids, and
// drops that run down in columns leaving a wiped trail. Gives the drop coverage.
float roomGlassDrops(vec2 P, float t, float aa, out vec2 normal, out float radius, out float trail)
{
    float best = 0.0;
    normal = vec2(0.0);
    radius = 1.0;
    trail = 0.0;
    for (int g = 0; g < 2; ++g) {
        float C = g == 0 ? 11.0 : 6.0;
        vec2 shift = g == 0 ? vec2(0.0) : vec2(0.37, 0.61);
        vec2 cell = floor(P / C + shift);
        ivec2 id = ivec2(cell) + (g == 0 ? ivec2(0) : ivec2(101, 57));
        float h1 = hashT(roomNoise_f13_linearRepeat, id);
        float h2 = hashT(roomNoise_f13_linearRepeat, id + ivec2(17, 5));
        float h3 = hashT(roomNoise_f13_linearRepeat, id + ivec2(3, 29));
        if (h2 < 0.3)
            continue;
        float ph = fract(t * (0.035 + 0.05 * h3) + 7.0 * h1);
        float life = smoothstep(0.0, 0.02, ph) * (1.0 - smoothstep(0.7, 1.0, ph));
        if (life < 0.001)
            continue;
        float r = C * (g == 0 ? 0.09 + 0.17 * h3 : 0.07 + 0.08 * h3) * (0.55 + 0.45 * life);
        vec2 centre = (cell + 0.3 + 0.4 * vec2(h1, fract(7.31 * h2)) - shift) * C;
        roomDropAt(P - centre, r, aa, best, normal, radius);
    }

    float cx = floor(P.x / 38.0);
    int icx = int(cx);
    float h = hashT(roomNoise_f13_linearRepeat, ivec2(icx, 77));
    float h2 = hashT(roomNoise_f13_linearRepeat, ivec2(icx, 91));
    float h3 = hashT(roomNoise_f13_linearRepeat, ivec2(icx, 133));
    if (h3 < 0.6) {
        // It pauses, then slides 34 points, again and again.
        float tt = t * (0.25 + 0.45 * h) + 20.0 * h2;
        float y = (floor(tt) + smoothstep(0.45, 1.0, fract(tt))) * 34.0 + 560.0 * h;
        float dy = P.y - y;
        dy -= 560.0 * floor(dy / 560.0 + 0.5);
        float yy = P.y - dy;
        float rD = 2.4 + 2.0 * h2;
        float xBase = (cx + 0.3 + 0.4 * h) * 38.0;
        float x = xBase + 3.0 * sin(0.06 * yy + 6.0 * h);
        roomDropAt(vec2(P.x - x, (P.y - yy) / 1.18), rD, aa, best, normal, radius);
        if (dy > -90.0 && dy < 0.0) {
            float xt = xBase + 3.0 * sin(0.06 * P.y + 6.0 * h);
            float fade = 1.0 - (-dy) / 90.0;
            trail = (1.0 - smoothstep(0.35 * rD, 0.75 * rD, abs(P.x - xt))) * fade;
            // Tiny droplets left behind every 6 points.
            float k = floor(P.y / 6.0);
            float hd = hashT(roomNoise_f13_linearRepeat, ivec2(7 * icx + 3, int(k)));
            if (hd > 0.35) {
                vec2 c = vec2(xt + (hd - 0.6) * rD * 0.7, (k + 0.5) * 6.0);
                roomDropAt(P - c, (0.5 + 0.7 * hd) * (0.4 + 0.6 * fade), aa, best, normal, radius);
            }
        }
    }
    return best;
}

// What the fire's light and heat are at a point of the opening: p in points from the
// floor's centre, y up.
struct RoomFireLight {
    float W;
    float H;
    vec2 p;
    bool open;
    bool burning;
    float I;
    float pileTop;
    float light;
    float emb;
};

RoomFireLight roomFireLight(vec2 px)
{
    vec4 fb = roomU.firebox;
    float sc = roomU.scale;
    RoomFireLight f;
    f.W = fb.z / sc;
    f.H = fb.w / sc;
    f.p = vec2((px.x - (fb.x + 0.5 * fb.z)) / sc, (fb.y + fb.w - px.y) / sc);
    f.open = roomU.openFire > 0.5;
    f.burning = roomU.lit > 0.5;
    f.I = saturate(roomU.intensity + 0.25 * roomU.burst * roomU.lit);
    float lightAmt = f.I * roomU.lit * roomU.fx.x;
    f.pileTop = (1.0 - roomU.logTop) * f.H;
    vec2 fc = vec2(0.0, max(0.12 * f.H, f.pileTop - 0.18 * f.H));
    vec2 dl = (f.p - fc - vec2(0.0, 0.12 * f.H)) / vec2(0.45 * f.W, 0.6 * f.H);
    f.light = lightAmt * exp(-1.3 * dot(dl, dl));
    f.emb = f.burning ? 0.35 + 0.65 * f.I : 0.0;
    return f;
}

// The painted logs at px, charring and burning away, laid over acc in drawing order.
void roomLogsOver(inout vec4 acc, vec2 px, RoomFireLight fl)
{
    vec2 fuv = (px - roomU.firebox.xy) / roomU.firebox.zw;
    vec2 p = fl.p;
    bool open = fl.open;
    float light = fl.light;
    float emb = fl.emb;
    float pileTop = fl.pileTop;
    // Tested at the end of each turn: a software rasteriser runs a loop's body once more
    // for a test at its top that every pixel fails (its branches are masks, not jumps).
    int nLogs = min(int(roomU.logCount + 0.5), 8);
    if (nLogs <= 0)
        return;
    int i = 0;
    do {
        vec4 rect = roomLogs[i].rect;
        vec4 rot = roomLogs[i].rot;
        vec4 st = roomLogs[i].st;
        if (st.x <= 0.001)
            continue;
        vec2 d = px - rect.xy;
        vec2 lp = vec2(d.x * rot.x + d.y * rot.y, -d.x * rot.y + d.y * rot.x);
        vec2 luv = lp / rect.zw + 0.5;
        if (luv.x < 0.0 || luv.y < 0.0 || luv.x > 1.0 || luv.y > 1.0)
            continue;
        vec4 c = rot.w < 0.5 ? textureLod(roomLog0_f4, luv, 0.0) : textureLod(roomLog1_f5, luv, 0.0);
        float a = c.a * st.x;
        if (a <= 0.002)
            continue;
        // This log's own band of the baked noise: r burn field, g char pattern, b distance
        // to an open crack, a the char block's random value.
        vec4 n = textureLod(roomLogNoise_f12, vec2(luv.x, (clamp(luv.y, 0.004, 0.996) + st.w) / roomU.fx.w), 0.0);
        float edge = 0.0;
        if (st.y > 0.0) {
            float th = 1.1 * st.y - 0.05;
            a *= smoothstep(th - 0.02, th + 0.02, n.r);
            edge = (1.0 - smoothstep(0.0, 0.06, abs(n.r - th))) * c.a * st.x;
            if (a <= 0.002 && edge <= 0.002)
                continue;
        }
        float fy = open ? 0.45 + 0.45 * (1.0 - saturate(p.y / max(pileTop, 1.0))) : fuv.y;
        vec3 lc = roomStraight(c) * rot.z * roomU.tint.rgb
            * (1.0 + light * vec3(0.95, 0.55, 0.25) * (0.8 + 0.5 * smoothstep(0.3, 0.6, 1.0 - fy)));

        float charM = saturate((1.35 * roomU.charAmt - 0.85 * n.g + 0.9 * (fy - 0.55)) * 2.2);
        float crack = 1.0 - smoothstep(0.015, 0.06, n.b);
        float crackSoft = 1.0 - smoothstep(0.0, 0.14, n.b);
        float cr = n.a;
        float hotSide = saturate(smoothstep(0.35, 0.95, luv.y) * smoothstep(0.4, 0.8, fy) + 0.7 * light);

        // Charcoal with the bark still showing through; each block slightly domed.
        vec3 coal = lc * (0.21 + 0.05 * cr) + vec3(0.018, 0.016, 0.015);
        coal = coal * (1.0 - 0.75 * crack) * (1.0 + 0.25 * smoothstep(0.05, 0.25, n.b) * (1.0 - smoothstep(0.25, 0.5, n.b)));
        float ash = smoothstep(0.55, 1.0, roomU.charAmt) * smoothstep(0.5, 0.8, n.g + 0.35 * (n.r - 0.5))
            * smoothstep(0.03, 0.12, n.b) * (1.0 - 0.8 * emb * hotSide);
        coal = mix(coal, vec3(0.36, 0.35, 0.34) * (0.4 + 0.6 * roomU.tint.rgb), 0.45 * ash);
        coal = mix(coal, vec3(0.42, 0.41, 0.40) * (0.35 + 0.65 * roomU.tint.rgb), 0.55 * crackSoft * (1.0 - emb));
        lc = mix(lc, coal, charM);

        // Glowing seams, each block pulsing at its own pace.
        float pulse = 0.6 + 0.4 * sin(roomU.time * (0.8 + 1.4 * cr) + 37.0 * cr);
        float patchy = smoothstep(0.45, 0.8, 0.55 * n.g + 0.35 * cr + 0.45 * hotSide);
        float seam = (0.75 * crack + 0.35 * crackSoft) * charM * emb * hotSide * patchy * pulse;
        lc += vec3(0.95, 0.22, 0.03) * 1.5 * seam + vec3(1.0, 0.6, 0.2) * 1.1 * crack * seam * seam;
        lc += vec3(0.9, 0.2, 0.03) * charM * emb * hotSide * smoothstep(0.6, 0.95, cr) * patchy * 0.18 * pulse;
        lc += vec3(1.0, 0.32, 0.06) * emb * charM * smoothstep(0.72, 1.0, luv.y) * smoothstep(0.5, 0.85, fy) * 0.4
            * (0.75 + 0.25 * pulse);

        over(acc, lc, a);
        if (edge > 0.002)
            over(acc, vec3(1.0, 0.42, 0.10) * (0.5 + 1.5 * roomU.lit) + vec3(0.15, 0.13, 0.12) * (1.0 - roomU.lit),
                 saturate(1.4 * edge));
    } while (++i < nLogs);
}

// How much of px the opening shows: soft over 3 points; an arch gives its upper corners
// back to the painting.
float roomFireInBox(vec2 px)
{
    vec4 fb = roomU.firebox;
    float sc = roomU.scale;
    vec2 fuv = (px - fb.xy) / fb.zw;
    vec2 e0 = px - fb.xy;
    vec2 e1 = fb.xy + fb.zw - px;
    float inBox = saturate(min(min(e0.x, e1.x), min(e0.y, e1.y)) / (3.0 * sc));
    if (roomU.arch.x > 0.0) {
        float yTop = roomU.arch.x * pow(abs(2.0 * fuv.x - 1.0), roomU.arch.y);
        inBox = min(inBox, saturate((fuv.y - yTop) * fb.w / (2.0 * sc)));
    }
    return inBox;
}

// The walls of the firebox lit by the fire; an open fire burns right on the painting.
vec3 roomFireInside(vec3 room, vec3 cold, RoomFireLight fl)
{
    float light = fl.light;
    return fl.open ? room : cold * (0.85 + 2.2 * light * vec3(1.0, 0.62, 0.35)) + vec3(1.0, 0.4, 0.1) * 0.1 * light;
}

// Inside the opening over its walls: the coal bed, the flames behind the wood, the painted
// logs (drawn here, or from the logs layer read at the fragment `frag`), the front flames,
// the grate, the sparks and the smoke; then the opening's edge over the room.
vec3 roomFireTail(vec2 px, vec2 frag, vec3 room, vec3 inside, float inBox, RoomFireLight fl, bool logsHere,
                  bool logsLayer, bool canSparks, bool coalDetail)
{
    vec4 fb = roomU.firebox;
    vec2 fuv = (px - fb.xy) / fb.zw;
    float W = fl.W;
    float H = fl.H;
    vec2 p = fl.p;
    bool open = fl.open;
    bool burning = fl.burning;
    float I = fl.I;
    float pileTop = fl.pileTop;

    float hot = burning ? 0.3 + 0.7 * I : 0.15 * roomU.smoke;
    vec4 bed = coalBedWith(p, W, H, hot, roomU.time, roomU.tint.rgb, open, roomNoise_f13_linearRepeat, coalDetail);

    vec4 back = textureLod(roomFireBack_f9, fuv, 0.0);
    vec4 acc = back + bed * (1.0 - back.a);

    float ceilY = (1.0 - roomU.flameCeil) * H;
    float cf = 1.0 - smoothstep(ceilY - 0.14 * H, ceilY, p.y);

    if (logsHere)
        roomLogsOver(acc, px, fl);
    if (logsLayer) {
        vec4 logs = texelFetch(roomLogsLayer_f16_nearest, ivec2(frag - roomExtraLogsBox.xy), 0);
        acc = logs + acc * (1.0 - logs.a);
    }

    // Only the flames above the pile top show in front of the wood, at 45 %.
    vec4 f = textureLod(roomFireFront_f10, fuv, 0.0);
    float k = 0.45 * smoothstep(pileTop - 0.08 * H, pileTop + 0.02 * H, p.y);
    acc = f * k + acc * (1.0 - f.a * k);

    // The grate (and anything hanging into the opening) stays in front of wood and fire.
    float g = textureLod(roomGrate_f7, fuv, 0.0).a;
    if (g > 0.002)
        over(acc, inside, g);

    if (canSparks) {
        int nSparks = int(roomU.fx.z + 0.5);
        for (int i = 0; i < 18; ++i) {
            if (i >= nSparks)
                break;
            vec4 s = roomSparks[i];
            float b = saturate(1.0 - length(p - s.xy) / 1.8);
            if (b <= 0.0)
                continue;
            b = b * s.z * cf * (1.0 - g);
            b = b * b * (3.0 - 2.0 * b);
            acc.rgb += vec3(1.0, 0.66, 0.3) * 1.5 * b;
            acc.a = max(acc.a, 0.95 * b);
        }
    }

    vec4 m = textureLod(roomFireSmoke_f11, fuv, 0.0) * (1.0 - g);
    acc = m + acc * (1.0 - m.a);

    // In a fireplace the walls darken towards the top of the opening.
    if (!open)
        inside *= 0.75 + 0.25 * (1.0 - smoothstep(0.6 * H, H, p.y));

    vec3 fire = acc.rgb + inside * (1.0 - acc.a);
    return mix(room, fire, inBox);
}

// Inside the fire opening: the empty firebox lit by the fire, the coal bed, the flames
// behind the wood, the painted logs charring and burning away, the front flames, the grate,
// sparks and smoke. room is the painting with firelight at px, cold the cold painting.
// The flags leave parts out where the caller knows they cannot show: the logs drawn here
// or taken from the logs layer (logsLayer, read at the fragment `frag`), the sparks, the
// coal bed itself (its glow stays).
vec3 roomFireboxWith(vec2 px, vec3 room, vec3 cold, bool logsHere, bool logsLayer, vec2 frag, bool canSparks,
                     bool coalDetail)
{
    float inBox = roomFireInBox(px);
    if (inBox <= 0.0)
        return room;
    RoomFireLight fl = roomFireLight(px);
    vec3 inside = roomFireInside(room, cold, fl);
    return roomFireTail(px, frag, room, inside, inBox, fl, logsHere, logsLayer, canSparks, coalDetail);
}

vec3 roomFirebox(vec2 px, vec3 room, vec3 cold)
{
    return roomFireboxWith(px, room, cold, true, false, px, true, true);
}

// The matchbox at c (points, y up), w = one pixel in points.
void roomDrawMatchbox(inout vec4 acc, vec2 p, vec2 c, float w, float light, bool hovered)
{
    vec2 d = abs(p - c) - vec2(17.0, 9.0);
    float sd = length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - 1.5;
    float k = cov(sd, w);
    if (k <= 0.0)
        return;
    float t = smoothstep(c.y + 3.5, c.y + 5.5, p.y);
    vec3 colour = mix(vec3(0.70, 0.13, 0.10), vec3(0.85, 0.22, 0.16), t);
    vec2 ld = abs(p - (c + vec2(0.0, -2.0))) - vec2(9.5, 3.6);
    colour = mix(colour, vec3(0.95, 0.88, 0.70), cov(max(ld.x, ld.y), w) * (1.0 - t));
    float s = 1.0 - smoothstep(c.y - 7.0, c.y - 6.0, p.y);
    colour = mix(colour, vec3(0.25, 0.16, 0.12) * (0.8 + 0.4 * vnoise(2.0 * p)), s);
    colour *= 0.75 + 0.5 * light;
    if (hovered)
        colour *= 1.2;
    over(acc, colour, k);
}

// The matchbox and whatever the pointer carries, premultiplied, over the room.
vec4 roomTop(vec2 px)
{
    float sc = roomU.scale;
    float w = 1.0 / sc;
    float L = saturate(roomU.light * roomU.fx.x);
    vec2 P = vec2(px.x, roomU.sizePx.y - px.y) / sc;
    vec4 top = vec4(0.0);

    vec2 mb = vec2(roomU.matchPos.x, roomU.sizePx.y - roomU.matchPos.y) / sc;
    roomDrawMatchbox(top, P, mb, w, 0.4 + 0.6 * L, abs(roomU.hover - 2.0) < 0.5);

    vec2 dp = vec2(roomU.dragPos.x, roomU.sizePx.y - roomU.dragPos.y) / sc;
    if (abs(roomU.dragKind - 1.0) < 0.5) {
        if (roomU.sprite.x > 0.0) {
            vec2 s = roomU.sprite.zw * roomU.firebox.zw;
            float ca = cos(roomU.dragAngle);
            float sa = sin(roomU.dragAngle);
            vec2 d0 = px - roomU.dragPos;
            vec2 d1 = d0 - vec2(0.0, 14.0 * sc);
            vec2 uv0 = vec2(d0.x * ca + d0.y * sa, -d0.x * sa + d0.y * ca) / s + 0.5;
            vec2 uv1 = vec2(d1.x * ca + d1.y * sa, -d1.x * sa + d1.y * ca) / s + 0.5;
            // Its shadow 14 points lower, then the log.
            if (all(greaterThanEqual(uv1, vec2(0.0))) && all(lessThanEqual(uv1, vec2(1.0))))
                over(top, vec3(0.0), 0.35 * textureLod(roomDragLog_f6, uv1, 0.0).a);
            if (all(greaterThanEqual(uv0, vec2(0.0))) && all(lessThanEqual(uv0, vec2(1.0)))) {
                vec4 c = textureLod(roomDragLog_f6, uv0, 0.0);
                vec3 colour = roomStraight(c) * (0.55 + 0.45 * saturate(1.2 * roomU.tint.rgb)) * (1.0 + L * vec3(0.5, 0.3, 0.1));
                over(top, colour, c.a);
            }
        } else {
            drawLog(top, P, dp + vec2(-42.0, -8.0), dp + vec2(42.0, 8.0), 13.0, 0.0, 0.0, 0.3 * L, roomU.time, w, 1.0);
        }
    }
    if (abs(roomU.dragKind - 2.0) < 0.5) {
        vec2 head = dp + vec2(2.0, 4.0);
        vec2 tail = dp + vec2(-12.0, -26.0);
        float h;
        over(top, vec3(0.85, 0.72, 0.50), cov(sdSeg(P, tail, head, h) - 1.3, w));
        bool struck = roomU.matchLit > 0.5;
        over(top, struck ? vec3(0.22, 0.10, 0.07) : vec3(0.75, 0.10, 0.08),
             cov(2.6 * (length((P - head) / vec2(2.6, 3.4)) - 1.0), w));
        if (struck) {
            vec4 flame = flameField(P, head + vec2(0.0, -1.0), 4.5, 16.0, 1.4 * roomU.time, 2.0);
            over(top, flame.rgb, flame.a);
            vec2 q = (P - head) / 26.0;
            top.rgb += vec3(1.0, 0.55, 0.2) * 0.4 * exp(-2.0 * dot(q, q));
        }
    }
    return top;
}

#ifdef STAGE_FRAGMENT
vec4 roomBaseDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    return vec4(roomBase(px, cold), 1.0);
}

vec4 roomWindowDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    return vec4(roomWindow(px, roomBase(px, cold), true), 1.0);
}

// Open-fire rooms: the whole scene counts as window, without frost.
vec4 roomWindowOpenDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    return vec4(roomWindow(px, roomBase(px, cold), false), 1.0);
}

// The condensation on a rainy pane at P (points) before running drops wipe it, from the
// distances roomPaneAt gives.
float roomRainFog(vec2 P, float edgeD, vec2 cornerQ)
{
    if (roomU.frost <= 0.01)
        return 0.0;
    float n = fbmT(roomNoise_f13_linearRepeat, P * 0.05 + 4.1, 3);
    float corner = 0.8 * length(max(vec2(0.0), 30.0 - cornerQ));
    float reach = roomU.frost * 26.0 * (0.6 + 0.8 * n) + corner * min(roomU.frost, 1.0);
    return (1.0 - smoothstep(0.15 * reach, reach, edgeD)) * (0.45 + 0.25 * n + 0.2 * saturate(roomU.frost - 1.0));
}

// A rainy pane at px over the room there, inPane inside it, with the condensation `fog`
// (roomRainFog): rain behind the glass, the condensation, drops that land, run down and act
// as tiny lenses. With held the lenses see the room in the light the renderer holds.
vec3 roomRainCompose(vec2 px, vec3 room, float inPane, float fog, bool held)
{
    vec2 P = px / roomU.scale;
    float lm = roomLum(room);

    float s = roomCoverage(px);
    vec3 streak = vec3(0.80, 0.84, 0.90) * (0.35 + 0.65 * saturate(1.6 * lm + 0.25));
    room = mix(room, max(room, streak), s * 0.75 * inPane);

    vec2 normal;
    float radius;
    float trail;
    float drop = roomGlassDrops(P, roomU.time, 0.8 / roomU.scale, normal, radius, trail);

    if (roomU.frost > 0.01) {
        // A running drop wipes the glass clear behind it.
        fog *= 1.0 - 0.85 * trail;
        vec3 fogColour = mix(vec3(lm), vec3(0.70, 0.74, 0.79), 0.55) * (0.6 + 0.4 * saturate(2.0 * lm + 0.3)) + 0.06;
        room = mix(room, fogColour, fog * inPane);
    }

    // A drop is a tiny lens showing the scene from a little way off, upside down.
    if (drop > 0.001) {
        vec3 c2;
        vec2 q = px - normal * radius * 1.7 * roomU.scale;
        vec3 seen = held ? roomBaseWith(q, c2, false, true, false, true) : roomBase(q, c2);
        seen = seen * (1.0 - 0.5 * smoothstep(0.55, 1.0, length(normal))) + 0.03;
        float spec = 1.0 - smoothstep(0.0, 0.3, length(normal - vec2(-0.35, -0.42)));
        seen += vec3(0.9, 0.93, 1.0) * spec * 0.45 * (0.5 + 0.5 * saturate(2.0 * lm + 0.2));
        room = mix(room, seen, drop * inPane);
    }
    return room;
}

// A rainy window: rain behind the glass, condensation on it, drops that land, run down
// and act as tiny lenses.
vec4 roomWindowRainDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    vec3 room = roomBase(px, cold);
    if (roomU.paneCount <= 0.5)
        return vec4(room, 1.0);
    float edgeD;
    vec2 cornerQ;
    float inPane = roomPaneAt(px, edgeD, cornerQ);
    if (inPane <= 0.0)
        return vec4(room, 1.0);
    return vec4(roomRainCompose(px, room, inPane, roomRainFog(px / roomU.scale, edgeD, cornerQ), false), 1.0);
}

vec4 roomFireDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    vec3 room = roomBase(px, cold);
    return vec4(roomFirebox(px, room, cold), 1.0);
}

// Snow falls over the whole open scene, around and behind the fire too.
vec4 roomFireOpenDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    vec3 room = roomWindow(px, roomBase(px, cold), false);
    return vec4(roomFirebox(px, room, cold), 1.0);
}

vec4 roomTopDraw()
{
    return roomTop(roomPixSnap(gl_FragCoord.xy));
}

// --- Cheaper passes for a frame kept between frames -------------------------------------
// Each is one of the passes above with the parts left out that the renderer knows cannot
// show in the rectangle it draws (see RoomView's frame); what they do draw is computed
// exactly as above.

// The painting without a cross-fade: with the fire's light (which also gives the cold
// painting when there is none) or known dark; no basket highlight.
vec4 roomBaseLitDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    return vec4(roomBaseWith(px, cold, false, true, false, true), 1.0);
}

// The same where the painting lies pixel on pixel on the drawable.
vec4 roomBaseLitExactDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    return vec4(roomBaseExact(px, cold, true, false, true, true), 1.0);
}

// The painting's light as terms (rgba16Float four times, of the drawable), for a room
// without a cross-fade or the highlight. For every light L and spill flicker f the painting
// at a pixel is, per channel, C + L·D + f·L·(a + b·L + c·L²): the spill takes a share of
// the colour's headroom that is quadratic in the lit colour, which is linear in L. The terms
// are read off the painting as drawn at five lights, so the frame can be given any light
// by a multiply-add per pixel. t0 = (C, a.r), t1 = (D, a.g), t2 = (b, a.b), t3 = (c, 0).
// Drawn in bands: roomExtraPaneBox is where the band lies in the drawable.
void roomLightTerms(bool exact, out vec4 t0, out vec4 t1, out vec4 t2, out vec4 t3)
{
    vec2 px = roomPixSnap(gl_FragCoord.xy + roomExtraPaneBox.xy);
    vec3 cold = roomPaintingAt(roomColdA_f0, px, exact);
    vec3 litC = roomPaintingAt(roomLitA_f1, px, exact);
    vec3 C = roomLitAt(px, cold, litC, 0.0, 0.0);
    vec3 D = roomLitAt(px, cold, litC, 1.0, 0.0) - C;
    // The spill's share over L at L = 1/3, 2/3 and 1, and the quadratic through them.
    const float h = 1.0 / 3.0;
    vec3 q1 = (roomLitAt(px, cold, litC, h, 1.0) - roomLitAt(px, cold, litC, h, 0.0)) / h;
    vec3 q2 = (roomLitAt(px, cold, litC, 2.0 * h, 1.0) - roomLitAt(px, cold, litC, 2.0 * h, 0.0)) / (2.0 * h);
    vec3 q3 = roomLitAt(px, cold, litC, 1.0, 1.0) - roomLitAt(px, cold, litC, 1.0, 0.0);
    vec3 d1 = (q2 - q1) / h;
    vec3 d2 = ((q3 - q2) / h - d1) / (2.0 * h);
    vec3 a = q1 - d1 * h + d2 * (2.0 * h * h);
    vec3 b = d1 - d2 * (3.0 * h);
    t0 = vec4(C, a.r);
    t1 = vec4(D, a.g);
    t2 = vec4(b, a.b);
    t3 = vec4(d2, 0.0);
}

void roomLightTermsDraw(out vec4 t0, out vec4 t1, out vec4 t2, out vec4 t3)
{
    roomLightTerms(false, t0, t1, t2, t3);
}

void roomLightTermsExactDraw(out vec4 t0, out vec4 t1, out vec4 t2, out vec4 t3)
{
    roomLightTerms(true, t0, t1, t2, t3);
}

vec4 roomBaseColdDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    vec3 cold;
    return vec4(roomBaseWith(px, cold, false, false, false, true), 1.0);
}

// The still parts of one pane of a snowy window (roomExtraPane, px; no earlier pane
// overlapping it) into the panes' layer (rgba16Float and r16Float, of roomExtraPaneBox):
// the painting with the light held and how far inside the pane, and the frost's cover.
void roomPaneStillDraw(out vec4 still, out vec4 frost)
{
    vec2 px = roomPixSnap(gl_FragCoord.xy + roomExtraPaneBox.xy);
    vec3 cold;
    vec3 room = roomBaseWith(px, cold, false, true, false, true);
    float inPane;
    float frostA;
    roomPaneStill(px, true, true, roomExtraPane, true, inPane, frostA);
    still = vec4(room, inPane);
    frost = vec4(frostA, 0.0, 0.0, 0.0);
}

// The frost's cover of one snowy pane alone, as roomPaneStillDraw's second target: a step of
// the frost reads no painting.
vec4 roomPaneFrostDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy + roomExtraPaneBox.xy);
    float inPane;
    float frostA;
    roomPaneStill(px, true, true, roomExtraPane, true, inPane, frostA);
    return vec4(frostA, 0.0, 0.0, 0.0);
}

// The still parts of one pane of a rainy window (as roomPaneStillDraw): the painting with
// the light held and how far inside the pane, and the condensation before drops wipe it.
void roomPaneRainStillDraw(out vec4 still, out vec4 fog)
{
    vec2 px = roomPixSnap(gl_FragCoord.xy + roomExtraPaneBox.xy);
    vec3 cold;
    vec3 room = roomBaseWith(px, cold, false, true, false, true);
    float edgeD;
    vec2 cornerQ;
    float inPane = roomPaneKnown(px, roomExtraPane, edgeD, cornerQ);
    still = vec4(room, inPane);
    fog = vec4(inPane > 0.0 ? roomRainFog(px / roomU.scale, edgeD, cornerQ) : 0.0, 0.0, 0.0, 0.0);
}

// A rainy window's panes from their still parts, the rain falling now and the drops.
vec4 roomPaneRainDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    ivec2 t = ivec2(gl_FragCoord.xy - roomExtraPaneBox.xy);
    vec4 still = texelFetch(roomPaneStill0_f17_nearest, t, 0);
    if (still.a <= 0.0)
        return vec4(still.rgb, 1.0);
    float fog = texelFetch(roomPaneStill1_f18_nearest, t, 0).r;
    return vec4(roomRainCompose(px, still.rgb, still.a, fog, true), 1.0);
}

// A snowy window's panes from their still parts and the snow falling now.
vec4 roomPaneSnowDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    ivec2 t = ivec2(gl_FragCoord.xy - roomExtraPaneBox.xy);
    vec4 still = texelFetch(roomPaneStill0_f17_nearest, t, 0);
    float frostA = texelFetch(roomPaneStill1_f18_nearest, t, 0).r;
    if (still.a <= 0.0)
        return vec4(still.rgb, 1.0);
    return vec4(roomPaneCompose(still.rgb, still.a, roomCoverage(px), frostA), 1.0);
}

// The logs as they lie in the fire, over nothing, premultiplied (rgba16Float, of the
// firebox's region; roomExtraLogsBox is where it lies in the drawable).
vec4 roomLogsLayerDraw()
{
    vec2 px = roomPixSnap(gl_FragCoord.xy + roomExtraLogsBox.xy);
    vec4 acc = vec4(0.0);
    roomLogsOver(acc, px, roomFireLight(px));
    return acc;
}

// The opening's still parts, over the firebox's region (rgba16Float twice, of
// roomExtraLogsBox): the painting with the light held and how much the opening shows, and
// its walls lit by the fire with the grate's cover (for the fire composed on the CPU).
void roomFireStillDraw(out vec4 still, out vec4 walls)
{
    vec2 px = roomPixSnap(gl_FragCoord.xy + roomExtraLogsBox.xy);
    vec3 cold;
    vec3 room = roomBaseWith(px, cold, false, true, false, true);
    still = vec4(room, roomFireInBox(px));
    vec2 fuv = (px - roomU.firebox.xy) / roomU.firebox.zw;
    walls = vec4(roomFireInside(room, cold, roomFireLight(px)), textureLod(roomGrate_f7, fuv, 0.0).a);
}

// A fireplace's firebox from its still parts and the logs layer: with or without sparks
// and the coal bed itself.
vec3 roomFireKept(bool canSparks, bool coalDetail)
{
    vec2 px = roomPixSnap(gl_FragCoord.xy);
    ivec2 t = ivec2(gl_FragCoord.xy - roomExtraLogsBox.xy);
    vec4 still = texelFetch(roomFireStill0_f19_nearest, t, 0);
    if (still.a <= 0.0)
        return still.rgb;
    vec3 inside = texelFetch(roomFireStill1_f20_nearest, t, 0).rgb;
    return roomFireTail(px, gl_FragCoord.xy, still.rgb, inside, still.a, roomFireLight(px), false, true, canSparks,
                        coalDetail);
}

vec4 roomFireKeptDraw()
{
    return vec4(roomFireKept(true, true), 1.0);
}

vec4 roomFireKeptNoSparksDraw()
{
    return vec4(roomFireKept(false, true), 1.0);
}

vec4 roomFireKeptNoBedDraw()
{
    return vec4(roomFireKept(true, false), 1.0);
}

vec4 roomFireKeptPlainDraw()
{
    return vec4(roomFireKept(false, false), 1.0);
}
#endif
