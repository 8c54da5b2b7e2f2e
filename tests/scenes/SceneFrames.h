#pragma once

// Running a scene script frame by frame at a fixed size, with a chosen set of effects and
// the random stream started from the same place, and picking its primitives apart.

#include "../lofi/KitTestSupport.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <vector>

namespace sceneframes {

inline LofiOn effects(const QStringList& ids)
{
    LofiOn on;
    for (const QString& id : ids)
        on.ids.insert(id);
    return on;
}

// One frame's output.
struct Frame {
    Sketch n, a;
};

// Steps a script at dt = 1/24 from t = 0, as the lofi test does.
struct Runner {
    explicit Runner(LofiScript& s) : script(s) {}
    LofiScript& script;
    float W = 1440, H = 900;
    float t = 0;
    float dt = 1.0f / 24;
    Frame last;

    Frame& step(const LofiOn& on)
    {
        last.n.reset();
        last.a.reset();
        script.frame(last.n, last.a, W, H, t, dt, on);
        t += dt;
        return last;
    }
    Frame& run(int frames, const LofiOn& on)
    {
        for (int i = 0; i < frames; ++i)
            step(on);
        return last;
    }
};

inline std::vector<LofiPrim> ofKind(const Sketch& sk, int kind)
{
    std::vector<LofiPrim> out;
    for (const LofiPrim& p : sk.prims)
        if (kindOf(p) == kind)
            out.push_back(p);
    return out;
}

inline bool sameColour(const LofiPrim& p, Vec3 c)
{
    return std::fabs(p.color.x - c.x) < 1e-6f && std::fabs(p.color.y - c.y) < 1e-6f &&
           std::fabs(p.color.z - c.z) < 1e-6f;
}

inline std::vector<LofiPrim> ofColour(const Sketch& sk, int kind, Vec3 c)
{
    std::vector<LofiPrim> out;
    for (const LofiPrim& p : sk.prims)
        if (kindOf(p) == kind && sameColour(p, c))
            out.push_back(p);
    return out;
}

// A line primitive's ends, tail first, as the line encoding stores them.
struct Ends {
    Vec2 tail, head;
};
inline Ends lineEnds(const LofiPrim& p)
{
    const Vec2 c{p.geo.x, p.geo.y}, d{p.rot.x, p.rot.y};
    return {c - p.par.y * d, c + p.par.y * d};
}

inline bool allFinite(const Sketch& sk)
{
    for (const LofiPrim& p : sk.prims)
        for (float v : {p.geo.x, p.geo.y, p.geo.z, p.geo.w, p.rot.x, p.rot.y, p.color.w, p.par.x, p.par.y})
            if (!std::isfinite(v))
                return false;
    return true;
}

} // namespace sceneframes
