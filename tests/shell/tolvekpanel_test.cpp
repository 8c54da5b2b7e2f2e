// The pointer poll takes the fireplace view's hot spots, and names them as the view does.
#include "fireplace/TolvekWindow.h"
#include "shell/PollRules.h"

#include <gtest/gtest.h>

TEST(TolvekPanel, ThePollsHotSpotsAreTheViews)
{
    const struct {
        QPointF at;   // fireplace points, origin bottom left
        PollRules::Hit hit;
    } cases[] = {
        { { 200, 40 }, PollRules::Hit::pile },     { { 150, 14 }, PollRules::Hit::matchbox },
        { { 92, 40 }, PollRules::Hit::fire },      { { 10, 150 }, PollRules::Hit::none },
        { { 170, 12 }, PollRules::Hit::pile },     // the minimum edges belong to a spot
        { { 242, 50 }, PollRules::Hit::none },     // the maximum edges do not
    };
    for (const auto& c : cases)
        EXPECT_EQ(PollRules::fireplaceHit(c.at), c.hit) << c.at.x() << "," << c.at.y();
    const QRectF frame(300, 200, TolvekView::width, TolvekView::height);
    EXPECT_EQ(PollRules::fireplaceFireRect(frame), TolvekView::fireRect.translated(300, 200));
    EXPECT_EQ(PollRules::fireplaceFirePoint(frame), QPointF(300, 200) + TolvekView::firePoint);
}
