// What the status menu shows and the actions it calls on the controller.

#include "shell/AppDelegate.h"
#include "shell/AppDelegateKeys.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "lofiaudio/LofiAudio.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/StatusItem.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/SelectionWatch.h"
#include "room/RoomScene.h"
#include "room/WallpaperManager.h"
#include "shell/LofiScenes.h"
#include "shell/MainMenu.h"
#include "shell/StatusMenuView.h"
#include "shell/TickRules.h"
#include "shell/OverlayPanel.h"
#include "shell/RoomPanel.h"
#include "shell/TolvekPanel.h"
#include "shell/Updates.h"
#include "welcome/WelcomeModel.h"
#include "welcome/WelcomeWindowController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <cmath>

// ---------------------------------------------------------------- the status menu

MenuState AppDelegate::menuState()
{
    MenuState s;
    if (lofiSpec_)
        s.lofi = MenuLofiScene::read(*lofiSpec_, defaults_);
    s.lofiSoundEnabled = lofiAudio_->enabled();
    for (const LofiSceneInfo& scene : lofiCatalogue_->all())
        s.lofiCatalog.push_back({scene.id, scene.title, scene.style});

    s.fire = MenuState::Fire::of(model_);
    s.fireSoundEnabled = audio_->enabled();
    s.fireLevel = audio_->fireLevel();
    s.ambienceEnabled = audio_->ambienceEnabled();
    s.ambienceLevel = audio_->ambienceLevel();

    s.roomEnabled = roomEnabled();
    if (roomScene_) {
        s.roomName = roomScene_->name();
        s.roomSeason = roomScene_->season();
        s.roomHasAmbience = roomScene_->ambience(timeOfDay()).has_value() || roomScene_->layout().ambience.has_value();
        for (const QString& time : roomScene_->times())
            s.roomTimes.push_back(time);
    }
    s.roomTime = defaults_.stringValue(roomTimeKey);
    // The rooms are read afresh at each opening; one that does not load is left out.
    for (const auto& [id, title] : sceneNames)
        if (const auto scene = loadRoom_(QString::fromUtf8(id), nullptr))
            s.rooms.push_back({scene->name(), QString::fromUtf8(title), scene->season()});

    s.snowEnabled = snowEnabled_;
    s.snowAmount = snowAmount_;
    s.wallpaperOn = defaults_.boolValue(QStringLiteral("wallpaperOn")).value_or(false);
    s.burnToTrash = defaults_.boolValue(QStringLiteral("burnToTrash"));

    const Updates& updates = Updates::shared();
    s.waitingUpdate = updates.waiting;
    s.hasUpdater = hasUpdater();
    s.canCheckForUpdates = updates.canCheckForUpdates();
    s.checksAutomatically = updates.automaticallyChecks();
    return s;
}

bool AppDelegate::hasUpdater() const { return Updates::shared().controller() != nullptr; }
bool AppDelegate::automaticUpdateChecks() const { return Updates::shared().automaticallyChecks(); }
void AppDelegate::setAutomaticUpdateChecks(bool on) { Updates::shared().setAutomaticallyChecks(on); }
void AppDelegate::checkForUpdates() { Updates::shared().checkNow(); }

bool AppDelegate::chooseLofiScene(const QString& id)
{
    auto scene = lofiCatalogue_->named(id);
    if (!scene)
        return false;
    lofiSpec_ = std::move(scene);
    return true;
}

void AppDelegate::applyLofiEffects()
{
    if (lofiWindow_)
        lofiWindow_->applyEffects();
}

bool AppDelegate::lofiSoundEnabled() const { return lofiAudio_->enabled(); }
void AppDelegate::setLofiSoundEnabled(bool enabled) { lofiAudio_->setEnabled(enabled); }
void AppDelegate::refreshLofiSound() { lofiAudio_->refresh(); }

std::shared_ptr<const RoomScene> AppDelegate::loadRoomToShow(const QString& name)
{
    QString error;
    auto scene = loadRoom_(name, &error);
    if (!scene) {
        log_(QStringLiteral("Velmora: the room %1 cannot be shown (%2)")
                 .arg(name, error.isEmpty() ? QStringLiteral("it does not load") : error));
        return nullptr;
    }
    // Left out as if missing: the room shows at the other times of day.
    for (const QString& damaged : scene->damagedPaintings())
        log_(QStringLiteral("Velmora: a painting of the room %1 cannot be read and is left out: %2").arg(name, damaged));
    return scene;
}

std::optional<QString> AppDelegate::roomName() const
{
    return roomScene_ ? std::optional(roomScene_->name()) : std::nullopt;
}

bool AppDelegate::chooseRoom(const QString& id)
{
    if (!RoomScene::isSafeName(id))
        return false;
    auto scene = loadRoomToShow(id);
    if (!scene)
        return false;
    roomScene_ = std::move(scene);
    lofiSpec_.reset();
    return true;
}

void AppDelegate::restoreWallpapers() { wallpaper_->restoreOriginals(); }

void AppDelegate::resetFireplacePosition()
{
    if (tolvek_)
        tolvek_->placeDefault();
}

bool AppDelegate::fireSoundEnabled() const { return audio_->enabled(); }
void AppDelegate::setFireSoundEnabled(bool enabled) { audio_->setEnabled(enabled); }
bool AppDelegate::ambienceEnabled() const { return audio_->ambienceEnabled(); }
void AppDelegate::setAmbienceEnabled(bool enabled) { audio_->setAmbienceEnabled(enabled); }
void AppDelegate::updateFireSound() { audio_->update(); }

void AppDelegate::playFireSound(FireSound sound)
{
    switch (sound) {
    case FireSound::thunk: audio_->thunk(); break;
    case FireSound::whoosh: audio_->whoosh(); break;
    case FireSound::fizzle: audio_->fizzle(); break;
    }
}

void AppDelegate::setFireLevel(float level) { audio_->setFireLevel(level); }
void AppDelegate::setAmbienceLevel(float level) { audio_->setAmbienceLevel(level); }
