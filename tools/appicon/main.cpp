// velmora-appicon: renders the application icon's fixed sizes for the icon theme.
//
//   velmora-appicon <icons-folder>   reads org.velmora.Velmora.svg there and writes
//                                    org.velmora.Velmora-<size>.png for each size
//
// Desktops that draw SVG icons use the SVG; the PNGs serve menus and software centres
// that want bitmaps. The output is deterministic.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-appicon <icons-folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer svg(folder + QStringLiteral("/org.velmora.Velmora.svg"));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: no readable org.velmora.Velmora.svg\n", argv[1]);
        return 1;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString path = folder + QStringLiteral("/org.velmora.Velmora-%1.png").arg(size);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(path)) {
            std::fprintf(stderr, "%s: not written\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
