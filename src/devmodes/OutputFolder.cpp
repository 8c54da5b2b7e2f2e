#include "devmodes/OutputFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace OutputFolder {

QString prepare(const QString& folder, const QString& option)
{
    const QString head = QStringLiteral("velmora: %1 cannot write into %2: ").arg(option, QDir::toNativeSeparators(folder));
    // The nearest part of the path that exists: a file there is in the way.
    for (QFileInfo part(folder); !part.isRoot(); part = QFileInfo(part.absolutePath())) {
        if (!part.exists() && !part.isSymLink())
            continue;
        if (!part.isDir())
            return head + (part.absoluteFilePath() == QFileInfo(folder).absoluteFilePath()
                               ? QStringLiteral("a file is in the way")
                               : QStringLiteral("the file %1 is in the way").arg(part.absoluteFilePath()));
        break;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error)
        return head + QString::fromStdString(error.message());
    // Permissions alone do not tell (a read-only mount, an access list): a real file does.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".velmora-write-XXXXXX")));
    if (!probe.open())
        return head + probe.errorString();
    return {};
}

} // namespace OutputFolder
