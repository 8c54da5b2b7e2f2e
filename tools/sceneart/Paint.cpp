#include "Paint.h"
#include "Kit.h"
#include "paintings/Paintings.h"

#include "scenes/LofiCatalog.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <map>

using namespace sceneart;

namespace {

// Each scene's painter, by the scene's id.
using Painter = void (*)(Canvas&, const LofiSpec&);

const std::map<QString, Painter>& painters()
{
    static const std::map<QString, Painter> table{
        {"street", paintStreet},
        {"rooftop", paintRooftop},
        {"train", paintTrain},
        {"apartment", paintApartment},
        {"laundromat", paintLaundromat},
        {"attic", paintAttic},
        {"camper", paintCamper},
        {"ramen", paintRamen},
        {"sakura", paintSakura},
        {"crossing", paintCrossing},
        {"snowstreet", paintSnowStreet},
        {"study", paintStudy},
        {"library", paintLibrary},
        {"aurora", paintAurora},
        {"greenhouse", paintGreenhouse},
        {"veranda", paintVeranda},
        {"lighthouse", paintLighthouse},
        {"bus", paintBus},
        {"store", paintStore},
        {"diner", paintDiner},
        {"station", paintStation},
        {"records", paintRecords},
        {"market", paintMarket},
        {"kitchen", paintKitchen},
    };
    return table;
}

// The last touch on the art grid: the corners fall off in dithered steps and the shadows
// lean towards one cool colour, which ties the scene's colours together.
void finishPixel(QImage& image, const std::vector<QRect>& plain)
{
    for (int y = 0; y < artH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < artW; ++x) {
            // Inside a plain area the vignette is taken at the area's left edge, where it meets
            // the dithered rest, and left undithered.
            const auto area = std::find_if(plain.begin(), plain.end(), [&](const QRect& r) { return r.contains(x, y); });
            const double vx = area == plain.end() ? x : area->left();
            const double dx = (vx + 0.5 - artW / 2.0) / (artW / 2.0), dy = (y + 0.5 - artH / 2.0) / (artH / 2.0);
            const double d = std::max(0.0, (dx * dx + dy * dy - 0.8) / 1.2);
            const int dither = area == plain.end() ? Canvas::bayer(x, y) : 8;
            const int step = std::min(3, int(d * 3 * 16 + dither) / 16);
            const QColor in = QColor::fromRgb(row[x]);
            const double lum = (0.3 * in.red() + 0.59 * in.green() + 0.11 * in.blue()) / 255;
            QColor out = mix(in, c(30, 24, 60), 0.12 * std::max(0.0, 0.5 - lum));
            if (step > 0)
                out = mix(out, c(12, 10, 24), 0.08 * step);
            row[x] = out.rgb();
        }
    }
}

// The last touch on a painting: a soft vignette and a faint grain of canvas.
void finishPainted(QImage& image, std::uint32_t seed)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(paintW / 2.0, paintH / 2.0), paintW * 0.62);
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(0.6, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(8, 6, 20, 110));
    p.fillRect(image.rect(), g);
    p.end();
    // Grain at a quarter of the size, smoothed up, so it reads as texture and not noise.
    Seeded rnd(seed ^ 0x9e3779b9u);
    QImage grain(paintW / 4, paintH / 4, QImage::Format_ARGB32);
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x) {
            const int v = int(rnd.unit() * 255);
            grain.setPixel(x, y, qRgba(v, v, v, 255));
        }
    grain = grain.scaled(paintW, paintH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < paintH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* gr = reinterpret_cast<const QRgb*>(grain.constScanLine(y));
        for (int x = 0; x < paintW; ++x) {
            const int n = (qRed(gr[x]) - 128) / 32;
            row[x] = qRgb(std::clamp(qRed(row[x]) + n, 0, 255), std::clamp(qGreen(row[x]) + n, 0, 255),
                          std::clamp(qBlue(row[x]) + n, 0, 255));
        }
    }
}

} // namespace

QImage paintScene(const LofiSpec& spec)
{
    std::uint32_t seed = 2166136261u;
    for (QChar ch : spec.id)
        seed = (seed ^ ch.unicode()) * 16777619u;
    Canvas k(spec.pixel, seed);
    const auto it = painters().find(spec.id);
    if (it != painters().end())
        it->second(k, spec);
    k.p.end();
    if (!spec.pixel) {
        finishPainted(k.image, seed);
        return k.image;
    }
    finishPixel(k.image, k.plain);
    return k.image.scaled(artW * artScale, artH * artScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QByteArray encodeScene(const LofiSpec& spec)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(85);
    if (!writer.write(paintScene(spec)))
        return {};
    return bytes;
}

QImage contactSheet(const QString& scenesFolder)
{
    const int cw = 480, ch = 270, cols = 4, pad = 8, label = 22;
    QImage sheet(cols * (cw + pad) + pad, 6 * (ch + pad + label) + pad, QImage::Format_RGB32);
    sheet.fill(QColor(30, 30, 34));
    QPainter p(&sheet);
    const QColor tints[] = {QColor(255, 40, 40, 110), QColor(40, 255, 40, 110), QColor(60, 120, 255, 110)};
    int i = 0;
    for (const LofiSpec& spec : LofiCatalog::all()) {
        const int x = pad + (i % cols) * (cw + pad), y = pad + (i / cols) * (ch + pad + label);
        QImage picture(QDir(scenesFolder).filePath(spec.id + "/" + spec.id + ".jpg"));
        if (!picture.isNull())
            p.drawImage(QRect(x, y + label, cw, ch), picture);
        for (std::size_t m = 0; m < spec.masks.size() && m < 3; ++m) {
            QImage mask(cw, ch, QImage::Format_Grayscale8);
            mask.fill(0);
            {
                QPainter mp(&mask);
                spec.masks[m].fill(mp, cw, ch, true);
            }
            QImage tint(cw, ch, QImage::Format_ARGB32);
            tint.fill(tints[m]);
            for (int yy = 0; yy < ch; ++yy)
                for (int xx = 0; xx < cw; ++xx)
                    if (mask.constScanLine(yy)[xx] < 128)
                        tint.setPixel(xx, yy, 0);
            // Only the outline band and a light wash, so the painting stays readable.
            p.drawImage(x, y + label, tint);
        }
        p.setPen(Qt::white);
        p.drawText(QRect(x, y, cw, label), Qt::AlignVCenter, QString("%1. %2  (%3)").arg(i + 1).arg(spec.title, spec.id));
        ++i;
    }
    return sheet;
}
