/*
 * Reads a scene's effect and sound settings from a key-value store, falling back to a default
 * where nothing usable is stored. Forms without a store pass d() to those that take one, and forms
 * taking a LofiSound pass on its id and default, so each rule is written once.
 */
#include "lofi/LofiPrefs.h"

#include "platform/Defaults.h"

#include <algorithm>
#include <cmath>

namespace LofiPrefs {

Defaults& d()
{
    static Defaults& store = Defaults::standard();
    return store;
}

// The kind keeps an effect and a sound with the same id apart: scene "a" and id "b" give
// "lofi.a.fx.b" and "lofi.a.snd.b".
static QString key(const QString& scene, const char* kind, const QString& id)
{
    return QStringLiteral("lofi.") + scene + QLatin1Char('.') + QLatin1String(kind) + QLatin1Char('.') + id;
}

QString effectKey(const QString& scene, const QString& effect) { return key(scene, "fx", effect); }
QString soundKey(const QString& scene, const QString& sound) { return key(scene, "snd", sound); }
QString volumeKey(const QString& scene, const QString& sound) { return key(scene, "vol", sound); }

bool effectOn(const Defaults& store, const QString& scene, const QString& effect)
{
    return store.boolValue(effectKey(scene, effect)).value_or(true);
}

bool effectOn(const QString& scene, const QString& effect) { return effectOn(d(), scene, effect); }

// Walks the scene's own effect list, so settings stored for ids not in it are ignored.
LofiOn on(const Defaults& store, const LofiSpec& spec)
{
    LofiOn result;
    for (const auto& [id, title] : spec.effects)
        if (effectOn(store, spec.id, id))
            result.ids.insert(id);
    return result;
}

LofiOn on(const LofiSpec& spec) { return on(d(), spec); }

bool soundOn(const Defaults& store, const QString& scene, const QString& sound, bool byDefault)
{
    return store.boolValue(soundKey(scene, sound)).value_or(byDefault);
}

bool soundOn(const Defaults& store, const QString& scene, const LofiSound& sound)
{
    return soundOn(store, scene, sound.id, sound.on);
}

bool soundOn(const QString& scene, const LofiSound& sound) { return soundOn(d(), scene, sound); }

float volume(const Defaults& store, const QString& scene, const QString& sound, float byDefault)
{
    // Read as a double: a number too large for a float is then still a number, clamped
    // like any other rather than turned into infinity.
    const auto stored = store.doubleValue(volumeKey(scene, sound));
    // Checked before clamping: NaN would pass through std::clamp unchanged, and infinity would
    // become full volume.
    if (!stored || !std::isfinite(*stored))
        return byDefault;
    // A stored 1.7 gives 1 and -0.2 gives 0; byDefault above is returned unclamped.
    return static_cast<float>(std::clamp(*stored, 0.0, 1.0));
}

float volume(const Defaults& store, const QString& scene, const LofiSound& sound)
{
    return volume(store, scene, sound.id, sound.level);
}

float volume(const QString& scene, const LofiSound& sound) { return volume(d(), scene, sound); }

} // namespace LofiPrefs
