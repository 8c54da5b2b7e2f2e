#include "scenes/SeaGlints.h"

#include "lofi/LofiKitCommon.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

void stepGlints(std::vector<SeaGlint>& glints, float& timer, const Polygon& sea, const SeaGlintRule& rule,
                Sketch& a, float W, float H, float dt)
{
    const float s = W / 1440;
    runSpawnTimer(
        timer, dt, rule.every > 0, [&] { return rule.every; },
        [&] {
            Vec2 p;
            for (int attempt = 0; attempt < 4; ++attempt) {
                p = ptIn(sea);
                const float u = Rnd::unit();
                if (attempt == 3 || rule.accept(p, u))
                    break;
            }
            SeaGlint g;
            g.x = p.x;
            g.y = p.y;
            g.life = Rnd::range(0.3f, 0.9f);
            g.len = (2 + 5 * Rnd::unit()) * s * rule.reach(p.y);
            glints.push_back(g);
        });
    ageAndCull(glints, dt, [](SeaGlint& g) -> float& { return g.t; }, [](const SeaGlint& g) { return g.life; });
    const float h = std::max(1.0f, s);
    for (const SeaGlint& g : glints) {
        if (!(g.len > 0))
            continue;
        // From its top-left corner (x W - len / 2, y H), len wide and h high.
        a.add(LofiPrim::rect, {g.x * W, g.y * H + h / 2}, {g.len / 2, h / 2}, {1, 0}, rule.col,
              rule.peak * std::sin(kPi * g.t / g.life));
    }
}
