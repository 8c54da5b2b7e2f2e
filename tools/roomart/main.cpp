// roomart: writes the eight rooms (paintings, grate, glass mask, log pictures and
// layout.json, all from the same coordinates) and draws contact sheets to check them.
//
//   roomart write <rooms folder> [room...]
//   roomart sheet <rooms folder> <out.png> [room...]
//   roomart preview <rooms folder> <room> <time> <out.png>

#include "Room.h"
#include "Sheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: roomart write <rooms folder> [room...]\n"
                 "       roomart sheet <rooms folder> <out.png> [room...]\n"
                 "       roomart preview <rooms folder> <room> <time> <out.png>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Only the contact sheet draws text; the paintings never depend on fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    const QString folder = args[1];

    if (command == QStringLiteral("write")) {
        const QStringList only = args.mid(2);
        for (const RoomArt& room : allRooms()) {
            if (!only.isEmpty() && !only.contains(room.def.name))
                continue;
            std::printf("%s\n", qPrintable(room.def.name));
            std::fflush(stdout);
            QString error;
            if (!writeRoom(room, QDir(folder).filePath(room.def.name), &error)) {
                std::fprintf(stderr, "roomart: %s\n", qPrintable(error));
                return 1;
            }
        }
        return 0;
    }
    if (command == QStringLiteral("sheet") && args.size() >= 3) {
        QString error;
        if (!writeContactSheet(folder, args[2], args.mid(3), &error)) {
            std::fprintf(stderr, "roomart: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (command == QStringLiteral("preview") && args.size() >= 5) {
        QString error;
        if (!writePreview(folder, args[2], args[3], args[4], &error)) {
            std::fprintf(stderr, "roomart: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    return usage();
}
