/*
 * Turns a snapshot of the program's state into the tree of items the status menu shows.
 * buildStatusMenu is the entry: with a lofi scene chosen it joins that scene's effects and sounds,
 * the scene picker and the tail; otherwise fireplaceMenu builds the fire, season and room entries
 * around the same picker and tail. Fire::of and MenuLofiScene::read copy the model and the
 * settings into the snapshot beforehand. The builders change nothing in it: an item names its
 * action and argument, so a tick moves only when the menu is built again from fresh state.
 */
#include "shell/StatusMenu.h"

#include "fireplace/FireModel.h"
#include "lofi/LofiPrefs.h"
#include "platform/Defaults.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- items

MenuItem MenuItem::separator()
{
    MenuItem item;
    item.kind = Kind::separator;
    item.enabled = false;
    return item;
}

// A label is an ordinary item that is disabled and has no action set, so it serves as a heading or
// a status line.
MenuItem MenuItem::label(QString title, int indent)
{
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    item.indent = indent;
    return item;
}

MenuItem MenuItem::command(QString title, MenuAction action, MenuArgument argument)
{
    MenuItem item;
    item.title = std::move(title);
    item.action = action;
    item.argument = std::move(argument);
    return item;
}

// opensSubmenu is set apart from the list, so an item whose submenu came out empty, such as
// Fireplace Rooms without rooms, is still marked as opening one.
MenuItem MenuItem::sub(QString title, std::vector<MenuItem> items)
{
    MenuItem item;
    item.title = std::move(title);
    item.opensSubmenu = true;
    item.submenu = std::move(items);
    return item;
}

// The slider value says which volume is meant; the argument narrows it further where one kind
// serves several sounds, as lofiVolume does with the sound's id.
MenuItem MenuItem::volume(QString label, MenuSlider slider, float value, bool enabled, MenuArgument argument)
{
    MenuItem item;
    item.kind = Kind::slider;
    item.title = std::move(label);
    item.slider = slider;
    item.value = value;
    item.enabled = enabled;
    item.argument = std::move(argument);
    return item;
}

// ---------------------------------------------------------------- lofi settings

namespace LofiMenuPrefs {

// The keys and their reading belong to the lofi engine; the menu sees the scene through
// LofiSceneInfo.
QString effectKey(const QString& scene, const QString& effect) { return LofiPrefs::effectKey(scene, effect); }
QString soundKey(const QString& scene, const QString& sound) { return LofiPrefs::soundKey(scene, sound); }
QString volumeKey(const QString& scene, const QString& sound) { return LofiPrefs::volumeKey(scene, sound); }

bool effectOn(const Defaults& defaults, const QString& scene, const QString& effect)
{
    return LofiPrefs::effectOn(defaults, scene, effect);
}

// Unlike effectOn, this also hands over the catalogue's own on state; volume() does the same with
// the level.
bool soundOn(const Defaults& defaults, const QString& scene, const LofiSoundInfo& sound)
{
    return LofiPrefs::soundOn(defaults, scene, sound.id, sound.on);
}

float volume(const Defaults& defaults, const QString& scene, const LofiSoundInfo& sound)
{
    return LofiPrefs::volume(defaults, scene, sound.id, sound.level);
}

// Stops at the first effect that is off, and a scene without effects counts as all on. lofiMenu
// works out the same answer from its snapshot to word its command, so both must keep the same
// rule.
bool allEffectsOn(const Defaults& defaults, const LofiSceneInfo& scene)
{
    for (const auto& [id, title] : scene.effects)
        if (!effectOn(defaults, scene.id, id))
            return false;
    return true;
}

} // namespace LofiMenuPrefs

// Merges the catalogue entry with the settings as they are now, keeping the order of effects and
// sounds. The result is a copy, so a setting changed later shows only after another read.
MenuLofiScene MenuLofiScene::read(const LofiSceneInfo& scene, const Defaults& defaults)
{
    MenuLofiScene result;
    result.id = scene.id;
    result.title = scene.title;
    result.style = scene.style;
    for (const auto& [id, title] : scene.effects)
        result.effects.push_back({id, title, LofiMenuPrefs::effectOn(defaults, scene.id, id)});
    for (const LofiSoundInfo& sound : scene.sounds)
        result.sounds.push_back({sound.id, sound.title, LofiMenuPrefs::soundOn(defaults, scene.id, sound),
                                 LofiMenuPrefs::volume(defaults, scene.id, sound)});
    return result;
}

// ---------------------------------------------------------------- state

Season roomSeason(const std::optional<QString>& seasonText, const std::optional<QString>& weatherText)
{
    // A season text that seasonFromRaw does not recognise is not an error: it falls through to the
    // weather, just like a missing one.
    if (seasonText)
        if (const auto season = seasonFromRaw(*seasonText))
            return *season;
    // An empty optional never equals a string, so a missing weather text ends in winter, as does
    // weather other than rain.
    if (weatherText == QStringLiteral("rain"))
        return Season::autumn;
    return Season::winter;
}

// Takes plain copies, so the menu is built from one consistent set of values and does not touch
// the model again.
MenuState::Fire MenuState::Fire::of(const FireModel& model)
{
    Fire fire;
    fire.fuel = model.fuel;
    fire.lit = model.lit;
    fire.speed = model.speed();
    fire.frostEnabled = model.frostEnabled();
    fire.cold = model.cold;
    fire.frost = model.frost;
    fire.mist = model.mist;
    fire.frostPercent = model.frostPercent();
    return fire;
}

// The room's season counts only while the room is on and has a name; otherwise the menu is the
// winter one, even if roomSeason still holds another season.
Season MenuState::menuSeason() const
{
    return roomEnabled && roomName ? roomSeason : Season::winter;
}

// A shown lofi scene wins over the fire, so the cup appears even while the fire is lit.
Symbol statusIconFor(bool lofiShown, bool fireLit)
{
    if (lofiShown)
        return Symbol::cup;
    return fireLit ? Symbol::flame : Symbol::snowflake;
}

// ---------------------------------------------------------------- building

namespace {

// Ticks the entry that matches a stored number without asking for exact equality: 0.995 still
// counts as 1. A value that lies between the presets ticks none of them.
bool near(double a, double b) { return std::fabs(a - b) < 0.01; }

// "dawn" -> "Dawn": each word's first letter upper case, the rest lower case.
QString capitalised(const QString& text)
{
    // Lowering everything first lets the loop touch only word starts, so "LATE evening" becomes
    // "Late Evening". Only white space starts a new word: "mid-day" becomes "Mid-day".
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

// The separator is added only together with the item, so a menu without a waiting update does not
// begin with a line.
void appendUpdateItem(MenuItems& menu, const MenuState& state)
{
    if (!state.waitingUpdate)
        return;
    menu.push_back(MenuItem::command(QStringLiteral("Update to Velmora ") + *state.waitingUpdate + QStringLiteral("…"),
                                     MenuAction::checkForUpdates));
    menu.push_back(MenuItem::separator());
}

void appendRestoreWallpaper(MenuItems& menu, const MenuState& state)
{
    if (state.wallpaperOn)
        menu.push_back(MenuItem::command(QStringLiteral("Restore My Wallpaper"), MenuAction::restoreWallpaper));
}

// The tick shows the state at building time and the action carries no argument; callers that need
// one, as the lofi entries do, set it on the returned item.
MenuItem toggle(QString title, MenuAction action, bool checked)
{
    MenuItem item = MenuItem::command(std::move(title), action);
    item.checked = checked;
    return item;
}

// The four titles go by position with the four values of snowAmounts, from least to most.
struct AmountTitles {
    const char* submenu;
    const char* items[4];
};

AmountTitles amountTitles(Season season)
{
    switch (season) {
    case Season::winter: return {"Snowfall", {"Light", "Normal", "Heavy", "Blizzard"}};
    case Season::spring: return {"How Many Petals", {"A Few", "Normal", "More", "Lots"}};
    case Season::summer: return {"How Many Fireflies", {"A Few", "Normal", "More", "Lots"}};
    case Season::autumn: return {"How Many Leaves", {"A Few", "Normal", "More", "Lots"}};
    }
    // Reached only for a value that is none of the four seasons, which then gets the winter
    // titles.
    return amountTitles(Season::winter);
}

// The seasons rename the same two switches: frost is also the fogged-up screen, and snow is also
// petals, fireflies and leaves. Turning the petals off in spring therefore turns off the snow of
// winter too. Summer offers no frost switch.
void appendSeasonItems(MenuItems& menu, const MenuState& state, Season season)
{
    const bool frost = state.fire.frostEnabled;
    const bool snow = state.snowEnabled;
    switch (season) {
    case Season::winter:
        menu.push_back(toggle(QStringLiteral("Frost"), MenuAction::toggleFrost, frost));
        menu.push_back(toggle(QStringLiteral("Snow on Windows"), MenuAction::toggleSnow, snow));
        break;
    case Season::spring:
        menu.push_back(toggle(QStringLiteral("Fogged-up Screen"), MenuAction::toggleFrost, frost));
        menu.push_back(toggle(QStringLiteral("Falling Petals"), MenuAction::toggleSnow, snow));
        break;
    case Season::summer:
        menu.push_back(toggle(QStringLiteral("Fireflies"), MenuAction::toggleSnow, snow));
        break;
    case Season::autumn:
        menu.push_back(toggle(QStringLiteral("Fogged-up Screen"), MenuAction::toggleFrost, frost));
        menu.push_back(toggle(QStringLiteral("Falling Leaves"), MenuAction::toggleSnow, snow));
        break;
    }

    const AmountTitles titles = amountTitles(season);
    MenuItems amounts;
    // One index serves titles and amounts, so reordering either list alone would attach the wrong
    // amount to a title.
    for (int i = 0; i < 4; ++i) {
        MenuItem item = MenuItem::command(QString::fromUtf8(titles.items[i]),
                                          snow ? MenuAction::setSnowAmount : MenuAction::none, snowAmounts[i]);
        // The tick stays on the chosen amount even while snow is off, when the entries are greyed
        // and have no action.
        item.checked = near(state.snowAmount, snowAmounts[i]);
        item.enabled = snow;
        amounts.push_back(std::move(item));
    }
    MenuItem amount = MenuItem::sub(QString::fromUtf8(titles.submenu), std::move(amounts));
    amount.enabled = snow;
    menu.push_back(std::move(amount));
}

MenuItems fireplaceMenu(const MenuState& state)
{
    MenuItems menu;
    const MenuState::Fire& fire = state.fire;
    const Season season = state.menuSeason();

    appendUpdateItem(menu, state);
    menu.push_back(MenuItem::label(fireStatusLine(fire)));
    menu.push_back(MenuItem::separator());

    // Here room means space for another log, not the wallpaper room. At full fuel the entry is
    // greyed and its action is none as well.
    const bool room = fire.fuel < FireModel::fullFuel;
    MenuItem addLog = MenuItem::command(QStringLiteral("Add a Log"), room ? MenuAction::addLog : MenuAction::none);
    addLog.key = QLatin1Char('l');
    addLog.enabled = room;
    menu.push_back(std::move(addLog));

    // Just one of the two commands appears. A lit fire can be put out even with no fuel left,
    // while lighting needs fuel above zero.
    if (fire.lit) {
        menu.push_back(MenuItem::command(QStringLiteral("Put Out the Fire"), MenuAction::putOut));
    } else {
        const bool fuel = fire.fuel > 0;
        MenuItem light = MenuItem::command(QStringLiteral("Light the Fire"), fuel ? MenuAction::light : MenuAction::none);
        light.enabled = fuel;
        menu.push_back(std::move(light));
    }
    menu.push_back(MenuItem::separator());

    const char* speedTitles[3] = {"Real Time", "20× (demo)", "120× (filming)"};
    MenuItems speeds;
    // The titles go by position with timeSpeeds, like the snow amounts.
    for (int i = 0; i < 3; ++i) {
        MenuItem item = MenuItem::command(QString::fromUtf8(speedTitles[i]), MenuAction::setSpeed, timeSpeeds[i]);
        item.checked = near(fire.speed, timeSpeeds[i]);
        speeds.push_back(std::move(item));
    }
    menu.push_back(MenuItem::sub(QStringLiteral("Time Speed"), std::move(speeds)));

    appendSeasonItems(menu, state, season);

    menu.push_back(toggle(QStringLiteral("Fire Sound"), MenuAction::toggleSound, state.fireSoundEnabled));
    // With the sound off the slider is greyed but still shows the stored level.
    menu.push_back(MenuItem::volume(QStringLiteral("Fire Sound Volume"), MenuSlider::fireVolume, state.fireLevel,
                                    state.fireSoundEnabled));

    // The ambience entries need a room that is on, named and has ambience. Autumn calls them rain
    // and the other seasons nature, but the action and the slider are the same, so one setting
    // serves both names.
    if (state.roomEnabled && state.roomName && state.roomHasAmbience) {
        const QString title = season == Season::autumn ? QStringLiteral("Rain Sound") : QStringLiteral("Nature Sounds");
        menu.push_back(toggle(title, MenuAction::toggleRainSound, state.ambienceEnabled));
        menu.push_back(MenuItem::volume(title + QStringLiteral(" Volume"), MenuSlider::ambienceVolume,
                                        state.ambienceLevel, state.ambienceEnabled));
    }
    menu.push_back(MenuItem::separator());

    MenuItem desktop = toggle(QStringLiteral("Fireplace on the Desktop"), MenuAction::toggleRoom, state.roomEnabled);
    // Without a room name there is nothing to put on the desktop, so the switch is greyed.
    desktop.enabled = state.roomName.has_value();
    menu.push_back(std::move(desktop));

    MenuItem trash = toggle(QStringLiteral("Burned Files Go to the Trash"),
                            state.roomEnabled ? MenuAction::toggleBurnToTrash : MenuAction::none,
                            state.burnToTrash == true);
    trash.enabled = state.roomEnabled;
    menu.push_back(std::move(trash));

    menu.push_back(sceneMenu(state));

    MenuItems times;
    // The same action as the fixed times below, but without an argument: no time chosen means
    // following the sun.
    times.push_back(toggle(QStringLiteral("Follow the Sun"), MenuAction::setRoomTime, !state.roomTime));
    times.push_back(MenuItem::separator());
    if (state.roomName) {
        for (const QString& time : state.roomTimes) {
            MenuItem item = MenuItem::command(capitalised(time), MenuAction::setRoomTime, time);
            // An unset roomTime equals none of the times, so the tick is then on Follow the Sun
            // alone.
            item.checked = state.roomTime == time;
            times.push_back(std::move(item));
        }
    }
    MenuItem timeOfDay = MenuItem::sub(QStringLiteral("Time of Day"), std::move(times));
    timeOfDay.enabled = state.roomEnabled;
    menu.push_back(std::move(timeOfDay));

    appendRestoreWallpaper(menu, state);
    menu.push_back(MenuItem::separator());
    // Offered only while the room is off, when the fireplace is not part of the desktop room.
    if (!state.roomEnabled)
        menu.push_back(MenuItem::command(QStringLiteral("Reset Fireplace Position"), MenuAction::resetPosition));

    // The temporary returned by menuTail lives for the whole loop, so its items can be moved out
    // instead of copied.
    for (MenuItem& item : menuTail(state))
        menu.push_back(std::move(item));
    return menu;
}

} // namespace

QString fireStatusLine(const MenuState::Fire& fire)
{
    // The order of the tests matters: burning wood comes first, so the next test on lit alone can
    // only mean embers, and what follows can only mean a fire that is out.
    if (fire.lit && fire.fuel > 0)
        return QStringLiteral("Burning · ") + QString::number(minutesOfWood(fire.fuel)) +
               QStringLiteral(" min of wood left");
    if (fire.lit)
        return QStringLiteral("Embers · add a log before it goes out");
    const bool mist = fire.cold == ColdStyle::mist;
    // The cold style decides which of the two levels is tested, since only that one is named in
    // the text.
    const double level = mist ? fire.mist : fire.frost;
    // A level of 0.02 or less counts as a clear screen and leaves the plain line. The percentage
    // printed is the model's own figure, not worked out from the level here.
    if (fire.frostEnabled && fire.cold != ColdStyle::none && level > 0.02)
        return QStringLiteral("Fire is out · ") + (mist ? QStringLiteral("fog") : QStringLiteral("frost")) +
               QLatin1Char(' ') + QString::number(fire.frostPercent) + QLatin1Char('%');
    return QStringLiteral("Fire is out");
}

// Fuel counts seconds of burning, rounded to the nearest minute with halves going up: 90 gives
// floor(1.5 + 0.5) = 2, 89 gives 1, and less than 30 gives 0.
long long minutesOfWood(double fuel)
{
    return static_cast<long long>(std::floor(fuel / 60 + 0.5));
}

MenuItems lofiMenu(const MenuState& state, const MenuLofiScene& scene)
{
    MenuItems menu;
    menu.push_back(MenuItem::label(scene.title + QStringLiteral(" · ") + scene.style));
    menu.push_back(MenuItem::separator());

    MenuItems effects;
    // Starts true, so a scene without effects offers Still Picture, in line with allEffectsOn.
    bool allOn = true;
    for (const MenuLofiScene::Effect& effect : scene.effects) {
        effects.push_back(toggle(effect.title, MenuAction::toggleLofiEffect, effect.on));
        effects.back().argument = effect.id;
        allOn = allOn && effect.on;
    }
    effects.push_back(MenuItem::separator());
    // The title names what choosing it will do, not the present state: with one effect off it
    // reads All Effects On.
    effects.push_back(MenuItem::command(allOn ? QStringLiteral("Still Picture") : QStringLiteral("All Effects On"),
                                        MenuAction::toggleAllLofiEffects));
    menu.push_back(MenuItem::sub(QStringLiteral("Effects"), std::move(effects)));
    menu.push_back(MenuItem::separator());

    MenuItem sounds = toggle(QStringLiteral("Sounds"), MenuAction::toggleLofiSound, state.lofiSoundEnabled);
    sounds.key = QLatin1Char('s');
    menu.push_back(std::move(sounds));
    for (const MenuLofiScene::Sound& sound : scene.sounds) {
        MenuItem item = toggle(sound.title, MenuAction::toggleLofiSoundLayer, sound.on);
        item.argument = sound.id;
        item.indent = 1;
        // With the main switch off the layers are greyed but keep their ticks, so the user still
        // sees which ones will play.
        item.enabled = state.lofiSoundEnabled;
        menu.push_back(std::move(item));
        // A slider appears only for a layer that is on while the main switch is on too, which is
        // why it can be passed as enabled without another test.
        if (sound.on && state.lofiSoundEnabled)
            menu.push_back(MenuItem::volume(sound.title + QStringLiteral(" Volume"), MenuSlider::lofiVolume,
                                            sound.volume, true, sound.id));
    }
    // Ends with a separator because buildStatusMenu puts the scene picker straight after these
    // items.
    menu.push_back(MenuItem::separator());
    return menu;
}

MenuItem sceneMenu(const MenuState& state)
{
    MenuItems items;
    struct Group {
        const char* name;
        std::vector<QString> styles;
    };
    // A scene is listed only if its style equals one of these strings exactly, so a new style has
    // to be added to a group before its scenes appear in the picker.
    const Group groups[] = {
        {"Pixel Art", {QStringLiteral("Pixel Art")}},
        {"Anime", {QStringLiteral("Lofi Anime"), QStringLiteral("Painted Anime")}},
    };
    for (const Group& group : groups) {
        // Separators go between groups, not before the first. The heading follows even if no scene
        // of the group is found.
        if (!items.empty())
            items.push_back(MenuItem::separator());
        items.push_back(MenuItem::label(QString::fromUtf8(group.name)));
        for (const MenuSceneEntry& scene : state.lofiCatalog) {
            if (std::find(group.styles.begin(), group.styles.end(), scene.style) == group.styles.end())
                continue;
            MenuItem item = MenuItem::command(scene.title, MenuAction::setLofi, scene.id);
            item.indent = 1;
            // The test of state.lofi guards the access to its id; without a chosen scene nothing
            // here is ticked.
            item.checked = state.lofi && state.lofi->id == scene.id;
            items.push_back(std::move(item));
        }
    }
    items.push_back(MenuItem::separator());

    MenuItems rooms;
    // Going through all rooms once per season groups them in this fixed order, while rooms within
    // a season keep the order of state.rooms.
    for (Season season : {Season::winter, Season::spring, Season::summer, Season::autumn}) {
        bool header = false;
        for (const MenuRoom& room : state.rooms) {
            if (room.season != season)
                continue;
            // The heading waits for the first room of the season, so a season without rooms leaves
            // neither a heading nor a separator.
            if (!header) {
                if (!rooms.empty())
                    rooms.push_back(MenuItem::separator());
                rooms.push_back(MenuItem::label(capitalised(rawValue(season))));
                header = true;
            }
            MenuItem item = MenuItem::command(room.title, MenuAction::setScene, room.id);
            item.indent = 1;
            // A remembered room is not ticked while the room is off.
            item.checked = state.roomEnabled && state.roomName == room.id;
            rooms.push_back(std::move(item));
        }
    }
    MenuItem fireplaceRooms = MenuItem::sub(QStringLiteral("Fireplace Rooms"), std::move(rooms));
    // Ticked whenever no lofi scene is chosen, so the picker marks either a lofi scene or this
    // submenu.
    fireplaceRooms.checked = !state.lofi;
    items.push_back(std::move(fireplaceRooms));

    return MenuItem::sub(QStringLiteral("Scene"), std::move(items));
}

MenuItems menuTail(const MenuState& state)
{
    MenuItems tail;
    MenuItem check = MenuItem::command(QStringLiteral("Check for Updates…"), MenuAction::checkForUpdates);
    // Greyed without an updater, and also while the updater cannot start a check.
    check.enabled = state.hasUpdater && state.canCheckForUpdates;
    MenuItem automatic = toggle(QStringLiteral("Check Automatically"), MenuAction::toggleAutoUpdates,
                                state.hasUpdater && state.checksAutomatically);
    tail.push_back(MenuItem::sub(QStringLiteral("Updates"), {std::move(check), std::move(automatic)}));
    tail.push_back(MenuItem::command(QStringLiteral("Welcome Tour…"), MenuAction::openTour));
    MenuItem quit = MenuItem::command(QStringLiteral("Quit Velmora"), MenuAction::quit);
    quit.key = QLatin1Char('q');
    tail.push_back(std::move(quit));
    return tail;
}

MenuItems buildStatusMenu(const MenuState& state)
{
    // A chosen lofi scene replaces the fire, season and room entries altogether; both menus share
    // the update item, the picker, the wallpaper command and the tail.
    if (!state.lofi)
        return fireplaceMenu(state);

    MenuItems menu;
    appendUpdateItem(menu, state);
    for (MenuItem& item : lofiMenu(state, *state.lofi))
        menu.push_back(std::move(item));
    menu.push_back(sceneMenu(state));
    appendRestoreWallpaper(menu, state);
    menu.push_back(MenuItem::separator());
    for (MenuItem& item : menuTail(state))
        menu.push_back(std::move(item));
    return menu;
}
