#include "devmodes/SoundLevels.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

LofiSpec scene(const char* id, std::initializer_list<const char*> layers)
{
    LofiSpec spec;
    spec.id = QString::fromUtf8(id);
    for (const char* layer : layers)
        spec.sounds.push_back({QString::fromUtf8(layer), QString::fromUtf8(layer), QString::fromUtf8(layer), 0.5f, true});
    return spec;
}

} // namespace

TEST(SoundTest, LayersAreSynthesisedOnesOnceInByteOrderWithVinyl)
{
    const std::vector<LofiSpec> catalogue = {
        scene("a", {"rain", "city", "fire"}),
        scene("b", {"fire", "zzz", "lake", "Abc"}),
        scene("c", {}),
    };
    EXPECT_EQ(LofiTest::soundLayers(catalogue), (std::vector<std::string>{"Abc", "city", "fire", "vinyl", "zzz"}));
    EXPECT_EQ(LofiTest::soundLayers({}), (std::vector<std::string>{"vinyl"}));
    EXPECT_EQ(LofiTest::soundLayers({scene("d", {"vinyl", "waves"})}), (std::vector<std::string>{"vinyl"}));
}

TEST(SoundTest, LineFormat)
{
    struct Case { const char* name; float rms, peak; const char* line; };
    const Case cases[] = {
        {"vinyl", -23.456f, -5.04f, "vinyl         rms  -23.5  peak   -5.0 dBFS"},
        {"crossingBell", -120.0f, -120.0f, "crossingBell  rms -120.0  peak -120.0 dBFS"},
        {"averyverylongname", -180.0f, 0.0f, "averyverylongname rms -180.0  peak    0.0 dBFS"},
        {"city", 3.25f, -0.04f, "city          rms    3.2  peak   -0.0 dBFS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LofiTest::soundLine(c.name, c.rms, c.peak), c.line);
}

TEST(SoundTest, AFilterPrintsOnlyThatLayer)
{
    const QStringList base{QStringLiteral("/usr/bin/velmora"), QStringLiteral("--sound-test")};
    testing::internal::CaptureStdout();
    LofiTest::sound(base + QStringList{QStringLiteral("vinyl"), QStringLiteral("--sound-test"), QStringLiteral("x")});
    // The crackle is random: a loud click now and then peaks just over full scale.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(vinyl         rms +-\d+\.\d  peak +-?\d+\.\d dBFS\n)"))) << out;

    // Recorded layers, names no scene uses and misspellings print nothing.
    for (const char* only : {"rain", "nosuch", "Vinyl", "--sound-test"}) {
        testing::internal::CaptureStdout();
        LofiTest::sound(base + QStringList{QString::fromUtf8(only)});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << only;
    }
}
