#include "platform/Trash.h"

#include "platform/Log.h"
#include "platform/SafeFile.h"
#include "platform/XdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool isWritableDir(const QString& path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && ::access(native(path).constData(), W_OK | X_OK) == 0;
}

bool isReadOnlyDisk(const QString& path)
{
    struct statvfs fs;
    return ::statvfs(native(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

// The folder itself when it exists, else the nearest folder above it that does.
QString nearestExisting(const QString& path)
{
    QString p = QDir::cleanPath(path);
    for (int depth = 0; depth < 256; ++depth) {
        struct stat st;
        if (::stat(native(p).constData(), &st) == 0)
            return p;
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            return {};
        p = up;
    }
    return {};
}

// Whether a Trash folder is, or could be made, a writable folder on the given disk, with
// its "files" and "info" folders writable where they exist already.
bool usable(const QString& trash, dev_t disk)
{
    const QString existing = nearestExisting(trash);
    struct stat st;
    if (existing.isEmpty() || ::stat(native(existing).constData(), &st) != 0 || st.st_dev != disk)
        return false;
    if (!isWritableDir(existing) || isReadOnlyDisk(existing))
        return false;
    if (existing != QDir::cleanPath(trash))
        return true;
    for (const char* sub : { "/files", "/info" }) {
        const QString folder = trash + QLatin1String(sub);
        if ((QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) && !isWritableDir(folder))
            return false;
        struct stat in;
        if (::stat(native(folder).constData(), &in) == 0 && in.st_dev != disk)
            return false;
    }
    return true;
}

// Renames without replacing anything that took the old place meanwhile.
bool renameBack(const QString& from, const QString& to)
{
    return ::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0;
}

// The info entry, written whole by us over the one Qt 6.4 made: Qt writes the original
// path as it is, so a name with "%", non-ASCII letters or a line break comes back wrong
// or not at all. Every byte of the path but letters, digits, "-._~" and "/" is
// percent-encoded; a Trash at a disk's top names it relative to that top, as file
// managers do; the deletion time is local, to the second.
void writeInfo(const QString& infoFile, const QString& original, const QString& trash)
{
    const QString absolute = QFileInfo(original).absoluteFilePath();
    QString path = absolute;
    if (QDir::cleanPath(trash) != QDir::cleanPath(XdgTrash::userDataHome() + QStringLiteral("/Trash"))) {
        const QString top = QStorageInfo(trash).rootPath();
        const QString relative = top.isEmpty() ? QString() : QDir(top).relativeFilePath(absolute);
        // Only a path inside the top may be relative.
        if (!relative.isEmpty() && QDir::isRelativePath(relative) && relative != QStringLiteral("..")
            && !relative.startsWith(QStringLiteral("../")))
            path = relative;
    }
    const QByteArray text = "[Trash Info]\nPath=" + QFile::encodeName(path).toPercentEncoding("/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1()
        + "\n";
    if (const auto why = SafeFile::write(infoFile, text))
        Log::error(QStringLiteral("Velmora: cannot write the Trash entry %1: %2").arg(infoFile, *why));
}

} // namespace

QString XdgTrash::userDataHome()
{
    return XdgFolders::dataHome().value_or(QString());
}

QString XdgTrash::trashFor(const QString& path)
{
    const QFileInfo info(path);
    // Qt moves only what exists (a link to nothing cannot go).
    if (path.isEmpty() || !info.exists())
        return {};
    const QString source = info.absoluteFilePath();
    // A move is a rename inside the disk of the folder that holds the file.
    struct stat folder;
    if (::stat(native(info.absolutePath()).constData(), &folder) != 0)
        return {};

    QString trash;
    const QStorageInfo disk(source);
    if (disk != QStorageInfo(QDir::home())) {
        const QString top = disk.rootPath();
        const QString uid = QString::number(::getuid());
        if (!top.isEmpty()) {
            // The administrator's shared Trash: a real folder with the sticky bit.
            const QString admin = QDir::cleanPath(top + QStringLiteral("/.Trash"));
            struct stat st;
            if (::lstat(native(admin).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
                const QString mine = admin + QLatin1Char('/') + uid;
                if (QFileInfo(mine).isDir() || (!QFileInfo::exists(mine) && isWritableDir(admin)))
                    trash = mine;
            }
            if (trash.isEmpty()) {
                const QString own = QDir::cleanPath(top + QStringLiteral("/.Trash-") + uid);
                if (QFileInfo(own).isDir() || (!QFileInfo::exists(own) && isWritableDir(top)))
                    trash = own;
            }
        }
    }
    if (trash.isEmpty()) {
        const QString data = userDataHome();
        if (data.isEmpty() || QDir::isRelativePath(data))
            return {};
        trash = QDir::cleanPath(data + QStringLiteral("/Trash"));
    }
    return usable(trash, folder.st_dev) ? trash : QString();
}

bool XdgTrash::hasTrash(const QString& path) const
{
    return !trashFor(path).isEmpty();
}

std::optional<QString> XdgTrash::moveToTrash(const QString& path)
{
    // Without the data folder Qt 6.4 takes the working folder for the Trash.
    const QString data = userDataHome();
    if (data.isEmpty() || QDir::isRelativePath(data) || !QDir().mkpath(data))
        return QStringLiteral("The Trash folder could not be made.");
    if (!QFileInfo::exists(path))
        return QStringLiteral("The file is no longer there.");
    const QString trash = trashFor(path);
    if (trash.isEmpty())
        return QStringLiteral("There is no Trash on its disk that it could go to.");
    QFile file(path);
    if (!file.moveToTrash())
        return file.errorString().isEmpty() ? QStringLiteral("The file could not be moved to the Trash.")
                                            : file.errorString();
    const QFileInfo landed(file.fileName());
    const QString expected = QFileInfo(trash + QStringLiteral("/files")).canonicalFilePath();
    if (!landed.isRelative() && !expected.isEmpty() && QFileInfo(landed.absolutePath()).canonicalFilePath() == expected) {
        writeInfo(trash + QStringLiteral("/info/") + landed.fileName() + QStringLiteral(".trashinfo"), path, trash);
        return std::nullopt;
    }
    // Landed somewhere else: put it back and clear the stray entry.
    const QString stray = landed.absoluteFilePath();
    if (renameBack(stray, QFileInfo(path).absoluteFilePath()))
        QFile::remove(landed.absolutePath() + QStringLiteral("/../info/") + landed.fileName() + QStringLiteral(".trashinfo"));
    else
        Log::error(QStringLiteral("Velmora: a file meant for the Trash was left at %1").arg(stray));
    return QStringLiteral("The Trash could not be found.");
}
