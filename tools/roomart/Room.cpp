/*
 * Turns painted room layers into finished pictures and the layout data that goes with them.
 * writeRoom paints a room once, then has compose light those layers for each time of day, with and
 * without fire, and saves the results, the extra masks and sprites, and last the JSON description.
 * compose takes its colours from timeLight and, through the room's exterior function, a view
 * outside, which Outdoor::render can supply. The layers, the view and the room definition must
 * agree in size, since all are indexed by the same pixel.
 */
#include "Room.h"

#include "room/RoomScene.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

const char* timeName(Time t)
{
    switch (t) {
    case Time::dawn: return "dawn";
    case Time::day: return "day";
    case Time::sunset: return "sunset";
    case Time::dusk: return "dusk";
    case Time::night: return "night";
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new time is added without a name.
    return "day";
}

namespace {

// Fractions written with six decimals at most, trailing zeros dropped.
QString num(double v)
{
    QString s = QString::number(v, 'f', 6);
    // The test for a point protects whole numbers: 100.000000 shrinks to 100 and stops there,
    // while 0.500000 becomes 0.5. A tiny negative value ends as -0, which is turned into 0 below.
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

QString list(std::initializer_list<double> values)
{
    QStringList parts;
    for (double v : values)
        parts << num(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Adds no escapes, so the text must not contain quotes or backslashes.
QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

// Writes positions as fractions of the room's size, so they hold for the upscaled pictures too: x
// = 80 in a room 320 wide becomes 0.25. Optional entries appear only when set, and joining the
// collected lines keeps the commas right whichever are absent. The values of the log layers are
// written as they stand, without dividing.
QString RoomDef::layoutJson() const
{
    const double W = width, H = height;
    auto rect = [&](const QRectF& r) { return list({r.x() / W, r.y() / H, r.width() / W, r.height() / H}); };
    QStringList lines;
    lines << QStringLiteral("  \"firebox\": ") + rect(firebox);
    lines << QStringLiteral("  \"basket\": ") + rect(basket);
    lines << QStringLiteral("  \"matchbox\": ") + list({matchbox.x() / W, matchbox.y() / H});
    if (!panes.empty()) {
        QStringList items;
        for (const QRectF& p : panes)
            items << QStringLiteral("    ") + rect(p);
        lines << QStringLiteral("  \"panes\": [\n") + items.join(QStringLiteral(",\n")) + QStringLiteral("\n  ]");
    }
    // The log entries go together: without logs, the tops, the sprites and the drag log are left
    // out too. The two sprite names must match the files that writeRoom numbers from 1.
    if (!logs.empty()) {
        QStringList tops;
        for (double t : logTops)
            tops << num(t);
        lines << QStringLiteral("  \"logTops\": [") + tops.join(QStringLiteral(", ")) + QLatin1Char(']');
        lines << QStringLiteral("  \"logSprites\": [%1, %2]")
                     .arg(quoted(name + QStringLiteral("-log1.png")), quoted(name + QStringLiteral("-log2.png")));
        QStringList items;
        for (const LogDef& l : logs) {
            // Each arg call fills the lowest numbered markers still open: first %1, then the four
            // strings %2 to %5 in one pass, then %6. The calls must keep this order.
            items << QStringLiteral("    {\"tex\": %1, \"center\": %2, \"size\": %3, \"angle\": %4, \"shade\": %5, \"depth\": %6}")
                         .arg(l.tex)
                         .arg(list({l.cx, l.cy}), list({l.w, l.h}), num(l.angle), num(l.shade))
                         .arg(l.depth);
        }
        lines << QStringLiteral("  \"logLayers\": [\n") + items.join(QStringLiteral(",\n")) + QStringLiteral("\n  ]");
        lines << QStringLiteral("  \"dragLog\": {\"tex\": %1, \"angle\": %2, \"scale\": %3}")
                     .arg(dragTex)
                     .arg(num(dragAngle), num(dragScale));
    }
    if (flameCeil > 0)
        lines << QStringLiteral("  \"flameCeil\": ") + num(flameCeil);
    if (glassRect)
        lines << QStringLiteral("  \"glassMask\": {\"file\": %1, \"rect\": %2}")
                     .arg(quoted(name + QStringLiteral("-glass.png")), rect(*glassRect));
    if (openFire)
        lines << QStringLiteral("  \"openFire\": true");
    if (!weather.isEmpty())
        lines << QStringLiteral("  \"weather\": ") + quoted(weather);
    if (!season.isEmpty())
        lines << QStringLiteral("  \"season\": ") + quoted(season);
    if (!ambience.empty()) {
        QStringList items;
        for (const auto& [time, loop] : ambience)
            items << quoted(time) + QStringLiteral(": ") + quoted(loop);
        lines << QStringLiteral("  \"ambience\": {") + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (pixel)
        lines << QStringLiteral("  \"pixel\": %1").arg(pixel);
    if (arch)
        lines << QStringLiteral("  \"arch\": ") + list({arch->first, arch->second});
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}\n");
}

// Looks up the light for a time and climate. The initialisers go by position, so they must follow
// the member order of TimeLight. Rain has a table of its own and returns early; the other climates
// share one, where summer changes only the sky colours, and at night not even those.
TimeLight timeLight(Time t, Climate climate)
{
    TimeLight l;
    if (climate == Climate::rainy) {
        switch (t) {
        case Time::dawn:
            l = {{0.38, 0.37, 0.42}, {0.34, 0.32, 0.34}, {0.55, 0.53, 0.58}, hex("#545d72"), hex("#a3989c"), 0, 0, 0.5, {}};
            break;
        case Time::day:
            l = {{0.64, 0.66, 0.70}, {0.45, 0.48, 0.52}, {0.78, 0.80, 0.84}, hex("#7a8492"), hex("#bac1c9"), 0, 0, 0, {}};
            break;
        case Time::sunset:
            l = {{0.44, 0.38, 0.38}, {0.48, 0.34, 0.26}, {0.66, 0.55, 0.50}, hex("#4a4b62"), hex("#c58c6c"), 0, 0, 0.3, {0.25, 0.12, 0.04}};
            break;
        case Time::dusk:
            l = {{0.20, 0.21, 0.29}, {0.10, 0.11, 0.17}, {0.30, 0.32, 0.42}, hex("#232839"), hex("#4a4b60"), 0, 0, 0.85, {}};
            break;
        case Time::night:
            l = {{0.085, 0.09, 0.13}, {0.05, 0.06, 0.09}, {0.14, 0.16, 0.22}, hex("#0b0e17"), hex("#1b202f"), 0, 0, 1, {}};
            break;
        }
        return l;
    }
    const bool summer = climate == Climate::summer;
    switch (t) {
    case Time::dawn:
        l = {{0.42, 0.40, 0.47}, {0.52, 0.40, 0.40}, {0.78, 0.68, 0.72},
             summer ? hex("#5a6ea8") : hex("#66739e"), summer ? hex("#f7c29c") : hex("#efb7a2"), 0.15, 0.2, 0.4, {0.35, 0.20, 0.12}};
        break;
    case Time::day:
        l = {{0.72, 0.73, 0.77}, {0.58, 0.60, 0.64}, {1.0, 1.0, 1.0},
             summer ? hex("#4c95dc") : hex("#86aed8"), summer ? hex("#c4e4f4") : hex("#dde7f0"), 0, 0, 0, {}};
        break;
    case Time::sunset:
        l = {{0.46, 0.38, 0.37}, {0.80, 0.46, 0.24}, {0.98, 0.70, 0.52},
             summer ? hex("#3c3f7e") : hex("#4a5689"), summer ? hex("#ff8f4c") : hex("#f39a5c"), 0, 0, 0.3, {0.55, 0.25, 0.06}};
        break;
    case Time::dusk:
        l = {{0.21, 0.21, 0.31}, {0.12, 0.13, 0.23}, {0.36, 0.38, 0.56},
             summer ? hex("#1b1f4e") : hex("#1c2450"), summer ? hex("#7a4f78") : hex("#6a5a8a"), 0.35, 0.5, 0.85, {}};
        break;
    case Time::night:
        l = {{0.085, 0.095, 0.15}, {0.10, 0.12, 0.20}, {0.22, 0.26, 0.40},
             hex("#060a1a"), hex("#16213e"), 1.0, 1.0, 1.0, {}};
        break;
    }
    return l;
}

namespace {

// Highlights roll off instead of clipping.
double tone(double v)
{
    const double knee = 0.82;
    if (v <= knee)
        return v;
    return knee + (1 - knee) * (1 - std::exp(-(v - knee) / (1 - knee)));
}

// Pixel rooms light in flat bands; ordered dithering only in a narrow strip where one
// band gives way to the next.
double band(double v, int levels, int x, int y, double zone = 0.3)
{
    const double s = v * levels;
    double b = std::floor(s);
    // With 4 levels and a zone of 0.3, v = 0.6 gives s = 2.4, below the strip, and the flat band
    // 0.5. v = 0.7 gives s = 2.8 and t = 0.33, so about a third of the pixels step up to 0.75.
    const double t = (s - b - (1 - zone)) / zone;
    if (t > 0 && bayer4(x, y) < t)
        b += 1;
    return b / levels;
}

// A band on the square root of the light: the steps look alike from faint to bright.
double perceptualBand(double v, int levels, int x, int y)
{
    // With 14 levels the first step above black is about 0.005 and the last before 1 about 0.14.
    // The max keeps the root away from negative input.
    const double b = band(std::sqrt(std::max(v, 0.0)), levels, x, y, 0.25);
    return b * b;
}

} // namespace

// Lights one picture. For each pixel it gathers ambient, window and fire strength, multiplies
// their coloured sum with the painted colour, adds glow, lays the outside view over glass and
// finally compresses highlights. The exterior is rendered once per call, before the loop.
QImage compose(const RoomDef& def, const RoomLayers& layers, Time time, bool lit)
{
    const TimeLight tl = timeLight(time, layers.climate);
    const Canvas outside = layers.exterior ? layers.exterior(tl) : Canvas(def.width, def.height);
    const Vec3 fireColour = Vec3(1.0, 0.56, 0.24) * layers.fireStrength;
    const bool pixel = def.pixel > 0;
    // How far a fire in the open carries: all of its light at night, a third in full day.
    const double daylight = std::min(1.0, 0.3 * tl.outdoor.r + 0.59 * tl.outdoor.g + 0.11 * tl.outdoor.b);
    // Runs from 1 in darkness to 0.35 at full daylight; a daylight of 0.5 gives 0.675.
    const double outdoorFire = 0.35 + 0.65 * (1 - daylight);
    Canvas out(def.width, def.height);
    for (int y = 0; y < def.height; ++y) {
        for (int x = 0; x < def.width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double amb = layers.ambient.at(x, y);
            double win = layers.window.at(x, y);
            double fire = 0;
            if (lit) {
                // Distance is measured in fire radii, with height stretched by 1.15, so the pool
                // of light is wider than tall. At one radius the strength has dropped to 1 / 3.2,
                // about 0.31.
                const double d = std::hypot(px - layers.fireSource.x(), (py - layers.fireSource.y()) * 1.15) / layers.fireRadius;
                fire = layers.fireReach.at(x, y) / (1 + 2.2 * d * d);
            }
            if (pixel) {
                // Bands even to the eye: fine steps where the light is faint, so the edge of
                // the firelight fades out in small steps instead of one coarse dithered ring;
                // the faintest tail is let go, so the light still ends where it did.
                win = band(win, 4, x, y);
                // The smoothstep takes anything under 0.07 to zero and leaves values from 0.2 up
                // unchanged, before the banding.
                fire = perceptualBand(fire * smoothstep(0.07, 0.2, fire), 14, x, y);
                amb = band(amb, 16, x, y, 0.5);
            }
            if (lit && layers.outdoors)
                fire *= outdoorFire;  // in the open no walls throw it back, and daylight outshines it
            else if (lit)
                fire += 0.07 * amb;  // firelight thrown back by the whole room
            const Vec3 light = (layers.outdoors ? tl.outdoor * 0.85 : tl.ambient) * amb + tl.window * win + fireColour * fire;
            Vec3 c = layers.albedo.at(x, y) * light;
            if (lit) {
                const double e = layers.emissive.at(x, y);
                // Added after the multiplication with the paint, so glowing parts shine whatever
                // their colour. It belongs to the fire and is absent from the cold pictures.
                c += Vec3(1.0, 0.72, 0.38) * e;
            }
            const double g = layers.glass.at(x, y);
            if (g > 0) {
                Vec3 o = outside.at(x, y);
                if (lit)
                    o += fireColour * (0.05 * fire);
                c = mix(c, o, g);
            }
            out.at(x, y) = {tone(c.r), tone(c.g), tone(c.b)};
        }
    }
    return out.toImage();
}

namespace {

QImage upscale(const QImage& image, int factor)
{
    if (factor <= 1)
        return image;
    // Fast transformation repeats pixels without blending, so a whole factor turns each one into a
    // clean square.
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A negative quality keeps the writer's default, which the PNG files use. error may be null; the
// result still tells whether the file was written.
bool save(const QImage& image, const QString& path, const char* format, int quality, QString* error)
{
    QImageWriter writer(path, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    if (!writer.write(image)) {
        if (error)
            *error = path + QStringLiteral(": ") + writer.errorString();
        return false;
    }
    return true;
}

} // namespace

// Stops at the first failure and leaves the files already written in place. The layout comes last,
// so a new one appears only after all pictures have been saved.
bool writeRoom(const RoomArt& art, const QString& folder, QString* error)
{
    const RoomDef& def = art.def;
    QDir().mkpath(folder);
    const QDir dir(folder);
    // Painted once and shared by all pictures of the room, so they differ in light alone and line
    // up exactly when one replaces another.
    const RoomLayers layers = art.paint(def);
    const int factor = def.pixel ? def.pixel : 1;

    for (Time t : allTimes) {
        for (bool lit : {false, true}) {
            const QImage painting = upscale(compose(def, layers, t, lit), factor);
            const QString file = def.name + QLatin1Char('-') + QLatin1String(timeName(t)) +
                                 (lit ? QStringLiteral("-lit.jpg") : QStringLiteral("-cold.jpg"));
            if (!save(painting, dir.filePath(file), "jpg", 88, error))
                return false;
        }
    }
    if (!layers.grate.isNull()) {
        const QImage grate = upscale(straightAlpha(layers.grate), factor);
        if (!save(grate, dir.filePath(def.name + QStringLiteral("-grate.png")), "png", -1, error))
            return false;
    }
    if (def.glassRect) {
        // The rectangle is in unscaled room pixels and must lie inside the glass map. It is
        // rounded here but not in the JSON, so whole numbers keep the mask and its stated place
        // together.
        const QRect r = def.glassRect->toRect();
        QImage mask(r.width(), r.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < r.height(); ++y) {
            uchar* row = mask.scanLine(y);
            for (int x = 0; x < r.width(); ++x)
                row[x] = uchar(std::lround(clamp01(layers.glass.at(r.x() + x, r.y() + y)) * 255));
        }
        if (!save(upscale(mask, factor), dir.filePath(def.name + QStringLiteral("-glass.png")), "png", -1, error))
            return false;
    }
    for (std::size_t i = 0; i < layers.logSprites.size(); ++i) {
        const QString file = def.name + QStringLiteral("-log%1.png").arg(i + 1);
        // Saved at their own size, without the factor: pixelLog already returns sprites enlarged
        // by artScale.
        if (!save(straightAlpha(layers.logSprites[i]), dir.filePath(file), "png", -1, error))
            return false;
    }
    // QSaveFile writes to a temporary file and replaces the old layout only on commit, so a failed
    // write leaves the previous one intact.
    QSaveFile json(dir.filePath(QStringLiteral("layout.json")));
    if (!json.open(QIODevice::WriteOnly) || json.write(def.layoutJson().toUtf8()) < 0 || !json.commit()) {
        if (error)
            *error = json.fileName() + QStringLiteral(": ") + json.errorString();
        return false;
    }
    return true;
}

std::vector<RoomArt> allRooms()
{
    std::vector<RoomArt> rooms = pixelRooms();
    rooms.push_back(lodgeRoom());
    rooms.push_back(mapleRoom());
    // In menu order.
    std::stable_sort(rooms.begin(), rooms.end(), [](const RoomArt& a, const RoomArt& b) {
        // A room whose name is not in the list gets index -1 and comes before the rest; the stable
        // sort keeps such rooms in the order they were added.
        return RoomScene::roomIds().indexOf(a.def.name) < RoomScene::roomIds().indexOf(b.def.name);
    });
    return rooms;
}

Outdoor makeOutdoor(int w, int h, QRect box)
{
    Outdoor o;
    o.albedo = Canvas(w, h);
    o.cover = Map(w, h);
    o.haze = Map(w, h);
    o.lamps = Map(w, h);
    // render walks the box without further checks, so it is clipped to the canvas here. w and h
    // must be the room's size, because compose reads the view at room coordinates.
    o.box = box.intersected(QRect(0, 0, w, h));
    return o;
}

// Builds each pixel from back to front: sky gradient, sun glow, moon, stars, scenery, lamps. Only
// the box is computed, so glass outside it would show the untouched canvas.
Canvas Outdoor::render(const TimeLight& tl) const
{
    Canvas out(albedo.width(), albedo.height());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // 0 at topY and 1 at horizonY; the max avoids dividing by zero when the two coincide.
            // Pixel rooms cut this into sevenths, with dithering between the steps.
            double t = clamp01((py - topY) / std::max(horizonY - topY, 1.0));
            if (pixel)
                t = std::floor(t * 7 + bayer4(x, y)) / 7;
            Vec3 sky = mix(tl.skyTop, tl.skyHorizon, t * t * (3 - 2 * t) * 0.7 + t * 0.3);
            // A low sun warms the sky around it.
            if (tl.sun.r + tl.sun.g + tl.sun.b > 0) {
                // Stretching the height by 1.8 flattens the glow. On a canvas 320 wide it falls to
                // about 37 % at 70 pixels to the side.
                const double d = std::hypot(px - sunAt.x(), (py - sunAt.y()) * 1.8) / (0.22 * albedo.width());
                double k = std::exp(-d * d);
                if (pixel)
                    k = std::floor(k * 5 + bayer4(x, y)) / 5;
                sky += tl.sun * k;
            }
            if (tl.moon > 0) {
                const double d = std::hypot(px - moonAt.x(), py - moonAt.y());
                const double glow = std::exp(-std::pow(d / (moonRadius * 3.5), 2)) * 0.18 * tl.moon;
                sky += Vec3(0.6, 0.65, 0.8) * (pixel ? std::floor(glow * 12 + bayer4(x, y)) / 12 : glow);
                const double disc = pixel ? (d < moonRadius ? 1.0 : 0.0) : clamp01(moonRadius + 0.5 - d);
                // A crescent: a second disc takes a bite.
                const double bite = std::hypot(px - moonAt.x() - moonRadius * 0.45, py - moonAt.y() + moonRadius * 0.2);
                const double lit = disc * (pixel ? (bite > moonRadius * 0.95 ? 1.0 : 0.0)
                                                 : clamp01(bite - moonRadius * 0.95 + 0.5));
                sky = mix(sky, Vec3(0.95, 0.94, 0.86), lit * tl.moon);
            }
            if (tl.stars > 0 && py < horizonY) {
                // Halving the coordinates in smooth rooms gives four neighbouring pixels the same
                // hash, so a star is 2 x 2 there and a single pixel in pixel rooms.
                const int sx = pixel ? x : x / 2, sy = pixel ? y : y / 2;
                const double h = hash2(sx, sy, starSeed);
                if (h < starDensity) {
                    // Stars differ in strength from 0.35 to 1 and lose up to four fifths of it
                    // towards the horizon.
                    const double b = (0.35 + 0.65 * hash2(sx, sy, starSeed + 1)) * tl.stars * (1 - t * 0.8);
                    sky = mix(sky, Vec3(0.92, 0.93, 1.0), b);
                }
            }
            Vec3 c = sky;
            const double cov = cover.at(x, y);
            if (cov > 0) {
                const double hz = haze.at(x, y);
                Vec3 lit = albedo.at(x, y) * tl.outdoor;
                // Haze draws scenery towards the horizon colour, so distant layers sink into the
                // sky at any time of day. Even at 1 a tenth of the scenery's own colour remains.
                lit = mix(lit, tl.skyHorizon * 0.9 + lit * 0.1, hz);
                c = mix(sky, lit, cov);
            }
            // Lamps come last and skip outdoor light and haze, so they keep their full colour in
            // the dark; the time of day sets how far they are turned up.
            const double lamp = lamps.at(x, y);
            if (lamp > 0 && tl.lamps > 0)
                c = mix(c, Vec3(1.0, 0.78, 0.42), lamp * tl.lamps);
            out.at(x, y) = c;
        }
    }
    return out;
}
