#pragma once

#include <QString>

#include <optional>

// The Trash, as file managers on Linux keep it (the freedesktop.org Trash):
// files moved there can be put back, nothing is deleted.
class Trash {
public:
    virtual ~Trash() = default;

    // Whether the file can go to a Trash on its own disk, found without creating anything.
    // A file that has none stays where it is: nothing is ever deleted for good.
    virtual bool hasTrash(const QString& path) const = 0;

    // Moves a file or folder to the Trash. Nothing on success; otherwise what went wrong,
    // in words for the user, and the file stays where it was. Blocking (a rename, but
    // possibly over a network); any thread.
    virtual std::optional<QString> moveToTrash(const QString& path) = 0;
};

// The Trash through QFile::moveToTrash, which keeps the freedesktop.org rules (unique names,
// never overwriting, an info entry with the percent-encoded path and the local deletion
// time). The Trash it picks: for a file on the disk of the home folder, the home Trash
// "$XDG_DATA_HOME/Trash"; on another disk, "<top>/.Trash/<uid>" when the administrator's
// "<top>/.Trash" is a real folder with the sticky bit, else "<top>/.Trash-<uid>", else
// the home Trash. A file has a Trash only when that folder is (or could be made) on the
// file's own disk and can be written, since a move is a rename.
//
// Faults of Qt 6.4 kept away: without the user's data folder it quietly trashes into the
// working folder (the folder is made first, and a file that still lands anywhere but the
// expected Trash is put back and counts as a failure); with an info folder it cannot write
// it loops for ever (the folders are checked first); it writes the original path as it is,
// line breaks included (the info entry is written again whole, the path percent-encoded).
class XdgTrash final : public Trash {
public:
    bool hasTrash(const QString& path) const override;
    std::optional<QString> moveToTrash(const QString& path) override;

    // The user's data folder ($XDG_DATA_HOME, else ~/.local/share), read at each call: its
    // "Trash" is the home Trash.
    static QString userDataHome();
    // The Trash folder a file goes to, as Qt picks it, without creating anything; empty
    // when the file has none (another disk, read only, not writable).
    static QString trashFor(const QString& path);
};
