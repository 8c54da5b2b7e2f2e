#include "room/RoomLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {

// A decoding failure: the message names the key path that broke the layout.
struct Failure {
    QString message;
};

[[noreturn]] void fail(const QString& path, const QString& what)
{
    throw Failure{path + QStringLiteral(": ") + what};
}

QJsonValue required(const QJsonObject& object, const QString& key, const QString& path)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        fail(path + key, QStringLiteral("missing"));
    return value;
}

// Absent and null mean the same.
std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

double number(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble())
        fail(path, QStringLiteral("not a number"));
    return value.toDouble();
}

int wholeNumber(const QJsonValue& value, const QString& path)
{
    const double v = number(value, path);
    if (v != std::floor(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail(path, QStringLiteral("not a whole number"));
    return static_cast<int>(v);
}

QString string(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        fail(path, QStringLiteral("not a string"));
    return value.toString();
}

bool boolean(const QJsonValue& value, const QString& path)
{
    if (!value.isBool())
        fail(path, QStringLiteral("not a boolean"));
    return value.toBool();
}

QJsonObject object(const QJsonValue& value, const QString& path)
{
    if (!value.isObject())
        fail(path, QStringLiteral("not an object"));
    return value.toObject();
}

QJsonArray array(const QJsonValue& value, const QString& path)
{
    if (!value.isArray())
        fail(path, QStringLiteral("not an array"));
    return value.toArray();
}

std::vector<double> numbers(const QJsonValue& value, const QString& path)
{
    const QJsonArray items = array(value, path);
    std::vector<double> result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        result.push_back(number(items[i], path + QStringLiteral("[%1]").arg(i)));
    return result;
}

// An array of numbers that its readers need at least N of. The format puts no bound on
// lengths, but a shorter one would make the drawing read numbers that are not there:
// such a layout is refused when the room loads.
template <std::size_t N>
std::array<double, N> fixedNumbers(const QJsonValue& value, const QString& path)
{
    const std::vector<double> all = numbers(value, path);
    if (all.size() < N)
        fail(path, QStringLiteral("needs at least %1 numbers").arg(N));
    std::array<double, N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = all[i];
    return result;
}

LogLayerSpec logLayer(const QJsonValue& value, const QString& path)
{
    const QJsonObject o = object(value, path);
    const QString p = path + QLatin1Char('.');
    LogLayerSpec spec;
    spec.tex = wholeNumber(required(o, QStringLiteral("tex"), p), p + QStringLiteral("tex"));
    spec.center = fixedNumbers<2>(required(o, QStringLiteral("center"), p), p + QStringLiteral("center"));
    spec.size = fixedNumbers<2>(required(o, QStringLiteral("size"), p), p + QStringLiteral("size"));
    spec.angle = number(required(o, QStringLiteral("angle"), p), p + QStringLiteral("angle"));
    spec.shade = number(required(o, QStringLiteral("shade"), p), p + QStringLiteral("shade"));
    spec.depth = wholeNumber(required(o, QStringLiteral("depth"), p), p + QStringLiteral("depth"));
    // The shader divides by the log's size to find its picture coordinates.
    if (!(spec.size[0] > 0 && spec.size[1] > 0))
        fail(p + QStringLiteral("size"), QStringLiteral("must be larger than zero"));
    return spec;
}

DragLogSpec dragLog(const QJsonValue& value, const QString& path)
{
    const QJsonObject o = object(value, path);
    const QString p = path + QLatin1Char('.');
    DragLogSpec spec;
    spec.tex = wholeNumber(required(o, QStringLiteral("tex"), p), p + QStringLiteral("tex"));
    spec.angle = number(required(o, QStringLiteral("angle"), p), p + QStringLiteral("angle"));
    spec.scale = number(required(o, QStringLiteral("scale"), p), p + QStringLiteral("scale"));
    return spec;
}

GlassMaskSpec glassMask(const QJsonValue& value, const QString& path)
{
    const QJsonObject o = object(value, path);
    const QString p = path + QLatin1Char('.');
    GlassMaskSpec spec;
    spec.file = string(required(o, QStringLiteral("file"), p), p + QStringLiteral("file"));
    spec.rect = fixedNumbers<4>(required(o, QStringLiteral("rect"), p), p + QStringLiteral("rect"));
    return spec;
}

RoomLayout decodeObject(const QJsonObject& o)
{
    RoomLayout layout;
    layout.firebox = fixedNumbers<4>(required(o, QStringLiteral("firebox"), {}), QStringLiteral("firebox"));
    layout.basket = fixedNumbers<4>(required(o, QStringLiteral("basket"), {}), QStringLiteral("basket"));
    layout.matchbox = fixedNumbers<2>(required(o, QStringLiteral("matchbox"), {}), QStringLiteral("matchbox"));
    // The fire layer and the log placement divide by the opening's size.
    if (!(layout.firebox[2] > 0 && layout.firebox[3] > 0))
        fail(QStringLiteral("firebox"), QStringLiteral("width and height must be larger than zero"));

    if (auto v = optional(o, QStringLiteral("panes"))) {
        const QJsonArray items = array(*v, QStringLiteral("panes"));
        std::vector<LayoutRect> panes;
        for (qsizetype i = 0; i < items.size(); ++i)
            panes.push_back(fixedNumbers<4>(items[i], QStringLiteral("panes[%1]").arg(i)));
        layout.panes = std::move(panes);
    }
    if (auto v = optional(o, QStringLiteral("logTops")))
        layout.logTops = numbers(*v, QStringLiteral("logTops"));
    if (auto v = optional(o, QStringLiteral("logSprites"))) {
        const QJsonArray items = array(*v, QStringLiteral("logSprites"));
        QStringList names;
        for (qsizetype i = 0; i < items.size(); ++i)
            names.append(string(items[i], QStringLiteral("logSprites[%1]").arg(i)));
        layout.logSprites = std::move(names);
    }
    if (auto v = optional(o, QStringLiteral("logLayers"))) {
        const QJsonArray items = array(*v, QStringLiteral("logLayers"));
        std::vector<LogLayerSpec> layers;
        for (qsizetype i = 0; i < items.size(); ++i)
            layers.push_back(logLayer(items[i], QStringLiteral("logLayers[%1]").arg(i)));
        // Every entry must decode, but the drawing records hold only so many logs.
        if (layers.size() > std::size_t(RoomLayout::maxLogLayers))
            layers.resize(RoomLayout::maxLogLayers);
        layout.logLayers = std::move(layers);
    }
    if (auto v = optional(o, QStringLiteral("dragLog")))
        layout.dragLog = dragLog(*v, QStringLiteral("dragLog"));
    if (auto v = optional(o, QStringLiteral("flameCeil")))
        layout.flameCeil = number(*v, QStringLiteral("flameCeil"));
    if (auto v = optional(o, QStringLiteral("glassMask")))
        layout.glassMask = glassMask(*v, QStringLiteral("glassMask"));
    if (auto v = optional(o, QStringLiteral("openFire")))
        layout.openFire = boolean(*v, QStringLiteral("openFire"));
    if (auto v = optional(o, QStringLiteral("weather")))
        layout.weather = string(*v, QStringLiteral("weather"));
    if (auto v = optional(o, QStringLiteral("season")))
        layout.season = string(*v, QStringLiteral("season"));
    if (auto v = optional(o, QStringLiteral("ambience"))) {
        const QJsonObject table = object(*v, QStringLiteral("ambience"));
        std::map<QString, QString> entries;
        for (auto it = table.begin(); it != table.end(); ++it)
            entries[it.key()] = string(it.value(), QStringLiteral("ambience.") + it.key());
        layout.ambience = std::move(entries);
    }
    if (auto v = optional(o, QStringLiteral("pixel")))
        layout.pixel = number(*v, QStringLiteral("pixel"));
    if (auto v = optional(o, QStringLiteral("arch")))
        layout.arch = numbers(*v, QStringLiteral("arch"));
    return layout;
}

// Within [-limit, limit]; false for NaN.
bool within(double v, double limit)
{
    return v >= -limit && v <= limit;
}

void checkNumber(double value, double limit, const QString& path)
{
    if (!within(value, limit))
        fail(path, QStringLiteral("%1 is past what a room can show (at most %2 either way)").arg(value).arg(limit));
}

template <std::size_t N>
void checkNumbers(const std::array<double, N>& values, double limit, const QString& path)
{
    for (std::size_t i = 0; i < N; ++i)
        checkNumber(values[i], limit, path + QStringLiteral("[%1]").arg(i));
}

void checkBounds(const RoomLayout& layout)
{
    const double f = RoomLayout::maxFraction;
    checkNumbers(layout.firebox, f, QStringLiteral("firebox"));
    checkNumbers(layout.basket, f, QStringLiteral("basket"));
    checkNumbers(layout.matchbox, f, QStringLiteral("matchbox"));
    if (layout.panes) {
        for (std::size_t i = 0; i < layout.panes->size(); ++i)
            checkNumbers((*layout.panes)[i], f, QStringLiteral("panes[%1]").arg(i));
    }
    if (layout.logTops) {
        for (std::size_t i = 0; i < layout.logTops->size(); ++i)
            checkNumber((*layout.logTops)[i], f, QStringLiteral("logTops[%1]").arg(i));
    }
    if (layout.logSprites && layout.logSprites->size() > RoomLayout::maxLogSprites)
        fail(QStringLiteral("logSprites"),
             QStringLiteral("%1 pictures, more than the %2 a room may name").arg(layout.logSprites->size()).arg(RoomLayout::maxLogSprites));
    if (layout.logLayers) {
        for (std::size_t i = 0; i < layout.logLayers->size(); ++i) {
            const LogLayerSpec& log = (*layout.logLayers)[i];
            const QString p = QStringLiteral("logLayers[%1].").arg(i);
            checkNumbers(log.center, f, p + QStringLiteral("center"));
            checkNumbers(log.size, f, p + QStringLiteral("size"));
            checkNumber(log.angle, RoomLayout::maxAngle, p + QStringLiteral("angle"));
            checkNumber(log.shade, RoomLayout::maxShade, p + QStringLiteral("shade"));
        }
    }
    if (layout.dragLog) {
        checkNumber(layout.dragLog->angle, RoomLayout::maxAngle, QStringLiteral("dragLog.angle"));
        checkNumber(layout.dragLog->scale, RoomLayout::maxDragScale, QStringLiteral("dragLog.scale"));
    }
    if (layout.flameCeil)
        checkNumber(*layout.flameCeil, f, QStringLiteral("flameCeil"));
    if (layout.glassMask)
        checkNumbers(layout.glassMask->rect, f, QStringLiteral("glassMask.rect"));
    if (layout.pixel)
        checkNumber(*layout.pixel, RoomLayout::maxPixel, QStringLiteral("pixel"));
    if (layout.arch) {
        // The rise is a fraction of the opening's height, the power shapes the curve.
        const std::vector<double>& arch = *layout.arch;
        for (std::size_t i = 0; i < arch.size(); ++i)
            checkNumber(arch[i], i == 0 ? f : RoomLayout::maxArchPower, QStringLiteral("arch[%1]").arg(i));
    }
}

} // namespace

std::optional<QString> RoomLayout::outOfBounds() const
{
    try {
        checkBounds(*this);
    } catch (const Failure& failure) {
        return failure.message;
    }
    return std::nullopt;
}

std::optional<RoomLayout> RoomLayout::decode(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("the top level is not an object");
        return std::nullopt;
    }
    try {
        RoomLayout layout = decodeObject(document.object());
        checkBounds(layout);
        return layout;
    } catch (const Failure& failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

Weather RoomLayout::weatherKind() const
{
    return weather && *weather == QStringLiteral("rain") ? Weather::rain : Weather::snow;
}

Season RoomLayout::roomSeason() const
{
    if (season) {
        if (auto known = seasonFromRaw(*season))
            return *known;
    }
    return isRainy() ? Season::autumn : Season::winter;
}

std::vector<LayoutRect> RoomLayout::usedPanes() const
{
    if (!panes)
        return {};
    const std::size_t n = std::min(panes->size(), std::size_t(maxPanes));
    return std::vector<LayoutRect>(panes->begin(), panes->begin() + std::ptrdiff_t(n));
}

double RoomLayout::logTopFraction(int logs) const
{
    if (logs <= 0 || !logTops || logTops->size() < std::size_t(logs))
        return defaultLogTop;
    return (*logTops)[std::size_t(logs - 1)];
}

std::optional<std::array<double, 2>> RoomLayout::archSpec() const
{
    if (!arch || arch->size() != 2)
        return std::nullopt;
    // The arch curve is |2x - 1| raised to the power: a power of zero or less has no
    // curve (a division by zero at the centre), so such an arch counts as absent.
    if (!((*arch)[1] > 0))
        return std::nullopt;
    return std::array<double, 2>{(*arch)[0], (*arch)[1]};
}

double RoomLayout::artPixel() const
{
    return pixel && *pixel > 1 ? *pixel : 0;
}

int RoomLayout::logPicture(int tex, int loadedPictures)
{
    if (tex == 0 || loadedPictures < 2)
        return 0;
    return 1;
}

std::optional<RoomLayout::DragSprite> RoomLayout::dragSprite(int loadedPictures, int landingLog) const
{
    if (!dragLog || !logLayers || dragLog->tex < 0 || dragLog->tex >= loadedPictures)
        return std::nullopt;
    if (!(dragLog->scale > 0))
        return std::nullopt;
    if (landingLog >= 0 && landingLog < int(logLayers->size())) {
        // The picture that log is painted with (only two are drawn), at its size.
        const LogLayerSpec& layer = (*logLayers)[std::size_t(landingLog)];
        return DragSprite{logPicture(layer.tex, loadedPictures), dragLog->scale * layer.size[0],
                          dragLog->scale * layer.size[1], dragLog->angle};
    }
    for (const LogLayerSpec& layer : *logLayers) {
        if (layer.tex == dragLog->tex) {
            return DragSprite{dragLog->tex, dragLog->scale * layer.size[0], dragLog->scale * layer.size[1],
                              dragLog->angle};
        }
    }
    return std::nullopt;
}

std::optional<GlassMaskSpec> RoomLayout::usableGlassMask() const
{
    if (!glassMask || !(glassMask->rect[2] > 0 && glassMask->rect[3] > 0))
        return std::nullopt;
    return glassMask;
}
