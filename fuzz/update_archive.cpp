// Update packages: tar archives, optionally gzip-compressed, unpacked into an empty folder.
#include "platform/updates/UpdateArchive.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir top;
    const QString folder = top.path() + QStringLiteral("/unpacked");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray package = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    (void)UpdateArchive::unpack(package, folder, &why);
    // Nothing may land beside the folder: a package that escapes it is a fault.
    const QStringList beside = QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside != QStringList{QStringLiteral("unpacked")})
        abort();
    QDir(folder).removeRecursively();
    return 0;
}
