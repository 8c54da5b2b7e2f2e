#include "platform/Trash.h"

#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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

// Qt 6.4 writes the original path as it is; file managers read it percent-encoded (a name
// with "%" or non-ASCII letters would come back wrong). The entry is written again with the
// path encoded, relative to the disk's top where Qt made it relative (a Trash at a disk's
// top), the rest of the entry kept.
void encodeInfoPath(const QString& infoFile, const QString& original, const QString& trash)
{
    QFile in(infoFile);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    const QString absolute = QFileInfo(original).absoluteFilePath();
    QByteArray out;
    bool changed = false;
    for (const QByteArray& line : lines) {
        if (line.startsWith("Path=")) {
            const bool relative = !line.startsWith("Path=/");
            const QString top = QStorageInfo(trash).rootPath();
            const QString value = relative && !top.isEmpty() ? QDir(top).relativeFilePath(absolute) : absolute;
            const QByteArray encoded = "Path=" + QFile::encodeName(value).toPercentEncoding("/");
            changed = changed || encoded != line;
            out += encoded;
        } else {
            out += line;
        }
        out += '\n';
    }
    if (!changed)
        return;
    out.chop(1);   // the split gave an empty last piece after the final newline
    if (const auto why = SafeFile::write(infoFile, out))
        Log::error(QStringLiteral("Velmora: cannot write the Trash entry %1: %2").arg(infoFile, *why));
}

} // namespace

QString XdgTrash::userDataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
        encodeInfoPath(trash + QStringLiteral("/info/") + landed.fileName() + QStringLiteral(".trashinfo"), path, trash);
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
