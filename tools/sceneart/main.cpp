// sceneart: writes every lofi scene's painting, drawn from the shapes its masks and
// script use, and a contact sheet with the masks laid over the paintings.
//
//   sceneart write <scenes folder> [scene...]
//   sceneart sheet <scenes folder> <out.png>
//   sceneart tables <LofiDataTraced.cpp>   the lights and run outlines the paintings hold

#include "Paint.h"
#include "Traced.h"

#include "scenes/LofiCatalog.h"

#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    // Only the contact sheet draws text; the paintings never depend on fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == QStringLiteral("write")) {
        const QStringList only = args.mid(2);
        for (const LofiSpec& spec : LofiCatalog::all()) {
            if (!only.isEmpty() && !only.contains(spec.id))
                continue;
            const QDir dir(QDir(args[1]).filePath(spec.id));
            if (!QDir().mkpath(dir.path())) {
                std::fprintf(stderr, "sceneart: cannot make %s\n", qPrintable(dir.path()));
                return 1;
            }
            const QByteArray bytes = encodeScene(spec);
            QFile file(dir.filePath(spec.id + ".jpg"));
            if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "sceneart: cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
            std::printf("%s\n", qPrintable(spec.id));
        }
        return 0;
    }
    if (args.size() >= 3 && args[0] == QStringLiteral("sheet")) {
        if (!contactSheet(args[1]).save(args[2])) {
            std::fprintf(stderr, "sceneart: cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
        return 0;
    }
    if (args.size() >= 2 && args[0] == QStringLiteral("tables")) {
        const QByteArray bytes = tracedSource();
        QFile file(args[1]);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "sceneart: cannot write %s\n", qPrintable(args[1]));
            return 1;
        }
        for (const TracedRegion& r : tracedRegions())
            std::printf("%s: %d runs\n", qPrintable(r.name), r.area.runCount());
        return 0;
    }
    std::fprintf(stderr, "usage: sceneart write <scenes folder> [scene...]\n"
                         "       sceneart sheet <scenes folder> <out.png>\n"
                         "       sceneart tables <LofiDataTraced.cpp>\n");
    return 2;
}
