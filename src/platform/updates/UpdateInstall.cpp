#include "platform/updates/UpdateInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace UpdateInstall {

namespace {

QString binPath(const QString& root) { return root + QStringLiteral("/bin/velmora"); }
QString dataPath(const QString& root) { return root + QStringLiteral("/share/velmora"); }

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

QString makeStagingFolder(const QString& prefix, QString* why)
{
    QTemporaryDir dir(prefix + QStringLiteral("/share/.velmora-update-XXXXXX"));
    if (!dir.isValid()) {
        fail(why, QStringLiteral("Could not make a folder for the update: %1").arg(dir.errorString()));
        return {};
    }
    dir.setAutoRemove(false);
    return dir.path();
}

bool exchange(const QString& a, const QString& b, QString* why)
{
    const QByteArray pa = QFile::encodeName(a), pb = QFile::encodeName(b);
    if (::renameat2(AT_FDCWD, pa.constData(), AT_FDCWD, pb.constData(), RENAME_EXCHANGE) == 0)
        return true;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return fail(why, QStringLiteral("Could not replace %1: %2").arg(b, QString::fromLocal8Bit(std::strerror(error))));

    // A file system without atomic exchange: move b aside, then a into its place, and the
    // old b to where a was.
    const QByteArray aside = pb + ".velmora-old";
    if (::rename(pb.constData(), aside.constData()) != 0)
        return fail(why, QStringLiteral("Could not replace %1: %2").arg(b, QString::fromLocal8Bit(std::strerror(errno))));
    if (::rename(pa.constData(), pb.constData()) != 0) {
        const int e = errno;
        ::rename(aside.constData(), pb.constData());
        return fail(why, QStringLiteral("Could not replace %1: %2").arg(b, QString::fromLocal8Bit(std::strerror(e))));
    }
    if (::rename(aside.constData(), pa.constData()) != 0)
        return fail(why, QStringLiteral("Could not keep the old %1: %2").arg(b, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

bool install(const QString& staging, const QString& prefix, QString* why, const Swap& swap)
{
    const QFileInfo newBin(binPath(staging)), newData(dataPath(staging));
    const QFileInfo oldBin(binPath(prefix)), oldData(dataPath(prefix));
    if (!newBin.isFile() || !newData.isDir())
        return fail(why, QStringLiteral("The unpacked update is incomplete."));
    if (!oldBin.isFile() || oldBin.isSymLink() || !oldData.isDir() || oldData.isSymLink())
        return fail(why, QStringLiteral("The installed program was not found in %1.").arg(prefix));

    // The data first, then the program; the program's swap failing puts the data back.
    if (!swap(dataPath(staging), dataPath(prefix), why))
        return false;
    if (!swap(binPath(staging), binPath(prefix), why)) {
        QString back;
        if (!swap(dataPath(staging), dataPath(prefix), &back) && why)
            *why += QStringLiteral(" (and the old data folder could not be put back: %1)").arg(back);
        return false;
    }
    QDir(staging).removeRecursively();
    return true;
}

bool replaceable(const QString& prefix)
{
    const QByteArray bin = QFile::encodeName(prefix + QStringLiteral("/bin"));
    const QByteArray share = QFile::encodeName(prefix + QStringLiteral("/share"));
    const QByteArray data = QFile::encodeName(dataPath(prefix));
    return ::access(bin.constData(), W_OK) == 0 && ::access(share.constData(), W_OK) == 0 && ::access(data.constData(), W_OK) == 0;
}

} // namespace UpdateInstall
