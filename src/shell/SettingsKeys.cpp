/*
 * Tells which type a settings key should hold, and so also whether the key belongs to the program
 * at all. typeOf looks the name up in a fixed table first and then tries the per-scene pattern,
 * whose middle part decides the type; anything else gives an empty optional.
 */
#include "shell/SettingsKeys.h"

#include <QRegularExpression>
#include <map>

namespace SettingsKeys {

std::optional<SettingType> typeOf(const QString& key)
{
    using T = SettingType;
    // Built once, on the first call. A new fixed key needs a line here, or it counts as foreign.
    static const std::map<QString, T> fixed = {
        {QStringLiteral("migratedFromTolvek"), T::boolean},
        {QStringLiteral("roomScene"), T::string},
        {QStringLiteral("lofiScene"), T::string},
        {QStringLiteral("roomOn"), T::boolean},
        {QStringLiteral("roomTime"), T::string},
        {QStringLiteral("snowOn"), T::boolean},
        {QStringLiteral("snowAmount"), T::number},
        {QStringLiteral("wallpaperOn"), T::boolean},
        {QStringLiteral("sound"), T::boolean},
        {QStringLiteral("rainSound"), T::boolean},
        {QStringLiteral("fireVolume"), T::number},
        {QStringLiteral("ambienceVolume"), T::number},
        {QStringLiteral("tolvekX"), T::number},
        {QStringLiteral("tolvekY"), T::number},
        {QStringLiteral("fuel"), T::number},
        {QStringLiteral("lit"), T::boolean},
        {QStringLiteral("warmth"), T::number},
        {QStringLiteral("ember"), T::number},
        {QStringLiteral("char"), T::number},
        {QStringLiteral("frostAmount"), T::number},
        {QStringLiteral("mistAmount"), T::number},
        {QStringLiteral("speed"), T::number},
        {QStringLiteral("frost"), T::boolean},
        {QStringLiteral("savedAt"), T::number},
        {QStringLiteral("burnToTrash"), T::boolean},
        {QStringLiteral("originalWallpapers"), T::stringMap},
        {QStringLiteral("latitude"), T::number},
        {QStringLiteral("lofiSound"), T::boolean},
        {updateLaunchedBefore, T::boolean},
        {updateAutomaticChecks, T::boolean},
        {updateAutomaticInstall, T::boolean},
        {updateLastCheck, T::number},
    };
    if (const auto it = fixed.find(key); it != fixed.end())
        return it->second;

    // The scene and the name each need at least one character and cannot contain a dot:
    // lofi.cabin.vol.rain matches, lofi.my.cabin.vol.rain does not.
    static const QRegularExpression perScene(
        QStringLiteral("^lofi\\.[A-Za-z0-9_-]+\\.(fx|snd|vol)\\.[A-Za-z0-9_-]+$"));
    const auto match = perScene.match(key);
    if (!match.hasMatch())
        return std::nullopt;
    // Of the three kinds only vol is a number; fx and snd are switches.
    return match.captured(1) == QStringLiteral("vol") ? T::number : T::boolean;
}

} // namespace SettingsKeys
