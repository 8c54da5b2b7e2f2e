// The controller and the menu steering the real lofi sound engine (on a null device).
#include "ControllerFakes.h"
#include "lofiaudio/LofiLayers.h"
#include "shell/MenuActions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<QString> keys(std::initializer_list<const char*> names)
{
    std::vector<QString> out;
    for (const char* n : names)
        out.push_back(QString::fromLatin1(n));
    return out;
}

} // namespace

TEST(LofiSound, TheChosenScenePlaysWithTheMenusSwitchesAndVolumes)
{
    ControllerRig rig;
    rig.withLofi = true;
    rig.realLofiSound = true;
    AppDelegate& app = rig.launch(); // the first run shows the study
    LofiAudio& audio = *rig.lofiAudio;
    ASSERT_TRUE(audio.spec());
    EXPECT_EQ(audio.spec()->id, QStringLiteral("study"));
    EXPECT_EQ(audio.flags(), rig.lofi->last->flags) << "the flags the scene's script raises";
    EXPECT_EQ(audio.synthKeys(), keys({"study.city", "study.wind"}));
    EXPECT_TRUE(audio.isRunning());

    // The vinyl switched on from the menu, then its slider moved.
    MenuActions actions(app, rig.fire, rig.defaults);
    actions.toggleLofiSoundLayer(QStringLiteral("vinyl"));
    EXPECT_EQ(rig.defaults.boolValue(QStringLiteral("lofi.study.snd.vinyl")), true);
    EXPECT_EQ(audio.synthKeys(), keys({"study.city", "study.vinyl", "study.wind"}));
    actions.slide(MenuSlider::lofiVolume, QStringLiteral("vinyl"), 0.8f);
    EXPECT_NEAR(audio.synth(QStringLiteral("study.vinyl"))->target.load(), LofiLayers::level("vinyl", 0.8f), 1e-6);

    // "Sounds" off: everything fades out; the switch is stored.
    actions.toggleLofiSound();
    EXPECT_FALSE(audio.enabled());
    EXPECT_EQ(rig.defaults.boolValue(QStringLiteral("lofiSound")), false);
    EXPECT_TRUE(audio.synthKeys().empty());
    EXPECT_EQ(audio.publishedCount(), 3) << "still fading";
    // Two seconds of sound later the tick lets go of them.
    static_cast<NullAudioDevice&>(audio.engine().device()).pull(96000);
    rig.tickAfter(0.05);
    EXPECT_EQ(audio.publishedCount(), 0);
}

TEST(LofiSound, TheEngineFollowsTheWindowShownOrStopsWithoutAScene)
{
    Defaults defaults;
    LofiAudio::Setup setup;
    setup.defaults = &defaults;
    setup.device = std::make_unique<NullAudioDevice>();
    setup.findLoop = [](const QString&) { return std::nullopt; };
    LofiAudioEngine engine(std::make_unique<LofiAudio>(std::move(setup)));
    CallLog log;
    FakeLofiDesk window(log, QStringLiteral("library"), QRectF(0, 0, 100, 100));
    LofiSceneInfo library;
    library.id = QStringLiteral("library");

    engine.setScene(library, &window);
    ASSERT_TRUE(engine.audio().spec());
    EXPECT_EQ(engine.audio().spec()->id, QStringLiteral("library"));
    EXPECT_EQ(engine.audio().flags(), window.flags);

    // Without a window (no script runs): its recordings only.
    engine.setScene(library, nullptr);
    EXPECT_EQ(engine.audio().spec()->id, QStringLiteral("library"));
    EXPECT_EQ(engine.audio().flags(), nullptr);
    engine.refresh();
    EXPECT_TRUE(engine.audio().synthKeys().empty());

    engine.setScene(std::nullopt, nullptr);
    EXPECT_FALSE(engine.audio().spec());
}
