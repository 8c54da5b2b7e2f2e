#pragma once

#include "shell/StatusMenu.h"

#include <QString>
#include <optional>

class Defaults;
class FireModel;

// The one-shot sounds the menu's fire actions trigger.
enum class FireSound { thunk, whoosh, fizzle };

// What the status menu's actions need of the application controller: the state they
// flip and the one follow-up each action triggers. The controller implements it.
class MenuHost {
public:
    virtual ~MenuHost() = default;

    // Lofi scenes.
    // The chosen scene (lofiSpec), or none; its sounds list the global vinyl sound last.
    virtual std::optional<LofiSceneInfo> lofiScene() const = 0;
    // Makes the catalogue's scene with this id the chosen one (lofiSpec); false, changing
    // nothing, when the catalogue has no such scene.
    virtual bool chooseLofiScene(const QString& id) = 0;
    // The lofi window's renderer takes the scene's effect set now (when the window exists).
    virtual void applyLofiEffects() = 0;
    virtual bool lofiSoundEnabled() const = 0;      // LofiAudio.enabled
    virtual void setLofiSoundEnabled(bool enabled) = 0;
    virtual void refreshLofiSound() = 0;            // LofiAudio.refresh()

    // Rooms and desktop modes.
    virtual std::optional<QString> roomName() const = 0;  // the loaded room (roomScene)
    virtual bool roomEnabled() const = 0;
    // Loads the room with this id and makes it the chosen one, with no lofi scene
    // (roomScene = it, lofiSpec = none); false, changing nothing, when it does not load.
    virtual bool chooseRoom(const QString& id) = 0;
    virtual void applyMode(bool rebuild) = 0;
    virtual void updateRoomTime(bool force) = 0;
    virtual void restoreWallpapers() = 0;        // WallpaperManager.restoreOriginals()
    virtual void resetFireplacePosition() = 0;   // TolvekWindow.placeDefault()

    // The overlay's effect switch and amount.
    virtual bool snowEnabled() const = 0;
    virtual void setSnowEnabled(bool enabled) = 0;
    virtual void setSnowAmount(double amount) = 0;

    // The fire's sound (FireAudio).
    virtual bool fireSoundEnabled() const = 0;
    virtual void setFireSoundEnabled(bool enabled) = 0;
    virtual bool ambienceEnabled() const = 0;
    virtual void setAmbienceEnabled(bool enabled) = 0;
    virtual void updateFireSound() = 0;               // FireAudio.update()
    virtual void playFireSound(FireSound sound) = 0;  // the trigger, then wake()
    virtual void setFireLevel(float level) = 0;
    virtual void setAmbienceLevel(float level) = 0;   // applies the loop volumes

    // Updates: only while an update controller exists.
    virtual bool hasUpdater() const = 0;
    virtual bool automaticUpdateChecks() const = 0;
    virtual void setAutomaticUpdateChecks(bool on) = 0;
    virtual void checkForUpdates() = 0;  // a check the user started

    // The program.
    virtual void openTour() = 0;
    // Ends the program through the controller's termination steps.
    virtual void quit() = 0;
};

// The status menu's actions. Each reads its argument, changes the model or a setting,
// writes what must survive a relaunch to the settings, and then calls its one follow-up on
// the host. A chosen item is on disk when perform() returns; slider moves are batched.
class MenuActions {
public:
    MenuActions(MenuHost& host, FireModel& fire, Defaults& defaults);

    // Runs the item's action with its argument.
    void perform(MenuAction action, const MenuArgument& argument = {});
    // A volume slider moved to `value` (0…1); a lofi slider carries its sound id.
    void slide(MenuSlider slider, const MenuArgument& argument, float value);

    void setLofi(const MenuArgument& sceneId);
    void toggleLofiEffect(const MenuArgument& effectId);
    void toggleAllLofiEffects();
    void toggleLofiSound();
    void toggleLofiSoundLayer(const MenuArgument& soundId);
    void checkForUpdates();
    void toggleAutoUpdates();
    void addLog();
    void light();
    void putOut();
    void setSpeed(const MenuArgument& speed);
    void toggleFrost();
    void toggleSnow();
    void setSnowAmount(const MenuArgument& amount);
    void toggleSound();
    void toggleRainSound();
    void toggleRoom();
    void toggleBurnToTrash();
    void setScene(const MenuArgument& roomId);
    void setRoomTime(const MenuArgument& time);
    void restoreWallpaper();
    void resetPosition();
    void openTour();
    void quit();

private:
    void act(MenuAction action, const MenuArgument& argument);

    MenuHost& host_;
    FireModel& fire_;
    Defaults& defaults_;
};
