#include "Leaves.h"

#include "Blade.h"

namespace leafart {

namespace {

float deg(float d) { return d * kPi / 180; }

struct Palette {
    std::uint32_t inner, middle, outer, vein, stem;
};

BladeStyle styled(const Palette& p, std::uint32_t seed, float rotation)
{
    BladeStyle s;
    s.inner = hex(p.inner);
    s.middle = hex(p.middle);
    s.outer = hex(p.outer);
    s.veinColour = hex(p.vein);
    s.stem = hex(p.stem);
    s.seed = seed;
    s.rotation = rotation;
    return s;
}

// A lobe from the base point outwards.
Lobe ray(float angleDeg, float length, float width)
{
    Lobe l;
    l.angle = deg(angleDeg);
    l.length = length;
    l.width = width;
    return l;
}

// A side lobe branching off a parent lobe's axis at t, turned by `turnDeg` from it.
Lobe branch(const Lobe& parent, float t, float turnDeg, float length, float width)
{
    Lobe l;
    l.origin = parent.origin + Vec2 {std::sin(parent.angle), std::cos(parent.angle)} * (t * parent.length);
    l.angle = parent.angle + deg(turnDeg);
    l.length = length;
    l.width = width;
    l.p = 0.55f;
    l.q = 1.35f;
    l.vein = 0.55f;
    return l;
}

// Japanese maple: seven (or five) slender, finely toothed lobes, spread like a hand.
Blade palmatum(const Palette& colours, std::uint32_t seed, float rotation, int count, float spread, float slender)
{
    Rng rng(seed);
    Blade b;
    b.palm = 0.15f;
    b.palmCentre = {0, 0.05f};
    b.round = 0.025f;
    const float angles7[] = {0, 38, -38, 78, -78, 124, -124};
    const float lengths7[] = {1.0f, 0.95f, 0.95f, 0.8f, 0.8f, 0.5f, 0.5f};
    const float angles5[] = {0, 48, -48, 102, -102};
    const float lengths5[] = {1.0f, 0.92f, 0.92f, 0.62f, 0.62f};
    for (int i = 0; i < count; ++i) {
        const float angle = (count == 7 ? angles7[i] : angles5[i]) * spread + rng.range(-4, 4);
        const float length = (count == 7 ? lengths7[i] : lengths5[i]) * rng.range(0.95f, 1.03f);
        Lobe l = ray(angle, length, 0.19f * length * slender);
        l.p = 0.75f;
        l.q = 1.45f;
        l.bend = rng.range(-0.05f, 0.05f);
        l.teeth = 13 * length;
        l.toothDepth = 0.16f;
        l.teeth2 = 27 * length;
        l.tooth2Depth = 0.07f;
        l.toothStart = 0.3f;
        l.sideSpacing = 0.11f;
        l.sideAngle = 0.75f;
        b.lobes.push_back(l);
    }
    b.style = styled(colours, seed, rotation);
    b.style.veinWidth = 0.014f;
    b.style.stemLength = 0.42f;
    b.style.stemWidth = 0.018f;
    b.style.stemCurve = rng.range(-0.12f, 0.12f);
    return b;
}

// Sugar and Norway maples: five broad lobes with a few big pointed teeth and round sinuses.
Blade sugarMaple(const Palette& colours, std::uint32_t seed, float rotation, float broad, float teeth)
{
    Rng rng(seed);
    Blade b;
    b.palm = 0.3f * broad;
    b.palmCentre = {0, 0.1f};
    b.round = 0.09f;
    Lobe centre = ray(rng.range(-3, 3), 1.0f, 0.25f * broad);
    Lobe right = ray(60 + rng.range(-4, 4), 0.9f, 0.24f * broad);
    Lobe left = ray(-60 + rng.range(-4, 4), 0.9f, 0.24f * broad);
    Lobe lowRight = ray(122 + rng.range(-5, 5), 0.48f, 0.16f * broad);
    Lobe lowLeft = ray(-122 + rng.range(-5, 5), 0.48f, 0.16f * broad);
    for (Lobe* l : {&centre, &right, &left, &lowRight, &lowLeft}) {
        l->p = 0.55f;
        l->q = 1.6f;
        l->bend = rng.range(-0.03f, 0.03f);
        l->sideSpacing = 0.16f;
        l->sideAngle = 0.9f;
    }
    b.lobes = {centre, right, left, lowRight, lowLeft};
    // The big teeth: little lobes off the three main ones.
    const float k = teeth;
    b.lobes.push_back(branch(centre, 0.55f, 52, 0.3f * k, 0.075f * k));
    b.lobes.push_back(branch(centre, 0.55f, -52, 0.3f * k, 0.075f * k));
    b.lobes.push_back(branch(centre, 0.3f, 70, 0.2f * k, 0.06f * k));
    b.lobes.push_back(branch(centre, 0.3f, -70, 0.2f * k, 0.06f * k));
    b.lobes.push_back(branch(right, 0.5f, -50, 0.27f * k, 0.07f * k));
    b.lobes.push_back(branch(right, 0.48f, 55, 0.2f * k, 0.06f * k));
    b.lobes.push_back(branch(left, 0.5f, 50, 0.27f * k, 0.07f * k));
    b.lobes.push_back(branch(left, 0.48f, -55, 0.2f * k, 0.06f * k));
    b.style = styled(colours, seed, rotation);
    b.style.veinWidth = 0.017f;
    b.style.stemLength = 0.5f;
    b.style.stemWidth = 0.02f;
    b.style.stemCurve = rng.range(-0.15f, 0.15f);
    return b;
}

// Red maple: three main lobes and two small ones, shallow sinuses, toothed all round.
Blade redMaple(const Palette& colours, std::uint32_t seed, float rotation)
{
    Rng rng(seed);
    Blade b;
    b.palm = 0.32f;
    b.palmCentre = {0, 0.14f};
    b.round = 0.03f;
    const float angles[] = {0, 52, -52, 112, -112};
    const float lengths[] = {1.0f, 0.82f, 0.82f, 0.4f, 0.4f};
    const float widths[] = {0.27f, 0.25f, 0.25f, 0.15f, 0.15f};
    for (int i = 0; i < 5; ++i) {
        Lobe l = ray(angles[i] + rng.range(-3, 3), lengths[i], widths[i]);
        l.p = 0.6f;
        l.q = 1.25f;
        l.teeth = 10 * lengths[i];
        l.toothDepth = 0.2f;
        l.teeth2 = 21 * lengths[i];
        l.tooth2Depth = 0.08f;
        l.toothStart = 0.2f;
        l.sideSpacing = 0.14f;
        l.sideAngle = 0.85f;
        b.lobes.push_back(l);
    }
    b.style = styled(colours, seed, rotation);
    b.style.stemLength = 0.45f;
    b.style.stemCurve = rng.range(-0.1f, 0.1f);
    return b;
}

// One blade along one axis: oaks, birch, beech, cherry, aspen.
Blade simple(const Palette& colours, std::uint32_t seed, float rotation, Lobe blade)
{
    Blade b;
    b.round = 0.02f;
    b.lobes.push_back(blade);
    b.style = styled(colours, seed, rotation);
    return b;
}

// Oaks: a midrib with lobes off both sides, rounded (white oak) or pointed (red oak).
Blade oak(const Palette& colours, std::uint32_t seed, float rotation, bool pointed, float lean)
{
    Rng rng(seed);
    Blade b;
    b.round = pointed ? 0.035f : 0.06f;
    Lobe mid = ray(0, 1.0f, pointed ? 0.12f : 0.13f);
    mid.p = 0.8f;
    mid.q = pointed ? 1.2f : 0.45f;
    mid.bend = rng.range(-0.04f, 0.04f);
    b.lobes.push_back(mid);
    const float at[] = {0.2f, 0.38f, 0.56f, 0.74f};
    const float angles[] = {66, 58, 50, 38};
    const float lengths[] = {0.26f, 0.36f, 0.38f, 0.27f};
    const float widths[] = {0.075f, 0.1f, 0.11f, 0.09f};
    for (int i = 0; i < 4; ++i) {
        for (float side : {1.0f, -1.0f}) {
            const float t = at[i] + (side > 0 ? 0.0f : 0.04f) + rng.range(-0.015f, 0.015f);
            const float scale = (pointed ? 1.25f : 1.0f) * rng.range(0.9f, 1.08f);
            Lobe l = branch(mid, t, side * (angles[i] * lean + rng.range(-4, 4)), lengths[i] * scale,
                            widths[i] * (pointed ? 1.3f : 1.0f));
            l.p = pointed ? 0.5f : 0.6f;
            l.q = pointed ? 1.5f : 0.5f;
            l.vein = 0.6f;
            if (pointed) {
                l.teeth = 2;
                l.toothDepth = 0.3f;
                l.toothStart = 0.45f;
            }
            b.lobes.push_back(l);
        }
    }
    b.style = styled(colours, seed, rotation);
    b.style.fold = 0.05f;
    b.style.stemLength = 0.16f;
    b.style.stemWidth = 0.02f;
    b.style.stemCurve = rng.range(-0.06f, 0.06f);
    return b;
}

} // namespace

QImage leafCell(int index, int size, int margin, int samples)
{
    // The turning colours: heart, middle, tips; then veins and stalk.
    const Palette scarlet {0xf2a630, 0xe0461e, 0xac1420, 0xf6bf52, 0x8e1c1a};
    const Palette crimson {0xdc3a2a, 0xb8182c, 0x740c22, 0xe8704a, 0x6e1018};
    const Palette gold {0xf7d24c, 0xefa028, 0xd05c1c, 0xfbe7a0, 0xb87028};
    const Palette flame {0xf4c43a, 0xec6a1e, 0xc2221e, 0xf8d670, 0x9a3a1a};
    const Palette wine {0xc8302c, 0x9c1a2a, 0x621024, 0xd8584a, 0x5e1418};
    const Palette blush {0xf4d040, 0xf0aa30, 0xdc4422, 0xfbe6a0, 0xb06024};
    const Palette vermilion {0xf05a28, 0xd42e22, 0x981420, 0xf49a50, 0x7e1a18};
    const Palette amber {0xf6cc40, 0xf09426, 0xd6661c, 0xfbe09a, 0xa86a2a};
    const Palette russet {0xc27a32, 0x9e4c24, 0x6c3018, 0xd8a464, 0x6e4224};
    const Palette birch {0xf6da58, 0xeebf2e, 0xd8962a, 0xfbeaa8, 0x8a6a30};
    const Palette oxblood {0xb8402a, 0x8e2420, 0x5a1a1a, 0xc87850, 0x5a2a1c};
    const Palette ginkgo {0xfae25a, 0xf5ca30, 0xe6aa22, 0xfdf0b0, 0xc8a040};
    const Palette copper {0xe6922e, 0xc8662a, 0x94401e, 0xf0b868, 0x7a4a24};
    const Palette cherry {0xf2a634, 0xe4582a, 0xbc2c28, 0xf6c070, 0xa03a22};
    const Palette aspen {0xf7d040, 0xf1a82c, 0xe07a26, 0xfbe7a0, 0x9a7a34};
    const Palette ochre {0xd29a3c, 0xae6e2c, 0x7a4822, 0xe0b878, 0x6e4a26};

    Blade b;
    switch (index) {
    // Maples: cells 0, 3, 5, 6, 9, 11, 12, 14.
    case 0:
        b = sugarMaple(scarlet, 100, deg(-14), 1.0f, 1.0f);
        break;
    case 3:
        b = palmatum(crimson, 103, deg(18), 7, 1.0f, 1.0f);
        break;
    case 5:
        b = sugarMaple(gold, 105, deg(10), 1.05f, 0.9f);
        b.style.mottle = 0.3f;
        break;
    case 6:
        b = palmatum(flame, 106, deg(-22), 7, 0.96f, 1.08f);
        b.style.turn = 0.45f;
        break;
    case 9:
        b = redMaple(wine, 109, deg(8));
        b.style.spots = 1.0f;
        break;
    case 11:
        b = sugarMaple(blush, 111, deg(-6), 0.95f, 1.1f);
        b.style.turn = 0.4f;
        b.style.mottle = 0.35f;
        break;
    case 12:
        b = palmatum(vermilion, 112, deg(-8), 5, 1.0f, 1.15f);
        break;
    case 14:
        b = sugarMaple(amber, 124, deg(20), 1.05f, 1.0f);
        b.style.dryEdge = 0.3f;
        b.style.mottle = 0.3f;
        break;
    // Other trees.
    case 1:
        b = oak(russet, 201, deg(-18), false, 1.0f);
        b.style.dryEdge = 0.5f;
        b.style.mottle = 0.3f;
        break;
    case 2: {
        Lobe l = ray(0, 1.0f, 0.33f);
        l.p = 0.45f;
        l.q = 1.25f;
        l.teeth = 15;
        l.toothDepth = 0.09f;
        l.teeth2 = 31;
        l.tooth2Depth = 0.06f;
        l.toothStart = 0.12f;
        l.sideSpacing = 0.1f;
        l.sideAngle = 0.75f;
        b = simple(birch, 202, deg(16), l);
        b.style.stemLength = 0.3f;
        b.style.stemWidth = 0.016f;
        b.style.stemCurve = 0.1f;
        break;
    }
    case 4:
        b = oak(oxblood, 204, deg(12), true, 1.1f);
        b.style.mottle = 0.3f;
        break;
    case 7: {
        Fan fan;
        fan.radius = 1.0f;
        fan.halfAngle = deg(62);
        fan.notch = 0.2f;
        b.fan = fan;
        b.round = 0;
        b.style = styled(ginkgo, 207, deg(-16));
        b.style.veinStrength = 0.22f;
        b.style.stemLength = 0.55f;
        b.style.stemWidth = 0.02f;
        b.style.stemCurve = -0.12f;
        b.style.fold = 0.06f;
        b.style.mottle = 0.08f;
        b.style.texture = 0.05f;
        b.style.dryEdge = 0.2f;
        b.style.dry = hex(0xb87a28);
        break;
    }
    case 8: {
        Lobe l = ray(0, 1.0f, 0.3f);
        l.p = 0.85f;
        l.q = 0.95f;
        l.teeth = 8;
        l.toothDepth = 0.05f;
        l.toothRound = 0.7f;
        l.sideSpacing = 0.115f;
        l.sideAngle = 0.62f;
        l.vein = 1.1f;
        b = simple(copper, 208, deg(-24), l);
        b.style.veinStrength = 0.35f;
        b.style.stemLength = 0.16f;
        b.style.stemCurve = -0.03f;
        break;
    }
    case 10: {
        Lobe l = ray(0, 1.0f, 0.28f);
        l.p = 1.0f;
        l.q = 1.5f;
        l.bend = 0.04f;
        l.teeth = 24;
        l.toothDepth = 0.07f;
        l.toothStart = 0.1f;
        l.sideSpacing = 0.1f;
        l.sideAngle = 0.7f;
        b = simple(cherry, 210, deg(20), l);
        b.style.stemLength = 0.32f;
        b.style.stemCurve = 0.12f;
        break;
    }
    case 13: {
        Lobe l = ray(0, 1.0f, 0.5f);
        l.p = 0.5f;
        l.q = 0.75f;
        l.teeth = 11;
        l.toothDepth = 0.06f;
        l.toothRound = 0.6f;
        l.toothStart = 0.15f;
        l.sideSpacing = 0.2f;
        l.sideAngle = 0.8f;
        b = simple(aspen, 213, deg(-10), l);
        b.style.stemLength = 0.55f;
        b.style.stemWidth = 0.016f;
        b.style.stemCurve = -0.16f;
        b.style.mottle = 0.15f;
        break;
    }
    case 15:
    default:
        b = oak(ochre, 215, deg(22), false, 0.9f);
        b.style.dryEdge = 0.7f;
        b.style.mottle = 0.35f;
        break;
    }
    return paintBlade(b, size, margin, samples);
}

} // namespace leafart
