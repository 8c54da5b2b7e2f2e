/*
 * Lets menu actions run and be checked without a real controller. testApp() supplies the process's
 * one QApplication. FakeMenuHost answers from public fields that a test sets and the actions
 * change, and notes many of the requests in calls, in order. On the resulting item tree,
 * describe() turns one level into text for comparison, while findItem() searches through the
 * submenus too.
 */
#pragma once
// Helpers shared by the menu tests: a Qt application on the offscreen platform, a fake
// controller that records what the actions ask of it, and the menu model as text lines.

#include "platform/Defaults.h"
#include "shell/MenuActions.h"
#include "shell/StatusMenu.h"

#include <QApplication>
#include <string>
#include <vector>

// The widgets tests run on the offscreen platform, whatever display there is.
inline QApplication& testApp()
{
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
    static int argc = 1;
    static char name[] = "velmora_shell_tests";
    static char* argv[] = {name, nullptr};
    // Made at the first call and never deleted, so every caller shares it until the process ends.
    static QApplication* app = [] {
        // Has to come before the constructor, which picks the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class FakeMenuHost final : public MenuHost {
public:
    std::vector<std::string> calls;

    std::vector<LofiSceneInfo> catalogue;
    std::optional<QString> lofi;
    std::optional<QString> room = QStringLiteral("lodge");
    std::vector<QString> loadableRooms{QStringLiteral("lodge"), QStringLiteral("maple")};
    // Where "roomOn" is read from, as the controller reads it (absent or not a Bool: on).
    const Defaults* settings = nullptr;
    bool lofiSound = true, snow = true, sound = true, ambience = true;
    double snowAmount = 1.0;
    float fireLevel = 0.5f, ambienceLevel = 0.5f;
    bool updater = true, autoChecks = false;

    void note(std::string call) { calls.push_back(std::move(call)); }

    // An id in lofi that the catalogue lacks gives no scene here, yet roomEnabled() still takes
    // lofi as chosen.
    std::optional<LofiSceneInfo> lofiScene() const override
    {
        for (const LofiSceneInfo& s : catalogue)
            if (lofi == s.id)
                return s;
        return std::nullopt;
    }
    // An unknown id returns false, changes nothing and leaves no note. A known one leaves room as
    // it was.
    bool chooseLofiScene(const QString& id) override
    {
        for (const LofiSceneInfo& s : catalogue)
            if (s.id == id) {
                lofi = id;
                note("chooseLofiScene " + id.toStdString());
                return true;
            }
        return false;
    }
    void applyLofiEffects() override { note("applyLofiEffects"); }
    bool lofiSoundEnabled() const override { return lofiSound; }
    void setLofiSoundEnabled(bool on) override { lofiSound = on; }
    void refreshLofiSound() override { note("refreshLofiSound"); }
    std::optional<QString> roomName() const override { return room; }
    bool roomEnabled() const override
    {
        const bool on = settings ? settings->boolValue(QStringLiteral("roomOn")).value_or(true) : true;
        // A chosen lofi scene wins over the room, whatever the setting says.
        return !lofi && room && on;
    }
    bool chooseRoom(const QString& id) override
    {
        if (std::find(loadableRooms.begin(), loadableRooms.end(), id) == loadableRooms.end())
            return false;
        room = id;
        // Without this reset roomEnabled() would stay false after a room was chosen.
        lofi.reset();
        note("chooseRoom " + id.toStdString());
        return true;
    }
    void applyMode(bool rebuild) override { note(rebuild ? "applyMode(true)" : "applyMode(false)"); }
    void updateRoomTime(bool force) override { note(force ? "updateRoomTime(true)" : "updateRoomTime(false)"); }
    void restoreWallpapers() override { note("restoreWallpapers"); }
    void resetFireplacePosition() override { note("resetFireplacePosition"); }
    bool snowEnabled() const override { return snow; }
    void setSnowEnabled(bool on) override { snow = on; }
    void setSnowAmount(double amount) override { snowAmount = amount; }
    bool fireSoundEnabled() const override { return sound; }
    void setFireSoundEnabled(bool on) override { sound = on; }
    bool ambienceEnabled() const override { return ambience; }
    void setAmbienceEnabled(bool on) override { ambience = on; }
    void updateFireSound() override { note("updateFireSound"); }
    void playFireSound(FireSound s) override
    {
        // Anything that is neither thunk nor whoosh is noted as "fizzle".
        note(s == FireSound::thunk ? "thunk" : s == FireSound::whoosh ? "whoosh" : "fizzle");
    }
    void setFireLevel(float level) override { fireLevel = level; note("setFireLevel"); }
    void setAmbienceLevel(float level) override { ambienceLevel = level; note("setAmbienceLevel"); }
    bool hasUpdater() const override { return updater; }
    bool automaticUpdateChecks() const override { return autoChecks; }
    void setAutomaticUpdateChecks(bool on) override { autoChecks = on; note(on ? "autoChecks on" : "autoChecks off"); }
    void checkForUpdates() override { note("checkForUpdates"); }
    void openTour() override { note("openTour"); }
    void quit() override { note("quit"); }
};

// One line per item: "-" for a separator; "[x] " for a check mark; two spaces per
// indentation level; " ^k" for a key equivalent; " >" for a submenu; " (off)" when
// disabled; a slider as "<label value>".
inline std::vector<std::string> describe(const MenuItems& items)
{
    // Covers this one level; to see a submenu, call it again with that item's submenu.
    std::vector<std::string> lines;
    for (const MenuItem& item : items) {
        if (item.isSeparator()) {
            lines.push_back("-");
            continue;
        }
        std::string line;
        // A slider shows only title and value: "Volume" at 0.5 gives "<Volume 0.5>". Its check
        // mark, indentation, key and submenu are left out.
        if (item.isSlider()) {
            line = "<" + item.title.toStdString() + " " + QString::number(item.value).toStdString() + ">";
        } else {
            if (item.checked)
                line += "[x] ";
            // The indentation follows the check mark, so a checked "Lodge" at indent 1 reads "[x]"
            // and then three spaces before the title.
            line += std::string(2 * static_cast<size_t>(item.indent), ' ') + item.title.toStdString();
            // The cast keeps one byte, which is enough for ASCII keys.
            if (!item.key.isNull())
                line += std::string(" ^") + static_cast<char>(item.key.unicode());
            if (item.opensSubmenu)
                line += " >";
        }
        // Applies to sliders as well, and comes last, after any submenu mark.
        if (!item.enabled)
            line += " (off)";
        lines.push_back(line);
    }
    return lines;
}

// Searches depth first and returns the first match, or null. A match in an earlier item's submenu
// therefore wins over a later item on the same level. Sliders are skipped even when their title
// fits. The pointer leads into items and is good only while that list lives unchanged.
inline const MenuItem* findItem(const MenuItems& items, const QString& title)
{
    for (const MenuItem& item : items) {
        if (item.title == title && !item.isSlider())
            return &item;
        if (const MenuItem* inner = findItem(item.submenu, title))
            return inner;
    }
    return nullptr;
}
