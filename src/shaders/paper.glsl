// A file burning in the room's fire: a sheet bearing the file's picture, drawn as one small
// rotated quad over its own area. It flies in, lands on the logs and burns from the bottom
// up along a ragged edge: browning ahead of the edge, a charred band with glowing embers and
// a bright rim. Once landed the front flames lick over it; the grate always stays in front.
// Reads roomU (room.glsl) and the room's grate (7), front flames (10) and noise (13).

// The paper (PaperGPU in room/PaperBurns.h): vertex buffer 0 and fragment buffer 4 hold the
// same record. quad: centre and half size, px; st: burn progress, rotation, seed, 1 while
// flying.
layout(std140) uniform PaperVertex_v0 {
    vec4 paperQuadV;
    vec4 paperStV;
};
// Vertex buffer 1: the drawable's size in pixels.
layout(std140) uniform PaperTarget_v1 {
    vec2 paperTarget;
};
layout(std140) uniform PaperU_f4 {
    vec4 paperQuad;
    vec4 paperSt;
};
// The file's picture, premultiplied, top row first.
uniform sampler2D paperPicture_f15;

// Four corners of the paper's quad, reaching 2 pixels beyond it, turned about its centre.
VOut paperVertex(int vertexId, int instanceId)
{
    vec2 c = vec2(float(vertexId & 1), float((vertexId >> 1) & 1)) * 2.0 - 1.0;
    vec2 d = c * (paperQuadV.zw + 2.0);
    float cs = cos(paperStV.y);
    float sn = sin(paperStV.y);
    vec2 q = paperQuadV.xy + vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs);
    return VOut(pixelToClip(q, paperTarget));
}

#ifdef STAGE_FRAGMENT
vec4 paperDraw()
{
    vec2 pos = roomPixSnap(gl_FragCoord.xy);
    float cs = cos(paperSt.y);
    float sn = sin(paperSt.y);
    vec2 d = pos - paperQuad.xy;
    vec2 uv = vec2(d.x * cs + d.y * sn, -d.x * sn + d.y * cs) / (2.0 * paperQuad.zw) + 0.5;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0)
        return vec4(0.0);
    vec4 picture = textureLod(paperPicture_f15, uv, 0.0);
    if (picture.a < 0.004)
        return vec4(0.0);
    vec3 colour = picture.rgb / picture.a;
    float seed = paperSt.z;

    // The burn front: the bottom edge goes first, raggedly, a little sooner up the middle.
    float n = fbmT(roomNoise_f13_linearRepeat, uv * vec2(5.0, 4.0) + seed * 37.0, 3);
    float f = (1.0 - uv.y) * 0.8 + n * 0.45 + abs(uv.x - 0.5) * 0.15;
    float e = f - (paperSt.x * 1.45 - 0.08);
    if (e < -0.004)
        return vec4(0.0);
    float scorch = 1.0 - smoothstep(0.0, 0.3, e);
    float charred = 1.0 - smoothstep(0.03, 0.12, e);
    float rim = 1.0 - smoothstep(0.0, 0.045, e);

    // Lit by the fire.
    float I = saturate(roomU.intensity + roomU.burst * 0.3) * roomU.lit * roomU.fx.x;
    vec3 light = mix(roomU.tint.rgb * 0.5, vec3(0.98, 0.76, 0.56), saturate(0.3 + 0.7 * I)) * (1.0 + 0.2 * uv.y * I);
    colour *= light;
    colour = mix(colour, colour * vec3(0.5, 0.3, 0.15), scorch * 0.9);
    colour = mix(colour, vec3(0.045, 0.03, 0.025), charred);

    float flick = 0.7 + 0.3 * vnoiseT(roomNoise_f13_linearRepeat, uv * 9.0 + vec2(0.0, roomU.time * 3.0) + seed * 11.0);
    float ember = smoothstep(0.62, 0.85,
                             vnoiseT(roomNoise_f13_linearRepeat, uv * 34.0 + seed * 23.0 + vec2(0.0, roomU.time * 0.6)));
    colour += vec3(1.0, 0.36, 0.08) * ember * charred * (1.0 - rim) * 0.9 * flick;
    colour += vec3(1.0, 0.5, 0.15) * rim * 2.0 * flick;

    float a = picture.a * smoothstep(-0.004, 0.006, e);
    vec4 result = vec4(colour * a, a);

    vec2 fuv = (pos - roomU.firebox.xy) / roomU.firebox.zw;
    if (paperSt.w < 0.5) {
        vec4 fm = textureLod(roomFireFront_f10, fuv, 0.0);
        float k = 0.45 * a;
        result = fm * k + result * (1.0 - fm.a * k);
    }
    if (fuv.x > 0.0 && fuv.y > 0.0 && fuv.x < 1.0 && fuv.y < 1.0)
        result *= 1.0 - textureLod(roomGrate_f7, fuv, 0.0).a;
    return result;
}
#endif
