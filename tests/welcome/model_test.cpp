#include "welcome/WelcomeModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "WelcomeTestApp.h"

TEST(WelcomeModel, PagesAreClampedToTheFourThatExist)
{
    struct Case { int start, go, expected; };
    const Case cases[] = {{0, -1, 0}, {0, 7, 3}, {2, 3, 3}, {3, 2, 2}, {1, 0, 0}, {3, 4, 3}, {0, 1, 1}};
    for (const Case& c : cases) {
        WelcomeModel model(c.start);
        model.go(c.go);
        EXPECT_EQ(model.page(), c.expected) << "from " << c.start << " go(" << c.go << ")";
    }
    EXPECT_EQ(WelcomeModel(9).page(), 3);
    EXPECT_EQ(WelcomeModel(-2).page(), 0);
}

TEST(WelcomeModel, NotifiesOnlyRealChanges)
{
    welcomeTestApp();
    WelcomeModel model(0);
    QSignalSpy changed(&model, &WelcomeModel::pageChanged);
    model.go(-1);  // clamped to the page it is on
    EXPECT_EQ(changed.count(), 0);
    model.go(2);
    model.go(9);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model.page(), 3);
}

TEST(WelcomeModel, FinishRunsTheActionItWasGiven)
{
    WelcomeModel model;
    model.finish();  // nothing set: does nothing
    int finished = 0;
    model.onFinish = [&] { ++finished; };
    model.finish();
    EXPECT_EQ(finished, 1);
}
