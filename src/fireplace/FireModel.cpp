#include "fireplace/FireModel.h"

#include "platform/Defaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Settings keys of the fire state.
const QString keyFuel = QStringLiteral("fuel");
const QString keyLit = QStringLiteral("lit");
const QString keyWarmth = QStringLiteral("warmth");
const QString keyEmber = QStringLiteral("ember");
const QString keyChar = QStringLiteral("char");
const QString keyFrost = QStringLiteral("frostAmount");
const QString keyMist = QStringLiteral("mistAmount");
const QString keySpeed = QStringLiteral("speed");
const QString keyFrostEnabled = QStringLiteral("frost");
const QString keySavedAt = QStringLiteral("savedAt");

// A hand-edited or damaged store must not poison the fire: anything but a finite
// number inside the field's range reads as the field's default.
double storedNumber(const Defaults& store, const QString& key, double fallback, double low, double high)
{
    const std::optional<double> value = store.doubleValue(key);
    if (!value || !std::isfinite(*value) || *value < low || *value > high)
        return fallback;
    return *value;
}

constexpr double unbounded = std::numeric_limits<double>::max();

bool validSpeed(double speed) { return std::isfinite(speed) && speed > 0 && speed <= FireModel::maxSpeed; }

} // namespace

FireModel::FireModel(Defaults& defaults, const Clock& wall) : defaults_(defaults), wall_(wall) {}

FireModel& FireModel::shared()
{
    static FireModel model(Defaults::standard(), Clock::wall());
    return model;
}

void FireModel::setSpeed(double speed)
{
    speed_ = validSpeed(speed) ? speed : 1;
    save();
}

void FireModel::setFrostEnabled(bool enabled)
{
    frostEnabled_ = enabled;
    save();
}

double FireModel::intensity() const
{
    if (!lit)
        return 0;
    if (fuel <= 0)
        return ember / emberSeconds * 0.12 + 0.02;
    return (0.35 + 0.65 * std::min(fuel / 2700, 1.0)) * (0.25 + 0.75 * catchUp);
}

void FireModel::advance(double x)
{
    if (!(x > 0) || !std::isfinite(x))
        return;
    const double d = x / 90; // smoke that clears in this step
    bool burning = false;
    double target = 0;
    if (lit) {
        catchUp = std::min(catchUp + x / 25, 1.0);
        if (fuel > 0) {
            fuel = std::max(fuel - x, 0.0);
            charAmt = std::min(charAmt + x / 400, 1.0);
            if (fuel == 0)
                ember = emberSeconds;
            smoke = std::max(smoke - d, 0.0);
            burning = true;
            target = 0.35 + 0.65 * intensity();
        } else {
            ember = ember - x;
            if (ember <= 0) {
                ember = 0;
                lit = false;
                charAmt = 0;
                smoke = std::max(1 - d, 0.0);
            } else {
                smoke = std::max(smoke - d, 0.0);
                burning = true;
                target = 0.35 + 0.65 * intensity();
            }
        }
    } else {
        smoke = std::max(smoke - d, 0.0);
    }

    // The room warms quickly and cools slowly.
    if (warmth > target)
        warmth = std::max(warmth - x / 300, target);
    else if (warmth < target)
        warmth = std::min(warmth + x / 30, target);

    const double w = warmth;
    const double heat = intensity();
    if (burning && heat > 0.05)
        frost = std::max(frost - (0.045 * heat + 0.015) * x, 0.0);
    else if (w >= 0.55)
        frost = std::max(frost - (w - 0.55) * 0.04 * x, 0.0);
    else // thick frost grows more slowly
        frost = std::min(frost + ((0.55 - w) / 0.55) / ((1 + 1.5 * std::max(frost - 1, 0.0)) * 400) * x, maxLevel);

    if (burning && heat > 0.05)
        mist = std::max(mist - (0.06 * heat + 0.02) * x, 0.0);
    else if (w > 0.85)
        mist = std::max(mist - 0.01 * x, 0.0);
    else
        mist = std::min(mist + (0.7 + 0.3 * (0.85 - w) / 0.85) * 0.0035 * x, maxLevel);
}

double FireModel::topLogFraction() const
{
    if (fuel <= 0)
        return 0;
    // Logs on the fire; the small subtraction keeps exactly 3600 s at two logs. The
    // last sliver of fuel (under 0.18 s) still belongs to the last log, not to none.
    const double logs = std::max(std::ceil(fuel / logSeconds - 0.0001), 1.0);
    const double fraction = (fuel - (std::min(logs, 3.0) - 1) * logSeconds) / logSeconds;
    return std::clamp(fraction, 0.0, 1.0);
}

int FireModel::frostPercent() const
{
    const double level = cold == ColdStyle::mist ? mist : frost;
    return static_cast<int>(std::lround(level / maxLevel * 100));
}

bool FireModel::addLog()
{
    if (fuel >= fullFuel)
        return false;
    fuel = std::min(fuel + logSeconds, maxFuel);
    if (lit && ember > 0) {
        // The flames come back from the embers part-caught.
        ember = 0;
        catchUp = 0.3;
    }
    charAmt /= 2;
    save();
    return true;
}

void FireModel::douse(double a)
{
    if (!lit || !(a > 0) || !std::isfinite(a))
        return;
    if (fuel > 0) {
        // Flames knocked down to a tenth stay alight; a fire that has barely caught
        // keeps what it had rather than being lifted to that floor.
        catchUp = std::min(catchUp, std::max(catchUp - a, 0.1));
    } else {
        ember = ember - emberSeconds * a;
        if (ember <= 0) {
            lit = false;
            ember = 0;
            catchUp = 0;
            smoke = 1;
            save();
            return;
        }
    }
    // Steam adds smoke up to 0.35; smoke already thicker is left as it is.
    smoke = std::max(smoke, std::min(smoke + 0.4 * a, 0.35));
}

bool FireModel::light()
{
    if (lit || !(fuel > 0))
        return false;
    lit = true;
    catchUp = 0;
    save();
    return true;
}

bool FireModel::putOut()
{
    if (!lit)
        return false;
    lit = false;
    ember = 0;
    catchUp = 0;
    smoke = 1;
    save();
    return true;
}

bool FireModel::poke()
{
    if (!lit)
        return false;
    catchUp = std::min(catchUp + 0.1, 1.0);
    return true;
}

void FireModel::save()
{
    storeState();
    defaults_.setDouble(keySavedAt, wall_.now());
    // On disk at once (atomically): a change the user made must survive a kill right after.
    defaults_.sync();
}

bool FireModel::saveChanges()
{
    // A fire that is out only cools and frosts over, as the next launch's replay from the
    // stored stamp takes it: while it keeps to that, writing it again would add nothing.
    if (!lit && !defaults_.hasPendingWrites() && replaysFromStore())
        return false;
    storeState();
    // The store only counts values that differ; anything else pending is written with it.
    if (!defaults_.hasPendingWrites() && defaults_.has(keySavedAt))
        return false;
    defaults_.setDouble(keySavedAt, wall_.now());
    defaults_.sync();
    return true;
}

void FireModel::storeState()
{
    defaults_.setDouble(keyFuel, fuel);
    defaults_.setBool(keyLit, lit);
    defaults_.setDouble(keyWarmth, warmth);
    defaults_.setDouble(keyEmber, ember);
    defaults_.setDouble(keyChar, charAmt);
    defaults_.setDouble(keyFrost, frost);
    defaults_.setDouble(keyMist, mist);
    defaults_.setDouble(keySpeed, speed_);
    defaults_.setBool(keyFrostEnabled, frostEnabled_);
}

FireModel::Replay FireModel::load()
{
    if (!defaults_.has(keyFuel))
        return {};
    const Replay replay = replayAbsence(restore(defaults_));
    // Saved after the replay, so that a program stopped before its next periodic save
    // does not replay the same absence again at the following launch.
    save();
    return replay;
}

double FireModel::restore(const Defaults& store)
{
    // Every key is read before anything is written back, and the fields are set
    // directly: the setters would save and overwrite keys not read yet.
    const double savedAt = storedNumber(store, keySavedAt, 0, 0, unbounded);
    fuel = storedNumber(store, keyFuel, logSeconds, 0, maxFuel);
    lit = store.boolValue(keyLit).value_or(false);
    warmth = storedNumber(store, keyWarmth, 0, 0, 1);
    ember = storedNumber(store, keyEmber, 0, 0, emberSeconds);
    charAmt = storedNumber(store, keyChar, 0, 0, 1);
    frost = storedNumber(store, keyFrost, 0.65, 0, maxLevel);
    mist = storedNumber(store, keyMist, 0, 0, maxLevel);
    const double speed = storedNumber(store, keySpeed, 1, -unbounded, unbounded);
    speed_ = validSpeed(speed) ? speed : 1;
    frostEnabled_ = store.boolValue(keyFrostEnabled).value_or(true);
    catchUp = lit ? 1 : 0;
    return savedAt;
}

FireModel::Replay FireModel::replayAbsence(double savedAt)
{
    Replay replay;
    if (!(savedAt > 0))
        return replay;
    // A clock set back before the last save gives no replay.
    const double away = std::min(wall_.now() - savedAt, maxAbsence);
    if (!(away > 0))
        return replay;
    double remaining = away;
    while (remaining > 0) {
        const double step = std::min(replayStep, remaining);
        advance(step);
        remaining -= step;
        ++replay.steps;
    }
    replay.seconds = away;
    return replay;
}

bool FireModel::replaysFromStore() const
{
    if (!defaults_.has(keyFuel) || !defaults_.has(keySavedAt))
        return false;
    Defaults scratch;
    FireModel next(scratch, wall_);
    next.replayAbsence(next.restore(defaults_));
    const auto near = [](double a, double b) { return std::abs(a - b) <= replaySlack; };
    return next.lit == lit && next.speed_ == speed_ && next.frostEnabled_ == frostEnabled_ && near(next.fuel, fuel)
        && near(next.warmth, warmth) && near(next.ember, ember) && near(next.charAmt, charAmt)
        && near(next.frost, frost) && near(next.mist, mist);
}
