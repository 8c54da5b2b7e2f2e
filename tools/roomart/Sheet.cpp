/*
 * Renders loaded rooms back into pictures, so a layout can be checked by eye against the paintings
 * it belongs to. Layout rectangles are fractions, and the helpers map them into a target cell, so
 * the same drawing code serves a small sheet cell and a full-size preview. The order of calls
 * matters: the painting goes down first, then the logs, then the grate that must cover them, and
 * on the sheet the outlines last. The sheet reports a room that fails to load in its own row and
 * carries on, while the preview gives up with the error.
 */
#include "Sheet.h"

#include "room/RoomScene.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Fields are x, y, width and height as fractions of the cell. In a 640 x 360 cell at (8, 34),
// {0.25, 0.5, 0.5, 0.25} becomes a 320 x 90 rectangle at (168, 214).
QRectF toRect(const LayoutRect& f, const QRectF& cell)
{
    return QRectF(cell.x() + f[0] * cell.width(), cell.y() + f[1] * cell.height(), f[2] * cell.width(), f[3] * cell.height());
}

// The painted logs of a pile of `count`, in drawing order, as the room view places them.
void drawLogs(QPainter& p, const RoomScene& scene, const QRectF& cell, int count, double shade)
{
    const RoomLayout& layout = scene.layout();
    if (!layout.logLayers)
        return;
    // Pictures that fail to load are dropped, so later indices count only the loaded ones;
    // logPicture is given that reduced count. With none left there is nothing to index, hence the
    // early return.
    std::vector<QImage> pictures;
    for (const QString& url : scene.logSpriteURLs()) {
        QImage image(url);
        if (!image.isNull())
            pictures.push_back(image);
    }
    if (pictures.empty())
        return;
    const QRectF box = toRect(layout.firebox, cell);
    // The pile is the first `count` logs in layout order, chosen before sorting; sorting first
    // would pick different logs. The stable sort then draws low depths first and keeps layout
    // order between equal depths.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < layout.logLayers->size() && int(i) < count; ++i)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return (*layout.logLayers)[a].depth < (*layout.logLayers)[b].depth; });
    for (std::size_t i : order) {
        const LogLayerSpec& log = (*layout.logLayers)[i];
        const QImage& picture = pictures[std::size_t(RoomLayout::logPicture(log.tex, int(pictures.size())))];
        p.save();
        p.translate(box.x() + log.center[0] * box.width(), box.y() + log.center[1] * box.height());
        p.rotate(log.angle);
        const QSizeF size(log.size[0] * box.width(), log.size[1] * box.height());
        QImage tinted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // Multiplying by an opaque colour also fills the transparent pixels around the log, so
            // DestinationIn afterwards cuts the result back to the picture's own alpha. Without it
            // each log would sit in a solid rectangle.
            QPainter t(&tinted);
            t.setCompositionMode(QPainter::CompositionMode_Multiply);
            // Green and blue are cut more than red, which warms the tint. A shade of 0.55 on a log
            // of shade 1 gives k = 140 and the colour (140, 112, 84).
            const int k = int(std::lround(std::clamp(shade * log.shade, 0.0, 1.0) * 255));
            t.fillRect(tinted.rect(), QColor(k, int(k * 0.8), int(k * 0.6)));
            t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            t.drawImage(0, 0, picture);
        }
        // The rectangle is centred on the translated origin, so the rotation above turns the log
        // about its own centre.
        p.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), tinted);
        p.restore();
    }
}

// Covers the logs with the painting's own grate pixels, using the grate picture only as a mask.
// The painting passed in must therefore be the one without logs drawn on it. A room with no grate,
// or one whose picture does not load, is left as it is.
void drawGrate(QPainter& p, const RoomScene& scene, const QImage& painting, const QRectF& cell)
{
    const auto url = scene.grateURL();
    if (!url)
        return;
    const QImage grate(*url);
    if (grate.isNull())
        return;
    const QRectF box = toRect(scene.layout().firebox, cell);
    // The view shows the painting itself where the grate picture is opaque.
    const QRectF src(scene.layout().firebox[0] * painting.width(), scene.layout().firebox[1] * painting.height(),
                     scene.layout().firebox[2] * painting.width(), scene.layout().firebox[3] * painting.height());
    // The firebox is cut out in whole painting pixels and scaled to exactly the grate's size, so
    // that the mask lines up pixel for pixel when drawn at 0, 0.
    QImage piece = painting.copy(src.toAlignedRect()).scaled(grate.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter t(&piece);
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        t.drawImage(0, 0, grate);
    }
    p.drawImage(box, piece);
}

// Outlines the layout's geometry, one colour for each kind of thing. pointScale turns view points
// into cell pixels and affects only the matchbox, whose size is fixed in points; the rest scales
// with the cell.
void drawOverlay(QPainter& p, const RoomScene& scene, const QRectF& cell, double pointScale)
{
    const RoomLayout& layout = scene.layout();
    p.setBrush(Qt::NoBrush);
    const QRectF box = toRect(layout.firebox, cell);
    p.setPen(QPen(QColor(255, 140, 0), 1.5));
    p.drawRect(box);
    if (auto arch = layout.archSpec()) {
        QPainterPath curve;
        for (int i = 0; i <= 40; ++i) {
            const double q = i / 40.0;
            // The first arch value is how far the curve drops at the sides, as a fraction of the
            // firebox height, and the second is its exponent. It touches the top in the middle,
            // where 2q - 1 is 0. With 0.2 and 2, q = 0.25 lies 0.05 of the height below the top.
            const QPointF pt(box.left() + q * box.width(), box.top() + (*arch)[0] * box.height() * std::pow(std::abs(2 * q - 1), (*arch)[1]));
            i ? curve.lineTo(pt) : curve.moveTo(pt);
        }
        p.drawPath(curve);
    }
    if (layout.flameCeiling() > 0) {
        p.setPen(QPen(QColor(255, 60, 60), 1.5, Qt::DashLine));
        const double y = box.top() + layout.flameCeiling() * box.height();
        p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
    p.setPen(QPen(QColor(255, 230, 0), 1));
    // One tick for each pile size, at the height its logs reach. The tick's length grows with the
    // count, 8, 16 and 24 pixels, so they can be told apart.
    for (int n = 1; n <= 3; ++n) {
        const double y = box.top() + layout.logTopFraction(n) * box.height();
        p.drawLine(QPointF(box.right() - 8 * n, y), QPointF(box.right(), y));
    }
    p.setPen(QPen(QColor(60, 255, 90), 1.5));
    p.drawRect(toRect(layout.basket, cell));
    p.setPen(QPen(QColor(90, 170, 255), 1.2));
    for (const LayoutRect& pane : layout.usedPanes())
        p.drawRect(toRect(pane, cell));
    if (auto mask = layout.usableGlassMask()) {
        p.setPen(QPen(QColor(255, 0, 255), 1, Qt::DashLine));
        p.drawRect(toRect(mask->rect, cell));
    }
    // The matchbox as drawn (34 x 18 points) and its hit circle (26 points).
    const QPointF mb(cell.x() + layout.matchbox[0] * cell.width(), cell.y() + layout.matchbox[1] * cell.height());
    p.setPen(QPen(QColor(0, 255, 255), 1.5));
    p.drawRoundedRect(QRectF(mb.x() - 17 * pointScale, mb.y() - 9 * pointScale, 34 * pointScale, 18 * pointScale), 2, 2);
    p.setPen(QPen(QColor(0, 255, 255), 1, Qt::DotLine));
    p.drawEllipse(mb, 26 * pointScale, 26 * pointScale);
}

} // namespace

bool writeContactSheet(const QString& roomsFolder, const QString& out, const QStringList& only, QString* error)
{
    const int cellW = 640, cellH = 360, title = 26, gap = 8;
    // Names come from the known room ids, so the sheet keeps their order and an unknown name in
    // `only` is ignored rather than reported.
    QStringList names;
    for (const QString& id : RoomScene::roomIds())
        if (only.isEmpty() || only.contains(id))
            names << id;
    // Three columns with gaps around them make 1952 pixels across; each room adds 394 pixels of
    // height, so two rooms give 796.
    QImage sheet(3 * cellW + 4 * gap, int(names.size()) * (cellH + title + gap) + gap, QImage::Format_RGB32);
    sheet.fill(QColor(24, 24, 28));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    int row = 0;
    for (const QString& name : names) {
        QString why;
        const auto scene = RoomScene::load(name, {roomsFolder}, &why);
        const double y0 = gap + row * (cellH + title + gap);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(16);
        p.setFont(font);
        if (!scene) {
            p.drawText(QPointF(gap, y0 + 18), name + QStringLiteral(": ") + why);
            ++row;
            continue;
        }
        const RoomLayout& layout = scene->layout();
        QStringList ambience;
        for (const QString& t : RoomScene::timesOfDay())
            ambience << t + QLatin1Char('=') + scene->ambience(t).value_or(QStringLiteral("-"));
        p.drawText(QPointF(gap, y0 + 18),
                   QStringLiteral("%1  season %2  weather %3  panes %4  %5  %6")
                       .arg(name, rawValue(scene->season()), scene->weather() == Weather::rain ? "rain" : "snow")
                       .arg(layout.usedPanes().size())
                       .arg(layout.isOpenFire() ? QStringLiteral("open fire") : QString(), ambience.join(QLatin1Char(' '))));
        const QImage day(scene->url(QStringLiteral("day"), false));
        const QImage night(scene->url(QStringLiteral("night"), true));
        // Treats the cell as a view 1080 points high, so the scale is 1/3 and the matchbox comes
        // out about 11 x 6 pixels.
        const double pointScale = cellH / 1080.0;
        const QRectF a(gap, y0 + title, cellW, cellH), b(2 * gap + cellW, y0 + title, cellW, cellH);
        p.drawImage(a, day);
        drawOverlay(p, *scene, a, pointScale);
        p.drawImage(b, night);
        drawLogs(p, *scene, b, 3, 0.55);
        drawGrate(p, *scene, night, b);
        drawOverlay(p, *scene, b, pointScale);
        // Every painting, fire out above and lit below.
        const double tw = cellW / 5.0, th = tw * 9 / 16;
        int i = 0;
        for (const QString& t : RoomScene::timesOfDay()) {
            const QRectF c(3 * gap + 2 * cellW + i * tw, y0 + title + 40, tw - 2, th - 2);
            p.drawImage(c, QImage(scene->url(t, false)));
            p.drawImage(c.translated(0, th), QImage(scene->url(t, true)));
            p.setPen(Qt::white);
            p.drawText(c.topLeft() + QPointF(2, -6), t);
            ++i;
        }
        ++row;
    }
    p.end();
    if (!sheet.save(out)) {
        if (error)
            *error = QStringLiteral("cannot write ") + out;
        return false;
    }
    return true;
}

// A time ending in "-cold" asks for the painting with the fire out: "night-cold" loads night
// unlit, and plain "night" loads it lit. `error` may be null.
bool writePreview(const QString& roomsFolder, const QString& room, const QString& time, const QString& out, QString* error)
{
    QString why;
    const auto scene = RoomScene::load(room, {roomsFolder}, &why);
    if (!scene) {
        if (error)
            *error = why;
        return false;
    }
    const bool lit = !time.endsWith(QStringLiteral("-cold"));
    const QString t = QString(time).remove(QStringLiteral("-cold"));
    const QImage painting(scene->url(t, lit));
    // The logs are painted on this copy, while `painting` stays without them for drawGrate to cut
    // the grate from.
    QImage canvas = painting.convertToFormat(QImage::Format_RGB32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cell(0, 0, canvas.width(), canvas.height());
    drawLogs(p, *scene, cell, 3, lit ? 0.8 : 0.45);
    drawGrate(p, *scene, painting, cell);
    p.end();
    if (!canvas.save(out)) {
        if (error)
            *error = QStringLiteral("cannot write ") + out;
        return false;
    }
    return true;
}
