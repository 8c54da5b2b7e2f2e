#pragma once

// Small deterministic painting kit for the room generator: a seeded random stream,
// value noise, float colour buffers and per-pixel fills through anti-aliased masks.
// Nothing here uses the standard library's distributions, whose results differ
// between implementations: the same seed must give the same bytes everywhere.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

struct Vec3 {
    double r = 0, g = 0, b = 0;
    constexpr Vec3() = default;
    constexpr Vec3(double r_, double g_, double b_) : r(r_), g(g_), b(b_) {}
    Vec3 operator+(const Vec3& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Vec3 operator-(const Vec3& o) const { return {r - o.r, g - o.g, b - o.b}; }
    Vec3 operator*(const Vec3& o) const { return {r * o.r, g * o.g, b * o.b}; }
    Vec3 operator*(double k) const { return {r * k, g * k, b * k}; }
    Vec3& operator+=(const Vec3& o) { r += o.r; g += o.g; b += o.b; return *this; }
};

// A colour from "#rrggbb".
Vec3 hex(const char* text);
Vec3 mix(const Vec3& a, const Vec3& b, double k);
double clamp01(double x);
double smoothstep(double a, double b, double x);
double lerp(double a, double b, double k);
QColor toColor(const Vec3& c, double alpha = 1);
Vec3 fromColor(QRgb c);

// splitmix64: a seeded stream.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();                       // [0, 1)
    double range(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return int(uniform() * n); }
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

// Integer hash to [0, 1).
double hash2(int x, int y, std::uint32_t seed);
// Smooth value noise in [0, 1] and its fractal sum.
double vnoise(double x, double y, std::uint32_t seed);
double fbm(double x, double y, int octaves, std::uint32_t seed);
// Cellular noise: distance to the nearest and second-nearest jittered point, and the
// nearest cell's id hash.
struct Cell {
    double d1, d2;
    double id;
    QPointF centre;
};
Cell cellular(double x, double y, std::uint32_t seed, double jitter = 0.8);

QPainterPath rectPath(const QRectF& r);

// A float RGB picture.
class Canvas {
public:
    Canvas() = default;
    Canvas(int w, int h, Vec3 fill = {});
    int width() const { return w_; }
    int height() const { return h_; }
    Vec3& at(int x, int y) { return px_[std::size_t(y) * w_ + x]; }
    const Vec3& at(int x, int y) const { return px_[std::size_t(y) * w_ + x]; }
    // Fills where the mask covers, blending by coverage; the shader gets pixel centres.
    void fill(const QPainterPath& path, const std::function<Vec3(double, double)>& shader);
    void fill(const QRectF& rect, const std::function<Vec3(double, double)>& shader);
    void fill(const QPainterPath& path, const Vec3& colour);
    void fill(const QRectF& rect, const Vec3& colour) { fill(rectPath(rect), colour); }
    // Multiplies the colour where the mask covers (shadows, tints), by coverage.
    void multiply(const QPainterPath& path, const std::function<Vec3(double, double)>& shader);
    // Composites a premultiplied painting over the canvas.
    void over(const QImage& premultiplied);
    QImage toImage() const;
    static Canvas fromImage(const QImage& image);

private:
    int w_ = 0, h_ = 0;
    std::vector<Vec3> px_;
};

// A float map (light, occlusion).
class Map {
public:
    Map() = default;
    Map(int w, int h, double fill = 0) : w_(w), h_(h), v_(std::size_t(w) * h, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    double& at(int x, int y) { return v_[std::size_t(y) * w_ + x]; }
    double at(int x, int y) const { return v_[std::size_t(y) * w_ + x]; }
    double sample(double x, double y) const;  // bilinear, clamped
    // Adds (or with mode multiply, multiplies) a value by the coverage of a path.
    void add(const QPainterPath& path, const std::function<double(double, double)>& value);
    void multiply(const QPainterPath& path, const std::function<double(double, double)>& value);
    void blur(int radius);
    static Map coverage(const QPainterPath& path, int w, int h, bool antialias = true);

private:
    int w_ = 0, h_ = 0;
    std::vector<double> v_;
};

// The anti-aliased coverage of a path, clipped to the canvas, for per-pixel work.
QImage coverageMask(const QPainterPath& path, int w, int h, bool antialias = true);

// A premultiplied picture with straight alpha (Format_ARGB32), each channel rounded to
// nearest in integers; a picture already in Format_ARGB32 comes back as it is. Qt's own conversion divides with the processor's approximate
// reciprocal, whose last bits differ between processors: the same picture would not give
// the same bytes on every machine.
QImage straightAlpha(const QImage& premultiplied);

// 4 x 4 ordered dithering threshold in (0, 1).
double bayer4(int x, int y);

QPainterPath rectPath(const QRectF& r);
QPainterPath roundedPath(const QRectF& r, double radius);
QPainterPath ellipsePath(const QRectF& r);
QPainterPath polygonPath(std::initializer_list<QPointF> points);
