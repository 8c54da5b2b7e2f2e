#include "platform/Defaults.h"

#include "platform/Log.h"
#include "platform/SafeFile.h"
#include "platform/XdgFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QString configHome()
{
    // Without a home, Qt's stand-in for one.
    return XdgFolders::configHome().value_or(QDir::homePath() + QStringLiteral("/.config"));
}

// Numbers a double cannot hold (1e400, 1e-400) make Qt refuse the whole document. Each is
// swapped for a marker and the text read again, so that one bad value costs only itself;
// a file with more of them than this counts as damaged.
constexpr int maxOutOfRange = 64;
const QString outOfRange = QChar(1) + QStringLiteral("out of range") + QChar(1);
const QByteArray outOfRangeJson = R"("\u0001out of range\u0001")";

// A JSON number's text, as the grammar has it: only such a number is taken for one out of range.
bool isJsonNumber(QByteArrayView text)
{
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(QString::fromLatin1(text)).hasMatch();
}

// The value without the markers; where each was ("key", "key.inner", "key[2]") goes to `dropped`.
QJsonValue withoutMarkers(const QJsonValue& value, const QString& where, QStringList& dropped)
{
    const auto at = [&](const QString& inner) { return where.isEmpty() ? inner : where + QLatin1Char('.') + inner; };
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end();) {
            if (it.value() == QJsonValue(outOfRange)) {
                dropped << at(it.key());
                it = object.erase(it);
            } else {
                *it = withoutMarkers(it.value(), at(it.key()), dropped);
                ++it;
            }
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        QJsonArray kept;
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString inner = where + QStringLiteral("[%1]").arg(i);
            if (array.at(i) == QJsonValue(outOfRange))
                dropped << inner;
            else
                kept.append(withoutMarkers(array.at(i), inner, dropped));
        }
        return kept;
    }
    return value;
}

struct Parsed {
    std::optional<QJsonObject> values;  // nothing: the file is damaged
    QStringList dropped;                // values out of range, left out
};

Parsed parse(QByteArray text)
{
    for (int swapped = 0;; ++swapped) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error == QJsonParseError::NoError) {
            if (!doc.isObject())
                return {};
            Parsed parsed;
            parsed.values = swapped == 0 ? doc.object() : withoutMarkers(doc.object(), {}, parsed.dropped).toObject();
            return parsed;
        }
        if (error.error != QJsonParseError::IllegalNumber || swapped == maxOutOfRange)
            return {};
        // Qt stops just after the number.
        const qsizetype end = std::clamp<qsizetype>(error.offset, 0, text.size());
        qsizetype start = end;
        while (start > 0 && std::strchr("0123456789+-.eE", text[start - 1]) && text[start - 1] != '\0')
            --start;
        if (start == end || !isJsonNumber(QByteArrayView(text).sliced(start, end - start)))
            return {};
        text.replace(start, end - start, outOfRangeJson);
    }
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
    const Parsed parsed = parse(file.readAll());
    if (!parsed.values)
        return nullptr;
    auto store = std::make_unique<Defaults>();
    store->values_ = *parsed.values;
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
    const Parsed parsed = parse(file.readAll());
    file.close();
    if (parsed.values && parsed.dropped.isEmpty()) {
        values_ = *parsed.values;
        onDisk_ = values_;
        return;
    }
    if (parsed.values) {
        // Every other value is read; the file as it was is kept for the user, and the
        // store written again without the bad values.
        values_ = *parsed.values;
        const QString aside = damagedName(path_);
        QFile::remove(aside);
        if (!QFile::copy(path_, aside)) {
            Log::error(QStringLiteral("Velmora: settings file %1 holds numbers out of range (%2), left out; the file "
                                      "cannot be kept aside and is left as it is")
                           .arg(path_, parsed.dropped.join(QStringLiteral(", "))));
            readOnly_ = true;  // never overwrite what could not be kept
            return;
        }
        Log::error(QStringLiteral("Velmora: settings file %1 holds numbers out of range (%2), left out; kept as %3")
                       .arg(path_, parsed.dropped.join(QStringLiteral(", ")), aside));
        dirty_ = true;
        sync();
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
    // Values changed and changed back before the batch went out: the file holds them already.
    if (!failing_ && onDisk_ == values_) {
        dirty_ = false;
        return true;
    }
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
    onDisk_ = values_;
    ++writes_;
    return true;
}
