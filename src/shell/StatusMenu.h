#pragma once

#include "fireplace/Declarations.h"
#include "platform/Symbols.h"

#include <QChar>
#include <QString>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class Defaults;
class FireModel;

// The status menu as plain data: what the tray menu shows at the moment it opens,
// built afresh from a snapshot of the program's state at every opening. The Qt menu
// is made from these records (StatusMenuView); the items' actions run through
// MenuActions.

// What an item does when chosen. The names are those of the controller's actions.
enum class MenuAction {
    none,
    // lofi scenes
    setLofi, toggleLofiEffect, toggleAllLofiEffects, toggleLofiSound, toggleLofiSoundLayer,
    // updates
    checkForUpdates, toggleAutoUpdates,
    // the fire
    addLog, light, putOut, setSpeed, toggleFrost,
    // the overlay's effect
    toggleSnow, setSnowAmount,
    // the fire's sound
    toggleSound, toggleRainSound,
    // the room and the desktop
    toggleRoom, toggleBurnToTrash, setScene, setRoomTime, restoreWallpaper, resetPosition,
    // the program
    openTour, quit,
};

// What a volume slider sets.
enum class MenuSlider { fireVolume, ambienceVolume, lofiVolume };

// An item's argument: nothing, a text (scene, room, effect or sound id, time of day)
// or a number (time speed, snow amount).
using MenuArgument = std::variant<std::monostate, QString, double>;

struct MenuItem {
    enum class Kind { item, separator, slider };

    Kind kind = Kind::item;
    // The item's title; for a slider its accessibility label.
    QString title;
    bool checked = false;
    bool enabled = true;
    // Indentation level under a group header (0 or 1).
    int indent = 0;
    // Key equivalent, used with the command modifier (Ctrl); null for none.
    QChar key;
    MenuAction action = MenuAction::none;
    MenuArgument argument;
    // An item that opens a submenu (which may be empty) instead of acting.
    bool opensSubmenu = false;
    std::vector<MenuItem> submenu;
    // Sliders: what they set and their value (0…1) at the opening. A lofi volume
    // slider carries its sound id as `argument`.
    MenuSlider slider = MenuSlider::fireVolume;
    float value = 0;

    bool isSeparator() const { return kind == Kind::separator; }
    bool isSlider() const { return kind == Kind::slider; }

    static MenuItem separator();
    // A disabled line without an action (status lines and group headers).
    static MenuItem label(QString title, int indent = 0);
    static MenuItem command(QString title, MenuAction action, MenuArgument argument = {});
    static MenuItem sub(QString title, std::vector<MenuItem> items);
    static MenuItem volume(QString label, MenuSlider slider, float value, bool enabled, MenuArgument argument = {});
};

using MenuItems = std::vector<MenuItem>;

// A lofi scene as the menu and its actions know it: the scene's description
// (LofiSpec) reduced to what the menu shows.
struct LofiSoundInfo {
    QString id;
    QString title;
    float level = 0.5f;  // default volume
    bool on = false;     // plays by default
};

struct LofiSceneInfo {
    QString id;
    QString title;
    QString style;  // "Pixel Art", "Lofi Anime", "Painted Anime"
    std::vector<std::pair<QString, QString>> effects;  // (id, title) in catalogue order
    // The scene's own sounds followed by the global vinyl sound, in menu order.
    std::vector<LofiSoundInfo> sounds;
};

// The per-scene settings "lofi.<scene>.fx|snd|vol.<id>" for the menu's scene records,
// read through LofiPrefs: only a stored Bool or number counts, anything else reads as the
// default; a volume is kept within 0...1.
namespace LofiMenuPrefs {

QString effectKey(const QString& scene, const QString& effect);
QString soundKey(const QString& scene, const QString& sound);
QString volumeKey(const QString& scene, const QString& sound);

bool effectOn(const Defaults& defaults, const QString& scene, const QString& effect);
bool soundOn(const Defaults& defaults, const QString& scene, const LofiSoundInfo& sound);
float volume(const Defaults& defaults, const QString& scene, const LofiSoundInfo& sound);
// Every effect of the scene is on (no effect has the Bool false stored).
bool allEffectsOn(const Defaults& defaults, const LofiSceneInfo& scene);

} // namespace LofiMenuPrefs

// A lofi scene with the user's switches and volumes as they stand.
struct MenuLofiScene {
    struct Effect { QString id, title; bool on = true; };
    struct Sound { QString id, title; bool on = false; float volume = 0.5f; };

    QString id;
    QString title;
    QString style;
    std::vector<Effect> effects;
    std::vector<Sound> sounds;  // the scene's own, then the vinyl sound

    // Reads the switches and volumes of `scene` from the settings.
    static MenuLofiScene read(const LofiSceneInfo& scene, const Defaults& defaults);
};

// One entry of the lofi scene catalogue, in catalogue order.
struct MenuSceneEntry {
    QString id;
    QString title;
    QString style;
};

// A room that loads, for "Fireplace Rooms".
struct MenuRoom {
    QString id;     // the room's name
    QString title;  // its title from the room list
    Season season = Season::winter;
};

// The season a room's layout gives: its season text when that is one of the four,
// else autumn for rain, else winter.
Season roomSeason(const std::optional<QString>& seasonText, const std::optional<QString>& weatherText);

// Everything the status menu shows, read by the controller when the menu opens.
struct MenuState {
    // Updates: the version of an update that waits (Updates.waiting), and the update
    // controller's state (none without an update feed).
    std::optional<QString> waitingUpdate;
    bool hasUpdater = false;
    bool canCheckForUpdates = false;
    bool checksAutomatically = false;

    // The chosen lofi scene (AppDelegate.lofiSpec): its presence picks the lofi layout.
    std::optional<MenuLofiScene> lofi;
    bool lofiSoundEnabled = true;  // LofiAudio.enabled
    std::vector<MenuSceneEntry> lofiCatalog;

    // The fire state (FireModel).
    struct Fire {
        double fuel = 1800;
        bool lit = false;
        double speed = 1;
        bool frostEnabled = true;
        ColdStyle cold = ColdStyle::frost;
        double frost = 0.65;
        double mist = 0;
        int frostPercent = 0;  // FireModel::frostPercent()

        static Fire of(const FireModel& model);
    } fire;

    // The fire's sound (FireAudio).
    bool fireSoundEnabled = true;
    float fireLevel = 0.5f;
    bool ambienceEnabled = true;
    float ambienceLevel = 0.5f;

    // The room: the loaded room's name (AppDelegate.roomScene), its season by its
    // layout, whether the room wallpaper is enabled (AppDelegate.roomEnabled), whether it
    // has an ambience loop for the time of day or an ambience table, its times of day
    // (RoomScene.times), and the stored "roomTime".
    std::optional<QString> roomName;
    Season roomSeason = Season::winter;
    bool roomEnabled = false;
    bool roomHasAmbience = false;
    std::vector<QString> roomTimes;
    std::optional<QString> roomTime;
    // The rooms of AppDelegate::sceneNames that load, in that order.
    std::vector<MenuRoom> rooms;

    // The overlay's effect switch and amount (AppDelegate.snowEnabled, .snowAmount).
    bool snowEnabled = true;
    double snowAmount = 1.0;

    bool wallpaperOn = false;          // stored "wallpaperOn"
    std::optional<bool> burnToTrash;   // Burning.toTrash: none until the user was asked

    // The season that picks the fireplace layout's effect items.
    Season menuSeason() const;
};

// The four amounts of the amount submenu, in menu order.
inline constexpr double snowAmounts[4] = {0.45, 1.0, 1.8, 3.0};
// The three time speeds, in menu order.
inline constexpr double timeSpeeds[3] = {1, 20, 120};

// The whole status menu for the state: the lofi layout while a lofi scene is chosen,
// the fireplace layout otherwise.
MenuItems buildStatusMenu(const MenuState& state);

// The parts, as the controller's menu builder names them.
MenuItems lofiMenu(const MenuState& state, const MenuLofiScene& scene);
MenuItem sceneMenu(const MenuState& state);
MenuItems menuTail(const MenuState& state);

// The disabled status line of the fireplace layout ("Burning · 2 min of wood left").
QString fireStatusLine(const MenuState::Fire& fire);
// The minutes of wood left for a fuel in seconds: to the nearest minute, halves up.
long long minutesOfWood(double fuel);

// The status item's picture: the cup while a lofi scene is shown, else the flame while
// the fire burns, else the snowflake.
Symbol statusIconFor(bool lofiShown, bool fireLit);
