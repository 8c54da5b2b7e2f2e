#pragma once

#include "../lofi/KitTestSupport.h"
#include "scenes/LofiCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

// Running a scene script the way the renderer does: both sketches reset before every frame,
// dt = 1/24, t counted from 0.
namespace scenetest {

constexpr float dt24 = 1.0f / 24;

inline LofiOn onOf(std::initializer_list<const char*> ids)
{
    LofiOn on;
    for (const char* id : ids)
        on.ids.insert(QString::fromLatin1(id));
    return on;
}

// Every effect of a catalogue scene.
inline LofiOn allOf(const QString& scene)
{
    LofiOn on;
    const auto spec = LofiSpec::named(scene);
    for (const auto& e : spec->effects)
        on.ids.insert(e.first);
    return on;
}

struct Runner {
    explicit Runner(LofiScript& script, float W = 1440, float H = 810) : script(script), W(W), H(H) {}

    LofiScript& script;
    float W, H;
    float t = 0;
    Sketch n, a;

    // Runs `frames` frames; the sketches hold the last one.
    void run(int frames, const LofiOn& on, float dt = dt24)
    {
        for (int i = 0; i < frames; ++i) {
            n.reset();
            a.reset();
            script.frame(n, a, W, H, t, dt, on);
            t += dt;
        }
    }
};

inline int count(const Sketch& sk, int kind)
{
    int c = 0;
    for (const LofiPrim& p : sk.prims)
        c += kindOf(p) == kind;
    return c;
}

// Nothing emitted is invisible, over-opaque or not a number.
inline void expectSane(const Sketch& sk)
{
    for (const LofiPrim& p : sk.prims) {
        for (float v : {p.geo.x, p.geo.y, p.geo.z, p.geo.w, p.rot.x, p.rot.y, p.color.w, p.par.x, p.par.y})
            ASSERT_TRUE(std::isfinite(v));
        ASSERT_GT(p.color.w, 0.001f);
        ASSERT_LE(p.color.w, 1.0f);
    }
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { Rnd::reset(); }
    void TearDown() override { Rnd::reset(); }
};

} // namespace scenetest
