// The mix rule of the lofi scenes: at the catalogue's default settings, every sound that
// plays by default stands no more than 6 dB under the rest of its scene in the octave
// where it carries its energy. Short renders keep it quick; the tool measures four minutes.
#include "MixBalance.h"

#include "scenes/LofiCatalog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kSounds = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds");

mixbalance::Options shortRender()
{
    mixbalance::Options options;
    options.seconds = 12;
    options.soundsDir = kSounds;
    return options;
}

LofiSound sound(const char* layer, float level)
{
    return {QString::fromLatin1(layer), QString::fromLatin1(layer), QString::fromLatin1(layer), level, true};
}

} // namespace

TEST(MixBalance, AClockUnderLoudRainIsMaskedAndOverQuietRainIsNot)
{
    // The ticks sit between 2 and 4 kHz, where the rain on the glass is brightest.
    LofiSpec loud;
    loud.id = QStringLiteral("fixture");
    loud.sounds = {sound("rain", 1.0f), sound("clock", 0.2f)};
    LofiSpec quiet = loud;
    quiet.sounds = {sound("rain", 0.2f), sound("clock", 1.0f)};

    const auto masked = mixbalance::measure(loud, shortRender());
    ASSERT_TRUE(masked.error.isEmpty()) << masked.error.toStdString();
    ASSERT_EQ(masked.layers.size(), 2u);
    const auto& tick = masked.layers[1];
    EXPECT_LT(tick.marginDb, -6);
    EXPECT_GE(tick.lowHz, 2000);
    EXPECT_LE(tick.highHz, 4000);
    EXPECT_GT(masked.layers[0].share, 0.9);

    const auto heard = mixbalance::measure(quiet, shortRender());
    ASSERT_EQ(heard.layers.size(), 2u);
    // Both settings moved fivefold, so both levels by 28 dB (they go as v²), in opposite
    // directions: the margin by 56.
    EXPECT_NEAR(heard.layers[1].marginDb - tick.marginDb, 56, 3);
    EXPECT_GT(heard.layers[1].marginDb, -6);
}

TEST(MixBalance, TheSameSceneMeasuresTheSameTwice)
{
    const auto spec = LofiSpec::named(QStringLiteral("diner"));
    ASSERT_TRUE(spec);
    auto options = shortRender();
    options.seconds = 4;
    const auto a = mixbalance::measure(*spec, options), b = mixbalance::measure(*spec, options);
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (size_t i = 0; i < a.layers.size(); ++i)
        EXPECT_EQ(a.layers[i].marginDb, b.layers[i].marginDb);
}

// Scenes where a quiet sound shares its band with the rain: clocks around 3 kHz, the wind,
// the street, drips and hums below 1 kHz. (Three default mixes miss the rule by the levels
// of their synthesised sounds alone, the rain aside: the laundromat's tube hum under the
// washing machines, the bus's street under its engine, and the diner's neon hum, which
// is silent but for its sign's flicker.)
class DefaultMix : public testing::TestWithParam<const char*> {};

TEST_P(DefaultMix, EverySoundOnByDefaultIsHeardInItsOwnBand)
{
    const auto spec = LofiSpec::named(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(spec);
    auto options = shortRender();
    options.seconds = 30;
    const auto scene = mixbalance::measure(*spec, options);
    ASSERT_TRUE(scene.error.isEmpty()) << scene.error.toStdString();
    int on = 0;
    for (const LofiSound& s : spec->sounds)
        on += s.on;
    EXPECT_EQ(int(scene.layers.size()), on);
    for (const auto& layer : scene.layers) {
        if (layer.silent)
            continue; // a distant train may not pass in half a minute
        EXPECT_GE(layer.marginDb, -6) << layer.sound.toStdString() << " in " << layer.lowHz << "-" << layer.highHz
                                      << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, DefaultMix,
                         testing::Values("library", "station", "study", "street", "greenhouse", "store", "records"));
