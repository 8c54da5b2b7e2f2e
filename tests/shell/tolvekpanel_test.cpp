// The pointer poll and the fireplace view agree on where the hot spots are.
#include "fireplace/TolvekWindow.h"
#include "shell/PollRules.h"

#include <gtest/gtest.h>

TEST(TolvekPanel, ThePollsHotSpotsAreTheViews)
{
    EXPECT_EQ(PollRules::fireplacePile, TolvekView::pileRect);
    EXPECT_EQ(PollRules::fireplaceMatchbox, TolvekView::matchboxRect);
    EXPECT_EQ(PollRules::fireplaceFire, TolvekView::fireRect);
    EXPECT_EQ(PollRules::fireplaceGlow, TolvekView::firePoint);
    for (double y = -1; y <= TolvekView::height + 1; y += 0.5)
        for (double x = -1; x <= TolvekView::width + 1; x += 0.5)
            ASSERT_EQ(int(PollRules::fireplaceHit(QPointF(x, y))), int(TolvekView::hitTest(QPointF(x, y)))) << x << "," << y;
}
