#pragma once

#include <QString>
#include <optional>

// The development asset folder: every loader looks among the installed resources
// first and here second.
namespace DevAssets {

// Worked out once per process, safely under concurrent first use.
const QString& dir();

// The rule behind dir(), for a given executable: an installed program gets a folder
// that does not exist; otherwise the first "assets" folder holding "rooms" within six
// levels above the executable, else the "assets" folder six levels up.
QString compute(const QString& executablePath, const std::optional<QString>& installedDataDir);

} // namespace DevAssets
