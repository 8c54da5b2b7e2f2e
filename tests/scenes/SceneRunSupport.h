#pragma once

// Running a scene script the way the renderer does: sketches reset before every frame, the
// clock stepping by 1/24 s, a chosen set of effects on.

#include "../lofi/KitTestSupport.h"

#include <initializer_list>
#include <vector>

inline constexpr float frameDt = 1.0f / 24;

inline LofiOn onOf(std::initializer_list<const char*> ids)
{
    LofiOn on;
    for (const char* id : ids)
        on.ids.insert(QString::fromLatin1(id));
    return on;
}

struct SceneRun {
    Sketch n, a;
    float t = 0;

    // One frame at time t (then t advances by dt), into freshly reset sketches.
    void frame(LofiScript& s, const LofiOn& on, float dt = frameDt)
    {
        n.reset();
        a.reset();
        s.frame(n, a, 320, 180, t, dt, on);
        t += dt;
    }
    void frames(LofiScript& s, const LofiOn& on, int count)
    {
        for (int i = 0; i < count; ++i)
            frame(s, on);
    }
};

inline bool sameRect(const LofiPrim& p, float cx, float cy, float hw, float hh)
{
    return p.geo.x == cx && p.geo.y == cy && p.geo.z == hw && p.geo.w == hh;
}

// The primitives of one kind in a sketch.
inline std::vector<LofiPrim> ofKind(const Sketch& sk, int kind)
{
    std::vector<LofiPrim> out;
    for (const LofiPrim& p : sk.prims)
        if (kindOf(p) == kind)
            out.push_back(p);
    return out;
}

// The value of the k-th catalogue mask (1...4) of a pixel scene at art pixel (x, y).
inline int maskAt(const LofiMaskTexels& texels, int k, int x, int y) { return texels.at(x, y, k - 1); }

using SceneTest = KitTest;
