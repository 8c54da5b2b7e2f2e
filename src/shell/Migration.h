#pragma once

#include <QString>

class Defaults;

// The one-time copy of the earlier prototype's settings into our own store.
namespace Migration {

inline const QString markerKey = QStringLiteral("migratedFromTolvek");

// Copies, once per store, every key of the prototype's store that this program defines,
// is not set yet and holds a value of the expected type; then sets the marker (also when
// the prototype left nothing). Skipped without a bundle identifier, when running as the
// prototype itself, and once the marker is stored. Returns the number of keys copied.
int run(Defaults& own, const Defaults* prototype, const QString& bundleIdentifier,
        const QString& prototypeIdentifier);

} // namespace Migration
