// The application controller on test doubles: launch, desktop modes, the tick, the
// pointer poll, desktop clicks, snowballs and termination.
#include "ControllerFakes.h"

#include "platform/StatusItem.h"
#include "shell/StatusMenu.h"
#include "shell/TickRules.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString lodgeKey = QStringLiteral("roomScene");

// A stored room and no lofi scene: not a first run.
void storeRoom(Defaults& d, const QString& room = QStringLiteral("lodge")) { d.setString(lodgeKey, room); }

double savedAt(const Defaults& d) { return d.doubleValue(QStringLiteral("savedAt")).value_or(-1); }

} // namespace

// ---------------------------------------------------------------- launch and modes

TEST(AppDelegate, WithoutRoomWindowsOrLofiScenesTheFireplaceWindowShows)
{
    ControllerRig rig;  // the stand-ins: no room windows, no lofi scenes, no overlays
    rig.fire.fuel = 900;
    AppDelegate& app = rig.launch();
    EXPECT_TRUE(app.started());
    ASSERT_NE(rig.fireplace, nullptr);
    EXPECT_TRUE(rig.fireplace->visible);
    EXPECT_FALSE(rig.fireplace->paused);
    EXPECT_TRUE(rig.calledInOrder({"fireplace.restorePosition", "fireplace.front"}));
    // A room loads, but it cannot be shown: the room counts as not enabled.
    ASSERT_NE(app.roomScene(), nullptr);
    EXPECT_EQ(app.roomScene()->name(), QStringLiteral("lodge"));
    EXPECT_FALSE(app.roomEnabled());
    EXPECT_EQ(app.season(), Season::winter);
    EXPECT_EQ(app.model().cold, ColdStyle::frost);
    EXPECT_TRUE(app.tickTimerActive());
    EXPECT_TRUE(app.pollTimerActive());
    EXPECT_EQ(app.pollHz(), 20);
    EXPECT_EQ(app.pollIntervalMs(), 50);
    // Nothing of ours was ever set as a desktop picture.
    EXPECT_TRUE(rig.pictures->calls.empty());
    const MenuState menu = app.menuState();
    EXPECT_FALSE(menu.roomEnabled);
    EXPECT_EQ(menu.roomName, QStringLiteral("lodge"));
    EXPECT_EQ(menu.rooms.size(), 8u);
}

TEST(AppDelegate, StartRunsOnceAndLoadsTheFire)
{
    ControllerRig rig;
    rig.defaults.setDouble(QStringLiteral("fuel"), 1000);
    rig.defaults.setBool(QStringLiteral("lit"), true);
    rig.defaults.setDouble(QStringLiteral("savedAt"), rig.wall.now() - 100);
    AppDelegate& app = rig.make();
    app.start();
    // The 100 seconds away are replayed.
    EXPECT_NEAR(rig.fire.fuel, 900, 1);
    const double fuel = rig.fire.fuel;
    app.start();
    EXPECT_EQ(rig.fire.fuel, fuel);
    EXPECT_EQ(rig.count("fireplace.restorePosition"), 1);
}

TEST(AppDelegate, AStoredRoomThatDoesNotExistStartsTheLodge)
{
    ControllerRig rig;
    storeRoom(rig.defaults, QStringLiteral("../../etc"));
    EXPECT_EQ(rig.make().roomScene()->name(), QStringLiteral("lodge"));

    ControllerRig none;
    storeRoom(none.defaults, QStringLiteral("maple"));
    none.unloadable = {QStringLiteral("maple"), QStringLiteral("lodge")};
    EXPECT_EQ(none.make().roomScene(), nullptr);
}

// A room that cannot be shown falls back to the lodge, and the log says which and why.
TEST(AppDelegate, ARoomThatCannotBeReadIsLoggedAndTheLodgeShows)
{
    ControllerRig rig;
    storeRoom(rig.defaults, QStringLiteral("maple"));
    rig.unloadable = {QStringLiteral("maple")};
    EXPECT_EQ(rig.make().roomScene()->name(), QStringLiteral("lodge"));
    EXPECT_NE(std::find(rig.logLines.begin(), rig.logLines.end(),
                        QStringLiteral("Velmora: the room maple cannot be shown (its paintings cannot be read)")),
              rig.logLines.end());
}

TEST(AppDelegate, FirstRunShowsTheStudyScene)
{
    ControllerRig rig;
    rig.withLofi = true;
    rig.statusItem = true;
    AppDelegate& app = rig.launch();
    ASSERT_TRUE(app.lofiSpec());
    EXPECT_EQ(app.lofiSpec()->id, QStringLiteral("study"));
    ASSERT_NE(app.lofiWindow(), nullptr);
    EXPECT_EQ(rig.lofiSound->playing, QStringLiteral("study"));
    EXPECT_EQ(rig.lofiSound->flagsFrom, app.lofiWindow());
    EXPECT_FALSE(rig.fireplace->visible);
    EXPECT_TRUE(rig.fireplace->paused);
    // The scene's still is the desktop picture; the icon is the cup even when the fire burns.
    ASSERT_EQ(rig.pictures->shown.size(), 1u);
    EXPECT_TRUE(app.wallpaper().isOurs(rig.pictures->shown.begin()->second));
    rig.fire.light();
    rig.tickAfter(0.05);
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::cup);
    EXPECT_EQ(app.model().cold, ColdStyle::none);
}

// A scene window that shows its painting before its renderer makes the scene's script later:
// the sound starts then, following that script's flags (synthesised layers started on no
// flags would fade out and start again once the flags came).
TEST(AppDelegate, TheScenesSoundStartsOnceItsWindowHasItsScript)
{
    ControllerRig rig;
    rig.withLofi = true;
    rig.holdScripts = true;
    AppDelegate& app = rig.launch();
    ASSERT_NE(app.lofiWindow(), nullptr);
    EXPECT_EQ(rig.lofiSound->playing, QString());
    EXPECT_EQ(rig.count("lofiSound.refresh study"), 0);
    ASSERT_EQ(rig.scripts.size(), 1u);

    PictureWaiters made = std::move(rig.scripts);
    for (auto& then : made)
        then();
    EXPECT_EQ(rig.lofiSound->playing, QStringLiteral("study"));
    EXPECT_EQ(rig.lofiSound->flagsFrom, app.lofiWindow());
    EXPECT_EQ(rig.count("lofiSound.refresh study"), 1);
}

// The desktop's picture comes first: until the scene's or the room's window has shown its
// first picture nothing else is made (no status item, overlay, fireplace window, desktop
// picture or timer); then all of them, once, with the fireplace window hidden.
TEST(AppDelegate, TheRestOfTheStartWaitsForTheDesktopWindowsFirstPicture)
{
    struct Case {
        const char* name;
        bool lofi;
    };
    for (const Case& c : {Case{"lofi scene", true}, Case{"room", false}}) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        rig.withRooms = true;
        rig.withLofi = true;
        rig.withOverlays = true;
        rig.statusItem = true;
        rig.holdFirstPicture = true;
        storeRoom(rig.defaults);
        if (c.lofi)
            rig.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("alley"));
        AppDelegate& app = rig.make();
        app.applicationDidFinishLaunching();
        ASSERT_NE(c.lofi ? static_cast<const void*>(app.lofiWindow()) : static_cast<const void*>(app.room()), nullptr);
        EXPECT_TRUE(app.started());
        EXPECT_FALSE(app.launched());
        EXPECT_EQ(rig.firstPictures.size(), 1u);
        EXPECT_EQ(app.statusItem(), nullptr);
        EXPECT_EQ(rig.fireplace, nullptr);
        EXPECT_EQ(rig.overlay(), nullptr);
        EXPECT_FALSE(app.tickTimerActive());
        EXPECT_FALSE(app.pollTimerActive());
        // The scene's still becomes the desktop picture after its first frame (at once with
        // this stand-in); the room's painting waits for the first picture.
        EXPECT_EQ(rig.pictures->calls.size(), c.lofi ? 1u : 0u);

        PictureWaiters shown = std::move(rig.firstPictures);
        for (auto& then : shown)
            then();
        EXPECT_TRUE(app.launched());
        EXPECT_NE(app.statusItem(), nullptr);
        ASSERT_NE(rig.fireplace, nullptr);
        EXPECT_FALSE(rig.fireplace->visible);
        EXPECT_TRUE(rig.fireplace->paused);
        EXPECT_NE(rig.overlay(), nullptr);
        EXPECT_TRUE(app.tickTimerActive());
        EXPECT_TRUE(app.pollTimerActive());
        EXPECT_EQ(rig.pictures->calls.size(), 1u);
        EXPECT_EQ(rig.count("fireplace.restorePosition"), 1);
        EXPECT_EQ(rig.count(c.lofi ? "lofi.make alley" : "room.make lodge"), 1);
    }
}

// A desktop window that never shows a picture (covered from the start, or gone before it
// showed) does not leave the program without its status item and timers for good.
TEST(AppDelegate, TheStartFinishesWithoutAFirstPictureAfterAWhile)
{
    ControllerRig rig;
    rig.withLofi = true;
    rig.statusItem = true;
    rig.holdFirstPicture = true;
    AppDelegate& app = rig.make();
    app.applicationDidFinishLaunching();
    ASSERT_NE(app.lofiWindow(), nullptr);
    EXPECT_FALSE(app.launched());
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.launched(); }, AppDelegate::launchWaitMs * 5));
    EXPECT_NE(app.statusItem(), nullptr);
    EXPECT_TRUE(app.tickTimerActive());
    // The picture that shows late starts nothing twice.
    PictureWaiters late = std::move(rig.firstPictures);
    for (auto& then : late)
        then();
    EXPECT_EQ(rig.count("fireplace.restorePosition"), 1);
}

TEST(AppDelegate, ApplyModeKeepsTheShownSceneUnlessRebuilt)
{
    ControllerRig rig;
    rig.withLofi = true;
    rig.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("alley"));
    AppDelegate& app = rig.launch();
    LofiDesk* first = app.lofiWindow();
    ASSERT_NE(first, nullptr);
    const int refreshes = rig.count("lofiSound.refresh alley");
    app.applyMode(false);
    EXPECT_EQ(app.lofiWindow(), first);
    EXPECT_EQ(rig.count("lofiSound.refresh alley"), refreshes);
    app.applyMode(true);
    EXPECT_EQ(rig.count("lofi.make alley"), 2);
    EXPECT_EQ(rig.count("lofiSound.refresh alley"), refreshes + 1);
}

TEST(AppDelegate, AStoredSceneTheCatalogueLacksFindsNothing)
{
    ControllerRig rig;  // the stand-in catalogue holds no scenes
    rig.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("study"));
    AppDelegate& app = rig.launch();
    EXPECT_FALSE(app.lofiSpec());
    EXPECT_TRUE(rig.fireplace->visible);
}

TEST(AppDelegate, ASceneWithoutItsPaintingFallsBackToTheRoomOrTheFireplace)
{
    // From a lofi scene to one whose painting is missing, with no room windows: the
    // previous scene's sound stops, the user's pictures return and the fireplace shows.
    ControllerRig rig;
    rig.withLofi = true;
    rig.statusItem = true;
    rig.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("alley"));
    rig.pictures->shown[QStringLiteral("A")] = rig.userPicture();
    AppDelegate& app = rig.launch();
    ASSERT_EQ(rig.lofiSound->playing, QStringLiteral("alley"));
    ASSERT_NE(rig.pictures->shown[QStringLiteral("A")], rig.userPicture());
    MenuActions actions(app, rig.fire, rig.defaults);
    actions.setLofi(QStringLiteral("unpainted"));
    EXPECT_EQ(app.lofiWindow(), nullptr);
    EXPECT_FALSE(app.lofiSpec());
    EXPECT_EQ(rig.lofiSound->playing, QString());
    EXPECT_TRUE(rig.calledInOrder({"lofi.make unpainted", "lofiSound.refresh "}));
    EXPECT_TRUE(rig.fireplace->visible);
    EXPECT_FALSE(rig.fireplace->paused);
    EXPECT_EQ(rig.pictures->shown[QStringLiteral("A")], rig.userPicture());
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::snowflake);
    EXPECT_EQ(rig.logLines.size(), 1u);

    // With room windows, the room shows instead, with its painting as the desktop picture.
    ControllerRig withRoom;
    withRoom.withLofi = true;
    withRoom.withRooms = true;
    withRoom.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("unpainted"));
    storeRoom(withRoom.defaults, QStringLiteral("maple"));
    AppDelegate& second = withRoom.launch();
    ASSERT_NE(second.room(), nullptr);
    EXPECT_FALSE(withRoom.fireplace->visible);
    EXPECT_TRUE(withRoom.pictures->shown[QStringLiteral("A")].contains(QStringLiteral("maple-")));
    // The choice stays stored for when the painting is back.
    EXPECT_EQ(withRoom.defaults.stringValue(QStringLiteral("lofiScene")), QStringLiteral("unpainted"));
}

TEST(AppDelegate, TheRoomWallpaperFollowsTheTimeAndTheFire)
{
    ControllerRig rig;
    rig.withRooms = true;
    rig.statusItem = true;
    storeRoom(rig.defaults, QStringLiteral("maple"));
    rig.defaults.setString(QStringLiteral("roomTime"), QStringLiteral("dusk"));
    rig.fire.fuel = 3000;
    AppDelegate& app = rig.launch();
    ASSERT_NE(app.room(), nullptr);
    EXPECT_TRUE(rig.calledInOrder({"room.make maple", "room.front", "fireplace.out"}));
    EXPECT_TRUE(rig.fireplace->paused);
    EXPECT_EQ(rig.rooms->last->times, std::vector<QString>{QStringLiteral("dusk")});
    EXPECT_EQ(app.season(), Season::autumn);
    EXPECT_EQ(app.model().cold, ColdStyle::mist);
    auto shown = [&] { return QFileInfo(rig.pictures->shown[QStringLiteral("A")]).fileName(); };
    EXPECT_EQ(shown(), QStringLiteral("maple-dusk-cold.jpg"));
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::snowflake);

    // Lit: the icon and the picture follow within one tick.
    rig.fire.light();
    rig.tickAfter(0.05);
    EXPECT_EQ(shown(), QStringLiteral("maple-dusk-lit.jpg"));
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::flame);
    rig.fire.putOut();
    rig.tickAfter(0.05);
    EXPECT_EQ(shown(), QStringLiteral("maple-dusk-cold.jpg"));
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::snowflake);

    // The time of day moves on every 60 seconds.
    rig.defaults.setString(QStringLiteral("roomTime"), QStringLiteral("night"));
    rig.tickAfter(30);
    EXPECT_EQ(rig.rooms->last->times.size(), 1u);
    rig.tickAfter(1);
    rig.tickAfter(1);
    rig.tickAfter(30);
    EXPECT_EQ(rig.rooms->last->times.back(), QStringLiteral("night"));
    EXPECT_EQ(shown(), QStringLiteral("maple-night-cold.jpg"));

    // "Fireplace on the Desktop" off: the room goes, the fireplace returns with the user's pictures.
    MenuActions actions(app, rig.fire, rig.defaults);
    actions.toggleRoom();
    EXPECT_EQ(app.room(), nullptr);
    EXPECT_TRUE(rig.fireplace->visible);
    EXPECT_FALSE(rig.fireplace->paused);
    EXPECT_TRUE(rig.pictures->shown.empty() || !app.wallpaper().roomPicture());
    EXPECT_EQ(app.season(), Season::winter);
}

TEST(AppDelegate, RoomWindowsThatCannotBeMadeLeaveTheFireplace)
{
    ControllerRig rig;
    rig.withRooms = true;
    storeRoom(rig.defaults);
    AppDelegate& app = rig.make();
    rig.rooms->fails = true;
    app.applicationDidFinishLaunching();
    EXPECT_TRUE(app.roomEnabled());
    EXPECT_EQ(app.room(), nullptr);
    EXPECT_TRUE(rig.fireplace->visible);
    EXPECT_FALSE(rig.fireplace->paused);
}

TEST(AppDelegate, ChoosingARoomFromTheMenu)
{
    ControllerRig rig;
    rig.withRooms = true;
    rig.withLofi = true;
    rig.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("alley"));
    storeRoom(rig.defaults, QStringLiteral("lodge"));
    AppDelegate& app = rig.launch();
    ASSERT_NE(app.lofiWindow(), nullptr);
    EXPECT_EQ(app.room(), nullptr);
    MenuActions actions(app, rig.fire, rig.defaults);
    actions.setScene(QStringLiteral("pixelcamp"));
    EXPECT_EQ(app.lofiWindow(), nullptr);
    ASSERT_NE(app.room(), nullptr);
    EXPECT_EQ(app.roomScene()->name(), QStringLiteral("pixelcamp"));
    EXPECT_EQ(rig.lofiSound->playing, QString());
    EXPECT_EQ(app.season(), Season::summer);
    const MenuState menu = app.menuState();
    EXPECT_TRUE(menu.roomEnabled);
    EXPECT_EQ(menu.menuSeason(), Season::summer);
    EXPECT_TRUE(menu.roomHasAmbience);
}

TEST(AppDelegate, TheStatusMenuOpensWithTheProgramsState)
{
    ControllerRig rig;
    rig.statusItem = true;
    rig.fire.fuel = 600;
    rig.fire.lit = true;
    AppDelegate& app = rig.launch();
    ASSERT_NE(app.statusItem(), nullptr);
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::flame);
    QMenu* menu = app.statusItem()->openMenu(QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Burning · 10 min of wood left"))) << titles.join(u'|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Reset Fireplace Position")));
    menu->close();
}

// ---------------------------------------------------------------- the tick

TEST(AppDelegate, TheTickCapsItsStepAtOneSecond)
{
    ControllerRig rig;
    rig.fire.fuel = 3000;
    AppDelegate& app = rig.launch();
    rig.fire.light();
    rig.fire.setSpeed(20);
    const double fuel = rig.fire.fuel;
    rig.tickAfter(3);  // the main thread stalled for 3 s
    EXPECT_NEAR(fuel - rig.fire.fuel, 20, 1e-6);
    rig.tickAfter(0.05);
    EXPECT_NEAR(fuel - rig.fire.fuel, 21, 1e-6);
    (void)app;
}

TEST(AppDelegate, TheFireIsSavedEveryFifteenSeconds)
{
    ControllerRig rig;
    rig.fire.fuel = 3000;
    rig.launch();
    rig.fire.light();  // saves
    const double first = savedAt(rig.defaults);
    rig.wall.advance(10);
    for (int i = 0; i < 290; ++i)
        rig.tickAfter(0.05);  // 14.5 s
    EXPECT_EQ(savedAt(rig.defaults), first);
    for (int i = 0; i < 12; ++i)
        rig.tickAfter(0.05);
    EXPECT_GT(savedAt(rig.defaults), first);
}

TEST(AppDelegate, ThePeriodicSaveKeepsItsBoundWhenTicksComeLate)
{
    ControllerRig rig;
    rig.fire.fuel = 5000;
    rig.launch();
    rig.fire.light();  // saves
    // A loaded machine: ticks come 0.05 s apart at best, and up to 0.39 s apart.
    const double steps[] = {0.05, 0.3, 0.12, 0.38, 0.05, 0.27, 0.33, 0.39, 0.21};
    double lastStamp = savedAt(rig.defaults);
    double lastAt = rig.media.now();
    std::vector<double> gaps;
    for (int i = 0; i < 800; ++i) {
        const double step = steps[i % std::size(steps)];
        rig.wall.advance(step);
        rig.tickAfter(step);
        if (savedAt(rig.defaults) != lastStamp) {
            gaps.push_back(rig.media.now() - lastAt);
            lastStamp = savedAt(rig.defaults);
            lastAt = rig.media.now();
        }
        // Whenever the tick comes, the save's own timer stands ready for the next one.
        const int remaining = rig.app->saveTimerRemainingMs();
        EXPECT_GE(remaining, 0);
        EXPECT_LE(remaining, int(TickRules::saveSeconds * 1000));
    }
    ASSERT_GE(gaps.size(), 10u);
    for (const double gap : gaps) {
        EXPECT_LE(gap, TickRules::saveSeconds);
        EXPECT_GE(gap, TickRules::saveSeconds - 1);
    }
}

TEST(AppDelegate, AFireAtRestIsNotWrittenAgain)
{
    ControllerRig rig;
    rig.fire.fuel = 900;
    rig.fire.warmth = 0;
    rig.fire.frost = FireModel::maxLevel;
    rig.fire.mist = FireModel::maxLevel;
    rig.launch();
    rig.wall.advance(20);
    rig.tickAfter(16);
    const double first = savedAt(rig.defaults);
    ASSERT_GT(first, 0);
    rig.wall.advance(40);
    rig.tickAfter(16);
    rig.tickAfter(16);
    EXPECT_EQ(savedAt(rig.defaults), first);
    // A change is saved by the next periodic save.
    rig.fire.fuel = 800;
    rig.wall.advance(16);
    rig.tickAfter(16);
    EXPECT_GT(savedAt(rig.defaults), first);
}

TEST(AppDelegate, AFireThatIsOutIsNotWrittenWhileTheGlassFrostsOver)
{
    // A lofi scene at rest over a fire that is out: the glass keeps frosting and misting over
    // for twenty minutes, as the next launch's replay from the stored stamp would have it.
    ControllerRig rig;
    rig.withLofi = true;
    rig.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("alley"));
    rig.fire.fuel = 1800;
    rig.fire.warmth = 0;
    rig.fire.frost = 0.65;
    rig.fire.mist = 0;
    rig.launch();
    rig.wall.advance(16);
    rig.tickAfter(16);
    const double first = savedAt(rig.defaults);
    ASSERT_GT(first, 0);
    for (int i = 0; i < 900; ++i) {  // at the idle tick's pace
        rig.wall.advance(1);
        rig.tickAfter(1);
    }
    EXPECT_EQ(savedAt(rig.defaults), first);
    EXPECT_GT(rig.fire.frost, 1.5) << "the glass did frost over";
    // Killed now, the next launch comes to this glass.
    {
        Defaults copy;
        for (auto it = rig.defaults.values().begin(); it != rig.defaults.values().end(); ++it)
            if (it.value().isDouble())
                copy.setDouble(it.key(), it.value().toDouble());
            else if (it.value().isBool())
                copy.setBool(it.key(), it.value().toBool());
        FireModel next(copy, rig.wall);
        next.load();
        EXPECT_NEAR(next.frost, rig.fire.frost, FireModel::replaySlack);
        EXPECT_NEAR(next.mist, rig.fire.mist, FireModel::replaySlack);
        EXPECT_NEAR(next.warmth, rig.fire.warmth, FireModel::replaySlack);
    }
    // Time sped up is more than the replay makes of it: written by the next periodic save.
    rig.fire.setSpeed(20);
    const double sped = savedAt(rig.defaults);
    for (int i = 0; i < 16; ++i) {
        rig.wall.advance(1);
        rig.tickAfter(1);
    }
    EXPECT_GT(savedAt(rig.defaults), sped);
}

TEST(AppDelegate, TheSoundGetsTheIntensityUnlessSilenced)
{
    ControllerRig rig;
    rig.fire.fuel = 3000;
    AppDelegate& app = rig.launch();
    rig.fire.light();
    for (int i = 0; i < 40; ++i)
        rig.tickAfter(0.05);
    EXPECT_GT(app.audio().intensity(), 0.05f);
    EXPECT_NEAR(app.audio().intensity(), rig.fire.intensity(), 1e-6);

    ControllerRig quiet;
    quiet.env.insert(QStringLiteral("TOLVEK_NO_AUDIO"), QString());
    quiet.withRooms = true;
    storeRoom(quiet.defaults);
    quiet.fire.fuel = 3000;
    AppDelegate& silent = quiet.launch();
    quiet.fire.light();
    quiet.tickAfter(1);
    EXPECT_EQ(silent.audio().intensity(), 0);
    EXPECT_FALSE(silent.audio().ambience());
}

TEST(AppDelegate, TheRoomViewsPauseAndRates)
{
    struct Case { const char* env; bool visible; bool animating; bool paused; int fps; };
    const Case cases[] = {
        {nullptr, true, true, false, 24},
        {nullptr, false, true, true, 24},
        {nullptr, true, false, false, 24},  // the lodge has panes
        {"0", true, true, true, 1},
        {"-3", true, true, false, 1},
        {"+45", true, true, false, 45},
        {"fast", true, true, false, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(no switch)");
        ControllerRig rig;
        rig.withRooms = true;
        storeRoom(rig.defaults);
        if (c.env)
            rig.env.insert(QStringLiteral("TOLVEK_ROOM_FPS"), QString::fromLatin1(c.env));
        AppDelegate& app = rig.make();
        app.applicationDidFinishLaunching();
        FakeRoomDesk* room = rig.rooms->last;
        ASSERT_NE(room, nullptr);
        room->visible = c.visible;
        room->animating = c.animating;
        const int writesBefore = room->pauseWrites;
        for (int i = 0; i < 20; ++i)
            rig.tickAfter(0.05);
        EXPECT_EQ(room->paused, c.paused);
        EXPECT_EQ(room->fps, c.fps);
        // Written only when it changes: once at most, never back and forth each tick.
        EXPECT_LE(room->pauseWrites - writesBefore, 1);
    }
}

TEST(AppDelegate, ACoveredRoomDrawsSlowlyAndTheListIsFetchedOnlyWhenNeeded)
{
    ControllerRig rig;
    rig.withRooms = true;
    rig.env.insert(QStringLiteral("TOLVEK_DEBUG"), QString());
    storeRoom(rig.defaults);
    rig.launch();
    FakeRoomDesk* room = rig.rooms->last;
    rig.covered = true;
    rig.tickAfter(0.3);
    EXPECT_TRUE(rig.app->roomCovered());
    EXPECT_EQ(room->fps, 2);
    EXPECT_EQ(rig.logLines.back(), QStringLiteral("room covered: yes"));
    // The animated regions, moved into window-server coordinates (the room fills the screen).
    ASSERT_FALSE(rig.coverQueries.empty());
    EXPECT_EQ(rig.coverQueries.back(), (std::vector<QRectF>{QRectF(800, 600, 300, 200)}));

    // At most every 0.25 s; on every tick while the left button is held.
    const int fetches = rig.windows.fetches;
    for (int i = 0; i < 5; ++i)
        rig.tickAfter(0.05);
    EXPECT_EQ(rig.windows.fetches - fetches, 1);
    rig.pointer.current.buttons = Qt::LeftButton;
    for (int i = 0; i < 5; ++i)
        rig.tickAfter(0.05);
    EXPECT_EQ(rig.windows.fetches - fetches, 6);
    rig.pointer.current.buttons = {};

    // A room hidden entirely (as the window system reports it) needs no list until it is
    // seen again.
    rig.covered = false;
    room->visible = false;
    const int hiddenFetches = rig.windows.fetches;
    for (int i = 0; i < 20; ++i)
        rig.tickAfter(0.05);
    EXPECT_EQ(rig.windows.fetches, hiddenFetches);
    room->visible = true;
    for (int i = 0; i < 6; ++i)
        rig.tickAfter(0.05);
    EXPECT_GT(rig.windows.fetches, hiddenFetches);
    EXPECT_FALSE(rig.app->roomCovered());

    // The fireplace alone needs no list.
    ControllerRig plain;
    plain.launch();
    for (int i = 0; i < 20; ++i)
        plain.tickAfter(0.05);
    EXPECT_EQ(plain.windows.fetches, 0);
}

TEST(AppDelegate, ThePowerModeIsReadEveryFiveSeconds)
{
    ControllerRig rig;
    rig.withRooms = true;
    storeRoom(rig.defaults);
    AppDelegate& app = rig.launch();
    rig.power.battery = true;
    rig.tickAfter(1);
    EXPECT_EQ(app.power(), PowerMode::full);
    for (int i = 0; i < 5; ++i)
        rig.tickAfter(1);
    EXPECT_EQ(app.power(), PowerMode::battery);
    EXPECT_EQ(rig.rooms->last->fps, 20);
    rig.power.low = true;
    for (int i = 0; i < 6; ++i)
        rig.tickAfter(1);
    EXPECT_EQ(rig.rooms->last->fps, 15);
}

TEST(AppDelegate, AStoredSnowAmountIsHeldToTheMenusRange)
{
    // A hand-edited file: far too much snow must not switch the snow off, nor too little.
    const struct {
        double stored;
        double used;
    } cases[] = {{1e308, 3.0}, {-5, 0.45}, {0, 0.45}, {1.8, 1.8}, {2.2, 2.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ControllerRig rig;
        rig.defaults.setDouble(QStringLiteral("snowAmount"), c.stored);
        AppDelegate& app = rig.launch();
        EXPECT_EQ(app.snowAmount(), c.used);
    }
    EXPECT_EQ(storedSnowAmount(std::nullopt), 1.0);
}

TEST(AppDelegate, OverlaysGetTheirParameters)
{
    ControllerRig rig;
    rig.withOverlays = true;
    rig.screenList.push_back(Screens::describe(QStringLiteral("B"), QRectF(1920, 0, 1280, 1024),
                                               QRectF(1920, 0, 1280, 1024), 1, ScreenSpace(QRectF(0, 0, 1920, 1080))));
    rig.fire.fuel = 3000;
    rig.defaults.setDouble(QStringLiteral("snowAmount"), 1.8);
    AppDelegate& app = rig.launch();
    ASSERT_EQ(app.overlays().size(), 2u);
    rig.fire.light();
    for (int i = 0; i < 100; ++i)
        rig.tickAfter(0.05);
    FakeOverlay* first = rig.overlay(1);
    FakeOverlay* second = rig.overlay(0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frameRect, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(first->params.effect, ScreenEffect::snow);
    EXPECT_FALSE(first->params.misty);
    EXPECT_EQ(first->params.amount, 1.8);
    EXPECT_NEAR(first->params.level, rig.fire.frost, 1e-9);
    EXPECT_TRUE(first->params.fireLit);
    // The fireplace window (at 1000, 300) glows on the first screen only.
    ASSERT_TRUE(first->params.glowPos);
    EXPECT_EQ(*first->params.glowPos, QPointF(1092, 1080 - 340));
    EXPECT_NEAR(first->params.glow, rig.fire.intensity(), 1e-9);
    EXPECT_EQ(second->params.glow, 0);
    EXPECT_EQ(first->params.fireTarget, QRectF(1036, 1080 - 360, 112, 60));
    EXPECT_EQ(second->params.fireTarget, std::nullopt);
    // Frost shows: busy, brisk while snow is active.
    EXPECT_FALSE(first->paused);
    EXPECT_EQ(first->fps, 10);
    EXPECT_TRUE(first->steadyGlow);
    first->active = true;
    rig.pointer.current.buttons = Qt::LeftButton;
    // A window on the first screen, and a dock strip along its bottom (the work area ends
    // 40 points above it).
    WindowInfo window;
    window.number = 7;
    window.ownerPid = 1;
    window.bounds = QRectF(200, 300, 600, 400);
    WindowInfo dock;
    dock.number = 8;
    dock.layer = WindowLayer::dock;
    dock.ownerName = QString::fromLatin1(dockOwnerName);
    dock.bounds = QRectF(600, 1040, 700, 40);
    rig.windows.windows = {window, dock};
    rig.tickAfter(0.05);
    EXPECT_EQ(first->fps, 30);
    EXPECT_EQ(first->surfaceUpdates, 1);
    ASSERT_EQ(first->surfaces.size(), 2u);
    EXPECT_EQ(first->surfaces[0].id, 7);
    EXPECT_EQ(first->surfaces[0].rect, QRectF(200, 300, 600, 400));
    EXPECT_TRUE(first->surfaces[1].isDock);
    EXPECT_EQ(second->surfaceUpdates, 0);  // nothing active there
    EXPECT_NEAR(first->lastRefreeze.second, std::min(rig.fire.frost, 1.5) / 45, 1e-9);

    // In a lofi scene every overlay stops: no snow, fast melt, no fireflies, no cold.
    ControllerRig lofi;
    lofi.withOverlays = true;
    lofi.withLofi = true;
    lofi.launch();
    lofi.tickAfter(0.05);
    FakeOverlay* o = lofi.overlay();
    EXPECT_EQ(o->params.snowRate, 0);
    EXPECT_EQ(o->params.snowMelt, 40);
    EXPECT_EQ(o->params.fireflyAmount, 0);
    EXPECT_EQ(o->params.level, 0);
    EXPECT_EQ(o->params.glow, 0);
}

TEST(AppDelegate, AnIdleOverlayClearsAndPauses)
{
    ControllerRig rig;
    rig.withOverlays = true;
    rig.fire.frost = 0;
    rig.fire.setFrostEnabled(false);
    rig.launch();
    FakeOverlay* o = rig.overlay();
    rig.tickAfter(0.05);
    EXPECT_TRUE(o->paused);
    const int draws = o->draws;
    rig.tickAfter(0.05);
    EXPECT_EQ(o->draws, draws);  // paused views are left alone
    EXPECT_EQ(o->clears > 0, true);
}

TEST(AppDelegate, TheWatchdogIsRateLimited)
{
    ControllerRig rig;
    rig.withOverlays = true;
    rig.launch();
    FakeOverlay* o = rig.overlay();
    o->canDraw = false;  // not exposed: it never draws
    o->drewAt = rig.media.now();
    for (int i = 0; i < 200; ++i)  // 10 s
        rig.tickAfter(0.05);
    const auto restarts = std::count(rig.logLines.begin(), rig.logLines.end(),
                                     QStringLiteral("Velmora: the screen overlay stopped drawing, restarting it"));
    EXPECT_EQ(restarts, 1);
    // Restarted (pause, unpause) three times in 10 s, not twenty times a second.
    EXPECT_EQ(rig.count("overlay.pause"), 3);

    // Once it draws again, a later stall is logged again.
    o->canDraw = true;
    o->drewAt = rig.media.now();
    o->canDraw = false;
    for (int i = 0; i < 80; ++i)
        rig.tickAfter(0.05);
    EXPECT_EQ(std::count(rig.logLines.begin(), rig.logLines.end(),
                         QStringLiteral("Velmora: the screen overlay stopped drawing, restarting it")),
              2);
}

TEST(AppDelegate, ASlowOverlayOnALoadedMachineIsNotRestartedButAStalledOneIs)
{
    const QString line = QStringLiteral("Velmora: the screen overlay stopped drawing, restarting it");
    ControllerRig rig;
    rig.withOverlays = true;
    rig.launch();
    FakeOverlay* o = rig.overlay();
    o->canDraw = false;
    rig.tickAfter(0.05);
    const auto pausesBefore = rig.count("overlay.pause");
    // The machine pages: the program stands still 4-6 s at a time, and the overlay gets
    // one slow frame done in each gap, begun well before the tick that follows.
    for (int i = 0; i < 10; ++i) {
        rig.media.advance(1);
        o->drewAt = rig.media.now();
        rig.tickAfter(3 + i % 3);
    }
    EXPECT_EQ(rig.count("overlay.pause"), pausesBefore);
    EXPECT_EQ(std::count(rig.logLines.begin(), rig.logLines.end(), line), 0);

    // Now it stops drawing while the program runs: restarted within a few seconds.
    for (int i = 0; i < 80; ++i)
        rig.tickAfter(0.05);
    EXPECT_EQ(rig.count("overlay.pause"), pausesBefore + 1);
    EXPECT_EQ(std::count(rig.logLines.begin(), rig.logLines.end(), line), 1);
}

TEST(AppDelegate, TheOverlayRateSwitchAtZeroFreezesTheOverlays)
{
    ControllerRig rig;
    rig.withOverlays = true;
    rig.env.insert(QStringLiteral("TOLVEK_OVERLAY_FPS"), QStringLiteral("0"));
    rig.launch();
    FakeOverlay* o = rig.overlay();
    o->active = true;
    for (int i = 0; i < 100; ++i)
        rig.tickAfter(0.05);
    EXPECT_TRUE(o->paused);
    EXPECT_EQ(o->fps, 1);
    EXPECT_EQ(rig.count("overlay.unpause"), 0);
}

// ---------------------------------------------------------------- the pointer poll

TEST(AppDelegate, ThePollHandsTheMouseToTheFireplace)
{
    ControllerRig rig;
    AppDelegate& app = rig.launch();
    FakeFireplace* f = rig.fireplace;
    struct Case { QPointF at; bool dragging; bool takes; PollRules::Hit hover; };
    const Case cases[] = {
        {QPointF(1200, 340), false, true, PollRules::Hit::pile},
        {QPointF(1150, 315), false, true, PollRules::Hit::matchbox},
        {QPointF(1092, 330), false, true, PollRules::Hit::fire},
        {QPointF(1010, 490), false, false, PollRules::Hit::none},
        {QPointF(500, 500), false, false, PollRules::Hit::none},
        {QPointF(500, 500), true, true, PollRules::Hit::none},
    };
    for (const Case& c : cases) {
        rig.pointer.current.location = c.at;
        f->dragging = c.dragging;
        app.pollMouse();
        EXPECT_EQ(!f->ignores, c.takes) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(f->hover, c.hover);
    }
    // The flag is written only when it changes.
    const int writes = f->ignoreWrites;
    f->dragging = false;
    rig.pointer.current.location = QPointF(1200, 340);
    app.pollMouse();
    app.pollMouse();
    app.pollMouse();
    EXPECT_EQ(f->ignoreWrites, writes);
    // Dragging runs the poll at 60 Hz (the timer's interval changes in place).
    f->dragging = true;
    app.pollMouse();
    EXPECT_EQ(app.pollHz(), 60);
    EXPECT_EQ(app.pollIntervalMs(), 17);
    EXPECT_TRUE(app.pollTimerActive());
    f->dragging = false;
    app.pollMouse();
    EXPECT_EQ(app.pollHz(), 20);
}

TEST(AppDelegate, ThePollRunsFastWhileTheButtonOrControlIsHeld)
{
    ControllerRig rig;
    AppDelegate& app = rig.launch();
    rig.pointer.current.control = true;
    app.pollMouse();
    EXPECT_EQ(app.pollHz(), 60);
    rig.pointer.current.control = false;
    rig.pointer.current.buttons = Qt::LeftButton;
    app.pollMouse();
    EXPECT_EQ(app.pollHz(), 60);
    rig.pointer.current.buttons = Qt::RightButton;
    app.pollMouse();
    EXPECT_EQ(app.pollHz(), 20);
}

TEST(AppDelegate, DeepSnowLetsAnOverlayTakeTheMouse)
{
    ControllerRig rig;
    rig.withOverlays = true;
    AppDelegate& app = rig.launch();
    rig.tickAfter(0.05);  // the overlay learns its effect (snow, in winter)
    FakeOverlay* o = rig.overlay();
    rig.pointer.current.location = QPointF(400, 700);
    o->depth = 2;
    app.pollMouse();
    EXPECT_FALSE(o->ignores);
    EXPECT_EQ(o->depthAskedAt, QPointF(400, 380));
    EXPECT_EQ(app.pollHz(), 60);
    o->depth = 1;
    app.pollMouse();
    EXPECT_TRUE(o->ignores);
    o->depth = 2;
    rig.pointer.current.buttons = Qt::LeftButton;
    app.pollMouse();
    EXPECT_TRUE(o->ignores);
    o->held = true;
    app.pollMouse();
    EXPECT_FALSE(o->ignores);
}

TEST(AppDelegate, ControlWipesTheFrost)
{
    ControllerRig rig;
    rig.withOverlays = true;
    rig.fire.frost = 1.2;
    AppDelegate& app = rig.launch();
    rig.tickAfter(0.05);
    FakeOverlay* o = rig.overlay();
    rig.pointer.current.control = true;
    rig.pointer.current.location = QPointF(100, 1000);
    app.pollMouse();  // the stroke begins
    EXPECT_TRUE(o->wipes.empty());
    rig.pointer.current.location = QPointF(100.3, 1000);
    app.pollMouse();  // too small a move
    EXPECT_TRUE(o->wipes.empty());
    rig.pointer.current.location = QPointF(110, 990);
    app.pollMouse();
    ASSERT_EQ(o->wipes.size(), 1u);
    EXPECT_EQ(o->wipes[0].first, QPointF(100.3, 80));
    EXPECT_EQ(o->wipes[0].second, QPointF(110, 90));
    // The next tick draws briskly.
    rig.tickAfter(0.05);
    EXPECT_EQ(o->fps, 30);
    // Letting go ends the stroke; a new one does not join it.
    rig.pointer.current.control = false;
    app.pollMouse();
    rig.pointer.current.control = true;
    rig.pointer.current.location = QPointF(300, 500);
    app.pollMouse();
    EXPECT_EQ(o->wipes.size(), 1u);
}

TEST(AppDelegate, AClickOnTheRoomsFirePokesWhereNothingCoversIt)
{
    ControllerRig rig;
    rig.withRooms = true;
    storeRoom(rig.defaults);
    AppDelegate& app = rig.launch();
    FakeRoomDesk* room = rig.rooms->last;
    // The firebox at view (800, 600, 300, 200) is global y 280 to 480.
    const QPointF fire(950, 400);
    rig.events->leftMouseDown(fire);
    rig.media.advance(0.2);
    rig.events->leftMouseUp(fire + QPointF(2, 0));
    EXPECT_EQ(room->pokes, 1);
    EXPECT_EQ(rig.coverQueries.back(), (std::vector<QRectF>{QRectF(951, 1080 - 400 - 1, 2, 2)}));

    rig.covered = true;
    rig.events->leftMouseDown(fire);
    rig.events->leftMouseUp(fire);
    EXPECT_EQ(room->pokes, 1);

    // A press that began on the fire leaves the mouse to the desktop; a file dragged in over
    // the fire gets the hot-spot window.
    rig.covered = false;
    rig.pointer.current.location = fire;
    rig.pointer.current.buttons = Qt::LeftButton;
    rig.events->leftMouseDown(fire);
    app.pollMouse();
    EXPECT_TRUE(room->hotspotIgnores);
    rig.events->leftMouseUp(QPointF(10, 10));
    app.pollMouse();
    EXPECT_FALSE(room->hotspotIgnores);
    EXPECT_EQ(room->hover, PollRules::Hit::fire);
}

TEST(AppDelegate, AFileDragStartedFromAWindowOverTheFireStillReachesTheFire)
{
    ControllerRig rig;
    rig.withRooms = true;
    storeRoom(rig.defaults);
    AppDelegate& app = rig.launch();
    FakeRoomDesk* room = rig.rooms->last;
    const QPointF fire(950, 400);
    rig.pointer.current.location = fire;
    rig.pointer.current.buttons = Qt::LeftButton;

    // The press lands on a file manager's window that lies over the fire: the drag it starts
    // gets the hot-spot window over the fire.
    rig.covered = true;
    rig.events->leftMouseDown(fire);
    rig.covered = false;
    app.pollMouse();
    EXPECT_FALSE(room->hotspotIgnores);

    // A drag over the hot-spot window keeps it, also off the fire, until the button is up,
    // even when the drag never got its leave or drop.
    room->fileDragOver = true;
    rig.pointer.current.location = QPointF(10, 10);
    app.pollMouse();
    EXPECT_FALSE(room->hotspotIgnores);
    rig.pointer.current.buttons = {};
    rig.events->leftMouseUp(QPointF(10, 10));
    app.pollMouse();
    EXPECT_FALSE(room->fileDragOver);
    EXPECT_TRUE(room->hotspotIgnores);
}

TEST(AppDelegate, SnowballsDouseTheFire)
{
    ControllerRig rig;
    rig.withOverlays = true;
    rig.statusItem = true;
    rig.fire.fuel = 0;
    rig.fire.lit = true;
    rig.fire.ember = 10;
    AppDelegate& app = rig.launch();
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::flame);
    FakeOverlay* o = rig.overlay();
    ASSERT_TRUE(o->onFire);
    o->onFire(20, false);  // a cold fire: the ball only bursts
    EXPECT_TRUE(rig.fire.lit);
    o->onFire(40, true);   // drowns the embers
    EXPECT_FALSE(rig.fire.lit);
    EXPECT_EQ(app.statusItem()->symbol(), Symbol::snowflake);
    // With the fireplace window every point of its fire is visible.
    EXPECT_TRUE(o->fireVisible(QPointF(1092, 740)));
}

TEST(AppDelegate, AFireBehindAWindowIsNotVisibleToSnowballs)
{
    ControllerRig rig;
    rig.withRooms = true;
    rig.withOverlays = true;
    storeRoom(rig.defaults);
    rig.launch();
    FakeOverlay* o = rig.overlay();
    EXPECT_TRUE(o->fireVisible(QPointF(950, 700)));
    rig.covered = true;
    EXPECT_FALSE(o->fireVisible(QPointF(950, 700)));
    EXPECT_EQ(rig.coverQueries.back(), (std::vector<QRectF>{QRectF(949, 699, 2, 2)}));
    // A covered room offers no target.
    rig.tickAfter(0.3);
    EXPECT_EQ(o->params.fireTarget, std::nullopt);
    rig.covered = false;
    rig.tickAfter(0.3);
    EXPECT_EQ(o->params.fireTarget, QRectF(800, 600, 300, 200));
    // Nor does a room the window system reports hidden.
    rig.rooms->last->visible = false;
    rig.tickAfter(0.3);
    EXPECT_EQ(o->params.fireTarget, std::nullopt);
}

// ---------------------------------------------------------------- observers and the end

TEST(AppDelegate, ScreenAndWorkspaceChanges)
{
    ControllerRig rig;
    rig.withOverlays = true;
    AppDelegate& app = rig.launch();
    ASSERT_EQ(app.overlays().size(), 1u);
    rig.screenList.push_back(Screens::describe(QStringLiteral("B"), QRectF(1920, 0, 1280, 1024),
                                               QRectF(1920, 0, 1280, 1024), 1, ScreenSpace(QRectF(0, 0, 1920, 1080))));
    app.screensChanged();
    ASSERT_EQ(app.overlays().size(), 2u);
    EXPECT_EQ(app.overlays()[0]->frame(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(app.overlays()[1]->frame(), QRectF(1920, 56, 1280, 1024));  // global: y up from the first screen
    EXPECT_EQ(rig.count("overlay.out"), 1);
    EXPECT_EQ(rig.count("fireplace.restorePosition"), 2);

    rig.events->workspaceChanged();
    for (ScreenOverlay* o : app.overlays())
        EXPECT_EQ(static_cast<FakeOverlay*>(o)->grace, 1.5);

    rig.events->compositingChanged(false);
    EXPECT_FALSE(rig.fireplace->compositing);
}

TEST(AppDelegate, TerminationPutsPicturesBackThenSavesTheFireAndThePlace)
{
    ControllerRig early;
    early.make().applicationWillTerminate();
    EXPECT_FALSE(early.defaults.has(QStringLiteral("savedAt")));

    ControllerRig rig;
    rig.withRooms = true;
    storeRoom(rig.defaults, QStringLiteral("maple"));
    rig.pictures->shown[QStringLiteral("A")] = rig.userPicture();
    AppDelegate& app = rig.launch();
    EXPECT_NE(rig.pictures->shown[QStringLiteral("A")], rig.userPicture());
    rig.fire.fuel = 1234;
    app.applicationWillTerminate();
    EXPECT_EQ(rig.pictures->shown[QStringLiteral("A")], rig.userPicture());
    EXPECT_EQ(rig.defaults.doubleValue(QStringLiteral("fuel")), 1234);
    EXPECT_EQ(rig.calls.back(), "fireplace.savePosition");
    // Once only.
    app.applicationWillTerminate();
    EXPECT_EQ(rig.count("fireplace.savePosition"), 1);
}

TEST(AppDelegate, TheLofiSceneAtLaunch)
{
    CallLog log;
    const FakeLofiCatalogue catalogue(log, QString());
    struct Case { std::optional<QString> lofi, room; std::optional<QString> scene; const char* what; };
    const Case cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("study"), "very first run"},
        {QStringLiteral("alley"), std::nullopt, QStringLiteral("alley"), "a stored scene"},
        {QStringLiteral("alley"), QStringLiteral("maple"), QStringLiteral("alley"), "a scene over a room"},
        {std::nullopt, QStringLiteral("maple"), std::nullopt, "a room only"},
        {QStringLiteral("gone"), std::nullopt, std::nullopt, "a scene the catalogue lacks"},
    };
    for (const Case& c : cases) {
        Defaults d;
        if (c.lofi)
            d.setString(QStringLiteral("lofiScene"), *c.lofi);
        if (c.room)
            d.setString(QStringLiteral("roomScene"), *c.room);
        const auto scene = AppDelegate::loadLofi(d, catalogue);
        EXPECT_EQ(scene ? std::optional(scene->id) : std::nullopt, c.scene) << c.what;
    }
    // A stored value of another type still counts as stored: not a first run.
    Defaults typed;
    typed.setBool(QStringLiteral("lofiScene"), true);
    EXPECT_FALSE(AppDelegate::loadLofi(typed, catalogue));
}

TEST(AppDelegate, QuitFromTheMenuRunsTheTerminationSteps)
{
    ControllerRig rig;
    AppDelegate& app = rig.launch();
    rig.fire.fuel = 777;
    MenuActions(app, rig.fire, rig.defaults).quit();
    EXPECT_EQ(rig.defaults.doubleValue(QStringLiteral("fuel")), 777);
    EXPECT_EQ(rig.count("fireplace.savePosition"), 1);
}

// ---------------------------------------------------------------- resting

TEST(AppDelegate, WithPointerEventsThePollRestsUntilThePointerChanges)
{
    ControllerRig rig;
    rig.fire.fuel = 900;
    AppDelegate& app = rig.make();
    rig.events->pointerWatch = true;
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(app.pollTimerActive());
    FakeFireplace* f = rig.fireplace;
    ASSERT_NE(f, nullptr);

    // The first quiet poll arms the watch, the next (reading after the arming) stops.
    app.pollMouse();
    EXPECT_TRUE(rig.events->armed);
    EXPECT_TRUE(app.pollTimerActive());
    app.pollMouse();
    EXPECT_FALSE(app.pollTimerActive());
    // Resting, the pointer is read once a second (for warps, which raise no input event).
    const int reads = rig.pointer.reads;
    for (int i = 0; i < 20; ++i)
        rig.tickAfter(0.05);
    EXPECT_LE(rig.pointer.reads, reads + 1);
    EXPECT_FALSE(app.pollTimerActive());
    // Idle ticks a little early still look, each once, asked for as the tick begins.
    const int before = rig.pointer.reads;
    const int asked = rig.pointer.asks;
    for (int i = 0; i < 3; ++i)
        rig.tickAfter(TickRules::idleTickSeconds - 0.003);
    EXPECT_EQ(rig.pointer.reads, before + 3);
    EXPECT_EQ(rig.pointer.asks, asked + 3);
    // A warp: the next look wakes the poll.
    rig.pointer.current.location += QPointF(30, 0);
    rig.tickAfter(TickRules::idleTickSeconds);
    EXPECT_TRUE(app.pollTimerActive());
    rig.pointer.current.location -= QPointF(30, 0);
    app.pollMouse();
    app.pollMouse();
    ASSERT_FALSE(app.pollTimerActive());

    // The pointer moves onto the woodpile: the watch wakes the poll at its usual rate,
    // which finds the hot spot as before.
    rig.pointer.current.location = f->frameRect.topLeft() + QPointF(200, 40);
    rig.events->pointerMoved();
    EXPECT_TRUE(app.pollTimerActive());
    EXPECT_EQ(app.pollIntervalMs(), 50);
    app.pollMouse();
    EXPECT_EQ(f->hover, PollRules::Hit::pile);
    EXPECT_FALSE(f->ignores);
    EXPECT_TRUE(rig.events->armed);

    // Held buttons, Control and drags keep the poll running at 60 Hz, armed or not.
    struct Case {
        const char* name;
        Qt::MouseButtons buttons;
        bool control;
        bool drag;
    };
    for (const Case& c : {Case{"left button", Qt::LeftButton, false, false}, Case{"control", Qt::NoButton, true, false},
                          Case{"fireplace drag", Qt::NoButton, false, true}}) {
        SCOPED_TRACE(c.name);
        rig.pointer.current.buttons = c.buttons;
        rig.pointer.current.control = c.control;
        f->dragging = c.drag;
        rig.events->pointerMoved();
        for (int i = 0; i < 3; ++i)
            app.pollMouse();
        EXPECT_TRUE(app.pollTimerActive());
        EXPECT_EQ(app.pollHz(), 60);
        rig.pointer.current.buttons = Qt::NoButton;
        rig.pointer.current.control = false;
        f->dragging = false;
        app.pollMouse();
        app.pollMouse();
        EXPECT_FALSE(app.pollTimerActive());
    }

    // The panel moved under a still pointer (not by a drag): the tick has the poll look again.
    f->frameRect.translate(300, 0);
    rig.tickAfter(0.05);
    EXPECT_TRUE(app.pollTimerActive());
    app.pollMouse();
    EXPECT_EQ(f->hover, PollRules::Hit::none);
    EXPECT_TRUE(f->ignores);
}

TEST(AppDelegate, WhileNothingShownFollowsThePointerTheRestingPollDoesNotLookAtIt)
{
    ControllerRig rig;
    rig.withRooms = true;
    storeRoom(rig.defaults);
    AppDelegate& app = rig.make();
    rig.events->pointerWatch = true;
    app.applicationDidFinishLaunching();
    FakeRoomDesk* room = rig.rooms->last;
    ASSERT_NE(room, nullptr);
    ASSERT_FALSE(rig.fireplace && rig.fireplace->visible);
    // The room hidden entirely behind other windows, nothing in it moving, no snow.
    room->visible = false;
    room->animating = false;
    app.pollMouse();
    app.pollMouse();
    ASSERT_FALSE(app.pollTimerActive());

    // The ticks neither ask for the pointer nor read it, even when it was warped meanwhile.
    const int reads = rig.pointer.reads;
    const int asks = rig.pointer.asks;
    const QPointF pile = PollRules::globalPoint(room->frame(), room->basket.center());
    rig.pointer.current.location = pile;
    for (int i = 0; i < 5; ++i)
        rig.tickAfter(TickRules::idleTickSeconds);
    EXPECT_EQ(rig.pointer.reads, reads);
    EXPECT_EQ(rig.pointer.asks, asks);
    EXPECT_FALSE(app.pollTimerActive());
    EXPECT_EQ(room->hover, PollRules::Hit::none);

    // Seen again: the next tick has the poll read the pointer, which finds the woodpile.
    room->visible = true;
    rig.tickAfter(TickRules::idleTickSeconds);
    ASSERT_TRUE(app.pollTimerActive());
    app.pollMouse();
    EXPECT_EQ(room->hover, PollRules::Hit::pile);
    app.pollMouse();
    ASSERT_FALSE(app.pollTimerActive());
    // Seen, a warp is found within a second, as before.
    rig.pointer.current.location = QPointF(5, 5);
    for (int i = 0; i < 20 && !app.pollTimerActive(); ++i)
        rig.tickAfter(0.05);
    EXPECT_TRUE(app.pollTimerActive());
    app.pollMouse();
    EXPECT_EQ(room->hover, PollRules::Hit::none);
}

// A lofi scene hidden entirely behind other windows (as the window system reports it)
// draws nothing: the tick fetches no window list for it, and rests while its sound plays
// on by itself. Seen again, the tick wakes at once and the scene gets its rate back.
TEST(AppDelegate, AHiddenSceneNeedsNoListAndTheTickRestsWhileItsSoundIsSteady)
{
    ControllerRig rig;
    rig.withLofi = true;
    AppDelegate& app = rig.make();
    rig.events->pointerWatch = true;
    app.applicationDidFinishLaunching();
    app.pollMouse();
    app.pollMouse();
    ASSERT_FALSE(app.pollTimerActive());
    FakeLofiDesk* desk = rig.lofi->last;
    ASSERT_NE(desk, nullptr);
    ASSERT_TRUE(desk->occlusionChanged) << "nothing wakes the tick when the scene is seen again";
    // Past the input's grace and the fire sound's quiet ticks; seen, the scene keeps the
    // tick brisk for its list.
    std::vector<float> buffer(2 * 4800);
    const auto tickFor = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            static_cast<NullAudioDevice&>(app.audio().engine().device()).pull(buffer.data(), 2400);
            rig.tickAfter(app.tickIdle() ? 1.0 : 0.05);
        }
    };
    tickFor(TickRules::inputGraceSeconds + 3);
    EXPECT_FALSE(app.tickIdle());
    EXPECT_EQ(desk->fps, TickRules::sceneRate(PowerMode::full));

    // Covered by a maximised window: first seen covered by the list, then reported hidden.
    rig.covered = true;
    tickFor(0.3);
    EXPECT_TRUE(app.lofiCovered());
    EXPECT_EQ(desk->fps, TickRules::coveredFramesPerSecond);
    desk->setOccluded(true);
    const int fetches = rig.windows.fetches;
    tickFor(3);
    EXPECT_EQ(rig.windows.fetches, fetches) << "a hidden scene still had the window list fetched";
    EXPECT_TRUE(app.tickIdle());
    EXPECT_EQ(app.tickIntervalMs(), 1000);

    // A fade or a read of the sound needs every tick, also while hidden.
    rig.lofiSound->fading = true;
    tickFor(1);
    EXPECT_FALSE(app.tickIdle());
    const int updates = rig.lofiSound->updates;
    rig.tickAfter(0.05);
    EXPECT_EQ(rig.lofiSound->updates, updates + 1);
    rig.lofiSound->fading = false;
    tickFor(0.1);
    EXPECT_TRUE(app.tickIdle());
    EXPECT_EQ(rig.windows.fetches, fetches);

    // Uncovered: the tick is brisk at once, and its next look finds the scene seen.
    rig.covered = false;
    desk->setOccluded(false);
    EXPECT_FALSE(app.tickIdle());
    EXPECT_EQ(app.tickIntervalMs(), 50);
    rig.tickAfter(0.05);
    EXPECT_GT(rig.windows.fetches, fetches);
    EXPECT_FALSE(app.lofiCovered());
    EXPECT_EQ(desk->fps, TickRules::sceneRate(PowerMode::full));
}

TEST(AppDelegate, WithoutPointerEventsThePollNeverRests)
{
    ControllerRig rig;
    AppDelegate& app = rig.launch();
    for (int i = 0; i < 4; ++i)
        app.pollMouse();
    EXPECT_TRUE(app.pollTimerActive());
    EXPECT_FALSE(rig.events->armed);
    rig.tickAfter(3);
    EXPECT_FALSE(app.tickIdle());
}

TEST(AppDelegate, TheTickSlowsWhileNothingMovesAndInputWakesIt)
{
    ControllerRig rig;
    rig.fire.fuel = 900;
    AppDelegate& app = rig.make();
    rig.events->pointerWatch = true;
    app.applicationDidFinishLaunching();
    app.pollMouse();
    app.pollMouse();
    ASSERT_FALSE(app.pollTimerActive());
    // The sound engine, started at launch, pauses after its quiet ticks; till then the tick
    // stays brisk.
    std::vector<float> buffer(2 * 4800);
    for (int i = 0; i < FireAudio::quietTicksBeforePause; ++i) {
        EXPECT_FALSE(app.tickIdle());
        static_cast<NullAudioDevice&>(app.audio().engine().device()).pull(buffer.data(), 2400);
        rig.tickAfter(0.05);
    }
    rig.tickAfter(0.05);
    ASSERT_FALSE(app.audio().isRunning());
    EXPECT_TRUE(app.tickIdle());
    EXPECT_EQ(app.tickIntervalMs(), 1000);
    // On whole seconds, shared with the program's other once-a-second timers.
    EXPECT_EQ(app.tickTimerType(), Qt::VeryCoarseTimer);
    EXPECT_TRUE(app.tickTimerActive());

    // Input: brisk at once, and for a while after the pointer rests again.
    rig.events->pointerMoved();
    EXPECT_FALSE(app.tickIdle());
    EXPECT_EQ(app.tickIntervalMs(), 50);
    EXPECT_EQ(app.tickTimerType(), Qt::PreciseTimer);
    app.pollMouse();
    app.pollMouse();
    rig.tickAfter(TickRules::inputGraceSeconds - 0.5);
    EXPECT_FALSE(app.tickIdle());
    rig.tickAfter(1);
    EXPECT_TRUE(app.tickIdle());

    // Idle ticks advance the fire by the time that passed (the room cools).
    rig.fire.warmth = 0.5;
    rig.tickAfter(1);
    EXPECT_NEAR(rig.fire.warmth, 0.5 - 1.0 / 300, 1e-9);
    EXPECT_TRUE(app.tickIdle());

    // The fire lit (by the menu, say) makes the tick brisk from its next look.
    rig.fire.light();
    rig.tickAfter(1);
    EXPECT_FALSE(app.tickIdle());
    EXPECT_EQ(app.tickIntervalMs(), 50);
}
