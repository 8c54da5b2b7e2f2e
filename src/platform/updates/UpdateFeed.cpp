#include "platform/updates/UpdateFeed.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace UpdateFeed {

namespace {

// Each part of a version as a number; nothing when a part is not made of digits.
std::optional<std::vector<qulonglong>> parts(const QString& text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    std::vector<qulonglong> out;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        out.push_back(part.toULongLong());
    }
    return out;
}

} // namespace

bool isVersion(const QString& text) { return parts(text).has_value(); }

int compareVersions(const QString& a, const QString& b)
{
    const auto pa = parts(a).value_or(std::vector<qulonglong>{});
    const auto pb = parts(b).value_or(std::vector<qulonglong>{});
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qulonglong x = i < pa.size() ? pa[i] : 0;
        const qulonglong y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<std::vector<UpdateItem>> parse(const QByteArray& json, QString* why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !document.object().value(QStringLiteral("items")).isArray()) {
        if (why)
            *why = QStringLiteral("The update feed could not be read.");
        return std::nullopt;
    }
    std::vector<UpdateItem> items;
    for (const QJsonValue& value : document.object().value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = value.toObject();
        UpdateItem item;
        item.version = o.value(QStringLiteral("version")).toString();
        item.displayVersion = o.value(QStringLiteral("displayVersion")).toString(item.version);
        item.url = QUrl(o.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
        const double length = o.value(QStringLiteral("length")).toDouble(-1);
        item.signature = QByteArray::fromBase64(o.value(QStringLiteral("ed25519")).toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
        // Display versions end up in menu titles: keep them short and printable.
        const bool printable = item.displayVersion.size() <= 32 &&
                               std::all_of(item.displayVersion.begin(), item.displayVersion.end(), [](QChar c) { return c.isPrint(); });
        if (!isVersion(item.version) || !item.url.isValid() || item.url.isRelative() || !(length > 0) ||
            length > 1e12 || length != double(qint64(length)) || item.signature.size() != 64 || item.displayVersion.isEmpty() || !printable)
            continue;
        item.length = qint64(length);
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<UpdateItem> newestNewer(const std::vector<UpdateItem>& items, const QString& current)
{
    const UpdateItem* best = nullptr;
    for (const UpdateItem& item : items)
        if (!best || compareVersions(item.version, best->version) > 0)
            best = &item;
    if (!best || compareVersions(best->version, current) <= 0)
        return std::nullopt;
    return *best;
}

bool allowedAddress(const QUrl& url, bool loopbackHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || !loopbackHttp)
        return false;
    // The loopback address itself, never a name that a resolver could send elsewhere.
    QHostAddress address;
    return address.setAddress(url.host()) && address.isLoopback();
}

} // namespace UpdateFeed
