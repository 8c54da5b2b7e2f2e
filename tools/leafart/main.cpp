// leafart: draws the two sprite atlases of falling leaves and petals, and a contact sheet to
// check them.
//
//   leafart write <assets/leaves folder>     writes "leaves.png" and "petals.png"
//   leafart sheet <assets/leaves folder> <out.png>

#include "Kit.h"
#include "Leaves.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

using namespace leafart;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: leafart write <leaves folder>\n       leafart sheet <leaves folder> <out.png>\n");
    return 2;
}

QImage makeAtlas(bool petals)
{
    QImage cells[16];
    for (int i = 0; i < 16; ++i)
        cells[i] = petals ? petalCell(i, cellSize, cellMargin, samples) : leafCell(i, cellSize, cellMargin, samples);
    return atlas(cells);
}

bool save(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "png");
    // Fixed settings, so the same picture gives the same bytes.
    writer.setCompression(100);   // Qt's scale: 100 packs tightest
    if (!writer.write(image)) {
        std::fprintf(stderr, "leafart: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// Each atlas over a checkerboard, a night blue and a pale window grey, twice its size, with
// the cell numbers; below, every cell at the sizes the overlay draws them.
QImage sheet(const QImage& leaves, const QImage& petals)
{
    const int a = leaves.width() * 2;
    const int gap = 16;
    QImage out(3 * a + 4 * gap, 2 * a + 3 * gap + 120, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(40, 40, 44));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor grounds[] = {QColor(0, 0, 0, 0), QColor(18, 26, 48), QColor(226, 228, 232)};
    for (int row = 0; row < 2; ++row) {
        const QImage& picture = row == 0 ? leaves : petals;
        for (int col = 0; col < 3; ++col) {
            const QRect box(gap + col * (a + gap), gap + row * (a + gap), a, a);
            if (col == 0) {
                for (int y = 0; y < a; y += 16)
                    for (int x = 0; x < a; x += 16)
                        p.fillRect(box.x() + x, box.y() + y, 16, 16, ((x + y) / 16) % 2 ? QColor(200, 200, 200) : QColor(150, 150, 150));
            } else {
                p.fillRect(box, grounds[col]);
            }
            p.drawImage(box, picture);
            p.setPen(QColor(255, 255, 255, 160));
            for (int c = 0; c < 16; ++c)
                p.drawText(box.x() + (c % 4) * a / 4 + 4, box.y() + (c / 4) * a / 4 + 14, QString::number(c));
        }
    }
    // The sizes they fall at: leaves 17 ... 28 points, petals 10 ... 16, on a 2x screen.
    int x = gap;
    const int y = 2 * a + 3 * gap;
    p.fillRect(0, y - 4, out.width(), 124, QColor(60, 70, 90));
    const int cell = leaves.width() / 4;
    for (int c = 0; c < 16; ++c) {
        const QImage leaf = leaves.copy((c % 4) * cell, (c / 4) * cell, cell, cell).scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(x, y, leaf);
        const QImage petal = petals.copy((c % 4) * cell, (c / 4) * cell, cell, cell).scaled(28, 28, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(x + 10, y + 56, petal);
        const QImage small = leaves.copy((c % 4) * cell, (c / 4) * cell, cell, cell).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(x + 12, y + 88, small);
        x += 56;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QDir folder(args[1]);
    if (args[0] == QStringLiteral("write")) {
        if (!QDir().mkpath(folder.path()))
            return 1;
        return save(makeAtlas(false), folder.filePath(QStringLiteral("leaves.png")))
                && save(makeAtlas(true), folder.filePath(QStringLiteral("petals.png")))
            ? 0
            : 1;
    }
    if (args[0] == QStringLiteral("sheet") && args.size() >= 3) {
        const QImage leaves(folder.filePath(QStringLiteral("leaves.png")));
        const QImage petals(folder.filePath(QStringLiteral("petals.png")));
        if (leaves.isNull() || petals.isNull()) {
            std::fprintf(stderr, "leafart: no atlases in %s\n", qPrintable(folder.path()));
            return 1;
        }
        return save(sheet(leaves, petals), args[2]) ? 0 : 1;
    }
    return usage();
}
