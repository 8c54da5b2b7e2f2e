/*
 * Checks the lofi scene catalogue's order, sounds and lookup by name, and which scene AppDelegate
 * picks from it given a newly constructed Defaults.
 */
#include "shell/AppDelegate.h"
#include "shell/LofiScenes.h"

#include "platform/Defaults.h"

#include <gtest/gtest.h>

TEST(LofiScenesCatalogue, MenuEntriesInOrderWithTheVinylSoundLast)
{
    const LofiScenes catalogue;
    const auto all = catalogue.all();
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front().id, "street");
    EXPECT_EQ(all[11].id, "study");
    EXPECT_EQ(all.back().title, "Christmas Eve Kitchen");
    int pixel = 0;
    for (const LofiSceneInfo& scene : all) {
        // Must stop the test here: back() below is undefined on an empty list.
        ASSERT_FALSE(scene.sounds.empty());
        EXPECT_EQ(scene.sounds.back().id, "vinyl");
        EXPECT_EQ(scene.sounds.back().title, "Vinyl Crackle");
        EXPECT_FALSE(scene.sounds.back().on);
        // Adds 1 or 0, so 8 of the 24 scenes have another style.
        pixel += scene.style == "Pixel Art";
    }
    EXPECT_EQ(pixel, 16);

    const auto kitchen = catalogue.named("kitchen");
    ASSERT_TRUE(kitchen);
    ASSERT_EQ(kitchen->sounds.size(), 7u);
    EXPECT_EQ(kitchen->sounds[1].id, "kettle");
    EXPECT_FLOAT_EQ(kitchen->sounds[1].level, 0.3f);
    EXPECT_EQ(kitchen->effects.size(), 6u);
    // An unknown id gives an empty result, not a fallback scene.
    EXPECT_FALSE(catalogue.named("lodge"));
    EXPECT_FALSE(catalogue.stillPicture("lodge"));
}

TEST(LofiScenesCatalogue, FirstStartChoosesTheStudy)
{
    const LofiScenes catalogue;
    const Defaults fresh;
    const auto chosen = AppDelegate::loadLofi(fresh, catalogue);
    ASSERT_TRUE(chosen);
    // This is entry 11, so the choice isn't simply the catalogue's first.
    EXPECT_EQ(chosen->id, "study");
}
