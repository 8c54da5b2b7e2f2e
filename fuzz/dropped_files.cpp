// Files dropped on the fire: the drag's "text/uri-list" as the drop hands it over, its
// local files and the filter that decides which may burn (nothing is burnt here). A
// small tree of files, a link, a link to nothing and a Trash folder gives the filter
// real paths to meet; the seeds name them.
#include "room/Burning.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

const QString tree = QStringLiteral("/tmp/velmora-fuzz-drop");

void makeTree()
{
    QDir(tree).removeRecursively();
    QDir().mkpath(tree + QStringLiteral("/folder/inner"));
    QDir().mkpath(tree + QStringLiteral("/.Trash-1000/files"));
    QDir().mkpath(tree + QStringLiteral("/own"));
    for (const char* name : {"/a.txt", "/folder/b.png", "/.Trash-1000/files/c", "/own/velmora"}) {
        QFile file(tree + QLatin1String(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    QFile::link(tree + QStringLiteral("/a.txt"), tree + QStringLiteral("/link"));
    QFile::link(tree + QStringLiteral("/gone"), tree + QStringLiteral("/dangling"));
    QFile::link(tree + QStringLiteral("/own"), tree + QStringLiteral("/folder/to-own"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    makeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"),
                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QStringList files;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    static const QStringList protectedPaths = {tree + QStringLiteral("/own"), QDir::homePath(), QStringLiteral("/")};
    const Burning::Filtered filtered = Burning::filter(files, protectedPaths);
    if (filtered.refused)
        (void)Burning::refusalAlert(filtered);
    for (const QString& kept : filtered.files)
        if (!files.isEmpty() && kept.isEmpty())
            abort();
    return 0;
}
