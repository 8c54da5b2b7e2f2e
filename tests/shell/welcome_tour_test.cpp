// Opening and closing the welcome tour from the application controller.
#include "ControllerFakes.h"
#include "MenuTestSupport.h"

#include "welcome/WelcomeModel.h"
#include "welcome/WelcomeWindowController.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList menuTitles(QMainWindow* window)
{
    QStringList titles;
    if (QMenuBar* bar = window->menuBar())
        for (QAction* a : bar->actions())
            titles << a->text();
    return titles;
}

} // namespace

TEST(WelcomeTour, OneWindowThatReturnsToItsFirstPageAndStartsAfreshAfterClosing)
{
    qputenv("QT_QUICK_BACKEND", "software");
    testApp();
    ControllerRig rig;
    rig.statusItem = false;
    AppDelegate& app = rig.launch();
    EXPECT_EQ(app.welcome(), nullptr);

    app.openTour();
    WelcomeWindowController* tour = app.welcome();
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(tour->window()->isVisible());
    EXPECT_EQ(menuTitles(tour->window()), (QStringList{"Velmora", "Edit", "Window"}));

    // Chosen again while open on page 2: the same window, back on page 0.
    tour->model().go(2);
    app.openTour();
    EXPECT_EQ(app.welcome(), tour);
    EXPECT_EQ(tour->model().page(), 0);

    // Closing drops the tour on a later turn, never inside the close itself.
    tour->model().go(3);
    tour->model().finish();
    EXPECT_FALSE(tour->window()->isVisible());
    EXPECT_EQ(app.welcome(), tour);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.welcome() == nullptr; }, 5000));

    app.openTour();
    ASSERT_NE(app.welcome(), nullptr);
    EXPECT_EQ(app.welcome()->model().page(), 0);
    EXPECT_TRUE(app.welcome()->window()->isVisible());
    // A reopening before the deferred drop keeps the window that is showing.
    app.welcome()->close();
    app.openTour();
    QTest::qWait(50);
    ASSERT_NE(app.welcome(), nullptr);
    EXPECT_TRUE(app.welcome()->window()->isVisible());
}

TEST(WelcomeTour, OpensAtLaunchOnlyWhenAsked)
{
    qputenv("QT_QUICK_BACKEND", "software");
    testApp();
    struct Case { QStringList args; bool opens; };
    const Case cases[] = {{{"velmora"}, false},
                          {{"velmora", "--show-welcome"}, true},
                          {{"velmora", "--other", "--show-welcome", "x"}, true}};
    for (const Case& c : cases) {
        ControllerRig rig;
        rig.statusItem = false;
        rig.arguments = c.args;
        AppDelegate& app = rig.launch();
        EXPECT_EQ(app.welcome() != nullptr, c.opens) << c.args.join(' ').toStdString();
        if (app.welcome()) {
            EXPECT_TRUE(app.welcome()->window()->isVisible());
        }
    }
}
