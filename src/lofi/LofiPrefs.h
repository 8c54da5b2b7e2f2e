#pragma once

#include "lofi/Lofi.h"

#include <QString>

class Defaults;

// The per-scene settings, read with their defaults. This is the one place that knows
// the keys "lofi.<scene>.fx.<effect>", "lofi.<scene>.snd.<sound>" and
// "lofi.<scene>.vol.<sound>" and how a stored value of the wrong type reads.
// Every reader has a form on the program's own store (d(), taken once) and a form on a
// given store (tests, the menu's injected store).
namespace LofiPrefs {

// The program's settings store, taken on first use and kept for the life of the process.
Defaults& d();

QString effectKey(const QString& scene, const QString& effect);
QString soundKey(const QString& scene, const QString& sound);
QString volumeKey(const QString& scene, const QString& sound);

// Only a stored false switches an effect off; anything else, or nothing, leaves it on.
bool effectOn(const Defaults& store, const QString& scene, const QString& effect);
bool effectOn(const QString& scene, const QString& effect);

// The scene's effect ids whose setting is on.
LofiOn on(const Defaults& store, const LofiSpec& spec);
LofiOn on(const LofiSpec& spec);

// A stored Bool, else the default.
bool soundOn(const Defaults& store, const QString& scene, const QString& sound, bool byDefault);
bool soundOn(const Defaults& store, const QString& scene, const LofiSound& sound);
bool soundOn(const QString& scene, const LofiSound& sound);

// A stored number, clamped into 0...1; anything else, or nothing, gives the default.
float volume(const Defaults& store, const QString& scene, const QString& sound, float byDefault);
float volume(const Defaults& store, const QString& scene, const LofiSound& sound);
float volume(const QString& scene, const LofiSound& sound);

} // namespace LofiPrefs
