// The fireplace window's picture: one full-screen pass drawn in points with the origin at
// the bottom left of the 260 x 200 panel. A ring of stones round a coal bed, up to three
// logs, flames, smoke and sparks, a woodpile of six log ends (snow on it when the room is
// cold), a matchbox and the log or match being dragged. Everything else stays transparent
// so the desktop shows through. Layers go on top of each other with over(); the result is
// premultiplied. The noise here is the integer hash kind: the panel is small, and it needs
// no texture.

// One record per frame, fragment buffer 0. Twenty floats; FireUniforms in FireRenderer.h
// matches it member for member.
layout(std140) uniform FireU_f0 {
    vec2 sizePx;     // drawable size in pixels
    vec2 dragPos;    // where the dragged log or match is drawn (points, y up)
    float scale;     // pixels per point
    float time;      // seconds since the view was made
    float intensity;
    float logs;      // logs on the fire, 0 to 3
    float charAmt;
    float lit;       // 1 or 0
    float dragKind;  // 0 nothing, 1 a log, 2 a match
    float matchLit;  // 1 while the dragged match burns
    float burst;     // flare after a log, a light or a poke
    float smoke;
    float pile;      // log ends shown on the woodpile
    float hover;     // 0 none, 1 woodpile, 2 matchbox, 3 fire
    float cold;      // 0 to 1
    float topLog;    // share of the top log left
    float cutOut;    // 1 when the window is cut to its picture (no compositing manager)
    float pad2;
} fireU;

#ifdef STAGE_FRAGMENT

// The sparks' random numbers, hash2i((i, 3)), hash2i((i, 7)) and hash2i((i, 11)) for spark
// i: the same for every pixel, so worked out once rather than sixty hashes a pixel.
const vec3 fireplaceSparkHash[20] = vec3[20](
    vec3(0.522036552, 0.367200166, 0.862870276),
    vec3(0.84409678, 0.692553401, 0.0709998608),
    vec3(0.45028913, 0.554477572, 0.381158859),
    vec3(0.555941105, 0.344542921, 0.0277067181),
    vec3(0.222023338, 0.791077673, 0.931398869),
    vec3(0.793807268, 0.983954668, 0.501217127),
    vec3(0.258052647, 0.496504903, 0.0561248511),
    vec3(0.104862146, 0.91877991, 0.264422923),
    vec3(0.871927202, 0.934412062, 0.247924626),
    vec3(0.508131742, 0.439647675, 0.879136324),
    vec3(0.709326208, 0.274242163, 0.929536045),
    vec3(0.642425954, 0.648505628, 0.424083143),
    vec3(0.22363776, 0.0731042027, 0.301096141),
    vec3(0.424497992, 0.0819956735, 0.451423645),
    vec3(0.842670918, 0.483180195, 0.316826403),
    vec3(0.912448227, 0.110251941, 0.268563747),
    vec3(0.731248856, 0.432669222, 0.665185273),
    vec3(0.282651752, 0.270781368, 0.887444139),
    vec3(0.0931002349, 0.587938905, 0.149164587),
    vec3(0.0747336373, 0.196400121, 0.651347876)
);

// How the work is laid out. On a software rasteriser (llvmpipe) both sides of every branch
// run for a whole block of pixels; only a loop stops once no pixel of the block needs
// another turn (and still makes its first), and only a discard ends the work of a block
// whose pixels all show nothing. So the pixels that certainly stay transparent are
// discarded (they keep the pass's clear colour, the same as a transparent result), and
// each kind of shape (stone, log, flame, log end) is drawn by one loop over just the
// shapes of its kind that can reach the pixel. A shape does not depend on what lies below
// it, so each is drawn into a layer of its own and laid on the picture at its place in the
// order.

// The stones of the ring round the fire's centre (92, 26): six behind the fire at angles
// 0.35 + i * 2.44 / 5, radii (9.5, 6.5), then five in front at 3.6 + i * 2.2 / 4, radii
// (10.5, 7).
const vec2 fireplaceStones[11] = vec2[11](
    vec2(50.0 * cos(0.35), 9.0 * sin(0.35) - 6.0),
    vec2(50.0 * cos(0.35 + 2.44 / 5.0), 9.0 * sin(0.35 + 2.44 / 5.0) - 6.0),
    vec2(50.0 * cos(0.35 + 2.0 * 2.44 / 5.0), 9.0 * sin(0.35 + 2.0 * 2.44 / 5.0) - 6.0),
    vec2(50.0 * cos(0.35 + 3.0 * 2.44 / 5.0), 9.0 * sin(0.35 + 3.0 * 2.44 / 5.0) - 6.0),
    vec2(50.0 * cos(0.35 + 4.0 * 2.44 / 5.0), 9.0 * sin(0.35 + 4.0 * 2.44 / 5.0) - 6.0),
    vec2(50.0 * cos(0.35 + 5.0 * 2.44 / 5.0), 9.0 * sin(0.35 + 5.0 * 2.44 / 5.0) - 6.0),
    vec2(52.0 * cos(3.6), 10.0 * sin(3.6) - 5.0),
    vec2(52.0 * cos(3.6 + 2.2 / 4.0), 10.0 * sin(3.6 + 2.2 / 4.0) - 5.0),
    vec2(52.0 * cos(3.6 + 2.0 * 2.2 / 4.0), 10.0 * sin(3.6 + 2.0 * 2.2 / 4.0) - 5.0),
    vec2(52.0 * cos(3.6 + 3.0 * 2.2 / 4.0), 10.0 * sin(3.6 + 3.0 * 2.2 / 4.0) - 5.0),
    vec2(52.0 * cos(3.6 + 4.0 * 2.2 / 4.0), 10.0 * sin(3.6 + 4.0 * 2.2 / 4.0) - 5.0));

// The woodpile's log ends, three below, two above, one on top.
const vec2 fireplacePileEnds[6] = vec2[6](vec2(183.0, 27.0), vec2(205.0, 27.0), vec2(227.0, 27.0),
                                          vec2(194.0, 46.0), vec2(216.0, 46.0), vec2(205.0, 65.0));

// A stone's wobble moves its rim by at most 0.15 of a radius and its edge is half a pixel
// soft.
bool fireplaceNearStone(vec2 p, vec2 c, vec2 r, float px)
{
    return length((p - c) / r) - 0.15 < 1.0 + 0.5 * px / min(r.x, r.y);
}

// A log (drawLog) covers nothing further than its radius and 1.2 pixels from its axis: its
// elliptical end caps measure distance at 0.42 of the true one.
bool fireplaceNearLog(vec2 p, vec2 a, vec2 b, float r, float px)
{
    float h;
    return sdSeg(p, a, b, h) < r + 1.25 * px;
}

// A flame (flameField) shows only for q.y in [-0.3, 1) and |q.x| up to 1.6: above q.y = 1
// its vertical profile is 0.
bool fireplaceNearFlame(vec2 p, vec2 base, vec2 size)
{
    vec2 q = (p - base) / size;
    return q.y >= -0.3 && q.y < 1.0 && abs(q.x) <= 1.6;
}

// A flame of the fire ends at its base: flameField's flame reaches 0.3 of its height below
// it, which would show under the front stones and through the coal bed. It fades out over
// the last 3 points above the base.
float fireplaceFlameFoot(float y, float baseY)
{
    return smoothstep(baseY - 3.0, baseY, y);
}

// The window's pixels. Without a compositing manager the window is cut to its picture
// where the alpha reaches one half and shows its colours as they are, unblended: there a
// pixel shows its straight colour, so the cut edge is not darkened by its alpha. The edges
// a little outside it (down to a tenth of alpha) carry their straight colour too, so that
// nothing shows black should a cut lag behind its picture. The alpha stays, for the cut.
vec4 fireplaceCut(vec4 acc)
{
    if (fireU.cutOut < 0.5)
        return acc;
    return acc.a >= 0.1 ? vec4(min(acc.rgb / acc.a, vec3(1.0)), acc.a) : vec4(0.0);
}

// The lowest set bit's index; the loops below walk a set of shapes this way.
int fireplaceLowestBit(int set)
{
    return int(log2(float(set & -set)) + 0.5);
}

// Lays a premultiplied layer on top, as over() does.
void fireplaceOver(inout vec4 acc, vec4 layer)
{
    acc = layer + acc * (1.0 - layer.a);
}

// The firelight on the still parts and the logs at p, for a strength I x flicker x lit.
float fireplaceLight(vec2 p, float lightAmt)
{
    vec2 lq = (p - vec2(92.0, 44.0)) / vec2(70.0, 55.0);
    return lightAmt * exp(-1.2 * dot(lq, lq));
}

// How much of the ground's shadow and glow shows at p: all of it inside, nothing at the
// panel's left, right and bottom edges. A compositing manager shows the window over the
// desktop, where a glow cut off by the window's rectangle would show as a box; so both fade
// out over the outer 36 points at the sides and the lowest 11 at the bottom.
float fireplaceGroundFade(vec2 p)
{
    return smoothstep(1.0, 36.0, p.x) * smoothstep(1.0, 36.0, 260.0 - p.x) * smoothstep(1.0, 11.0, p.y);
}

// 2 and 3: the ground's shadow and warm glow, the picture's first layer.
vec4 fireplaceGround(vec2 p, float lightAmt)
{
    vec4 acc = vec4(0.0);
    float fade = fireplaceGroundFade(p);
    vec2 sq0 = (p - vec2(130.0, 6.0)) / vec2(118.0, 9.0);
    over(acc, vec3(0.0), 0.28 * fade * exp(-2.0 * dot(sq0, sq0)));
    vec2 gq = (p - vec2(92.0, 12.0)) / vec2(80.0, 26.0);
    float glow = 0.55 * lightAmt * fade * exp(-1.5 * dot(gq, gq));
    acc.rgb += vec3(1.0, 0.45, 0.12) * glow;
    acc.a = max(acc.a, 0.35 * glow);
    return acc;
}

// Stone k of the ring (0 to 5 behind the fire, 6 to 10 in front).
vec2 fireplaceStoneRadii(int k)
{
    return k >= 6 ? vec2(10.5, 7.0) : vec2(9.5, 6.5);
}

void fireplaceDrawStone(inout vec4 layer, vec2 p, int k, float light, float cold, float px)
{
    bool front = k >= 6;
    drawStone(layer, p, vec2(92.0, 26.0) + fireplaceStones[k], fireplaceStoneRadii(k), float(front ? k + 5 : k + 1),
              front ? light * 0.8 : light, cold, px);
}

// 5. The coal and ash bed. Its rim noise moves it by at most 0.125.
bool fireplaceNearCoal(vec2 p, float px)
{
    vec2 bq = (p - vec2(92.0, 19.0)) / vec2(44.0, 8.0);
    return length(bq) - 0.125 < 1.0 + px / 16.0;
}

void fireplaceDrawCoal(inout vec4 acc, vec2 p, float t, float lit, float I, float px)
{
    vec2 bq = (p - vec2(92.0, 19.0)) / vec2(44.0, 8.0);
    float e = length(bq) + 0.25 * (vnoise(0.3 * p) - 0.5);
    float c = cov(8.0 * (e - 1.0), px);
    if (c > 0.0) {
        float n = fbm(0.22 * p + vec2(0.0, 0.15 * t), 3);
        float hot = lit > 0.5 ? 0.25 + 0.75 * I : 0.15 * fireU.smoke;
        vec3 ash = mix(vec3(0.16, 0.15, 0.15), vec3(0.36, 0.35, 0.34), n);
        float g = smoothstep(0.45, 0.8, n) * hot * (0.8 + 0.2 * sin(2.0 * t + 20.0 * n));
        over(acc, ash * (1.0 - 0.6 * hot) + vec3(1.0, 0.32, 0.05) * 1.5 * g, c);
    }
}

// 11. The sparks, added to a picture where they fly. None comes further than 26 points
//     either side of the fire's centre, nor lower than 10 or higher than 170 points above it.
void fireplaceSparks(inout vec4 acc, vec2 p, float t, float lit, float I)
{
    vec2 fc = vec2(92.0, 26.0);
    if ((lit > 0.5 || fireU.burst > 0.01) && abs(p.x - fc.x) < 28.0 && p.y > fc.y + 8.0 && p.y < fc.y + 172.0) {
        for (int i = 0; i < 20; ++i) {
            float h1 = fireplaceSparkHash[i].x;
            float h2 = fireplaceSparkHash[i].y;
            float h3 = fireplaceSparkHash[i].z;
            if (0.8 * I * lit >= h3 || fireU.burst >= h3) {
                float speed = 0.35 + 0.45 * h1;
                float life = fract(t * speed + h2);
                vec2 pos = fc + vec2((h1 - 0.5) * 36.0 + 8.0 * life * sin(1.7 * t + float(i)),
                                     10.0 + life * (70.0 + 90.0 * h2));
                float b = saturate(1.0 - length(p - pos) / 1.9) * (1.0 - 0.8 * life);
                b = b * b * (3.0 - 2.0 * b);
                acc.rgb += vec3(1.0, 0.66, 0.3) * 1.5 * b;
                acc.a = max(acc.a, 0.95 * b);
            }
        }
    }
}

// 13. The woodpile's end i, shown while i < pile. The rim noise moves an end's rim by at
//     most 0.04.
bool fireplaceNearPileEnd(vec2 p, int i, float px)
{
    return float(i) < fireU.pile && length((p - fireplacePileEnds[i]) / vec2(11.0, 10.5)) - 0.04 < 1.0 + 0.5 * px / 10.5;
}

void fireplaceDrawPileEnd(inout vec4 acc, vec2 p, int i, float light, float px)
{
    vec2 q = (p - fireplacePileEnds[i]) / vec2(11.0, 10.5);
    float fi = float(i);
    float e = length(q) + 0.08 * (vnoise(2.0 * q + 3.0 * fi) - 0.5);
    float c = cov(10.5 * (e - 1.0), px);
    float rings = 0.86 + 0.14 * sin(20.0 * e + 3.0 * vnoise(2.5 * q + fi));
    vec3 colour = vec3(0.78, 0.60, 0.38) * rings;
    colour = mix(colour, vec3(0.62, 0.44, 0.26), 0.5 * (1.0 - smoothstep(0.0, 0.25, e)));
    colour = mix(colour, vec3(0.28, 0.17, 0.09), smoothstep(0.80, 0.92, e));
    colour *= 0.85 + 0.25 * saturate(0.5 + 0.5 * q.y);
    colour += vec3(1.0, 0.5, 0.2) * 0.4 * light;
    if (abs(fireU.hover - 1.0) < 0.5)
        colour *= 1.12;
    over(acc, colour, c);
}

// Snow on the full woodpile when the room is cold.
bool fireplaceNearSnow(vec2 p, float cold, float px)
{
    vec2 q = (p - vec2(205.0, 74.0)) / vec2(15.0, 5.5);
    return cold > 0.01 && fireU.pile >= 6.0 && length(q) - 0.15 < 1.0 + 0.5 * px / 5.5;
}

void fireplaceDrawSnow(inout vec4 acc, vec2 p, float cold, float px)
{
    vec2 q = (p - vec2(205.0, 74.0)) / vec2(15.0, 5.5);
    float e = length(q) + 0.3 * (vnoise(0.3 * p) - 0.5);
    float c = cov(5.5 * (e - 1.0), px) * smoothstep(0.0, 0.3, cold);
    over(acc, vec3(0.93, 0.96, 1.0) * (0.92 + 0.08 * q.y), c);
}

// 14. The matchbox: a red box with a lighter top face, a label and the striker strip.
void fireplaceDrawMatchbox(inout vec4 acc, vec2 p, float light, float px)
{
    vec2 c = vec2(150.0, 14.0);
    vec2 d = abs(p - c) - vec2(15.0, 8.0);
    float sd = length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - 1.5;
    float k = cov(sd, px);
    if (k > 0.0) {
        vec3 colour = vec3(0.70, 0.13, 0.10);
        float topF = smoothstep(c.y + 3.0, c.y + 5.0, p.y);
        colour = mix(colour, vec3(0.85, 0.22, 0.16), topF);
        vec2 ld = abs(p - vec2(150.0, 12.5)) - vec2(8.0, 3.2);
        colour = mix(colour, vec3(0.95, 0.88, 0.70), cov(max(ld.x, ld.y), px) * (1.0 - topF));
        float strip = 1.0 - smoothstep(c.y - 6.0, c.y - 5.0, p.y);
        if (strip > 0.0)
            colour = mix(colour, vec3(0.25, 0.16, 0.12) * (0.8 + 0.4 * vnoise(2.0 * p)), strip);
        colour += vec3(1.0, 0.5, 0.2) * 0.3 * light;
        if (abs(fireU.hover - 2.0) < 0.5)
            colour *= 1.15;
        over(acc, colour, k);
    }
}

// 15. The match dragged at dp, burning once struck with the flame matchFlame.
void fireplaceDrawMatch(inout vec4 acc, vec2 p, vec2 dp, bool burning, vec4 matchFlame, float px)
{
    vec2 head = dp + vec2(2.0, 4.0);
    vec2 tail = dp + vec2(-12.0, -26.0);
    float hs;
    over(acc, vec3(0.85, 0.72, 0.50), cov(sdSeg(p, tail, head, hs) - 1.3, px));
    float dh = length((p - head) / vec2(2.6, 3.4)) - 1.0;
    over(acc, burning ? vec3(0.22, 0.10, 0.07) : vec3(0.75, 0.10, 0.08), cov(2.6 * dh, px));
    if (burning) {
        over(acc, matchFlame.rgb, matchFlame.a);
        vec2 mq = (p - head) / 22.0;
        float g = 0.35 * exp(-2.0 * dot(mq, mq));
        acc.rgb += vec3(1.0, 0.55, 0.2) * g;
        acc.a = max(acc.a, 0.3 * g);
    }
}

vec4 fireDraw()
{
    vec2 p = vec2(gl_FragCoord.x, fireU.sizePx.y - gl_FragCoord.y) / fireU.scale;
    float px = 1.0 / fireU.scale;
    float t = fireU.time;
    float lit = fireU.lit;
    float cold = fireU.cold;
    vec2 fc = vec2(92.0, 26.0);

    float I = saturate(fireU.intensity + 0.25 * fireU.burst * lit);
    float w = 16.0 + 16.0 * I;
    float h = 24.0 + 96.0 * I;
    bool flames = lit > 0.5 && I > 0.001;
    vec2 sq = vec2((p.x - 92.0) / 26.0, (p.y - 34.0) / 130.0);
    float wd = 0.35 + 1.4 * sq.y;
    // The smoke's plume is at most 1.18 widths from its swaying centre line, which sways at
    // most sq.y; past that its alpha is 0.
    bool smoky = fireU.smoke > 0.01 && sq.y > 0.0 && sq.y < 1.3 && abs(sq.x) < 1.18 * wd + sq.y;
    vec2 dp = fireU.dragPos;
    bool dragLog = abs(fireU.dragKind - 1.0) < 0.5;
    bool dragMatch = abs(fireU.dragKind - 2.0) < 0.5;
    bool burning = dragMatch && fireU.matchLit > 0.5;
    vec2 head = dp + vec2(2.0, 4.0);

    // Nothing shows here: above 90 points the ground's glow and shadow are below a
    // thousandth, and nothing else reaches but the flames (left and right ones included),
    // the sparks, the smoke and what is dragged.
    bool shows = p.y < 90.0 || smoky;
    shows = shows || (flames && p.y < fc.y + 3.0 + h && abs(p.x - fc.x) <= 1.6 * w + 18.0);
    shows = shows || ((lit > 0.5 || fireU.burst > 0.01) && abs(p.x - fc.x) < 28.0 && p.y < fc.y + 172.0);
    shows = shows || (fireU.dragKind > 0.5 && length(p - dp) < 45.0);
    if (!shows)
        discard;

    // 1. Firelight, brighter with a flare, flickering.
    float flicker = 0.85 + 0.15 * vnoise(vec2(6.0 * t, 1.7));
    float lightAmt = I * flicker * lit;
    float light = fireplaceLight(p, lightAmt);

    // The stones: the back ones (4) and the front ones (12), each in order.
    vec4 backStones = vec4(0.0);
    vec4 frontStones = vec4(0.0);
    int stoneSet = 0;
    for (int k = 0; k < 11; ++k) {
        if (fireplaceNearStone(p, fc + fireplaceStones[k], fireplaceStoneRadii(k), px))
            stoneSet |= 1 << k;
    }
    for (int set = stoneSet; set != 0; set &= set - 1) {
        int k = fireplaceLowestBit(set);
        vec4 layer = vec4(0.0);
        fireplaceDrawStone(layer, p, k, light, cold, px);
        if (k >= 6)
            fireplaceOver(frontStones, layer);
        else
            fireplaceOver(backStones, layer);
    }

    // The logs: the back log (6) behind the flames, the front and the top log (9), the
    // dragged one (15); the top log on the fire shrinks as it burns.
    float emb = lit > 0.5 ? 0.35 + 0.65 * I : 0.0;
    float n = floor(fireU.logs + 0.5);
    float shrink = mix(0.55, 1.0, fireU.topLog);
    vec2 logFrom[4] = vec2[4](vec2(128.0, 21.0), vec2(58.0, 20.0), vec2(72.0, 37.0), dp + vec2(-26.0, -5.0));
    vec2 logTo[4] = vec2[4](vec2(60.0, 33.0), vec2(124.0, 30.0), vec2(114.0, 41.0), dp + vec2(26.0, 5.0));
    float logR[4] = float[4](8.5 * (n == 2.0 ? shrink : 1.0), 8.5 * (n == 1.0 ? shrink : 1.0), 7.0 * shrink, 8.5);
    // Charring, ember glow, firelight.
    vec3 logLook[4] = vec3[4](vec3(fireU.charAmt, emb, light), vec3(fireU.charAmt, emb, light * 1.3),
                              vec3(0.6 * fireU.charAmt, emb, light * 1.3), vec3(0.0, 0.0, light * 0.3));
    bool logShown[4] = bool[4](n >= 2.0, n >= 1.0, n >= 3.0, dragLog);
    vec4 backLog = vec4(0.0);
    vec4 frontLogs = vec4(0.0);
    vec4 draggedLog = vec4(0.0);
    int logSet = 0;
    for (int k = 0; k < 4; ++k) {
        if (logShown[k] && fireplaceNearLog(p, logFrom[k], logTo[k], logR[k], px))
            logSet |= 1 << k;
    }
    for (int set = logSet; set != 0; set &= set - 1) {
        int k = fireplaceLowestBit(set);
        vec4 layer = vec4(0.0);
        drawLog(layer, p, logFrom[k], logTo[k], logR[k], logLook[k].x, logLook[k].y, logLook[k].z, t, px, 1.0);
        if (k == 0)
            backLog = layer;
        else if (k == 3)
            draggedLog = layer;
        else
            fireplaceOver(frontLogs, layer);
    }

    // The flames: a small one left (alpha x 0.9), a small one right (x 0.9) and a tall one
    // in the middle (x 0.95), in that order (8); the burning match's (15).
    vec2 flameBase[4] = vec2[4](fc + vec2(-17.0, -1.0), fc + vec2(18.0, -1.0), fc + vec2(0.0, 3.0), head + vec2(0.0, -1.0));
    vec2 flameSize[4] = vec2[4](vec2(0.65 * w, 0.6 * h), vec2(0.6 * w, 0.52 * h), vec2(w, h), vec2(4.5, 16.0));
    vec2 flameTime[4] = vec2[4](vec2(1.13 * t + 3.0, 4.1), vec2(0.93 * t + 7.0, 8.3), vec2(t, 0.0), vec2(1.4 * t, 2.0));
    bool flameShown[4] = bool[4](flames, flames, flames, burning);
    vec4 fireFlames = vec4(0.0);
    vec4 centre = vec4(0.0);
    vec4 matchFlame = vec4(0.0);
    float bloom = 0.0;
    int flameSet = 0;
    for (int k = 0; k < 4; ++k) {
        if (flameShown[k] && fireplaceNearFlame(p, flameBase[k], flameSize[k]))
            flameSet |= 1 << k;
    }
    for (int set = flameSet; set != 0; set &= set - 1) {
        int k = fireplaceLowestBit(set);
        vec4 f = flameField(p, flameBase[k], flameSize[k].x, flameSize[k].y, flameTime[k].x, flameTime[k].y);
        if (k < 3)
            f.a *= fireplaceFlameFoot(p.y, flameBase[k].y);
        if (k == 3) {
            matchFlame = f;
        } else {
            over(fireFlames, f.rgb, f.a * (k == 2 ? 0.95 : 0.9));
            bloom = max(bloom, f.a);
            if (k == 2)
                centre = f;
        }
    }

    // 2 and 3. A faint shadow on the ground under the whole group, and a warm glow.
    vec4 acc = fireplaceGround(p, lightAmt);

    // 4. The back half of the ring of stones.
    fireplaceOver(acc, backStones);

    // 5. Coal and ash bed.
    if (fireplaceNearCoal(p, px))
        fireplaceDrawCoal(acc, p, t, lit, I, px);

    // 6. The back log, behind the flames.
    fireplaceOver(acc, backLog);

    // 7. Smoke.
    if (smoky) {
        float sway = (fbm(vec2(2.0 * sq.y - 0.4 * t, 0.15 * t), 3) - 0.5) * 2.0 * sq.y;
        float xs = sq.x - sway;
        float m = exp(-xs * xs / (wd * wd)) * fbm(vec2(1.6 * xs, 4.0 * sq.y - 0.7 * t), 4);
        over(acc, vec3(0.62, 0.62, 0.65), smoothstep(0.25, 0.65, m) * 0.5 * fireU.smoke * (1.0 - sq.y / 1.3));
    }

    // 8. The flames.
    fireplaceOver(acc, fireFlames);

    // 9. The front log and the top log.
    fireplaceOver(acc, frontLogs);

    // 10. The centre flame licks over the logs.
    if (bloom > 0.0) {
        acc.rgb += centre.rgb * centre.a * 0.35;
        acc.a = max(acc.a, 0.35 * centre.a);
    }

    // 11. Sparks rising from the fire.
    fireplaceSparks(acc, p, t, lit, I);

    // 12. The front half of the ring of stones.
    fireplaceOver(acc, frontStones);

    // 13. The woodpile, and snow on it when the room is cold.
    int endSet = 0;
    for (int i = 0; i < 6; ++i) {
        if (fireplaceNearPileEnd(p, i, px))
            endSet |= 1 << i;
    }
    for (int set = endSet; set != 0; set &= set - 1)
        fireplaceDrawPileEnd(acc, p, fireplaceLowestBit(set), light, px);
    if (fireplaceNearSnow(p, cold, px))
        fireplaceDrawSnow(acc, p, cold, px);

    // 14. The matchbox.
    fireplaceDrawMatchbox(acc, p, light, px);

    // 15. What the mouse drags: a log, or a match (burning once struck).
    fireplaceOver(acc, draggedLog);
    if (dragMatch)
        fireplaceDrawMatch(acc, p, dp, burning, matchFlame, px);

    return fireplaceCut(acc);
}

#endif

// The same picture in layers, for a renderer that runs on the CPU (FireLayers in
// FireRenderer.h). There the single pass above pays for every shape at every pixel that
// some shape of its kind reaches, and for the still parts on every frame. Here the still
// parts (stones, woodpile ends, matchbox) are drawn into textures once, split into the
// terms the firelight and the cold scale; every moving part is drawn over its own
// rectangle and leaves out the pixels it cannot reach; the layers are laid on a
// half-float picture in the order above; and a last pass turns that into the window's
// pixels, with the sparks and what the mouse drags. Each layer's code is that of the
// single pass, so the two agree to within rounding.

// Per draw, fragment buffer 1.
layout(std140) uniform FireplaceDraw_f1 {
    vec4 fireplaceDrawA;   // x: the firelight's strength (I x flicker x lit), y: which shape, z, w: factors
    vec4 fireplaceDrawB;   // xy: where the pass's target lies in the picture, pixels from its top left
};

uniform sampler2D fireplaceLayer0_f0;
uniform sampler2D fireplaceLayer1_f1;
uniform sampler2D fireplaceLayer2_f2;
uniform sampler2D fireplaceLayer3_f3;
// Two texels per row of the target (fragment buffer 2), worked out once per row on the CPU
// (FireLayers): the sways of the left, right and centre flames and of the smoke; then two
// spans of pixels [x, y) and [z, w) where the front and the top log may show.
uniform samplerBuffer fireplaceRows_f2;

#ifdef STAGE_FRAGMENT

// The point of this fragment as the single pass has it, in a target that lies at
// fireplaceDrawB.xy in the picture.
vec2 fireplacePoint()
{
    vec2 f = gl_FragCoord.xy + fireplaceDrawB.xy;
    return vec2(f.x, fireU.sizePx.y - f.y) / fireU.scale;
}

// The texel of a layer texture at this fragment.
ivec2 fireplaceTexel()
{
    return ivec2(gl_FragCoord.xy) - ivec2(fireplaceDrawB.xy);
}

// The ground (fireplaceGround) is the picture's first layer. The last pass lays the other
// layers on it: every layer after it is laid with over() or adds colour alone, so the
// picture is what they make on their own plus the ground times what they leave uncovered.

// The still parts for a firelight strength and a cold: group 0 the back stones (4),
// group 1 the front stones (12), the woodpile's ends (13) and the matchbox (14). Both are
// bilinear in the two: the cover never depends on them, the colour only through terms
// of the form a + b x light + c x cold + d x light x cold.
vec4 fireplaceStill(vec2 p, float px, int group, float lightAmt, float cold)
{
    vec2 fc = vec2(92.0, 26.0);
    float light = fireplaceLight(p, lightAmt);
    vec4 acc = vec4(0.0);
    for (int k = group == 0 ? 0 : 6; k < (group == 0 ? 6 : 11); ++k) {
        if (fireplaceNearStone(p, fc + fireplaceStones[k], fireplaceStoneRadii(k), px)) {
            vec4 layer = vec4(0.0);
            fireplaceDrawStone(layer, p, k, light, cold, px);
            fireplaceOver(acc, layer);
        }
    }
    if (group == 0)
        return acc;

    for (int i = 0; i < 6; ++i) {
        if (fireplaceNearPileEnd(p, i, px))
            fireplaceDrawPileEnd(acc, p, i, light, px);
    }
    fireplaceDrawMatchbox(acc, p, light, px);
    return acc;
}

// The four terms of a group of still parts (fireplaceDrawA.y), drawn once.
void fireplaceStillTerms(out vec4 a, out vec4 b, out vec4 c, out vec4 d)
{
    vec2 p = fireplacePoint();
    float px = 1.0 / fireU.scale;
    int group = int(fireplaceDrawA.y + 0.5);
    vec4 f00 = fireplaceStill(p, px, group, 0.0, 0.0);
    vec4 f10 = fireplaceStill(p, px, group, 1.0, 0.0);
    vec4 f01 = fireplaceStill(p, px, group, 0.0, 1.0);
    vec4 f11 = fireplaceStill(p, px, group, 1.0, 1.0);
    a = f00;
    b = f10 - f00;
    c = f01 - f00;
    d = f11 - f10 - f01 + f00;
}

// A group of still parts for this frame's firelight and cold, from its terms.
vec4 fireplaceStillLayer()
{
    ivec2 texel = fireplaceTexel();
    vec4 a = texelFetch(fireplaceLayer0_f0, texel, 0);
    if (a.a <= 0.0)
        discard;
    float l = fireplaceDrawA.x;
    float c = fireU.cold;
    return a + l * texelFetch(fireplaceLayer1_f1, texel, 0) + c * texelFetch(fireplaceLayer2_f2, texel, 0)
        + (l * c) * texelFetch(fireplaceLayer3_f3, texel, 0);
}

// 5. The coal and ash bed.
vec4 fireplaceCoal()
{
    vec2 p = fireplacePoint();
    float px = 1.0 / fireU.scale;
    float t = fireU.time;
    float lit = fireU.lit;
    float I = saturate(fireU.intensity + 0.25 * fireU.burst * lit);
    if (!fireplaceNearCoal(p, px))
        discard;
    vec4 acc = vec4(0.0);
    fireplaceDrawCoal(acc, p, t, lit, I, px);
    if (acc.a <= 0.0)
        discard;
    return acc;
}

// 6 and 9. A log on the fire: 0 the back log, 1 the front log, 2 the top log.
vec4 fireplaceLog()
{
    vec2 p = fireplacePoint();
    float px = 1.0 / fireU.scale;
    float t = fireU.time;
    float lit = fireU.lit;
    float I = saturate(fireU.intensity + 0.25 * fireU.burst * lit);
    float light = fireplaceLight(p, fireplaceDrawA.x);
    float emb = lit > 0.5 ? 0.35 + 0.65 * I : 0.0;
    float n = floor(fireU.logs + 0.5);
    float shrink = mix(0.55, 1.0, fireU.topLog);
    vec2 logFrom[3] = vec2[3](vec2(128.0, 21.0), vec2(58.0, 20.0), vec2(72.0, 37.0));
    vec2 logTo[3] = vec2[3](vec2(60.0, 33.0), vec2(124.0, 30.0), vec2(114.0, 41.0));
    float logR[3] = float[3](8.5 * (n == 2.0 ? shrink : 1.0), 8.5 * (n == 1.0 ? shrink : 1.0), 7.0 * shrink);
    vec3 logLook[3] = vec3[3](vec3(fireU.charAmt, emb, light), vec3(fireU.charAmt, emb, light * 1.3),
                              vec3(0.6 * fireU.charAmt, emb, light * 1.3));
    int k = int(fireplaceDrawA.y + 0.5);
    if (!fireplaceNearLog(p, logFrom[k], logTo[k], logR[k], px))
        discard;
    vec4 layer = vec4(0.0);
    drawLog(layer, p, logFrom[k], logTo[k], logR[k], logLook[k].x, logLook[k].y, logLook[k].z, t, px, 1.0);
    if (layer.a <= 0.0)
        discard;
    return layer;
}

// 7. The smoke, its sway (which depends only on the row) from the rows' table. Its
// alpha is nothing where the plume's profile alone stays under 0.25.
vec4 fireplaceSmoke()
{
    vec2 p = fireplacePoint();
    float t = fireU.time;
    vec2 sq = vec2((p.x - 92.0) / 26.0, (p.y - 34.0) / 130.0);
    float wd = 0.35 + 1.4 * sq.y;
    if (!(fireU.smoke > 0.01 && sq.y > 0.0 && sq.y < 1.3 && abs(sq.x) < 1.18 * wd + sq.y))
        discard;
    float sway = texelFetch(fireplaceRows_f2, 2 * int(gl_FragCoord.y + fireplaceDrawB.y)).w;
    float xs = sq.x - sway;
    float profile = exp(-xs * xs / (wd * wd));
    if (profile <= 0.25)
        discard;
    float m = profile * fbm(vec2(1.6 * xs, 4.0 * sq.y - 0.7 * t), 4);
    vec4 acc = vec4(0.0);
    over(acc, vec3(0.62, 0.62, 0.65), smoothstep(0.25, 0.65, m) * 0.5 * fireU.smoke * (1.0 - sq.y / 1.3));
    if (acc.a <= 0.0)
        discard;
    return acc;
}

// Whether this fragment lies where the front or the top log may show: the two spans of
// its row in the rows' table, whole pixels, so that every draw that asks agrees.
bool fireplaceOverLogs()
{
    vec4 spans = texelFetch(fireplaceRows_f2, 2 * int(gl_FragCoord.y + fireplaceDrawB.y) + 1);
    float x = floor(gl_FragCoord.x + fireplaceDrawB.x);
    return (x >= spans.x && x < spans.y) || (x >= spans.z && x < spans.w);
}

// A flame of the fire, 0 left, 1 right, 2 centre: flameField's flame (straight colour and
// alpha), with its sway (which depends only on the row) from the rows' table. Discards
// where it is transparent: where even its profile leaves it below a sixtieth of a step,
// before any noise; where the first noise alone brings it to nothing, before the second.
vec4 fireplaceFlameField(int k)
{
    vec2 p = fireplacePoint();
    float t = fireU.time;
    float I = saturate(fireU.intensity + 0.25 * fireU.burst * fireU.lit);
    float w = 16.0 + 16.0 * I;
    float h = 24.0 + 96.0 * I;
    vec2 fc = vec2(92.0, 26.0);
    vec2 flameBase[3] = vec2[3](fc + vec2(-17.0, -1.0), fc + vec2(18.0, -1.0), fc + vec2(0.0, 3.0));
    vec2 flameSize[3] = vec2[3](vec2(0.65 * w, 0.6 * h), vec2(0.6 * w, 0.52 * h), vec2(w, h));
    vec2 flameTime[3] = vec2[3](vec2(1.13 * t + 3.0, 4.1), vec2(0.93 * t + 7.0, 8.3), vec2(t, 0.0));
    vec2 base = flameBase[k];
    vec2 size = flameSize[k];
    float ft = flameTime[k].x;
    float seed = flameTime[k].y;
    if (!fireplaceNearFlame(p, base, size))
        discard;
    vec2 q = vec2((p.x - base.x) / size.x, (p.y - base.y) / size.y);
    if (q.y < -0.3 || q.y > 1.25 || abs(q.x) > 1.6)
        discard;
    vec4 row = texelFetch(fireplaceRows_f2, 2 * int(gl_FragCoord.y + fireplaceDrawB.y));
    float sway = k == 0 ? row.x : k == 1 ? row.y : row.z;
    float x = q.x + sway;
    float profile = exp(-x * x / 0.13);
    float vertical = pow(saturate(1.0 - q.y), 1.1) * smoothstep(-0.3, 0.02, q.y);
    float top = profile * vertical * 1.55;
    if (top < 0.0005)
        discard;
    float n = fbm(vec2(3.4 * x + seed, 2.0 * q.y - 2.4 * ft), 4);
    if (top - 0.65 * n * (0.34 + 1.05 * q.y) <= 0.0)
        discard;
    float m = fbm(vec2(8.0 * x - seed, 4.5 * q.y - 3.9 * ft), 3);
    float fh = profile * vertical * 1.55 - (0.65 * n + 0.35 * m) * (0.34 + 1.05 * q.y);
    float tt = saturate(2.0 * fh);
    float foot = fireplaceFlameFoot(p.y, base.y);
    if (tt <= 0.0 || foot <= 0.0)
        discard;
    return vec4(flameRamp(0.92 * tt), smoothstep(0.0, 0.22, tt) * (0.75 + 0.25 * tt) * foot);
}

// 8. A flame of the fire (fireplaceDrawA.y) with its alpha times fireplaceDrawA.z. The
// centre flame also lays its light on the picture at once (10) wherever no log can come
// over it; over the logs fireplaceBloom does that after them.
vec4 fireplaceFlame()
{
    int k = int(fireplaceDrawA.y + 0.5);
    vec4 f = fireplaceFlameField(k);
    vec4 acc = vec4(0.0);
    over(acc, f.rgb, f.a * fireplaceDrawA.z);
    if (k == 2 && !fireplaceOverLogs())
        acc.rgb += f.rgb * f.a * 0.35;
    return acc;
}

// 10. The centre flame licks over the front and the top log: its light added where they
// may be (the alpha there is already above what the single pass would raise it to).
vec4 fireplaceBloom()
{
    if (!fireplaceOverLogs())
        discard;
    vec4 f = fireplaceFlameField(2);
    return vec4(f.rgb * f.a * 0.35, 0.0);
}

// 13. Snow on the woodpile.
vec4 fireplaceSnow()
{
    vec2 p = fireplacePoint();
    float px = 1.0 / fireU.scale;
    if (!fireplaceNearSnow(p, fireU.cold, px))
        discard;
    vec4 acc = vec4(0.0);
    fireplaceDrawSnow(acc, p, fireU.cold, px);
    if (acc.a <= 0.0)
        discard;
    return acc;
}

// The last pass: the layered picture as the window's pixels, above the ground.
vec4 fireplaceResolve()
{
    return texelFetch(fireplaceLayer0_f0, ivec2(gl_FragCoord.xy), 0);
}

// The layered picture on the ground.
vec4 fireplacePictureOnGround(vec2 p)
{
    vec4 acc = texelFetch(fireplaceLayer0_f0, ivec2(gl_FragCoord.xy), 0);
    return acc + fireplaceGround(p, fireplaceDrawA.x) * (1.0 - acc.a);
}

vec4 fireplaceResolveGround()
{
    return fireplacePictureOnGround(fireplacePoint());
}

// The same round the sparks. Nothing drawn after them reaches there but what is dragged.
vec4 fireplaceResolveSparks()
{
    vec2 p = fireplacePoint();
    vec4 acc = fireplacePictureOnGround(p);
    float lit = fireU.lit;
    fireplaceSparks(acc, p, fireU.time, lit, saturate(fireU.intensity + 0.25 * fireU.burst * lit));
    return acc;
}

// The same round what the mouse drags (15): a log, or a match, burning once struck.
vec4 fireplaceResolveDrag()
{
    vec2 p = fireplacePoint();
    vec4 acc = fireplacePictureOnGround(p);
    float px = 1.0 / fireU.scale;
    float t = fireU.time;
    float lit = fireU.lit;
    fireplaceSparks(acc, p, t, lit, saturate(fireU.intensity + 0.25 * fireU.burst * lit));

    vec2 dp = fireU.dragPos;
    bool dragLog = abs(fireU.dragKind - 1.0) < 0.5;
    bool dragMatch = abs(fireU.dragKind - 2.0) < 0.5;
    bool burning = dragMatch && fireU.matchLit > 0.5;
    vec2 head = dp + vec2(2.0, 4.0);
    vec4 matchFlame = vec4(0.0);
    if (burning && fireplaceNearFlame(p, head + vec2(0.0, -1.0), vec2(4.5, 16.0)))
        matchFlame = flameField(p, head + vec2(0.0, -1.0), 4.5, 16.0, 1.4 * t, 2.0);
    if (dragLog && fireplaceNearLog(p, dp + vec2(-26.0, -5.0), dp + vec2(26.0, 5.0), 8.5, px)) {
        vec4 layer = vec4(0.0);
        drawLog(layer, p, dp + vec2(-26.0, -5.0), dp + vec2(26.0, 5.0), 8.5, 0.0, 0.0,
                fireplaceLight(p, fireplaceDrawA.x) * 0.3, t, px, 1.0);
        fireplaceOver(acc, layer);
    }
    if (dragMatch)
        fireplaceDrawMatch(acc, p, dp, burning, matchFlame, px);
    return acc;
}

// Every draw of the layers and of the last pass goes into one pass of two targets: the
// picture (0) and the window's pixels (1). A layer lays itself on the picture and clears
// the pixels under it (the last pass, drawn after the layers, writes every pixel that
// shows anything); the last pass writes the pixels, from a picture drawn before, and adds
// nothing to the picture.
void fireplaceStillLayerPass(out vec4 layer, out vec4 pixels)
{
    layer = fireplaceStillLayer();
    pixels = vec4(0.0);
}

void fireplaceCoalPass(out vec4 layer, out vec4 pixels)
{
    layer = fireplaceCoal();
    pixels = vec4(0.0);
}

void fireplaceLogPass(out vec4 layer, out vec4 pixels)
{
    layer = fireplaceLog();
    pixels = vec4(0.0);
}

void fireplaceSmokePass(out vec4 layer, out vec4 pixels)
{
    layer = fireplaceSmoke();
    pixels = vec4(0.0);
}

void fireplaceFlamePass(out vec4 layer, out vec4 pixels)
{
    layer = fireplaceFlame();
    pixels = vec4(0.0);
}

void fireplaceBloomPass(out vec4 layer, out vec4 pixels)
{
    layer = fireplaceBloom();
    pixels = vec4(0.0);
}

void fireplaceSnowPass(out vec4 layer, out vec4 pixels)
{
    layer = fireplaceSnow();
    pixels = vec4(0.0);
}

void fireplaceResolvePass(out vec4 layer, out vec4 pixels)
{
    pixels = fireplaceCut(fireplaceResolve());
    layer = vec4(0.0);
}

void fireplaceResolveGroundPass(out vec4 layer, out vec4 pixels)
{
    pixels = fireplaceCut(fireplaceResolveGround());
    layer = vec4(0.0);
}

void fireplaceResolveSparksPass(out vec4 layer, out vec4 pixels)
{
    pixels = fireplaceCut(fireplaceResolveSparks());
    layer = vec4(0.0);
}

void fireplaceResolveDragPass(out vec4 layer, out vec4 pixels)
{
    pixels = fireplaceCut(fireplaceResolveDrag());
    layer = vec4(0.0);
}

#endif
