#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QSet>
#include <QString>

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Clock;
class QPainter;

// The lofi scene engine's vocabulary: what a scene is made of (LofiSpec, LofiSound,
// LofiMask), what travels with a scene while it shows (LofiOn, LofiFlags), and what its
// script draws with (LofiPrim, Sketch, LofiScript, Rnd and the small records of the
// effects). Coordinates are scene units: art pixels of a 320 x 180 grid (y down) in a
// pixel-art scene, drawable pixels from the painting's top-left corner in a painted one.

// ------------------------------------------------------------------ small vectors

struct Vec2 {
    float x = 0, y = 0;
};
constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
constexpr Vec2 operator*(float k, Vec2 a) { return {a.x * k, a.y * k}; }
constexpr bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

// A colour 0...1, straight (not premultiplied).
struct Vec3 {
    float x = 0, y = 0, z = 0;
};
constexpr bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Colours are written as 0...255 triples.
constexpr Vec3 rgb(float r, float g, float b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// A closed range of floats, lo...hi (random intervals of the effects).
struct FloatRange {
    float lo = 0, hi = 0;
};

// A rectangle by its corners in scene units: painting fractions in painted scenes, art
// pixels in pixel scenes.
struct ARect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const ARect&) const = default;
};

// ------------------------------------------------------------------ primitives

// What the GPU reads per primitive: four float4, 64 bytes.
//   geo    centre x, y; half extents of the quad before rotation
//   rot    cos, sin of the rotation (1, 0 unrotated); kind 0...5; mask number 0...4
//   color  r, g, b, a straight, a in [0, 1] (the shader premultiplies)
//   par    the kind's parameters; unused components 0
struct LofiPrim {
    Float4 geo;
    Float4 rot;
    Float4 color;
    Float4 par;

    // The kinds, as stored in rot.z.
    enum Kind : int { rect = 0, glow = 1, ellipse = 2, line = 3, sprite = 4, strip = 5 };
};
static_assert(sizeof(LofiPrim) == 64 && alignof(LofiPrim) == 16);
static_assert(offsetof(LofiPrim, geo) == 0 && offsetof(LofiPrim, rot) == 16 &&
              offsetof(LofiPrim, color) == 32 && offsetof(LofiPrim, par) == 48);

// Rounds halves away from zero, as every pixel snap does.
inline float roundAway(float v) { return std::round(v); }

// Collects one frame's primitives for one layer. Every add follows one rule: the opacity
// asked for is scaled by `alpha`; at 0.001 or less nothing is added, otherwise the
// primitive goes in with its alpha capped at 1 and the current `mask`. A primitive with
// a value that is not finite is never added (it would draw garbage or nothing at all).
class Sketch {
public:
    std::vector<LofiPrim> prims;  // in the order added; the order of drawing
    float alpha = 1;              // scales every opacity added while it is set
    int mask = 0;                 // 0 = none, k = the scene's k-th mask

    // Empties the primitives, keeping their storage; alpha 1, mask 0.
    void reset();

    // Kind 0: the rectangle between the corners; nothing when it has no width or height.
    void rect(float x0, float y0, float x1, float y1, Vec3 col, float a);
    // Kind 0: the art pixel holding (x, y), centre (round(x) + 0.5, round(y) + 0.5).
    void px(float x, float y, Vec3 col, float a);
    // Kind 1: a disc fading from the centre to radius r; nothing when r <= 0 or a <= 0.
    void glow(float x, float y, float r, Vec3 col, float a);
    // Kind 2: a filled ellipse, or a ring of width `ring`; nothing when a radius is <= 0.
    void ellipse(float x, float y, float rx, float ry, Vec3 col, float a, float ring = 0);
    // Kind 3: a capsule of half width hw from p to q; p == q still gives a dot.
    void line(Vec2 p, Vec2 q, float hw, Vec3 col, float a);
    // Kind 4: atlas cell `cell` (0...15; only a counts), or a soft blob in col for cell -1.
    void sprite(float x, float y, float hw, float hh, float cell, Vec3 col, float a, Vec2 rot = {1, 0});
    // Kind 5: the painting shown displaced by (ox, oy) over the rectangle centred at (x, y).
    void strip(float x, float y, float hw, float hh, float ox, float oy, float a);

    // The rule itself, for any kind: returns whether the primitive was added.
    bool add(int kind, Vec2 centre, Vec2 half, Vec2 rot, Vec3 col, float a, Vec2 par = {});
};

// ------------------------------------------------------------------ scene description

// One sound layer of a scene.
struct LofiSound {
    QString id;     // within the scene; the sound part of its settings keys
    QString title;  // menu title
    QString layer;  // the layer or loop that plays it (several ids may share one)
    float level = 0.5f;  // default volume 0...1
    bool on = false;     // plays by default
};

// One flag written by the main thread and read by the audio thread: a whole bool,
// relaxed, with no ordering against the other flags.
class LofiFlag {
public:
    LofiFlag& operator=(bool v)
    {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return value_.load(std::memory_order_relaxed); }
    LofiFlag() = default;
    LofiFlag(const LofiFlag&) = delete;
    LofiFlag& operator=(const LofiFlag&) = delete;

private:
    std::atomic<bool> value_{false};
};

// The event flags a scene script raises for the sound engine; all false when made.
struct LofiFlags {
    LofiFlag zap;      // a neon sign or vending machine is in a flicker burst
    LofiFlag flick;    // a tube light is in a flicker burst
    LofiFlag crossOn;  // the level-crossing bell rings
    LofiFlag fireOn;   // the fire or stove is on

    struct Values {
        bool zap = false, flick = false, crossOn = false, fireOn = false;
        bool operator==(const Values&) const = default;
    };
    Values values() const { return {zap, flick, crossOn, fireOn}; }
    void clear()
    {
        zap = false;
        flick = false;
        crossOn = false;
        fireOn = false;
    }
};

// Where the sound engine keeps the flags of the scene it plays. The main thread swaps in
// a new scene's flags while the audio thread may be reading the old ones; each holds its
// own reference, so the old object lives until the last reader lets it go.
class LofiFlagsSlot {
public:
    void set(std::shared_ptr<LofiFlags> flags) { flags_.store(std::move(flags)); }
    std::shared_ptr<LofiFlags> get() const { return flags_.load(); }
    // The current values; all false without flags.
    LofiFlags::Values read() const
    {
        const auto flags = flags_.load();
        return flags ? flags->values() : LofiFlags::Values{};
    }

private:
    std::atomic<std::shared_ptr<LofiFlags>> flags_;
};

// The effects switched on for the scene shown.
struct LofiOn {
    QSet<QString> ids;
    bool has(const QString& id) const { return ids.contains(id); }
};

class LofiScript;

// The shape of a mask, in unit coordinates of the painting (0...1 across, y down), except
// `runs`, which are art pixels of the 320 x 180 grid. Painted in order into a grey bitmap,
// not combined as sets: an `inverse` inside a `union_` repaints the whole canvas.
class LofiMask {
public:
    enum class Kind { rects, poly, ellipses, runs, inverse, union_, minus };
    using Quad = std::array<float, 4>;

    static LofiMask rects(std::vector<Quad> rects);       // (x0, y0, x1, y1) each
    static LofiMask poly(std::vector<Vec2> points);       // closed, nonzero winding
    static LofiMask ellipses(std::vector<Quad> ellipses); // (cx, cy, rx, ry) each
    static LofiMask runs(std::vector<std::uint16_t> triples);  // (x0, y, x1) each
    static LofiMask inverse(LofiMask inner);
    static LofiMask union_(std::vector<LofiMask> members);
    static LofiMask minus(LofiMask a, LofiMask b);

    // A polygon given in art pixels.
    static LofiMask artPoly(const std::vector<std::pair<float, float>>& points);
    // Rectangles given in art pixels.
    static LofiMask panes(const std::vector<ARect>& panes);

    // Paints the mask into a w x h grey target whose origin is its top-left corner,
    // white when `white`, else black. The painter's antialiasing is the caller's choice.
    void fill(QPainter& painter, int w, int h, bool white) const;

    Kind kind() const { return kind_; }
    const std::vector<Quad>& quads() const { return quads_; }
    const std::vector<Vec2>& points() const { return points_; }
    const std::vector<std::uint16_t>& runValues() const { return runs_; }
    const std::vector<LofiMask>& members() const { return members_; }

private:
    explicit LofiMask(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::vector<Quad> quads_;          // rects, ellipses
    std::vector<Vec2> points_;         // poly
    std::vector<std::uint16_t> runs_;  // runs
    std::vector<LofiMask> members_;    // inverse (1), union_ (n), minus (2)
};

// The four masks of a scene baked into one RGBA8 texture's bytes: mask 1 in red, 2 in
// green, 3 in blue, 4 in alpha; 320 x 180 hard-edged for pixel art, 640 x 360 smoothed
// for paintings. Masks after the fourth are left out.
struct LofiMaskTexels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // 4 x width x height, rows from the top
    std::uint8_t at(int x, int y, int channel) const
    {
        return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
    }
};
LofiMaskTexels bakeMaskTexels(const std::vector<LofiMask>& masks, bool pixel);

// One scene of the catalogue.
struct LofiSpec {
    QString id;     // names the painting and every per-scene settings key
    QString title;  // menu name
    QString style;  // "Lofi Anime", "Painted Anime" or "Pixel Art"
    bool pixel = false;  // 320 x 180 art pixels, else the painting's fitted size
    std::vector<std::pair<QString, QString>> effects;  // (effect id, menu title) in menu order
    std::vector<LofiSound> sounds;                     // in menu order
    std::vector<LofiMask> masks;                       // only the first four are used
    std::function<std::unique_ptr<LofiScript>()> make; // a fresh script per call
    QString atlas;  // sprite atlas "Leaves/<atlas>.png"

    // The painting: "Scenes/<id>.jpg" among the installed resources, else
    // "scenes/<id>/<id>.jpg" in the development assets; nothing when neither exists.
    std::optional<QString> imageURL() const;
    // The same rule with the two folders given (either may be absent).
    static std::optional<QString> imageFile(const QString& id, const std::optional<QString>& resourcesDir,
                                            const QString& devAssetsDir);

    // The first catalogue entry with this id (defined with the catalogue, beside the scenes).
    static std::optional<LofiSpec> named(const QString& id);
    // The same search in a given list.
    static std::optional<LofiSpec> named(const QString& id, const std::vector<LofiSpec>& catalogue);
};

// ------------------------------------------------------------------ scene scripts

// The base of every scene script. Made fresh for every renderer; its flags object is
// made with it and never replaced, and is shared with the sound engine.
class LofiScript {
public:
    LofiScript();
    virtual ~LofiScript();
    LofiScript(const LofiScript&) = delete;
    LofiScript& operator=(const LofiScript&) = delete;

    // One drawn frame while effects are on: n is composited over the painting, a is added
    // with a screen blend. W x H is 320 x 180 or the painting's fitted size; t wraps at
    // 3600 s; dt <= 0.05 s; only effects whose ids are in `on` draw and advance.
    virtual void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on);
    // The painting's vertical offset in points at time t.
    virtual float sway(float t, const LofiOn& on);

    const std::shared_ptr<LofiFlags> flags;
};

// The one random stream of the scene scripts and the effects: 64-bit xorshift from a
// fixed start, never reseeded. Main thread only (no lock).
class Rnd {
public:
    static constexpr std::uint64_t seed = 0x9E3779B97F4A7C15ull;

    static std::uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Uniform in [0, 1) with 24 bits.
    static float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    static float range(float lo, float hi) { return lo + unit() * (hi - lo); }
    static float range(FloatRange r) { return range(r.lo, r.hi); }
    static bool chance(float p) { return unit() < p; }
    // 0...n-1. A count below 1 gives 0 without a draw.
    static int pick(int n)
    {
        if (n < 1)
            return 0;
        const int i = static_cast<int>(static_cast<float>(n) * unit());
        return i < n - 1 ? i : n - 1;
    }

    static std::uint64_t state() { return s; }
    // Tests only: restarts the stream from `state`. The xorshift never leaves 0, so 0 is
    // refused (false, nothing changed).
    static bool reset(std::uint64_t state = seed);

private:
    static inline std::uint64_t s = seed;
};

// The wall clock (seconds since 1970) that the scenes showing real time read each frame.
namespace LofiClock {
double now();
// Tests: a clock to read instead of the real one; null gives the real one back.
void use(const Clock* clock);
} // namespace LofiClock

// ------------------------------------------------------------------ effect records

// A neon sign: its rectangle and glow colour, its flicker timers and its pulse phase.
struct Sign {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Vec3 col;
    float next = 0;   // seconds to the next burst
    float burst = 0;  // seconds of burst left; <= 0 none
    float tog = 0;    // seconds to the next toggle within a burst
    bool off = false; // dark now
    float ph = 0;     // phase of the glow's pulse
};

// A flickering tube light: the sign's timers without a rectangle.
struct Tube {
    float next = 0;
    float burst = 0;
    float tog = 0;
    bool off = false;

    // Advances the timers; true while a burst is under way (defined with the flicker
    // effects).
    bool step(float dt, FloatRange every);
};

// A twinkling light or star.
struct Twinkle {
    float x = 0, y = 0;
    float ph = 0;  // phase
    float sp = 0;  // radians per second
    float r = 0;   // radius
};

// ------------------------------------------------------------------ polygons

// Polygons are points in scene units, closed from the last point back to the first.
using Polygon = std::vector<Vec2>;

Polygon poly(const std::vector<std::pair<float, float>>& pairs);
// Even-odd crossing test; an empty polygon holds nothing.
bool inPoly(const Polygon& p, float x, float y);
// Bounding box; (0, 0, 1, 1) for no points.
ARect polyBox(const Polygon& p);
// A random point inside (up to 60 tries of two draws each), else the first vertex.
// An empty polygon gives (0, 0) without a draw.
Vec2 ptIn(const Polygon& p);
// Bounding box of rectangles; (0, 0, 0, 0) for none.
ARect rectsBox(const std::vector<ARect>& rects);
