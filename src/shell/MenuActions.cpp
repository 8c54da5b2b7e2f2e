#include "shell/MenuActions.h"

#include "fireplace/FireModel.h"
#include "platform/Defaults.h"

#include <algorithm>
#include <cmath>

namespace {

const QString* text(const MenuArgument& argument) { return std::get_if<QString>(&argument); }

// A number argument, or 1 when the item carries none.
double numberOr1(const MenuArgument& argument)
{
    const double* number = std::get_if<double>(&argument);
    return number ? *number : 1.0;
}

float volume(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

} // namespace

MenuActions::MenuActions(MenuHost& host, FireModel& fire, Defaults& defaults)
    : host_(host), fire_(fire), defaults_(defaults)
{
}

void MenuActions::perform(MenuAction action, const MenuArgument& argument)
{
    act(action, argument);
    // A click is on disk before its handler returns: a program killed a moment later keeps
    // it. Only sliders, dragged through many values, wait for the store's batch.
    defaults_.sync();
}

void MenuActions::act(MenuAction action, const MenuArgument& argument)
{
    switch (action) {
    case MenuAction::none: return;
    case MenuAction::setLofi: return setLofi(argument);
    case MenuAction::toggleLofiEffect: return toggleLofiEffect(argument);
    case MenuAction::toggleAllLofiEffects: return toggleAllLofiEffects();
    case MenuAction::toggleLofiSound: return toggleLofiSound();
    case MenuAction::toggleLofiSoundLayer: return toggleLofiSoundLayer(argument);
    case MenuAction::checkForUpdates: return checkForUpdates();
    case MenuAction::toggleAutoUpdates: return toggleAutoUpdates();
    case MenuAction::addLog: return addLog();
    case MenuAction::light: return light();
    case MenuAction::putOut: return putOut();
    case MenuAction::setSpeed: return setSpeed(argument);
    case MenuAction::toggleFrost: return toggleFrost();
    case MenuAction::toggleSnow: return toggleSnow();
    case MenuAction::setSnowAmount: return setSnowAmount(argument);
    case MenuAction::toggleSound: return toggleSound();
    case MenuAction::toggleRainSound: return toggleRainSound();
    case MenuAction::toggleRoom: return toggleRoom();
    case MenuAction::toggleBurnToTrash: return toggleBurnToTrash();
    case MenuAction::setScene: return setScene(argument);
    case MenuAction::setRoomTime: return setRoomTime(argument);
    case MenuAction::restoreWallpaper: return restoreWallpaper();
    case MenuAction::resetPosition: return resetPosition();
    case MenuAction::openTour: return openTour();
    case MenuAction::quit: return quit();
    }
}

void MenuActions::slide(MenuSlider slider, const MenuArgument& argument, float value)
{
    const float level = volume(value);
    switch (slider) {
    case MenuSlider::fireVolume:
        defaults_.setFloat(QStringLiteral("fireVolume"), level);
        host_.setFireLevel(level);
        return;
    case MenuSlider::ambienceVolume:
        defaults_.setFloat(QStringLiteral("ambienceVolume"), level);
        host_.setAmbienceLevel(level);
        return;
    case MenuSlider::lofiVolume: {
        const QString* sound = text(argument);
        const auto scene = host_.lofiScene();
        if (!sound || !scene)
            return;
        defaults_.setFloat(LofiMenuPrefs::volumeKey(scene->id, *sound), level);
        host_.refreshLofiSound();
        return;
    }
    }
}

// ---------------------------------------------------------------- lofi scenes

void MenuActions::setLofi(const MenuArgument& sceneId)
{
    const QString* id = text(sceneId);
    if (!id)
        return;
    // The scene already shown is left alone (no new window, no sound refresh).
    if (const auto current = host_.lofiScene(); current && current->id == *id)
        return;
    if (!host_.chooseLofiScene(*id))
        return;
    defaults_.setString(QStringLiteral("lofiScene"), *id);
    host_.applyMode(true);
}

void MenuActions::toggleLofiEffect(const MenuArgument& effectId)
{
    const QString* effect = text(effectId);
    const auto scene = host_.lofiScene();
    if (!effect || !scene)
        return;
    const bool on = LofiMenuPrefs::effectOn(defaults_, scene->id, *effect);
    defaults_.setBool(LofiMenuPrefs::effectKey(scene->id, *effect), !on);
    host_.applyLofiEffects();
}

void MenuActions::toggleAllLofiEffects()
{
    const auto scene = host_.lofiScene();
    if (!scene)
        return;
    // "Still Picture" switches every effect off, "All Effects On" every effect on.
    const bool on = !LofiMenuPrefs::allEffectsOn(defaults_, *scene);
    for (const auto& [id, title] : scene->effects)
        defaults_.setBool(LofiMenuPrefs::effectKey(scene->id, id), on);
    host_.applyLofiEffects();
}

void MenuActions::toggleLofiSound()
{
    const bool on = !host_.lofiSoundEnabled();
    host_.setLofiSoundEnabled(on);
    defaults_.setBool(QStringLiteral("lofiSound"), on);
    host_.refreshLofiSound();
}

void MenuActions::toggleLofiSoundLayer(const MenuArgument& soundId)
{
    const QString* id = text(soundId);
    const auto scene = host_.lofiScene();
    if (!id || !scene)
        return;
    const auto sound = std::find_if(scene->sounds.begin(), scene->sounds.end(),
                                    [&](const LofiSoundInfo& s) { return s.id == *id; });
    if (sound == scene->sounds.end())
        return;
    const bool on = LofiMenuPrefs::soundOn(defaults_, scene->id, *sound);
    defaults_.setBool(LofiMenuPrefs::soundKey(scene->id, sound->id), !on);
    host_.refreshLofiSound();
}

// ---------------------------------------------------------------- updates

void MenuActions::checkForUpdates()
{
    if (host_.hasUpdater())
        host_.checkForUpdates();
}

void MenuActions::toggleAutoUpdates()
{
    if (host_.hasUpdater())
        host_.setAutomaticUpdateChecks(!host_.automaticUpdateChecks());
}

// ---------------------------------------------------------------- the fire

void MenuActions::addLog()
{
    // A full fireplace takes nothing and plays nothing.
    if (fire_.addLog())
        host_.playFireSound(FireSound::thunk);
}

void MenuActions::light()
{
    if (fire_.light())
        host_.playFireSound(FireSound::whoosh);
}

void MenuActions::putOut()
{
    fire_.putOut();
    // Also for a fire that has just gone out by itself.
    host_.playFireSound(FireSound::fizzle);
}

void MenuActions::setSpeed(const MenuArgument& speed) { fire_.setSpeed(numberOr1(speed)); }

void MenuActions::toggleFrost() { fire_.setFrostEnabled(!fire_.frostEnabled()); }

// ---------------------------------------------------------------- the overlay

void MenuActions::toggleSnow()
{
    const bool on = !host_.snowEnabled();
    host_.setSnowEnabled(on);
    defaults_.setBool(QStringLiteral("snowOn"), on);
}

void MenuActions::setSnowAmount(const MenuArgument& amount)
{
    const double value = numberOr1(amount);
    host_.setSnowAmount(value);
    defaults_.setDouble(QStringLiteral("snowAmount"), value);
}

// ---------------------------------------------------------------- the fire's sound

void MenuActions::toggleSound()
{
    const bool on = !host_.fireSoundEnabled();
    host_.setFireSoundEnabled(on);
    defaults_.setBool(QStringLiteral("sound"), on);
    host_.updateFireSound();
}

void MenuActions::toggleRainSound()
{
    const bool on = !host_.ambienceEnabled();
    host_.setAmbienceEnabled(on);
    defaults_.setBool(QStringLiteral("rainSound"), on);
    host_.updateFireSound();
}

// ---------------------------------------------------------------- the room and the desktop

void MenuActions::toggleRoom()
{
    defaults_.setBool(QStringLiteral("roomOn"), !host_.roomEnabled());
    host_.applyMode(false);
}

void MenuActions::toggleBurnToTrash()
{
    // Never asked counts as "no": choosing the item then means yes.
    const bool toTrash = defaults_.boolValue(QStringLiteral("burnToTrash")) == true;
    defaults_.setBool(QStringLiteral("burnToTrash"), !toTrash);
}

void MenuActions::setScene(const MenuArgument& roomId)
{
    const QString* id = text(roomId);
    if (!id)
        return;
    // The room already showing stays as it is; a room behind a lofi scene is switched to.
    if (host_.roomName() == *id && !host_.lofiScene() && host_.roomEnabled())
        return;
    if (!host_.chooseRoom(*id))
        return;
    defaults_.setString(QStringLiteral("roomScene"), *id);
    defaults_.remove(QStringLiteral("lofiScene"));
    defaults_.setBool(QStringLiteral("roomOn"), true);
    host_.applyMode(true);
}

void MenuActions::setRoomTime(const MenuArgument& time)
{
    if (const QString* t = text(time))
        defaults_.setString(QStringLiteral("roomTime"), *t);
    else if (std::holds_alternative<std::monostate>(time))
        defaults_.remove(QStringLiteral("roomTime"));  // "Follow the Sun"
    else
        return;
    host_.updateRoomTime(true);
}

void MenuActions::restoreWallpaper()
{
    defaults_.setBool(QStringLiteral("wallpaperOn"), false);
    host_.restoreWallpapers();
}

void MenuActions::resetPosition() { host_.resetFireplacePosition(); }

void MenuActions::openTour() { host_.openTour(); }

void MenuActions::quit() { host_.quit(); }
