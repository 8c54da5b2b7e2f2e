#pragma once

#include <QString>

#include <optional>

// The Trash, as file managers on Linux keep it (freedesktop.org Trash specification):
// files moved there can be put back, nothing is deleted.
class Trash {
public:
    virtual ~Trash() = default;

    // Whether the disk holding the file has a Trash it can go to, found without creating
    // anything: the user's home Trash for files on the disk of the user's data folder, else
    // a Trash at the top of the file's own disk (".Trash/<uid>" under an administrator's
    // ".Trash", or ".Trash-<uid>") that exists or could be made there. A disk mounted read
    // only has none.
    virtual bool hasTrash(const QString& path) const = 0;

    // Moves a file or folder to the Trash. Nothing on success; otherwise what went wrong,
    // in words for the user, and the file stays where it was. Blocking (a rename, but
    // possibly over a network).
    virtual std::optional<QString> moveToTrash(const QString& path) = 0;
};

// The Trash through QFile::moveToTrash, which follows the specification. Qt 6.4 quietly
// trashes into the working folder when the user's data folder does not exist: the folder
// is made first, and a file that still lands outside a Trash (a relative path back) is put
// back where it was and counts as a failure.
class XdgTrash final : public Trash {
public:
    bool hasTrash(const QString& path) const override;
    std::optional<QString> moveToTrash(const QString& path) override;

    // The user's data folder ($XDG_DATA_HOME, else ~/.local/share), read at each call: its
    // "Trash" is the home Trash.
    static QString userDataHome();
};
