#include "platform/Defaults.h"

#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

QString configHome()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

Defaults::Defaults() = default;

Defaults::Defaults(QString path) : path_(std::move(path)) { load(); }

Defaults::~Defaults()
{
    if (dirty_)
        sync();
}

QString Defaults::standardPath() { return configHome() + QStringLiteral("/velmora/defaults.json"); }

QString Defaults::prototypePath() { return configHome() + QStringLiteral("/tolvek/defaults.json"); }

Defaults& Defaults::standard()
{
    static Defaults store(standardPath());
    return store;
}

std::unique_ptr<Defaults> Defaults::readOnly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return nullptr;
    auto store = std::make_unique<Defaults>();
    store->values_ = doc.object();
    store->readOnly_ = true;
    return store;
}

void Defaults::load()
{
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::error(QStringLiteral("Velmora: cannot read %1: %2").arg(path_, file.errorString()));
        readOnly_ = true; // never overwrite what we could not read
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        values_ = doc.object();
        return;
    }
    // Keep the damaged file for the user and start with defaults.
    const QString aside = damagedName(path_);
    QFile::remove(aside);
    if (!QFile::rename(path_, aside)) {
        Log::error(QStringLiteral("Velmora: settings file %1 is damaged and cannot be kept aside; leaving it as it is")
                       .arg(path_));
        readOnly_ = true; // never overwrite what could not be kept
        return;
    }
    Log::error(QStringLiteral("Velmora: settings file %1 is damaged; kept as %2, starting with defaults")
                   .arg(path_, aside));
}

QString Defaults::damagedName(const QString& path)
{
    // Each damaged file keeps its own name: "<name>.damaged", then "<name>.damaged-2" and
    // on up to maxDamaged; once all are taken, the oldest of them makes way.
    QString oldest;
    qint64 oldestTime = 0;
    for (int i = 1; i <= maxDamaged; ++i) {
        const QString name = path + QStringLiteral(".damaged") + (i == 1 ? QString() : QStringLiteral("-%1").arg(i));
        const QFileInfo info(name);
        if (!info.exists() && !info.isSymLink())
            return name;
        const qint64 time = info.lastModified().toMSecsSinceEpoch();
        if (oldest.isEmpty() || time < oldestTime) {
            oldest = name;
            oldestTime = time;
        }
    }
    return oldest;
}

bool Defaults::has(const QString& key) const { return values_.contains(key); }

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    const QJsonValue v = values_.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> Defaults::doubleValue(const QString& key) const
{
    const QJsonValue v = values_.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<float> Defaults::floatValue(const QString& key) const
{
    const auto d = doubleValue(key);
    if (!d)
        return std::nullopt;
    return static_cast<float>(*d);
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    const QJsonValue v = values_.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<Defaults::StringMap> Defaults::stringMap(const QString& key) const
{
    const QJsonValue v = values_.value(key);
    if (!v.isObject())
        return std::nullopt;
    StringMap map;
    const QJsonObject object = v.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.emplace(it.key(), it.value().toString());
    }
    return map;
}

void Defaults::setBool(const QString& key, bool value)
{
    if (values_.value(key) == QJsonValue(value))
        return;
    values_.insert(key, value);
    changed();
}

void Defaults::setDouble(const QString& key, double value)
{
    // JSON cannot hold NaN or infinities; they would come back as null.
    if (!std::isfinite(value))
        return;
    if (values_.value(key) == QJsonValue(value))
        return;
    values_.insert(key, value);
    changed();
}

void Defaults::setFloat(const QString& key, float value) { setDouble(key, static_cast<double>(value)); }

void Defaults::setString(const QString& key, const QString& value)
{
    if (values_.value(key) == QJsonValue(value))
        return;
    values_.insert(key, value);
    changed();
}

void Defaults::setStringMap(const QString& key, const StringMap& value)
{
    QJsonObject object;
    for (const auto& [k, v] : value)
        object.insert(k, v);
    if (values_.value(key) == QJsonValue(object))
        return;
    values_.insert(key, object);
    changed();
}

void Defaults::remove(const QString& key)
{
    if (!values_.contains(key))
        return;
    values_.remove(key);
    changed();
}

void Defaults::changed()
{
    dirty_ = true;
    if (path_.isEmpty() || readOnly_)
        return;
    // Batch the writes while an event loop can run them; without one, write at once.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        sync();
        return;
    }
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        timer_->setInterval(batchMilliseconds);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { sync(); });
        // Nothing may be left unwritten when the program quits.
        QObject::connect(app, &QCoreApplication::aboutToQuit, timer_.get(), [this] { sync(); });
    }
    if (!timer_->isActive())
        timer_->start();
}

bool Defaults::sync()
{
    if (!dirty_)
        return true;
    if (path_.isEmpty() || readOnly_) {
        dirty_ = false;
        return true;
    }
    if (timer_)
        timer_->stop();
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // The old file stays whole when the new one cannot be written (a full disk).
    if (const auto why = SafeFile::write(path_, QJsonDocument(values_).toJson(QJsonDocument::Indented))) {
        // Told once per streak of failures, not at every save.
        if (!failing_)
            Log::error(QStringLiteral("Velmora: cannot write %1: %2").arg(path_, *why));
        failing_ = true;
        return false;
    }
    if (failing_)
        Log::error(QStringLiteral("Velmora: %1 is written again").arg(path_));
    failing_ = false;
    dirty_ = false;
    return true;
}
