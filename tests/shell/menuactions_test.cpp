// The status menu's actions, chosen from the Qt menu built from the model (offscreen):
// each changes its setting, stores it and calls its one follow-up on the controller.
#include "MenuTestSupport.h"

#include "fireplace/FireModel.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "shell/StatusMenuView.h"
#include "shell/VolumeSlider.h"

#include <QActionGroup>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetAction>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using Calls = std::vector<std::string>;

namespace {

const QString alley = QStringLiteral("alley");

LofiSceneInfo alleyScene()
{
    return {alley, QStringLiteral("Rainy Alley"), QStringLiteral("Lofi Anime"),
            {{QStringLiteral("rain"), QStringLiteral("Rain")}, {QStringLiteral("neon"), QStringLiteral("Neon Signs")}},
            {{QStringLiteral("rain"), QStringLiteral("Rain"), 0.6f, true},
             {QStringLiteral("traffic"), QStringLiteral("Distant Traffic"), 0.4f, false},
             {QStringLiteral("vinyl"), QStringLiteral("Vinyl Crackle"), 0.5f, false}}};
}

LofiSceneInfo stationScene()
{
    return {QStringLiteral("station"), QStringLiteral("Night Station"), QStringLiteral("Pixel Art"),
            {{QStringLiteral("train"), QStringLiteral("Passing Trains")}},
            {{QStringLiteral("vinyl"), QStringLiteral("Vinyl Crackle"), 0.5f, false}}};
}

class MenuActionsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        testApp();
        host.settings = &defaults;
        host.catalogue = {alleyScene(), stationScene()};
        fire.fuel = 90;
    }

    // The snapshot the controller gives the menu at its opening.
    MenuState state() const
    {
        MenuState s;
        if (const auto scene = host.lofiScene())
            s.lofi = MenuLofiScene::read(*scene, defaults);
        s.lofiSoundEnabled = host.lofiSound;
        for (const LofiSceneInfo& scene : host.catalogue)
            s.lofiCatalog.push_back({scene.id, scene.title, scene.style});
        s.fire = MenuState::Fire::of(fire);
        s.fireSoundEnabled = host.sound;
        s.fireLevel = host.fireLevel;
        s.ambienceEnabled = host.ambience;
        s.ambienceLevel = host.ambienceLevel;
        s.roomName = host.room;
        s.roomEnabled = host.roomEnabled();
        s.roomHasAmbience = true;
        s.roomTimes = {QStringLiteral("dawn"), QStringLiteral("day")};
        s.roomTime = defaults.stringValue(QStringLiteral("roomTime"));
        s.rooms = {{QStringLiteral("lodge"), QStringLiteral("Snowy Lodge"), Season::winter},
                   {QStringLiteral("maple"), QStringLiteral("Maple Cottage"), Season::autumn},
                   {QStringLiteral("gone"), QStringLiteral("Gone Room"), Season::autumn}};
        s.snowEnabled = host.snow;
        s.snowAmount = host.snowAmount;
        s.wallpaperOn = defaults.boolValue(QStringLiteral("wallpaperOn")).value_or(false);
        s.burnToTrash = defaults.boolValue(QStringLiteral("burnToTrash"));
        s.hasUpdater = host.updater;
        s.canCheckForUpdates = true;
        s.checksAutomatically = host.autoChecks;
        return s;
    }

    // A fresh menu, as at an opening.
    QMenu& open()
    {
        menu = std::make_unique<QMenu>();
        StatusMenuView::fill(*menu, buildStatusMenu(state()), actions);
        return *menu;
    }

    static QAction* find(QMenu& in, const QString& title)
    {
        for (QAction* action : in.actions()) {
            if (StatusMenuView::titleOf(*action) == title)
                return action;
            if (QMenu* sub = action->menu())
                if (QAction* inner = find(*sub, title))
                    return inner;
        }
        return nullptr;
    }

    QAction* item(const char* title)
    {
        if (!menu)
            open();
        return find(*menu, QString::fromUtf8(title));
    }

    VolumeSliderView* sliderView(const char* label)
    {
        auto* action = qobject_cast<QWidgetAction*>(item(label));
        return action ? qobject_cast<VolumeSliderView*>(action->defaultWidget()) : nullptr;
    }

    // Chooses an enabled item of a freshly opened menu.
    void choose(const char* title)
    {
        open();
        QAction* action = item(title);
        ASSERT_TRUE(action) << title;
        ASSERT_TRUE(action->isEnabled()) << title;
        action->trigger();
    }

    Defaults defaults;
    ManualClock wall{1.7e9};
    FireModel fire{defaults, wall};
    FakeMenuHost host;
    MenuActions actions{host, fire, defaults};
    std::unique_ptr<QMenu> menu;
};

} // namespace

TEST_F(MenuActionsTest, EachFireplaceItemStoresItsSettingAndCallsItsFollowUp)
{
    struct Case {
        const char* title;
        std::function<void(MenuActionsTest&)> before;
        std::function<void(MenuActionsTest&)> check;
        Calls calls;
    };
    auto none = [](MenuActionsTest&) {};
    const Case cases[] = {
        {"Snow on Windows", none,
         [](MenuActionsTest& t) {
             EXPECT_FALSE(t.host.snow);
             EXPECT_EQ(t.defaults.boolValue(QStringLiteral("snowOn")), false);
         },
         {}},
        {"Heavy", none,
         [](MenuActionsTest& t) {
             EXPECT_EQ(t.host.snowAmount, 1.8);
             EXPECT_EQ(t.defaults.doubleValue(QStringLiteral("snowAmount")), 1.8);
         },
         {}},
        {"Fire Sound", none,
         [](MenuActionsTest& t) {
             EXPECT_FALSE(t.host.sound);
             EXPECT_EQ(t.defaults.boolValue(QStringLiteral("sound")), false);
         },
         {"updateFireSound"}},
        {"Nature Sounds", none,
         [](MenuActionsTest& t) {
             EXPECT_FALSE(t.host.ambience);
             EXPECT_EQ(t.defaults.boolValue(QStringLiteral("rainSound")), false);
         },
         {"updateFireSound"}},
        {"Fireplace on the Desktop", none,
         [](MenuActionsTest& t) { EXPECT_EQ(t.defaults.boolValue(QStringLiteral("roomOn")), false); },
         {"applyMode(false)"}},
        {"Burned Files Go to the Trash", none,  // never asked: choosing it means yes
         [](MenuActionsTest& t) { EXPECT_EQ(t.defaults.boolValue(QStringLiteral("burnToTrash")), true); },
         {}},
        {"Burned Files Go to the Trash",
         [](MenuActionsTest& t) { t.defaults.setBool(QStringLiteral("burnToTrash"), true); },
         [](MenuActionsTest& t) { EXPECT_EQ(t.defaults.boolValue(QStringLiteral("burnToTrash")), false); },
         {}},
        {"Frost", none,
         [](MenuActionsTest& t) {
             EXPECT_FALSE(t.fire.frostEnabled());
             EXPECT_EQ(t.defaults.boolValue(QStringLiteral("frost")), false);
         },
         {}},
        {"120× (filming)", none,
         [](MenuActionsTest& t) {
             EXPECT_EQ(t.fire.speed(), 120);
             EXPECT_EQ(t.defaults.doubleValue(QStringLiteral("speed")), 120);
         },
         {}},
        {"Add a Log", none,
         [](MenuActionsTest& t) {
             EXPECT_EQ(t.fire.fuel, 1890);
             EXPECT_EQ(t.defaults.doubleValue(QStringLiteral("fuel")), 1890);
         },
         {"thunk"}},
        {"Light the Fire", none,
         [](MenuActionsTest& t) {
             EXPECT_TRUE(t.fire.lit);
             EXPECT_EQ(t.defaults.boolValue(QStringLiteral("lit")), true);
         },
         {"whoosh"}},
        {"Put Out the Fire", [](MenuActionsTest& t) { t.fire.lit = true; },
         [](MenuActionsTest& t) {
             EXPECT_FALSE(t.fire.lit);
             EXPECT_EQ(t.fire.smoke, 1);
             EXPECT_EQ(t.defaults.boolValue(QStringLiteral("lit")), false);
         },
         {"fizzle"}},
        {"Dawn", none,
         [](MenuActionsTest& t) { EXPECT_EQ(t.defaults.stringValue(QStringLiteral("roomTime")), QStringLiteral("dawn")); },
         {"updateRoomTime(true)"}},
        {"Follow the Sun",
         [](MenuActionsTest& t) { t.defaults.setString(QStringLiteral("roomTime"), QStringLiteral("day")); },
         [](MenuActionsTest& t) { EXPECT_FALSE(t.defaults.has(QStringLiteral("roomTime"))); },
         {"updateRoomTime(true)"}},
        {"Restore My Wallpaper",
         [](MenuActionsTest& t) { t.defaults.setBool(QStringLiteral("wallpaperOn"), true); },
         [](MenuActionsTest& t) { EXPECT_EQ(t.defaults.boolValue(QStringLiteral("wallpaperOn")), false); },
         {"restoreWallpapers"}},
        {"Reset Fireplace Position",
         [](MenuActionsTest& t) { t.defaults.setBool(QStringLiteral("roomOn"), false); },
         none, {"resetFireplacePosition"}},
        {"Maple Cottage",
         [](MenuActionsTest& t) { t.defaults.setString(QStringLiteral("lofiScene"), QStringLiteral("stale")); },
         [](MenuActionsTest& t) {
             EXPECT_EQ(t.defaults.stringValue(QStringLiteral("roomScene")), QStringLiteral("maple"));
             EXPECT_FALSE(t.defaults.has(QStringLiteral("lofiScene")));
             EXPECT_EQ(t.defaults.boolValue(QStringLiteral("roomOn")), true);
             EXPECT_EQ(t.host.room, QStringLiteral("maple"));
         },
         {"chooseRoom maple", "applyMode(true)"}},
        {"Check for Updates…", none, none, {"checkForUpdates"}},
        {"Check Automatically", none, none, {"autoChecks on"}},
        {"Welcome Tour…", none, none, {"openTour"}},
        {"Quit Velmora", none, none, {"quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MenuActionsTest& t = *this;
        // A fresh world for every case.
        for (const QString& key : defaults.values().keys())
            defaults.remove(key);
        fire.fuel = 90;
        fire.lit = false;
        fire.setFrostEnabled(true);
        fire.setSpeed(1);
        defaults.remove(QStringLiteral("frost"));
        defaults.remove(QStringLiteral("speed"));
        defaults.remove(QStringLiteral("fuel"));
        defaults.remove(QStringLiteral("lit"));
        host = FakeMenuHost();
        host.settings = &defaults;
        host.catalogue = {alleyScene(), stationScene()};

        c.before(t);
        choose(c.title);
        c.check(t);
        EXPECT_EQ(host.calls, c.calls);
    }
}

TEST_F(MenuActionsTest, EachLofiItemStoresItsSettingAndCallsItsFollowUp)
{
    host.lofi = alley;
    choose("Night Station");
    EXPECT_EQ(defaults.stringValue(QStringLiteral("lofiScene")), QStringLiteral("station"));
    EXPECT_EQ(host.calls, (Calls{"chooseLofiScene station", "applyMode(true)"}));

    host.lofi = alley;
    host.calls.clear();
    choose("Neon Signs");
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofi.alley.fx.neon")), false);
    EXPECT_EQ(host.calls, (Calls{"applyLofiEffects"}));

    host.calls.clear();
    choose("Distant Traffic");  // off by default: now on
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofi.alley.snd.traffic")), true);
    EXPECT_EQ(host.calls, (Calls{"refreshLofiSound"}));

    host.calls.clear();
    choose("Vinyl Crackle");  // the global sound, listed last
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofi.alley.snd.vinyl")), true);

    host.calls.clear();
    choose("Sounds");
    EXPECT_FALSE(host.lofiSound);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofiSound")), false);
    EXPECT_EQ(host.calls, (Calls{"refreshLofiSound"}));
}

TEST_F(MenuActionsTest, StillPictureAndAllEffectsOn)
{
    host.lofi = alley;
    open();
    ASSERT_TRUE(item("Still Picture"));
    item("Still Picture")->trigger();
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofi.alley.fx.rain")), false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofi.alley.fx.neon")), false);

    defaults.setBool(QStringLiteral("lofi.alley.fx.rain"), true);
    defaults.remove(QStringLiteral("lofi.alley.fx.neon"));
    defaults.setBool(QStringLiteral("lofi.alley.fx.neon"), false);
    open();
    ASSERT_TRUE(item("All Effects On"));
    item("All Effects On")->trigger();
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofi.alley.fx.rain")), true);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("lofi.alley.fx.neon")), true);
    EXPECT_EQ(host.calls, (Calls{"applyLofiEffects", "applyLofiEffects"}));
}

TEST_F(MenuActionsTest, ChoosingWhatIsShownAlready)
{
    // The lofi scene already shown: no rebuild.
    host.lofi = alley;
    choose("Rainy Alley");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(defaults.has(QStringLiteral("lofiScene")));

    // The room behind a lofi scene: switched to.
    choose("Snowy Lodge");
    EXPECT_EQ(host.calls, (Calls{"chooseRoom lodge", "applyMode(true)"}));
    EXPECT_FALSE(host.lofi);

    // The room already showing: nothing.
    host.calls.clear();
    choose("Snowy Lodge");
    EXPECT_TRUE(host.calls.empty());

    // A room that does not load and a scene the catalogue lacks: nothing.
    choose("Gone Room");
    actions.setLofi(QStringLiteral("nowhere"));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("roomScene")), QStringLiteral("lodge"));
    EXPECT_FALSE(defaults.has(QStringLiteral("lofiScene")));
}

TEST_F(MenuActionsTest, FireActionsFollowTheFireRules)
{
    // "Put Out the Fire" after the fire went out by itself still fizzles.
    fire.lit = true;
    open();
    fire.lit = false;
    item("Put Out the Fire")->trigger();
    EXPECT_EQ(host.calls, (Calls{"fizzle"}));
    EXPECT_FALSE(defaults.has(QStringLiteral("lit")));

    // A full fireplace takes no log and plays nothing; the disabled item cannot fire either.
    host.calls.clear();
    fire.fuel = 5340;
    open();
    EXPECT_FALSE(item("Add a Log")->isEnabled());
    item("Add a Log")->trigger();
    actions.addLog();
    EXPECT_EQ(fire.fuel, 5340);
    EXPECT_TRUE(host.calls.empty());

    fire.fuel = 4000;
    actions.addLog();
    EXPECT_EQ(fire.fuel, 5400);
    EXPECT_EQ(host.calls, (Calls{"thunk"}));

    // Lighting needs fuel.
    host.calls.clear();
    fire.fuel = 0;
    actions.light();
    EXPECT_FALSE(fire.lit);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MenuActionsTest, ArgumentsOfTheWrongKind)
{
    fire.setSpeed(20);
    actions.setSpeed({});
    EXPECT_EQ(fire.speed(), 1);
    actions.setSnowAmount(QStringLiteral("lots"));
    EXPECT_EQ(host.snowAmount, 1.0);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("snowAmount")), 1.0);

    host.calls.clear();
    actions.setLofi(3.0);
    actions.setScene({});
    actions.setRoomTime(3.0);
    actions.toggleLofiEffect(QStringLiteral("rain"));  // no lofi scene chosen
    actions.toggleLofiSoundLayer(QStringLiteral("rain"));
    actions.toggleAllLofiEffects();
    host.lofi = alley;
    actions.toggleLofiSoundLayer(QStringLiteral("nosuchsound"));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(defaults.has(QStringLiteral("roomTime")));
    EXPECT_FALSE(defaults.has(QStringLiteral("lofiScene")));
}

TEST_F(MenuActionsTest, UpdateActionsNeedAnUpdater)
{
    host.updater = false;
    actions.checkForUpdates();
    actions.toggleAutoUpdates();
    EXPECT_TRUE(host.calls.empty());
    open();
    EXPECT_FALSE(item("Check for Updates…")->isEnabled());
    EXPECT_FALSE(item("Check Automatically")->isChecked());
}

TEST_F(MenuActionsTest, SlidersMovedByKeysReportTheirValues)
{
    open();
    VolumeSliderView* view = sliderView("Fire Sound Volume");
    ASSERT_TRUE(view);
    QTest::keyClick(view->slider(), Qt::Key_Right);
    QTest::keyClick(view->slider(), Qt::Key_Right);
    QTest::keyClick(view->slider(), Qt::Key_PageDown);
    EXPECT_FLOAT_EQ(host.fireLevel, 0.5f);  // 0.5 + 0.05 + 0.05 - 0.1
    EXPECT_EQ(host.calls, (Calls{"setFireLevel", "setFireLevel", "setFireLevel"}));
    QTest::keyClick(view->slider(), Qt::Key_End);
    EXPECT_FLOAT_EQ(host.fireLevel, 1.0f);
    EXPECT_EQ(defaults.floatValue(QStringLiteral("fireVolume")), 1.0f);
    // Up and Down are left to the menu.
    QTest::keyClick(view->slider(), Qt::Key_Down);
    EXPECT_FLOAT_EQ(view->value(), 1.0f);

    VolumeSliderView* ambience = sliderView("Nature Sounds Volume");
    ASSERT_TRUE(ambience);
    QTest::keyClick(ambience->slider(), Qt::Key_Home);
    EXPECT_EQ(host.ambienceLevel, 0.0f);
    EXPECT_EQ(defaults.floatValue(QStringLiteral("ambienceVolume")), 0.0f);

    host.lofi = alley;
    host.calls.clear();
    open();
    VolumeSliderView* rain = sliderView("Rain Volume");
    ASSERT_TRUE(rain);
    EXPECT_FLOAT_EQ(rain->value(), 0.6f);
    QTest::keyClick(rain->slider(), Qt::Key_Left);
    EXPECT_FLOAT_EQ(*defaults.floatValue(QStringLiteral("lofi.alley.vol.rain")), 0.55f);
    EXPECT_EQ(host.calls, (Calls{"refreshLofiSound"}));
}

TEST_F(MenuActionsTest, SliderStepsDoNotWriteTheSettingsFileEachTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    Defaults onDisk(path);
    MenuActions diskActions(host, fire, onDisk);
    QMenu diskMenu;
    StatusMenuView::fill(diskMenu, buildStatusMenu(state()), diskActions);
    auto* action = qobject_cast<QWidgetAction*>(find(diskMenu, QStringLiteral("Fire Sound Volume")));
    ASSERT_TRUE(action);
    auto* view = qobject_cast<VolumeSliderView*>(action->defaultWidget());
    ASSERT_TRUE(view);

    // A drag: fifty steps in a row.
    for (int i = 0; i <= 50; ++i)
        view->slider()->setValue(200 + 10 * i);
    EXPECT_EQ(host.calls.size(), 51u);
    EXPECT_FALSE(QFile::exists(path));  // nothing written yet
    EXPECT_TRUE(onDisk.hasPendingWrites());

    // One batched write, with the last value.
    QTest::qWait(Defaults::batchMilliseconds + 400);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(onDisk.hasPendingWrites());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_FLOAT_EQ(static_cast<float>(stored.value(QStringLiteral("fireVolume")).toDouble()), 0.7f);
}

TEST_F(MenuActionsTest, AChosenItemIsOnDiskWhenItsHandlerReturns)
{
    // A program killed a moment after a click keeps it: the file, read from outside,
    // already holds the new value when trigger() returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    Defaults onDisk(path);
    MenuActions diskActions(host, fire, onDisk);
    const struct {
        const char* item;
        bool lofi;
        QString key;
    } cases[] = {
        {"Snow on Windows", false, QStringLiteral("snowOn")},
        {"Fire Sound", false, QStringLiteral("sound")},
        {"Burned Files Go to the Trash", false, QStringLiteral("burnToTrash")},
        {"Neon Signs", true, LofiMenuPrefs::effectKey(alley, QStringLiteral("neon"))},
        {"Distant Traffic", true, LofiMenuPrefs::soundKey(alley, QStringLiteral("traffic"))},
        {"Sounds", true, QStringLiteral("lofiSound")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        if (c.lofi)
            host.lofi = alley;
        else
            host.lofi.reset();
        for (int click = 0; click < 2; ++click) {
            QMenu diskMenu;
            StatusMenuView::fill(diskMenu, buildStatusMenu(state()), diskActions);
            QAction* action = find(diskMenu, QString::fromUtf8(c.item));
            ASSERT_TRUE(action);
            action->trigger();
            ASSERT_TRUE(onDisk.has(c.key));
            EXPECT_FALSE(onDisk.hasPendingWrites());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
            EXPECT_EQ(stored.value(c.key), onDisk.values().value(c.key)) << "click " << click;
            // The menu shows the stored switches: the next opening sees this one.
            defaults.setBool(c.key, *onDisk.boolValue(c.key));
        }
    }
}

TEST_F(MenuActionsTest, QtMenuMirrorsTheModel)
{
    host.catalogue.push_back({QStringLiteral("tea"), QStringLiteral("Study & Tea"), QStringLiteral("Painted Anime"), {}, {}});
    open();
    // Key equivalents with Ctrl, and only these.
    int shortcuts = 0;
    std::function<void(QMenu&)> count = [&](QMenu& m) {
        for (QAction* a : m.actions()) {
            if (!a->shortcut().isEmpty())
                ++shortcuts;
            if (a->menu())
                count(*a->menu());
        }
    };
    count(*menu);
    EXPECT_EQ(shortcuts, 2);
    EXPECT_EQ(item("Add a Log")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_EQ(item("Quit Velmora")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // Check marks: toggles are check boxes, choices radio items of one group.
    EXPECT_TRUE(item("Frost")->isCheckable());
    EXPECT_TRUE(item("Frost")->isChecked());
    EXPECT_TRUE(item("Burned Files Go to the Trash")->isCheckable());
    EXPECT_FALSE(item("Burned Files Go to the Trash")->isChecked());
    EXPECT_TRUE(item("Real Time")->isChecked());
    ASSERT_TRUE(item("Real Time")->actionGroup());
    EXPECT_EQ(item("Real Time")->actionGroup(), item("20× (demo)")->actionGroup());
    EXPECT_TRUE(item("Fireplace Rooms")->isChecked());
    EXPECT_FALSE(item("Fire is out · frost 27%")->isEnabled());

    // An "&" stays an "&": no mnemonic.
    QAction* tea = item("Study & Tea");
    ASSERT_TRUE(tea);
    EXPECT_EQ(tea->text(), StatusMenuView::indentText + QStringLiteral("Study && Tea"));
    EXPECT_TRUE(QKeySequence::mnemonic(tea->text()).isEmpty());

    host.lofi = alley;
    open();
    EXPECT_EQ(item("Sounds")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
}

TEST_F(MenuActionsTest, AnAmpersandInTheWaitingVersionIsNoMnemonic)
{
    MenuState s = state();
    s.waitingUpdate = QStringLiteral("2.0&b");
    QMenu m;
    StatusMenuView::fill(m, buildStatusMenu(s), actions);
    QAction* update = m.actions().value(0);
    ASSERT_TRUE(update);
    EXPECT_EQ(StatusMenuView::titleOf(*update), QStringLiteral("Update to Velmora 2.0&b…"));
    EXPECT_EQ(update->text(), QStringLiteral("Update to Velmora 2.0&&b…"));
    EXPECT_TRUE(QKeySequence::mnemonic(update->text()).isEmpty());
    // Alt+B does nothing while the menu is open.
    m.show();
    QTest::keyClick(&m, Qt::Key_B, Qt::AltModifier);
    QTest::keyClick(&m, Qt::Key_B);
    EXPECT_TRUE(host.calls.empty());
    update->trigger();
    EXPECT_EQ(host.calls, (Calls{"checkForUpdates"}));
}

TEST_F(MenuActionsTest, KeyboardWalksTheOpenMenuIntoASliderAndOut)
{
    QMenu& m = open();
    m.popup(QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    VolumeSliderView* view = sliderView("Fire Sound Volume");
    ASSERT_TRUE(view);
    // Add a Log, Light the Fire, Time Speed, Frost, Snow on Windows, Snowfall, Fire Sound, the slider.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m, Qt::Key_Down);
    EXPECT_TRUE(view->slider()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_FLOAT_EQ(host.fireLevel, 0.55f);
    EXPECT_EQ(host.calls, (Calls{"setFireLevel"}));
    // Down leaves the slider for the next item.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_FALSE(view->slider()->hasFocus());
    EXPECT_EQ(StatusMenuView::titleOf(*m.activeAction()), QStringLiteral("Nature Sounds"));
    EXPECT_FLOAT_EQ(view->value(), 0.55f);
}

TEST_F(MenuActionsTest, KeyEquivalentsActWhileTheMenuIsOpen)
{
    QMenu& m = open();
    m.popup(QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QTest::keyClick(&m, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(host.calls, (Calls{"thunk"}));
    EXPECT_EQ(fire.fuel, 1890);
    EXPECT_FALSE(m.isVisible());

    QMenu& again = open();
    again.popup(QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::keyClick(&again, Qt::Key_S, Qt::ControlModifier);  // "Sounds" is a lofi item only
    QTest::keyClick(&again, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(host.calls, (Calls{"thunk", "quit"}));
}
