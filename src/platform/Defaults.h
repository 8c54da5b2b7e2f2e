#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

class QTimer;

// The user's settings: a typed key-value store kept in one JSON object on disk.
// A value read with the wrong type reads as absent, so a String stored where a Bool
// is expected never turns into a Bool. JSON has one number type: any number reads
// as Double or as Float. Writes are batched and atomic (temporary file, then rename).
class Defaults {
public:
    using StringMap = std::map<QString, QString>;

    // In memory only: nothing is read or written (tests, and stores that only read).
    Defaults();
    // Backed by a file. A file that cannot be parsed is kept aside under a name of its
    // own (damagedName()) and the store starts empty.
    explicit Defaults(QString path);
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The program's own store: $XDG_CONFIG_HOME/velmora/defaults.json.
    static Defaults& standard();
    static QString standardPath();
    // The earlier prototype's store: $XDG_CONFIG_HOME/tolvek/defaults.json.
    static QString prototypePath();
    // Reads a store once without ever writing it; nothing when the file is missing or unreadable.
    static std::unique_ptr<Defaults> readOnly(const QString& path);

    bool has(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<float> floatValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<StringMap> stringMap(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setDouble(const QString& key, double value);
    void setFloat(const QString& key, float value);
    void setString(const QString& key, const QString& value);
    void setStringMap(const QString& key, const StringMap& value);
    void remove(const QString& key);

    // Raw access for copying whole stores.
    const QJsonObject& values() const { return values_; }

    // Writes pending changes now. Returns false when the file could not be written.
    bool sync();
    bool hasPendingWrites() const { return dirty_; }
    QString path() const { return path_; }
    // Whether the last write failed (a failure is logged once per streak).
    bool isFailing() const { return failing_; }
    // How many times this store has written its file.
    int writes() const { return writes_; }
    // How long changes wait before they are written together.
    static constexpr int batchMilliseconds = 1000;
    // Damaged files kept aside: "<name>.damaged", "<name>.damaged-2" … "<name>.damaged-<max>".
    static constexpr int maxDamaged = 8;
    // The name a damaged file at `path` is kept under: the first free one, else the oldest.
    static QString damagedName(const QString& path);

private:
    void load();
    void changed();

    QString path_;
    QJsonObject values_;
    bool dirty_ = false;
    bool readOnly_ = false;
    bool failing_ = false;
    int writes_ = 0;
    // What the file holds, as read or last written; nothing when not known.
    std::optional<QJsonObject> onDisk_;
    std::unique_ptr<QTimer> timer_;
};
