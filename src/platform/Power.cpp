#include "platform/Power.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QVariantMap>

namespace {

const QString profilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");
const QString powerSaverProfile = QStringLiteral("power-saver");

QByteArray readValue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(64).trimmed();
}

} // namespace

PowerMode powerMode(const PowerSource& source)
{
    if (source.lowPowerMode())
        return PowerMode::low;
    if (source.onBattery())
        return PowerMode::battery;
    return PowerMode::full;
}

// Follows power-profiles-daemon's active profile: fetched once when the daemon appears,
// then kept current from its PropertiesChanged signals.
class SystemPower::ProfileWatcher : public QObject {
    Q_OBJECT
public:
    explicit ProfileWatcher(QDBusConnection bus) : bus_(std::move(bus))
    {
        if (!bus_.isConnected())
            return;
        auto* watcher = new QDBusServiceWatcher(profilesService, bus_,
                                                QDBusServiceWatcher::WatchForRegistration |
                                                    QDBusServiceWatcher::WatchForUnregistration,
                                                this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &ProfileWatcher::fetch);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { powerSaver = false; });
        bus_.connect(profilesService, profilesPath, propertiesInterface,
                     QStringLiteral("PropertiesChanged"), this,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        fetch();
    }

    bool powerSaver = false;

public slots:
    void fetch()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(profilesService, profilesPath,
                                                           propertiesInterface,
                                                           QStringLiteral("Get"));
        call << profilesService << activeProfile;
        // Never start the daemon just to ask it.
        call.setAutoStartService(false);
        auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* done) {
                    QDBusPendingReply<QDBusVariant> reply = *done;
                    if (!reply.isError())
                        powerSaver = reply.value().variant().toString() == powerSaverProfile;
                    done->deleteLater();
                });
    }

    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated)
    {
        if (interface != profilesService)
            return;
        if (changed.contains(activeProfile))
            powerSaver = changed.value(activeProfile).toString() == powerSaverProfile;
        else if (invalidated.contains(activeProfile))
            fetch();
    }

private:
    QDBusConnection bus_;
};

SystemPower::SystemPower(QString supplyDir, QDBusConnection bus)
    : supplyDir_(std::move(supplyDir)), profile_(std::make_unique<ProfileWatcher>(std::move(bus)))
{
}

SystemPower::~SystemPower() = default;

bool SystemPower::onBattery() const
{
    bool adapterPresent = false;
    bool adapterOnline = false;
    bool batteryPresent = false;
    bool discharging = false;
    const QDir dir(supplyDir_);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString base = dir.filePath(entry) + QLatin1Char('/');
        // A wireless mouse or a game pad reports its own battery with the scope "Device".
        if (readValue(base + QStringLiteral("scope")) == "Device")
            continue;
        const QByteArray type = readValue(base + QStringLiteral("type"));
        if (type == "Battery") {
            if (readValue(base + QStringLiteral("present")) == "0")
                continue;
            batteryPresent = true;
            if (readValue(base + QStringLiteral("status")) == "Discharging")
                discharging = true;
        } else if (type == "UPS" || type.isEmpty()) {
            continue;
        } else {
            // Mains and the USB chargers tell whether they feed the computer.
            const QByteArray online = readValue(base + QStringLiteral("online"));
            if (online.isEmpty())
                continue;
            adapterPresent = true;
            if (online != "0")
                adapterOnline = true;
        }
    }
    return !adapterOnline && batteryPresent && (discharging || adapterPresent);
}

bool SystemPower::lowPowerMode() const
{
    return profile_->powerSaver;
}

SystemPower& SystemPower::shared()
{
    // Kept for the whole run: it is read until the very end of the program.
    static SystemPower* power = new SystemPower;
    return *power;
}

namespace Power {

PowerMode current()
{
    return powerMode(SystemPower::shared());
}

} // namespace Power

#include "Power.moc"
