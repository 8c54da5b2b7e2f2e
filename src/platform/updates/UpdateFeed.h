#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// One version offered by the update feed.
struct UpdateItem {
    QString version;         // compared with the running version: dotted numbers ("0.2.0")
    QString displayVersion;  // shown to the user; the version when the feed gives none
    QUrl url;                // the package: a tar archive, optionally gzip-compressed
    qint64 length = 0;       // the package's size in bytes
    QByteArray signature;    // ed25519 signature of the package's bytes (64 bytes)
};

// The update feed: a JSON object {"items": [{"version", "displayVersion", "url", "length",
// "ed25519"}, ...]}, the signature in base64.
namespace UpdateFeed {

// The feed's items, in feed order. Items lacking a valid version, an address, a positive
// length or a 64-byte signature are left out; a document that is no feed gives nothing
// and the reason in *why.
std::optional<std::vector<UpdateItem>> parse(const QByteArray& json, QString* why);

// Compares dotted version numbers ("1.10" > "1.9", "1.2" == "1.2.0"): negative, 0 or
// positive. Versions are checked with isVersion first.
int compareVersions(const QString& a, const QString& b);
bool isVersion(const QString& text);

// The newest item that is newer than `current`, or nothing: a feed whose newest version
// is not newer offers no update (never a downgrade).
std::optional<UpdateItem> newestNewer(const std::vector<UpdateItem>& items, const QString& current);

// Whether an address may be fetched: https, or plain http to the loopback address when
// `loopbackHttp` is set (tests only).
bool allowedAddress(const QUrl& url, bool loopbackHttp);

} // namespace UpdateFeed
