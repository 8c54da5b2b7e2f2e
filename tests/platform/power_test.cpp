#include "platform/Power.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>

namespace {

using Supply = std::map<QString, QByteArray>; // file -> contents

// A /sys/class/power_supply tree of its own.
class SupplyTree {
public:
    void add(const QString& name, const Supply& files)
    {
        QDir(dir_.path()).mkpath(name);
        for (const auto& [file, value] : files) {
            QFile f(dir_.filePath(name + QLatin1Char('/') + file));
            f.open(QIODevice::WriteOnly);
            f.write(value + '\n');
        }
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

const Supply mainsOnline = {{"type", "Mains"}, {"online", "1"}};
const Supply mainsOffline = {{"type", "Mains"}, {"online", "0"}};
const Supply batteryDischarging = {{"type", "Battery"}, {"present", "1"}, {"status", "Discharging"}};
const Supply batteryCharging = {{"type", "Battery"}, {"present", "1"}, {"status", "Charging"}};
const Supply batteryFull = {{"type", "Battery"}, {"status", "Full"}};
const Supply batteryNotCharging = {{"type", "Battery"}, {"status", "Not charging"}};
const Supply batteryAbsent = {{"type", "Battery"}, {"present", "0"}, {"status", "Discharging"}};
const Supply mouseBattery = {
    {"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}};
const Supply upsOnBattery = {{"type", "UPS"}, {"online", "0"}, {"status", "Discharging"}};
const Supply usbChargerOnline = {{"type", "USB"}, {"online", "1"}};
const Supply usbChargerOffline = {{"type", "USB"}, {"online", "0"}};

QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("velmora-no-bus"));
}

} // namespace

TEST(Power, ThePowerSourceFollowsMainsAndTheComputersOwnBattery)
{
    struct Case {
        const char* what;
        std::vector<std::pair<QString, Supply>> supplies;
        bool onBattery;
    };
    const std::vector<Case> cases = {
        {"a desktop without supplies", {}, false},
        {"a laptop on mains", {{"AC", mainsOnline}, {"BAT0", batteryCharging}}, false},
        {"a laptop on battery", {{"AC", mainsOffline}, {"BAT0", batteryDischarging}}, true},
        {"a battery discharging, no adapter listed", {{"BAT0", batteryDischarging}}, true},
        {"a full battery, no adapter listed", {{"BAT0", batteryFull}}, false},
        {"adapter unplugged, battery not charging", {{"AC", mainsOffline}, {"BAT1", batteryNotCharging}}, true},
        {"a desktop with a wireless mouse", {{"hidpp_battery_0", mouseBattery}}, false},
        {"mains with a wireless mouse", {{"AC", mainsOnline}, {"hid-mouse", mouseBattery}}, false},
        {"a desktop on a UPS", {{"ups", upsOnBattery}}, false},
        {"a USB-C charger feeding the laptop", {{"AC", mainsOffline}, {"ucsi", usbChargerOnline}, {"BAT0", batteryCharging}}, false},
        {"an idle USB port on battery", {{"ucsi", usbChargerOffline}, {"BAT0", batteryDischarging}}, true},
        {"an empty battery bay", {{"AC", mainsOffline}, {"BAT1", batteryAbsent}}, false},
    };
    for (const Case& c : cases) {
        SupplyTree tree;
        for (const auto& [name, files] : c.supplies)
            tree.add(name, files);
        SystemPower power(tree.path(), noBus());
        EXPECT_EQ(power.onBattery(), c.onBattery) << c.what;
        EXPECT_FALSE(power.lowPowerMode()) << c.what;
    }
    // An unreadable folder counts as full power.
    SystemPower missing(QStringLiteral("/nonexistent/power_supply"), noBus());
    EXPECT_FALSE(missing.onBattery());
}

TEST(Power, FakesGiveTheThreeModes)
{
    FakePower power;
    EXPECT_EQ(powerMode(power), PowerMode::full);
    power.battery = true;
    EXPECT_EQ(powerMode(power), PowerMode::battery);
    power.low = true;
    EXPECT_EQ(powerMode(power), PowerMode::low);
    power.battery = false;
    EXPECT_EQ(powerMode(power), PowerMode::low);
}

// power-profiles-daemon as far as the program sees it: one property and its change signal.
class FakeProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    explicit FakeProfiles(QDBusConnection bus) : bus_(std::move(bus)) {}
    QString activeProfile() const { return profile_; }
    void setProfile(const QString& profile)
    {
        profile_ = profile;
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/net/hadess/PowerProfiles"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("net.hadess.PowerProfiles")
               << QVariantMap{{QStringLiteral("ActiveProfile"), profile}} << QStringList();
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
    QString profile_ = QStringLiteral("balanced");
};

namespace {

bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition())
            return true;
        QThread::msleep(5);
    }
    return false;
}

} // namespace

TEST(Power, LowPowerModeFollowsThePowerSaverProfileOverDBus)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    int argc = 1;
    char name[] = "power_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // A private bus stands in for the system bus.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    {
        SupplyTree tree;
        SystemPower power(tree.path(), client);
        EXPECT_FALSE(power.lowPowerMode()); // no daemon yet

        // The daemon appears, in the balanced profile.
        QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("server"));
        FakeProfiles profiles(server);
        ASSERT_TRUE(server.registerObject(QStringLiteral("/net/hadess/PowerProfiles"), &profiles,
                                          QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(server.registerService(QStringLiteral("net.hadess.PowerProfiles")));
        QCoreApplication::processEvents();
        EXPECT_FALSE(waitFor([&] { return power.lowPowerMode(); }, 300));

        profiles.setProfile(QStringLiteral("power-saver"));
        EXPECT_TRUE(waitFor([&] { return power.lowPowerMode(); }));
        EXPECT_EQ(powerMode(power), PowerMode::low);

        // A second reader made now fetches the current profile.
        SystemPower later(tree.path(), client);
        EXPECT_TRUE(waitFor([&] { return later.lowPowerMode(); }));

        profiles.setProfile(QStringLiteral("performance"));
        EXPECT_TRUE(waitFor([&] { return !power.lowPowerMode(); }));

        // The daemon goes away in power-saver: nothing says low power any more.
        profiles.setProfile(QStringLiteral("power-saver"));
        EXPECT_TRUE(waitFor([&] { return power.lowPowerMode(); }));
        server.unregisterService(QStringLiteral("net.hadess.PowerProfiles"));
        EXPECT_TRUE(waitFor([&] { return !power.lowPowerMode(); }));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    daemon.kill();
    daemon.waitForFinished();
}

#include "power_test.moc"
