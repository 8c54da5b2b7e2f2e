#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The tour's pictures: still paintings of lofi scenes and fireplace rooms, decoded once at
// a reduced size, off the main thread, and published all at once. Views look them up by
// `Pic` and show a placeholder while one is missing. Owned through shared pointers: a
// decode still running keeps the store alive and always delivers into it.
class WelcomeArt : public QObject, public std::enable_shared_from_this<WelcomeArt> {
    Q_OBJECT
    // Bumped by every publication; pages reload their pictures when it changes.
    Q_PROPERTY(int revision READ revision NOTIFY imagesChanged)
public:
    struct Pic {
        QString room;      // "lofi:<scene id>", else a fireplace room's name
        QString time;      // a room's time of day; "" for a lofi picture
        bool lit = false;  // a room with its fire burning
        int size = 0;      // the decoded picture's largest side in pixels

        bool operator==(const Pic&) const = default;
        // The picture's name in the pages ("room/time/lit/size", "-" for no time).
        QString key() const;
        static std::optional<Pic> fromKey(const QString& key);
    };

    // Where the painting files are. The defaults ask the scene catalogue and the rooms.
    struct Sources {
        std::function<std::optional<QString>(const QString& sceneId)> scene;
        std::function<std::optional<QString>(const QString& room, const QString& time, bool lit)> room;
        static Sources standard();
    };

    WelcomeArt() = default;
    explicit WelcomeArt(Sources sources) : sources_(std::move(sources)) {}

    // Grid thumbnails of every catalogue scene in order, then the tour's four large pictures.
    static std::vector<Pic> wanted(const std::vector<QString>& sceneIds);
    // Decodes the list in order; a picture that cannot be found or read is left out.
    static QHash<QString, QImage> decodeAll(const std::vector<Pic>& list, const Sources& sources);
    // The image file read at reduced size: its largest side at most `maxPixel`, never
    // enlarged, turned upright by its orientation tag. Null when unreadable.
    static QImage decode(const QString& file, int maxPixel);

    // With `sync` the pictures are in `images()` when this returns; otherwise they are
    // decoded on a worker thread and published on the main thread later.
    void load(bool sync);

    const QHash<QString, QImage>& images() const { return images_; }
    QImage image(const Pic& pic) const { return images_.value(pic.key()); }
    Q_INVOKABLE bool has(const QString& key) const { return images_.contains(key); }
    int revision() const { return revision_; }

signals:
    void imagesChanged();

private:
    void publish(QHash<QString, QImage> images);

    Sources sources_ = Sources::standard();
    QHash<QString, QImage> images_;
    int revision_ = 0;
};

size_t qHash(const WelcomeArt::Pic& pic, size_t seed = 0) noexcept;
