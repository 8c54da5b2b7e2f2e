#include "overlay/CustomDocks.h"

#include "platform/Clock.h"
#include "platform/XdgFolders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace CustomDocks {
namespace {

struct Pelvane {
    double iconSize = 50;
    double magnification = 1.5;
    QString position = QStringLiteral("bottom");
    double cornerRadius = 20;
};

struct Cache {
    std::optional<Pelvane> pelvane;
    std::optional<QDateTime> pelvaneModified;
    double lastCheck = 0;
    QString pathOverride;
    const Clock* clock = nullptr;
};

Cache& cache()
{
    static Cache c;
    return c;
}

std::optional<Pelvane> readSettings(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue appearance = document.object().value(QStringLiteral("appearance"));
    if (!appearance.isObject())
        return std::nullopt;
    const QJsonObject a = appearance.toObject();
    Pelvane settings;
    const auto number = [&](const char* key, double& into) {
        const QJsonValue v = a.value(QLatin1String(key));
        if (v.isDouble())
            into = v.toDouble();
    };
    number("iconSize", settings.iconSize);
    number("magnification", settings.magnification);
    number("cornerRadius", settings.cornerRadius);
    if (const QJsonValue v = a.value(QStringLiteral("position")); v.isString())
        settings.position = v.toString();
    return settings;
}

} // namespace

QString settingsPath()
{
    if (!cache().pathOverride.isEmpty())
        return cache().pathOverride;
    const auto data = XdgFolders::dataHome();
    return data ? *data + QStringLiteral("/PelvaneDock/config.json") : QString();
}

void reloadPelvaneIfNeeded()
{
    Cache& c = cache();
    const double now = (c.clock ? *c.clock : Clock::media()).now();
    if (now - c.lastCheck <= 2)
        return;
    c.lastCheck = now;

    const QString path = settingsPath();
    const QFileInfo info(path);
    std::optional<QDateTime> modified;
    if (info.exists())
        if (const QDateTime date = info.fileTime(QFileDevice::FileModificationTime); date.isValid())
            modified = date;
    if (modified == c.pelvaneModified)
        return;
    c.pelvaneModified = modified;
    c.pelvane = readSettings(path);
}

std::optional<Bar> pelvaneBar(const QRectF& window)
{
    reloadPelvaneIfNeeded();
    const std::optional<Pelvane>& settings = cache().pelvane;
    if (!settings || settings->position != QLatin1String("bottom"))
        return std::nullopt;
    const double m = settings->iconSize * std::max(settings->magnification - 1, 0.0);
    const double w = window.width() - 3 * m - 60;
    const double h = window.height() - m - 40;
    if (!(h > 16 && h < 220 && w > 60))
        return std::nullopt;
    Bar bar;
    bar.rect = QRectF(window.center().x() - w / 2, window.bottom() - h, w, h);
    bar.cornerRadius = std::min(h / 2, settings->cornerRadius);
    return bar;
}

void setSettingsPathForTests(const QString& path) { cache().pathOverride = path; }

void setClockForTests(const Clock* clock) { cache().clock = clock; }

void resetForTests()
{
    Cache& c = cache();
    c.pelvane.reset();
    c.pelvaneModified.reset();
    c.lastCheck = 0;
}

} // namespace CustomDocks
