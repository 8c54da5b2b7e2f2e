// The status menu's model: both layouts, item for item, for given states.
#include "MenuTestSupport.h"

#include "fireplace/FireModel.h"
#include "platform/Defaults.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace {

const QString alley = QStringLiteral("alley");

MenuState fireState()
{
    MenuState s;
    s.fire.fuel = 90;
    s.fire.lit = false;
    s.fire.frost = 1.2;
    s.fire.frostPercent = 49;
    s.roomName = QStringLiteral("lodge");
    s.roomEnabled = true;
    s.roomHasAmbience = true;
    s.roomTimes = {QStringLiteral("dawn"), QStringLiteral("day"), QStringLiteral("night")};
    s.rooms = {{QStringLiteral("lodge"), QStringLiteral("Snowy Lodge"), Season::winter},
               {QStringLiteral("pixelblossom"), QStringLiteral("Pixel Blossom"), Season::spring},
               {QStringLiteral("maple"), QStringLiteral("Maple Cottage"), Season::autumn},
               {QStringLiteral("pixellake"), QStringLiteral("Pixel Rainy Lake"), Season::autumn}};
    s.lofiCatalog = {{alley, QStringLiteral("Rainy Alley"), QStringLiteral("Lofi Anime")},
                     {QStringLiteral("station"), QStringLiteral("Night Station"), QStringLiteral("Pixel Art")},
                     {QStringLiteral("study"), QStringLiteral("Study & Tea"), QStringLiteral("Painted Anime")},
                     {QStringLiteral("ramen"), QStringLiteral("Ramen Stand"), QStringLiteral("Pixel Art")}};
    s.hasUpdater = true;
    s.canCheckForUpdates = true;
    return s;
}

MenuLofiScene alleyScene()
{
    MenuLofiScene scene;
    scene.id = alley;
    scene.title = QStringLiteral("Rainy Alley");
    scene.style = QStringLiteral("Lofi Anime");
    scene.effects = {{QStringLiteral("rain"), QStringLiteral("Rain"), true},
                     {QStringLiteral("neon"), QStringLiteral("Neon Signs"), true}};
    scene.sounds = {{QStringLiteral("rain"), QStringLiteral("Rain"), true, 0.6f},
                    {QStringLiteral("traffic"), QStringLiteral("Distant Traffic"), false, 0.4f},
                    {QStringLiteral("vinyl"), QStringLiteral("Vinyl Crackle"), true, 0.5f}};
    return scene;
}

MenuState lofiState()
{
    MenuState s = fireState();
    s.lofi = alleyScene();
    s.roomEnabled = false;  // a lofi scene hides the room
    return s;
}

const MenuItems& submenu(const MenuItems& items, const char* title)
{
    const MenuItem* item = findItem(items, QString::fromUtf8(title));
    static const MenuItems none;
    EXPECT_TRUE(item) << title;
    return item ? item->submenu : none;
}

} // namespace

TEST(StatusMenu, FireplaceLayoutInWinter)
{
    const Lines expected = {
        "Fire is out · frost 49% (off)",
        "-",
        "Add a Log ^l",
        "Light the Fire",
        "-",
        "Time Speed >",
        "[x] Frost",
        "[x] Snow on Windows",
        "Snowfall >",
        "[x] Fire Sound",
        "<Fire Sound Volume 0.5>",
        "[x] Nature Sounds",
        "<Nature Sounds Volume 0.5>",
        "-",
        "[x] Fireplace on the Desktop",
        "Burned Files Go to the Trash",
        "Scene >",
        "Time of Day >",
        "-",
        "Updates >",
        "Welcome Tour…",
        "Quit Velmora ^q",
    };
    EXPECT_EQ(describe(buildStatusMenu(fireState())), expected);
}

TEST(StatusMenu, FireplaceLayoutWithoutARoomWithAnUpdateAndOldWallpaper)
{
    MenuState s = fireState();
    s.roomName.reset();
    s.roomEnabled = false;
    s.roomSeason = Season::autumn;  // not shown: without the room the menu season is winter
    s.fire.lit = true;
    s.fire.fuel = 90;
    s.waitingUpdate = QStringLiteral("2.1");
    s.wallpaperOn = true;
    s.burnToTrash = true;
    const Lines expected = {
        "Update to Velmora 2.1…",
        "-",
        "Burning · 2 min of wood left (off)",
        "-",
        "Add a Log ^l",
        "Put Out the Fire",
        "-",
        "Time Speed >",
        "[x] Frost",
        "[x] Snow on Windows",
        "Snowfall >",
        "[x] Fire Sound",
        "<Fire Sound Volume 0.5>",
        "-",
        "Fireplace on the Desktop (off)",
        "[x] Burned Files Go to the Trash (off)",
        "Scene >",
        "Time of Day > (off)",
        "Restore My Wallpaper",
        "-",
        "Reset Fireplace Position",
        "Updates >",
        "Welcome Tour…",
        "Quit Velmora ^q",
    };
    const MenuItems menu = buildStatusMenu(s);
    EXPECT_EQ(describe(menu), expected);
    EXPECT_EQ(describe(submenu(menu, "Time of Day")), (Lines{"[x] Follow the Sun", "-"}));
    EXPECT_EQ(findItem(menu, QStringLiteral("Burned Files Go to the Trash"))->action, MenuAction::none);
    EXPECT_EQ(findItem(menu, QStringLiteral("Update to Velmora 2.1…"))->action, MenuAction::checkForUpdates);
}

TEST(StatusMenu, LofiLayout)
{
    const Lines expected = {
        "Rainy Alley · Lofi Anime (off)",
        "-",
        "Effects >",
        "-",
        "[x] Sounds ^s",
        "[x]   Rain",
        "<Rain Volume 0.6>",
        "  Distant Traffic",
        "[x]   Vinyl Crackle",
        "<Vinyl Crackle Volume 0.5>",
        "-",
        "Scene >",
        "-",
        "Updates >",
        "Welcome Tour…",
        "Quit Velmora ^q",
    };
    const MenuItems menu = buildStatusMenu(lofiState());
    EXPECT_EQ(describe(menu), expected);
    EXPECT_EQ(describe(submenu(menu, "Effects")), (Lines{"[x] Rain", "[x] Neon Signs", "-", "Still Picture"}));

    const MenuItem* vinyl = findItem(menu, QStringLiteral("Vinyl Crackle"));
    ASSERT_TRUE(vinyl);
    EXPECT_EQ(vinyl->action, MenuAction::toggleLofiSoundLayer);
    EXPECT_EQ(vinyl->argument, MenuArgument(QStringLiteral("vinyl")));
    const auto slider = std::find_if(menu.begin(), menu.end(), [](const MenuItem& i) { return i.isSlider(); });
    ASSERT_NE(slider, menu.end());
    EXPECT_EQ(slider->slider, MenuSlider::lofiVolume);
    EXPECT_EQ(slider->argument, MenuArgument(QStringLiteral("rain")));
}

TEST(StatusMenu, LofiLayoutWithUpdateAndWallpaperAndAnEffectOff)
{
    MenuState s = lofiState();
    s.waitingUpdate = QStringLiteral("3.0");
    s.wallpaperOn = true;
    s.lofi->effects[1].on = false;
    const MenuItems menu = buildStatusMenu(s);
    const Lines lines = describe(menu);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Update to Velmora 3.0…");
    EXPECT_EQ(lines[1], "-");
    EXPECT_EQ(lines[2], "Rainy Alley · Lofi Anime (off)");
    const Lines tail(lines.end() - 6, lines.end());
    EXPECT_EQ(tail, (Lines{"Scene >", "Restore My Wallpaper", "-", "Updates >", "Welcome Tour…", "Quit Velmora ^q"}));
    EXPECT_EQ(describe(submenu(menu, "Effects")), (Lines{"[x] Rain", "Neon Signs", "-", "All Effects On"}));
}

TEST(StatusMenu, LofiLayoutHasNoFireplaceItems)
{
    const Lines lines = describe(buildStatusMenu(lofiState()));
    for (const char* absent : {"Add a Log", "Light the Fire", "Put Out the Fire", "Time Speed", "Frost",
                               "Snow on Windows", "Snowfall", "Fire Sound", "Fireplace on the Desktop",
                               "Time of Day", "Reset Fireplace Position", "Burned Files Go to the Trash"}) {
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(absent), std::string::npos) << absent << " in " << line;
    }
}

TEST(StatusMenu, LofiSoundOffDisablesSoundItemsAndHidesSliders)
{
    MenuState s = lofiState();
    s.lofiSoundEnabled = false;
    const Lines lines = describe(buildStatusMenu(s));
    const Lines sounds(lines.begin() + 4, lines.begin() + 9);
    EXPECT_EQ(sounds, (Lines{"Sounds ^s", "[x]   Rain (off)", "  Distant Traffic (off)", "[x]   Vinyl Crackle (off)", "-"}));
}

TEST(StatusMenu, FireStatusLine)
{
    struct Case {
        bool lit;
        double fuel;
        bool frostEnabled;
        ColdStyle cold;
        double frost, mist;
        int percent;
        const char* line;
    };
    const Case cases[] = {
        {true, 89, true, ColdStyle::frost, 0, 0, 0, "Burning · 1 min of wood left"},
        {true, 90, true, ColdStyle::frost, 0, 0, 0, "Burning · 2 min of wood left"},
        {true, 29.9, true, ColdStyle::frost, 0, 0, 0, "Burning · 0 min of wood left"},
        {true, 30, true, ColdStyle::frost, 0, 0, 0, "Burning · 1 min of wood left"},
        {true, 5400, true, ColdStyle::frost, 0, 0, 0, "Burning · 90 min of wood left"},
        {true, 0, true, ColdStyle::frost, 2, 0, 82, "Embers · add a log before it goes out"},
        {false, 0, true, ColdStyle::frost, 1.2, 0, 49, "Fire is out · frost 49%"},
        {false, 0, true, ColdStyle::mist, 2.0, 0.5, 20, "Fire is out · fog 20%"},
        {false, 0, true, ColdStyle::mist, 2.0, 0.01, 0, "Fire is out"},   // the mist shows, not the frost
        {false, 0, true, ColdStyle::frost, 0.02, 0, 1, "Fire is out"},    // 0.02 is not above 0.02
        {false, 0, false, ColdStyle::frost, 2.4, 0, 98, "Fire is out"},   // frost switched off
        {false, 0, true, ColdStyle::none, 2.4, 2.4, 98, "Fire is out"},   // summer: no cold style
    };
    for (const Case& c : cases) {
        MenuState::Fire fire;
        fire.lit = c.lit;
        fire.fuel = c.fuel;
        fire.frostEnabled = c.frostEnabled;
        fire.cold = c.cold;
        fire.frost = c.frost;
        fire.mist = c.mist;
        fire.frostPercent = c.percent;
        EXPECT_EQ(fireStatusLine(fire).toStdString(), c.line) << c.fuel;
    }
}

TEST(StatusMenu, AddALogAndLightTheFireFollowTheFuel)
{
    struct Case { double fuel; bool lit; bool addLog; bool light; };
    const Case cases[] = {
        {5339, false, true, true},
        {5340, false, false, true},
        {5400, true, false, false},
        {0, false, true, false},
    };
    for (const Case& c : cases) {
        MenuState s = fireState();
        s.fire.fuel = c.fuel;
        s.fire.lit = c.lit;
        const MenuItems menu = buildStatusMenu(s);
        const MenuItem* add = findItem(menu, QStringLiteral("Add a Log"));
        ASSERT_TRUE(add);
        EXPECT_EQ(add->enabled, c.addLog) << c.fuel;
        EXPECT_EQ(add->action, c.addLog ? MenuAction::addLog : MenuAction::none) << c.fuel;
        if (!c.lit) {
            const MenuItem* light = findItem(menu, QStringLiteral("Light the Fire"));
            ASSERT_TRUE(light);
            EXPECT_EQ(light->enabled, c.light);
            EXPECT_EQ(light->action, c.light ? MenuAction::light : MenuAction::none);
        } else {
            const MenuItem* putOut = findItem(menu, QStringLiteral("Put Out the Fire"));
            ASSERT_TRUE(putOut);
            EXPECT_TRUE(putOut->enabled);
            EXPECT_EQ(putOut->action, MenuAction::putOut);
        }
    }
}

TEST(StatusMenu, SeasonItemsAmountsAndAmbienceTitle)
{
    struct Case {
        Season season;
        Lines items;  // from the first effect item to the ambience slider
    };
    const Case cases[] = {
        {Season::winter, {"[x] Frost", "[x] Snow on Windows", "Snowfall >", "[x] Fire Sound", "<Fire Sound Volume 0.5>",
                          "[x] Nature Sounds", "<Nature Sounds Volume 0.5>"}},
        {Season::spring, {"[x] Fogged-up Screen", "[x] Falling Petals", "How Many Petals >", "[x] Fire Sound",
                          "<Fire Sound Volume 0.5>", "[x] Nature Sounds", "<Nature Sounds Volume 0.5>"}},
        {Season::summer, {"[x] Fireflies", "How Many Fireflies >", "[x] Fire Sound", "<Fire Sound Volume 0.5>",
                          "[x] Nature Sounds", "<Nature Sounds Volume 0.5>"}},
        {Season::autumn, {"[x] Fogged-up Screen", "[x] Falling Leaves", "How Many Leaves >", "[x] Fire Sound",
                          "<Fire Sound Volume 0.5>", "[x] Rain Sound", "<Rain Sound Volume 0.5>"}},
    };
    const Lines amountTitles[] = {{"Light", "Normal", "Heavy", "Blizzard"},
                                  {"A Few", "Normal", "More", "Lots"}};
    for (const Case& c : cases) {
        MenuState s = fireState();
        s.roomSeason = c.season;
        const MenuItems menu = buildStatusMenu(s);
        const Lines lines = describe(menu);
        const Lines part(lines.begin() + 6, lines.begin() + 6 + static_cast<long>(c.items.size()));
        EXPECT_EQ(part, c.items) << rawValue(c.season).toStdString();

        const MenuItem& amount = menu[8 - (c.season == Season::summer ? 1 : 0)];
        ASSERT_TRUE(amount.opensSubmenu);
        Lines titles;
        for (const MenuItem& item : amount.submenu) {
            titles.push_back(item.title.toStdString());
        }
        EXPECT_EQ(titles, amountTitles[c.season == Season::winter ? 0 : 1]);
        const MenuItem* frost = findItem(menu, c.season == Season::winter ? QStringLiteral("Frost") : QStringLiteral("Fogged-up Screen"));
        if (c.season == Season::summer)
            EXPECT_FALSE(frost);
        else
            ASSERT_TRUE(frost && frost->action == MenuAction::toggleFrost);
    }
}

TEST(StatusMenu, HiddenRoomGivesWinterItemsAndNoAmbience)
{
    MenuState s = fireState();
    s.roomSeason = Season::autumn;
    s.roomEnabled = false;  // "Fireplace on the Desktop" is off
    const Lines lines = describe(buildStatusMenu(s));
    const Lines part(lines.begin() + 6, lines.begin() + 12);
    EXPECT_EQ(part, (Lines{"[x] Frost", "[x] Snow on Windows", "Snowfall >", "[x] Fire Sound",
                           "<Fire Sound Volume 0.5>", "-"}));
    EXPECT_EQ(lines[12], "Fireplace on the Desktop");
    EXPECT_EQ(lines[lines.size() - 4], "Reset Fireplace Position");
}

TEST(StatusMenu, AmountSubmenuFollowsTheSwitchAndTheValue)
{
    MenuState s = fireState();
    s.snowAmount = 1.805;  // within 0.01 of 1.8
    MenuItems menu = buildStatusMenu(s);
    EXPECT_EQ(describe(submenu(menu, "Snowfall")), (Lines{"Light", "Normal", "[x] Heavy", "Blizzard"}));
    const MenuItem* heavy = findItem(menu, QStringLiteral("Heavy"));
    EXPECT_EQ(heavy->action, MenuAction::setSnowAmount);
    EXPECT_EQ(heavy->argument, MenuArgument(1.8));

    s.snowEnabled = false;
    s.snowAmount = 3.0;
    menu = buildStatusMenu(s);
    EXPECT_EQ(describe(menu)[7], "Snow on Windows");
    EXPECT_EQ(describe(menu)[8], "Snowfall > (off)");
    EXPECT_EQ(describe(submenu(menu, "Snowfall")),
              (Lines{"Light (off)", "Normal (off)", "Heavy (off)", "[x] Blizzard (off)"}));
    EXPECT_EQ(findItem(menu, QStringLiteral("Blizzard"))->action, MenuAction::none);
}

TEST(StatusMenu, TimeSpeedSubmenu)
{
    MenuState s = fireState();
    s.fire.speed = 20;
    const MenuItems menu = buildStatusMenu(s);
    EXPECT_EQ(describe(submenu(menu, "Time Speed")), (Lines{"Real Time", "[x] 20× (demo)", "120× (filming)"}));
    const MenuItems& speeds = submenu(menu, "Time Speed");
    EXPECT_EQ(speeds[0].argument, MenuArgument(1.0));
    EXPECT_EQ(speeds[1].argument, MenuArgument(20.0));
    EXPECT_EQ(speeds[2].argument, MenuArgument(120.0));
    for (const MenuItem& item : speeds)
        EXPECT_EQ(item.action, MenuAction::setSpeed);
}

TEST(StatusMenu, TimeOfDaySubmenu)
{
    MenuState s = fireState();
    s.roomTime = QStringLiteral("day");
    const MenuItems menu = buildStatusMenu(s);
    EXPECT_EQ(describe(submenu(menu, "Time of Day")), (Lines{"Follow the Sun", "-", "Dawn", "[x] Day", "Night"}));
    const MenuItem* follow = findItem(menu, QStringLiteral("Follow the Sun"));
    EXPECT_EQ(follow->action, MenuAction::setRoomTime);
    EXPECT_EQ(follow->argument, MenuArgument());
    EXPECT_EQ(findItem(menu, QStringLiteral("Night"))->argument, MenuArgument(QStringLiteral("night")));
}

TEST(StatusMenu, SceneSubmenuGroupsScenesAndRooms)
{
    MenuState s = lofiState();
    MenuItems menu = buildStatusMenu(s);
    EXPECT_EQ(describe(submenu(menu, "Scene")),
              (Lines{"Pixel Art (off)", "  Night Station", "  Ramen Stand", "-", "Anime (off)", "[x]   Rainy Alley",
                     "  Study & Tea", "-", "Fireplace Rooms >"}));
    EXPECT_EQ(describe(submenu(menu, "Fireplace Rooms")),
              (Lines{"Winter (off)", "  Snowy Lodge", "-", "Spring (off)", "  Pixel Blossom", "-", "Autumn (off)",
                     "  Maple Cottage", "  Pixel Rainy Lake"}));
    const MenuItem* ramen = findItem(menu, QStringLiteral("Ramen Stand"));
    EXPECT_EQ(ramen->action, MenuAction::setLofi);
    EXPECT_EQ(ramen->argument, MenuArgument(QStringLiteral("ramen")));
    const MenuItem* maple = findItem(menu, QStringLiteral("Maple Cottage"));
    EXPECT_EQ(maple->action, MenuAction::setScene);
    EXPECT_EQ(maple->argument, MenuArgument(QStringLiteral("maple")));

    // Without a lofi scene "Fireplace Rooms" is checked, even while the room is switched off;
    // the room itself only while it shows.
    s = fireState();
    s.roomEnabled = false;
    menu = buildStatusMenu(s);
    EXPECT_EQ(describe(submenu(menu, "Scene")).back(), "[x] Fireplace Rooms >");
    EXPECT_EQ(describe(submenu(menu, "Fireplace Rooms"))[1], "  Snowy Lodge");
    s.roomEnabled = true;
    EXPECT_EQ(describe(submenu(buildStatusMenu(s), "Fireplace Rooms"))[1], "[x]   Snowy Lodge");

    // No room loads: the submenu is there and empty; an empty catalogue keeps both headers.
    s.rooms.clear();
    s.lofiCatalog.clear();
    menu = buildStatusMenu(s);
    EXPECT_EQ(describe(submenu(menu, "Scene")), (Lines{"Pixel Art (off)", "-", "Anime (off)", "-", "[x] Fireplace Rooms >"}));
    const MenuItem* rooms = findItem(menu, QStringLiteral("Fireplace Rooms"));
    ASSERT_TRUE(rooms);
    EXPECT_TRUE(rooms->opensSubmenu);
    EXPECT_TRUE(rooms->submenu.empty());
}

TEST(StatusMenu, UpdatesSubmenu)
{
    MenuState s = fireState();
    s.checksAutomatically = true;
    EXPECT_EQ(describe(submenu(buildStatusMenu(s), "Updates")), (Lines{"Check for Updates…", "[x] Check Automatically"}));
    s.canCheckForUpdates = false;
    EXPECT_EQ(describe(submenu(buildStatusMenu(s), "Updates")),
              (Lines{"Check for Updates… (off)", "[x] Check Automatically"}));
    // Without an update controller: still there, check disabled, automatic unchecked.
    s.hasUpdater = false;
    s.canCheckForUpdates = true;
    EXPECT_EQ(describe(submenu(buildStatusMenu(s), "Updates")),
              (Lines{"Check for Updates… (off)", "Check Automatically"}));
}

TEST(StatusMenu, LofiSceneReadsTheUsersSwitches)
{
    Defaults d;
    LofiSceneInfo info{alley, QStringLiteral("Rainy Alley"), QStringLiteral("Lofi Anime"),
                       {{QStringLiteral("rain"), QStringLiteral("Rain")}, {QStringLiteral("neon"), QStringLiteral("Neon")},
                        {QStringLiteral("steam"), QStringLiteral("Steam")}},
                       {{QStringLiteral("rain"), QStringLiteral("Rain"), 0.6f, true},
                        {QStringLiteral("vinyl"), QStringLiteral("Vinyl Crackle"), 0.5f, false}}};
    d.setString(QStringLiteral("lofi.alley.fx.rain"), QStringLiteral("false"));  // not a Bool: on
    d.setBool(QStringLiteral("lofi.alley.fx.neon"), false);
    d.setDouble(QStringLiteral("lofi.alley.fx.steam"), 0);                       // not a Bool: on
    d.setFloat(QStringLiteral("lofi.alley.vol.rain"), 0);                        // 0 stays 0
    d.setBool(QStringLiteral("lofi.alley.snd.vinyl"), true);
    const MenuLofiScene scene = MenuLofiScene::read(info, d);
    ASSERT_EQ(scene.effects.size(), 3u);
    EXPECT_TRUE(scene.effects[0].on);
    EXPECT_FALSE(scene.effects[1].on);
    EXPECT_TRUE(scene.effects[2].on);
    ASSERT_EQ(scene.sounds.size(), 2u);
    EXPECT_EQ(scene.sounds[0].volume, 0.0f);
    EXPECT_TRUE(scene.sounds[0].on);
    EXPECT_EQ(scene.sounds[1].volume, 0.5f);
    EXPECT_TRUE(scene.sounds[1].on);
    EXPECT_FALSE(LofiMenuPrefs::allEffectsOn(d, info));
}

TEST(StatusMenu, FireSnapshotAndStatusIcon)
{
    Defaults d;
    ManualClock wall(1.7e9);
    FireModel model(d, wall);
    model.fuel = 89;
    model.lit = true;
    model.cold = ColdStyle::mist;
    model.mist = 1.225;
    model.setSpeed(120);
    const MenuState::Fire fire = MenuState::Fire::of(model);
    EXPECT_EQ(fire.fuel, 89);
    EXPECT_TRUE(fire.lit);
    EXPECT_EQ(fire.speed, 120);
    EXPECT_EQ(fire.cold, ColdStyle::mist);
    EXPECT_EQ(fire.frostPercent, 50);
    EXPECT_EQ(fireStatusLine(fire), QStringLiteral("Burning · 1 min of wood left"));

    EXPECT_EQ(statusIconFor(true, true), Symbol::cup);
    EXPECT_EQ(statusIconFor(false, true), Symbol::flame);
    EXPECT_EQ(statusIconFor(false, false), Symbol::snowflake);
}

TEST(StatusMenu, StoredLofiVolumesStayWithinTheSlidersRange)
{
    Defaults defaults;
    const LofiSoundInfo rain{QStringLiteral("rain"), QStringLiteral("Rain"), 0.4f, true};
    const struct {
        std::optional<double> stored;
        float used;
    } cases[] = {{std::nullopt, 0.4f}, {1e308, 1.0f}, {7, 1.0f}, {-2, 0.0f}, {0.25, 0.25f}};
    for (const auto& c : cases) {
        if (c.stored)
            defaults.setDouble(LofiMenuPrefs::volumeKey(QStringLiteral("alley"), rain.id), *c.stored);
        EXPECT_FLOAT_EQ(LofiMenuPrefs::volume(defaults, QStringLiteral("alley"), rain), c.used);
    }
}
