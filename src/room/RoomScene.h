#pragma once

#include "room/RoomLayout.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// A loaded room: a folder of paintings plus its layout.json. It answers which time of
// day to show when the wanted one has no painting, which painting file to show, which
// ambience loop plays and what falls behind the window. Immutable once made, so it may
// be read from any thread; every load reads the folder afresh.
class RoomScene final {
public:
    // The times of day, always in this order.
    static const QStringList& timesOfDay();

    // A layout.json larger than this is refused unread.
    static constexpr qint64 maxLayoutBytes = 1 << 20;

    // The rooms that ship with the program, in menu order.
    static const QStringList& roomIds();
    static bool isKnownRoom(const QString& id);
    // The room to load for the value stored under "roomScene": the stored id when it is
    // one of the shipped rooms, else "lodge". A stored value is outside input; anything
    // else (a path, "..", a room of another build) starts the default room.
    static QString nameFromSetting(const std::optional<QString>& stored);

    // A name that may be joined onto a folder without leaving it: not empty, no path
    // separators, not "." or "..".
    static bool isSafeName(const QString& name);

    // Loads a room by name from the installed resources ("Rooms/<name>"), then from the
    // development assets ("rooms/<name>"). Nothing when no candidate folder holds a
    // layout.json, when the first one that does cannot be read or decoded, or when it
    // has no cold painting that can be read for any time of day; nothing is logged.
    static std::shared_ptr<const RoomScene> load(const QString& name);
    // The same over the given folders of room folders, in lookup order; `error` says why
    // a load failed (for tools and tests).
    static std::shared_ptr<const RoomScene> load(const QString& name, const QStringList& roots,
                                                 QString* error = nullptr);
    // Where load(name) looks: the installed "Rooms" folder (when installed), then the
    // development "rooms" folder.
    static QStringList defaultRoots();

    const QString& name() const { return name_; }
    // The room folder that was loaded (an absolute path).
    const QString& folder() const { return folder_; }
    const RoomLayout& layout() const { return layout_; }
    // The times of day with a cold painting, in the fixed order; never empty.
    const QStringList& times() const { return times_; }

    // The time to show for a wanted one: itself when painted, else its first painted
    // fallback, else the earliest painted time.
    QString bestTime(const QString& time) const;
    // The painting of a time of day: the lit one when asked for and present, otherwise
    // the cold one, whether or not that exists. A painting that cannot be read counts as
    // absent.
    QString url(const QString& time, bool lit) const;
    // The paintings found at load that cannot be read, each "<path>: <why>"; they count as
    // missing.
    const QStringList& damagedPaintings() const { return damaged_; }
    // The ambience loop for a time of day: the table's entry for it, else its "*" entry;
    // without a table "rain" in a rainy room. A loop name that could leave the sounds
    // folder gives none.
    std::optional<QString> ambience(const QString& time) const;
    Weather weather() const { return layout_.weatherKind(); }
    Season season() const { return layout_.roomSeason(); }
    // The log pictures named by the layout that exist in the folder, in order.
    QStringList logSpriteURLs() const;
    // A file of the room folder when it exists; nothing for a name that is not a plain
    // file name.
    std::optional<QString> existing(const QString& fileName) const;
    // The grate picture (<name>-grate.png) and the glass mask, when present.
    std::optional<QString> grateURL() const;
    std::optional<QString> glassMaskURL() const;

private:
    RoomScene() = default;

    QString name_;
    QString folder_;
    RoomLayout layout_;
    QStringList times_;
    QStringList litTimes_;   // the times with a lit painting that can be read
    QStringList damaged_;
};
