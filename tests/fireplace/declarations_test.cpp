#include "fireplace/Declarations.h"

#include <gtest/gtest.h>

TEST(Season, RawTextsAreExactAndCaseSensitive)
{
    struct Case { const char* text; std::optional<Season> season; };
    const Case cases[] = {
        {"winter", Season::winter}, {"spring", Season::spring}, {"summer", Season::summer},
        {"autumn", Season::autumn}, {"Winter", std::nullopt},   {"fall", std::nullopt},
        {"", std::nullopt},         {"winter ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(seasonFromRaw(QString::fromLatin1(c.text)), c.season);
        if (c.season) {
            EXPECT_EQ(rawValue(*c.season), QString::fromLatin1(c.text));
        }
    }
}
