// Hashes and noise. The integer versions hash every lattice point; the T versions read the
// 256 x 256 noise lattice texture (GPU::noiseTex, texel (x, y) = hash2i(x, y) in 8 bits),
// which is cheaper on GPUs with slow integer multiplies. The lattice must be sampled with
// linear filtering and repeat addressing ("_linearRepeat"); the T versions repeat every
// 256 lattice cells.

// lowbias32
uint hashu(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// 0 to 1.
float hash2i(ivec2 c)
{
    uint h = hashu((uint(c.x) * 1597334677u) ^ hashu(uint(c.y) + 0x9e3779b9u));
    return float(h) / 4294967295.0;
}

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    ivec2 c = ivec2(i);
    float a = hash2i(c);
    float b = hash2i(c + ivec2(1, 0));
    float d = hash2i(c + ivec2(0, 1));
    float e = hash2i(c + ivec2(1, 1));
    return mix(mix(a, b, u.x), mix(d, e, u.x), u.y);
}

// One filtered read: the bilinear filter between lattice centres, fed with the
// smoothstepped fraction, interpolates as vnoise does.
float vnoiseT(sampler2D nz, vec2 p)
{
    vec2 i = floor(p);
    vec2 f = p - i;
    vec2 w = f * f * (3.0 - 2.0 * f);
    return texture(nz, (i + w + 0.5) / 256.0).r;
}

float fbm(vec2 p, int oct)
{
    float s = 0.0;
    float a = 0.5;
    float n = 0.0;
    for (int k = 0; k < oct; ++k) {
        s += a * vnoise(p);
        n += a;
        p = vec2(1.6 * p.x + 1.2 * p.y, -1.2 * p.x + 1.6 * p.y) + vec2(5.1, 1.7);
        a *= 0.5;
    }
    return s / n;
}

float fbmT(sampler2D nz, vec2 p, int oct)
{
    float s = 0.0;
    float a = 0.5;
    float n = 0.0;
    for (int k = 0; k < oct; ++k) {
        s += a * vnoiseT(nz, p);
        n += a;
        p = vec2(1.6 * p.x + 1.2 * p.y, -1.2 * p.x + 1.6 * p.y) + vec2(5.1, 1.7);
        a *= 0.5;
    }
    return s / n;
}

// A unit vector.
vec2 grad2(ivec2 c)
{
    float angle = hash2i(c) * 6.2831853;
    return vec2(cos(angle), sin(angle));
}

// About -1 to 1.
float gnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    ivec2 c = ivec2(i);
    float a = dot(grad2(c), f);
    float b = dot(grad2(c + ivec2(1, 0)), f - vec2(1.0, 0.0));
    float d = dot(grad2(c + ivec2(0, 1)), f - vec2(0.0, 1.0));
    float e = dot(grad2(c + ivec2(1, 1)), f - vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(d, e, u.x), u.y) * 1.41;
}

float ridged(vec2 p, int oct)
{
    float s = 0.0;
    float a = 0.5;
    float w = 1.0;
    float n = 0.0;
    for (int k = 0; k < oct; ++k) {
        float r = 1.0 - abs(gnoise(p));
        r *= r;
        s += a * r * w;
        n += a;
        w = saturate(1.6 * r);
        p = vec2(1.7 * p.x + 1.1 * p.y, -1.1 * p.x + 1.7 * p.y) + vec2(2.3, 7.9);
        a *= 0.5;
    }
    return s / n;
}

// The lattice byte of a point, unfiltered; the lattice repeats every 256 cells.
float hashT(sampler2D nz, ivec2 c)
{
    return texelFetch(nz, c & 255, 0).r;
}

// Cell noise: (distance to the nearest feature point, distance to the cell border), and
// the nearest point's cell.
vec2 voronoi(vec2 p, out ivec2 cellId)
{
    vec2 ip = floor(p);
    vec2 fp = fract(p);
    float d1 = 8.0;
    float d2 = 8.0;
    cellId = ivec2(ip);
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            ivec2 c = ivec2(ip) + ivec2(i, j);
            vec2 offset = vec2(hash2i(c), hash2i(c + ivec2(31, 17)));
            vec2 r = vec2(float(i), float(j)) + offset - fp;
            float dd = dot(r, r);
            if (dd < d1) {
                d2 = d1;
                d1 = dd;
                cellId = c;
            } else if (dd < d2) {
                d2 = dd;
            }
        }
    }
    return vec2(sqrt(d1), sqrt(d2) - sqrt(d1));
}

vec2 voronoiT(sampler2D nz, vec2 p, out ivec2 cellId)
{
    vec2 ip = floor(p);
    vec2 fp = fract(p);
    float d1 = 8.0;
    float d2 = 8.0;
    cellId = ivec2(ip);
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            ivec2 c = ivec2(ip) + ivec2(i, j);
            vec2 offset = vec2(hashT(nz, c), hashT(nz, c + ivec2(31, 17)));
            vec2 r = vec2(float(i), float(j)) + offset - fp;
            float dd = dot(r, r);
            if (dd < d1) {
                d2 = d1;
                d1 = dd;
                cellId = c;
            } else if (dd < d2) {
                d2 = dd;
            }
        }
    }
    return vec2(sqrt(d1), sqrt(d2) - sqrt(d1));
}
