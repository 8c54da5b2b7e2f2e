#pragma once

// Running a scene script frame by frame as the renderer does: both sketches reset, the
// pixel-art drawing space, dt = 1/24 unless given.
#include "../lofi/KitTestSupport.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace scenetest {

constexpr float frameDt = 1.0f / 24;

inline LofiOn onOf(const QStringList& ids)
{
    LofiOn on;
    for (const QString& id : ids)
        on.ids.insert(id);
    return on;
}

struct Frames {
    Sketch n, a;
    float t = 0;

    // One frame at the current time, then the time moves on by dt.
    void step(LofiScript& script, const LofiOn& on, float dt = frameDt)
    {
        n.reset();
        a.reset();
        script.frame(n, a, 320, 180, t, dt, on);
        t += dt;
    }
    void run(LofiScript& script, const LofiOn& on, int frames, float dt = frameDt)
    {
        for (int i = 0; i < frames; ++i)
            step(script, on, dt);
    }
};

inline bool finitePrim(const LofiPrim& p)
{
    const Float4* v[] = {&p.geo, &p.rot, &p.color, &p.par};
    for (const Float4* f : v)
        if (!std::isfinite(f->x) || !std::isfinite(f->y) || !std::isfinite(f->z) || !std::isfinite(f->w))
            return false;
    return true;
}

inline int count(const Sketch& sk, int kind, int mask = -1)
{
    return static_cast<int>(std::count_if(sk.prims.begin(), sk.prims.end(), [&](const LofiPrim& p) {
        return kindOf(p) == kind && (mask < 0 || maskOf(p) == mask);
    }));
}

// Primitives of a kind centred at (x, y).
inline int countAt(const Sketch& sk, int kind, float x, float y)
{
    return static_cast<int>(std::count_if(sk.prims.begin(), sk.prims.end(), [&](const LofiPrim& p) {
        return kindOf(p) == kind && p.geo.x == x && p.geo.y == y;
    }));
}

} // namespace scenetest
