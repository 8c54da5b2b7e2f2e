#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

// How much power the program may spend: frame rates drop on battery and further in the
// system's low-power mode.
enum class PowerMode { full, battery, low };

// Where the computer's power comes from, and whether the user asked to save power.
class PowerSource {
public:
    virtual ~PowerSource() = default;
    // True when the computer runs from its own battery (not from mains, not from a UPS).
    virtual bool onBattery() const = 0;
    // True while the system's low-power mode is on.
    virtual bool lowPowerMode() const = 0;
};

// low in low-power mode, else battery on battery power, else full.
PowerMode powerMode(const PowerSource& source);

// The system's power: /sys/class/power_supply for the source (batteries of devices such as
// a wireless mouse are ignored) and power-profiles-daemon's "power-saver" profile for the
// low-power mode. The profile is followed through D-Bus signals and kept, so reading both
// costs a few small file reads and no D-Bus round trip; without the daemon (or without a
// system bus) the low-power mode reads as off.
class SystemPower final : public PowerSource {
public:
    explicit SystemPower(QString supplyDir = QStringLiteral("/sys/class/power_supply"),
                         QDBusConnection bus = QDBusConnection::systemBus());
    ~SystemPower() override;
    SystemPower(const SystemPower&) = delete;
    SystemPower& operator=(const SystemPower&) = delete;

    bool onBattery() const override;
    bool lowPowerMode() const override;

    // The one instance the program reads (made on first use, on the main thread).
    static SystemPower& shared();

private:
    class ProfileWatcher;
    QString supplyDir_;
    std::unique_ptr<ProfileWatcher> profile_;
};

// A power source that tests set by hand.
class FakePower final : public PowerSource {
public:
    bool onBattery() const override { return battery; }
    bool lowPowerMode() const override { return low; }
    bool battery = false;
    bool low = false;
};

namespace Power {
// The system's power mode now (full when nothing can be read).
PowerMode current();
} // namespace Power
