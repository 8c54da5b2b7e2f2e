#include "Traced.h"

#include <gtest/gtest.h>

#include <QFile>

// The lofi engine's traced tables are what the painting generator draws today: a change to
// a region or a light string shows up here until the tables are written again
// (sceneart tables src/lofi/LofiDataTraced.cpp) and the paintings after them.
TEST(TracedTables, CommittedSourceIsTheGeneratorsOutput)
{
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/src/lofi/LofiDataTraced.cpp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    EXPECT_TRUE(file.readAll() == tracedSource()) << "regenerate with sceneart tables";
}

// Every region is one of the engine's run tables, and the things painted before and in
// front of it stay off it: what the mask shows is the region's own content.
TEST(TracedTables, PaintedPartsStayOffTheirRegion)
{
    for (const TracedRegion& region : tracedRegions()) {
        ASSERT_GT(region.area.runCount(), 0) << qPrintable(region.name);
        for (const auto* parts : {&region.behind, &region.front})
            for (const ArtPart& part : *parts)
                for (int y = 0; y < ArtGrid::height; ++y)
                    for (int x = 0; x < ArtGrid::width; ++x)
                        if (part.cells.at(x, y) && region.area.at(x, y))
                            ADD_FAILURE() << qPrintable(region.name) << " part over " << x << ", " << y;
    }
}
