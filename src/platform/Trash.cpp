#include "platform/Trash.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool statOf(const QString& path, struct stat* st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

bool isWritableDir(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    return ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(p.constData(), W_OK | X_OK) == 0;
}

// The folder exists and can be written, or the nearest folder above it that exists can be
// written, so that it could be made.
bool canHaveDir(const QString& path)
{
    QString p = QDir::cleanPath(path);
    for (int depth = 0; depth < 64; ++depth) {
        const QFileInfo info(p);
        if (info.exists() || info.isSymLink())
            return info.isDir() && isWritableDir(info.canonicalFilePath());
        const QString up = info.absolutePath();
        if (up == p)
            return false;
        p = up;
    }
    return false;
}

} // namespace

QString XdgTrash::userDataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool XdgTrash::hasTrash(const QString& path) const
{
    const QFileInfo info(path);
    // The file moves by a rename inside the disk of the folder that holds it.
    const QString folder = info.absolutePath();
    struct stat there;
    if (!statOf(folder, &there))
        return false;
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return false;
    struct stat home;
    if (statOf(QDir::homePath(), &home) && home.st_dev == there.st_dev) {
        const QString data = userDataHome();
        return !data.isEmpty() && canHaveDir(data + QStringLiteral("/Trash"));
    }
    // A disk of its own: a Trash at its top.
    const QString top = QStorageInfo(folder).rootPath();
    if (top.isEmpty())
        return false;
    const QString uid = QString::number(::getuid());
    const QString admin = top + QStringLiteral("/.Trash");
    struct stat st;
    if (::lstat(QFile::encodeName(admin).constData(), &st) == 0 && S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)
        && (st.st_mode & S_ISVTX)) {
        const QString mine = admin + QLatin1Char('/') + uid;
        if (isWritableDir(mine) || (!QFileInfo::exists(mine) && isWritableDir(admin)))
            return true;
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (QFileInfo::exists(own) || QFileInfo(own).isSymLink())
        return isWritableDir(own);
    return isWritableDir(top);
}

std::optional<QString> XdgTrash::moveToTrash(const QString& path)
{
    // Without the data folder Qt 6.4 takes the working folder for the Trash.
    const QString data = userDataHome();
    if (data.isEmpty() || !QDir().mkpath(data))
        return QStringLiteral("The Trash folder could not be made.");
    QFile file(path);
    if (!file.moveToTrash())
        return file.errorString().isEmpty() ? QStringLiteral("The file could not be moved to the Trash.") : file.errorString();
    const QString inTrash = file.fileName();
    if (QFileInfo(inTrash).isRelative()) {
        // Landed outside any Trash: put it back and clear the stray entry.
        const QString stray = QFileInfo(inTrash).absoluteFilePath();
        if (std::rename(QFile::encodeName(stray).constData(), QFile::encodeName(path).constData()) != 0)
            Log::error(QStringLiteral("Velmora: a file meant for the Trash was left at %1").arg(stray));
        const QFileInfo strayInfo(stray);
        QFile::remove(strayInfo.absolutePath() + QStringLiteral("/../info/") + strayInfo.fileName()
                      + QStringLiteral(".trashinfo"));
        return QStringLiteral("The Trash could not be found.");
    }
    return std::nullopt;
}
