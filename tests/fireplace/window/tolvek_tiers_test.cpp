// The fireplace view's two tiers: the full tier shows each frame's own picture, the
// economical one the picture of the frame before; VELMORA_DRAW_TIER forces either.
#include "FireplaceRender.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace firetest;
using DrawTiers::Tier;

namespace {

struct TierRig {
    Defaults defaults;
    ManualClock wall { 1'700'000'000 };
    ManualClock media { 100 };
    FireModel model { defaults, wall };
    std::unique_ptr<FireAudio> audio;
    std::unique_ptr<TolvekView> view;

    TierRig()
    {
        FireAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::make_unique<NullAudioDevice>();
        setup.clock = &media;
        setup.findLoop = [](const QString&) { return std::optional<QString>(); };
        audio = std::make_unique<FireAudio>(std::move(setup));
        view = std::make_unique<TolvekView>(QRectF(0, 0, 260, 200), model, *audio, media);
    }

    QImage frame(FireUniforms u)
    {
        u.sizePx = Float2 { 260, 200 };
        u.scale = 1;
        const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, 260, 200);
        const GpuCommandBufferPtr commands = queue()->commandBuffer();
        view->encodeFrame(GpuRenderPassDescriptor::clearing(target, ClearColor { 1, 0, 1, 1 }), *commands, u);
        commands->commit();
        commands->waitUntilCompleted();
        return target->toImage();
    }
};

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return largest;
}

// Pixels whose alpha differs.
int alphaDifferences(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += qAlpha(a.pixel(x, y)) != qAlpha(b.pixel(x, y));
    return count;
}

} // namespace

TEST(TolvekTiers, TheFullTierShowsEachFramesOwnPictureTheEconomicalOneTheOneBefore)
{
    struct Case {
        Tier tier;
        bool showsTheFrameBefore;
    };
    for (const Case c : { Case { Tier::full, false }, Case { Tier::economical, true } }) {
        SCOPED_TRACE(DrawTiers::name(c.tier));
        TierRig rig;
        rig.view->setTier(c.tier);
        EXPECT_EQ(rig.view->tier(), c.tier);
        FireUniforms first = litFire();
        FireUniforms second = first;
        second.time += 1.0f / 30;
        second.burst = 1;   // a flare: the two pictures differ plainly
        ASSERT_GT(largestDifference(render(first), render(second)), 8);
        rig.frame(first);
        const QImage shown = rig.frame(second);
        const QImage expected = render(c.showsTheFrameBefore ? first : second);
        // The layers draw the single pass's picture to within a step of 8 bits.
        EXPECT_LE(largestDifference(expected, shown), 1);
    }
}

TEST(TolvekTiers, TheEnvironmentForcesATierWithoutMeasuring)
{
    const char* saved = std::getenv("VELMORA_DRAW_TIER");
    const std::string kept = saved ? saved : "";
    struct Case {
        const char* value;
        Tier tier;
        bool measuring;
    };
    for (const Case c : { Case { "full", Tier::full, false }, Case { "economical", Tier::economical, false },
                          Case { "nonsense", Tier::full, true } }) {
        SCOPED_TRACE(c.value);
        setenv("VELMORA_DRAW_TIER", c.value, 1);
        TierRig rig;
        EXPECT_EQ(rig.view->tier(), c.tier);
        EXPECT_EQ(rig.view->tierChooser().measuring(), c.measuring);
    }
    if (saved)
        setenv("VELMORA_DRAW_TIER", kept.c_str(), 1);
    else
        unsetenv("VELMORA_DRAW_TIER");
}

TEST(TolvekTiers, AtRestOnlyTheAshMovesAndByLessThanAStepBetweenRestingFrames)
{
    // The fire out with its logs, frost on the glass, the woodpile highlighted.
    FireUniforms still;
    still.logs = 2;
    still.charAmt = 0.3f;
    still.pile = 6;
    still.topLog = 1;
    still.cold = 0.8f;
    still.hover = TolvekView::rawValue(TolvekView::Hit::pile);
    ASSERT_TRUE(TolvekView::stillPicture(still));
    for (const Tier tier : { Tier::full, Tier::economical }) {
        SCOPED_TRACE(DrawTiers::name(tier));
        TierRig rig;
        rig.view->setTier(tier);
        FireUniforms early = still, next = still, late = still;
        early.time = 3;
        next.time = early.time + TolvekView::restMilliseconds(1) / 1000.0f;
        late.time = 1234.5f;
        rig.frame(early);
        const QImage a = rig.frame(early);
        rig.frame(next);
        const QImage b = rig.frame(next);
        rig.frame(late);
        const QImage c = rig.frame(late);
        // Between two resting frames the ash has drifted half a pixel: a few levels at most
        // (5 of 255 on llvmpipe), on the ash alone.
        EXPECT_LE(largestDifference(a, b), 6);
        // It does drift: drawing never stops altogether.
        EXPECT_GT(largestDifference(a, c), largestDifference(a, b));
        // Its colours only: what covers the window (the cut) stays.
        EXPECT_EQ(alphaDifferences(a, c), 0);
    }
    // Also as drawn for a window cut to its picture.
    FireUniforms cut = still, cutLate = still;
    cut.cutOut = cutLate.cutOut = 1;
    cut.time = 3;
    cutLate.time = 1234.5f;
    const QImage cutEarly = render(cut), cutLater = render(cutLate);
    ASSERT_GT(largestDifference(cutEarly, cutLater), 0);
    EXPECT_EQ(alphaDifferences(cutEarly, cutLater), 0);
    EXPECT_EQ(TolvekView::opaqueRegion(cutEarly), TolvekView::opaqueRegion(cutLater));

    // What the rule keeps drawing at its full rate moves plainly within a resting interval.
    struct Case {
        const char* name;
        FireUniforms u;
    };
    FireUniforms smoking = still;
    smoking.smoke = 0.6f;
    for (const Case& c : { Case { "lit", litFire() }, Case { "smoke", smoking } }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TolvekView::stillPicture(c.u));
        FireUniforms later = c.u;
        later.time += TolvekView::restMilliseconds(1) / 1000.0f;
        EXPECT_GT(largestDifference(render(c.u), render(later)), 8);
    }
}
