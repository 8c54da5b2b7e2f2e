#pragma once

#include <QString>
#include <optional>

// Every settings key this program defines, with the type its readers expect.
enum class SettingType { boolean, number, string, stringMap };

namespace SettingsKeys {

// The type of a key this program defines, or nothing for a foreign key. Covers the
// fixed keys and the dotted per-scene keys "lofi.<scene>.fx|snd|vol.<name>".
std::optional<SettingType> typeOf(const QString& key);

// Preferences of the updater, kept in the same store.
inline const QString updateLaunchedBefore = QStringLiteral("updates.launchedBefore");
inline const QString updateAutomaticChecks = QStringLiteral("updates.automaticChecks");
inline const QString updateAutomaticInstall = QStringLiteral("updates.automaticInstall");
inline const QString updateLastCheck = QStringLiteral("updates.lastCheckTime");

} // namespace SettingsKeys
