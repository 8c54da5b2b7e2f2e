/*
 * Checks how a scene's settings are read from Defaults, where each key is made of the scene, the
 * kind of setting (fx, snd or vol) and the id. A stored value counts only if its type fits.
 * Otherwise an effect is on, and a sound uses the switch and volume it was declared with. The
 * tests rely on a new Defaults holding none of these keys, so each table case makes its own.
 */
#include "lofi/LofiPrefs.h"

#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The fallback for the sound tests: volume 0.6 and switched on. No volume case stores 0.6, so
// getting it back means the stored value was not used.
const LofiSound rain{QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.6f, true};

TEST(LofiPrefs, Keys)
{
    EXPECT_EQ(LofiPrefs::effectKey("street", "neon"), "lofi.street.fx.neon");
    EXPECT_EQ(LofiPrefs::soundKey("street", "rain"), "lofi.street.snd.rain");
    EXPECT_EQ(LofiPrefs::volumeKey("street", "rain"), "lofi.street.vol.rain");
}

// Only the Bool false switches an effect off.
TEST(LofiPrefs, EffectOnReadsOnlyABoolFalseAsOff)
{
    // The string "false" and the number 0 would both turn into false under a loose conversion, so
    // they show that the type is checked before the value. The last case shows that the scene is
    // part of the key.
    const struct {
        const char* what;
        std::function<void(Defaults&)> store;
        bool on;
    } cases[] = {
        {"absent", [](Defaults&) {}, true},
        {"false", [](Defaults& d) { d.setBool("lofi.street.fx.neon", false); }, false},
        {"true", [](Defaults& d) { d.setBool("lofi.street.fx.neon", true); }, true},
        {"string", [](Defaults& d) { d.setString("lofi.street.fx.neon", "false"); }, true},
        {"number 0", [](Defaults& d) { d.setDouble("lofi.street.fx.neon", 0); }, true},
        {"another scene's false", [](Defaults& d) { d.setBool("lofi.rooftop.fx.neon", false); }, true},
    };
    for (const auto& c : cases) {
        Defaults d;
        c.store(d);
        EXPECT_EQ(LofiPrefs::effectOn(d, "street", "neon"), c.on) << c.what;
    }
}

TEST(LofiPrefs, SoundOnReadsABoolElseTheSoundsDefault)
{
    Defaults d;
    EXPECT_TRUE(LofiPrefs::soundOn(d, "street", rain));
    // A number is not a Bool, so the sound's own default still holds. The next store replaces it
    // under the same key.
    d.setDouble("lofi.street.snd.rain", 0);
    EXPECT_TRUE(LofiPrefs::soundOn(d, "street", rain));
    d.setBool("lofi.street.snd.rain", false);
    EXPECT_FALSE(LofiPrefs::soundOn(d, "street", rain));
    // With a default of off the same lookup gives false, so the fallback comes from the sound and
    // is not a fixed true.
    LofiSound quiet = rain;
    quiet.on = false;
    Defaults empty;
    EXPECT_FALSE(LofiPrefs::soundOn(empty, "street", quiet));
}

TEST(LofiPrefs, VolumeTakesNumbersWithinZeroToOne)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Bad values go two ways. A finite number outside the range is clamped, so 1.5 gives 1 and
    // -0.3 gives 0, while a wrong type, NaN or infinity gives the default of 0.6. 1e300 is finite
    // as a double but too large for a float, so it has to be judged as a double to end at 1 and
    // not at 0.6.
    const struct {
        const char* what;
        std::function<void(Defaults&)> store;
        float volume;
    } cases[] = {
        {"absent", [](Defaults&) {}, 0.6f},
        {"zero", [](Defaults& d) { d.setFloat("lofi.street.vol.rain", 0); }, 0.0f},
        {"a quarter", [](Defaults& d) { d.setFloat("lofi.street.vol.rain", 0.25f); }, 0.25f},
        {"a Bool", [](Defaults& d) { d.setBool("lofi.street.vol.rain", true); }, 0.6f},
        {"a string", [](Defaults& d) { d.setString("lofi.street.vol.rain", "0.2"); }, 0.6f},
        {"above one", [](Defaults& d) { d.setDouble("lofi.street.vol.rain", 1.5); }, 1.0f},
        {"below zero", [](Defaults& d) { d.setDouble("lofi.street.vol.rain", -0.3); }, 0.0f},
        {"beyond a float", [&](Defaults& d) { d.setDouble("lofi.street.vol.rain", 1e300); }, 1.0f},
        {"not a number", [&](Defaults& d) { d.setDouble("lofi.street.vol.rain", nan); }, 0.6f},
        {"infinite", [&](Defaults& d) { d.setDouble("lofi.street.vol.rain", inf); }, 0.6f},
    };
    for (const auto& c : cases) {
        Defaults d;
        c.store(d);
        EXPECT_EQ(LofiPrefs::volume(d, "street", rain), c.volume) << c.what;
    }
}

TEST(LofiPrefs, OnCollectsTheEffectsNotSwitchedOff)
{
    LofiSpec spec;
    spec.id = "laundromat";
    Defaults d;
    // The scene has no effects yet, so there is nothing to collect, although a missing key means
    // on.
    EXPECT_TRUE(LofiPrefs::on(d, spec).ids.isEmpty());

    // The four effects cover the ways to be stored: rain has no key, neon is a Bool false, tube is
    // a string and steam is a Bool true. Only neon drops out.
    spec.effects = {{"rain", "Rain"}, {"neon", "Neon"}, {"tube", "Tube Light"}, {"steam", "Steam"}};
    d.setBool("lofi.laundromat.fx.neon", false);
    d.setString("lofi.laundromat.fx.tube", "off");
    d.setBool("lofi.laundromat.fx.steam", true);
    d.setBool("lofi.laundromat.fx.cat", false);  // not an effect of the scene
    const LofiOn on = LofiPrefs::on(d, spec);
    // The ids come from the scene's effects, so the stored key for cat adds nothing.
    EXPECT_EQ(on.ids, (QSet<QString>{"rain", "tube", "steam"}));
    EXPECT_TRUE(on.has("rain"));
    EXPECT_FALSE(on.has("neon"));
}

} // namespace
